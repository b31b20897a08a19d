#pragma once
// OX_X11ViewMan: the view manager of an editor shown in the platform's
// editor view (OX_X11EditorView). It owns the window drawing context
// and the view timer, hands the dirty rectangles of each tick to the view as
// update regions (cut around the exclusion rectangle, padded by one unit and
// clipped to the GUI) and paints the regions the view asks for.
//
// The view timer is a repeating run-loop timer on the run loop of the thread
// that sets the GUI up (the host's main thread): first tick 0.3 s after
// set-up, then at the display rate (60 here; VELORIN_UI_FPS overrides it),
// clamped to 12..120. The destructor removes the timer before anything else,
// so no tick reaches a view manager being deleted.
//
// The view's input goes to the base's mouse and key dispatch (presses,
// drags, releases, moves, wheel, double clicks, keys); the focus of the
// editor's own window and clicks outside it arrive through the entry points
// below.
//
// Threads: [main thread] throughout.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "OX_View/OX_ViewMan.h"
#include "clipboard/OX_CopyPaste.h"
#include "clipboard/OX_DragDrop.h"
#include "platform/x11/Pasteboard.h"
#include "platform/x11/TextInput.h"

class CursorPresenter;
class OX_CairoContext;
class OX_CairoGraphic;
class OX_MultiFrameGraphic;
namespace OX_Dialog {
class DescribedDialogPresenter;
}
class OX_X11EditorView;
namespace platform::runloop {
class RunLoopTimer;
}

class OX_X11ViewMan : public OX_ViewMan {
public:
    static constexpr int32_t kDefaultFrameRate = 60;
    static constexpr int32_t kMinFrameRate = 12;
    static constexpr int32_t kMaxFrameRate = 120;
    // The first tick comes this long after set-up (0.3 in single precision).
    static constexpr double kFirstTickDelay = static_cast<double>(0.3f);
    // Calls between two readings of the update strategy preference.
    static constexpr int32_t kStrategyCountdown = 600;

    // The clock the timer's dates are taken from (tests set a virtual one).
    using Clock = double (*)();
    static void setClock(Clock clock);

    OX_X11ViewMan(OX_View_Interface* viewInterface, int32_t flags, void* hostEditor,
                     OX_X11EditorView* view);
    ~OX_X11ViewMan() override;

    // Registers "Scripts", "Images" and "Fonts" of the product's data folder,
    // builds the GUI (its bounds into `guiBounds`) and starts the view timer.
    virtual void setUpGUI(const OX_ProcessDescription* description, OX_Rect* guiBounds);
    // What every editor of the process needs once before its first script:
    // the skin's graphic types, the control classes of the libraries above the
    // view library and the font loader. setUpGUI calls it.
    static void prepareProcess();
    void beforeDelete() override;
    // One tick: the base's, then the view's timer-based update.
    void timerTick() override;
    OX_Context* getContext() override;

    // The view timer on the caller's clock instead of the run loop's
    // (headless hosts and tests): set before setUpGUI with the clock's
    // current date; the timer is then not added to the run loop and
    // advanceTimer fires the ticks that fall due. Answers the ticks run.
    void useManualTimer(double startDate) {
        manualTimer = true;
        manualNow = startDate;
    }
    int32_t advanceTimer(double seconds);
    double getManualDate() const { return manualNow; }
    // Takes the view timer off the run loop (an editor the host hides does
    // no work) or puts it back. A manual timer is left alone.
    void setTimerRunning(bool running);

    // An editor left alone (no input and nothing to paint for a second) runs
    // its ticks at a quarter of the rate on the run loop's timer; input, or a
    // tick that has something to paint (a value the host changed, say),
    // brings the full rate back. The window reports input here.
    void noteActivity() { idleTicks = 0; }
    // A tick skipped while idle: what must still happen at the full rate
    // (an editor whose window's events are read on its ticks reads them).
    virtual void skippedTick() {}
    bool isIdle() const { return idleTicks >= kIdleAfterTicks; }
    static constexpr uint32_t kIdleAfterTicks = 60;
    static constexpr uint32_t kIdleDivider = 4;

    // The display's refresh rate, clamped to 12..120.
    virtual uint32_t getTimerFrameRate();
    // The rate `rate` clamped as getTimerFrameRate clamps the display's.
    static uint32_t clampFrameRate(int64_t rate);

    // ---- update regions and painting --------------------------------------
    // Posts every pending dirty rectangle (null) or one rectangle, cut
    // around the exclusion rectangle, to the view.
    void drawRegion(const OX_Rect* rect) override;
    void updateRegion(const OX_Rect* rect) { drawRegion(rect); }
    // The root control's rectangle becomes dirty.
    void invalidateAll();
    // One rectangle in GUI units to the view: scaled, padded by one unit,
    // clipped to the GUI.
    virtual void postUpdateRegion(const OX_Rect* rect);
    // Forgets the dirty rectangles that the paint of `area` (view units),
    // about to run, covers: the view calls it after the layout clients have
    // run, whose changes that paint then draws.
    void forgetDirtyRegionsWithin(const OX_Rect& area);
    // A rectangle in GUI units as postUpdateRegion posts it.
    OX_Rect viewRegionOf(const OX_Rect& rect) const;
    // Paints a region the view asks for (view units).
    virtual void paintRegion(const OX_Rect* region);
    // 0: the view schedules rectangles itself; 1: optimised drawing
    // ("AllViews"/"Cocoa View Updates" "SMOOTH"); read every 600 calls.
    virtual int32_t getUpdateStrategy();
    bool drawsAsynchronously() const { return true; }
    // The next getUpdateStrategy reads the preference again (tests).
    static void rereadUpdateStrategy();
    bool isUpdatePending() const { return updatePending; }

    // ---- input from the view (view points, top-left origin) ----------------
    // The base dispatches presses, drags, releases, moves, wheel and double
    // clicks; a press or an activation after the editor lost the focus
    // refreshes the preset folder list first.
    bool handleMouseDown(vec2* point, uint32_t modifiers) override;
    // The editor's own window gained or lost the focus.
    virtual void windowDidBecomeKey();
    virtual void windowDidResignKey();
    virtual void mouseDownOutsideView();

    // Ends an in-place field (not a panel) with its typed text.
    void endInPlaceInput();

    // ---- images (OX_X11ViewManServices.cpp) ------------------------------
    // The base records the folder; the X11 view manager also scans it.
    void addImageFolder(const std::string& folder, int32_t theme) override;
    // Scans the folder (sorted by name): PNG files (".png" or ".PNG") become
    // bitmap graphics, SVG files (".svg" or ".SVG") vector graphics; the
    // files of an "Animations" or "Stickers" folder directly below become
    // the frames of one multi-frame graphic. Each graphic carries the path
    // index of its own sub-folder.
    void loadImages(const std::string& folder, int32_t originIndex);
    // A bitmap graphic of the file; null when its name is longer than 63
    // bytes.
    OX_CairoGraphic* createGraphicFromFile(const std::string& path, int32_t originIndex);
    // Natural order of file names: case folded, digit runs by value, then
    // bytes; -1, 0 or 1.
    static int32_t compareFileNames(const std::string& a, const std::string& b);

    // ---- services -----------------------------------------------------------
    // The pointer where the view last saw it, in GUI units.
    vec2 getMouseLocation() const;
    // The display chain shows the "Presets" list's current preset name.
    void handlePresetNameChanged() override;
    // The base's handling, not while an in-place field is open.
    void handleMouseMoved(const vec2* point) override;
    // The base's cursor, shown natively when it changed (null: the arrow).
    OX_Cursor* setCursor(OX_Cursor* cursor) override;
    void setCursorPresenter(CursorPresenter* presenter) { cursorPresenter = presenter; }
    CursorPresenter* getCursorPresenter() const { return cursorPresenter; }
    // The largest size the screen takes; false when unknown.
    bool getSafeSize(vec2* size) const;

    // ---- pasteboard and drag (OX_X11ViewManDrag.cpp) ----------------------
    // A copy (paste) session of its own per call over the editor's clipboard,
    // reaching the system pasteboard: the copy writes it when its last
    // handle goes, the paste reads it first when another editor or
    // application wrote it since this editor's last copy or paste.
    OX::Copy beginCopy() override;
    OX::Paste beginPaste() override;
    OX::Copy beginCopySession() { return beginCopy(); }
    OX::Paste beginPasteSession() { return beginPaste(); }
    // The entry types the system pasteboard offers, those of `wanted` only
    // (all when empty).
    std::unordered_set<int32_t> getClipboardEntryTypes(const std::vector<int32_t>& wanted) const;
    // Records the system pasteboard's change count (read back through
    // getClipboardChangeCount; updateClipboardChangeCount also answers it).
    void rememberPasteboardChangeCount() override;
    // The view arms its session core for the initiator; the view manager's
    // current session wraps it. Null without a view.
    OX_DragDrop::Session* startDrag(OX_Clipboard::Initiator* initiator, vec2 point) override {
        return startDragSource(initiator, point);
    }
    OX_DragDrop::Session* startDragSource(OX_Clipboard::Initiator* initiator, vec2 point);
    // A drag from outside entered the view: its core becomes the current
    // session, and the base picks the receiver of the whole drag.
    OX_DragDrop::Session* adoptDropSession(OX_DragDrop::SessionCore* core);
    // The current drag session (null before the first drag).
    OX_DragDrop::Session* getDragSession() const { return dragSession.get(); }
    // The view finished a drop: the "Presets" folder list is refreshed.
    void concludeDrop();
    // What the pasteboard items this editor writes promise is answered here
    // while the editor lives.
    std::weak_ptr<platform::x11::PasteboardDataProvider> getDataProvider() const;

    // ---- text input (OX_X11ViewManText.cpp) --------------------------------
    // The in-place field over the control; an open editor is closed first.
    void startTextInputInplace(OX_Object* input, int32_t bufferSize, char* buffer, void* extra) override;
    // Records the input and opens the text panel (the base's renaming path
    // gives no multi-line flag: single line).
    void setTextInputTarget(OX_Object* target, int32_t bufferSize, void* buffer, int64_t extra) override;
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    void setTextInputTarget(OX_Object* target, int32_t bufferSize, void* buffer, int64_t extra, bool multiLine);
    void openTextEditor() override;
    // The open editor's text into the caller's buffer (cut at a character
    // boundary to fit), then the input ends as not cancelled.
    void commitTextInput();
    void abortTextInput(bool cancelled) override;
    void cancelModalInput() override;
    void commitModalInput() override;
    // The key goes to an open text editor first.
    bool handleModalKey(int32_t key, uint32_t modifiers) override;
    void closeTextEditor();
    void setTextInputPresenter(platform::x11::TextInputPresenter* presenter) { textPresenter = presenter; }
    bool isTextEditorOpen() const { return textSession.open; }
    bool isTextPanelOpen() const { return textSession.open && textSession.isPanel(); }
    platform::x11::TextInputSession& getTextSession() { return textSession; }

    OX_X11EditorView* getView() const { return view; }
    void setView(OX_X11EditorView* aView) { view = aView; }
    // The view takes `width` x `height` view points (GUI units times the
    // interface scale), or `scale` surface pixels per view point (the host's
    // scale); a window showing the view follows (see windowResized).
    void setViewSize(float width, float height);
    void setBackingScale(float scale);
    // The view's backing scale: the host's pixels per view point.
    float getHostScale() const override;
    OX_CairoContext* getCGContext() const { return context.get(); }
    platform::runloop::RunLoopTimer* getViewTimer() const { return viewTimer.get(); }
    // Ticks run so far (tests and the test hook wait on it).
    uint64_t getTickCount() const { return ticks; }
    // The count of live X11 view managers.
    static int32_t getLiveCount();

protected:
    // The view's surface changed size: an editor with its own window resizes
    // it here.
    virtual void windowResized() {}

private:
    static void viewTimerCallback(OX_X11ViewMan* viewMan);
    void scanImageFolder(const std::string& folder, int32_t depth);
    void refreshPresetFolders();
    void openTextSession(const platform::x11::TextInputRequest& request, int64_t maxLength,
                         platform::x11::TextEditState::Kind kind);

    // The open text editor: its state and where its text goes.
    class TextSession : public platform::x11::TextInputSession {
    public:
        explicit TextSession(OX_X11ViewMan* owner) : viewMan(owner) {}
        platform::x11::TextEditState& state() override { return edit; }
        void commit() override;
        void cancel() override;
        void reset(platform::x11::TextInputRequest::Form aForm, platform::x11::TextEditState::Kind kind,
                   int64_t maxLength);
        platform::x11::TextEditState edit;
        OX_X11ViewMan* viewMan;
        bool open = false;
    };

    std::unique_ptr<OX_DragDrop::Session> dragSession;
    std::shared_ptr<platform::x11::PasteboardDataProvider> dataProvider;
    void resetDragState();
    std::unique_ptr<OX_CairoContext> context;
    std::unique_ptr<OX_Dialog::DescribedDialogPresenter> describedDialogs;
    OX_X11EditorView* view = nullptr;
    std::shared_ptr<platform::runloop::RunLoopTimer> viewTimer;
    bool updatePending = true;
    bool presetsChecked = false;
    uint64_t ticks = 0;
    uint32_t idleTicks = 0, idleSkips = 0;
    uint64_t postedRegions = 0;  // rectangles posted to the view
    bool manualTimer = false;
    double manualNow = 0.0;
    CursorPresenter* cursorPresenter = nullptr;
    platform::x11::TextInputPresenter* textPresenter = nullptr;
    TextSession textSession{this};
    // Where the text goes: the caller's buffer and its size.
    char* textBuffer = nullptr;
    int32_t textBufferSize = 0;
    bool multiLine = false;
    // The image scan's state (one scan at a time, on the main thread).
    int32_t scanOrigin = 0;
    int32_t scanPathIndex = 0;
    OX_MultiFrameGraphic* scanGroup = nullptr;
    vec2 lastMouseWindow;
};
