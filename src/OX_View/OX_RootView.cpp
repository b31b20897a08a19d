/*
 * Draws the edit mode's background and grid, offers its menu and turns presses on the bottom strip
 * into panel keys. Menu entries carry a packed command id and often a pointer into the static
 * tables below; handleMenuItem unpacks both, so the menu builder and the handler must change
 * together. The grid, transform and clone-count settings are plain ints whose addresses
 * bindValueFields hands to the panels' value fields. Those addresses must be released before the
 * object goes, which is the destructor's job unless the view manager is going down as well.
 */
#include "OX_View/OX_RootView.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "OX_View/OX_EditValueField.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Context.h"

namespace {

const int32_t kFloatKinds[] = {1};
const int32_t kIntKinds[] = {0};
// The constructor passes the length of this table as the literal 6, so a listener added or removed
// here changes that number too.
const OX_PortType kListeners[] = {
    {0, "Gamma", 1, kFloatKinds},        {1, "FontGamma", 1, kFloatKinds},    {2, "FontWeight", 1, kFloatKinds},
    {3, "FontRenderer", 1, kFloatKinds}, {4, "FontFace", 1, kFloatKinds},     {5, "GridSize", 1, kIntKinds},
};

struct Panel {
    const char* name;
    // Character code given to handleKeyEvent when the cell is pressed; 103, for example, is the
    // letter g, which toggles the grid.
    int32_t key;
};
constexpr Panel kPanelTable[OX_RootView::kPanels] = {
    {"Toggle EditMode", 27}, {"Grid", 103},  {"ColourLab", 99}, {"ShapeLab", 115}, {"Inspector", 105},
    {"Display", 100},        {"XForm", 120}, {"TreeView", 116}, {"Cursors", 107},  {"GraphicsLab", 112},
};

// The cloning modes, in index order: the data of the "Cloning" entries is
// the name's address, so a chosen entry maps back to its index.
constexpr OX_String32 kCloningNames[OX_RootView::kCloningModes] = {
    "empty instance", "Param +1",  "Param +2",  "Param +3",  "Param +4",  "Param +5",
    "Param +6",       "Param +7",  "Param +8",  "Param +9",  "Param +10", "Param +11",
    "Param +12",      "Param +13", "Param +14", "Param +15", "Param +16", "next Module",
};

// The "Grid Spacing" entries, 8 to 32 pixels, ended by a record of value -1.
struct SpacingEntry {
    float value;
    char label[8];
};
// Menu entries keep pointers to these records, so the table needs static storage. Both
// gridSpacingCount and the menu loop walk it until the negative value, so the last record must
// stay last.
constexpr SpacingEntry kSpacings[] = {
    {8.0f, "8px"},   {9.0f, "9px"},   {10.0f, "10px"}, {11.0f, "11px"}, {12.0f, "12px"}, {13.0f, "13px"},
    {14.0f, "14px"}, {15.0f, "15px"}, {16.0f, "16px"}, {17.0f, "17px"}, {18.0f, "18px"}, {19.0f, "19px"},
    {20.0f, "20px"}, {21.0f, "21px"}, {22.0f, "22px"}, {23.0f, "23px"}, {24.0f, "24px"}, {25.0f, "25px"},
    {26.0f, "26px"}, {27.0f, "27px"}, {28.0f, "28px"}, {29.0f, "29px"}, {30.0f, "30px"}, {31.0f, "31px"},
    {32.0f, "32px"}, {-1.0f, ""},
};

struct KeyEntry {
    const char* title;
    const char* key;
};
const KeyEntry kPanelKeys[] = {{"Inspector", "i"}, {"ColurLab", "c"}, {"TreeView", "t"},
                               {"Transform", "x"}, {"ShapeLab", "s"}, {"Cursors", "k"}};
// Written as an array because the other keys are zero-ended texts and this one is a control
// character: code 8 followed by the ending zero.
const char kDeleteKey[] = {8, 0};
const KeyEntry kEditKeys[] = {{"Undo", "@u"}, {"Redo", "@r"}, {"Delete Selection", kDeleteKey}, {"+", "+"}, {"-", "-"}};

// Packs a command number into the upper 16 bits, over the low half that handleMenuItem compares
// with OX_EditMenuCmd_ControlSpecific. command(2) gives 0x20005, which is split again into 5 and
// 2.
constexpr int32_t command(int32_t k) { return (k << 16) | 5; }

// Grid lines: every fourth one stronger.
constexpr uint32_t kGridLine = 0xa080ff30u;
constexpr uint32_t kGridLineStrong = 0xa080ff80u;

// The array is static because the bound field gets its address and goes on using it after this
// call. The order matches gridShown: 0 is off, 1 is on.
const OX_String32* offOnNames() {
    static const OX_String32 names[2] = {"off", "on"};
    return names;
}


}  // namespace

OX_RootView::OX_RootView(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    initControl(0, 0, nullptr, 6, kListeners, 0, nullptr, 0, nullptr, false);
    editFlags |= kEditMode | kEditLocked | kEditNoResize | 0x400000u;
    container = true;
    setName("root");
}

OX_RootView::~OX_RootView() {
    // While the view manager tears down its whole tree the fields go too.
    if (viewMan && !viewMan->isTearingDownTree() && !viewMan->isDeleting()) releaseValueFields();
}

const char* OX_RootView::panelName(int32_t index) {
    return index >= 0 && index < kPanels ? kPanelTable[index].name : nullptr;
}

// An index outside the table gives 0 instead of a key code.
int32_t OX_RootView::panelKey(int32_t index) { return index >= 0 && index < kPanels ? kPanelTable[index].key : 0; }

const char* OX_RootView::cloningModeName(int32_t index) {
    return index >= 0 && index < kCloningModes ? kCloningNames[index] : nullptr;
}

const OX_String32* OX_RootView::cloningModeNames() { return kCloningNames; }

int32_t OX_RootView::gridSpacingCount() {
    int32_t n = 0;
    while (kSpacings[n].value >= 0.0f) ++n;
    return n;
}

// Position 0 gives 8 and position 24 gives 32; an index outside the table gives 0, which
// setGridSpacing ignores.
int32_t OX_RootView::gridSpacingValue(int32_t index) {
    return index >= 0 && index < gridSpacingCount() ? static_cast<int32_t>(kSpacings[index].value) : 0;
}

const char* OX_RootView::gridSpacingLabel(int32_t index) {
    return index >= 0 && index < gridSpacingCount() ? kSpacings[index].label : nullptr;
}

intptr_t OX_RootView::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // Outside edit mode the properties are written from here, and data must then be an open FILE
    // pointer.
    if (message == kMsgWriteProperties && !isInEditMode()) {
        outputProperties(static_cast<FILE*>(data));
        OX_STD::print("RootControl outputs properties anyway :-p");
    } else if (message == kMsgToggleGrid) {
        toggleGrid();
    } else if (message == kMsgBindFields) {
        bindValueFields();
    }
    // The base class sees every message, also the ones acted on above, and its answer is what the
    // sender gets.
    return OX_ViewControl::receive(sender, message, argument, data);
}

// The grid flips and repaints even without a status display; the label and the spacing text, such
// as "pix: 20", are extras that need one.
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

namespace {
// The edit panels' value fields that edit the root view's settings, and the
// view manager's clone-mode field, which the root view owns as well.
const char* const kValueFieldNames[] = {"*i*GridMenu", "*i*GridSwitch", "*i*TF_x",       "*i*TF_y",
                                        "*i*TF_w",     "*i*TF_h",       "*i*CloneArray", "*i*CloneMode"};
}  // namespace

void OX_RootView::bindValueFields() {
    // The fields hold addresses inside this root view: a new root view
    // (every GUI load makes one) binds them again.
    struct Field {
        int32_t* value;
        const char* label;
        const OX_String32* names;
        int32_t minimum, maximum;
    };
    // Entry i belongs to kValueFieldNames[i], so both lists must keep the same order. The
    // assertion below compares lengths and would not notice two swapped entries.
    const Field fields[] = {
        {&gridSpacing, "Grid px", nullptr, 8, 32},  {&gridShown, "show Grid", offOnNames(), 0, 1},
        {&transformX, nullptr, nullptr, -100, 100}, {&transformY, nullptr, nullptr, -100, 100},
        {&transformWidth, nullptr, nullptr, 25, 400}, {&transformHeight, nullptr, nullptr, 25, 400},
        {&cloneArrayCount, nullptr, nullptr, 2, 16},
    };
    // The one name more is the clone-mode field at the end of the list: this loop never binds it,
    // yet releaseValueFields looks it up too.
    static_assert(std::size(fields) + 1 == std::size(kValueFieldNames));
    for (size_t i = 0; i < std::size(fields); ++i) {
        const Field& f = fields[i];
        // A field that is not in the tree, or a control of another class under that name, gives
        // null and is skipped. That is why the binding is repeated when a panel opens.
        auto* field = dynamic_cast<OX_EditValueField*>(findSiblingByName(this, kValueFieldNames[i]));
        if (field) field->bindValue(this, f.label, f.value, f.names, f.minimum, f.maximum);
    }
}

void OX_RootView::releaseValueFields() {
    // Fields read their ints on every tick, and a GUI load deletes this
    // root view while panels outside it may live on.
    // By the time a replaced root view is deleted it has left its host, so
    // the fields are looked up from the top of the editor's tree.
    OX_GuiObject* top = viewMan ? viewMan->getRootControl() : nullptr;
    for (const char* name : kValueFieldNames) {
        // Each name is looked up from this control and from the top of the tree, so a field may be
        // reached twice. Passing this to releaseValue limits the release to bindings made by this
        // root view.
        for (OX_GuiObject* from : {static_cast<OX_GuiObject*>(this), top}) {
            if (auto* field = dynamic_cast<OX_EditValueField*>(from ? findSiblingByName(from, name) : nullptr))
                field->releaseValue(this);
        }
    }
}

// Slot and value are ignored: a change to any listened value repaints the whole control.
void OX_RootView::listenerValueChanged(int32_t, const void*) { redraw(); }

// The result is false whether or not a cell was hit; a miss is reported to the view manager by
// message instead. Without a point nothing is sent.
bool OX_RootView::mouseDown(const vec2* point, uint32_t) {
    OX_STD::print("OX_RootView::mouseDown");
    if (!point) return false;
    if (!pressStrip(*point)) send(0, kMsgStripMissed, 0, nullptr);
    return false;
}

// All four edges count as inside. For a root at y 0 with height 600 the band runs from 576 to 600.
bool OX_RootView::isInStrip(const vec2& point) const {
    return point.y >= bounds.y + bounds.h - kStripHeight && point.y <= bounds.y + bounds.h && point.x >= bounds.x &&
           point.x <= bounds.x + bounds.w;
}

bool OX_RootView::pressStrip(const vec2& point) {
    if (!isInStrip(point)) return false;
    // Rounding the cell width down can leave a rest at the right end. A width of 1005 gives cells
    // of 100, so a press at 1003 lies in the strip but hits no cell, and the function returns
    // false.
    const float cell = std::floor(bounds.w / kPanels);
    for (int32_t i = 0; i < kPanels; ++i) {
        const float left = bounds.x + static_cast<float>(i) * cell;
        // Both edges are inclusive and the loop runs from the left, so a press exactly on a shared
        // edge goes to the left cell.
        if (point.x >= left && point.x <= left + cell) {
            OX_STD::print("Yay: %s", kPanelTable[i].name);
            if (viewMan) viewMan->handleKeyEvent(kPanelTable[i].key, 0);
            return true;
        }
    }
    return false;
}

// With begin set this starts the menu and pops it up at the end; without it the entries are
// appended to a menu the caller has already begun, and showing it is left to the caller.
bool OX_RootView::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    if (begin) {
        viewMan->beginMenu(this, point ? *point : vec2{}, kEditMenuTag);
        viewMan->addMenuItem(0, 0, "root", nullptr, 0, nullptr);
    }
    // By now the menu has been begun, here or by the caller, so the base class is told to append
    // its entries.
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // Throughout this menu 0x60000 goes with a setting that is on or current. Switches that are
    // off get 0x20000, unchosen list entries 0.
    viewMan->addMenuItem(0, command(1), "show Grid", nullptr, gridShown ? 0x60000 : 0x20000, nullptr);
    const int32_t spacing = viewMan->addSubMenu(0, "Grid Spacing", nullptr, false);
    // The record itself travels as the entry's data, and handleMenuItem casts it back to
    // SpacingEntry. The const_cast only fits the parameter type; the handler just reads it.
    for (const SpacingEntry* e = kSpacings; e->value >= 0.0f; ++e)
        viewMan->addMenuItem(spacing, command(2), e->label, nullptr,
                             static_cast<int32_t>(e->value) == gridSpacing ? 0x60000 : 0,
                             const_cast<SpacingEntry*>(e));
    viewMan->addMenuItem(0, command(7), "Construction History", nullptr,
                         viewMan->getConstructionHistory() ? 0x60000 : 0x20000, nullptr);
    viewMan->addMenuItem(0, command(8), "Live Scale", nullptr, viewMan->getLiveScale() ? 0x60000 : 0x20000, nullptr);
    viewMan->addMenuItem(0, command(9), "First Click", nullptr, viewMan->getFirstClickEnabled() ? 0x60000 : 0x20000,
                         nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    const int32_t cloning = viewMan->addSubMenu(0, "Cloning", nullptr, false);
    for (int32_t i = 0; i < kCloningModes; ++i)
        viewMan->addMenuItem(cloning, command(6), kCloningNames[i], nullptr,
                             i == viewMan->getCloningMode() ? 0x60000 : 0, const_cast<char*>(kCloningNames[i]));
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // "check out" and "back to edit" share command 5, which flips the mode, so the label alone
    // depends on the current state.
    if (viewMan->isEditMode()) {
        viewMan->addMenuItem(0, command(3), "save changes", nullptr, 0, nullptr);
        viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
        viewMan->addMenuItem(0, command(5), "check out", nullptr, 0, nullptr);
    } else {
        viewMan->addMenuItem(0, command(5), "back to edit", nullptr, 0, nullptr);
    }
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // These entries and the editing keys below share command 10 and differ in the key text they
    // carry, so a new shortcut needs a table row but no new case.
    for (const KeyEntry& e : kPanelKeys)
        viewMan->addMenuItem(0, command(10), e.title, nullptr, 0, const_cast<char*>(e.key));
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    for (const KeyEntry& e : kEditKeys)
        viewMan->addMenuItem(0, command(10), e.title, nullptr, 0, const_cast<char*>(e.key));
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_RootView::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Index 0 counts as handled before the entry is looked at.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // Entries with another tag or another low half, such as those the base class appended, fall
    // through to its handler at the end.
    if (tag == kEditMenuTag && entry && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific) {
        const int32_t k = entry->id >> 16;
        switch (k) {
            case 1:
                gridShown = gridShown ? 0 : 1;
                redraw();
                return true;
            case 2:
                // An entry without data leaves the spacing as it was.
                if (entry->userData)
                    gridSpacing = static_cast<int32_t>(static_cast<const SpacingEntry*>(entry->userData)->value);
                // The spacing shows only in the grid lines, so a hidden grid needs no repaint.
                if (gridShown) redraw();
                return true;
            case 3:
                // A save that did not reach the disk must not pass silently.
                if (viewMan && !viewMan->saveSetup()) {
                    // The message names the save target, or the script path when the target is
                    // empty.
                    const std::string target = viewMan->getSaveTarget();
                    viewMan->showMessageBox("save changes",
                                            "could not write GUI script " +
                                                (target.empty() ? viewMan->getScriptPath() : target),
                                            0, 0);
                }
                return true;
            case 5:
                if (viewMan) viewMan->setEditMode(!viewMan->isEditMode());
                return true;
            case 6:
                for (int32_t i = 0; i < kCloningModes; ++i) {
                    // Addresses are compared, not texts, which works because the menu was given
                    // these very pointers. Copies of the names would match no mode.
                    if (entry->userData == kCloningNames[i]) {
                        OX_STD::print("cloning mode %s", kCloningNames[i]);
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
                // The view manager turns this text into a key press, so the entry takes the same
                // path as the keyboard. The comparison after it only writes a log line.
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
    // The half-unit inset puts the one-unit outline fully inside the bounds: at x 0 and width 800
    // its centre runs from 0.5 to 799.5.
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

// The two axes are tested separately and the offset is written only for one that snaps, so the
// caller should set both parts beforehand. Edit mode is not checked here, only that the grid is
// shown.
bool OX_RootView::snapToGrid(const vec2& point, vec2& offset) const {
    if (!gridShown || gridSpacing <= 0) return false;
    const float s = static_cast<float>(gridSpacing);
    bool snapped = false;
    // Distance past the grid line towards zero. With spacing 20, x 47 leaves 7 and gets offset -7,
    // landing on 40; 48 leaves 8 and stays, and 59 is not pulled up to 60. Truncation mirrors this
    // for negatives: -47 leaves -7 and moves to -40.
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
