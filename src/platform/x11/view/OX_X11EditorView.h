#pragma once
// OX_X11EditorView: the editor view every plug-in format shows its
// editor in. On Linux it is a plain C++ view: an offscreen surface of editor
// size x scale (premultiplied R,G,B,A, as the framework's buffers), dirty
// rectangles collected, paint() as its draw call, and the platform's input
// events injected by the host (the test host, a window of the windowing
// system later):
// - modifiers: physical Ctrl is the Command modifier (8), Alt is Option (4),
//   Shift is Shift (1); a right-button press also carries Control (2);
// - keys: the arrows are 28 (left), 29 (right), 30 (up), 31 (down),
//   Delete and BackSpace 8, Return 13, Escape 27, printable characters as
//   their bytes in the Mac OS Roman code page of the core;
// - double clicks are synthesised from presses within 400 ms and 4 pixels;
// - the wheel drops deltas below 0.2 and steps the rest to at least 1;
// - a press armed for a drag (an initiator offered one) starts it only after
//   10 pixels of movement and 0.25 s; the drag then runs over this view
//   (its destination calls) until the release.
//
// Display: under strategy 0 every request is a "needs display" area that the
// next paint draws as one region; under strategy 1 the view collects up to
// 32 rectangles (merged when their union wastes at most 10 %), overflowing
// to the whole frame, and paints them one by one.
//
// Threads: [main thread] throughout.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guihost/OX_ModifierFlags.h"
#include "OrvexFrame/files/OX_Geometry.h"
#include "platform/x11/Pasteboard.h"
#include "platform/x11/view/OX_X11SessionCore.h"

class OX_X11ViewMan;
class OX_Cursor;
class OX_View_Interface;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
class HeadlessPopupPictures;

class OX_X11EditorView {
public:
    static constexpr int32_t kMaxUpdateRects = 32;
    static constexpr int32_t kOverflow = 33;
    static constexpr size_t kMaxPaintedRegions = 64;
    // Separate areas kept apart for the next paint (the default strategy);
    // more than this and the paint takes their bounding box.
    static constexpr int32_t kMaxDisplayParts = 8;
    static constexpr double kDoubleClickSeconds = 0.4;
    static constexpr float kDoubleClickDistance = 4.0f;
    static constexpr float kDragStartDistance = 10.0f;
    static constexpr double kDragStartSeconds = 0.25;

    // Physical modifiers of injected events.
    enum Modifier : uint32_t { kShift = 1, kCtrl = 2, kAlt = 4 };
    // The framework's modifier bits, by the names the view's callers use.
    static constexpr uint32_t kModShift = ::kModShift, kModControl = ::kModControl, kModOption = ::kModOption,
                              kModCommand = ::kModCommand;
    // Keys without a character.
    enum Key : int32_t {
        kKeyLeft = -1,
        kKeyRight = -2,
        kKeyUp = -3,
        kKeyDown = -4,
        kKeyDelete = -5,
        kKeyBackSpace = -6,
        kKeyReturn = -7,
        kKeyEscape = -8,
        kKeyTab = -9,
    };
    enum Button { kLeft = 1, kRight = 2 };

    // The view of `width` x `height` view points.
    OX_X11EditorView(float width, float height);
    ~OX_X11EditorView();
    OX_X11EditorView(const OX_X11EditorView&) = delete;
    OX_X11EditorView& operator=(const OX_X11EditorView&) = delete;

    // ---- ownership and embedding -------------------------------------------------
    // A different view manager the view was responsible for is deleted first.
    void setViewMan(OX_X11ViewMan* viewMan, bool responsibleForFree);
    void setViewInterface(OX_View_Interface* viewInterface, bool responsibleForFree);
    OX_X11ViewMan* getViewMan() const { return viewMan; }
    // Enters a host window (handle as the host gives it), sized to `bounds`.
    void embed(unsigned long parentWindow, const OX_Rect& bounds);
    void initFrame(const OX_Rect& bounds);
    // The view's size (view points); the collection is emptied and the whole
    // new area posted.
    void setFrame(float width, float height);
    void setResized(float height) { windowHeight = height; }
    float getWidth() const { return frameWidth; }
    float getHeight() const { return frameHeight; }
    unsigned long getParentWindow() const { return parentWindow; }
    void removeFromSuperview();
    // The pixels per view point of the surface.
    void setBackingScale(float scale);
    float getBackingScale() const { return backingScale; }
    // The surface pixels of `points` view points at `scale` pixels per point:
    // the whole pixels the view covers (a float's rounding noise costs no
    // pixel), what the surface of that size comes out at, and so the size
    // every host is told.
    static int32_t pixelsFor(float points, float scale);

    // ---- display --------------------------------------------------------------------
    void flippedUpdateRegion(OX_Rect* rect);
    // Paints what needs display (the host's draw call); false when nothing did.
    bool paint();
    // The same in bands from the top, stopping after the band that used up
    // `seconds`: what is left stays to paint at the next call. A window
    // paints so, so that a whole panel (the first paint, a new size) never
    // holds the host's loop for long; small areas paint whole.
    bool paintWithin(double seconds);
    // A window shows the view: its ticks paint within this many seconds too
    // (0: whole, as headless).
    void setPaintBudget(double seconds) { paintBudget = seconds; }
    // Drawn over the GUI at the end of every painted region (view points,
    // clipped to the region); null: nothing.
    void setOverlayPainter(std::function<void(cairo_t* cr)> painter) { overlayPainter = std::move(painter); }
    // The regions (view points) painted since the last call: what a window
    // puts on screen.
    std::vector<OX_Rect> takePaintedRegions();
    // The draw call proper for a dirty rectangle in view points.
    void drawRect(const OX_Rect& dirty);
    // The areas the next paint draws one by one in place of their bounding
    // box (none: it draws the bounding box).
    int32_t getDisplayPartCount() const { return partsPainted() ? numDisplayParts : 0; }
    void doTimerBasedUpdate();
    // The surface: premultiplied R,G,B,A, rows of getSurfaceWidth() pixels.
    const uint8_t* getSurfacePixels() const;
    int32_t getSurfaceWidth() const { return surfaceWidth; }
    int32_t getSurfaceHeight() const { return surfaceHeight; }
    // Writes the surface as a PNG file (straight R,G,B,A), with the pictures
    // of popups a headless editor keeps open drawn over it.
    bool writePng(const std::string& path, const HeadlessPopupPictures* popups = nullptr) const;

    // ---- input --------------------------------------------------------------------
    // Positions in view points, top-left origin; `time` in seconds.
    void mouseDown(float x, float y, Button button, uint32_t modifiers, double time);
    void mouseDragged(float x, float y, double time);
    // A popup opened by the press being handled took its release: the
    // press ends with mouseDown, no control hears a release.
    void popupEndedPress() { popupTookRelease = true; }
    void mouseUp(float x, float y, double time);
    void mouseMoved(float x, float y);
    // The pointer left the view.
    void mouseExited();
    // The press under way ends without its release: the pointer grab went
    // to another window or the window was unmapped (or Escape). The control
    // is released where the press was; a drag out to other programs drops
    // nothing; the next press is a press again.
    void mouseCancelled();
    void scrollWheel(float x, float y, float deltaX, float deltaY, uint32_t modifiers);
    // A key: a Unicode character (>= 32) or one of Key. False when the view
    // manager did not take it (it goes to the host).
    bool keyDown(int32_t key, uint32_t modifiers);
    // Focus of a window: only the editor's own window counts.
    void windowFocusChanged(unsigned long window, bool focused);
    void mouseDownOutsideView();

    // ---- geometry ---------------------------------------------------------------------
    // A point in the view (window coordinates) as a GUI point.
    vec2 globalToLocal(vec2 point) const;
    // The largest view that fits the screen; (-1, -1) without a window.
    vec2 viewSafeSize() const;
    void setScreenSize(float width, float height) { screenWidth = width, screenHeight = height; }

    // ---- the mapping rules, shared with the host (pure) --------------------------------
    static uint32_t modifierSet(uint32_t physical);
    // The framework's key code of an injected key, 0 when it has none.
    static int32_t keyCode(int32_t key);
    // The wheel's delta after the raster rule, or 0 when dropped.
    static float wheelDelta(float delta, bool raster);

    // Inspection.
    int32_t getUpdateRectCount() const { return numUpdateRects; }
    const OX_Rect& getUpdateRect(int32_t index) const { return updateRects[index]; }
    int32_t getRedrawDebugCounter() const { return redrawDebugCounter; }
    bool isLayered() const { return useLayeredRendering; }
    uint32_t getPaintCount() const { return paintCount; }
    int32_t getCurrentMouseButton() const { return currentMouseButton; }

    // ---- drag and drop (OX_X11EditorViewDrag.cpp) ------------------------------
    // Every drag that starts in, ends in or passes over the editor runs on
    // this one core; the view manager wraps it as its current session.
    OX_X11SessionCore& getSessionCore() { return sessionCore; }
    // What a destination learns of a drag.
    struct DraggingInfo {
        platform::x11::Pasteboard* pasteboard = nullptr;
        uint32_t sourceOperationMask = 0;  // DragOperationMask bits
        vec2 location{0.0f, 0.0f};         // view points
        int32_t numberOfValidItemsForDrop = 0;
    };

    // Source: an initiator offers a drag at a GUI point; the core is armed
    // (state 1) and returned. The release without a drag disarms it.
    OX_X11SessionCore* setInitiator(OX_Clipboard::Initiator* initiator, const vec2* point);
    // Starts the drag (from mouseDragged past the thresholds): the
    // initiator's items become dragging items on the drag's own pasteboard.
    // The drag stays inside this editor: movements over the view reach the
    // destination calls below, the release drops.
    void createDragSession(vec2 mousePoint);
    bool isSystemDragActive() const { return systemDrag != nullptr; }
    // What another program did with the drag when it is released outside the
    // view (a DragOperationMask; the window sets it just before the release).
    void setOutsideDropOperation(uint32_t operation) { outsideDropOperation = operation; }
    const std::vector<DraggingItem>& getDraggingItems() const;
    platform::x11::Pasteboard* getDraggingPasteboard() const;
    uint32_t sourceOperationMask() const;
    // The end of a drag that started here (`operation` a DragOperationMask).
    void draggingSessionEnded(vec2 viewPoint, uint32_t operation);
    std::vector<std::string> namesOfPromisedFilesDroppedAtDestination(const std::string& folder);

    // Destination.
    uint32_t draggingEntered(DraggingInfo& info);
    uint32_t draggingUpdated(DraggingInfo& info);
    void draggingExited(DraggingInfo& info);
    bool prepareForDragOperation(DraggingInfo& info);
    bool performDragOperation(DraggingInfo& info);
    void concludeDragOperation(DraggingInfo& info);
    void draggingEnded(DraggingInfo& info);
    // Shows or takes away the not-allowed cursor for the receiver's operation.
    void updateCursorImageFor(uint32_t operation);
    bool isNotAllowedCursorShown() const { return notAllowedShown; }

    // A drag from another application, as the desktop would run it: entered,
    // updated, then prepare, perform and conclude when a receiver chose an
    // operation, and ended in every case. The items are the dragging
    // pasteboard's (a private pasteboard); `modifiers` physical. True when
    // the drop was performed.
    bool dropFromOutside(const std::vector<std::shared_ptr<platform::x11::PasteboardItem>>& items, vec2 point,
                         uint32_t modifiers, uint32_t operationMask);
    // The physical modifiers held now (the windowing system reports them
    // with every event).
    void flagsChanged(uint32_t physical) { currentModifiers = modifierSet(physical); }

private:
    void resizeSurface();
    // Paints the region widened to whole surface pixels.
    void paintRegion(const OX_Rect& dirty);
    void emptyCollection() { numUpdateRects = 0; }
    int32_t strategy() const;
    // Keeps `area` among the parts to paint, merged with a part it overlaps
    // or touches when their union is no larger than the two.
    void addDisplayPart(OX_Rect area);
    // Whether the parts, painted one by one, cover much less than their
    // bounding box (areas far apart: a label and a list across the panel).
    bool partsPainted() const;
    // The parts, each as drawRect paints an area of the default strategy,
    // with the layout clients run once for all.
    void drawParts();
    // What every paint pass starts with: the context bound at the backing
    // scale, the layout clients run. False when there is nothing to paint on.
    bool beginPaintPass();

    OX_X11ViewMan* viewMan = nullptr;
    OX_View_Interface* viewInterface = nullptr;
    bool ownsViewMan = false;
    bool ownsViewInterface = false;
    unsigned long parentWindow = 0;
    bool focused = false;

    float frameWidth = 0, frameHeight = 0, windowHeight = 0;
    float backingScale = 1.0f;
    float screenWidth = -1, screenHeight = -1;
    std::vector<uint8_t> surface;
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    cairo_surface_t* cairoSurface = nullptr;
    cairo_t* cairo = nullptr;

    OX_Rect updateRects[kMaxUpdateRects];
    int32_t numUpdateRects = 0;
    int32_t redrawDebugCounter = 0;
    bool useLayeredRendering = false;
    bool needsDisplay = false;
    OX_Rect needsDisplayRect;
    // What of needsDisplayRect needs display, when it is a few areas apart;
    // kOverflow: the whole rectangle.
    OX_Rect displayParts[kMaxDisplayParts];
    int32_t numDisplayParts = 0;
    double paintBudget = 0.0;
    uint32_t paintCount = 0;
    std::vector<OX_Rect> paintedRegions;
    std::function<void(cairo_t*)> overlayPainter;

    uint32_t mouseDragType = 0;
    bool popupTookRelease = false;
    // mouseDown's work once the press counts.
    void press(float x, float y, Button button, uint32_t physical, double time);
    int32_t currentMouseButton = 0;
    int32_t clickCount = 0;
    double lastClickTime = -1e9;
    vec2 lastClickPoint{-1e9f, -1e9f};
    uint32_t currentModifiers = 0;
    OX_X11SessionCore sessionCore;
    // The drag that started here, while it runs: its items, its pasteboard
    // and whether it is over the view.
    struct SystemDrag {
        std::vector<DraggingItem> items;
        platform::x11::Pasteboard pasteboard;
        DraggingInfo info;
        bool over = false;
    };
    std::unique_ptr<SystemDrag> systemDrag;
    uint32_t outsideDropOperation = 0;
    bool notAllowedShown = false;
    OX_Cursor* cursorBeforeNotAllowed = nullptr;
    std::unique_ptr<OX_Cursor> notAllowedCursor;

    void systemDragMoved(vec2 point);
    void systemDragReleased(vec2 point);
    void announceStatus();
    // The drag is over: its status text leaves the displays.
    void clearStatus();
};
