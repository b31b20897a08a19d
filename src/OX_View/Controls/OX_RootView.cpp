/*
 * Runs the root control of a view: its grid, its edit menu and the strip of panel buttons along
 * its bottom edge. The grid fields are the shared state: the menu, the toggle message and the
 * bound value fields write them, and overlay drawing and snapping read them. Menu entries carry a
 * packed command and a data pointer into static tables, which the menu handler takes apart again,
 * so building and handling must change together. Strip clicks become key events sent to the view
 * manager.
 */
#include "OX_View/Controls/OX_RootView.h"

#include <cmath>
#include <cstring>

#include "OX_View/OX_EditValueField.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Context.h"

namespace {

const int32_t kFloatKinds[] = {1};
const int32_t kIntKinds[] = {0};
const OX_PortType kListeners[] = {
    {0, "Gamma", 1, kFloatKinds},        {1, "FontGamma", 1, kFloatKinds},    {2, "FontWeight", 1, kFloatKinds},
    {3, "FontRenderer", 1, kFloatKinds}, {4, "FontFace", 1, kFloatKinds},     {5, "GridSize", 1, kIntKinds},
};

// A panel's place in kPanelTable is also its cell in the bottom strip, counted from the left, so
// reordering the table moves the clickable areas.
struct Panel {
    const char* name;
    int32_t key;
};
constexpr Panel kPanelTable[OX_RootView::kPanels] = {
    {"Toggle EditMode", 27}, {"Grid", 103},  {"ColourLab", 99}, {"ShapeLab", 115}, {"Inspector", 105},
    {"Display", 100},        {"XForm", 120}, {"TreeView", 116}, {"Cursors", 107},  {"GraphicsLab", 112},
};

// The cloning modes: the data of the "Cloning" entries is the name's address.
struct CloningNames {
    OX_String32 names[OX_RootView::kCloningModes];
    // Index 0 is the empty instance, 1 to 16 are the parameter steps and 17 is the next module.
    // The index is what setCloningMode receives, so the order here must match the meaning of the
    // modes there.
    CloningNames() {
        OX_STD::Strcpy32(names[0], "empty instance");
        for (int32_t i = 1; i <= 16; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Param +%d", i);
            OX_STD::Strcpy32(names[i], text);
        }
        OX_STD::Strcpy32(names[17], "next Module");
    }
};
const CloningNames& cloningNames() {
    // A function-local static is built on first use and keeps its address until the program ends.
    // The menu depends on that, since it identifies a mode by the address of its name.
    static const CloningNames table;
    return table;
}

// The spacing entries' data: values 8 to 32.
const int32_t kSpacings[] = {8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                             21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// The key is text rather than a key code, because the menu handler sends it on as the data of
// kMsgKeyText.
struct KeyEntry {
    const char* title;
    const char* key;
};
const KeyEntry kPanelKeys[] = {{"Inspector", "i"}, {"ColurLab", "c"}, {"TreeView", "t"},
                               {"Transform", "x"}, {"ShapeLab", "s"}, {"Cursors", "k"}};
// Character 8 with a terminator, so that this key can travel as a string like the others.
const char kDeleteKey[] = {8, 0};
const KeyEntry kEditKeys[] = {{"Undo", "@u"}, {"Redo", "@r"}, {"Delete Selection", kDeleteKey}, {"+", "+"}, {"-", "-"}};

// Packs the command number into the upper 16 bits and the mark 5 into the lower ones. command(2)
// is 2 * 65536 + 5 = 131077; handleMenuItem checks the low half for 5 and shifts the rest down to
// get 2 back.
constexpr int32_t command(int32_t k) { return (k << 16) | 5; }

// Grid lines: every fourth one stronger.
constexpr uint32_t kGridLine = 0xa080ff30u;
constexpr uint32_t kGridLineStrong = 0xa080ff80u;

// The order matters: the value of gridShown, 0 or 1, picks the name when the grid switch field is
// bound to it.
const OX_String32* offOnNames() {
    static const OX_String32 names[2] = {"off", "on"};
    return names;
}


}  // namespace

OX_RootView::OX_RootView(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    initControl(0, 0, nullptr, 6, kListeners, 0, nullptr, 0, nullptr, false);
    // The flags are added with an or, so whatever the base class and initControl have set stays in
    // place.
    editFlags |= kEditMode | kEditLocked | kEditNoResize | 0x400000u;
    container = true;
    setName("root");
}

OX_RootView::~OX_RootView() = default;

// An index outside the table gives null here and 0 from panelKey, so callers can probe without
// checking the range first.
const char* OX_RootView::panelName(int32_t index) {
    return index >= 0 && index < kPanels ? kPanelTable[index].name : nullptr;
}

int32_t OX_RootView::panelKey(int32_t index) { return index >= 0 && index < kPanels ? kPanelTable[index].key : 0; }

const char* OX_RootView::cloningModeName(int32_t index) {
    return index >= 0 && index < kCloningModes ? cloningNames().names[index] : nullptr;
}

// Points at the first of kCloningModes consecutive names in the static table; the caller must not
// free it.
const OX_String32* OX_RootView::cloningModeNames() { return cloningNames().names; }

intptr_t OX_RootView::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgWriteProperties && !isInEditMode()) {
        // For this message the sender must pass an open FILE as data, since the pointer is cast
        // without a check.
        outputProperties(static_cast<FILE*>(data));
        OX_STD::print("RootControl outputs properties anyway :-p");
    } else if (message == kMsgToggleGrid) {
        toggleGrid();
    } else if (message == kMsgBindFields) {
        bindValueFields();
    }
    // Handled messages go on to the base class as well, so a case added above must not assume that
    // it has consumed its message.
    return OX_ViewControl::receive(sender, message, argument, data);
}

// The grid switches even when there is no status info; only the label and the spacing text are
// left out then. A non-null status also proves that viewMan is set, which is why the last line
// uses it unchecked.
void OX_RootView::toggleGrid() {
    OX_ViewStatusInfo* status = viewMan ? viewMan->getStatusInfo(0) : nullptr;
    if (status) status->owner = this;
    gridShown = gridShown ? 0 : 1;
    if (status) status->setLabel(gridShown ? "Grid ON" : "Grid OFF");
    redraw();
    if (!status) return;
    char text[32];
    std::snprintf(text, sizeof text, "pix: %.0f", static_cast<double>(gridSpacing));
    status->setValueTextString(text);
    viewMan->setStatusInfoState(0, 0);
}

void OX_RootView::bindValueFields() {
    // The fields hold addresses inside this root view: a new root view
    // (every GUI load makes one) binds them again.
    struct Field {
        const char* control;
        const char* label;
        int32_t* value;
        const OX_String32* names;
        int32_t minimum, maximum;
    };
    // Each row names a control, the variable it edits and the allowed range. The 8 to 32 of the
    // spacing row equals the range of kSpacings, so the field and the menu offer the same values.
    const Field fields[] = {
        {"*i*GridMenu", "Grid px", &gridSpacing, nullptr, 8, 32},
        {"*i*GridSwitch", "show Grid", &gridShown, offOnNames(), 0, 1},
        {"*i*TF_x", nullptr, &transformX, nullptr, -100, 100},
        {"*i*TF_y", nullptr, &transformY, nullptr, -100, 100},
        {"*i*TF_w", nullptr, &transformWidth, nullptr, 25, 400},
        {"*i*TF_h", nullptr, &transformHeight, nullptr, 25, 400},
        {"*i*CloneArray", nullptr, &cloneArrayCount, nullptr, 2, 16},
    };
    for (const Field& f : fields) {
        // The cast gives null both for a name that is not found and for a control of another type,
        // so a layout may leave out some of these fields.
        auto* field = dynamic_cast<OX_EditValueField*>(findSiblingByName(this, f.control));
        if (field) field->bindValue(this, f.label, f.value, f.names, f.minimum, f.maximum);
    }
}

void OX_RootView::listenerValueChanged(int32_t, const void*) { redraw(); }

bool OX_RootView::mouseDown(const vec2* point, uint32_t) {
    OX_STD::print("OX_RootView::mouseDown");
    if (!point) return false;
    // Rounding the cell width down can leave a few units at the right that belong to no panel.
    // With ten panels, a width of 1005 gives cells of 100 and the last 5 units count as a miss.
    const float cell = std::floor(bounds.w / kPanels);
    const bool inBand = point->y >= bounds.y + bounds.h - 24 && point->y <= bounds.y + bounds.h;
    for (int32_t i = 0; inBand && i < kPanels; ++i) {
        const float left = bounds.x + static_cast<float>(i) * cell;
        // Both edges are included, so a point on a shared edge matches two cells; the loop stops
        // at the first, the left one.
        if (point->x >= left && point->x <= left + cell) {
            OX_STD::print("Yay: %s", kPanelTable[i].name);
            // The click takes the same route as a key press, so the panel's action lives in the
            // key handling and not here.
            if (viewMan) viewMan->handleKeyEvent(kPanelTable[i].key, 0);
            return false;
        }
    }
    send(0, kMsgStripMissed, 0, nullptr);
    return false;
}

bool OX_RootView::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    // With begin false the caller has already started a menu and will show it; this then only
    // appends entries and returns true.
    if (begin) {
        viewMan->beginMenu(this, point ? *point : vec2{}, kMenuTag);
        viewMan->addMenuItem(0, 0, "root", nullptr, 0, nullptr);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // For the switches below, 0x60000 marks the setting as on and 0x20000 as off; the picks from a
    // list use 0x60000 for the current entry and 0 for the others.
    viewMan->addMenuItem(0, command(1), "show Grid", nullptr, gridShown ? 0x60000 : 0x20000, nullptr);
    const int32_t spacing = viewMan->addSubMenu(0, "Grid Spacing", nullptr, false);
    // Static storage keeps the title pointers valid after this method returns. The longest title,
    // such as "32px", fits well within 8 bytes.
    static char spacingTitles[25][8];
    for (int32_t i = 0; i < 25; ++i) {
        std::snprintf(spacingTitles[i], sizeof spacingTitles[i], "%dpx", kSpacings[i]);
        // The data is the address of the spacing value itself, which the handler reads back
        // through the pointer. A grid spacing outside the table leaves no entry marked.
        viewMan->addMenuItem(spacing, command(2), spacingTitles[i], nullptr, kSpacings[i] == gridSpacing ? 0x60000 : 0,
                             const_cast<int32_t*>(&kSpacings[i]));
    }
    viewMan->addMenuItem(0, command(7), "Construction History", nullptr,
                         viewMan->getConstructionHistory() ? 0x60000 : 0x20000, nullptr);
    viewMan->addMenuItem(0, command(8), "Live Scale", nullptr, viewMan->getLiveScale() ? 0x60000 : 0x20000, nullptr);
    viewMan->addMenuItem(0, command(9), "First Click", nullptr, viewMan->getFirstClickEnabled() ? 0x60000 : 0x20000,
                         nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    const int32_t cloning = viewMan->addSubMenu(0, "Cloning", nullptr, false);
    for (int32_t i = 0; i < kCloningModes; ++i)
        viewMan->addMenuItem(cloning, command(6), cloningNames().names[i], nullptr,
                             i == viewMan->getCloningMode() ? 0x60000 : 0,
                             const_cast<char*>(cloningNames().names[i]));
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // Command 5 appears in both branches under different titles because it flips the edit mode;
    // saving is offered in edit mode only.
    if (viewMan->isEditMode()) {
        viewMan->addMenuItem(0, command(3), "save changes", nullptr, 0, nullptr);
        viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
        viewMan->addMenuItem(0, command(5), "check out", nullptr, 0, nullptr);
    } else {
        viewMan->addMenuItem(0, command(5), "back to edit", nullptr, 0, nullptr);
    }
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // These entries and the edit keys share command 10 and differ only in the key text they carry
    // as data.
    for (const KeyEntry& e : kPanelKeys)
        viewMan->addMenuItem(0, command(10), e.title, nullptr, 0, const_cast<char*>(e.key));
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    for (const KeyEntry& e : kEditKeys)
        viewMan->addMenuItem(0, command(10), e.title, nullptr, 0, const_cast<char*>(e.key));
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_RootView::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // The base class adds entries to the same menu, so only ids with 5 in the low half are decoded
    // here; the rest go to the base handler at the end.
    if (tag == kMenuTag && entry && (entry->id & 0xffff) == 5) {
        const int32_t k = entry->id >> 16;
        switch (k) {
            case 1:
                gridShown = gridShown ? 0 : 1;
                redraw();
                return true;
            case 2:
                if (entry->userData) gridSpacing = *static_cast<const int32_t*>(entry->userData);
                // A hidden grid looks the same at any spacing, so no redraw is needed then.
                if (gridShown) redraw();
                return true;
            case 3:
                if (viewMan) viewMan->saveSetup();
                return true;
            case 5:
                if (viewMan) viewMan->setEditMode(!viewMan->isEditMode());
                return true;
            case 6:
                for (int32_t i = 0; i < kCloningModes; ++i) {
                    // This compares addresses, not text: the entry must carry the very pointer
                    // from the static table that performEditMenu put there. A copy of the name
                    // would match no mode.
                    if (entry->userData == cloningNames().names[i]) {
                        OX_STD::print("cloning mode %s", cloningNames().names[i]);
                        if (viewMan) viewMan->setCloningMode(i);
                    }
                }
                redraw();
                return true;
            case 7:
                if (viewMan) viewMan->setConstructionHistory(!viewMan->getConstructionHistory());
                return true;
            case 8:
                if (viewMan) viewMan->setLiveScale(!viewMan->getLiveScale());
                return true;
            case 9:
                if (viewMan) viewMan->setFirstClickEnabled(!viewMan->getFirstClickEnabled());
                return true;
            case 10: {
                const char* key = static_cast<const char*>(entry->userData);
                send(0, kMsgKeyText, 0, entry->userData);
                if (key && std::strcmp(key, "i") == 0) OX_STD::print("fake inspector i pressed");
                return true;
            }
            default: return true;  // a k no entry carries
        }
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

void OX_RootView::drawEditOverlay(OX_Context* context) {
    if (!context || !isInEditMode()) return;
    // Insetting by half a unit puts the 1-unit stroke wholly inside the bounds, with its outer
    // side on their edge.
    const OX_Rect r{bounds.x + 0.5f, bounds.y + 0.5f, bounds.w - 1, bounds.h - 1};
    context->setColourComponents(0xe0e0e0ffu);
    context->fillRect(r);
    context->setColourComponents(0x0000ff60u);
    context->strokeRect(r, 1.0f);
}

void OX_RootView::drawOverlays(OX_Context* context) {
    OX_ViewControl::drawOverlays(context);
    // The spacing test also guards the divisions below against zero.
    if (!context || !gridShown || !isInEditMode() || gridSpacing <= 0) return;
    const float s = static_cast<float>(gridSpacing);
    const OX_Rect& r = bounds;
    // For a width of 96 and a spacing of 16 this gives 6 columns, so lines are drawn at 16, 32,
    // 48, 64 and 80, the one at 64 stronger.
    const int32_t columns = static_cast<int32_t>(r.w / s);
    const int32_t rows = static_cast<int32_t>(r.h / s);
    // The root's own edges get no line.
    for (int32_t i = 1; i < columns; ++i) {
        const float x = r.x + 0.5f + static_cast<float>(i) * s;
        context->setColourComponents(i % 4 == 0 ? kGridLineStrong : kGridLine);
        context->drawLine(vec2{x, r.y + 0.5f}, vec2{x, r.y + r.h + 0.5f}, 1.0f);
    }
    for (int32_t j = 1; j < rows; ++j) {
        const float y = r.y + 0.5f + static_cast<float>(j) * s;
        context->setColourComponents(j % 4 == 0 ? kGridLineStrong : kGridLine);
        context->drawLine(vec2{r.x + 0.5f, y}, vec2{r.x + r.w + 0.5f, y}, 1.0f);
    }
}

// Only the axes that snap are written to offset, so the caller must set it beforehand. The result
// is true when at least one axis snapped.
bool OX_RootView::snapToGrid(const vec2& point, vec2& offset) const {
    if (!gridShown || gridSpacing <= 0) return false;
    const float s = static_cast<float>(gridSpacing);
    bool snapped = false;
    // The remainder past the grid line on the zero side, with the sign of the coordinate. With a
    // spacing of 10, x = 42 leaves 2; if that is under kSnapDistance, the offset becomes -2 and
    // moves the point to 40.
    const float rx = point.x - std::trunc(point.x / s) * s;
    if (std::fabs(rx) < kSnapDistance) {
        offset.x = -rx;
        snapped = true;
    }
    const float ry = point.y - std::trunc(point.y / s) * s;
    if (std::fabs(ry) < kSnapDistance) {
        offset.y = -ry;
        snapped = true;
    }
    return snapped;
}
