// The skin editor's inspector panel for one control: rows of the editor's
// own GUI script, found by their fixed names, are bound to the control's
// colour slots, graphic slots, ports, name and properties; rows the script
// lacks are cloned from the last one, rows not needed are hidden, and each
// section is sized to its rows. Missing panel controls are skipped.
//
// Threads: GUI thread only.
#include <cstdio>
#include <functional>
#include <vector>

#include "OX_View/OX_PropertyPanelRow.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"

namespace {

// Used as row pitch, as row height and as the height of a section's header, so the sections only
// line up if the script's rows are this high too.
constexpr float kRowHeight = 20.0f;
// Rows are switched between these layer masks and not deleted, so they can be used again for the
// next control.
constexpr int32_t kShownLayer = 1, kHiddenLayer = 4;
constexpr int32_t kMsgShowColour = 108;
// Upper limits per section: slots beyond them get no row. kPropertyRows is also the size of the
// descriptor buffer.
constexpr int32_t kColourRows = 32, kGraphicRows = 32, kParameterRows = 64, kPropertyRows = 100;

// The flag test is what makes the static_cast valid, as the search can also hit objects that are
// not controls.
OX_ViewControl* findPanelControl(OX_ViewMan* vm, const char* name) {
    OX_ViewControl* root = vm ? vm->getRootControl() : nullptr;
    OX_GuiObject* hit = root ? OX_GuiObject::findSiblingByName(root, name) : nullptr;
    return hit && (hit->getFlags() & OX_ViewControl::kControlMask) ? static_cast<OX_ViewControl*>(hit) : nullptr;
}

OX_ViewControl* findNumbered(OX_ViewMan* vm, const char* format, int32_t n) {
    char name[40];
    std::snprintf(name, sizeof name, format, n);
    return findPanelControl(vm, name);
}

// Gives null for a control that is not an inspector row; callers then skip the binding but still
// show or hide the control.
OX_InspectorRow* asRow(OX_ViewControl* c) { return dynamic_cast<OX_InspectorRow*>(c); }

// A copy of `source` 20 pixels lower, named by `format` with n.
OX_ViewControl* cloneRow(OX_ViewControl* source, const char* format, int32_t n, float dy) {
    OX_ViewControl* copy = source->clone(0, nullptr, 0.0f, dy);
    if (!copy) return nullptr;
    char name[40];
    std::snprintf(name, sizeof name, format, n);
    // The copy needs its own number, or a lookup by name could not tell it from its source.
    copy->setName(name);
    return copy;
}

// Rows 0..count-1 of one slot section: bound to slots below `slots`, hidden
// and bound to none from there on, row 0 shown even without slots; missing
// rows below `slots` are cloned from the latest row. Returns the rows shown.
int32_t fillSlotRows(OX_ViewMan* vm, OX_ViewControl* control, const char* format, int32_t count, int32_t slots,
                     const std::function<void(OX_InspectorRow*, OX_ViewControl*, int32_t)>& bind) {
    // With slots = 3 and only rows 0 and 1 in the script, both are bound, row 2 is cloned from row
    // 1, and 3 is returned. With slots = 0 and a row 0 present, that row is shown unbound and 1 is
    // returned.
    int32_t shown = 0;
    OX_ViewControl* latest = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        OX_ViewControl* row = findNumbered(vm, format, i);
        if (row) {
            latest = row;
            if (i < slots || (i == 0 && slots == 0)) {
                if (OX_InspectorRow* r = asRow(row)) bind(r, i < slots ? control : nullptr, i);
                // Set on each pass, because the row may have been hidden for an earlier control
                // with fewer slots.
                row->setLayerMask(kShownLayer);
                ++shown;
            } else {
                // Unbinds the row as well as hiding it, so that it does not stay tied to a control
                // inspected earlier.
                if (OX_InspectorRow* r = asRow(row)) bind(r, nullptr, i);
                row->setLayerMask(kHiddenLayer);
            }
        } else if (i < slots && latest) {
            // Cloning the latest row puts each copy one step below the previous one. If no row has
            // been found yet there is nothing to copy, and the slot goes without a row.
            if (OX_ViewControl* copy = cloneRow(latest, format, i, kRowHeight)) {
                latest = copy;
                if (OX_InspectorRow* r = asRow(copy)) bind(r, control, i);
                ++shown;
            }
        }
    }
    return shown;
}

}  // namespace

// Fills the whole inspector for this control, not just its colours. Each section is bound first
// and laid out afterwards, because its height depends on how many rows ended up shown.
void OX_ViewControl::buildColourRider() {
    OX_ViewMan* vm = viewMan;
    if (!vm) return;

    // Colours: rows and their swatches.
    const int32_t colours = getNumColours();
    const int32_t colourRows =
        fillSlotRows(vm, this, "*i*CtrlColour%d", kColourRows, colours,
                     [](OX_InspectorRow* r, OX_ViewControl* c, int32_t i) { r->bindColourSlot(c, i); });
    OX_ViewControl* latestSwatch = nullptr;
    for (int32_t i = 0; i < kColourRows; ++i) {
        // Swatch names count from 1 while colour slots count from 0, so slot 0 belongs to
        // "*i*Ctrl_Co1".
        OX_ViewControl* swatch = findNumbered(vm, "*i*Ctrl_Co%d", i + 1);
        if (swatch) {
            latestSwatch = swatch;
            // A swatch beyond the last colour is sent null before it is hidden, so it holds no
            // colour pointer from another control.
            swatch->receive(this, kMsgShowColour, i, i < colours ? getColour(i) : nullptr);
            swatch->setLayerMask(i < colours ? kShownLayer : kHiddenLayer);
        } else if (i < colours && latestSwatch) {
            if (OX_ViewControl* copy = cloneRow(latestSwatch, "*i*Ctrl_Co%d", i + 1, kRowHeight)) {
                latestSwatch = copy;
                copy->receive(this, kMsgShowColour, i, getColour(i));
            }
        }
    }
    layoutInspectorSection(findPanelControl(vm, "*i*ColoursRider"), findPanelControl(vm, "*i*CtrlColours"),
                           colourRows);

    const int32_t graphicRows =
        fillSlotRows(vm, this, "*i*CtrlGraphic%d", kGraphicRows, getNumGraphics(),
                     [](OX_InspectorRow* r, OX_ViewControl* c, int32_t i) { r->bindGraphicSlot(c, i); });
    layoutInspectorSection(findPanelControl(vm, "*i*GraphicsRider"), findPanelControl(vm, "*i*CtrlGraphics"),
                           graphicRows);

    const int32_t portRows = fillSlotRows(vm, this, "*i*CtrlParam%d", kParameterRows, getNumPorts(),
                                          [](OX_InspectorRow* r, OX_ViewControl* c, int32_t i) { r->bindPort(c, i); });
    layoutInspectorSection(findPanelControl(vm, "*i*ParamsRider"), findPanelControl(vm, "*i*CtrlParams"), portRows);

    // The control itself: its name, then one row per property.
    OX_ViewControl* rider = findPanelControl(vm, "*i*CtrlRider");
    OX_ViewControl* props = findPanelControl(vm, "*i*CtrlProps");
    OX_ViewControl* nameRow = findPanelControl(vm, "*i*CtrlName");
    // The name row is also the source for cloned property rows, so without it the section is
    // reduced to no rows.
    if (!nameRow) {
        layoutInspectorSection(rider, props, 0);
        return;
    }
    if (OX_InspectorRow* r = asRow(nameRow)) r->bindName(this, const_cast<char*>(getName()), 32, "Control");
    nameRow->setLayerMask(kShownLayer);
    std::vector<OX_PropertyDescriptor> descriptors(kPropertyRows);
    // The call is given no capacity, so an implementation must write at most kPropertyRows
    // descriptors. The clamps below only limit how many are read.
    int32_t count = getPropertyDescriptors(descriptors.data());
    if (count > kPropertyRows) count = kPropertyRows;
    if (count < 0) count = 0;
    for (int32_t j = 0; j < count; ++j) {
        OX_ViewControl* row = findNumbered(vm, "*i*CtrlProperty%d", j);
        if (!row) {
            OX_STD::print("creating clone for props!");
            // Property rows are cloned from the name row, not from the latest row, so the offset
            // grows with j: property 0 sits 20 below the name and property 2 sits 60 below. A
            // failed clone therefore does not shift later ones.
            row = cloneRow(nameRow, "*i*CtrlProperty%d", j, kRowHeight * static_cast<float>(j + 1));
            if (!row) continue;
        }
        row->setLayerMask(kShownLayer);
        if (OX_InspectorRow* r = asRow(row)) r->bindProperty(this, descriptors[j]);
    }
    // Hides rows left over from a control with more properties. With 3 needed and 8 present, rows
    // 3 to 7 are hidden and the loop ends at the missing row 8, which relies on the numbers having
    // no gaps.
    for (int32_t j = count; j < kPropertyRows; ++j) {
        OX_ViewControl* row = findNumbered(vm, "*i*CtrlProperty%d", j);
        if (!row) break;
        row->setLayerMask(kHiddenLayer);
    }
    // The extra row is the name row above the properties.
    layoutInspectorSection(rider, props, count + 1);
}

// Sizes a section's content to its rows and places it right under the header. Without content
// nothing is done; without a header the content is still sized but not moved.
void OX_ViewControl::layoutInspectorSection(OX_ViewControl* header, OX_ViewControl* content, int32_t rows) {
    if (!content) return;
    const char* item = content->getItemName(content->getCurrentItem());
    // Only an item named exactly "-" counts as collapsed; a longer name that starts with a dash
    // does not.
    const bool collapsed = item && item[0] == '-' && item[1] == 0;
    auto setHeight = [](OX_ViewControl* c, float h) {
        c->redraw();
        // The call takes a change in height, hence the difference from the current one. Redrawing
        // before and after covers both the old and the new area when the control shrinks or grows.
        c->moveAndResizeBy(false, 0, 0, 0, h - c->getRect()->h);
        c->redraw();
    };
    setHeight(content, kRowHeight * static_cast<float>(rows));
    if (!header) {
        OX_STD::print("Rider NULL");
        return;
    }
    if (header->getCurrentItem() == 1) {
        setHeight(header, kRowHeight);
    } else {
        // An open header spans its own row plus the content: 3 rows give 80, while a collapsed one
        // stays at 20.
        setHeight(header, collapsed ? kRowHeight : kRowHeight * static_cast<float>(rows) + kRowHeight);
        if (header->isShown(true)) content->setShown(true, kAllLayers, false);
    }
    // The content's top belongs one row below the header's top. With the header at 100 and the
    // content at 150 the offset is -30, which brings the content to 120.
    const float offset = header->getRect()->y + kRowHeight - content->getRect()->y;
    if (offset != 0.0f) content->setPosition(false, false, 0.0f, offset);
}
