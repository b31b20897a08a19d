// The colour view as a palette client: eight filter toggles and 256 colour
// cells drawn as swatches, the choices made on them, the palette the main
// editor places beside itself and the colour menu of a cell.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/skinedit/OX_View_ColourView.h"
#include "OX_View/Controls/skinedit/OX_View_Palette.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_RoundRect.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Indexed by filter id: setupPaletteEntries gives label i to entry i, so the order must follow the
// filter constants.
constexpr const char* kFilterLabels[] = {"Editable", "Default", "Full", "Alpha", "Single", "Gradient", "Mini", "Labels"};

// Byte-wise, case-folded, ascending.
bool nameLess(OX_Colour* a, OX_Colour* b) { return strcasecmp(a->getName(), b->getName()) < 0; }

// The look shared by the occupied colour cells: updatePaletteEntries gives sizePercent to the
// swatch and the other three values to the entry.
struct CellLayout {
    int32_t labelPosition;
    float sizePercent;
    int32_t columns, rows;
};

// By show labels and large cells.
CellLayout cellLayout(bool labels, bool large) {
    // With labels the swatch takes 60 or 70 percent instead of 95, which leaves room for the text
    // at the bottom, and the cell spans grow as well.
    if (labels) return large ? CellLayout{PaletteItem::Bottom, 70, 4, 4} : CellLayout{PaletteItem::Bottom, 60, 3, 2};
    return large ? CellLayout{PaletteItem::LabelDefault, 95, 3, 3} : CellLayout{PaletteItem::LabelDefault, 95, 2, 2};
}

}  // namespace

// Creates the entries once, from the constructor. Later calls only rewrite them in place, because
// the palette keeps pointers into this vector and growing it would leave them dangling.
void OX_View_ColourView::setupPaletteEntries() {
    groupNames = {"Filter", "Pick", "Edit"};
    entries.reserve(kFilterCount + kCellCount);
    const auto fresh = [this](int32_t id, int32_t group, const char* label) {
        PaletteItem e;
        e.id = id;
        e.group = group;
        e.setName(label);
        e.type = PaletteItem::Switch;  // checkable: drawn highlighted while checked
        entries.push_back(e);
    };
    // Filters take ids from 0 and colour cells ids from kFirstCell; the other methods tell the two
    // kinds apart by comparing an id with kFirstCell.
    for (int32_t i = 0; i < kFilterCount; ++i) fresh(i, 0, kFilterLabels[i]);
    char label[32];
    for (int32_t i = 0; i < kCellCount; ++i) {
        std::snprintf(label, sizeof label, "Colour %d", kFirstCell + i);
        fresh(kFirstCell + i, 1, label);
    }
    // Only empty pointers so far: a swatch is made when its cell is first filled.
    swatches.resize(kCellCount);
}

// Collects the registered colours that stand on their own, sorted by name; the menus and the
// palette cells are both built from it. Without a view manager or object host the result is empty.
std::vector<OX_Colour*> OX_View_ColourView::listedColours(bool editableOnly) {
    std::vector<OX_Colour*> out;
    OX_ObjectHost* host = viewMan ? viewMan->getObjectHost() : nullptr;
    for (int32_t i = 0; host && i < host->getCount(); ++i) {
        const OX_ObjectHost::Entry e = host->entryAt(i);
        // The mask is a cheap first test; the cast below then settles the type.
        if (e.object == this || !(e.mask & OX_GuiObject::kColourFlag)) continue;
        auto* colour = dynamic_cast<OX_Colour*>(e.object);
        // Gradient elements are left out because they are reached through their gradient.
        if (!colour || colour->isElementColour() || !colour->getStateBitA()) continue;
        if (editableOnly && !colour->isStateBitBClear()) continue;
        out.push_back(colour);
    }
    // Stable, so names that differ only in case keep the host's order and do not trade cells
    // between refreshes.
    std::stable_sort(out.begin(), out.end(), nameLess);
    return out;
}

// Rewrites the entries from the filters, the colour list and the edit colour. Filters act in two
// ways: the editable and default ones remove colours from the list before cells are handed out,
// while the kind and transparency ones hide a cell that its colour still occupies.
void OX_View_ColourView::updatePaletteEntries() {
    bool* f = filters;
    OX_STD::print("BOOLS: %d %d %d %d", f[kShowOpaque], f[kShowTransparent], f[kShowSingle], f[kShowGradient]);
    // A pair with both filters off restricts nothing, so its test is skipped further down.
    const bool transparencyFilter = f[kShowOpaque] || f[kShowTransparent];
    const bool kindFilter = f[kShowSingle] || f[kShowGradient];
    OX_Colour* black = viewMan ? viewMan->findColour("black") : nullptr;
    OX_Colour* white = viewMan ? viewMan->findColour("white") : nullptr;

    std::vector<OX_Colour*> colours = listedColours(false);
    // With only kShowDefault on, "default grey" stays and "orange" goes, and fixed colours go in
    // either case. With both filters off, fixed colours stay listed.
    if (f[kShowEditable] || f[kShowDefault]) {
        std::erase_if(colours, [f](OX_Colour* c) {
            if (!c->isStateBitBClear()) return true;
            return isDefaultGroupName(c->getName()) ? !f[kShowDefault] : !f[kShowEditable];
        });
    }
    const CellLayout layout = cellLayout(f[kShowLabels], f[kLargeCells]);

    // Counts through the colour list, so colours fill the cells in order without gaps. Colours
    // beyond kCellCount get no cell.
    size_t next = 0;
    for (PaletteItem& entry : entries) {
        if (entry.id < kFirstCell) {
            entry.visible = entry.enabled = 1;
            // This toggle is shown the other way round: its entry is checked while large cells are
            // off. onPaletteEntryChosen turns the value back.
            const bool checked = entry.id == kLargeCells ? !f[kLargeCells] : f[entry.id];
            entry.on = checked ? 1 : 0;
            continue;
        }
        const int32_t cell = entry.id - kFirstCell;
        if (cell >= kCellCount) continue;
        // More cells than colours: the remaining ones are hidden.
        if (next >= colours.size()) {
            entry.visible = entry.enabled = entry.on = 0;
            entry.showLabel = PaletteItem::LabelDefault;
            continue;
        }
        OX_Colour* colour = colours[next++];
        const bool checked = colour == editColour;
        entry.enabled = 1;
        // onPaletteEntryChosen and openColourItemMenu read the cell's colour back from dragObject,
        // so it must be an OX_Colour here.
        entry.dragObject = colour;
        entry.dragKind = "Colour";
        entry.draggable = 1;
        entry.mouseHandler = paletteMousing.get();
        entry.on = checked ? 1 : 0;
        entry.setName(colour->getName());

        std::unique_ptr<OX_ColourSwatch>& swatch = swatches[static_cast<size_t>(cell)];
        // Made on first use and then reused. The view owns the swatch; the entry's icon is a plain
        // pointer to it.
        if (!swatch) {
            swatch = std::make_unique<OX_ColourSwatch>(nullptr);
            swatch->top = 5.0f;
        }
        swatch->setColour(0, colour);
        // The frame is white round the edit colour and black round the others.
        swatch->setColour(1, checked ? white : black);
        // The frame is as wide as the smaller of border and half the square:
        // 2 pixels round the edit colour's cell, 1 round the others.
        swatch->setPixelSizes(checked ? 2.0f : 1.0f, 2.0f);
        swatch->size = layout.sizePercent;
        entry.icon = swatch.get();
        entry.showLabel = layout.labelPosition;
        entry.column = layout.columns;
        entry.row = layout.rows;

        bool shown = true;
        if (kindFilter) shown = colour->isGradient() ? f[kShowGradient] : f[kShowSingle];
        // Combined with the kind filter: with kShowGradient and kShowTransparent both on, only
        // translucent gradients are shown.
        if (transparencyFilter) {
            if (colour->isTranslucent(false))
                shown = shown && f[kShowTransparent];
            else
                shown = shown && f[kShowOpaque];
        }
        entry.visible = shown ? 1 : 0;
    }
}

// Receives a click on a cell or a filter toggle, told apart by the id.
void OX_View_ColourView::onPaletteEntryChosen(int32_t identifier, int32_t value, uint32_t) {
    if (identifier >= kFirstCell) {
        // Unchecking a cell is not a choice, so the edit colour stays.
        if (value <= 0) return;
        for (PaletteItem& entry : entries) {
            if (entry.id != identifier) continue;
            if (auto* colour = static_cast<OX_Colour*>(entry.dragObject)) {
                OX_STD::print("CLICKED inId %d Item %d Colour %s", identifier, entry.id, colour->getName());
                // setEditColour refreshes the palette itself, which moves the highlight to the new
                // cell, so no refresh follows here.
                setEditColour(colour);
            }
            break;
        }
        return;
    }
    OX_STD::print("inIdentifier %d inValue %d", identifier, value);
    // Ids outside the filter range stop here, before the switch and the refresh.
    if (identifier < 0 || identifier >= kFilterCount) return;
    OX_STD::print("F.has_value()");
    const bool on = value > 0;
    switch (identifier) {
        case kShowEditable: filters[kShowEditable] = on; break;
        case kShowDefault: filters[kShowDefault] = on; break;
        // Opaque and transparent exclude each other: switching one on clears the other, while
        // switching it off leaves the other alone, so both may be off. The single and gradient
        // pair below works the same way.
        case kShowOpaque:
            filters[kShowOpaque] = on;
            if (on) filters[kShowTransparent] = false;
            break;
        case kShowTransparent:
            filters[kShowTransparent] = on;
            if (on) filters[kShowOpaque] = false;
            break;
        case kShowSingle:
            filters[kShowSingle] = on;
            if (on) filters[kShowGradient] = false;
            break;
        case kShowGradient:
            filters[kShowGradient] = on;
            if (on) filters[kShowSingle] = false;
            break;
        // An unchecked entry, value 0, means large cells, matching the inverted display in
        // updatePaletteEntries.
        case kLargeCells: filters[kLargeCells] = value == 0; break;
        case kShowLabels: filters[kShowLabels] = on; break;
        default: break;
    }
    refreshPalette();
}

void OX_View_ColourView::createColourPalette(float x, float y, float width, float height) {
    OX_ViewControl* pane = getParentControl();
    // layoutMainEditor calls this on every refresh, so it must do nothing once a palette is there.
    if (palette || !pane || !viewMan) return;
    // A palette already present under this name also prevents a second one, even if it is not
    // connected to this view.
    if (OX_GuiObject::findSiblingByName(viewMan->getRootControl(), "*i*ColPalette")) return;
    auto* made = new OX_View_Palette(viewMan, OX_Rect{x, y, width, height});
    made->setShown(isShown(false), kAllLayers, true);
    made->setEditFlags(getEditFlags());
    pane->addSubControl(made, kAllLayers, true);
    static constexpr const char* kSlotColours[] = {"grey40", "trans black", "grey20", "invisible",
                                                   "grey60", "greyA0",      "trans white", "orange"};
    // The position of a name in the table is the palette's colour slot.
    for (int32_t slot = 0; slot < 8; ++slot) made->setColour(viewMan->findColour(kSlotColours[slot]), slot);
    static constexpr const char* kProperties[][2] = {
        {"Heading Height", "25.00"},      {"Label Font Size", "9.00"},   {"Label Inset Y", "3.00"},
        {"Integer Label Offset", "18.00"}, {"Default Cell Span X", "3"}, {"Default Cell Span Y", "2"},
        {"Cell Width", "18"},             {"Cell Height", "18"},         {"Margin X", "0.00"},
        {"Margin Y", "0.00"},             {"GraphicsPrefix", "iColPal_"},
    };
    for (const auto& property : kProperties) made->setProperty(property[0], 0, property[1]);
    // Connected last, once the colours and cell sizes are set.
    made->connectClient(this, true);
    // State bit B keeps the palette out of the saved GUI script.
    made->setStateBits(getStateBitA(), true, false);
}

// ---------------------------------------------------------------------------
// The colour menu of a cell

bool OX_View_ColourView::ColourPaletteMousing::wantsMouseDown(uint32_t modifiers, PaletteItem* item, vec2) {
    // Only a Control click on a colour cell is claimed; for other clicks the answer is false.
    return item && item->id >= kFirstCell && (modifiers & kModControl);
}

bool OX_View_ColourView::ColourPaletteMousing::handleMouseDown(vec2 point, uint32_t modifiers, PaletteItem* item) {
    return view && view->openColourItemMenu(point, modifiers, item);
}

bool OX_View_ColourView::openColourItemMenu(vec2 point, uint32_t modifiers, PaletteItem* item) {
    // A filter toggle has no colour, so it gets no menu.
    if (!item || item->id < kFirstCell || !(modifiers & kModControl) || !viewMan) return false;
    auto* colour = static_cast<OX_Colour*>(item->dragObject);
    if (!colour) {
        OX_STD::print("ugh, colour object not defined");
        return false;
    }
    OX_Menu::Menu menu(viewMan);
    menu.addAction("Copy Hex", true, nullptr, [this, colour] { copyHexColour(colour); });
    if (colour->isGradient()) {
        // A palette cell has no hovered element, so the menu lists them by number, starting with 0
        // for the gradient's own colour.
        const int32_t n = colour->getElementCount();
        for (int32_t i = 0; i < n; ++i) {
            OX_Colour* element = colour->getElement(i);
            menu.addAction("Paste Element " + std::to_string(i), true, nullptr,
                           [this, element] { pasteHexColour(element); });
        }
    } else {
        menu.addAction("Paste Hex", true, nullptr, [this, colour] { pasteHexColour(colour); });
    }
    // A fixed colour gets no Delete entry; deleteColour would ignore it anyway.
    if (colour->isStateBitBClear()) {
        menu.addSeparator();
        menu.addAction("Delete", true, nullptr, [this, colour] { deleteColour(colour); });
    }
    viewMan->popupMenu(point, modifiers, &menu);
    // The answer is false even after the menu was opened, and handleMouseDown passes it on.
    return false;
}
