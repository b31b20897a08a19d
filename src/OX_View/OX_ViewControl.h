#pragma once
// OX_ViewControl: the base of every control of the editor. A control is a GUI
// object (a named node of its view manager's control tree) with bounds in
// absolute editor coordinates, a layer mask, two flag words, ports bound to
// engine parameters, listener slots linked to other controls' ports, colour
// and graphic slots, a linked control, a hit priority and its place in the
// view manager's timer, display and selection chains.
//
// The sources are split by concern: OX_ViewControl.cpp (construction,
// declaration, preferences), OX_ViewControlPorts.cpp (binding and values),
// OX_ViewControlTree.cpp (geometry, visibility, hit tests),
// OX_ViewControlMessages.cpp (messages, slots), OX_ViewControlDrawing.cpp
// (drawing, overlays, chains), OX_ViewControlScript.cpp (GUI script lines).
//
// Pointers to controls. When a control is destroyed or removed for good while
// its view manager lives (the dispose flag path, message 38, or a control
// deleted directly by code, such as a composite rebuilding its children) it
// broadcasts message 39 (mask 0, the control as sender) before it goes. The
// control base then drops the links of other controls to it (linked control,
// listener slots) and the view manager drops it from its lists. Every class
// that keeps a pointer to another control must handle message 39 the same
// way. Nothing is broadcast while the view manager tears down its whole tree.
//
// This header is included by every control class: it stays lean (forward
// declarations, no templates beyond the small geometry types).
//
// Threads: GUI thread only; setParameterValue runs on the thread on which the
// view interface delivers a value (the GUI thread for every interface here).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "OX_View/OX_GuiObject.h"
#include "guihost/OX_ModifierFlags.h"
#include "ObjectLibrary/OX_View_IPreferenceListener.h"
#include "OrvexFrame/object/OX_Messages.h"

class OX_Context;
class OX_Graphic;
class OX_Colour;
class OX_ViewControl;
class OX_View_Interface;
struct OX_ValueString;
struct OX_ViewStatusInfo;
class View_AbstractButtonActionProvider;
struct ParamInfo;
struct OX_PreferenceDescriptor;
namespace OX_ValueToString {
class Converter;
}
namespace OX_Menu {
class Menu;
}

// The engine's parameter record as the controls handle it.
using OX_parameter = ParamInfo;

// The command kinds of the control menus: the low 16 bits of an entry's
// command code, its argument in the high 16 bits. The edit-mode kinds come
// back with OX_ViewControl::kEditMenuTag, the parameter-menu kinds with tag 0.
enum OX_MenuCommandKind : int32_t {
    OX_EditMenuCmd_CreateControl = 1,
    OX_EditMenuCmd_RenameControl = 2,
    OX_EditMenuCmd_CreateModuleControls = 3,
    OX_EditMenuCmd_SetGraphic = 4,
    OX_EditMenuCmd_ControlSpecific = 5,  // a control's own items, never the base's
    OX_EditMenuCmd_ConnectParameter = 6,
    OX_EditMenuCmd_SelectModule = 7,
    OX_EditMenuCmd_SelectChildren = 8,
    OX_EditMenuCmd_ToggleLocked = 11,
    OX_EditMenuCmd_ZOrder = 12,
    OX_EditMenuCmd_SelectItem = 13,
    OX_EditMenuCmd_CreateItem = 14,
    OX_EditMenuCmd_LayerMask = 15,
    OX_EditMenuCmd_SetColour = 18,
    OX_EditMenuCmd_MarkAsTemplate = 19,
    OX_EditMenuCmd_StyleFromTemplate = 20,
    OX_EditMenuCmd_SizeFromTemplate = 21,
    OX_EditMenuCmd_None = 22,
    OX_EditMenuCmd_Font = 23,  // a font or its size, handled by the font control
    OX_EditMenuCmd_ConnectListener = 24,
    OX_EditMenuCmd_SizeToFit = 25,
    OX_EditMenuCmd_ReassignChildren = 26,
    OX_ParamMenuCmd_AssignMeta = 29,
    OX_ParamMenuCmd_SetParameterValue = 30,
    OX_ParamMenuCmd_MidiLearn = 31,
    OX_ParamMenuCmd_MidiUnLearn = 32,
    OX_ParamMenuCmd_Lock = 33,
    OX_ParamMenuCmd_MouseWheelRaster = 34,
};

// A port or listener slot as a control class declares it (static data).
struct OX_PortType {
    int32_t index;            // position in the control's table
    OX_String32 name;         // shown in scripts and menus
    int32_t numKinds;         // accepted parameter kinds
    const int32_t* kinds;     // compared as whole 32-bit values
};

// One run-time port of a control.
struct OX_ControlPort {
    const OX_PortType* type = nullptr;
    OX_ViewControl* owner = nullptr;
    const OX_parameter* parameter = nullptr;
    int32_t idBase = 0;        // parameter offset set by port retargeting (message 69)
    int32_t listenerCount = 0;  // listener slots of other controls linked here
    const OX_ValueToString::Converter* valueToString = nullptr;
    union {
        float cachedFloat;
        int32_t cachedInt;
        uint8_t cachedBytes[4];
    };
    // Whether cachedBytes hold a value the control was given.
    bool cachedSet = false;
    OX_ControlPort() : cachedInt(0) {}
};

// A control's function that creates a control of its class (also declared
// in OX_ViewMan.h).
using OX_ControlFactory = OX_ViewControl* (*)(OX_ViewMan* viewMan, const OX_Rect& bounds);

class OX_ViewControl : public OX_GuiObject, public OX_View_IPreferenceListener {
public:
    // GUI-object flag bits (the OX_Object mask word).
    enum : uint32_t {
        kControlMask = 0x800,        // every control receives broadcasts with this mask
        kClassSurface = 0x4000,
        kClassFilter = 0x8000,
        kClassLight = 0x10000,       // lights and primitives
        kTakesTimer = 0x80000,       // member of the timer chain
        kStatusDisplay = 0x800000,   // member of the display chain
    };
    // Edit flag bits.
    enum : uint32_t {
        kEditDragMove = 0x1,
        kEditDragEdges = 0x1e,
        kEditMode = 0x10000,
        kEditLocked = 0x20000,
        kEditNoLockEntry = 0x40000,
        kEditNoResize = 0x80000,
        kEditSelected = 0x100000,
        kEditHighlighted = 0x200000,
        kEditClickThrough = 0x800000,
        kEditDispose = 0x1000000,
        kEditHidden = 0x2000000,
    };
    // Messages the control base answers.
    enum : int32_t {
        kMsgCollectSelected = OX_ViewMessage::kCollectSelected,
        kMsgBeforeSave = OX_ViewMessage::kBeforeSave,
        kMsgControlDeleted = OX_ViewMessage::kControlDeleted,
        kMsgWriteControl = OX_ViewMessage::kWriteControl,
        kMsgWriteProperties = OX_ViewMessage::kWriteProperties,
        kMsgLinkedResize = OX_ViewMessage::kLinkedResize,
        kMsgLinkedGraphic = OX_ViewMessage::kLinkedGraphic,
        kMsgLinkedColour = OX_ViewMessage::kLinkedColour,
        kMsgItemSelected = OX_ViewMessage::kItemSelected,
        kMsgListPagedContainers = OX_ViewMessage::kListPagedContainers,
        kMsgListControlsOfType = OX_ViewMessage::kListControlsOfType,
        kMsgListContainers = OX_ViewMessage::kListContainers,
        kMsgFindListenerProviders = OX_ViewMessage::kFindListenerProviders,
        kMsgListenerValue = OX_ViewMessage::kListenerValue,
        kMsgGraphicChanged = OX_ViewMessage::kGraphicChanged,
        kMsgColourChanged = OX_ViewMessage::kColourChanged,
        kMsgTextInputDone = OX_ViewMessage::kTextInputDone,
        kMsgRetargetPorts = OX_ViewMessage::kRetargetPorts,
        kMsgPreferencesReloaded = OX_ViewMessage::kGuiSetUp,
        kMsgBoundsChanged = OX_ViewMessage::kBoundsChanged,
        kMsgEnsureVisible = OX_ViewMessage::kEnsureVisible,
        kMsgApplyColour = OX_ViewMessage::kColourChosen,
    };
    static constexpr int32_t kAllLayers = -1;
    static constexpr int32_t kMaxSlots = 255;  // 8-bit counts
    static constexpr int32_t kMaxPortsPerParameter = 16;
    static constexpr int32_t kMenuParameters = 20;

    OX_ViewControl(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_ViewControl() override;

    // Declares the class's static tables, once, from the class constructor.
    // A count above 255 is refused with a log line (the table stays empty).
    void initControl(uint32_t classFlags, int32_t numPorts, const OX_PortType* portTypes, int32_t numListeners,
                     const OX_PortType* listenerDecls, int32_t numColours, const OX_String32* colourNames,
                     int32_t numGraphics, const OX_String32* graphicNames, bool wantsTimer);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;

    // OX_View_IPreferenceListener: forward to the control's own operations.
    void preferenceChanged(const char* name, const char* value) override { notifyPreferenceChanged(name, value); }
    bool ownsPreference(const char* name) override { return listensToPreference(name); }
    void collectPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) override {
        getPreferenceDescriptors(out);
    }

    // ---- Virtual operations, in table order -------------------------------

    virtual const char* getTypeName() = 0;
    // Ports and values (OX_ViewControlPorts.cpp).
    virtual void connectParameterPort(int32_t port, const OX_parameter* parameter);
    virtual void reassignPorts(int32_t moduleId, bool withSiblings);
    virtual int32_t getNumPorts();
    // Null outside 0 .. getNumPorts()-1.
    virtual const OX_PortType* getPortType(int32_t port);
    virtual OX_ControlPort* findPortByName(const char* name);
    virtual OX_ControlPort* getPort(int32_t port);
    virtual void portChanged(OX_ViewControl* child, int32_t what, void* data);
    virtual void changePortListenerCount(int32_t port, bool add);
    virtual const void* getPortValue(int32_t port);
    virtual void* getPortCachedValue(int32_t port);
    virtual void* getAuxObject(bool create);
    virtual void setParameterValue(int32_t port, const void* value);
    virtual void ParameterValueSet(int32_t port, const void* value);
    virtual void sendParameterValue(int32_t port, const void* value);
    virtual void displayParameterValue(int32_t port, const void* value);
    // |curve| is clamped to [0.001, 0.999] so the tension stays finite.
    virtual float skewValue(int32_t port, int32_t direction, float value);
    virtual View_AbstractButtonActionProvider* getButtonActionProvider();
    virtual float getValue(int32_t port);
    virtual float getMinValue(int32_t port);
    virtual float getMaxValue(int32_t port);
    virtual const OX_parameter* getParamInfo(int32_t port);
    virtual int32_t getNumListeners();
    // Null outside 0 .. getNumListeners()-1.
    virtual const OX_PortType* getListenerDecl(int32_t slot);
    virtual void connectListener(int32_t slot, OX_ControlPort* provider);
    virtual void listenerValueChanged(int32_t slot, const void* value);
    virtual int32_t findListenerByName(const char* name);
    // Slots (OX_ViewControlMessages.cpp).
    virtual void setGraphic(OX_Graphic* graphic, int32_t slot);
    virtual void setColour(OX_Colour* colour, int32_t slot);
    virtual void setGraphicByName(OX_Graphic* graphic, const char* slotName);
    virtual void setColourByName(OX_Colour* colour, const char* slotName);
    virtual const char* getGraphicName(int32_t slot);
    virtual int32_t getNumGraphics();
    virtual OX_Graphic* getGraphic(int32_t slot);
    virtual const char* getColourName(int32_t slot);
    virtual OX_Colour* getColour(int32_t slot);
    virtual int32_t getNumColours();
    virtual void takeColoursAndGraphicsFrom(OX_ViewControl* source);
    // Input (base bodies; the value controls refine them).
    virtual bool acceptsDoubleClick(const vec2* point, uint32_t modifiers);
    virtual void doubleClick(const vec2* point, uint32_t modifiers);
    virtual bool mouseDown(const vec2* point, uint32_t modifiers);
    virtual void mouseDrag(const vec2* point);
    virtual void mouseUp(const vec2* point);
    virtual void clearMouseState();
    virtual void mouseWheel(int32_t amount, uint32_t modifiers);
    virtual void beginWheelEdit();
    virtual void endWheelEdit();
    virtual bool isWheelEditable();
    virtual bool wantsMouseMoved();
    virtual void mouseMoved(const vec2* previous, const vec2* current);
    virtual void mouseExited();
    virtual bool handleKeyEvent(int32_t charCode, uint32_t modifiers);
    virtual void timer();
    virtual bool wantsTimer();
    virtual void setWantsTimer(bool wants);
    virtual bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry);
    virtual bool editModeMouseDown(const vec2* point, uint32_t modifiers);
    virtual void editModeMouseDrag(const vec2* point);
    virtual void editModeMouseUp(const vec2* point);
    virtual void clickThroughDoubleClick(const vec2* point, uint32_t modifiers);
    virtual bool clickThroughKeyEvent(int32_t charCode, uint32_t modifiers);
    virtual bool canAcceptSourceDrop(int32_t kind, const char* name, void* info);
    virtual bool canAcceptModTargetDrop(int32_t kind, const char* name, void* info);
    virtual void applySourceDrop(int32_t kind, const char* name, void* info);
    virtual const OX_parameter* findModTargetForDrop(int32_t kind, const char* name, void* info);
    // A drag this control offered has ended with `operation` (drag
    // operation bits, 0 none) at the view point.
    virtual void dragSourceEnded(int32_t operation, vec2 point) { (void)operation, (void)point; }
    // Drawing (OX_ViewControlDrawing.cpp).
    virtual OX_Rect* getBounds();
    virtual void draw(OX_Context* context);
    virtual void drawEditOverlay(OX_Context* context);
    virtual void drawOverlays(OX_Context* context);
    virtual void drawTopLayer(OX_Context* context, const OX_Rect& rect);
    virtual bool coversRectOpaquely(const OX_Rect* rect);
    virtual void drawEditFrame(OX_Context* context, bool fill, OX_Colour* stroke, OX_Colour* fillColour);
    virtual void drawLockOverlay(OX_Context* context, const OX_Rect& target);
    // The padlock drawn inside `target` when the skin has no "Lock" picture.
    static void drawLockGlyph(OX_Context* context, const OX_Rect& target);
    virtual void drawMidiCCOverlay(OX_Context* context);
    virtual void redraw();
    virtual bool hasDrawnKeyFrame();
    virtual bool isRound();
    virtual bool acceptsKeyValueControl();
    // Port 0 takes a typed number (a float, or an integer without a value
    // list), so a sign starts one.
    bool takesTypedNumber();
    virtual void displayKeyValue();
    virtual bool isKeyEventSink();
    virtual void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                          bool withSiblings);
    virtual void drawWithChildren(OX_Context* context, bool withSiblings);
    virtual OX_ViewControl* getContentView();
    // The off-screen context a surface draws its content into (the image
    // filters work on its pixels); null for other controls.
    virtual OX_Context* getContentContext();
    // Tree geometry (OX_ViewControlTree.cpp).
    virtual void setShown(bool shown, int32_t layerMask, bool withSiblings);
    virtual bool isShown(bool respectHidden);
    virtual void childChanged(OX_ViewControl* child, int32_t what, void* data);
    virtual void ensureVisible();
    virtual void setPosition(bool withSiblings, bool withSelection, float dx, float dy);
    virtual void moveTo(const vec2* point, bool withSelection);
    virtual void moveAndResizeBy(bool withSelection, float left, float top, float right, float bottom);
    virtual void scaleBy(bool withSiblings, bool withSelection, float sx, float sy);
    virtual void boundsChanged();
    virtual void selectionMessage(OX_Object* target, int32_t message, int32_t argument, void* data);
    virtual void wireQuery(std::vector<OX_ViewControl*>* inputs, std::vector<OX_ViewControl*>* outputs,
                           int32_t mode, bool flag);
    virtual void preferencesReloaded();
    virtual OX_ViewControl* getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best);
    virtual OX_ViewControl* getChildInPoint(const vec2* point);
    virtual OX_ViewControl* getControlInRect(const OX_Rect* rect, bool relative);
    virtual void addSubControl(OX_ViewControl* child, int32_t layerMask, bool relativeBounds);
    virtual void createNameLabel(uint32_t flags);
    virtual void setLabelText(const char* text);
    virtual const char* getLabelText();
    virtual void setLayerMask(int32_t mask);
    virtual int32_t getLayerMask();
    virtual bool isContainer();
    virtual int32_t getNumItems();
    virtual int32_t getCurrentItem();
    virtual void selectItem(int32_t item);
    virtual const char* getItemName(int32_t item);
    virtual void addItem();
    virtual int32_t getHitPriority();
    virtual void setHitPriority(int32_t priority);
    virtual void makeAbsolute(const vec2* origin);
    virtual void alignTo(const OX_Rect* reference, int32_t alignment, bool withSelection);
    OX_Rect* getRect() { return &bounds; }  // never overridden
    virtual OX_Rect getVisibleRect();
    virtual void getBoundsCopy(OX_Rect* out);
    virtual float toAbsoluteX();
    virtual float toAbsoluteY();
    virtual void getTotalBounds(OX_Rect* out, bool accumulate);
    // Edit mode and selection (base bodies; the skin editor refines them).
    // Sets the mode in this control, its subtree and its following siblings.
    virtual void setEditMode(bool on);
    virtual void setEditFlags(uint32_t flags);
    virtual uint32_t getEditFlags();
    // One walk that rebuilds the selection list: `tail` points at the link
    // to fill next (the list head, emptied by the caller); `target` becomes
    // selected; controls inside a selected one are highlighted; with
    // `clearAll` every selection and highlight goes first.
    virtual void clearEditHighlight(OX_ViewControl*** tail, OX_ViewControl* target, bool insideSelected,
                                    bool clearAll);
    virtual void printSelection();
    virtual OX_ViewControl* getNextSelected();
    virtual bool isSelected();
    // What a selection head acts on (aligning): the next selected control.
    virtual OX_ViewControl* getSelectionTarget();
    // Redrawn when it stops being the mouse control.
    virtual bool needsRedrawOnFocusLoss();
    // The module the long form of the "Parameters" menu lists (one for the
    // whole process).
    virtual int32_t getParameterMenuModule();
    virtual void setParameterMenuModule(int32_t module);

    virtual void editBoundsProperty();
    // Fills the skin editor's inspector panel for this control.
    virtual void buildColourRider();
    // Sizes one inspector section (header and content) to `rows` rows of 20
    // pixels and puts the content right below the header.
    void layoutInspectorSection(OX_ViewControl* header, OX_ViewControl* content, int32_t rows);
    // Kind 0 resize, 1 move, 4 delete; for the control (its subtree with
    // `withChildren`, its followers with `withSiblings`) and the rest of the
    // selection list.
    virtual void pushEditUndo(const char* name, int32_t kind, bool withChildren, bool withSiblings);
    virtual OX_ViewControl* clone(uint32_t flags, OX_ViewControl* parent, float dx, float dy);
    virtual void copyStyleTo(OX_ViewControl* other);
    // The skin editor's delete: an undoable step ("delete control"); the
    // control leaves the tree when the view manager commits the step.
    virtual void deleteControl();
    // Removes the control from the tree and destroys it now (announcing it).
    void destroyControl();
    virtual void setNotSaved(bool notSaved, bool withSiblings);
    virtual void setLinkedControl(OX_ViewControl* control);
    virtual OX_ViewControl* getLinkedControl();
    virtual void propertyChanged(const char* name);
    // GUI script lines (OX_ViewControlScript.cpp).
    virtual void writeControlChecked(FILE* file);
    virtual void writeControl(FILE* file);
    virtual void writePropertiesChecked(FILE* file);
    virtual void outputProperties(FILE* file);
    virtual void setProperty(const char* name, int32_t id, const char* value);
    virtual void connectParameter(const char* port, const char* module, const char* parameter,
                                  const char* valueString);
    virtual uint32_t getLastMouseModifiers();
    virtual bool isMidiLearnable();
    virtual void collectMidiParameters(std::vector<const OX_parameter*>& out);
    // Appends this control, its subtree and its following siblings (with
    // their subtrees) whose type name is `typeName`.
    virtual void collectControlsOfType(const char* typeName, std::vector<OX_ViewControl*>& out);
    // Preferences (OX_ViewControl.cpp). Records are the class's static data;
    // their `scope` says the section: 0 the control's name, 1 its type name,
    // 4 "All".
    virtual void getPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out);
    virtual void notifyPreferenceChanged(const char* name, const char* value);
    virtual void registerPreferences(bool withSiblings, std::vector<OX_PreferenceDescriptor*>& registered);
    virtual bool listensToPreference(const char* name);
    virtual void unregisterPreferences(bool withSiblings);
    virtual void collectVisibleControls(std::vector<OX_ViewControl*>& out, int32_t maxPriority);
    virtual bool isMouseInputEnabled();
    virtual void setMouseInputEnabled(bool enabled);
    virtual void lockPorts(bool lock);
    virtual void applyColourChange(OX_Colour* colour, int32_t slot);
    // Pushes a "Change Parameter" record for the port's parameter unless it
    // refuses undo; false when nothing was pushed.
    bool pushParameterUndo(int32_t port);
    // Whether a press records the port's value for undo; controls whose
    // ports carry events rather than settings (a played note) answer false.
    virtual bool portTakesPressUndo(int32_t) { return true; }
    // Whether a press opens the host gesture of the port's parameter (and
    // the release closes it).
    virtual bool portTakesPressGesture(int32_t) { return true; }
    // Whether a press at `point` opens a menu (a secondary press does):
    // its gestures then wait for a value the menu sets, so a menu closed
    // without a choice tells the host nothing.
    virtual bool pressOpensMenu(const vec2*, uint32_t modifiers) { return (modifiers & kModControl) != 0; }
    // A control in the top layer that takes a press at `point` although the
    // point lies outside its bounds (a cord's body); asked top first before
    // the hit test.
    virtual bool takesOverlayPress(const vec2*, uint32_t) { return false; }
    virtual bool performEditMenu(const vec2* point, bool begin);
    // The tag every edit-mode menu is begun with and handed back with
    // (normal-mode parameter menus use 0).
    static constexpr int32_t kEditMenuTag = 0x7fffffff;
    // Starts this control's own edit-mode menu at the point (the origin
    // without one), titled with the control's name; the items follow.
    void beginEditMenu(const vec2* point);
    virtual void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers);
    // The MIDI-and-lock entries of the ports' parameters (the first 20), in
    // the native form (entries of the menu begun with tag 0) or the tree form.
    virtual void fillMenuInfo(int32_t nativeMenu);
    virtual void fillMenuInfo(OX_Menu::Menu* menu);
    // Only the MIDI learn entries, for the parameters collectMidiParameters gives.
    void fillMidiLearnMenu(int32_t nativeMenu);
    // The builders, for any list of at most 20 parameters (null entries skipped).
    static void addMIDIandLockItems(int32_t menu, OX_ViewMan* viewMan, const OX_parameter* const* list,
                                    int32_t count);
    static void addMIDILearnItems(int32_t menu, OX_ViewMan* viewMan, const OX_parameter* const* list, int32_t count);
    static void addMIDIandLockMenu(OX_Menu::Menu* menu, OX_ViewMan* viewMan, OX_ViewControl* control,
                                   const OX_parameter* const* list, int32_t count);
    // "assign to" submenus for the meta-assignable parameters of the ports,
    // in the tree form and in the native form (command 29: port in bits
    // 24..31, meta parameter in bits 16..23).
    void addMetaAssignMenu(OX_Menu::Menu* menu);
    void addMetaAssignItems(int32_t menu);
    // "Value To String": the registered formatters for port 0.
    void addValueToStringEditMenu(OX_Menu::Menu* menu);
    // "none" (unless `offerNone` is false) and the graphics of the image
    // folders, by folder; the choice reaches `callback` with this control
    // while it exists.
    using GraphicChosen = void (*)(OX_ViewControl* control, OX_Graphic* graphic);
    void addGraphicsMenu(OX_Menu::Menu* menu, GraphicChosen callback, OX_Graphic* current, bool enabled,
                         bool offerNone = true);
    // A submenu of the native menu: "None" (`commandCode`) and the registered
    // formatters (command 0x10010); answers the submenu.
    int32_t addValueStringChoices(int32_t port, const char* title, int32_t commandCode);
    std::string translateText(const char* text);
    // A value string as shown: its pattern with the value and the unit put in.
    static std::string formatValueString(const OX_ValueString& value);
    // The nearest enclosing control of type "Rack", or null.
    OX_ViewControl* findRackChild();
    // Overlay operations (the view manager's overlay list).
    virtual bool coversRect(const OX_Rect& rect);
    virtual void overlayListChanged(OX_ViewControl** overlays, void** aux, bool inserted, bool flag);
    virtual void getOverlayRect(OX_Rect* out);

    // ---- Non-virtual helpers --------------------------------------------

    // Timer and display chains. `link` points at the link field to fill next
    // (the chain head field for an empty chain) and moves along.
    static void collectTimerControls(OX_ViewControl* first, OX_ViewControl*** link);
    static void runTimerChain(OX_ViewControl* first);
    static void collectDisplayControls(OX_ViewControl* first, OX_ViewControl*** link);
    OX_ViewControl* getNextTimerControl() const { return nextTimer; }
    OX_ViewControl* getNextDisplayControl() const { return nextDisplay; }

    OX_ViewControl* getParentControl() const { return static_cast<OX_ViewControl*>(parent); }
    OX_ViewControl* getFirstChildControl() const { return static_cast<OX_ViewControl*>(firstChild); }
    OX_ViewControl* getNextControl() const { return static_cast<OX_ViewControl*>(next); }
    OX_ViewControl* getPrototype() const { return prototype; }
    // The name the panel shows for this control (its "caption" script
    // property, "TUNE MODE"); empty when the script gives none. A pane's
    // caption is the title of the panel it draws ("OSCILLATOR 1").
    const std::string& getCaption() const { return caption; }
    void setCaption(const std::string& text) { caption = text; }
    // The caption of the nearest enclosing control that has one.
    std::string panelTitle() const;
    // "OSCILLATOR 1 / TUNE MODE": the panel's title and the caption; the
    // caption alone without a title; empty without a caption.
    std::string panelName() const;
    // Names the status record for `parameter` shown by this control: the
    // module and the panel's names when the script gives a caption, else
    // the module and the parameter's long name (hosts and patch files keep
    // the engine's names; the panel shows its own).
    void nameStatus(OX_ViewStatusInfo* info, const OX_parameter* parameter);
    OX_ControlFactory getFactory() const { return factory; }
    bool isInEditMode() const { return (editFlags & kEditMode) != 0; }
    void setNextSelected(OX_ViewControl* control) { nextSelected = control; }
    // The type name of the name-label class ("Label"), whose class the
    // control library gives the registrar; the label's getTypeName answers
    // this very address.
    static constexpr char kLabelTypeName[] = "Label";
    static const char* labelTypeName();

protected:
    OX_View_Interface* viewInterface();
    // Steps of the edit menu (OX_ViewControlMenu.cpp).
    void addParameterMenu();
    void addColoursMenu();
    // Sends message 39 once (the dispose flag path and direct deletion).
    void announceDeletion();
    // The end of a press: the host gestures it opened close.
    void closePressGestures();
    // A control went away: a timer walk in progress stops.
    static void noteChainChange();
    // Steps 2-6 of the hit test for this control alone; the sibling walk of
    // getControlInPoint calls it for every sibling, so classes that filter
    // their own hits (click-through panes) override this.
    virtual OX_ViewControl* hitSelf(const vec2* point, bool relative, OX_ViewControl* best);

    int32_t redrawCounter = 0;
    OX_Rect bounds;
    int32_t layerMask = kAllLayers;
    uint8_t numItems = 0;
    uint8_t currentItem = 0;
    bool keyFrameDrawn = false;
    bool mouseHeld = false;
    bool wheelEditActive = false;
    bool clickThroughActive = false;
    bool wheelEditable = false;
    bool shown = false;
    uint32_t timerWalk = 0;  // the timer walk that last called this control
    bool container = false;
    bool paneContainer = false;
    OX_ViewControl* nextTimer = nullptr;
    OX_ViewControl* nextDisplay = nullptr;
    vec2 lastMouseDown;
    uint32_t lastMouseModifiers = 0;
    int32_t hitPriority = 0;
    const OX_String32* graphicNames = nullptr;
    OX_Graphic** graphics = nullptr;
    const OX_String32* colourNames = nullptr;
    OX_Colour** colours = nullptr;
    OX_ControlPort* ports = nullptr;
    OX_ControlPort** listeners = nullptr;
    const OX_PortType* listenerDecls = nullptr;
    uint8_t numGraphics = 0;
    uint8_t numColours = 0;
    uint8_t numPorts = 0;
    uint8_t numListeners = 0;
    OX_ViewControl* nextSelected = nullptr;
    uint32_t editFlags = kEditMode;
    OX_Rect dragStartBounds;
    OX_ControlFactory factory = nullptr;
    OX_ViewControl* linkedControl = nullptr;
    const OX_parameter* menuParameters[kMenuParameters] = {};
    bool mouseInputEnabled = true;
    OX_ViewControl* prototype = nullptr;
    bool deletionAnnounced = false;
    std::string caption;
};
