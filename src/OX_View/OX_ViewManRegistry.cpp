// The view manager's object registry: controls, graphics, colours, cursors
// and value-to-string converters by name; the ten path kinds and their
// folders; the neighbour search of arrow-key navigation.
#include <cstring>
#include <filesystem>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/params/OX_ValueToString.h"

namespace {
// The position in this table is the path index: findPathIndex returns it and impl->paths is
// indexed by it, so reordering names moves every stored path. Entry 0 also answers for unknown
// names and out-of-range indexes.
constexpr const char* kPathNames[OX_ViewMan::kNumPaths] = {"no path", "Shapes",   "Controls", "Panes",  "Animations",
                                                            "Icons",   "Stickers", "Other",    "Stacks", "Cursors"};
}  // namespace

// ---------------------------------------------------------------------------
// Objects

void OX_ViewMan::addControl(OX_ViewControl* control, OX_ViewControl* parent) {
    if (!control) return;
    if (control->getHost() != objectHost) control->OX_Object::setHost(objectHost);
    // The first control added without a parent becomes the root; later ones are chained behind it
    // as siblings. A control that comes with a parent is not linked here, only its host, key sink
    // and the two rebuilds below are handled.
    if (!parent) {
        if (!rootControl)
            rootControl = control;
        else if (control != rootControl)
            rootControl->appendSibling(control);
    }
    if (control->isKeyEventSink()) keyControl = control;
    if (control->getFlags() & OX_ViewControl::kTakesTimer) rebuildTimerChain();
    if (control->getFlags() & OX_ViewControl::kStatusDisplay) rebuildStatusDisplays();
}

void OX_ViewMan::addGraphic(OX_Graphic* graphic) {
    if (!graphic) return;
    graphic->OX_Object::setHost(objectHost);
    // lastGraphic remembers the tail of the sibling list, so adding does not have to start from
    // the head each time. The head is used only while no tail is known.
    if (lastGraphic)
        lastGraphic->appendSibling(graphic);
    else if (graphics)
        graphics->appendSibling(graphic);
    else
        graphics = graphic;
    lastGraphic = graphic;
}

void OX_ViewMan::addColour(OX_Colour* colour) {
    if (!colour) return;
    colour->setHost(objectHost);
    if (colours)
        colours->appendSibling(colour);
    else
        colours = colour;
}

// Ownership passes to this call: after a refusal, or without a registrar, the caller's pointer is
// dead.
void OX_ViewMan::registerValueToString(OX_ValueToString::Converter* converter) {
    // A converter the registrar refuses (an earlier editor registered that
    // name) is freed here instead of being lost.
    if (!registrar || !registrar->registerValueToString(converter)) delete converter;
}

OX_Graphic* OX_ViewMan::findGraphicInTheme(const char* name, int32_t theme) {
    return graphics ? graphics->findGraphic(name, theme) : nullptr;
}

void OX_ViewMan::forwardToGraphics(float level) {
    if (graphics) graphics->setLevel(level);
}

OX_Graphic* OX_ViewMan::findGraphic(const char* name) {
    // The current theme is searched first and theme 0 is the fallback, so a theme has to bring
    // only the graphics it changes. With theme 0 current the second search would be the same one
    // and is skipped.
    if (OX_Graphic* g = findGraphicInTheme(name, currentThemeIndex)) return g;
    return currentThemeIndex != 0 ? findGraphicInTheme(name, 0) : nullptr;
}

OX_Colour* OX_ViewMan::findColour(const char* name) {
    // A null name is a request for the head of the colour list, not a failed lookup.
    if (!name) return colours;
    return static_cast<OX_Colour*>(OX_GuiObject::findSiblingByName(colours, name));
}

const OX_ValueToString::Converter* OX_ViewMan::findValueToString(const char* name) {
    return registrar ? registrar->findValueToString(name) : nullptr;
}

OX_ViewControl* OX_ViewMan::createControl(const char* typeName, const OX_Rect* bounds) {
    if (!registrar) return nullptr;
    OX_ControlTypeInfo* type = registrar->findControlType(typeName);
    if (!type || !type->factory) return nullptr;
    const OX_Rect rect = bounds ? *bounds : OX_Rect{0, 0, type->defaultWidth, type->defaultHeight};
    return type->factory(this, rect);
}

namespace {
OX_ViewControl* findById(OX_ViewControl* first, int32_t id) {
    // Siblings iterate; only the descent recurses.
    for (OX_ViewControl* c = first; c; c = c->getNextControl()) {
        if (c->getInstanceId() == id) return c;
        if (OX_ViewControl* hit = findById(c->getFirstChildControl(), id)) return hit;
    }
    return nullptr;
}
}  // namespace

OX_ViewControl* OX_ViewMan::findControlByInstanceId(int32_t id) const { return findById(rootControl, id); }

// ---------------------------------------------------------------------------
// Cursors

void OX_ViewMan::addCursor(OX_Cursor* cursor) {
    if (!cursor) return;
    std::unique_ptr<OX_Cursor> owned(cursor);
    // A name already taken keeps its first cursor: try_emplace leaves owned untouched and the new
    // cursor is freed on return. The raw pointer passed in may therefore be dead afterwards; look
    // the cursor up by name instead.
    impl->cursors.try_emplace(cursor->getName(), std::move(owned));
}

OX_Cursor* OX_ViewMan::getCursor(const std::string& name) {
    const auto it = impl->cursors.find(name);
    if (it == impl->cursors.end()) {
        OX_STD::print("ERROR(getCursor(%s): cursor not found.", name.c_str());
        return nullptr;
    }
    return it->second.get();
}

OX_Cursor* OX_ViewMan::findCursor(const std::string& name) const {
    const auto it = impl->cursors.find(name);
    return it == impl->cursors.end() ? nullptr : it->second.get();
}

OX_Cursor* OX_ViewMan::getDefaultCursor() { return getCursor(OX_Cursor::defaultCursorName()); }

OX_Cursor* OX_ViewMan::setCursor(OX_Cursor* cursor) {
    OX_Cursor* previous = currentCursor;
    // Null stands for the default cursor, so passing null and passing the default cursor end in
    // the same state. The returned previous value follows the same rule and can be handed back to
    // restore it.
    currentCursor = cursor && cursor->getName() != OX_Cursor::defaultCursorName() ? cursor : nullptr;
    return previous;
}

// For an unknown name getCursor prints an error and gives null, which setCursor turns into the
// default cursor.
OX_Cursor* OX_ViewMan::setCursorByName(const std::string& name) { return setCursor(getCursor(name)); }

std::vector<std::string> OX_ViewMan::getCursorNames() {
    std::vector<std::string> names;
    for (const auto& entry : impl->cursors) names.push_back(entry.first);
    return names;
}

// ---------------------------------------------------------------------------
// Paths

int32_t OX_ViewMan::findPathIndex(const char* name) {
    if (!name) return 0;
    for (int32_t i = 0; i < kNumPaths; ++i)
        if (std::strcmp(kPathNames[i], name) == 0) return i;
    return 0;
}

const char* OX_ViewMan::getPathName(int32_t index) {
    return index >= 0 && index < kNumPaths ? kPathNames[index] : kPathNames[0];
}

void OX_ViewMan::setPath(int32_t index, const std::string& path) {
    if (index >= 0 && index < kNumPaths) impl->paths[index] = path;
}

void OX_ViewMan::clearPath(int32_t index) {
    if (index >= 0 && index < kNumPaths) impl->paths[index].clear();
}

std::string OX_ViewMan::getPath(int32_t index) {
    return index >= 0 && index < kNumPaths ? impl->paths[index] : std::string();
}

std::string OX_ViewMan::getCurrentGuiName() {
    // Path 6 holds the GUI script chosen (the product's or a theme's).
    return std::filesystem::path(getPath(6)).stem().string();
}

void OX_ViewMan::createFolder(const std::string& base, const char* name, int32_t pathIndex) {
    const std::filesystem::path folder = std::filesystem::path(base) / (name ? name : "");
    std::error_code error;
    if (std::filesystem::exists(folder, error)) {
        setPath(pathIndex, folder.string());
        return;
    }
    // Only one folder level is created, so base has to exist already. On failure the entry is
    // cleared, so getPath gives an empty text rather than a folder set earlier.
    if (!std::filesystem::create_directory(folder, error) || error) {
        OX_STD::print("ERROR: could not create %s folder at %s\n", name ? name : "", folder.string().c_str());
        clearPath(pathIndex);
        return;
    }
    OX_STD::print("created %s folder at %s\n", name ? name : "", folder.string().c_str());
    setPath(pathIndex, folder.string());
}

// ---------------------------------------------------------------------------
// Arrow-key neighbours

void OX_ViewMan::findNeighbourControls(NeighbourSearch& search, OX_ViewControl* tree) {
    // Siblings iterate; only the descent recurses.
    for (OX_ViewControl* c = tree; c; c = c->getNextControl()) {
        // A control is weighed before its children, and those before its next sibling. Since offer
        // wants a strictly smaller distance, the first one visited wins a tie. Children of a
        // rejected control are still searched.
        considerNeighbour(search, c);
        if (OX_ViewControl* child = c->getFirstChildControl()) findNeighbourControls(search, child);
    }
}

void OX_ViewMan::considerNeighbour(NeighbourSearch& search, OX_ViewControl* candidate) {
    if (!candidate || candidate == search.focus || !candidate->isShown(true) || !candidate->acceptsKeyValueControl())
        return;
    const OX_Rect& c = *candidate->getRect();
    const float right = c.x + c.w, bottom = c.y + c.h;
    auto offer = [&](int32_t direction, float distance) {
        if (distance < search.distance[direction]) {
            search.distance[direction] = distance;
            search.best[direction] = candidate;
        }
    };
    const OX_Rect& h = search.horizontal;
    // Left and right need an overlap in y. With search.horizontal at x 100, y 100, w 40, h 20, a
    // candidate at x 10, y 95, w 50, h 30 spans y 95 to 125 and ends at x 60, left of the middle
    // at 120. Direction 0 is then offered, measured from (100, 110) to the candidate's right edge.
    if (c.y <= h.y + h.h && h.y <= bottom) {
        if (right <= h.x + h.w / 2)
            offer(0, pathDistanceToSegment(vec2{h.x, h.y + h.h / 2}, vec2{right, c.y}, vec2{right, bottom}) / 2);
        if (c.x >= h.x + h.w / 2)
            offer(1, pathDistanceToSegment(vec2{h.x + h.w, h.y + h.h / 2}, vec2{c.x, c.y}, vec2{c.x, bottom}) / 2);
    }
    const OX_Rect& v = search.vertical;
    // The same test for columns: an overlap in x, then direction 2 above and 3 below. Comparing
    // with the middle instead of the edge still admits a neighbour that overlaps a little.
    if (c.x <= v.x + v.w && right >= v.x) {
        if (bottom <= v.y + v.h / 2)
            offer(2, pathDistanceToSegment(vec2{v.x + v.w / 2, v.y}, vec2{c.x, bottom}, vec2{right, bottom}) / 2);
        if (c.y >= v.y + v.h / 2)
            offer(3, pathDistanceToSegment(vec2{v.x + v.w / 2, v.y + v.h}, vec2{c.x, c.y}, vec2{right, c.y}) / 2);
    }
}
