#pragma once
// OX_UnorderedSplineEditor ("UnoSplineWave"): the control that edits the
// curves of an engine curve module. The module names all its curve
// parameters in one descriptor block served through its "CurveMD"
// parameter; the editor binds port 0 to it, then its other eight ports to
// the parameters the descriptor names: the positions table, the pre-listen
// curve, the edit curve, the morph target (the curve that follows the edit
// curve by position), the three guide curves and the pre-listen switch.
//
// Every gesture goes to one of three controllers (curve editing, shapes,
// morph target); the editor keeps what they share (mouse-down point, drag
// flag, zoom range, hover texts and cursor) and sends the changed curves to
// the engine after every gesture. Unbound, it edits its own copies.
//
// Wave imports and simplifications take up to seconds: they run as jobs on a
// worker (UNO_CurveJobs) while the editor shows their progress with a
// "Cancel" button (Escape cancels too) and takes no other curve edits; their
// result comes in at a timer tick as one undoable step.
//
// The editor supplies a tool palette with its entries (iPaletteClient) and
// follows a range slider as its zoom (iRangeSliderClient). It owns the icon
// graphics it makes for palette entries; the palette only points at them.
//
// Threads: the GUI thread (events, view timer, engine-to-view values).
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/skinedit/OX_PaletteClient.h"
#include "OX_View/Controls/value/OX_View_RangeSlider.h"
#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/script/OX_WavFile.h"
#include "clipboard/OX_DragDrop.h"
#include "spline/UnoSpline_Array.h"
#include "spline/io/UnoSpline_Paste.h"
#include "spline/editor/UNO_CurveEditController.h"
#include "spline/editor/UNO_CurveImport.h"
#include "spline/editor/UNO_CurveJobs.h"
#include "spline/editor/UNO_CurveSelectModel.h"
#include "spline/editor/UNO_MorphController.h"
#include "spline/editor/UNO_ShapesController.h"

class OX_View_ControlsRegistrar;
class OX_View_SVG;
struct OX_ModuleTableEntry;
namespace OX_Menu {
class Menu;
}

class OX_UnorderedSplineEditor;

// The editor's part of a paste or drop: scripts run in a loader of their
// own (never writing files), and may fill the module's curve slots; waves
// are loaded and fitted by the editor.
class Standard_UNO_Edit_ZKM_Handler : public UnoSpline::UNO_Edit_ZKM_Handler {
public:
    explicit Standard_UNO_Edit_ZKM_Handler(OX_UnorderedSplineEditor* owner) : editor(owner) {}
    bool pasteScript(const std::string& script, UnoSpline::Array& target) override;
    bool pasteWave(const std::string& path, UnoSpline::Array& target) override;

private:
    OX_UnorderedSplineEditor* editor;
};

class OX_UnorderedSplineEditor : public OX_ViewControl,
                                 public iRangeSliderClient,
                                 public iPaletteClient,
                                 public OX_DragDrop::Receiver {
public:
    static const char kTypeName[];
    enum Port : int32_t {
        SplinePort_ModuleDescriptor = 0,
        SplinePort_Positions = 1,
        SplinePort_PreListenCurve = 2,
        SplinePort_EditCurve = 3,
        SplinePort_MorphTarget = 4,
        SplinePort_Guide1 = 5,
        SplinePort_Guide2 = 6,
        SplinePort_Guide3 = 7,
        SplinePort_PreListenSwitch = 8,
    };
    static constexpr int32_t kMaxCurves = UNO_CurveSelect::kMaxSlots;
    static constexpr int32_t kMaxHoverTexts = 10;
    // Grid divisions the palette offers.
    static constexpr int32_t kMinGridX = 4, kMaxGridX = 32, kMinGridY = 2, kMaxGridY = 24;

    OX_UnorderedSplineEditor(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_UnorderedSplineEditor() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);
    // Adds the type to the registrar (false when it is there already).
    static bool registerType(OX_View_ControlsRegistrar& registrar);

    const char* getTypeName() override { return kTypeName; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    bool acceptsDoubleClick(const vec2* point, uint32_t modifiers) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    // Ports 3 and 4 follow the selection: a press records their curves by
    // parameter in mouseDown instead.
    bool portTakesPressUndo(int32_t port) override {
        return port != SplinePort_EditCurve && port != SplinePort_MorphTarget;
    }
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override { return true; }
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override;
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool acceptsKeyValueControl() override { return true; }
    // The edit-mode menu with one item per curve module of the engine.
    bool performEditMenu(const vec2* point, bool show) override;

    // Range of the zoom (what the range slider shows and sets).
    float getRangeMinimum() override { return 0.0f; }
    float getRangeMaximum() override { return 1.0f; }
    float getMinimumSpan() override { return kMinimumSpan; }
    void rangeChanged(float lower, float upper) override { setZoomRange(lower, upper); }
    virtual void setZoomRange(float start, float end);

    // Palette client: the entries' flags and values follow the editor; a
    // chosen entry runs its command; the palette's keys are the editor's.
    void updatePaletteEntries() override;
    void onPaletteEntryChosen(int32_t code, int32_t value, uint32_t) override { handleToolCode(code, value); }
    bool handlePaletteKeyEvent(uint32_t key, uint32_t modifiers) override {
        return handleKeyEvent(int32_t(key), modifiers);
    }
    // Palette commands (true when the command changed something to draw)
    // and their per-entry query.
    virtual bool handleToolCode(int32_t code, int32_t value);
    virtual bool activateToolCode(int32_t code, int32_t value);
    // The entry list: the group names and the entries in palette order.
    void setupPalette();
    // Appends an entry labelled with the code's name.
    PaletteItem& addToolEntry(int32_t code, int32_t kind, int32_t group);
    // The entry with the code; null when the palette has none.
    PaletteItem* findPaletteEntry(int32_t code);
    // Keeps the guide and shape icons in step with their curves, sends
    // changed guides and, once, replaces built-in shapes by the skin's
    // "Curve_Shape%d.svg" graphics.
    void refreshShapesAndIcons();
    // A difference the user can see or hear: points in use, their
    // positions, handles and morph vectors, the morph settings and, for an
    // envelope, the loop. Flags and the active range are not compared.
    static bool curvesDiffer(const UnoSpline::Array& first, const UnoSpline::Array& second);
    // The icon of the entry with the code: the curve fitted into a square,
    // drawn in the editor's colour of that index.
    void makeIcon(const UnoSpline::Array& curve, int32_t code, int32_t colourIndex);
    size_t iconCount() const { return icons.size(); }
    virtual const std::vector<std::string>& getCursorNames() const;

    // Binding to the module.
    void collectCompatibleModules();
    void bindPorts();
    static std::vector<int32_t> activeCurvesByPosition(const UnoSpline::CurvePosition* table, int32_t count);
    void selectEditCurve(int32_t index, bool sendPositions);
    void sendCurvesToEngine();
    void loadCurveSet(const std::vector<const UnoSpline::Array*>& curves, bool evenSpacing);

    // Curves from outside. A drop lays what the clipboard holds into the
    // curve under the pointer; a dropped wave stays loaded so "ImportDo" can
    // fit it again with other settings.
    void dragEntered(OX_DragDrop::Session& session) override { session.resetStatus(); }
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override;
    void dragExited(OX_DragDrop::Session&) override {}
    bool performDrop(OX_DragDrop::Session& session) override;
    bool pasteClipboardIntoCurve(const OX_Clipboard::Clipboard& clipboard, UnoSpline::Array& target,
                                 UnoSpline::UNO_Edit_ZKM_Handler* handler);
    // Starts the import of a wave file on a worker: it is read, then fitted
    // into the curve under the last drop point (`atDropPoint`) or the edit
    // curve, or, when long, cut into the set of curves the analysis gives.
    // An import or simplification still running is cancelled and this one
    // follows it.
    void startWaveImport(const std::string& path, bool atDropPoint);
    // "ImportDo": the wave read last again, with the current settings, into
    // the curve under the drop point; false without one.
    bool importAgain();
    UNO_CurveImport::Settings importSettings;
    bool isWaveLoaded() const { return wavLoaded; }
    bool isImportShown() const { return importToggle; }
    bool wasMultiFrameImport() const { return multiFrameImport; }

    // Long curve work: the Simplify command on the command curve runs as a
    // job too (refused while another runs).
    bool startSimplify();
    bool isCurveWorkRunning() const { return jobs.isBusy(); }
    // Cancels the running job: the curves stay as they were.
    void cancelCurveWork();
    UNO_CurveJobs::Runner& curveJobs() { return jobs; }
    // Where the progress strip and its "Cancel" button are drawn.
    OX_Rect progressRect() const;
    OX_Rect cancelButtonRect() const;

    // Writes the curves in use as a wavetable of 101 frames into the
    // product's "Export" wavetable folder, named by the local time, and
    // tells the user how it went. The path written, or empty.
    std::string exportWavetable();
    std::string exportWavetable(std::time_t when);
    // The curves in use by position as the export reads them: the engine's
    // blocks, else the editor's own copies of the edit curve and morph
    // target, else the curve before.
    std::vector<UnoSpline::Array> readCurvesForExport(std::vector<float>& positionsOut);

    // State for callers and tests.
    UnoSpline::Array& getEditCurve() { return editCurve; }
    UnoSpline::Array& getMorphTarget() { return morphTarget; }
    UnoSpline::Array& getGuideCurve(int32_t i) { return guideCurves[i]; }
    const uint8_t* getDescriptor() const { return descriptor; }
    UnoSpline::CurvePosition* getPositions() { return positions; }
    int32_t curvesInUse() const { return numCurvesInUse; }
    int32_t getEditCurveIndex() const { return editCurveIndex; }
    int32_t getMorphTargetIndex() const { return morphTargetIndex; }
    float getZoomStart() const { return zoomStart; }
    float getZoomEnd() const { return zoomEnd; }
    bool isListening() const { return listen; }
    bool isHelpShown() const { return help; }
    bool isDragging() const { return dragging; }
    Abstract_UNO_EditController* getCurrentController() { return currentController; }
    UNO_Curve_EditController& getEditController() { return editController; }
    UNO_Shapes_EditController& getShapesController() { return shapesController; }
    UNO_Curve_MorphController& getMorphController() { return morphController; }
    UNO_SharedTools& getSharedTools() { return shared; }
    const std::vector<const OX_ModuleTableEntry*>& getCompatibleModules() const { return compatibleModules; }
    const std::vector<std::string>& getHoverTexts() const { return hoverTexts; }
    const std::string& getCursorName() const { return cursorName; }
    std::vector<PaletteItem>& paletteEntries() { return entries; }
    // Brings the entries up to date and, when shown, the palette too.
    void syncPalette();
    // The context menu of a control-click the controller accepts (empty
    // when it declines); the items run their palette commands.
    bool fillContextMenu(OX_Menu::Menu& menu, vec2 point);
    // The plot rectangle inside the insets.
    OX_Rect plotRect() const;

    // Properties.
    float leftInset = 10, topInset = 10, rightInset = 10, bottomInset = 10;
    float curveSeparation = 10, lineWidth = 2, dotRadius = 3;
    float gridXLabelSize = 8, gridXLabelX = 4, gridXLabelY = 90;
    int32_t gridXLabelAlignment = 0;
    float gridXLineOverflow = 0, gridBandTop = 0, gridBandBottom = 0;
    float regionSize = 12, regionOffset = 0, regionHandleWidth = 12, regionHandleSpread = 6;
    float mouseTravel = 200;

private:
    static constexpr float kMinimumSpan = 0.01f;

    std::string descriptorField(size_t offset) const;
    int32_t descriptorCurveCount() const;
    int32_t descriptorCurveKind() const;
    // Connects a port to the named parameter when it exists and differs
    // from the port's own; false when it is not found.
    bool bindPort(int32_t port, const std::string& module, const std::string& name);
    void setCurvesInUse(const OX_parameter* positionsParameter);
    void updateStatus();
    void setGridDivisions(int32_t code, int32_t value);
    // The curve before (step -1) or after (step 1) a curve by position; -1
    // when there is none.
    int32_t neighbourCurve(int32_t index, int32_t step) const;
    void switchController(Abstract_UNO_EditController* controller);
    // Hands the current controller its colours, style values, guides and view.
    void prepareController();
    bool assignModule(const OX_ModuleTableEntry* entry);
    // Undo records, before a drop, of every value a drop may change.
    void pushDropUndo();
    // An undo record of the parameter itself (not of the port, which may be
    // bound to another curve by the time the step is undone).
    void pushValueUndo(const OX_parameter* parameter);
    // The finish steps of the jobs, on the main thread.
    void finishImport(UNO_CurveImport::ImportJob& job);
    void finishSimplify(UnoSpline::Array* target, const UnoSpline::Array& before, const UnoSpline::Array& after);
    void showImportProblem(const std::string& text);
    // Announces a job's progress to the info display.
    void announceProgress(const UNO_CurveJobs::Job& job);
    void drawProgress(OX_Context* context);
    // Repaints the strip alone (the curves stay as they are while a job runs).
    void redrawProgress();

    uint8_t descriptor[UNO_CurveSelect::kDescriptorSize];
    UnoSpline::CurvePosition positions[kMaxCurves] = {};
    int32_t numCurvesInUse = 2;
    UnoSpline::Array editCurve, morphTarget;
    UnoSpline::Array guideCurves[3];
    UNO_SharedTools shared;
    UNO_Curve_EditController editController;
    UNO_Shapes_EditController shapesController;
    UNO_Curve_MorphController morphController;
    Abstract_UNO_EditController* currentController = nullptr;
    std::vector<const OX_ModuleTableEntry*> compatibleModules;
    // Icons made for palette entries; the palette holds plain pointers to
    // them and lets go of this client's entries before they are destroyed.
    std::vector<std::unique_ptr<OX_View_SVG>> icons;
    UnoSpline::Array guideSnapshots[3];
    bool reloadShapeGraphics = true;
    int32_t editCurveIndex = 0, morphTargetIndex = 1;
    bool positionsChanged = false;
    bool listen = false, help = false, harmonicGrid = false;
    float zoomStart = 0.0f, zoomEnd = 1.0f;
    vec2 mouseDownPoint{0, 0};
    bool dragging = false;
    vec2 hoverPoint{0, 0}, hoverChangePoint{0, 0};
    std::vector<std::string> hoverTexts;
    std::string cursorName;
    int32_t shapeCheckCountdown = 0;
    std::shared_ptr<const UNO_CurveImport::Wave> loadedWave;
    bool wavLoaded = false, importToggle = false, multiFrameImport = false;
    vec2 importLocation{0, 0};
    bool importAtLocation = false;
    // A press while a job runs: its drag and release are ignored too.
    bool pressIgnored = false;
    int32_t shownPercent = -1;
    std::string shownStep;
    // Last, so it goes first: its worker is joined before anything else of
    // the editor is destroyed.
    UNO_CurveJobs::Runner jobs;
};
