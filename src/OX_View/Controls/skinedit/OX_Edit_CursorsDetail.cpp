// The cursor detail view: preview, hot spot, size and graphic of one cursor.
#include <cmath>
#include <cstdio>
#include <iterator>

#include "OX_View/Controls/skinedit/OX_Edit_Cursors.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_EditValueField.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace OX_Edit_Cursors {

// Shows one cursor and turns edits of its hot spot, size and graphic into calls on the OX_Cursor.
// setCursor loads the cursor into members to which the panel's number fields are bound; a field
// edit returns through receive, which recognises the field by the address of its bound integer.
// Typed values and mouse drags both end in setHotspot, which clamps before it writes.
// relativeHotspot holds the hot spot as a fraction of the size, so that setCustomSize can move it
// in proportion. A change of cursor, graphic or size binds the fields again, because the hot spot
// ranges come from the graphic.
const char DetailView::kTypeName[] = "CursorsDetailView";

namespace {

const OX_String32 kColours[] = {"Background",          "Border",        "Text",         "Unset",
                                "Graphics Background", "Hotspot Inner", "Hotspot Outer"};

// The panel's value fields, in binding order.
const char* const kFieldNames[] = {"editCursorHotspotX", "editCursorHotspotY", "editCursorCustomWidth",
                                   "editCursorCustomHeight"};

// A null start and an object of another type both give null, so a panel without a given field or
// label just goes without it. Callers must test the result.
template <class T>
T* namedIn(OX_GuiObject* from, const char* name) {
    return from ? dynamic_cast<T*>(OX_GuiObject::findSiblingByName(from, name)) : nullptr;
}

}  // namespace

OX_Graphic* usableGraphic(const OX_Cursor* cursor) {
    OX_Graphic* g = cursor ? cursor->getGraphic() : nullptr;
    // A zero-size graphic would divide every mapping by zero.
    return g && g->getWidth() > 0.0f && g->getHeight() > 0.0f ? g : nullptr;
}

namespace {
// The cursor's size when it has a usable graphic, else (0, 0).
vec2 cursorSize(OX_Cursor* cursor) {
    if (!usableGraphic(cursor)) return vec2{0, 0};
    const vec2 s = cursor->getSize();
    // One side at zero makes the whole size (0, 0), so callers can test for values above zero and
    // then divide by either side.
    return s.x > 0.0f && s.y > 0.0f ? s : vec2{0, 0};
}
}  // namespace

DetailView::DetailView(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &DetailView::create;
    initControl(0, 0, nullptr, 0, nullptr, static_cast<int32_t>(std::size(kColours)), kColours, 0, nullptr, false);
}

DetailView::~DetailView() {
    // The value fields were given addresses of this view's members, so they are released before
    // the members go away. While the manager is tearing down its tree or being deleted, no search
    // by name is made.
    if (viewMan && !viewMan->isTearingDownTree() && !viewMan->isDeleting()) releaseFields();
}

OX_ViewControl* DetailView::create(OX_ViewMan* owner, const OX_Rect& rect) { return new DetailView(owner, rect); }

intptr_t DetailView::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgBindFields) {
        bindFields();
    } else if (message == kMsgFieldChanged && data) {
        // bindFields handed out these addresses, so comparing pointers tells which field changed.
        // setHotspot must run before updateRelativeHotspot: it may clamp the typed value, and the
        // fraction has to come from the clamped hot spot.
        if (data == &hotspotX || data == &hotspotY) {
            setHotspot(vec2{static_cast<float>(hotspotX), static_cast<float>(hotspotY)});
            updateRelativeHotspot();
        } else if (data == &customWidth || data == &customHeight) {
            setCustomSize(static_cast<float>(customWidth), static_cast<float>(customHeight));
        }
    } else if (message == kMsgControlDeleted && sender && sender == static_cast<OX_Object*>(listView)) {
        listView = nullptr;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Finding the panel's other objects

ListView* DetailView::findList() {
    if (!listView) listView = namedIn<ListView>(getParentControl(), "editCursorListView");
    return listView;
}

void DetailView::redrawList() {
    if (ListView* list = findList()) list->redraw();
}

// Safe to repeat, and needed after each change of graphic: a 32 x 16 graphic gives the hot spot
// ranges 0..32 and 0..16, no usable graphic gives 0..0. The size fields keep 1..999 throughout.
// Fields not found in the panel are skipped.
void DetailView::bindFields() {
    OX_Graphic* g = usableGraphic(cursor);
    const int32_t gw = g ? static_cast<int32_t>(g->getWidth()) : 0;
    const int32_t gh = g ? static_cast<int32_t>(g->getHeight()) : 0;
    struct Field {
        int32_t* value;
        int32_t minimum, maximum;
    };
    const Field fields[] = {{&hotspotX, 0, gw}, {&hotspotY, 0, gh}, {&customWidth, 1, 999}, {&customHeight, 1, 999}};
    // Entries pair with kFieldNames by index; a field added to one table alone stops the build
    // here.
    static_assert(std::size(fields) == std::size(kFieldNames));
    for (size_t i = 0; i < std::size(fields); ++i)
        if (auto* field = namedIn<OX_EditValueField>(this, kFieldNames[i]))
            field->bindValue(this, nullptr, fields[i].value, nullptr, fields[i].minimum, fields[i].maximum);
    refreshSizeFields();
}

void DetailView::releaseFields() {
    // The panel may be detached already: look from the editor's top as well.
    OX_GuiObject* top = viewMan ? viewMan->getRootControl() : nullptr;
    for (const char* name : kFieldNames)
        for (OX_GuiObject* from : {static_cast<OX_GuiObject*>(this), top})
            if (auto* field = namedIn<OX_EditValueField>(from, name)) field->releaseValue(this);
}

void DetailView::refreshSizeFields() {
    if (!cursor) return;
    // An explicit size is shown even if the graphic is missing or empty. Without one, the size
    // counts only with a usable graphic, and the fields otherwise show 0.
    const vec2 s = cursor->hasExplicitSize() ? cursor->getSize() : cursorSize(cursor);
    customWidth = static_cast<int32_t>(s.x);
    customHeight = static_cast<int32_t>(s.y);
}

void DetailView::showGraphicInfo() {
    auto* label = namedIn<OX_View_Label>(this, "editCursorGfxContent");
    if (!label) return;
    if (OX_Graphic* g = usableGraphic(cursor)) {
        char text[160];
        std::snprintf(text, sizeof text, "%s (%d,%d)", g->getName() ? g->getName() : "",
                      static_cast<int32_t>(g->getWidth()), static_cast<int32_t>(g->getHeight()));
        label->setText(text);
    } else {
        label->setText("");
    }
}

// A hot spot of (8, 4) on a 32 x 16 cursor gives (0.25, 0.25). Without a usable size the fraction
// is (0, 0), which avoids the division.
void DetailView::updateRelativeHotspot() {
    const vec2 s = cursorSize(cursor);
    relativeHotspot = s.x > 0.0f && s.y > 0.0f ? vec2{hotspot.x / s.x, hotspot.y / s.y} : vec2{0, 0};
}

// ---------------------------------------------------------------------------
// Operations

void DetailView::setCursor(const std::string& name, OX_Cursor* shown) {
    cursorName = name;
    cursor = shown;
    if (cursor) {
        hotspot = cursor->getHotSpot();
        hotspotX = static_cast<int32_t>(hotspot.x);
        hotspotY = static_cast<int32_t>(hotspot.y);
    } else {
        hotspot = vec2{0, 0};
        hotspotX = hotspotY = 0;
    }
    if (auto* label = namedIn<OX_View_Label>(this, "editCursorNameContent")) label->setText(cursorName.c_str());
    showGraphicInfo();
    // The hot spot fields' ranges follow the shown graphic: bound with the
    // previous cursor's (or none), they would clamp every typed value.
    bindFields();
    updateRelativeHotspot();
    redraw();
}

// An existing cursor just takes the graphic. If only a name is known, a cursor is created under
// that name with the current hot spot and then fetched from the manager. With neither, nothing is
// stored and the view merely refreshes.
void DetailView::setGraphic(OX_Graphic* graphic) {
    if (cursor) {
        cursor->setGraphic(graphic);
    } else if (viewMan && !cursorName.empty()) {
        viewMan->addCursor(OX_Cursor::create(cursorName, graphic, hotspot, vec2{0, 0}, false));
        cursor = viewMan->getCursor(cursorName);
    }
    OX_Graphic* g = usableGraphic(cursor);
    customWidth = g ? static_cast<int32_t>(g->getWidth()) : 0;
    customHeight = g ? static_cast<int32_t>(g->getHeight()) : 0;
    showGraphicInfo();
    bindFields();
    if (cursor) {
        // The old hot spot may lie outside the new picture, so it goes through the clamp again:
        // (30, 30) on a cursor that is now 16 x 16 becomes (16, 16).
        setHotspot(cursor->getHotSpot());
        updateRelativeHotspot();
    }
    redraw();
    redrawList();
}

// Clamps each coordinate to 1..size, so (0, 50) on a 32 x 32 cursor becomes (1, 32). System
// cursors and cursors without a usable size are left alone. The cursor keeps fractions that a drag
// produces, while the integer fields show them cut off. The list is redrawn because its rows print
// the hot spot.
void DetailView::setHotspot(vec2 point) {
    if (!cursor || cursor->isSystemCursor()) return;
    const vec2 size = cursorSize(cursor);
    if (size.x <= 0.0f || size.y <= 0.0f) return;
    const float x = std::max(std::min(point.x, size.x), 1.0f);
    const float y = std::max(std::min(point.y, size.y), 1.0f);
    const vec2 current = cursor->getHotSpot();
    if (x == current.x && y == current.y) {
        // A field may hold a value out of range (0 typed): show the hot spot.
        hotspotX = static_cast<int32_t>(x);
        hotspotY = static_cast<int32_t>(y);
        return;
    }
    hotspot = vec2{x, y};
    hotspotX = static_cast<int32_t>(x);
    hotspotY = static_cast<int32_t>(y);
    cursor->setHotSpot(hotspot);
    redraw();
    redrawList();
}

void DetailView::setCustomSize(float w, float h) {
    OX_Graphic* g = usableGraphic(cursor);
    if (!g) return;
    const float gw = g->getWidth(), gh = g->getHeight();
    const bool hadSize = cursor->hasExplicitSize();
    const vec2 current = hadSize ? cursor->getSize() : vec2{gw, gh};
    if (w == current.x && h == current.y) return;
    // The side that changed leads, and the other follows the graphic's proportions. On a 64 x 32
    // graphic a new width of 128 gives height 64; with the width unchanged, a new height of 16
    // gives width 32.
    if (scaleProportional) {
        if (w == current.x)
            w = gw * (h / gh);
        else
            h = w / gw * gh;
    }
    // An explicit size that returns to the graphic's own is removed rather than stored, so
    // hasExplicitSize is meant to mark only a real deviation. The test follows the scaling because
    // that may change either side.
    const bool isGraphicSize = w == gw && h == gh;
    if (!hadSize || !isGraphicSize)
        cursor->setSize(vec2{w, h}, true);
    else
        cursor->setSize(vec2{0, 0}, false);
    const vec2 now = cursorSize(cursor);
    customWidth = static_cast<int32_t>(now.x);
    customHeight = static_cast<int32_t>(now.y);
    bindFields();
    // Uses the fraction without recomputing it, so rounding does not add up over several resizes.
    // A fraction of 0.25 puts the hot spot at 8 for width 32 and at 16 for width 64.
    setHotspot(vec2{std::round(now.x * relativeHotspot.x), std::round(now.y * relativeHotspot.y)});
    redraw();
}

// ---------------------------------------------------------------------------
// Preview mapping

OX_Rect DetailView::previewRect() const {
    return OX_Rect{bounds.x + previewMargin, bounds.y + previewMargin, previewSize, previewSize};
}

namespace {
struct Mapping {
    vec2 displayed, source, origin;
};
// Fits the cursor into the square preview with its longer side filling it. For s = 100 and a 20 x
// 40 cursor, displayed is 50 x 100 and the origin moves right by 25. Without a usable size, source
// equals displayed, so the mapping is a plain shift.
Mapping mappingFor(OX_Cursor* cursor, const OX_Rect& preview, float s) {
    Mapping m{{s, s}, {s, s}, {preview.x, preview.y}};
    const vec2 size = cursorSize(cursor);
    if (size.x <= 0.0f || size.y <= 0.0f) return m;
    m.source = size;
    if (size.y > size.x) {
        m.displayed.x = std::floor(s / size.y * size.x);
        m.origin.x += std::floor((s - m.displayed.x) * 0.5f);
    } else if (size.y < size.x) {
        m.displayed.y = std::floor(s / size.x * size.y);
        m.origin.y += std::floor((s - m.displayed.y) * 0.5f);
    }
    return m;
}
}  // namespace

vec2 DetailView::toViewPoint(vec2 p) const {
    const Mapping m = mappingFor(cursor, previewRect(), previewSize);
    return vec2{p.x * m.displayed.x / m.source.x + m.origin.x, p.y * m.displayed.y / m.source.y + m.origin.y};
}

// Inverse of toViewPoint. In a preview of 100 at x = 0, a 20 x 40 cursor maps x = 50 back to (50 -
// 25) * 20 / 50 = 10. Points outside the picture give values out of range, which setHotspot
// clamps.
vec2 DetailView::toCursorPoint(vec2 q) const {
    const Mapping m = mappingFor(cursor, previewRect(), previewSize);
    return vec2{(q.x - m.origin.x) * m.source.x / m.displayed.x, (q.y - m.origin.y) * m.source.y / m.displayed.y};
}

// ---------------------------------------------------------------------------
// Mouse

void DetailView::hotspotStep(const vec2& point) { setHotspot(toCursorPoint(point)); }

bool DetailView::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    if (modifiers & kModControl) return optionsMenu(*point, modifiers);
    const OX_Rect p = previewRect();
    if (point->x < p.x || point->x > p.x + p.w || point->y < p.y || point->y > p.y + p.h) return false;
    draggingHotspot = 1;
    hotspotStep(*point);
    if (cursor) updateRelativeHotspot();
    return true;
}

void DetailView::mouseDrag(const vec2* point) {
    // There is no bounds test here: a drag that leaves the preview goes on and holds the hot spot
    // at the nearest edge.
    if (point && draggingHotspot == 1) hotspotStep(*point);
}

void DetailView::mouseUp(const vec2* point) {
    if (draggingHotspot != 1) return;
    if (point) hotspotStep(*point);
    draggingHotspot = 0;
}

// ---------------------------------------------------------------------------
// Menu

bool DetailView::optionsMenu(const vec2& point, uint32_t modifiers) {
    if (!viewMan) return false;
    OX_Menu::Menu menu(viewMan);
    const bool shown = cursor != nullptr;
    OX_Menu::Action* show = menu.addActionNoData("Show Hotspot", true, [this] {
        showHotspot = !showHotspot;
        redraw();
    });
    show->setCheckable();
    show->setChecked(showHotspot);
    show->setEnabled(shown);
    OX_Menu::Action* proportional =
        menu.addActionNoData("Scale Proportional", true, [this] { scaleProportional = !scaleProportional; });
    proportional->setCheckable();
    proportional->setChecked(scaleProportional);
    proportional->setEnabled(shown);
    OX_Menu::Action* reset = menu.addActionNoData("Reset Size", true, [this] {
        // Works with proportional scaling on or off, since passing both graphic sides keeps the
        // graphic's ratio. setCustomSize then drops the explicit size.
        if (OX_Graphic* g = usableGraphic(cursor)) setCustomSize(g->getWidth(), g->getHeight());
    });
    reset->setEnabled(shown && !cursor->isSystemCursor());
    menu.addSeparator();
    OX_Graphic* current = cursor && !cursor->isSystemCursor() ? cursor->getGraphic() : nullptr;
    addGraphicsMenu(
        &menu, [](OX_ViewControl* c, OX_Graphic* g) { static_cast<DetailView*>(c)->setGraphic(g); }, current, true,
        !cursorName.empty());
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void DetailView::draw(OX_Context* context) {
    if (!context) return;
    if (OX_Colour* c = getColour(kBackground)) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    if (OX_Colour* c = getColour(kBorder)) {
        context->setColour(c);
        context->strokeRect(bounds, 1.0f);
    }
    const OX_Rect p = previewRect();
    const float s = previewSize;
    OX_Rect fitted = p;
    OX_Graphic* g = usableGraphic(cursor);
    if (g) {
        const float gw = g->getWidth(), gh = g->getHeight();
        if (gh > gw) {
            fitted.w = std::floor(gw * (s / gh));
            fitted.x += std::floor((s - fitted.w) * 0.5f);
        } else if (gh < gw) {
            fitted.h = std::floor(gh * (s / gw));
            fitted.y += std::floor((s - fitted.h) * 0.5f);
        }
    }
    if (OX_Colour* c = getColour(kGraphicsBackground)) {
        context->setColour(c);
        context->fillRect(fitted);
    }
    if (OX_Colour* c = getColour(kBorder)) {
        context->setColour(c);
        context->strokeRect(p, 1.0f);
    }
    if (g) {
        g->drawScaled(context, fitted, 0.0f);
    } else if (OX_Colour* c = getColour(kUnset)) {
        context->setColour(c);
        context->strokeRect(p, 1.0f);
        context->drawLine(vec2{p.x, p.y}, vec2{p.x + p.w, p.y + p.h}, 1.0f);
        context->drawLine(vec2{p.x, p.y + p.h}, vec2{p.x + p.w, p.y}, 1.0f);
    }
    // A cursor without picture (a system cursor) has no place to mark.
    if (showHotspot && cursor && g) {
        const vec2 at = toViewPoint(hotspot);
        if (OX_Colour* c = getColour(kHotspotOuter)) {
            context->setColour(c);
            context->fillCircle(at, 5.0f);
        }
        if (OX_Colour* c = getColour(kHotspotInner)) {
            context->setColour(c);
            context->fillCircle(at, 2.0f);
        }
    }
}

}  // namespace OX_Edit_Cursors
