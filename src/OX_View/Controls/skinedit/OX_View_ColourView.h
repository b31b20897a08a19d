#pragma once
// OX_View_ColourView ("ColourView"): the skin's colour editor. It shows one
// colour of the view manager's colour list (plain or gradient) and edits it.
//
// Two roles:
// - a plain colour field (default): it shows its colour, follows colour
//   choices made elsewhere (messages 108 and 109) and pushes the colour's
//   channels to the knobs or sliders linked to its four listener slots
//   ("Red", "Green", "Blue", "Alpha"), which edit them back;
// - the main editor ("MainEditor"): a column of element squares with
//   draggable gradient stops, a palette of every colour beside it, and one
//   row of colour-component sliders per gradient element, cloned from the
//   skin's template "*i*ColSlider_1_1"; it sizes its parent pane to fit.
//
// Sources: OX_View_ColourView.cpp (data, messages, drawing, mouse, the
// main-editor layout), OX_View_ColourPalette.cpp (the palette client and the
// cell menu), OX_View_ColourMenus.cpp (the view's menu, the colour actions
// and the hexadecimal clipboard text).
//
// Pointers. Colours belong to the view manager's list and are never freed
// while the editor lives (deleting one only marks it), so the edit colour is
// kept by pointer; a gradient element that is freed with its gradient and
// announces itself (message 39) is let go, as is a requester control that is
// deleted. The view keeps no pointer to the cloned sliders: it finds them by
// name each time, and they unbind themselves when the view goes.
//
// Threads: [main thread] only.
#include <cstdint>
#include <memory>
#include <vector>

#include "OX_View/Controls/skinedit/OX_PaletteClient.h"
#include "OX_View/OX_ViewControl.h"

class OX_ColourSwatch;

class OX_View_ColourView : public OX_ViewControl, public iPaletteClient {
public:
    static const char kTypeName[];
    // Object-host messages about colours.
    enum : int32_t {
        kMsgColourOffer = 58,   // a colour offers itself as a menu entry
        kMsgColourSelect = 108,  // a colour is requested (value >= 0: the sender's slot) or selected (-1)
        kMsgColourChosen = 109,  // to the requester: the colour for its slot (value)
    };
    enum Listener : int32_t { kRed = 0, kGreen, kBlue, kAlpha };
    // Edit-menu item kind of "MainEditor"; menu item kind of an offered colour.
    static constexpr int32_t kMainEditorItem = 0x10005;
    static constexpr int32_t kColourItem = 18;
    // Palette entries: filter toggles 0..7, colour cells 100..355.
    static constexpr int32_t kFirstCell = 100;
    static constexpr int32_t kCellCount = 256;
    // Rows of cloned component sliders that are ever unbound.
    static constexpr int32_t kSliderRows = 16;
    enum Filter : int32_t {
        kShowEditable = 0,
        kShowDefault,
        kShowOpaque,
        kShowTransparent,
        kShowSingle,
        kShowGradient,
        kLargeCells,
        kShowLabels,
        kFilterCount
    };

    // The palette's mouse handler for colour cells: a context click opens
    // the cell's colour menu.
    class ColourPaletteMousing : public iPaletteMouseHandler {
    public:
        explicit ColourPaletteMousing(OX_View_ColourView* view) : view(view) {}
        virtual ~ColourPaletteMousing() = default;
        bool wantsMouseDown(uint32_t modifiers, PaletteItem* item, vec2 point) override;
        // Opens the colour item menu; never keeps the mouse.
        bool handleMouseDown(vec2 point, uint32_t modifiers, PaletteItem* item) override;
        void handleMouseDrag(vec2) override {}
        void handleMouseUp(vec2) override {}

    private:
        OX_View_ColourView* view;  // not owned: the handler's owner
    };

    OX_View_ColourView(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_ColourView() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    // ---- Control operations ------------------------------------------------
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    void listenerValueChanged(int32_t slot, const void* value) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override { return true; }
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override;
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void applyColourChange(OX_Colour* colour, int32_t slot) override;
    bool performEditMenu(const vec2* point, bool fresh) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;

    // ---- Palette client (OX_View_ColourPalette.cpp) -------------------------
    void updatePaletteEntries() override;
    void onPaletteEntryChosen(int32_t identifier, int32_t value, uint32_t modifiers) override;
    // The main editor's palette at (x, y) in the parent, made once; nothing
    // when the view has a palette already, the skin brings "*i*ColPalette" or
    // the view has no parent.
    void createColourPalette(float x, float y, float width, float height);
    // The colour item menu of a palette cell (context click).
    bool openColourItemMenu(vec2 point, uint32_t modifiers, PaletteItem* item);

    // ---- Edit colour and refresh --------------------------------------------
    void setEditColour(OX_Colour* colour);
    // As setEditColour for a colour, without refreshing the palette.
    void takeColour(OX_Colour* colour);
    // Listeners, status record 1, the colour-changed message and, as main
    // editor, the pane layout and the slider rows.
    void refreshColourEditors();
    // Hue, saturation and value from RGB: the colour, its elements depth
    // first, then the colours after it.
    static void updateHSVTree(OX_Colour* colour);
    void layoutGradientStops();
    void drawGradientStops(OX_Context* context);

    // ---- Menus and actions (OX_View_ColourMenus.cpp) ------------------------
    int32_t performContextMenu(const vec2* point, uint32_t modifiers);
    void newColourFromClipboard();
    void newGradient();
    void duplicateColour();
    void renameColour();
    void deleteColour(OX_Colour* colour);
    void addGradientElement(float location);
    void sortGradientElements();
    void copyHexColour(OX_Colour* colour);
    void pasteHexColour(OX_Colour* target);

    // ---- State (read by tests and the skin editor) ---------------------------
    OX_Colour* getEditColour() const { return editColour; }
    OX_ViewControl* getRequester() const { return requester; }
    int32_t getRequesterTag() const { return requesterTag; }
    bool isHSVMode() const { return hsvMode; }
    bool isMainEditor() const { return mainEditor; }
    void setMainEditor(bool on) { mainEditor = on; }
    bool getFilter(Filter f) const { return filters[f]; }
    bool isHovering() const { return hover; }
    int32_t getHoverStop() const { return hoverStop; }
    int32_t getDragStop() const { return dragStop; }
    const std::vector<vec2>& getStopPoints() const { return stopPoints; }
    float getStopRadius() const { return stopRadius; }
    // The stop index within r + 4 of the point, nearest first; -1 for none.
    int32_t hitStop(vec2 point);
    // The colours the palette and the menu list (top-level, state bit A set,
    // sorted by name ignoring case); `editableOnly` also drops deleted ones.
    std::vector<OX_Colour*> listedColours(bool editableOnly);
    ColourPaletteMousing* getPaletteMousing() const { return paletteMousing.get(); }
    // Names of the "Default" group: the skin's defaults and the wire colours.
    static bool isDefaultGroupName(const char* text);

private:
    // Bounds, shrunk by the stop handles while they are shown.
    OX_Rect colourRect();
    bool showsStops();
    // The location under a y within the colour rectangle, clamped to 0..1.
    float locationAt(float y);
    void setupPaletteEntries();
    void layoutMainEditor();
    void showStatus();
    // The rename's end: the text becomes the colour's name.
    void finishRename(bool cancelled);
    bool isRedLinked() const;
    void broadcastSelect(OX_Colour* colour);

    vec2 menuPoint{0, 0};
    OX_Colour* editColour = nullptr;     // not owned
    OX_ViewControl* requester = nullptr;  // not owned
    int32_t requesterTag = 0;
    bool hsvMode = false;
    bool mainEditor = false;
    bool filters[kFilterCount] = {false, false, false, false, false, false, true, true};
    bool hover = false;
    vec2 pointerPoint{0, 0};
    int32_t hoverStop = -1;
    int32_t dragStop = -1;
    std::vector<vec2> stopPoints;
    float stopRadius = 6.0f;
    float stopLineWidth = 1.5f;
    std::unique_ptr<ColourPaletteMousing> paletteMousing;
    std::vector<std::unique_ptr<OX_ColourSwatch>> swatches;  // one per colour cell, made on first use
    // The rename in progress: the colour (by instance id) and the text field.
    int32_t renameColourId = -1;
    char renameText[32] = {};
};
