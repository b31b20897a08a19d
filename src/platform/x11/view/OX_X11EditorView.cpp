/*
 * Holds the editor's picture in memory as a cairo surface, collects the areas to repaint and
 * passes window events on to the view manager. flippedUpdateRegion records dirty areas, as parts
 * under strategy 0 and as a rectangle collection otherwise, together with one rectangle around
 * them; paint or paintWithin later draws them through paintRegion, which also notes what was
 * painted for takePaintedRegions. Frames, events and areas are in points; only the surface is in
 * pixels, related by the backing scale. A press sets the button and drag state that drags read and
 * that releases and cancels clear.
 */
#include "platform/x11/view/OX_X11EditorView.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <cstring>
#include <map>

#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "platform/x11/view/HeadlessPopups.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/cairo/OX_CairoContext.h"
#include "platform/cairo/PngCodec.h"

namespace {

constexpr float kWheelThreshold = 0.2f;
constexpr int32_t kRedrawWarning = 100;

// Compares exactly: an edge off by a rounding error counts as a different one, and drawRect then
// paints the dirty area as a whole.
bool sameEdge(float a, float b) { return a == b; }

}  // namespace

OX_X11EditorView::OX_X11EditorView(float width, float height) {
    frameWidth = width;
    frameHeight = windowHeight = height;
    resizeSurface();
}

// The view manager goes first, while its interface, the drag and the cairo context it was bound to
// still exist. beforeDelete has to come before the delete, as in setViewMan.
OX_X11EditorView::~OX_X11EditorView() {
    if (viewMan && ownsViewMan) {
        if (OX_View_Interface* vi = viewMan->getViewInterface()) vi->clearModulePresetLists();
        viewMan->beforeDelete();
        delete viewMan;
    }
    viewMan = nullptr;
    systemDrag.reset();
    if (viewInterface && ownsViewInterface) delete viewInterface;
    viewInterface = nullptr;
    if (cairo) cairo_destroy(cairo);
    if (cairoSurface) cairo_surface_destroy(cairoSurface);
}

// ---------------------------------------------------------------------------
// Ownership, embedding, frame

void OX_X11EditorView::setViewMan(OX_X11ViewMan* aViewMan, bool responsible) {
    // Setting the same manager again changes only who owns it; another one replaces and, if owned,
    // deletes the old.
    if (viewMan && viewMan != aViewMan && ownsViewMan) {
        viewMan->beforeDelete();
        delete viewMan;
    }
    viewMan = aViewMan;
    ownsViewMan = responsible;
}

void OX_X11EditorView::setViewInterface(OX_View_Interface* vi, bool responsible) {
    viewInterface = vi;
    ownsViewInterface = responsible;
}

void OX_X11EditorView::embed(unsigned long parent, const OX_Rect& bounds) {
    parentWindow = parent;
    initFrame(bounds);
}

void OX_X11EditorView::initFrame(const OX_Rect& bounds) {
    // With layered rendering on, a tick no longer marks the view dirty merely because rectangles
    // are collected.
    if (viewMan && viewMan->drawsAsynchronously()) {
        OX_STD::print("Cocoa draws asynchronously");
        useLayeredRendering = true;
    } else {
        OX_STD::print("Cocoa doesn't draw asynchronously");
    }
    setFrame(bounds.w, bounds.h);
}

// Only the link to the window is dropped; the surface and the manager stay, and viewSafeSize
// answers -1 from then on.
void OX_X11EditorView::removeFromSuperview() { parentWindow = 0; }

// The order matters: the surface takes the new size, rectangles collected for the old one are
// dropped, and then the whole frame is posted, limited by the new width and height. Negative sizes
// become 0.
void OX_X11EditorView::setFrame(float width, float height) {
    frameWidth = std::max(0.0f, width);
    frameHeight = std::max(0.0f, height);
    resizeSurface();
    emptyCollection();
    OX_Rect whole{0, 0, frameWidth, frameHeight};
    flippedUpdateRegion(&whole);
}

void OX_X11EditorView::setBackingScale(float scale) {
    const float before = backingScale;
    // Zero, negative, infinite and NaN scales fall back to 1.
    backingScale = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
    if (backingScale == before && cairo) return;
    // A new surface starts blank: all of it is painted again.
    setFrame(frameWidth, frameHeight);
}

// 100.5 points at scale 1.5 are 150.75 pixels and give 150. The added 0.001 lets 149.9995, a
// rounding error, still count as 150, and the cap of 1e8 keeps the result within 32 bits. NaN
// fails the comparison and gives 0.
int32_t OX_X11EditorView::pixelsFor(float points, float scale) {
    const double pixels = static_cast<double>(points) * static_cast<double>(scale);
    if (!(pixels > 0.0) || !std::isfinite(pixels)) return 0;
    // Whole pixels the GUI covers completely: a fraction of a pixel left
    // over at a fractional scale is cut rather than shown half drawn.
    return static_cast<int32_t>(std::floor(std::min(pixels, 1e8) + 1e-3));
}

void OX_X11EditorView::resizeSurface() {
    const int32_t w = pixelsFor(frameWidth, backingScale);
    const int32_t h = pixelsFor(frameHeight, backingScale);
    // The same pixel size keeps the surface and what is drawn on it.
    if (w == surfaceWidth && h == surfaceHeight && cairo) return;
    // The cairo objects use the vector's memory, so they must be gone before assign clears or
    // moves it.
    if (cairo) cairo_destroy(cairo);
    if (cairoSurface) cairo_surface_destroy(cairoSurface);
    cairo = nullptr;
    cairoSurface = nullptr;
    surfaceWidth = w;
    surfaceHeight = h;
    surface.assign(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4, 0);
    // An empty frame leaves cairo null, which the paint methods test before they draw.
    if (w <= 0 || h <= 0) return;
    cairoSurface = OX_CairoContext::wrapPixels(reinterpret_cast<OX_PackedColour*>(surface.data()), w, h, w);
    cairo = cairo_create(cairoSurface);
}

const uint8_t* OX_X11EditorView::getSurfacePixels() const {
    // Cairo may hold back drawing; the flush brings it into the pixels before they are read
    // directly.
    if (cairoSurface) cairo_surface_flush(cairoSurface);
    return surface.data();
}

bool OX_X11EditorView::writePng(const std::string& path, const HeadlessPopupPictures* popups) const {
    platform::cairo::RGBAImage image;
    image.width = surfaceWidth;
    image.height = surfaceHeight;
    // Works on a copy, so neither the popups nor the conversion reach the live surface. The popups
    // are blended first because drawOver needs premultiplied pixels.
    image.pixels.assign(getSurfacePixels(), getSurfacePixels() + surface.size());
    if (popups) popups->drawOver(image.pixels.data(), surfaceWidth, surfaceHeight);
    platform::cairo::unpremultiplyPixels(image.pixels.data(), image.pixels.size() / 4);
    return platform::cairo::writePngFile(path, image);
}

// ---------------------------------------------------------------------------
// Display

int32_t OX_X11EditorView::strategy() const { return viewMan ? viewMan->getUpdateStrategy() : 0; }

// Records an area for the next paint and draws nothing. The caller's rectangle itself is changed:
// its width and height are cut to the frame's, its position is left alone.
void OX_X11EditorView::flippedUpdateRegion(OX_Rect* r) {
    if (!r) return;
    r->w = std::min(r->w, frameWidth);
    r->h = std::min(r->h, frameHeight);
    // The first area after a paint replaces the old rectangle; later ones widen it.
    auto needs = [this](const OX_Rect& area) {
        if (needsDisplay)
            needsDisplayRect.unite(area);
        else
            needsDisplayRect = area;
        needsDisplay = true;
    };
    if (strategy() == 0) {
        // Nothing is waiting, so the parts belong to an earlier paint; this also ends an overflow.
        if (!needsDisplay) numDisplayParts = 0;
        addDisplayPart(*r);
        needs(*r);
        return;
    }
    numDisplayParts = kOverflow;
    // A full collection is given up for the whole frame; drawRect then paints that and empties the
    // collection.
    if (numUpdateRects >= kMaxUpdateRects) {
        numUpdateRects = kOverflow;
        needs(OX_Rect{0, 0, frameWidth, frameHeight});
        return;
    }
    const float a = r->w * r->h;
    for (int32_t i = 0; i < numUpdateRects; ++i) {
        OX_Rect u = updateRects[i];
        u.unite(*r);
        // Merges when the union is at most a tenth larger than the two areas together. Two 100 by
        // 10 strips, one above the other, unite to 2000 against 2200 and merge; two 10 by 10
        // squares at the ends of a 100 by 10 strip need 1000 against 220 and stay apart.
        if (1.1f * (updateRects[i].w * updateRects[i].h + a) >= u.w * u.h) {
            // The entry is taken out, the last one filling its slot, before the union is posted
            // anew. The union can then merge with the others, and the recursion ends because each
            // merge leaves one entry fewer.
            --numUpdateRects;
            if (i < numUpdateRects) updateRects[i] = updateRects[numUpdateRects];
            flippedUpdateRegion(&u);
            return;
        }
    }
    updateRects[numUpdateRects++] = *r;
    needs(*r);
}

// Adds an area to the parts, merging only where the union costs no more than painting both. Two 50
// by 20 areas side by side unite to 2000 and merge; with a gap of 10 the union is 2200 and they
// stay apart.
void OX_X11EditorView::addDisplayPart(OX_Rect area) {
    if (numDisplayParts == kOverflow || area.w <= 0 || area.h <= 0) return;
    for (int32_t i = 0; i < numDisplayParts; ++i) {
        const OX_Rect& part = displayParts[i];
        if (part.holds(area)) return;
        // A copy, since part refers to the slot that is overwritten below.
        OX_Rect u = part;
        u.unite(area);
        if (u.w * u.h <= part.w * part.h + area.w * area.h) {
            // The union in its place, merged again with what it now meets.
            displayParts[i] = displayParts[--numDisplayParts];
            addDisplayPart(u);
            return;
        }
    }
    // Too many parts: the list is given up, and the rectangle around all areas is painted instead.
    if (numDisplayParts == kMaxDisplayParts) {
        numDisplayParts = kOverflow;
        return;
    }
    displayParts[numDisplayParts++] = area;
}

// Parts are worth painting singly when together they cover less than half of the rectangle around
// them. Two 20 by 20 parts in opposite corners of 200 by 100 cover 800 of 20000, so they are.
bool OX_X11EditorView::partsPainted() const {
    if (!needsDisplay || numDisplayParts < 2 || numDisplayParts == kOverflow || strategy() != 0) return false;
    float covered = 0;
    for (int32_t i = 0; i < numDisplayParts; ++i) covered += displayParts[i].w * displayParts[i].h;
    return covered < 0.5f * needsDisplayRect.w * needsDisplayRect.h;
}

// Binds the manager's context to the surface and lets the layout clients run. On false there is
// nothing to paint with, and the caller must not draw.
bool OX_X11EditorView::beginPaintPass() {
    redrawDebugCounter = 0;
    if (!viewMan || !cairo) return false;
    windowHeight = frameHeight;
    OX_CairoContext* context = viewMan->getCGContext();
    if (!context) return false;
    // A fresh transform per pass: the backing scale is applied once.
    cairo_identity_matrix(cairo);
    cairo_reset_clip(cairo);
    context->setCGContextRef(cairo, windowHeight, backingScale);
    ++paintCount;
    // Layout clients build and refresh their content before anything is
    // drawn, with the paint's context bound (text can be measured).
    viewMan->runLayoutClients();
    return true;
}

void OX_X11EditorView::drawParts() {
    if (!beginPaintPass()) return;
    emptyCollection();
    // Copied: a part's paint may post new areas for the next paint.
    OX_Rect parts[kMaxDisplayParts];
    const int32_t count = numDisplayParts;
    std::copy(displayParts, displayParts + count, parts);
    numDisplayParts = 0;
    // Done for all parts before the first is painted, so that areas marked by the painting itself
    // are not forgotten here.
    for (int32_t i = 0; i < count; ++i) viewMan->forgetDirtyRegionsWithin(parts[i]);
    for (int32_t i = 0; i < count; ++i) paintRegion(parts[i]);
}

void OX_X11EditorView::paintRegion(const OX_Rect& dirty) {
    if (!cairo) return;
    // Whole surface pixels only. A clip edge inside a pixel blends every
    // layer drawn there (a parent's background, then the control on it) with
    // what the pixel held, and leaves a seam that a whole paint never shows.
    const double scale = backingScale;
    constexpr double kSlack = 1e-3;  // float noise must not add a pixel row
    // At scale 1.5 an area from 10.5 to 15.5 covers pixels 15.75 to 23.25; it is widened to 15 to
    // 24, which is 10 to 16 in points.
    const double left = std::floor(dirty.x * scale + kSlack), top = std::floor(dirty.y * scale + kSlack);
    const double right = std::ceil((dirty.x + dirty.w) * scale - kSlack);
    const double bottom = std::ceil((dirty.y + dirty.h) * scale - kSlack);
    const OX_Rect region{static_cast<float>(left / scale), static_cast<float>(top / scale),
                         static_cast<float>((right - left) / scale), static_cast<float>((bottom - top) / scale)};
    // Kept until a window takes them; many become the whole frame.
    if (paintedRegions.size() >= kMaxPaintedRegions)
        paintedRegions.assign(1, OX_Rect{0, 0, frameWidth, frameHeight});
    else
        paintedRegions.push_back(region);
    // The restore undoes clips and transforms left by the manager's painting, so the overlay
    // starts from the state of the pass.
    cairo_save(cairo);
    viewMan->paintRegion(&region);
    cairo_restore(cairo);
    // The overlay painter draws all it has for each region. The clip holds it to the area just
    // repainted; elsewhere its translucent colours would be laid over themselves again.
    if (overlayPainter) {
        cairo_save(cairo);
        cairo_rectangle(cairo, region.x, region.y, region.w, region.h);
        cairo_clip(cairo);
        overlayPainter(cairo);
        cairo_restore(cairo);
    }
}

// The swap empties the view's list, so a region is handed out once.
std::vector<OX_Rect> OX_X11EditorView::takePaintedRegions() {
    std::vector<OX_Rect> taken;
    taken.swap(paintedRegions);
    return taken;
}

// Paints an area in one pass. A dirty width of 0 stands for the whole frame under strategy 0 or
// when no usable collection exists.
void OX_X11EditorView::drawRect(const OX_Rect& dirty) {
    if (!beginPaintPass()) return;
    const OX_Rect whole{0, 0, frameWidth, frameHeight};
    if (strategy() == 0) {
        emptyCollection();
        const OX_Rect area = dirty.w == 0 ? whole : dirty;
        // What the layout clients have just marked inside the area is drawn
        // by this paint; posted, it would repaint that part at the next tick
        // (a browser's inspector, rebuilt as the browser opens, repainted
        // its whole pane again).
        viewMan->forgetDirtyRegionsWithin(area);
        paintRegion(area);
        return;
    }
    // Without single rectangles to go by, the dirty area itself is painted and the collection
    // starts anew.
    if (numUpdateRects == 0 || numUpdateRects == kOverflow) {
        paintRegion(dirty.w == 0 ? whole : dirty);
        emptyCollection();
        return;
    }
    // The dirty area is the collection's bounding box: paint each collected
    // rectangle; otherwise paint the dirty area and keep the collection.
    const float left = dirty.x, top = dirty.y, right = dirty.x + dirty.w, bottom = dirty.y + dirty.h;
    auto edgeOfSome = [&](auto edge, float value) {
        for (int32_t i = 0; i < numUpdateRects; ++i)
            if (sameEdge(edge(updateRects[i]), value)) return true;
        return false;
    };
    const bool usable = !std::isnan(left) && !std::isnan(top) && dirty.w >= 0 && dirty.h >= 0;
    // Each outer edge must belong to some collected rectangle. (0, 0, 10, 10) and (50, 20, 10, 10)
    // account for the dirty area (0, 0, 60, 30): the first gives left and top, the second right
    // and bottom.
    const bool bounding = usable && edgeOfSome([](const OX_Rect& r) { return r.x; }, left) &&
                          edgeOfSome([](const OX_Rect& r) { return r.y; }, top) &&
                          edgeOfSome([](const OX_Rect& r) { return r.x + r.w; }, right) &&
                          edgeOfSome([](const OX_Rect& r) { return r.y + r.h; }, bottom);
    if (!bounding) {
        paintRegion(dirty);
        return;
    }
    // The last entry moves into the painted slot, so the order of painting is not the order of
    // collecting.
    while (numUpdateRects > 0) {
        paintRegion(updateRects[0]);
        --numUpdateRects;
        if (numUpdateRects > 0) updateRects[0] = updateRects[numUpdateRects];
    }
}

bool OX_X11EditorView::paint() {
    if (!needsDisplay) return false;
    // Asked before the flag is cleared, because partsPainted answers false for a view that is not
    // dirty. The flag is cleared before drawing, so that an area posted meanwhile asks for another
    // paint.
    const bool parts = partsPainted();
    needsDisplay = false;
    if (parts)
        drawParts();
    else
        drawRect(needsDisplayRect);
    return true;
}

// Paints the dirty area in strips from the top until the time is used up, and keeps the rest
// dirty. True means that something was painted, not that all of it is done.
bool OX_X11EditorView::paintWithin(double seconds) {
    if (!needsDisplay) return false;
    const OX_Rect whole{0, 0, frameWidth, frameHeight};
    const OX_Rect area = needsDisplayRect.w == 0 ? whole : needsDisplayRect;
    // A band is a sixteenth of the panel; the collected rectangles of the
    // other strategy paint as they are.
    const float band = std::max(32.0f, std::ceil(frameHeight / 16.0f));
    // A frame 800 high has bands of 50; one 300 high has bands of 32, the least. Areas within one
    // band and calls without a positive budget paint in one go.
    if (strategy() != 0 || area.h <= band || !(seconds > 0.0)) return paint();
    // Parts apart paint whole when each is small.
    bool smallParts = partsPainted();
    for (int32_t i = 0; smallParts && i < numDisplayParts; ++i) smallParts = displayParts[i].h <= band;
    if (smallParts) return paint();
    // From here the one rectangle describes what is left, so the parts must not be used by a later
    // paint.
    numDisplayParts = kOverflow;
    const auto start = std::chrono::steady_clock::now();
    needsDisplay = false;
    OX_Rect rest = area;
    // The clock is read after a strip, so even a tiny budget gets one strip further. With 800 to
    // paint in bands of 50, stopping after five strips leaves 550 for the next call.
    while (rest.h > 0.0f) {
        const OX_Rect strip{rest.x, rest.y, rest.w, std::min(rest.h, band)};
        drawRect(strip);
        rest.y += strip.h;
        rest.h -= strip.h;
        if (rest.h > 0.0f &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) {
            // Left for the next call, with whatever becomes dirty meanwhile.
            if (needsDisplay)
                needsDisplayRect.unite(rest);
            else
                needsDisplayRect = rest;
            needsDisplay = true;
            numDisplayParts = kOverflow;
            break;
        }
    }
    return true;
}

void OX_X11EditorView::doTimerBasedUpdate() {
    if (strategy() == 0) {
        emptyCollection();
    } else if (numUpdateRects > 0) {
        // Counts ticks with collected rectangles and no paint pass between them, as a pass sets
        // the counter back to 0. Testing for equality prints the message once in such a run.
        if (++redrawDebugCounter == kRedrawWarning)
            OX_STD::print("Looks like the rectangle collection aka optimized drawing does not work... switch to "
                          "classic rectangles?");
        // The dirty flag is what lets the paint below go ahead.
        if (!useLayeredRendering) needsDisplay = true;
    }
    // Headless, the view's own display pass follows each tick; in a window,
    // within the window's budget.
    if (paintBudget > 0.0)
        paintWithin(paintBudget);
    else
        paint();
}

// ---------------------------------------------------------------------------
// Input

uint32_t OX_X11EditorView::modifierSet(uint32_t physical) {
    // Ctrl arrives as the command modifier. kModControl does not come from a key here; press adds
    // it for the right button.
    uint32_t set = 0;
    if (physical & kShift) set |= kModShift;
    if (physical & kCtrl) set |= kModCommand;
    if (physical & kAlt) set |= kModOption;
    return set;
}

int32_t OX_X11EditorView::keyCode(int32_t key) {
    switch (key) {
        case kKeyLeft: return 28;
        case kKeyRight: return 29;
        case kKeyUp: return 30;
        case kKeyDown: return 31;
        // Both deleting keys give the same code, so the manager cannot tell them apart.
        case kKeyDelete:
        case kKeyBackSpace: return 8;
        case kKeyReturn: return 13;
        case kKeyEscape: return 27;
        case kKeyTab: return 9;
        default: break;
    }
    if (key == 127) return 8;
    if (key < 32) return 0;
    // A signed 8-bit code, as the core reads keys: characters beyond ASCII
    // are their Mac OS Roman bytes; one without a byte means nothing.
    const int byte = OX_STD::macRomanByte(static_cast<uint32_t>(key));
    // Codes from 128 up turn negative: "ä" is byte 138 in Mac OS Roman and becomes -118.
    return byte < 0 ? 0 : static_cast<int8_t>(byte);
}

float OX_X11EditorView::wheelDelta(float delta, bool raster) {
    auto step = [](float d) { return d > 0.0f && d < 1.0f ? 1.0f : (d < 0.0f && d > -1.0f ? -1.0f : d); };
    if (raster) delta = step(delta);
    if (!(std::fabs(delta) >= kWheelThreshold)) return 0.0f;
    return step(delta);
}

void OX_X11EditorView::mouseDown(float x, float y, Button button, uint32_t physical, double time) {
    if (!viewMan) return;
    // A press of the other button while one is held is ignored.
    if (currentMouseButton != 0) return;
    // Cleared first, so that after the press a set flag can only come from a popup opened during
    // it.
    popupTookRelease = false;
    press(x, y, button, physical, time);
    if (std::exchange(popupTookRelease, false)) {
        // A menu or box the press opened took the release: the press is
        // over, so the pointer's rest and the next press count again.
        currentMouseButton = 0;
        mouseDragType = 0;
        sessionCore.reset();
        if (viewMan) viewMan->endPressWithoutRelease();
    }
}

void OX_X11EditorView::press(float x, float y, Button button, uint32_t physical, double time) {
    uint32_t modifiers = modifierSet(physical);
    vec2 v{x, y};
    mouseDragType = 0;
    if (button == kRight) {
        currentMouseButton = 2;
        modifiers |= kModControl;
        // A press the manager does not take frees the button at once; its drags and its release
        // are then ignored.
        if (viewMan->handleMouseDown(&v, modifiers))
            mouseDragType = 1;
        else
            currentMouseButton = 0;
        return;
    }
    currentMouseButton = 1;
    sessionCore.mouseDownLocation = v;
    const bool near = std::fabs(x - lastClickPoint.x) <= kDoubleClickDistance &&
                      std::fabs(y - lastClickPoint.y) <= kDoubleClickDistance;
    // The distance is tested on each axis, so a click counts on within a square around the last
    // one. A third quick click gives 3 and is offered as a double click as well.
    clickCount = (near && time - lastClickTime <= kDoubleClickSeconds) ? clickCount + 1 : 1;
    lastClickTime = time;
    lastClickPoint = v;
    if (clickCount >= 2 && !(modifiers & kModControl) && viewMan->acceptsDoubleClick(&v, modifiers)) {
        vec2 point = v;
        viewMan->handleDoubleClick(&point, modifiers);
        // With no button held, the release that follows does not reach the manager.
        currentMouseButton = 0;
        return;
    }
    if (viewMan->handleMouseDown(&v, modifiers))
        mouseDragType = 1;
    else
        currentMouseButton = 0;
    sessionCore.mouseDownEventTime = time;
}

void OX_X11EditorView::mouseDragged(float x, float y, double time) {
    if (!viewMan) return;
    vec2 d{x, y};
    // A running drag takes the pointer: the editor sees it as a drop target.
    if (systemDrag) {
        systemDragMoved(d);
        return;
    }
    if (mouseDragType != 1) return;
    // A drag and drop starts only from a left press for which an initiator is waiting, after
    // enough movement and time. Movement is the sum of both axes: 3 across and 2 down count as 5.
    // The manager still gets this drag event below.
    if (currentMouseButton == 1 && sessionCore.state == 1 && sessionCore.clipboard.getInitiator()) {
        const float moved = std::fabs(x - sessionCore.mouseDownLocation.x) + std::fabs(y - sessionCore.mouseDownLocation.y);
        if (moved >= kDragStartDistance && time - sessionCore.mouseDownEventTime >= kDragStartSeconds)
            createDragSession(d);
    }
    viewMan->handleMouseDrag(&d);
}

void OX_X11EditorView::mouseUp(float x, float y, double) {
    // The release belongs to the running drag and drop, and the manager's normal release is
    // skipped.
    if (systemDrag) {
        systemDragReleased(vec2{x, y});
        return;
    }
    sessionCore.reset();  // a drag that did not start is disarmed
    if (!viewMan || currentMouseButton == 0) return;
    vec2 v{x, y};
    // Only a press the manager took is followed by its release.
    if (mouseDragType == 1) viewMan->handleMouseUp(&v);
    mouseDragType = 0;
    currentMouseButton = 0;
}

void OX_X11EditorView::mouseMoved(float x, float y) {
    if (!viewMan) return;
    vec2 v{x, y};
    viewMan->handleMouseMoved(&v);
}

void OX_X11EditorView::mouseExited() {
    if (viewMan) viewMan->handleMouseExited();
}

// Ends a drag and drop or a press without a release. The target under the pointer is told that the
// drag has left before the session ends with operation 0, meaning nothing was dropped; the drag's
// data is needed until then.
void OX_X11EditorView::mouseCancelled() {
    if (systemDrag) {
        if (systemDrag->over) draggingExited(systemDrag->info);
        outsideDropOperation = 0;
        draggingSessionEnded(sessionCore.mouseDownLocation, 0);
        systemDrag.reset();
    }
    sessionCore.reset();
    mouseDragType = 0;
    currentMouseButton = 0;
    if (viewMan) viewMan->cancelPointerGesture();
}

void OX_X11EditorView::scrollWheel(float x, float y, float deltaX, float deltaY, uint32_t physical) {
    if (!viewMan) return;
    const uint32_t modifiers = modifierSet(physical);
    float delta = deltaY;
    // Sideways movement counts only with shift held: deltaX 1 and deltaY 0 give 1 with it, and
    // without it the event is dropped as 0.
    if (modifiers & kModShift) delta += deltaX;
    const char* raster = viewMan->getPreferenceValue("All", "MouseWheel Raster", 0);
    const float stepped = wheelDelta(delta, raster && std::strcmp(raster, "YES") == 0);
    if (stepped == 0.0f) return;
    vec2 v{x, y};
    viewMan->handleMouseWheel(&v, modifiers, stepped);
}

bool OX_X11EditorView::keyDown(int32_t key, uint32_t physical) {
    if (!viewMan) return false;
    // Escape lets go of what the pointer holds.
    if (key == kKeyEscape && currentMouseButton != 0) {
        mouseCancelled();
        return true;
    }
    return viewMan->handleKeyEvent(keyCode(key), modifierSet(physical));
}

void OX_X11EditorView::windowFocusChanged(unsigned long window, bool isFocused) {
    // Notifications of other windows are not the editor's business.
    if (!viewMan || window != parentWindow) return;
    // A repeated notice is dropped, so the manager hears only of changes.
    if (isFocused == focused) return;
    focused = isFocused;
    if (focused)
        viewMan->windowDidBecomeKey();
    else
        viewMan->windowDidResignKey();
}

void OX_X11EditorView::mouseDownOutsideView() {
    if (viewMan) viewMan->mouseDownOutsideView();
}

// ---------------------------------------------------------------------------
// Geometry

vec2 OX_X11EditorView::globalToLocal(vec2 point) const {
    return viewMan ? viewMan->windowToViewPoint(point) : point;
}

vec2 OX_X11EditorView::viewSafeSize() const {
    // -1 by -1 says that the size is not known: the view has no parent window, or the screen's
    // size is still negative.
    if (!parentWindow || screenWidth < 0 || screenHeight < 0) return vec2{-1.0f, -1.0f};
    return vec2{screenWidth, screenHeight};
}
