#pragma once
// OX_ViewMan: the root object of one open editor. It owns the editor's object
// registry (every GUI object of the editor is registered there), the control
// tree, the graphics and colours of the GUI script, the cursors, the dirty
// regions and overlays, the deferred task queue, the timer and layout client
// lists, the animations and the image-loader thread, and it hands out the
// instance ids of GUI objects.
//
// The platform view manager derives from it and supplies the drawing context,
// native menus, text fields, cursors and the view timer. The base works
// headless: without a context it paints nothing, and every platform operation
// does nothing or answers the neutral value.
//
// Sources, one per collaborator: OX_ViewMan.cpp (life cycle, instance
// records, preferences access), OX_ViewManInit.cpp (initialize, themes),
// OX_ViewManScript.cpp (reading GUI scripts), OX_ViewManWriter.cpp (writing
// them back), OX_ViewManControls.cpp (the controls registrar's filling),
// OX_ViewManRegistry.cpp (objects, cursors, paths), OX_ViewManAccessors.cpp
// (small accessors), OX_ViewManPainting.cpp (dirty regions, overlays),
// OX_ViewManOverlayPanes.cpp (the panes a skin opens over its panels),
// OX_ViewManReadout.cpp (the value readout beside a control),
// OX_ViewManTimer.cpp (timer tick, tasks, clients), OX_ViewManMouse.cpp and
// OX_ViewManKeys.cpp (input dispatch), OX_ViewManUndoMenus.cpp (undo, menus,
// in-place text input), OX_ViewManCommands.cpp (the editor's commands),
// OX_ViewManPreferences.cpp (engine messages, view preferences),
// OX_ViewManScale.cpp (scale, folders, MIDI learn, panes),
// OX_ViewManServices.cpp (status, locale, pages, view attach),
// OX_ViewManImageLoader.cpp (the image loader thread).
//
// Pointers to controls: the view manager receives message 39 (a control is
// going away, the control as sender) and drops every pointer it keeps to it:
// mouse, key, focus, hover and wheel controls, the selection, the chains,
// overlays and animations.
//
// Included by every control: keep it lean (no heavy members; they live in
// the Impl).
//
// Threads: GUI thread only, except the image loader (see
// OX_ViewManImageLoader.cpp).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ObjectLibrary/OX_IPreferencesStorage.h"
#include "ObjectLibrary/OX_View_IPreferenceListener.h"
#include "OrvexFrame/files/OX_Geometry.h"
#include "OrvexFrame/object/OX_Object.h"
#include "guihost/OX_MenuHost.h"
#include "OrvexFrame/object/OX_Messages.h"

class OX_Colour;
class OX_Context;
class OX_Cursor;
class OX_Graphic;
class OX_Locale;
class OX_PreferencesView;
class OX_TimerClient;
class OX_LayoutClient;
class OX_View_ControlsRegistrar;
class OX_View_Interface;
class OX_ViewControl;
class OX_AudioMan;
class OX_ViewMan;
using OX_ControlFactory = OX_ViewControl* (*)(OX_ViewMan* viewMan, const OX_Rect& bounds);
struct OX_ProcessDescription;
struct OX_ViewInstanceRecord;
struct OX_ViewStatusInfo;
struct OX_ViewTheme;
struct ParamInfo;
struct OX_ScriptLine;
class OX_UndoObject;
class OX_ValueLabelList;
namespace platform::x11 {
class MenuPresenter;
}
using OX_MenuPresenter = platform::x11::MenuPresenter;
class OX_DialogPresenter;
namespace OX_Dialog {
class Delegate;
}
namespace platform::x11 {
class AlertPresenter;
class FileChooserPresenter;
}
namespace OX_Menu {
class Menu;
}
namespace OX_ValueToString {
class Converter;
}
namespace OX::Animation {
class Manager;
}
namespace OX_DragDrop {
class Receiver;
class Session;
}
namespace OX_Clipboard {
class Clipboard;
class Initiator;
}
namespace OX {
class Copy;
class Paste;
class SessionSharing;
}

class OX_ViewMan : public OX_Object,
                   public OX_View_IPreferenceListener,
                   public OX_IPreferencesStorage,
                   public OX_MenuHost {
public:
    // Capacity and name of the editor's object registry.
    static constexpr int32_t kObjectHostCapacity = 10000;
    static constexpr const char* kObjectHostName = "ViewHost";
    // The message mask of the view manager itself.
    static constexpr uint32_t kViewManMask = 512;
    // GUI objects are addressed with this mask.
    static constexpr uint32_t kGuiMask = 2048;
    static constexpr int32_t kDirtyRegions = 8;
    static constexpr int32_t kMaxOverlays = 128;
    static constexpr int32_t kNumPaths = 10;
    static constexpr int32_t kRecentParameters = 10;
    static constexpr int32_t kWheelEditTicks = 20;
    static constexpr float kMergeAllowance = 500.0f;

    enum : int32_t {
        kMsgControlDeleted = OX_ViewMessage::kControlDeleted,
        kMsgStatusChanged = OX_ViewMessage::kStatusChanged,
        kMsgRefreshAll = OX_ViewMessage::kRefreshAll,
        kMsgGuiSetUp = OX_ViewMessage::kGuiSetUp,
        kMsgKeyText = OX_ViewMessage::kKeyText,
        kMsgShowPage = OX_ViewMessage::kShowPage,
        kMsgLoadBitmap = OX_ViewMessage::kLoadBitmap,
        kMsgQueryMessagePane = OX_ViewMessage::kQueryMessagePane,
        kMsgViewDetach = OX_ViewMessage::kViewDetach,
        kMsgViewAttach = OX_ViewMessage::kViewAttach,
    };

    struct Task;
    struct Impl;

    // A null view interface gives a working view manager without engine.
    explicit OX_ViewMan(OX_View_Interface* viewInterface = nullptr, void* hostView = nullptr,
                        void* hostData = nullptr);
    OX_ViewMan(const OX_ViewMan&) = delete;
    OX_ViewMan& operator=(const OX_ViewMan&) = delete;
    // Runs the tear-down that beforeDelete has not run yet, then releases
    // the rest.
    ~OX_ViewMan() override;

    // ==== Life cycle and records (OX_ViewMan.cpp) ===========================

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getName() override { return "ViewMan"; }
    // Tears down everything that needs the view intact; the platform side
    // calls it before deleting the object. A second call does nothing.
    virtual void beforeDelete();
    bool isDeleting() const { return deleting; }
    // True while the whole control tree is being deleted: controls then do
    // not announce their deletion.
    bool isTearingDownTree() const { return tearingDownTree; }

    virtual void setProcessDescription(const OX_ProcessDescription* description);
    const OX_ProcessDescription* getProcessDescription() const;
    // This product's record, created on first use; never null.
    virtual OX_ViewInstanceRecord* getInstanceRecord();
    virtual uint32_t getInstanceUseCount();
    // Counts the record up once per view (initialisation and attach), and
    // down once (detach, beforeDelete; the last one saves the preferences).
    void countInstance();
    void countOutInstance();
    static int32_t getNumViews();
    virtual OX_PreferencesView* getPreferences();
    OX_PreferencesView* getPreferencesView() { return getPreferences(); }
    static const char* getAuthor();
    void setAuthor(const char* author) override;
    // The parameter `back` clicks ago (1..10); null when not yet written.
    virtual const ParamInfo* getRecentParameter(int32_t back);
    void noteRecentParameter(const ParamInfo* parameter);
    // Host gestures of a secondary press (the one that opens a context
    // menu): none opens at the press. A value the press sets (a menu's
    // choice) opens its parameter's gesture first, and the press's end
    // closes what opened; a press that set nothing tells the host nothing.
    void deferPressGestures(OX_ViewControl* control);
    void openDeferredGesture(OX_ViewControl* control, const ParamInfo* parameter);
    // True when `control`'s press deferred its gestures (they are closed now).
    bool closeDeferredGestures(OX_ViewControl* control);

    OX_View_Interface* getViewInterface() const { return viewInterface; }
    OX_AudioMan* getPrivateEngine() const { return privateEngine; }
    int32_t getGuiOpenCount() const { return guiOpenCount; }
    int32_t getComplexUpdateParameterId() const { return complexUpdateParameterId; }
    void* getHostView() const { return hostView; }
    void* getHostData() const { return hostData; }

    // [GUI thread] The instance counter before this call (0 after
    // construction); every GUI object takes its instance id from it.
    int32_t nextInstanceId();
    uint32_t newObjectId() { return nextObjectId++; }
    // [GUI thread] The registry every GUI object of this editor joins.
    OX_ObjectHost* getObjectHost() const { return objectHost; }

    // Plain accessors.
    OX_ViewControl* getRootControl() const { return rootControl; }
    // The control of that instance id in the tree; null when none.
    OX_ViewControl* findControlByInstanceId(int32_t instanceId) const;
    // Drops every pointer kept to a control that leaves the tree.
    void forgetControlReferences(OX_ViewControl* control) { forgetControl(control); }
    OX_ViewControl* getEditRoot() const { return editRoot; }
    // The second root of the tree: the root view hosting skin editing.
    OX_ViewControl* getSecondRoot() const { return editRoot; }
    void setEditRoot(OX_ViewControl* control) { editRoot = control; }
    OX_ViewControl* getMouseControl() const { return mouseControl; }
    virtual void setMouseControl(OX_ViewControl* control, bool clicked);
    OX_ViewControl* getKeyFocusControl() const { return keyFocusControl; }
    void setKeyFocusControlField(OX_ViewControl* control) { keyFocusControl = control; }
    OX_ViewControl* getKeyControl() const { return keyControl; }
    bool isMouseControlClicked() const { return mouseControlClicked; }
    void setClientPointer(void* pointer) { clientPointer = pointer; }
    void* getClientPointer() const { return clientPointer; }
    OX_ViewControl* getEditSelection() const { return editSelection; }
    void setEditSelection(OX_ViewControl* control) { editSelection = control; }
    OX_ViewControl* getSelection() const { return editSelection; }
    void setSelection(OX_ViewControl* control) { editSelection = control; }
    OX_ViewControl* getHoverControl() const { return hoverControl; }
    void setHoverControl(OX_ViewControl* control) { hoverControl = control; }
    // The text typed into a value control and whether the next key goes on
    // with it; any press, and any key that does not type, ends the typing.
    struct KeyTyping {
        std::string buffer;
        bool continues = false;
    };
    KeyTyping& getKeyTyping() { return keyTyping; }
    // A key that types a value into the pressed control even without the
    // keyboard-control preference (digits, the decimal point; the sign,
    // Return and Enter while a number is being typed).
    bool isValueEntryKey(int32_t key, uint32_t modifiers) const;
    OX_ViewControl* getWheelEditControl() const { return wheelEditControl; }
    // Remembers the control of an open wheel gesture for 20 ticks.
    virtual void setWheelEditControl(OX_ViewControl* control);
    OX_ViewControl* getMessagePane() const { return messagePane; }
    void setMessagePane(OX_ViewControl* pane) { messagePane = pane; }
    OX_ViewControl* getMainPane() const { return mainPane; }
    void setMainPane(OX_ViewControl* pane) { mainPane = pane; }
    void setModal(bool on) { modal = on; }
    bool isModal() const { return modal; }
    bool getUnnamedFlag() const { return unnamedFlag; }
    void setUnnamedFlag(bool on) { unnamedFlag = on; }
    int32_t getCurrentThemeIndex() const { return currentThemeIndex; }
    // The number script loading and setupDone keep: the theme in use.
    int32_t getScriptState() const { return currentThemeIndex; }
    // The name of the GUI script chosen (its file name without extension);
    // empty before one is chosen.
    std::string getCurrentGuiName();
    void setCurrentThemeIndex(int32_t index) { currentThemeIndex = index; }
    vec2 getRootOrigin() const { return rootOrigin; }
    vec2 getLastMousePosition() const { return lastMousePosition; }
    const char* getPageName() const { return pageName; }

    // Edit options.
    bool isEditMode() const { return editMode; }
    void setEditModeFlag(bool on) { editMode = on; }
    // The highlight while the selection has no target.
    bool isEditHighlightShown();
    bool getEditOptionA() const { return editOptionA; }
    bool getFirstClickEnabled() const { return firstClickEnabled; }
    void setEditHighlightEnabled(bool on) { editHighlightEnabled = on; }
    void setEditOptionA(bool on) { editOptionA = on; }
    void setFirstClickEnabled(bool on) { firstClickEnabled = on; }
    bool isCloneWithCommand() const { return cloneWithCommand; }
    int32_t getCloneMode() const { return cloneMode; }
    void setCloneMode(int32_t mode) { cloneMode = mode; }
    bool isLoadControlsInEditMode() const { return loadControlsInEditMode; }
    void setLoadControlsInEditMode(bool on) { loadControlsInEditMode = on; }
    // The skin-editor switch: controls look up their default graphics only
    // while it is on.
    bool isSkinEditorOn() const { return skinEditorSwitch; }
    void setSkinEditorOn(bool on) { skinEditorSwitch = on; }
    bool isLinkPropagationEnabled() const { return linkPropagation && !multiSelectionActive; }
    void setLinkPropagation(bool on) { linkPropagation = on; }
    bool drawsKeyFrames() const { return keyFramesDrawnByControls; }
    void setDrawsKeyFrames(bool on) { keyFramesDrawnByControls = on; }
    bool isResizeEnabled() const { return resizeEnabled; }

    // ==== Preferences (OX_ViewMan.cpp) ======================================

    void setPreference(const char* group, const char* name, const char* value, int32_t id, int32_t kind,
                       bool save) override;
    // As setPreference, with an explicit notify choice.
    virtual void setPreferenceValue(const char* group, const char* name, const char* value, int32_t id,
                                    int32_t kind, bool save, bool notify = true);
    const char* getPreferenceValue(const char* group, const char* name, int32_t id) override;
    virtual void setPreferenceGUIInfo(const char* group, const char* name, int32_t id,
                                      const OX_PreferenceDescriptor* record);
    virtual void registerPreferenceListener(const char* group, const char* name, int32_t id,
                                            OX_View_IPreferenceListener* listener);
    virtual void unregisterPreferenceListener(const char* group, const char* name, int32_t id,
                                              OX_View_IPreferenceListener* listener);
    // "AllViews"/"KeyControl" holds exactly "YES".
    virtual bool getKeyControlPreference();
    virtual void setKeyControlPreference(bool on);
    // Saves asked for between hold and release are made once, at the last
    // release (or, with `later`, at the next timer tick): the preference
    // file is written and synced to disk on every save, and opening the
    // editor and the engine's first messages ask for dozens of them.
    void holdPreferenceSaves() { ++preferenceSaveHolds; }
    void releasePreferenceSaves(bool later = false);
    bool hasUnsavedPreferences() const { return preferenceSavePending; }

    // ==== View preferences and engine messages (OX_ViewManPreferences.cpp) ==

    // Declares, defaults and registers the view's own preferences.
    virtual void registerViewPreferences();
    // The view's preference listeners go (beforeDelete).
    virtual void unregisterViewsPreferenceListeners();
    // The view's descriptors: "DefaultSkin" (with more than one theme), then
    // the thirteen fixed ones.
    void collectPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) override;
    void preferenceChanged(const char* name, const char* value) override;
    bool ownsPreference(const char* name) override;
    // 0 "brighter" .. 4 "darker"; an index above 4 is 2.
    virtual void setGraphicsGamma(int32_t index);
    virtual int32_t getGraphicsGamma();
    // "All"/"Convert Units": 1 "display both", 2 "converted only", else 0.
    virtual int32_t getConvertUnitsMode();

    // ==== Status, locale and view services (OX_ViewManServices.cpp) ========

    // Slot 0 or 1; an index outside is clamped to the nearer slot.
    virtual OX_ViewStatusInfo* getStatusInfo(int32_t index);
    // Stores the state (index clamped as above); the first status display
    // receives message 61.
    virtual void setStatusInfoState(int32_t index, uint8_t state);
    // Relinks every control with flag 0x800000, depth first.
    virtual void rebuildStatusDisplays();
    void updateDisplayChain() { rebuildStatusDisplays(); }
    OX_ViewControl* getStatusDisplay() const { return statusDisplay; }
    OX_Locale* getLocale();
    void setLocale(OX_Locale* locale);  // takes ownership
    std::string translate(const std::string& text) override;
    // Preset-system queries (the preset lists and archives hook in later).
    virtual bool isArchiveOperationRunning();
    virtual bool isPresetListUnavailable();
    bool isPresetSystemBusy() { return isArchiveOperationRunning() || isPresetListUnavailable(); }
    // Message 79 to the GUI objects: hide the old page, show the new one.
    virtual void showPage(const char* name);
    // Message 79 to the controls: the item whose name a control announced
    // (a knob's menu value) is selected, the one announced before is not.
    void setTouchSelection(const char* name);
    const char* getTouchSelection() const { return touchSelection; }
    virtual void reloadMidiAssignments();
    virtual void viewWillDetach();
    virtual void viewWillAttach();
    // Platform operations: nothing in the base.
    virtual void handlePresetNameChanged();
    // The drawing context; none in the base, so the base paints nothing.
    virtual OX_Context* getContext();
    // A new off-screen surface for `rect` at the interface scale, owned by the
    // caller: the framework's software surface (R,G,B,A, pixels readable),
    // never a platform one.
    virtual OX_Context* createContext(const OX_Rect& rect);
    // A modal message box (OX_Dialog::showMessageBox, texts translated).
    virtual void showMessageBox(const std::string& title, const std::string& text, int32_t buttons, int32_t style);
    virtual void cancelModalInput();
    virtual void commitModalInput();
    // Engine messages of the inter-component messaging; the base queues the
    // message-box tasks.
    virtual void receiveCom(const char* subject, const char* message);

    // ==== Painting (OX_ViewManPainting.cpp) =================================

    virtual bool overlaysWantRedraw(const OX_Rect& rect);
    // Adds a dirty rectangle (null: the root's rectangle), merged by area.
    virtual void invalidateRect(const OX_Rect* rect);
    // Whether adding `rect` leaves the dirty regions as they are (it lies
    // in one that the merge reaches before any change).
    bool invalidationChangesNothing(const OX_Rect& rect) const;
    // Paints `rect`, or with null every dirty region.
    virtual void drawRegion(const OX_Rect* rect);
    virtual void drawControl();
    virtual void setFrozenRect(const OX_Rect* rect);
    virtual void setExcludedRect(const OX_Rect* rect);
    const OX_Rect& getFrozenRect() const { return frozenRect; }
    const OX_Rect& getExcludedRect() const { return excludedRect; }
    virtual void addOverlay(OX_ViewControl* control, bool insert, bool flag);
    virtual bool removeOverlay(OX_ViewControl* control);
    virtual int32_t findOverlay(OX_ViewControl* control);
    virtual void lockOverlays(bool lock);
    int32_t getZOrderIndex(OX_ViewControl* control) { return findOverlay(control); }
    // False while the list is empty or locked; else whether an overlay that
    // meets the rectangle (or is in edit mode) covers it opaquely.
    bool isCoveredByOverlay(const OX_Rect* rect);
    OX_ViewControl* getOverlay(int32_t index) const;
    const OX_Rect& getDirtyRegion(int32_t index) const;
    int32_t getRegionCursor() const { return regionCursor; }

    // ==== Timer chain and tasks (OX_ViewManTimer.cpp) =======================

    virtual void timerTick();
    void enqueueTask(Task&& task);
    void runQueuedTasks();
    size_t queuedTaskCount() const;
    void addTimerClient(OX_TimerClient* client);
    void removeTimerClient(OX_TimerClient* client);
    void addLayoutClient(OX_LayoutClient* client);
    void removeLayoutClient(OX_LayoutClient* client);
    void runLayoutClients();
    virtual void rebuildTimerChain();
    virtual void requestTimerChainRebuild() { timerChainRebuildRequested = true; }
    void updateTimerChain() { rebuildTimerChain(); }
    void requestTimerChainUpdate() { requestTimerChainRebuild(); }
    OX_ViewControl* getTimerChain() const { return timerChain; }
    virtual void requestFullRefresh() { refreshAllRequested = true; }
    virtual bool isFullRefreshRequested() { return refreshAllRequested; }
    // The argument is ORed into a pending request.
    void requestModulatorActivity(bool argument);
    void stepPresets(int32_t steps) { presetStepCount += steps; }
    // Switches to theme `index` (the tick runs it after requestTheme).
    virtual void setupDone(int32_t index);
    void requestSetupDone(int32_t index) { pendingSetupDoneIndex = index; }
    // Scales the context to the root's size times `scale`, asks the host for
    // that size and redraws.
    virtual void setScale(float scale);
    float getScale() const { return interfaceScale; }
    float getInverseScale() const { return inverseInterfaceScale; }
    void storeScale(float scale);  // applied on the fifth tick
    OX::Animation::Manager& getAnimations();
    bool isInTimer() const { return inTimer; }
    void setAbsolutelyNoDrawing(bool on) { absolutelyNoDrawing = on; }

    // ==== Object registry, cursors and paths (OX_ViewManRegistry.cpp) ======

    // Registers the control; without parent it becomes the root or the
    // root's last sibling.
    virtual void addControl(OX_ViewControl* control, OX_ViewControl* parent);
    void registerControl(OX_ViewControl* control, OX_ViewControl* parent) { addControl(control, parent); }
    virtual void addGraphic(OX_Graphic* graphic);
    // [GUI thread] Gives the colour this editor's registry and appends it at
    // the end of the colour list, which owns it from then on.
    virtual void addColour(OX_Colour* colour);
    // Hands the converter to the controls registrar (which owns it).
    virtual void registerValueToString(OX_ValueToString::Converter* converter);
    virtual OX_Graphic* findGraphic(const char* name);
    virtual OX_Graphic* findGraphicInTheme(const char* name, int32_t theme);
    OX_Graphic* getGraphics() const { return graphics; }
    OX_Graphic* getFirstGraphic() const { return graphics; }
    // Hands a level (the "LED" parameter's value) to the first graphic,
    // which passes it along the graphics list; nothing without graphics.
    void forwardToGraphics(float level);
    // [GUI thread] The colour of that whole name, searching each colour, its
    // gradient elements and the following colours; null when none matches.
    // A null name gives the first colour.
    virtual OX_Colour* findColour(const char* name);
    OX_Colour* getFirstColour() const { return colours; }
    virtual const OX_ValueToString::Converter* findValueToString(const char* name);
    // A control of a registered type (not yet added); null when unknown.
    virtual OX_ViewControl* createControl(const char* typeName, const OX_Rect* bounds);
    OX_View_ControlsRegistrar* getRegistrar() const { return registrar; }
    // Takes ownership; a name already present keeps its first cursor (the
    // new one is deleted).
    void addCursor(OX_Cursor* cursor);
    OX_Cursor* getCursor(const std::string& name);
    // The same without the log line for a missing name (drawing asks often).
    OX_Cursor* findCursor(const std::string& name) const;
    OX_Cursor* getDefaultCursor();
    virtual OX_Cursor* setCursor(OX_Cursor* cursor);
    OX_Cursor* setCursorByName(const std::string& name);
    OX_Cursor* getCurrentCursor() const { return currentCursor; }
    std::vector<std::string> getCursorNames();
    static int32_t getNumPaths() { return kNumPaths; }
    static int32_t findPathIndex(const char* name);
    static const char* getPathName(int32_t index);
    virtual void createFolder(const std::string& base, const char* name, int32_t pathIndex);
    void setPath(int32_t index, const std::string& path);
    void clearPath(int32_t index);
    std::string getPath(int32_t index);

    struct NeighbourSearch {
        OX_Rect horizontal;  // reference for left and right moves
        OX_Rect vertical;    // reference for up and down moves
        OX_ViewControl* focus = nullptr;
        OX_ViewControl* best[4] = {};  // left, right, up, down
        float distance[4] = {1e30f, 1e30f, 1e30f, 1e30f};
    };
    void findNeighbourControls(NeighbourSearch& search, OX_ViewControl* tree);
    void considerNeighbour(NeighbourSearch& search, OX_ViewControl* candidate);

    // ==== Image loader (OX_ViewManImageLoader.cpp) ==========================

    // Asks a running loader to end and waits for it; returns at once when
    // none runs. Call before deleting graphics while a loader may run.
    void stopImageLoader();
    void requestImageLoad() { imageLoadRequested = true; }
    void setPresetsReady(bool ready) { presetsReady = ready; }
    void setRedrawAfterImageLoad(bool on) { redrawAfterImageLoad = on; }
    void noteColourProfileChange() { ++colourProfileChangeCount; }
    bool isImageLoaderRunning() const;
    // Joins a loader that ended by itself (tests wait on it).
    void joinImageLoader();
    // Test seam: the loader's waits in milliseconds (500 and 10 by default).
    void setImageLoaderDelays(int32_t initialMs, int32_t passMs);

    // ==== GUI script reading and preferences (OX_ViewManScript.cpp) =========

    // Executes a GUI script text (length bounds it; no NUL needed). What it
    // creates is part of the edited skin when `editable`.
    virtual void readScript(const char* text, int32_t length, bool editable);
    // Message 190 with the token count and the parsed line.
    void broadcastScriptLine(OX_ScriptLine* line, int32_t count);
    // Reads a script file; `editable` -1 with an empty path reads the main
    // script (path 6) editable. With a parent name "*placeholder*" is
    // replaced by it (nothing is read when the script has none).
    virtual void loadSetup(const std::string& path, int32_t editable, const char* parent);
    // Whether a script's text is all there. A script may say how many lines
    // it has up to its end line ("//#lines N" among its first ten lines, the
    // N-th line "//#end"; the product's does, written by data/make_skin.py):
    // without its end line it was cut short (at any byte, a line boundary
    // included); with another count, or bytes that are not text (a zero
    // byte, a control character, no UTF-8), it is damaged. Lines added after
    // the end line are read as part of it. Any script that stops inside its
    // last line was cut short.
    enum class ScriptCheck { Whole, CutShort, Damaged };
    static constexpr const char* kScriptLinesMark = "//#lines ";
    static constexpr const char* kScriptEndMark = "//#end";
    static ScriptCheck checkScriptText(std::string_view text);
    int32_t injectSetup(int32_t editable, const char* parent);
    void readScriptText(const char* text, int32_t editable, const char* parent);
    // INCLUDE resolution; "default" picks the start script.
    void loadScriptByName(const std::string& file);
    // The start script and its theme kind.
    int32_t loadScriptFromPreset(std::string& file);
    virtual void setViewProperty(const char* name, int32_t id, const char* value);
    // The built-in message pane (a missing or broken GUI); null text reads
    // "unspecified error". Answers the last control placed.
    virtual OX_ViewControl* showMessagePane(const char* text, bool centre = false);
    const std::string& getScriptPath() const;
    const std::string& getLoadedScriptPath() const;
    // Themes: a theme whose file is registered already is not added again.
    void addTheme(const std::string& file, const std::string& name, int32_t kind, int32_t flags);
    const OX_ViewTheme* getTheme(int32_t index) const;
    const OX_ViewTheme* findTheme(const std::string& name) const;
    // Graphic kinds of GRAPHIC lines other than "png" (shapes, stacks), made
    // by their libraries' factories.
    using GraphicFactory = OX_Graphic* (*)(OX_ViewMan* viewMan, int32_t theme);
    static void registerGraphicType(const char* typeName, GraphicFactory factory);
    // A new graphic of a registered kind, or null for an unknown kind.
    static OX_Graphic* createGraphicOfType(const char* typeName, OX_ViewMan* viewMan, int32_t theme);
    // The class of a control type of the type table, for classes built in
    // libraries above this one; registerControls registers the type from
    // then on. A null factory takes the class back. Call before the first
    // editor opens (the table is process-wide and unlocked).
    static void registerControlClass(const char* typeName, OX_ControlFactory factory, uint32_t instanceSize);
    // The rows of the type table, registered or not.
    static int32_t getControlTypeTableSize();

    // Where the preset browser's preference descriptors come from (the
    // preset lists live in a library above this one); registerViewPreferences
    // declares them with the view's own. Process-wide; set before editors open.
    using PreferenceKeySource = void (*)(std::vector<const OX_PreferenceDescriptor*>& keys);
    static void setPresetBrowserPreferenceSource(PreferenceKeySource source);
    static PreferenceKeySource getPresetBrowserPreferenceSource();

    virtual void loadPreferences();
    virtual void setPreferenceSilently(const char* group, const char* name, const char* value, int32_t id,
                                       int32_t kind, bool save);
    // Typed getters: a missing entry is created from the default (and the
    // file written); a stored text without a number reads 0.
    virtual int32_t getPreferenceInt(const char* group, const char* name, int32_t id, int32_t defaultValue,
                                     int32_t kind);
    virtual float getPreferenceFloat(const char* group, const char* name, int32_t id, float defaultValue,
                                     int32_t kind);
    virtual const char* getPreferenceString(const char* group, const char* name, int32_t id,
                                            const char* defaultValue, int32_t kind);

    // ==== Controls registrar (OX_ViewManControls.cpp) =======================

    // Built-in colours, the registered control types, the value-to-string
    // converters and the system cursors.
    virtual void registerControls();
    // The instance size of the first type made by `factory`; 0 when none.
    uint32_t getControlInstanceSize(OX_ControlFactory factory);
    // One default control per parameter of the module, in rows.
    virtual void buildGenericModuleControls(OX_ViewControl* container, int32_t module);

    // ==== Undo history, menus, text input (OX_ViewManUndoMenus.cpp) ========

    // Undo: records join the pending group; a commit closes it (unchanged
    // groups are dropped, the undone tail goes, the newest 30 stay).
    virtual void addUndo(OX_UndoObject* record);
    virtual void commitUndo();
    virtual void undo();
    virtual void redo();
    virtual void flushUndoHistory();
    virtual void updateUndoButtons();
    OX_UndoObject* getUndoHistory() const { return undoHistory; }
    OX_UndoObject* getPendingUndo() const { return pendingUndo; }
    // The key-undo flag: a run of key edits (or skin-edit nudges) is one
    // step; the wheel-undo flag: a wheel gesture's records stay open. Both
    // end with commitUndo.
    void setUndoGroupOpen(bool open) { undoGroupOpen = open; }
    bool isUndoGroupOpen() const { return undoGroupOpen; }
    void setUndoGroupHeld(bool held) { undoGroupHeld = held; }
    bool isUndoGroupHeld() const { return undoGroupHeld; }
    void pushUndo(OX_UndoObject* record) { addUndo(record); }

    // The flat menu table: 16,384 rows, 255 submenus.
    struct MenuEntry;
    static constexpr int32_t kMaxMenuRows = 16384;
    static constexpr int32_t kMaxSubMenus = 255;
    virtual void beginMenu(void* target, vec2 position, int32_t menuId);
    bool isBuildingMenu() const { return buildingMenu; }
    // The row's index, 0 when refused (a separator first or after another).
    // Flags: 0x80000 separator, 0x100000 copy the title (63 characters), the
    // menu flags of the tree otherwise.
    int32_t addMenuItem(int32_t parent, int32_t id, const char* title, OX_Graphic* icon, int32_t flags,
                        void* userData, int64_t extra = 0) override;
    // The submenu's number (1..255).
    int32_t addSubMenu(int32_t parent, const char* title, OX_Graphic* icon, bool copyTitle) override;
    virtual void sortMenus();
    // Builds the tree into the table, keeps it and shows the table.
    virtual void showMenu(OX_Menu::Menu* menu, int32_t flags);
    virtual void popupMenu(vec2 position, int32_t flags, OX_Menu::Menu* menu);
    // Shows the table begun with beginMenu (the root view's own menus); the
    // row chosen, 0 when none was.
    virtual int32_t popupItemMenu();
    // Shows the table through the menu presenter (the platform layer builds
    // the native tree), reports the choice (or index 0 when none) to
    // menuSelected and ends the menu. `positionTag` is the row put under the
    // pointer, 0 for none; the second value is not used. Answers the row
    // chosen, 0 when none was (dismissed, or no table being built).
    virtual int32_t runNativeMenu(int32_t positionTag, int32_t flags);
    int32_t openNativeMenu(int32_t positionTag, int32_t flags) { return runNativeMenu(positionTag, flags); }
    virtual bool menuSelected(OX_ViewControl* control, vec2 position, int32_t menuId, int32_t row,
                              const MenuEntry* entry);
    virtual void endMenu();
    const MenuEntry* getMenuEntry(int32_t row) const;
    int32_t getMenuItemCount() const { return menuItemCount; }
    int32_t getSubMenuCount() const { return subMenuCount; }
    // What the skin editor's menus remember between menus: the template
    // control ("mark as template") and the last graphic and colour chosen.
    // Kept by instance id and name, so deleted objects are never handed out.
    OX_ViewControl* getTemplateControl() const;
    void setTemplateControl(OX_ViewControl* control);
    OX_Graphic* getLastChosenGraphic() const;
    void setLastChosenGraphic(OX_Graphic* graphic);
    OX_Colour* getLastChosenColour() const;
    void setLastChosenColour(OX_Colour* colour);
    // Every loaded graphic by path kind, sorted by name ignoring case.
    virtual void addGraphicsMenu(int32_t parentMenu, int32_t itemId);
    const OX_ValueLabelList* findValueLabelList(const char* name);
    // The delegate of the described dialog now shown (owned); setting one
    // destroys the previous delegate and makes the view manager modal,
    // resetting ends the modal state. Answers the new delegate.
    OX_Dialog::Delegate* setDialogDelegate(std::unique_ptr<OX_Dialog::Delegate> delegate);
    void resetDialogDelegate();
    OX_Dialog::Delegate* getDialogDelegate() const;
    // Presenters (not owned): the platform's or the scripted ones.
    void setMenuPresenter(OX_MenuPresenter* presenter) { menuPresenter = presenter; }
    OX_MenuPresenter* getMenuPresenter() const { return menuPresenter; }
    void setDialogPresenter(OX_DialogPresenter* presenter) { dialogPresenter = presenter; }
    OX_DialogPresenter* getDialogPresenter() const { return dialogPresenter; }
    void setAlertPresenter(platform::x11::AlertPresenter* presenter) { alertPresenter = presenter; }
    platform::x11::AlertPresenter* getAlertPresenter() const { return alertPresenter; }
    // The file chooser of the editor's window (null: the process's).
    void setFileChooserPresenter(platform::x11::FileChooserPresenter* presenter) { fileChooserPresenter = presenter; }
    platform::x11::FileChooserPresenter* getFileChooserPresenter() const { return fileChooserPresenter; }

    // In-place text input.
    virtual void openTextEditor();
    virtual void setTextInputTarget(OX_Object* target, int32_t fieldId, void* userData, int64_t extra);
    // Dialog "OX_View.TextInput" with "NameText" and "NameSize"; the input
    // object receives message 68 with the cancelled flag when it ends.
    virtual void startTextInputInplace(OX_Object* input, int32_t maxSize, char* text, void* userData);
    virtual void abortTextInput(bool flag);
    int32_t getTextInputMode() const { return textInputMode; }
    int32_t getTextInputDepth() const { return textInputDepth; }

    // The root view (skin edit mode host) made before every script load.
    virtual OX_ViewControl* createRootView();
    bool getConstructionHistory() const { return constructionHistory; }
    void setConstructionHistory(bool on) { constructionHistory = on; }
    bool getLiveScale() const { return liveScale; }
    void setLiveScale(bool on) { liveScale = on; }
    int32_t getCloningMode() const { return cloneMode; }
    void setCloningMode(int32_t mode) { cloneMode = mode; }
    bool isMidiLearnSelected(int32_t parameterId) const;

    // ==== Mouse and drag-and-drop dispatch (OX_ViewManMouse.cpp) ===========

    // Window to GUI units: minus the root origin, divided by the scale,
    // rounded half away from zero. The way back adds the origin only.
    vec2 windowToViewPoint(vec2 window) const;
    vec2 viewToWindowPoint(vec2 view) const;
    // The handlers take window points; those marked write the GUI point back.
    // True when a control took the press (drags and the release follow).
    virtual bool handleMouseDown(vec2* point, uint32_t modifiers);  // writes back
    virtual void handleMouseDrag(vec2* point);                       // writes back
    virtual void handleMouseUp(vec2* point);                         // writes back
    // A popup menu or message box the press opened took its release: the
    // press is over without one (no control hears it), so the pointer's
    // rest shows values again and the next press is a press.
    void endPressWithoutRelease();
    virtual void handleMouseMoved(const vec2* point);
    // The pointer left the editor: the control under it hears so, and the
    // value readout beside it goes.
    virtual void handleMouseExited();
    virtual void handleMouseWheel(vec2* point, uint32_t modifiers, float delta);  // writes back
    virtual bool acceptsDoubleClick(const vec2* point, uint32_t modifiers);
    virtual void handleDoubleClick(vec2* point, uint32_t modifiers);  // writes back
    bool isMouseButtonDown() const { return mouseButtonDown; }
    // The pointer's gesture ends without a release of its own: the grab went
    // to another window, the window went away, Escape, the editor closes.
    // The pressed control is released where the press was, so the drag
    // changes nothing more and closes what it opened with the host; a wheel
    // gesture ends too.
    void cancelPointerGesture();
    uint32_t getLastModifiers() const { return lastModifiers; }
    int64_t getMouseDownCount() const { return mouseDownCount; }
    // True only while a Command-Option press clones the selection.
    bool cloneKeepsParameters() const { return cloneWithCommand; }
    // 0 leaves clones unbound, 1..16 shift parameter ids, 17 and more take
    // the parameter of the same name in the next module.
    int32_t getCloneParameterOffset() const { return cloneMode; }

    // Drags over the editor go to the drop receiver that owns the whole
    // drag, else to the drop-target control under the pointer (kept in the
    // mouse control); elsewhere the status reads "Not Allowed".
    virtual int32_t dragUpdated(OX_DragDrop::Session& session);
    virtual bool performDrop(OX_DragDrop::Session& session);
    virtual int32_t dragExited(OX_DragDrop::Session& session);
    virtual void dragSessionEnded(OX_DragDrop::Session& session, vec2 position);
    // A new drag: the receiver of the whole drag, if any, is told it entered.
    virtual void setDragSession(OX_DragDrop::Session* session);
    void setDropReceiver(std::unique_ptr<OX_DragDrop::Receiver> receiver);
    void deleteDropReceiver();
    // A drag from outside that carries sound sets gets an archive receiver;
    // any other leaves the slot empty. A receiver whose worker still runs is
    // kept (it answers "operation in progress").
    void setupArchiveReceiver(OX_DragDrop::Session& session);
    // Deletes the drop receiver; while the view timer walks its clients the
    // deletion waits for the end of the walk.
    void releaseDropReceiver();
    OX_DragDrop::Receiver* getDropReceiver() const;

    // ==== Key dispatch and skin-edit keys (OX_ViewManKeys.cpp) =============

    // True when the key was used.
    virtual bool handleKeyEvent(int32_t key, uint32_t modifiers);
    // Return and Escape while a modal input is open.
    virtual bool handleModalKey(int32_t key, uint32_t modifiers);
    bool forwardKeyToKeyControl(int32_t key, uint32_t modifiers);
    void setEditMode(bool on);
    // Selects or deselects one control (null: rebuild the whole selection).
    bool selectEditControl(OX_ViewControl* control, bool select);
    bool hasSelectionTarget();
    // Rebuilds editSelection from the edit root's flags.
    void rebuildEditSelection(OX_ViewControl* target, bool clearAll);
    int32_t getKeyNavigationDirection() const { return keyNavigationDirection; }
    // Toggles a skin-edit panel of the root's sibling chain; false when missing.
    bool toggleEditPanel(const char* name, bool raisePriority);

    // ==== Editor commands (OX_ViewManCommands.cpp) =========================

    struct CommandInfo {
        int32_t code;
        char title[32];
    };
    static constexpr int32_t kNumCommands = 25;
    // The menu table of commands, in its order.
    static const CommandInfo* getCommandTable();
    static constexpr int32_t commandCode(const char (&text)[5]) {
        return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                                    (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                                    (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                                    static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
    }
    void addCommandMenuItems(int32_t parentMenu, int32_t itemId);
    // Runs one four-character command; `argument` may be null.
    virtual void executeCommand(int32_t code, const char* argument);
    // Opens an http(s) address or reveals an existing path (the platform's
    // opener); false when refused.
    virtual bool openUrl(const std::string& url);
    virtual bool revealPath(const std::string& path);

    // ==== Initialisation and themes (OX_ViewManInit.cpp) ==================

    // Turns the constructed view into a running editor: preferences, locale,
    // scale, themes, the main pane and root view, the main script, and the
    // editor rectangle fitted to the GUI (in: position; out: size in window
    // units). Answers setEditMode's result.
    virtual bool initialize(OX_Rect* rect);
    // Path `index` = path 3 / file, unless set or path 3 is unset.
    void setDefaultPath(int32_t index, const char* file);
    // Clears edit flag 0x10000 in the control, its subtree and its followers.
    void clearEditableFlags(OX_ViewControl* first);
    // Registers every theme folder holding the product's script (nothing is
    // created).
    virtual void scanThemeFolders();
    // Writes the default-theme file for the theme in use; false when nothing
    // was written.
    virtual bool makeDefaultTheme();
    // The theme the default-theme file names.
    bool readDefaultThemeName(std::string& name);
    std::string findThemeNameByFile(const std::string& file) const;
    // The part after the last '/' or '\\'.
    static const char* fileNameOfPath(const char* path);
    // The root view's grid snap of `point`: offsets of snapped coordinates.
    bool getSnapOffset(const vec2& point, vec2& offset);
    // The same, under the name the edit-mode dragging uses.
    bool snapToGrid(const vec2& point, vec2& offset) { return getSnapOffset(point, offset); }
    // The platform registers (and loads) the images of a folder for a theme;
    // the base only records them.
    virtual void addImageFolder(const std::string& folder, int32_t theme);
    const std::vector<std::pair<std::string, int32_t>>& getImageFolders() const;
    void setInitialImageLoad(bool on) { initialImageLoad = on; }
    bool isImageLoadRequested() const { return imageLoadRequested; }

    // ==== Scale, paths, themes, MIDI learn (OX_ViewManScale.cpp) ============

    // The window position of the root control's origin.
    virtual void setRootOrigin(float x, float y);
    // The root's rectangle scaled; false (with 0, 0, 1220, 720) before a GUI.
    bool getScaledEditorBounds(OX_Rect* out);
    // The largest editor the platform can show, in pixels; false when unknown
    // (the base: no limit known).
    virtual bool getMaxEditorSize(int32_t& width, int32_t& height);
    // The host's pixels per view point (its HiDPI scale; the base: 1).
    virtual float getHostScale() const { return 1.0f; }
    // The host pixels the editor takes at interface scale `scale`: the size
    // setScale asks the host for. False before a GUI.
    bool getEditorPixelsAt(float scale, int32_t& width, int32_t& height) const;
    // The interface scale of a GUI size step (the parameter "PCore"/"GScale":
    // -5 is 50 %, 0 is 100 %, 10 is 200 %).
    static float scaleOfSizeStep(int32_t step);
    // A control changed the GUI size step: the next tick without a held
    // button shows the editor at that size and marks the instance's size as
    // chosen ("GScSet"), so it is kept when the editor opens again.
    void requestSizeStep(int32_t step) { pendingSizeStep = step; }
    bool isSizeStepPending() const { return pendingSizeStep != kNoSizeStep; }
    // The file of path `index` ("wb+" or "rb"); null when unset or unopenable.
    FILE* openFile(int32_t index, bool write);
    // Theme `index` is set up at the next tick.
    void requestTheme(int32_t index);
    // The theme whose script is the one loaded now.
    const OX_ViewTheme* findLoadedTheme() const;
    // MIDI learn through the engine's "PCore"/"MidiC" command parameter.
    void clearMidiLearnSelection();
    void cancelMidiLearn();
    void learnMidiTarget(int32_t index);
    void addMidiLearnTarget(int32_t index);
    void sendMidiLearnValue(int32_t value);
    void clearMidiLearn();
    void selectMidiLearnTarget(int32_t index);
    int32_t getMidiLearnCount() const { return midiLearnCount; }
    // The pane that blocks the GUI under a modal box, made on first use.
    OX_ViewControl* showModalBlocker();
    bool showPreferencesPane();
    bool hasMidiLearnPane();

    // ==== The patch edited since its preset (OX_ViewManUndoMenus.cpp) =========
    // Set when an undo step of the editor changed a parameter of the sound
    // (not the core module's settings, not a preset load); cleared when a
    // preset's name arrives (a load or a save). The info display marks the
    // preset name while it is set.
    bool isPatchEdited() const { return patchEdited; }
    void setPatchEdited(bool edited);
    // A parameter of the sound: not a meter, not the core module's.
    bool isPatchParameter(const ParamInfo* parameter);

    // ==== Value readout (OX_ViewManReadout.cpp) ==============================
    // While the pointer rests on a control, drags it or turns the wheel over
    // it, the value the control publishes (status record 0, with its unit)
    // is drawn in a small box beside the control, inside the editor: below
    // it, or above it where the editor ends. It goes when the pointer leaves
    // the control. Not in the skin editor.
    bool isValueReadoutShown() const;
    const std::string& getValueReadoutText() const;
    // The box in GUI units (empty while none is shown) and its control.
    OX_Rect getValueReadoutRect() const;
    OX_ViewControl* getValueReadoutControl();
    void hideValueReadout();
    // The readout of `control`, while shown, follows the port's new value
    // (host automation moved the control). [GUI thread]
    void refreshValueReadout(OX_ViewControl* control, int32_t port, const void* value);
    // A line about `control` in its readout box (a cord it refused says
    // why); it goes as a value readout does. Empty text hides the box.
    void showReadoutMessage(OX_ViewControl* control, const std::string& text);
    static constexpr float kReadoutFontSize = 11.0f;
    static constexpr float kReadoutHeight = 18.0f;

    // ==== Overlay panes (OX_ViewManOverlayPanes.cpp) ========================
    // Panes a skin hides at start and opens over the panels (a button's
    // client pane, the preset browser, the MIDI table) are overlays: one is
    // open at a time, Escape or a press outside it closes it (and the press
    // goes on to what it landed on; a button that opens a pane decides for
    // itself), and each shows a close box. See OX_PaneRole::isOverlayPane.
    // Called by a pane that has just opened as an overlay: the others close.
    void overlayPaneShown(OX_ViewControl* pane);
    // The overlay (a pane control) opened last that is still open; null when
    // none is.
    OX_ViewControl* getOpenOverlayPane();
    // Closes the open overlay; false when none was open.
    bool closeOpenOverlayPane();
    // A press landed on `hit` (null: on nothing): closes the open overlays
    // it lies outside of, unless it opens or closes a pane itself. True when
    // one closed. `passOn` tells whether the press then goes on to `hit`: a
    // press that closed an overlay only closes it, except on a command
    // button beside the overlay's own button (the header's SAVE and preset
    // steps while the browser is open); a value control under it is left
    // as it was.
    bool closeOverlayPanesOutside(OX_ViewControl* hit, bool* passOn = nullptr);
    // The MIDI learn cover ("MidiLearnPane", a pane control), null when the
    // skin has none.
    OX_ViewControl* findMidiLearnPane();
    // Ends learn mode: the cover closes (and its button shows it); false
    // when it was not open.
    bool endMidiLearnMode();
    // The MIDI learn pane is open: clicks on controls choose learn targets.
    bool isMidiLearnPaneShown();

    // ==== GUI script writer (OX_ViewManWriter.cpp) ==========================

    // Writes the editable GUI to the script it came from, replacing the file
    // in one step; false (the old script intact) when it cannot be written.
    // A script of the installed scripts folder (path 3) is never written
    // there: it goes to the user's skin folder, whose copy later loads prefer.
    virtual bool saveSetup();
    // Where saveSetup writes the loaded script (empty when nowhere).
    std::string getSaveTarget();
    // The user's skin folder, "Scripts" in the product's user data folder
    // (empty without a product name); made when `create` is set.
    std::string getUserScriptsFolder(bool create);
    // Points path 6 at the user's copy of the installed main script, if any.
    void preferUserScript();
    // Writes the children of `control` to "<script minus .txt><name>.txt"
    // with "*placeholder*" for their parent.
    virtual bool saveControlSetup(OX_ViewControl* control);
    // Replaces the edit root view by a new, empty one under the main pane.
    virtual void resetRootView();

    // ---- Clipboard ----------------------------------------------------------

    // [GUI thread] The editor's clipboard: every copy lands here, every paste reads it.
    OX_Clipboard::Clipboard& getClipboard() { return clipboard; }
    // [GUI thread] A copy (paste) session over the editor's clipboard; while
    // the last one handed out is alive, further calls share it. The platform's
    // view manager makes its own sessions that also reach the system clipboard.
    virtual OX::Copy beginCopy();
    virtual OX::Paste beginPaste();
    // [GUI thread] An initiator offers a drag from `point` (GUI units): the
    // platform's view manager arms its view and answers the drag's session,
    // which the drag asks for items, operations and previews once it really
    // begins. The base has no platform drag: null.
    virtual OX_DragDrop::Session* startDrag(OX_Clipboard::Initiator* initiator, vec2 point) {
        (void)initiator, (void)point;
        return nullptr;
    }
    // [GUI thread] The system clipboard's change count at the editor's last
    // own copy or paste; the platform's view manager remembers it.
    uint64_t getPasteboardChangeCount() const { return pasteboardChangeCount; }
    virtual void rememberPasteboardChangeCount() {}

    // ==== Small accessors of base state (OX_ViewManAccessors.cpp) ==========

    // The recorded change count and its update (the platform records the
    // system clipboard's count; the base keeps what it has).
    uint64_t getClipboardChangeCount() const { return getPasteboardChangeCount(); }
    virtual uint64_t updateClipboardChangeCount();
    // The entry `back` steps (0..9) before the newest of the ten recent
    // parameters; null outside that range or where none was noted.
    const ParamInfo* getRecentEntry(int32_t back);
    // The object the editor commands work on.
    void* getCommandObject() const { return commandObject; }
    void setCommandObject(void* object) { commandObject = object; }
    // True while handleMouseDown runs.
    bool isInMouseDown() const { return inMouseDown; }
    // True from the start of a native menu until endMenu.
    bool isMenuActive() const { return menuActive; }
    // Counts the "ObjectInstance" number up; answers the number before.
    uint32_t nextObjectInstance() { return newObjectId(); }
    OX_ViewControl* getKeyControlTarget() const { return hoverControl; }
    OX_ViewControl* getCurrentKeyFocus() const { return keyFocusControl; }
    bool getHoverFlag() const { return hoverWantsMoves; }
    void setUserPointer(void* pointer) { userPointer = pointer; }
    void* getUserPointer() const { return userPointer; }
    void setByteFlag(int32_t value) { byteFlag = static_cast<uint8_t>(value & 0xff); }
    uint8_t getByteFlag() const { return byteFlag; }
    double getStoredDouble() const { return storedDouble; }
    void* getRegistrarLink() const { return registrarLink; }
    void setFlagA(bool on) { flagA = on; }
    void setFlagB(bool on) { flagB = on; }
    void setFlagC(bool on) { flagC = on; }
    bool getFlagA() const { return flagA; }
    bool getFlagB() const { return flagB; }
    bool getFlagC() const { return flagC; }
    int32_t getIntSetting() const { return intSetting; }
    void setIntSetting(int32_t value) { intSetting = value; }
    // The editor's own setup script is loaded (its controls in edit mode),
    // and the edit-mode switch set with it.
    bool isEditorSetup() const { return loadControlsInEditMode; }
    bool getLoadFlag2() const { return editMode; }
    std::string getProductName() const;
    int32_t getReservedValue() const { return 0; }
    // The next tick runs deferred() once.
    void requestDeferredAction() { deferredActionRequested = true; }
    bool isDeferredActionRequested() const { return deferredActionRequested; }
    virtual void deferred() {}

protected:
    // Runs the image loader on its own thread (step of the tick).
    void startImageLoader();
    void imageLoaderMain(const std::stop_token& stop);
    // Drops every pointer to a control that goes away.
    void forgetControl(OX_ViewControl* control);
    void invalidateFrom(OX_Rect rect);
    void paintRect(OX_Context* context, const OX_Rect& rect);
    void paintPart(OX_Context* context, const OX_Rect& part);
    void collectIntersectingOverlays(const OX_Rect& rect, OX_ViewControl** out, int32_t& count);
    // Marks the patch edited when a committed group changed the sound.
    void notePatchEdits(OX_UndoObject* group);
    // The top-layer control that takes a press outside its bounds (a cord's
    // body under a right press), unless a pane floats over the point.
    OX_ViewControl* overlayTakingPress(vec2 point, uint32_t modifiers);
    // The readout of `control` now reads `text` (empty: none).
    void showValueReadout(OX_ViewControl* control, const std::string& text);
    void drawValueReadout(OX_Context* context, const OX_Rect& dirty);
    // The control whose pointer event is being dispatched: the status it
    // publishes meanwhile is its readout.
    struct PointerEventScope {
        PointerEventScope(OX_ViewMan& vm, OX_ViewControl* control);
        ~PointerEventScope();
        OX_ViewMan& vm;
        int32_t previous;
    };

    Impl* impl = nullptr;
    // The clipboard and its session sharing live in the Impl.
    OX_Clipboard::Clipboard& clipboard;
    OX::SessionSharing& sessions;
    uint64_t pasteboardChangeCount = 0;
    bool deleting = false;
    bool tearingDownTree = false;
    bool unnamedFlag = true;
    bool modal = false;
    bool undoGroupOpen = false;
    bool undoGroupHeld = false;
    OX_AudioMan* privateEngine = nullptr;  // owned
    OX_View_Interface* viewInterface = nullptr;
    void* hostView = nullptr;
    void* hostData = nullptr;
    OX_Graphic* graphics = nullptr;     // head of the graphic chain, owned through it
    OX_Graphic* lastGraphic = nullptr;
    OX_Colour* colours = nullptr;       // head of the colour list, owned through it
    OX_Cursor* currentCursor = nullptr;  // null: the system arrow
    OX_ViewControl* rootControl = nullptr;  // owned with its siblings
    OX_ViewControl* mouseControl = nullptr;
    bool mouseControlClicked = false;
    void* clientPointer = nullptr;
    const ParamInfo* recentParameters[kRecentParameters] = {};
    int32_t recentParameterCount = 0;
    OX_ViewControl* keyControl = nullptr;
    OX_ViewControl* keyFocusControl = nullptr;
    int32_t keyNavigationDirection = 0;
    OX_ViewControl* timerChain = nullptr;
    OX_ViewControl* wheelEditControl = nullptr;
    int32_t wheelEditTicksLeft = 0;
    bool mouseButtonDown = false;
    vec2 lastMousePosition;
    vec2 pressWindowPoint;  // the last press, in window points
    uint32_t lastModifiers = 0;
    OX_Rect* dirtyRegions[kDirtyRegions] = {};
    OX_Rect frozenRect;
    OX_Rect excludedRect;
    bool hasDirtyRegions = false;
    bool timerChainRebuildRequested = false;
    bool modulatorActivityRequested = false;
    bool modulatorActivityArgument = false;
    int32_t complexUpdateParameterId = 0;
    OX_ObjectHost* objectHost = nullptr;  // owned
    OX_View_ControlsRegistrar* registrar = nullptr;
    char pageName[32] = {};
    char touchSelection[32] = {};
    // Message 79 with 0 for `remembered` (when set) and 1 for `name`, which
    // is remembered; a repeated name gets only the second message.
    void announceSelection(char (&remembered)[32], const char* name);
    OX_ViewControl* statusDisplay = nullptr;
    bool absolutelyNoDrawing = false;
    bool inTimer = false;
    bool loadControlsInEditMode = false;
    bool editMode = false;
    bool editHighlightEnabled = false;
    bool editOptionA = true;
    bool firstClickEnabled = true;
    bool editDragActive = false;
    bool editDragSelects = true;
    bool cloneWithCommand = false;
    bool lastEntryWasSeparator = false;
    bool refreshAllRequested = false;
    int32_t scaleCountdown = 5;
    static constexpr int32_t kNoSizeStep = INT32_MIN;
    int32_t pendingSizeStep = kNoSizeStep;
    int32_t cloneMode = 0;
    OX_ViewControl* editSelection = nullptr;
    OX_ViewControl* editRoot = nullptr;
    OX_ViewControl* mainPane = nullptr;
    int32_t overlayLockCount = 0;
    bool patchEdited = false;
    OX_ViewControl** overlays = nullptr;  // kMaxOverlays entries, made on first use
    void** overlayAux = nullptr;
    uint32_t nextObjectId = 0;
    int32_t regionCursor = 0;
    int32_t pendingSetupDoneIndex = -1;
    int32_t currentThemeIndex = 0;
    float interfaceScale = 1.0f;
    float inverseInterfaceScale = 1.0f;
    int32_t guiOpenCount = 0;
    vec2 rootOrigin;
    OX_ViewControl* messagePane = nullptr;
    bool imageLoadRequested = false;
    bool eventBusy = false;
    int32_t presetStepCount = 0;
    int32_t midiLearnSelection[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t midiLearnCount = 0;
    int32_t textInputMode = 0;
    int32_t colourProfileChangeCount = 0;
    bool redrawAfterImageLoad = false;
    bool firstDraw = true;
    OX_ViewControl* hoverControl = nullptr;
    vec2 hoverPosition{-1.0f, -1.0f};
    bool hoverWantsMoves = false;
    bool presetsReady = false;
    int32_t instanceCounter = 0;
    // Extras the control base relies on.
    bool skinEditorSwitch = false;
    bool linkPropagation = false;
    bool multiSelectionActive = false;
    bool keyFramesDrawnByControls = true;
    bool resizeEnabled = true;
    // This view is counted in its instance record (decremented once).
    bool countedInRecord = false;
    // Held preference saves (see holdPreferenceSaves) and whether one is due.
    int32_t preferenceSaveHolds = 0;
    bool preferenceSavePending = false;
    void savePendingPreferences();
    // The script reader's state, per view: the control created or addressed
    // last, the container PROPERTY lookups search first, the nesting depth.
    OX_ViewControl* lastScriptControl = nullptr;
    OX_ViewControl* currentScriptContainer = nullptr;
    int32_t scriptDepth = 0;
    // Undo history and pending group (owned).
    OX_UndoObject* undoHistory = nullptr;
    OX_UndoObject* pendingUndo = nullptr;
    // The menu being built.
    bool buildingMenu = false;
    int32_t menuItemCount = 0;
    int32_t subMenuCount = 0;
    void* menuTarget = nullptr;
    vec2 menuPosition;
    OX_MenuPresenter* menuPresenter = nullptr;
    OX_DialogPresenter* dialogPresenter = nullptr;
    platform::x11::AlertPresenter* alertPresenter = nullptr;
    platform::x11::FileChooserPresenter* fileChooserPresenter = nullptr;
    // In-place text input.
    OX_Object* textInputTarget = nullptr;
    int32_t textInputFieldId = 0;
    int64_t textInputExtra = 0;
    void* textInputUserData = nullptr;
    int32_t textInputDepth = 0;
    bool constructionHistory = false;
    bool liveScale = false;
    // Initialisation asks for the first image load (platforms that load
    // their images themselves clear it).
    bool initialImageLoad = true;
    int64_t mouseDownCount = 0;
    KeyTyping keyTyping;
    int32_t templateControlId = -1;
    std::string lastChosenGraphic;
    std::string lastChosenColour;
    // Behind the small accessors.
    void* commandObject = nullptr;
    void* userPointer = nullptr;
    void* registrarLink = nullptr;
    double storedDouble = 0.0;
    int32_t intSetting = 0;
    uint8_t byteFlag = 1;
    bool flagA = false, flagB = false, flagC = false;
    bool inMouseDown = false;
    bool menuActive = false;
    bool deferredActionRequested = false;
};
