/*
 * Shows a row or column of cells and switches attached panes to the layer of the cell that is
 * clicked. Slot 0 of clientPanes leads: item count, current item and names are read from it, and
 * the other panes follow. A click or wheel turn goes through selectEverywhere, which selects in
 * the panes and then reports firstValue plus the index to a bound parameter; setParameterValue
 * carries values the other way. With no pane attached, the cells stand for the values of the
 * integer parameter. A default layer can be stored by name in the preferences and restored later.
 */
#include "OX_View/Controls/value/OX_View_LayerSelector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

namespace MF = platform::x11::MenuFlag;

const int32_t kLayerSelectorIntegerKinds[] = {0};
const OX_PortType kLayerSelectorPorts[] = {{0, "integer", 1, kLayerSelectorIntegerKinds}};
const OX_String32 kLayerSelectorColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const OX_String32 kLayerSelectorGraphics[] = {"SelectorBackground", "SelectorForeGround"};
// Indices into kLayerSelectorColours, so both lists must keep the same order.
enum : int32_t { kLayerSelectorBackground = 0, kLayerSelectorBorder = 1, kLayerSelectorText = 2, kLayerSelectorBackgroundHilite = 3, kLayerSelectorTextHilite = 4 };
constexpr int32_t kMsgAttachablePane = 16;

}  // namespace

OX_View_LayerSelector::OX_View_LayerSelector(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("LayerSelector");
    factory = &OX_View_LayerSelector::create;
    // The counts 1, 5 and 2 are the lengths of the port, colour and graphic tables.
    initControl(0, 1, kLayerSelectorPorts, 0, nullptr, 5, kLayerSelectorColours, 2, kLayerSelectorGraphics, false);
}

OX_ViewControl* OX_View_LayerSelector::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_LayerSelector(owner, rect);
}

int32_t OX_View_LayerSelector::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    out[0] = boolRow("throughMidiLearn", &throughMidiLearn, false);
    out[1] = boolRow("alwaysSyncToPrefs", &alwaysSyncToPrefs, false);
    return 2;
}

bool OX_View_LayerSelector::boundToParameter() { return numPorts > 0 && ports[0].parameter; }

// ---------------------------------------------------------------------------
// Port and value

void OX_View_LayerSelector::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // A null parameter leaves names and range as they were. A parameter that isn't an integer
    // clears the names but keeps the old range.
    if (port == 0 && parameter) {
        valueNames.clear();
        if (parameter->baseKind() == ParamInfo::kInteger) {
            firstValue = parameter->minValue;
            lastValue = parameter->maxValue;
            defaultValue = parameter->defaultValue;
            layerRange = false;
            // A minimum and default of -1 mark -1 as a value outside the layers. The first cell is
            // then 0, and layerRange makes setParameterValue answer -1 with the stored default
            // view. A range of -1 to 3 thus gives four cells, 0 to 3.
            if (firstValue == -1 && defaultValue == -1) {
                firstValue = 0;
                layerRange = true;
            }
            OX_View_Interface* vi = viewInterface();
            // Computed in double so that a very wide range doesn't overflow. Both ends count, so 0
            // to 3 has a span of 4.
            const double span = static_cast<double>(lastValue) - static_cast<double>(firstValue) + 1;
            if (span > kMaxValueNames)
                OX_STD::print("%s: parameter %d has %.0f values; only the first %d are named", name,
                              parameter->ParamID, span, kMaxValueNames);
            // Names are stored from firstValue upward, so the name of a value sits at value -
            // firstValue. Without a view interface the list stays empty and draw() shows no cells
            // for the parameter.
            for (int32_t i = static_cast<int32_t>(firstValue);
                 vi && i <= lastValue && static_cast<int32_t>(valueNames.size()) < kMaxValueNames; ++i) {
                const OX_ValueString text = vi->valueToText(parameter->ParamID, OX_ParamValue::fromInt(i), 0);
                std::array<char, 32> entry{};
                OX_STD::Strcpy32(entry.data(), text.value);
                valueNames.push_back(entry);
            }
        }
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_LayerSelector::setParameterValue(int32_t port, const void* v) {
    // A null pointer counts as 0.
    value = v ? *static_cast<const float*>(v) : 0.0f;
    OX_ViewControl::setParameterValue(port, v);
    // The value -1 asks for the stored default view. If its layer is found, selectLayerByName has
    // already sent the real value and the rest is skipped. If not, -1 gives index -1 below, which
    // is rejected, and the panes stay where they are.
    if (boundToParameter() && layerRange && value == -1) {
        const char* stored = viewMan ? viewMan->getPreferenceValue(name, "default", 0) : nullptr;
        if (stored) {
            OX_STD::print("OX_View_LayerSelector %s set to %s", name, stored);
            if (selectLayerByName(stored) && clientPanes[0]) return;
        }
    }
    if (OX_ViewControl* pane = clientPanes[0]) {
        const int32_t count = pane->getNumItems(), current = pane->getCurrentItem();
        // Rounds to the nearest layer counted from firstValue: with a first value of 1, the value
        // 3 gives index 2.
        const int32_t index = static_cast<int32_t>(std::floor(value - firstValue + 0.5f));
        // Only the leading pane is compared. When selectEverywhere has already switched it, a
        // value coming back from the parameter selects nothing a second time.
        if (index != current && index >= 0 && index < count) {
            OX_STD::print("%s sets pane to layer %d", name, index);
            for (OX_ViewControl* p : clientPanes)
                if (p) p->selectItem(index);
        }
    }
}

// Searches the leading pane only, and the first match wins when names repeat. False means there
// was no pane, no name or no match, and nothing was changed.
bool OX_View_LayerSelector::selectLayerByName(const char* layerName) {
    OX_ViewControl* pane = clientPanes[0];
    if (!pane || !layerName) return false;
    const int32_t count = pane->getNumItems();
    for (int32_t i = 0; i < count; ++i) {
        const char* n = pane->getItemName(i);
        if (n && std::strcmp(n, layerName) == 0) {
            // With layerRange set, firstValue is 0, so this can't be -1 and can't lead back into
            // the lookup of the stored view.
            const float v = firstValue + static_cast<float>(i);
            OX_STD::print("%s set by name to %s", name, layerName);
            ParameterValueSet(0, &v);
            // Unbound, the port is not there to carry the value to the panes.
            if (!boundToParameter()) setParameterValue(0, &v);
            return true;
        }
    }
    return false;
}

void OX_View_LayerSelector::attachPane(OX_ViewControl* control, int32_t position) {
    // Once slot 0 is filled, an explicit position stores the pane directly, without toggling,
    // selecting a layer or redrawing. With slot 0 empty, the position is ignored and the code
    // below uses the first free slot.
    if (position >= 1 && position < kMaxClientPanes && clientPanes[0]) {
        clientPanes[position] = control;
        return;
    }
    // Null clears all slots, and a pane already attached is removed; both count as toggled and end
    // early. Only a pane that wasn't attached gets a slot, and when none is free it is dropped.
    bool toggled = !control;
    if (!control) {
        std::fill(std::begin(clientPanes), std::end(clientPanes), nullptr);
    } else {
        for (OX_ViewControl*& p : clientPanes)
            if (p == control) {
                p = nullptr;
                toggled = true;
            }
    }
    if (toggled) {
        redraw();
        return;
    }
    OX_ViewControl** slot = std::find(std::begin(clientPanes), std::end(clientPanes), nullptr);
    if (slot != std::end(clientPanes)) {
        *slot = control;
        // A newly attached pane is switched to the layer the parameter stands for, so it doesn't
        // wait for the next value change. The leading pane's item count decides whether that layer
        // exists.
        if (clientPanes[0] && boundToParameter()) {
            const int32_t count = clientPanes[0]->getNumItems(), current = control->getCurrentItem();
            const int32_t index = static_cast<int32_t>(value - firstValue + 0.5f);
            if (index != current && index >= 0 && index < count) control->selectItem(index);
        }
    }
    redraw();
}

// ---------------------------------------------------------------------------
// Preferences

void OX_View_LayerSelector::storeDefaultView() {
    // The layer is stored by name rather than by index, so the choice survives a change in the
    // order of layers. It is filed under this control's name, so a renamed control no longer finds
    // it.
    OX_ViewControl* pane = clientPanes[0];
    if (!pane || !viewMan) return;
    const char* layerName = pane->getItemName(pane->getCurrentItem());
    if (layerName) viewMan->setPreference(name, "default", layerName, 0, 1, true);
}

// If the stored name matches none of the leading pane's layers, the current layer stays.
void OX_View_LayerSelector::restoreDefaultView() {
    const char* stored = viewMan ? viewMan->getPreferenceValue(name, "default", 0) : nullptr;
    if (stored) selectLayerByName(stored);
}

// ---------------------------------------------------------------------------
// Mouse

void OX_View_LayerSelector::selectEverywhere(int32_t index) {
    // Turns a layer index back into a parameter value, the reverse of the subtraction in
    // setParameterValue. With no panes attached nothing is sent, which is why mouseDown sends the
    // value itself in that case.
    const float v = firstValue + static_cast<float>(index);
    for (OX_ViewControl* p : clientPanes) {
        if (!p) continue;
        p->selectItem(index);
        if (boundToParameter()) ParameterValueSet(0, &v);
    }
}

bool OX_View_LayerSelector::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    // The cells start one unit inside the edge on both sides: an x of 10 and a width of 102 give a
    // start of 11 and a length of 100.
    const float start = vertical ? bounds.y + 1 : bounds.x + 1;
    const float length = vertical ? bounds.h - 2 : bounds.w - 2;
    const float coordinate = vertical ? point->y : point->x;
    OX_ViewControl* pane = clientPanes[0];
    // Without a pane the click chooses a parameter value directly, and the modifiers have no
    // effect.
    if (!pane) {
        if (!boundToParameter() || length <= 0) return false;
        int32_t n = static_cast<int32_t>(lastValue - firstValue + 1);
        // The selected cell isn't shown when skipSelected is on, so the length is shared by one
        // cell fewer. Cells from the selected one onward then move up by one: with five values and
        // the third selected, a click on the third visible cell gives 2, which becomes 3.
        if (skipSelected && n > 1) --n;
        int32_t cell = static_cast<int32_t>(static_cast<float>(n) * (coordinate - start) / length);
        if (skipSelected && cell >= static_cast<int32_t>(value - firstValue)) ++cell;
        // Keeps a click on the outer edge from giving a value outside the range.
        const float v = std::clamp(firstValue + static_cast<float>(cell), firstValue, lastValue);
        ParameterValueSet(0, &v);
        return false;
    }
    // The default view can be set by hand only where nothing else decides the layer: not with a
    // real parameter, and not with alwaysSyncToPrefs, which stores each click anyway.
    if ((modifiers & kModControl) && !boundToRealParameter() && !alwaysSyncToPrefs) {
        if (!viewMan) return false;
        OX_Menu::Menu menu(viewMan, 0);
        OX_ViewMan* vm = viewMan;
        const int32_t instance = getInstanceId();
        // The action looks the control up by instance id when chosen, so it does nothing if the
        // control is gone by then.
        menu.addSimpleAction("Set as Default View", [vm, instance] {
            if (auto* s = dynamic_cast<OX_View_LayerSelector*>(vm->findControlByInstanceId(instance)))
                s->storeDefaultView();
        });
        viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
        return false;
    }
    const int32_t count = pane->getNumItems(), current = pane->getCurrentItem();
    const int32_t n = skipSelected && count > 1 ? count - 1 : count;
    // The length test prevents a division by zero in the next step. The first test also stops a
    // pane with no items whose current item is 0.
    if (count == current || length <= 0) return false;
    int32_t index = static_cast<int32_t>(static_cast<float>(n) * (coordinate - start) / length);
    if (skipSelected && index >= current) ++index;
    if (index >= 0 && index < count) {
        selectEverywhere(index);
        // Comes after the selection because storeDefaultView reads the pane's current item.
        if (alwaysSyncToPrefs) storeDefaultView();
    }
    return false;
}

void OX_View_LayerSelector::mouseWheel(int32_t amount, uint32_t) {
    OX_ViewControl* pane = clientPanes[0];
    if (!scrolling || !pane) return;
    const int32_t count = pane->getNumItems(), current = pane->getCurrentItem();
    // The wheel wraps around: with five layers, going up from 4 leads to 0 and going down from 0
    // leads to 4. For a pane without items, stepping down leaves -1, which the last check rejects.
    int32_t next = amount > 0 ? current + 1 : current - 1;
    if (next >= count) next = 0;
    if (next < 0) next = count - 1;
    if (count == current || next < 0 || next >= count) return;
    selectEverywhere(next);
}

// ---------------------------------------------------------------------------
// Messages and menus

intptr_t OX_View_LayerSelector::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        case kMsgPreferencesReloaded:
            if (clientPanes[0]) {
                // With a count of 0, or no data, the default view is restored unless a real
                // parameter decides the layer. With any other count, alwaysSyncToPrefs must be on
                // as well.
                const int32_t openings = data ? *static_cast<const int32_t*>(data) : 0;
                const bool restore = openings == 0 ? !boundToRealParameter()
                                                   : (alwaysSyncToPrefs && !boundToRealParameter());
                if (restore) restoreDefaultView();
            }
            break;
        case kMsgItemSelected:
            // Only the leading pane matters here, since draw() takes the highlighted cell from it.
            if (sender && sender == clientPanes[0]) redraw();
            break;
        case kMsgControlDeleted:
            // The panes are not owned: a deleted one leaves its position.
            for (OX_ViewControl*& p : clientPanes)
                if (p && static_cast<OX_Object*>(p) == sender) p = nullptr;
            break;
        default:
            break;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

bool OX_View_LayerSelector::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    // Only the call that begins the menu also pops it up at the end. Otherwise the items are added
    // to the caller's menu and the result is true.
    if (begin) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
    const int32_t panes = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    send(OX_ViewMan::kGuiMask, kMsgListPagedContainers, panes, clientPanes);
    viewMan->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
    // The argument goes into the upper half of the item id and the 5 into the lower half, so
    // "scrolling" becomes 3 * 65536 + 5 = 196613. The numbers must match those tested in
    // handleMenuItem.
    const struct {
        int32_t argument;
        const char* title;
        bool on;
    } toggles[] = {{3, "scrolling", scrolling}, {2, "vertical", vertical}, {1, "skip selected", skipSelected}};
    for (const auto& t : toggles)
        viewMan->addMenuItem(0, t.argument * 65536 + 5, t.title, nullptr, MF::Checkable | (t.on ? MF::Checked : 0u),
                             nullptr);
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_LayerSelector::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Index 0 is treated as handled, so it never reaches the base class.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag == kEditMenuTag && entry) {
        // Splits the id that performEditMenu packed: 131077 gives kind 5 and argument 2, which
        // flips `vertical`.
        const int32_t kind = entry->id & 0xffff, argument = (entry->id >> 16) & 0xffff;
        if (kind == 5) {
            if (argument == 1) skipSelected = !skipSelected;
            if (argument == 2) vertical = !vertical;
            if (argument == 3) scrolling = !scrolling;
            redraw();
            return true;
        }
        if (kind == kMsgAttachablePane) {
            auto* pane = static_cast<OX_ViewControl*>(entry->userData);
            // Position -1 makes attachPane toggle, so choosing an attached pane again detaches it.
            if (pane) attachPane(pane, -1);
            return true;
        }
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_LayerSelector::draw(OX_Context* context) {
    if (!context) return;
    OX_ViewControl* pane = clientPanes[0];
    if (OX_Graphic* g = numGraphics > 0 ? graphics[0] : nullptr) g->drawScaled(context, bounds, 1.0f);
    if (OX_Colour* c = getColour(kLayerSelectorBackground)) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    context->setFontSize(9.0f);
    int32_t count = 0, current = 0;
    // The leading pane supplies the cells if there is one, otherwise the parameter's range does.
    // With neither a pane nor names the count stays 0 and no cells are drawn.
    if (pane) {
        count = pane->getNumItems();
        current = pane->getCurrentItem();
    } else if (!valueNames.empty()) {
        count = static_cast<int32_t>(lastValue - firstValue + 1);
        current = static_cast<int32_t>(value - firstValue);
    }
    OX_Colour* border = getColour(kLayerSelectorBorder);
    // The border colour controls the whole cell part: without it neither cells nor labels are
    // drawn.
    if (border) {
        const OX_Rect inner{bounds.x + 1.5f, bounds.y + 1.5f, bounds.w - 3, bounds.h - 3};
        context->setColour(border);
        context->strokeRect(inner, 1.0f);
        const int32_t n = skipSelected && count > 1 ? count - 1 : count;
        if (n >= 1) {
            // The cells that are shown fill the full length: 200 units with five layers and the
            // selected one skipped give four cells of 50.
            const float cell = (vertical ? inner.h : inner.w) / static_cast<float>(n);
            OX_Colour* hilite = getColour(kLayerSelectorBackgroundHilite);
            OX_Colour* text = getColour(kLayerSelectorText);
            OX_Colour* textHilite = getColour(kLayerSelectorTextHilite);
            float at = vertical ? inner.y : inner.x;
            for (int32_t i = 0; i < count; ++i) {
                // Leaves before `at` is advanced, so the skipped layer leaves no gap.
                if (i == current && skipSelected) continue;
                const OX_Rect r = vertical ? OX_Rect{inner.x, at, inner.w, cell} : OX_Rect{at, inner.y, cell, inner.h};
                if (i == current) {
                    if (hilite) context->setColour(hilite);
                    context->fillRect(r);
                    // The border colour is set again after each fill and label because the
                    // dividing line below is drawn with the context's current colour.
                    context->setColour(border);
                }
                if (text) {
                    context->setColour(i == current && textHilite ? textHilite : text);
                    // Names exist only up to kMaxValueNames, so cells beyond that get an empty
                    // label.
                    const char* label = pane ? pane->getItemName(i)
                                             : (i < static_cast<int32_t>(valueNames.size()) ? valueNames[static_cast<size_t>(i)].data() : "");
                    if (label) context->drawText(label, OX_Rect{r.x, r.y - 2, r.w, r.h}, 1, 1);
                    context->setColour(border);
                }
                const vec2 end = vertical ? vec2{r.x + r.w, r.y} : vec2{r.x, r.y + r.h};
                context->drawLine(vec2{r.x, r.y}, end, 1.0f);
                at += cell;
            }
        }
    }
    if (OX_Graphic* g = numGraphics > 1 ? graphics[1] : nullptr) {
        // The foreground's frame runs from 0 at the first layer to 1 at the last: layer 2 of five
        // gives 2 / 4 = 0.5. Taking at least 2 as the count avoids dividing by zero with a single
        // layer. With neither pane nor parameter it stays in the middle.
        float position = 0.5f;
        if (pane) {
            position = static_cast<float>(current) / static_cast<float>(std::max(count, 2) - 1);
        } else if (boundToParameter()) {
            const int32_t span = static_cast<int32_t>(lastValue - firstValue + 1);
            position = static_cast<float>(static_cast<int32_t>(value - firstValue)) /
                       static_cast<float>(std::max(span, 2) - 1);
        }
        g->drawScaled(context, bounds, position);
    }
}

// ---------------------------------------------------------------------------
// Script

void OX_View_LayerSelector::outputProperties(FILE* file) {
    OX_ViewControl::outputProperties(file);
    if (!file) return;
    // Slot 0 is written first, because attachPane honours the higher ids only once slot 0 is
    // filled.
    for (int32_t k = 0; k < kMaxClientPanes; ++k)
        if (clientPanes[k])
            std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='%d' value='%s'", name, k,
                         clientPanes[k]->getName());
    // The flags are written only when they are on. The id in these lines has no effect on reading,
    // as setProperty tests it for "clientpane" alone.
    if (skipSelected) std::fprintf(file, "\nPROPERTY control='%s' name='skipselected' id='1' value='yes'", name);
    if (vertical) std::fprintf(file, "\nPROPERTY control='%s' name='vertical' id='1' value='yes'", name);
    if (scrolling) std::fprintf(file, "\nPROPERTY control='%s' name='scrolling' id='1' value='yes'", name);
    // Written once more after the descriptor's "YES": the reader takes only
    // "yes", so the later line is the one that sets the flag.
    if (throughMidiLearn)
        std::fprintf(file, "\nPROPERTY control='%s' name='throughMidiLearn' id='0' value='yes'", name);
}

void OX_View_LayerSelector::setProperty(const char* property, int32_t id, const char* v) {
    OX_ViewControl::setProperty(property, id, v);
    if (!property || !v) return;
    const auto is = [property](const char* n) { return std::strcmp(property, n) == 0; };
    // Only the exact lower-case "yes" turns a flag on; any other text turns it off.
    const bool yes = std::strcmp(v, "yes") == 0;
    if (is("clientpane")) {
        if (id < 0 || id >= kMaxClientPanes) return;
        OX_GuiObject* root = viewMan ? static_cast<OX_GuiObject*>(viewMan->getRootControl()) : nullptr;
        // The pane is searched by name at once, so it must exist before this line is read. Objects
        // without the control flag are turned down before the cast, and the message below reports
        // them like a missing pane.
        OX_GuiObject* found = root ? OX_GuiObject::findSiblingByName(root, v) : nullptr;
        if (found && (found->getFlags() & kControlMask))
            attachPane(static_cast<OX_ViewControl*>(found), id);
        else
            OX_STD::print("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", name, v);
    } else if (is("skipselected")) {
        skipSelected = yes;
    } else if (is("vertical")) {
        vertical = yes;
    } else if (is("scrolling")) {
        scrolling = yes;
    } else if (is("throughMidiLearn")) {
        throughMidiLearn = yes ? 1 : 0;
    }
}
