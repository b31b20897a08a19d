/*
 * Shows one editable value of another control, such as a number, a colour or graphic slot, a
 * port's parameter, a text buffer, one colour component, an item or a property, and changes it by
 * mouse, wheel or menu. A binding method first calls unbind(), then sets the mode and the pointers
 * on which the rest of the code switches. Edits go through commitValue(), which clamps, writes
 * through the bound pointer and tells the target. In the other direction, timer() polls the bound
 * data and redraws when it differs from what is shown. The target is not owned, so its deletion
 * message must reach receive() before the pointers are used again. Copied colours are shared by
 * the fields of the process.
 */
#include "OX_View/Controls/skinedit/OX_View_EditMenus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "OX_View/Controls/skinedit/OX_Colour_ChangeUndo.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"

const char OX_View_EditMenus::kTypeName[] = "EditMenus";

namespace {

using platform::x11::MenuFlag::Checkable;
using platform::x11::MenuFlag::Checked;
using platform::x11::MenuFlag::CopyTitle;
using platform::x11::MenuFlag::Disabled;
using platform::x11::MenuFlag::Separator;

// The order gives the colour slots their indices, and initControl() is passed the count 4, so the
// list and that count change together.
const OX_String32 kEditMenusColours[] = {"Background", "Border", "Text", "HiLite"};
constexpr int32_t kModifierControl = 2;

// The colour copied by any field of the process.
struct CopiedColour {
    // Stays false until the first copy in this process; mouseDown() offers "paste" only once it is
    // true.
    bool set = false;
    float red = 0, green = 0, blue = 0, alpha = 1;
};
// A function-local static, so there is one copied colour for the whole process, built at first
// use.
CopiedColour& copied() {
    static CopiedColour c;
    return c;
}

// The view manager's colour names for the components' "Text" colours.
const char* const kComponentColours[8] = {"trans red",  "trans green", "trans blue", "trans black",
                                          "trans white", "green",       "orange",     "trans white"};

// Packs two numbers in one menu id: the index in the upper 16 bits, the command in the lower 16.
// Index 2 with command 5 gives 131077, from which handleMenuItem() takes 131077 & 0xffff = 5 and
// 131077 >> 16 = 2. A command must stay below 65536 or it would spill into the index.
int32_t editMenuItem(int32_t index, int32_t command) { return index * 65536 + command; }

// A null type accepts nothing: the loop ends at once and the answer is false.
bool acceptsKind(const OX_PortType* type, int32_t kind) {
    for (int32_t k = 0; type && k < type->numKinds; ++k)
        if (type->kinds[k] == kind) return true;
    return false;
}

// At most `limit` - 1 characters of the text and the zero.
void copyCut(char* out, size_t limit, const char* in) {
    // With no room even for the terminator nothing may be written. A null text becomes an empty
    // one, so the buffer is terminated in the remaining cases.
    if (limit == 0) return;
    const size_t n = in ? strnlen(in, limit - 1) : 0;
    if (n) std::memcpy(out, in, n);
    out[n] = '\0';
}

// The cast matters for characters above 127: isxdigit() is undefined for negative values other
// than EOF, and char may be signed.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

OX_View_EditMenus::OX_View_EditMenus(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_EditMenus::create;
    initControl(0, 0, nullptr, 0, nullptr, 4, kEditMenusColours, 0, nullptr, true);
}

OX_View_EditMenus::~OX_View_EditMenus() = default;

OX_ViewControl* OX_View_EditMenus::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_EditMenus(owner, rect);
}

bool OX_View_EditMenus::hasCopiedColour() { return copied().set; }

// ---------------------------------------------------------------------------
// Binding

void OX_View_EditMenus::unbind(int32_t newMode) {
    // Clears the pointers of the former binding so that none of them outlives a change of mode.
    // The value, its range, the descriptor and shownText keep their contents; callers that need
    // those reset do it themselves.
    mode = newMode;
    target = nullptr;
    boundObject = nullptr;
    text = nullptr;
    intValue = nullptr;
    component = nullptr;
    names.clear();
    index = 0;
}

void OX_View_EditMenus::setLabel(const char* label) {
    // A null label leaves the earlier one in place.
    if (label) setLabelText(label);
}

void OX_View_EditMenus::setIntTarget(OX_ViewControl* client, const char* label, int32_t* bound,
                                     const OX_String32* valueNames, int32_t low, int32_t high) {
    // Must come first, because it also clears the target, the value pointer and the names that are
    // set below.
    unbind(k_EditmenuMode_Int);
    target = client;
    intValue = bound;
    minimum = low;
    maximum = high;
    // Without a bound variable the field keeps the number it last held and edits only that.
    if (bound) value = *bound;
    // The first name belongs to `low`. With low 2, high 5 and the names "a", "b" and an empty one,
    // two names are stored; 2 and 3 show as "a" and "b", while 4 shows as its number.
    if (valueNames && high >= low) {
        // The names run up to the first empty one: a list shorter than the
        // range is never read past its end.
        for (int32_t i = 0; i <= high - low && valueNames[i][0]; ++i) names.emplace_back(valueNames[i], strnlen(valueNames[i], 31));
    }
    setLabel(label);
    redraw();
}

void OX_View_EditMenus::releaseValue(const OX_ViewControl* owner) {
    // Only the present target may release the value, so a late call from an earlier client can't
    // undo a newer binding.
    if (mode != k_EditmenuMode_Int || !owner || target != owner) return;
    // The mode stays Int with a null value pointer, so later edits change the field's own number
    // and write nowhere.
    unbind(mode);
    shownText[0] = '\0';
    redraw();
}

void OX_View_EditMenus::setColourTarget(OX_ViewControl* control, int32_t colourIndex) {
    unbind(k_EditmenuMode_Colour);
    target = control;
    index = colourIndex;
    if (!control)
        setLabelText("no colour object");
    else if (colourIndex < 0 || colourIndex >= control->getNumColours())
        setLabelText("n/a");
    else
        setLabelText(control->getColourName(colourIndex));
    // The bound pointer is what timer() later compares with the slot's content. The range test
    // comes first so that a slot the control doesn't have is never asked for.
    boundObject = control && colourIndex >= 0 && colourIndex < control->getNumColours() ? control->getColour(colourIndex)
                                                                                       : nullptr;
    updateText();
    redraw();
}

void OX_View_EditMenus::setGraphicTarget(OX_ViewControl* control, int32_t graphicIndex) {
    unbind(k_EditmenuMode_Graphic);
    target = control;
    index = graphicIndex;
    const bool has = control && graphicIndex >= 0 && graphicIndex < control->getNumGraphics();
    setLabelText(!control ? "no graphic object" : has ? control->getGraphicName(graphicIndex) : "n/a");
    // As for colours, an index out of range binds null, and updateText() then shows " . ".
    boundObject = has ? control->getGraphic(graphicIndex) : nullptr;
    updateText();
    redraw();
}

void OX_View_EditMenus::setParameterTarget(OX_ViewControl* control, int32_t portIndex) {
    unbind(k_EditmenuMode_Parameter);
    target = control;
    index = portIndex;
    const OX_PortType* type = control ? control->getPortType(portIndex) : nullptr;
    setLabelText(!control ? "no parameters" : type ? type->name : "n/a");
    // The port is fetched only when the control reports a type for the index, the same test
    // updateText() and timer() make before they touch a port.
    OX_ControlPort* port = type ? control->getPort(portIndex) : nullptr;
    boundObject = port ? const_cast<OX_parameter*>(port->parameter) : nullptr;
    updateText();
    redraw();
}

void OX_View_EditMenus::setTextTarget(OX_ViewControl* client, char* textBuffer, int32_t maximumLength,
                                      const char* label) {
    unbind(k_EditmenuMode_Text);
    target = client;
    text = textBuffer;
    // A negative length becomes 0, and doubleClick() opens no text entry for a length of 0.
    maxTextLength = std::max(0, maximumLength);
    setLabel(label);
    updateText();
    redraw();
}

void OX_View_EditMenus::takeComponentValue() {
    if (!component) return;
    // Kind 5 holds 0..360 and is cut to a whole number. The other kinds hold fractions that are
    // scaled by the maximum and rounded: 0.5 gives 255 * 0.5 + 0.5 = 128.
    value = componentKind == 5 ? static_cast<int32_t>(*component)
                               : static_cast<int32_t>(static_cast<float>(maximum) * *component + 0.5f);
}

void OX_View_EditMenus::setColourComponentTarget(OX_ViewControl* client, OX_Colour* colour, int32_t kind) {
    unbind(k_EditmenuMode_ColourComponent);
    minimum = 0;
    maximum = 255;
    // An unknown kind falls back to 0, which also keeps the index into the eight names of
    // kComponentColours valid.
    componentKind = kind >= 0 && kind <= 7 ? kind : 0;
    target = client;
    boundObject = colour;
    // Kinds 5 to 7 are edited as HSV, so a change to them must be followed by updateRGB().
    hsv = componentKind >= 5;
    if (colour) {
        component = colour->componentPointer(componentKind);
        if (viewMan)
            if (OX_Colour* c = viewMan->findColour(kComponentColours[componentKind])) setColour(c, kText);
        // commitValue() clamps to this maximum; left at 255, the values 256 to 360 could not be
        // reached.
        if (componentKind == 5) maximum = 360;
        takeComponentValue();
    }
    redraw();
}

// Nothing of the item is kept but its index: displayedText() asks the target for the name whenever
// it draws.
void OX_View_EditMenus::setItemTarget(OX_ViewControl* control, int32_t itemIndex) {
    unbind(k_EditmenuMode_Item);
    target = control;
    index = itemIndex;
    redraw();
}

void OX_View_EditMenus::setPropertyTarget(OX_ViewControl* control, const OX_PropertyDescriptor& property) {
    // The descriptor is kept by value, but its value pointer still points into the control.
    // Integers and strings are handed on to the Int and Text bindings, so Property mode deals only
    // with the remaining types.
    descriptor = property;
    switch (property.type) {
        case OX_PropertyDescriptor::kInteger:
            // The enumeration names end with an empty one, as the field reads them.
            setIntTarget(control, property.name, static_cast<int32_t*>(property.value), property.enumNames,
                         static_cast<int32_t>(property.min), static_cast<int32_t>(property.max));
            return;
        case OX_PropertyDescriptor::kString:
            // For a string property the maximum serves as the text's length limit.
            setTextTarget(control, static_cast<char*>(property.value), static_cast<int32_t>(property.max),
                          property.name);
            return;
        default:
            unbind(k_EditmenuMode_Property);
            target = control;
            setLabelText(property.name);
            minimum = static_cast<int32_t>(property.min);
            maximum = static_cast<int32_t>(property.max);
            return;
    }
}

// Works because unbind() nulls the target when the control's deletion is announced; a field that
// was never bound answers false as well.
bool OX_View_EditMenus::boundControlAlive() const { return target != nullptr; }

intptr_t OX_View_EditMenus::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgControlDeleted && sender && sender == target) {
        // The bound control goes: so do the pointers into it.
        unbind(mode);
        // unbind() leaves the shown text alone, so without this the field would go on showing the
        // name of something that is gone.
        shownText[0] = '\0';
    } else if (message == kMsgColourChanged && data && data == boundObject) {
        // Someone changed the bound colour: timer() reads the component again and redraws if the
        // number differs. A hidden field skips this and catches up at the first timer() call after
        // it is shown.
        timer();
    } else if (message == kMsgTextInputDone && sender == viewMan && argument == 0 && mode == k_EditmenuMode_Text) {
        // The bound buffer already holds the new text. It is taken into shownText first, so that
        // timer() sees no difference afterwards, and commitValue() then tells the target.
        updateText();
        commitValue();
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Text

void OX_View_EditMenus::updateText() {
    switch (mode) {
        case k_EditmenuMode_Colour:
        case k_EditmenuMode_Graphic: {
            const char* n = nullptr;
            if (target && mode == k_EditmenuMode_Colour && index >= 0 && index < target->getNumColours())
                if (OX_Colour* c = target->getColour(index)) n = c->getName();
            if (target && mode == k_EditmenuMode_Graphic && index >= 0 && index < target->getNumGraphics())
                if (OX_Graphic* g = target->getGraphic(index)) n = g->getName();
            // An empty slot, an index out of range and a missing target show the same placeholder.
            copyCut(shownText, sizeof shownText, n ? n : " . ");
            break;
        }
        case k_EditmenuMode_Parameter: {
            const OX_ControlPort* port = target && target->getPortType(index) ? target->getPort(index) : nullptr;
            const OX_parameter* p = port ? port->parameter : nullptr;
            if (!p) {
                copyCut(shownText, sizeof shownText, " . ");
                break;
            }
            OX_View_Interface* vi = viewInterface();
            const OX_ModuleTableEntry* module = vi ? vi->getModuleInfo(p->moduleId) : nullptr;
            if (module) {
                const std::string both = std::string(module->longName) + ": " + p->longName;
                copyCut(shownText, sizeof shownText, both.c_str());
            }
            break;
        }
        case k_EditmenuMode_Text:
            // Keeps at most 62 characters. timer() compares the same 62, so a longer text doesn't
            // count as changed at every call.
            copyCut(shownText, 63, text ? text : "");
            break;
        default:
            break;
    }
}

std::string OX_View_EditMenus::displayedText() {
    char buffer[80] = {};
    // Names take precedence over the mode; only an Int binding fills them.
    if (!names.empty()) {
        // The names count from the minimum: with minimum 2, the value 4 is names[2].
        const int32_t i = value - minimum;
        // A value without a name shows its number.
        if (i >= 0 && static_cast<size_t>(i) < names.size()) return names[static_cast<size_t>(i)];
        std::snprintf(buffer, sizeof buffer, "%d", value);
        return buffer;
    }
    switch (mode) {
        case k_EditmenuMode_Int:
            std::snprintf(buffer, sizeof buffer, "%d", value);
            return buffer;
        case k_EditmenuMode_Colour:
        case k_EditmenuMode_Graphic:
        case k_EditmenuMode_Parameter:
        case k_EditmenuMode_Text:
            return shownText;
        case k_EditmenuMode_Item: {
            const char* itemName = target ? target->getItemName(index) : nullptr;
            if (!itemName) return {};
            // The star marks the target's current item.
            std::snprintf(buffer, sizeof buffer, target->getCurrentItem() == index ? "* %s" : "%s", itemName);
            return buffer;
        }
        case k_EditmenuMode_Property:
            if (!descriptor.value) return {};
            if (descriptor.type == OX_PropertyDescriptor::kBoolean)
                return *static_cast<uint8_t*>(descriptor.value) ? "YES" : "NO";
            // A fine step needs more decimals to be visible: one step of 0.001 from 0.5 shows as
            // 0.5010, where two decimals would still read 0.50. Types other than boolean are read
            // as a float here.
            std::snprintf(buffer, sizeof buffer, descriptor.step < 0.01f ? "%.4f" : "%.2f",
                          static_cast<double>(*static_cast<float*>(descriptor.value)));
            return buffer;
        default:
            return {};
    }
}

// ---------------------------------------------------------------------------
// Values

void OX_View_EditMenus::commitValue() {
    if (mode == k_EditmenuMode_ColourComponent) {
        value = std::clamp(value, 0, maximum);
        auto* colour = static_cast<OX_Colour*>(boundObject);
        if (component && colour) {
            // Turns the whole number back into the component's own units, the reverse of
            // takeComponentValue().
            const float next = static_cast<float>(value) * componentScale();
            // Only the write and its redraw depend on a difference; the messages below go out even
            // when the clamped value equals the old one.
            if (*component != next) {
                *component = next;
                redraw();
            }
            // The RGB channels have to follow the HSV edit before the change is announced, since
            // receivers may read either form.
            if (hsv) colour->updateRGB();
            if (target) target->mouseWheel(0, 0);
            send(0, kMsgColourChanged, 0, colour);
            // A gradient element has a colour as its parent. The gradient changes with it and is
            // announced too, for those that hold only the gradient.
            if (auto* parent = dynamic_cast<OX_Colour*>(colour->getParent())) send(0, kMsgColourChanged, 0, parent);
        }
    } else if (mode == k_EditmenuMode_Int) {
        // std::clamp needs its low bound not above its high one. With minimum 3 and maximum 1 the
        // upper bound becomes 3, and so does the value.
        value = std::clamp(value, minimum, std::max(minimum, maximum));
        if (intValue && *intValue != value) {
            *intValue = value;
            redraw();
        }
        if (target) target->redraw();
    } else if (mode == k_EditmenuMode_Property) {
        if (target) target->redraw();
    }
    // Reached from all modes, and the only notice a Text target gets. The data pointer is the
    // bound integer and is null outside Int mode.
    if (target) target->receive(this, kMsgValueChanged, 0, intValue);
    redraw();
}

// Returns true only where a drag may follow, which also needs lastPoint set to the press. The
// toggles and menus are finished within the press and return false.
bool OX_View_EditMenus::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    switch (mode) {
        case k_EditmenuMode_Int:
            // A 0..1 range is a switch: a press flips it. The test stands before the one for
            // names, so a named pair such as "off" and "on" flips too instead of opening a menu.
            if (minimum == 0 && maximum == 1) {
                value = 1 - value;
                commitValue();
                return false;
            }
            if (!names.empty() && viewMan) {
                viewMan->beginMenu(this, *point, 0);
                addNameMenuItems();
                // The menu takes the whole press: nothing is dragged after it.
                viewMan->popupItemMenu();
                return false;
            }
            lastPoint = *point;
            return true;
        case k_EditmenuMode_Colour:
            // openColourMenu() uses the target without a test of its own, so this check is its
            // precondition. The graphic and parameter cases do the same for their menus.
            if (target && index >= 0 && index < target->getNumColours()) openColourMenu(*point, modifiers);
            return false;
        case k_EditmenuMode_Graphic:
            if (target && index >= 0 && index < target->getNumGraphics()) openGraphicMenu(*point);
            return false;
        case k_EditmenuMode_Parameter:
            if (target && target->getPortType(index)) openParameterMenu(*point);
            return false;
        case k_EditmenuMode_ColourComponent:
            // Added once at the press, before anything changes, so that the many commits of one
            // drag share a single undo step.
            if (viewMan && boundObject)
                viewMan->addUndo(
                    new OX_Colour_ChangeUndo(viewMan, static_cast<OX_Colour*>(boundObject), "Change Colour Component"));
            if (modifiers & kModifierControl) {
                if (!viewMan) return false;
                viewMan->beginMenu(this, *point, 0);
                viewMan->addMenuItem(0, editMenuItem(1, kCommandSpecific), "copy", nullptr, 0, nullptr);
                // Indices 1 and 2 are what handleMenuItem() tells "copy" and "paste" apart by,
                // under menu tag 0.
                if (copied().set) viewMan->addMenuItem(0, editMenuItem(2, kCommandSpecific), "paste", nullptr, 0, nullptr);
                // The menu takes the whole press: nothing is dragged after it.
                viewMan->popupItemMenu();
                return false;
            }
            lastPoint = *point;
            return true;
        case k_EditmenuMode_Item:
            if (target) target->selectItem(index);
            redraw();
            return false;
        case k_EditmenuMode_Property:
            if (descriptor.type == OX_PropertyDescriptor::kBoolean && descriptor.value) {
                // Booleans are bound as one byte holding 0 or 1. commitValue() doesn't store
                // properties, so the new value is written here and the target told by name before
                // the general notice.
                auto* flag = static_cast<uint8_t*>(descriptor.value);
                *flag = *flag ? 0 : 1;
                if (target) target->propertyChanged(descriptor.name);
                commitValue();
            }
            return false;
        default:
            return false;
    }
}

void OX_View_EditMenus::mouseDrag(const vec2* point) {
    if (!point) return;
    if (mode == k_EditmenuMode_Int) {
        // Five pixels make one step, upwards raises. From y = 100 to y = 88 that is 12 / 5 = 2.4,
        // cut to 2 steps.
        const auto steps = static_cast<int32_t>((lastPoint.y - point->y) / 5.0f);
        // lastPoint stays where it is, so slow movement adds up: two moves of 4 pixels give 8 / 5,
        // one step. Moving it here would lose them both.
        if (steps == 0) return;
        value += steps;
        lastPoint = *point;
        commitValue();
    } else if (mode == k_EditmenuMode_ColourComponent) {
        // One unit per horizontal pixel, to the right raises; commitValue() clamps the result to
        // the component's range.
        value = static_cast<int32_t>(static_cast<float>(value) + point->x - lastPoint.x);
        lastPoint = *point;
        commitValue();
    }
}

void OX_View_EditMenus::mouseWheel(int32_t amount, uint32_t) {
    if (mode == k_EditmenuMode_Int || mode == k_EditmenuMode_ColourComponent) {
        value += amount;
        commitValue();
    } else if (mode == k_EditmenuMode_Property && descriptor.type == OX_PropertyDescriptor::kFloat && descriptor.value) {
        // Written straight through the descriptor and clamped to its range: at 0.1 with step 0.05
        // and minimum 0, three notches down give 0, not -0.05.
        auto* f = static_cast<float*>(descriptor.value);
        *f = std::clamp(*f + static_cast<float>(amount) * descriptor.step, descriptor.min, descriptor.max);
        if (target) target->propertyChanged(descriptor.name);
        commitValue();
    }
}

void OX_View_EditMenus::doubleClick(const vec2*, uint32_t) {
    // The entry works on the bound buffer itself. Its end comes back as kMsgTextInputDone, where
    // receive() takes the text over.
    if (mode == k_EditmenuMode_Text && text && viewMan && maxTextLength > 0) {
        // The entry writes at most the bound buffer's length.
        viewMan->startTextInputInplace(this, maxTextLength, text, nullptr);
    } else if (mode == k_EditmenuMode_Property && descriptor.type == OX_PropertyDescriptor::kFloat &&
               descriptor.value) {
        *static_cast<float*>(descriptor.value) = descriptor.defaultValue;
        if (target) target->propertyChanged(descriptor.name);
        commitValue();
    }
}

void OX_View_EditMenus::timer() {
    // Hidden fields do no polling. Nothing is lost, because the comparison is with the last known
    // state and still finds the difference later.
    if (!isShown(true)) return;
    bool changed = false;
    switch (mode) {
        case k_EditmenuMode_Int:
            // The variable was changed elsewhere. The value is only adopted, not committed, so the
            // target gets no notice of its own change.
            if (intValue && *intValue != value) {
                value = *intValue;
                changed = true;
            }
            break;
        case k_EditmenuMode_Colour:
        case k_EditmenuMode_Graphic:
        case k_EditmenuMode_Parameter: {
            // Compares by pointer what the slot holds now with what it held before, which is how a
            // choice made in the target's own menu reaches this field. The index is tested again
            // because the target's slots may have changed.
            void* now = nullptr;
            if (target && mode == k_EditmenuMode_Colour && index >= 0 && index < target->getNumColours())
                now = target->getColour(index);
            if (target && mode == k_EditmenuMode_Graphic && index >= 0 && index < target->getNumGraphics())
                now = target->getGraphic(index);
            if (target && mode == k_EditmenuMode_Parameter && target->getPortType(index))
                now = const_cast<OX_parameter*>(target->getPort(index)->parameter);
            if (now != boundObject) {
                boundObject = now;
                updateText();
                changed = true;
            }
            break;
        }
        case k_EditmenuMode_Text:
            if (text && std::strncmp(text, shownText, 62) != 0) {
                updateText();
                changed = true;
            }
            break;
        case k_EditmenuMode_ColourComponent: {
            // takeComponentValue() overwrites the number from the live component, so the old one
            // is kept for the comparison.
            const int32_t before = value;
            takeComponentValue();
            changed = before != value;
            break;
        }
        default:
            break;
    }
    if (changed) redraw();
}

// ---------------------------------------------------------------------------
// Menus

int32_t OX_View_EditMenus::addNameMenuItems() {
    // Returns the row of the current value, or 0 when nothing was added or no name matches the
    // value.
    if (!viewMan || minimum > maximum || names.empty()) return 0;
    int32_t checkedRow = 0;
    // Bounded by the range and by the names, as the list may be shorter than the range.
    for (int32_t i = 0; i <= maximum - minimum && static_cast<size_t>(i) < names.size(); ++i) {
        const bool current = minimum + i == value;
        // The item carries the offset from the minimum, not the value; handleMenuItem() adds the
        // minimum again.
        const int32_t row = viewMan->addMenuItem(0, editMenuItem(i, kCommandName), names[static_cast<size_t>(i)].c_str(),
                                                 nullptr, Checkable | (current ? Checked : 0u) | CopyTitle, nullptr);
        if (current) checkedRow = row;
    }
    return checkedRow;
}

void OX_View_EditMenus::openColourMenu(const vec2& point, uint32_t modifiers) {
    if (!viewMan) return;
    OX_ViewMan* vm = viewMan;
    OX_ViewControl* boundTarget = target;
    const int32_t slot = index;
    const int32_t targetId = boundTarget->getInstanceId();
    // The target is looked up again when the choice arrives.
    auto apply = [this, vm, targetId, slot, boundTarget](OX_Colour* colour) {
        // A control that has gone gives no match, and the pointer must also be the one bound when
        // the menu opened. Otherwise, or if the slot no longer exists, the choice is dropped.
        OX_ViewControl* now = vm->findControlByInstanceId(targetId);
        if (now != boundTarget || slot >= now->getNumColours()) return;
        now->setColour(colour, slot);
        vm->setLastChosenColour(colour);
        boundObject = colour;
        updateText();
        redraw();
    };
    std::vector<OX_Colour*> offered;
    if (OX_ObjectHost* host = getHost()) {
        for (int32_t i = 0; i < host->getCount(); ++i) {
            const OX_ObjectHost::Entry e = host->entryAt(i);
            // The mask sorts out the host's other objects cheaply before the dynamic_cast. Only
            // colours with state bit A set are offered.
            if (e.object == this || !(e.mask & OX_GuiObject::kColourFlag)) continue;
            auto* colour = dynamic_cast<OX_Colour*>(e.object);
            if (colour && colour->getStateBitA()) offered.push_back(colour);
        }
    }
    // Sorts without regard to case; colours whose names compare equal keep the order the host has
    // them in.
    std::stable_sort(offered.begin(), offered.end(),
                     [](OX_Colour* a, OX_Colour* b) { return strcasecmp(a->getName(), b->getName()) < 0; });
    OX_Menu::Menu menu(vm, 0);
    menu.addActionNoData("None", true, [apply] { apply(nullptr); });
    menu.addSeparator();
    if (OX_Colour* last = vm->getLastChosenColour()) {
        // The action asks for the last chosen colour again instead of keeping the pointer, so it
        // does nothing if there is none by then.
        menu.addActionNoData(last->getName(), true, [apply, vm] {
            if (OX_Colour* c = vm->getLastChosenColour()) apply(c);
        });
        menu.addSeparator();
    }
    OX_Menu::Menu* standard = menu.addSubMenu("Standard", false, nullptr);
    OX_Menu::Menu* defaults = menu.addSubMenu("Default", false, nullptr);
    for (OX_Colour* colour : offered) {
        const char* n = colour->getName();
        // State bit B decides first: a colour with it set goes under "Standard" even if its name
        // starts with "default". Then the name prefixes pick "Default", and the rest stay at the
        // top level.
        OX_Menu::Menu* parent = &menu;
        if (!colour->isStateBitBClear())
            parent = standard;
        else if (std::strncmp(n, "default", 7) == 0 || std::strncmp(n, "WireC", 5) == 0)
            parent = defaults;
        // The action keeps the id, not the pointer, and looks the colour up when chosen; one that
        // can't be found changes nothing.
        const int32_t id = colour->getInstanceId();
        parent->addActionNoData(n, true, [apply, vm, id] {
            if (OX_Colour* c = OX_Colour_ChangeUndo::findColour(vm, id)) apply(c);
        });
    }
    vm->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    timer();
}

void OX_View_EditMenus::openGraphicMenu(const vec2& point) {
    if (!viewMan) return;
    // The menu belongs to the target and not to this field, so the choice goes to the target's
    // handler with the slot index in the id and the graphic as data. "None" carries null.
    viewMan->beginMenu(target, point, kEditMenuTag);
    viewMan->addMenuItem(0, editMenuItem(index, kCommandSlot), "None", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, Separator, nullptr);
    if (OX_Graphic* last = viewMan->getLastChosenGraphic()) {
        viewMan->addMenuItem(0, editMenuItem(index, kCommandSlot), last->getName(), nullptr, 0, last);
        viewMan->addMenuItem(0, 0, "-", nullptr, Separator, nullptr);
    }
    viewMan->addGraphicsMenu(0, editMenuItem(index, kCommandSlot));
    viewMan->popupItemMenu();
    // The target made the change, so the field learns of it by comparing the slot's graphic with
    // its bound pointer.
    timer();
}

void OX_View_EditMenus::openParameterMenu(const vec2& point) {
    OX_View_Interface* vi = viewInterface();
    if (!viewMan || !vi) return;
    const int32_t modules = vi->getNumModules();
    int32_t module = target->getParameterMenuModule();
    // A module number that is out of range, for example after a change of the module list, falls
    // back to the first module.
    if (module < 0 || module >= modules) module = 0;
    viewMan->beginMenu(target, point, kEditMenuTag);
    char title[64];
    const OX_ModuleTableEntry* current = vi->getModuleInfo(module);
    std::snprintf(title, sizeof title, "Module: %s", current ? current->longName : "");
    const int32_t moduleMenu = viewMan->addSubMenu(0, title, nullptr, true);
    for (int32_t m = 0; m < modules; ++m) {
        const OX_ModuleTableEntry* entry = vi->getModuleInfo(m);
        // Modules without parameters get no entry, but the ids keep the true module number, so
        // gaps in the list do no harm.
        if (!entry || !entry->hasParameters) continue;
        viewMan->addMenuItem(moduleMenu, editMenuItem(m, kCommandModule), entry->longName, nullptr,
                             Checkable | (m == module ? Checked : 0u), nullptr);
    }
    const OX_PortType* type = target->getPortType(index);
    std::vector<int32_t> kinds;
    for (int32_t k = 0; type && k < type->numKinds; ++k) kinds.push_back(type->kinds[k]);
    std::vector<int32_t> counts;
    // Counts the parameters per module for the kinds this port takes, to know beforehand whether
    // the list below would be empty.
    vi->collectModuleParameterCounts(counts, kinds);
    const bool any = module < static_cast<int32_t>(counts.size()) && counts[static_cast<size_t>(module)] > 0;
    if (!any) {
        // A disabled entry with the port's name stands in when the module has nothing for this
        // port.
        viewMan->addMenuItem(0, 0, type ? type->name : "", nullptr, Disabled, nullptr);
    } else {
        const OX_parameter* now = target->getPort(index)->parameter;
        for (int32_t i = 0; i < vi->getNumParameters(); ++i) {
            const ParamInfo* p = vi->getParamInfo(i, false);
            // Offered are the chosen module's parameters, without those marked as preset only; the
            // port's kinds are tested further down.
            if (!p || p->moduleId != module || (p->flags & ParamInfo::kFlagPresetOnly)) continue;
            if (!type) {
                OX_STD::print("menu error - ctrl port null");
                continue;
            }
            if (!acceptsKind(type, p->kind)) continue;
            viewMan->addMenuItem(0, editMenuItem(index, kCommandParameter), p->longName, nullptr,
                                 Checkable | (p == now ? Checked : 0u), const_cast<ParamInfo*>(p));
        }
    }
    viewMan->popupItemMenu();
    timer();
}

bool OX_View_EditMenus::performEditMenu(const vec2* point, bool standalone) {
    if (!viewMan) return false;
    if (standalone) {
        beginEditMenu(point);
    }
    // Called with false, since the menu was begun either just above or by the caller, and the
    // items here are only appended to it.
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, Separator, nullptr);
    viewMan->addMenuItem(0, editMenuItem(1, kCommandSpecific), "iterate", nullptr, Checkable | (iterate ? Checked : 0u),
                         nullptr);
    // Only a menu begun here is opened here; otherwise the caller adds its own items and opens it.
    if (standalone) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_EditMenus::handleMenuItem(const vec2* point, int32_t tag, int32_t row, void* entryData) {
    // Row 0 means that nothing was chosen; it counts as handled.
    if (row == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (!entry) return OX_ViewControl::handleMenuItem(point, tag, row, entryData);
    const int32_t command = entry->id & 0xffff;
    // Shifts as unsigned so that an index of 32768 or more doesn't come out negative.
    const auto argument = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
    if (tag == kEditMenuTag && command == kCommandSpecific && argument == 1) {
        iterate = !iterate;
        return true;
    }
    if (tag == 0) OX_STD::print("OX_MenuType_ControlMenu");
    if (tag == 0 && command == kCommandName) {
        // A name can be applied only to an Int binding; if the mode has changed, the choice is
        // swallowed.
        if (mode != k_EditmenuMode_Int) return true;
        // Undoes the offset of addNameMenuItems(): with minimum 2, the third name has index 2 and
        // gives 4.
        value = minimum + argument;
        commitValue();
        if (target) target->buildColourRider();
        return true;
    }
    if (tag == 0 && command == kCommandSpecific) {
        OX_STD::print("OX_EditMenuCmd_ControlSpecific");
        if (mode == k_EditmenuMode_ColourComponent && boundObject) {
            OX_STD::print("menuMode == k_EditmenuMode_ColourComponent && referencePointer != nullptr");
            if (argument == 1) {
                OX_STD::print("copy");
                copyColour();
            } else if (argument == 2) {
                OX_STD::print("paste");
                pasteColour();
            }
        }
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, row, entryData);
}

void OX_View_EditMenus::copyColour() {
    auto* colour = static_cast<OX_Colour*>(boundObject);
    if (!colour || !viewMan) return;
    // Kept twice: as floats for the fields of this process, without the rounding of a text form,
    // and as hexadecimal text on the clipboard.
    copied() = CopiedColour{true, colour->red, colour->green, colour->blue, colour->alpha};
    OX::Copy copy = viewMan->beginCopy();
    OX_Clipboard::Item entry;
    entry.addText(colour->toHexString(), OX_Clipboard::Type::Text);
    copy.clipboard().addItem(std::move(entry));
}

void OX_View_EditMenus::pasteColour() {
    auto* colour = static_cast<OX_Colour*>(boundObject);
    if (!colour || !viewMan) return;
    std::optional<std::string> pasted;
    {
        // The block ends the paste object's life before the colour is changed; only the text is
        // carried out.
        OX::Paste paste = viewMan->beginPaste();
        pasted = paste.clipboard().getText(OX_Clipboard::Type::Text);
    }
    bool applied = false;
    // The text must start with six hexadecimal digits. "FF804080" uses all eight, "FF80408" and
    // "FF8040" with a line break use six, and "#FF8040" is refused because of its first character.
    if (pasted && pasted->size() >= 6 && pasted->size() <= 9 &&
        std::all_of(pasted->begin(), pasted->begin() + 6, isHexDigit)) {
        // Eight digits carry alpha; otherwise the six colour digits alone,
        // so a seventh digit or a line break never makes the text unreadable.
        size_t digits = 6;
        while (digits < pasted->size() && isHexDigit((*pasted)[digits])) ++digits;
        colour->setFromHexString(pasted->substr(0, digits >= 8 ? 8 : 6).c_str());
        applied = true;
    }
    // Without a usable colour on the clipboard, the colour last copied in this process is used.
    if (!applied) {
        const CopiedColour& c = copied();
        colour->setRGBA(c.red, c.green, c.blue, c.alpha);
    }
    // The paste set RGB, so HSV is brought up to date before the component is read again, which
    // may be one of the HSV kinds.
    colour->updateHSV();
    takeComponentValue();
    send(0, kMsgColourChanged, 0, colour);
    if (target) target->redraw();
    redraw();
}

// ---------------------------------------------------------------------------
// Drops, style and script

bool OX_View_EditMenus::canAcceptPaletteDrag(const char* dragKind, vec2) {
    return mode == k_EditmenuMode_Colour && dragKind && std::strcmp(dragKind, "Colour") == 0;
}

void OX_View_EditMenus::acceptPaletteDrop(void* object, const char* dragKind, vec2 point) {
    // The kind test is what makes the cast below valid: the object arrives untyped, and only the
    // kind "Colour" says that it is one.
    if (!canAcceptPaletteDrag(dragKind, point) || !target || !object) return;
    auto* colour = static_cast<OX_Colour*>(object);
    boundObject = colour;
    if (index >= 0 && index < target->getNumColours()) target->setColour(colour, index);
    target->buildColourRider();
    updateText();
    redraw();
}

void OX_View_EditMenus::copyStyleTo(OX_ViewControl* other) {
    OX_ViewControl::copyStyleTo(other);
    // Copies the look and the iterate flag, but not the binding: the other field goes on editing
    // its own target.
    if (auto* field = dynamic_cast<OX_View_EditMenus*>(other)) {
        field->iterate = iterate;
        field->alignment = alignment;
        field->vAlignment = vAlignment;
        field->fontSize = fontSize;
        field->textOffset = textOffset;
    }
}

void OX_View_EditMenus::outputProperties(FILE* file) {
    if (!file) return;
    OX_ViewControl::outputProperties(file);
    // Written only when the flag is on, so a skin without the line means off.
    if (iterate) std::fprintf(file, "\nPROPERTY control='%s' name='iterate' id='1' value='yes'", getName());
}

void OX_View_EditMenus::setProperty(const char* propertyName, int32_t id, const char* propertyValue) {
    OX_ViewControl::setProperty(propertyName, id, propertyValue);
    // The presence of the property switches the flag on, matching outputProperties(), which writes
    // no line for off.
    if (propertyName && std::strcmp(propertyName, "iterate") == 0) iterate = true;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_EditMenus::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& b = *getRect();
    context->setFontSize(fontSize);
    if (OX_Colour* c = getColour(kBackground)) {
        context->setColour(c);
        context->fillRect(b);
    }
    if (OX_Colour* c = getColour(kBorder)) {
        context->setColour(c);
        // The half-pixel inset centres the line on whole pixels: with x = 10 and w = 20 it runs
        // from 10.5 to 29.5 and fills pixels 10 and 29 sharply.
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 1.0f);
    }
    const auto textColour = [&] {
        if (OX_Colour* c = getColour(kText))
            context->setColour(c);
        else
            context->setColourComponents(0x000000ffu);
    };
    // Drawn inside the one-pixel border; a component field shows a bar and no text.
    if (mode == k_EditmenuMode_ColourComponent) {
        drawComponentBar(context, OX_Rect{b.x + 1, b.y + 1, b.w - 2, b.h - 2});
        return;
    }
    const OX_Rect textRect{b.x, b.y + textOffset, b.w, b.h};
    if (mode == k_EditmenuMode_Item && target && !target->getItemName(index)) {
        OX_STD::print("eeek, layername is NULL");
        return;
    }
    const std::string shown = displayedText();
    if (shown.empty()) return;
    textColour();
    // Item names and property numbers ignore the field's alignment setting and use 0; the
    // remaining modes follow it.
    const bool leftAligned =
        names.empty() && (mode == k_EditmenuMode_Item ||
                          (mode == k_EditmenuMode_Property && descriptor.type != OX_PropertyDescriptor::kBoolean));
    context->drawText(shown.c_str(), textRect, leftAligned ? 0 : alignment, vAlignment);
}

void OX_View_EditMenus::drawComponentBar(OX_Context* context, const OX_Rect& bar) {
    auto* colour = static_cast<OX_Colour*>(boundObject);
    const float span = componentKind == 5 ? 360.0f : 1.0f;
    // Taken from the component itself, so the marker isn't bound to the whole-number steps of
    // `value`. Without a component, value / maximum is used, and a maximum of 0 gives an empty bar
    // instead of a division by zero.
    const float fraction = component ? *component / span : (maximum > 0 ? static_cast<float>(value) / static_cast<float>(maximum) : 0.0f);
    // For these kinds, or without a colour, there is no colour sweep to show, so the bar is a
    // plain fill: a fraction of 0.25 fills a quarter of the width.
    if (componentKind == 3 || componentKind == 4 || !colour) {
        if (OX_Colour* c = getColour(kText))
            context->setColour(c);
        else
            context->setColourComponents(0x000000ffu);
        context->fillRect(OX_Rect{bar.x, bar.y, bar.w * std::clamp(fraction, 0.0f, 1.0f), bar.h});
        return;
    }
    // The sweep runs on a scratch copy, so drawing never touches the edited colour. The HSV
    // components are copied over on their own, because a grey's hue can't be recovered from its
    // RGB channels.
    OX_Colour copy;
    copy.copyFrom(colour, false);
    *copy.componentPointer(5) = *colour->componentPointer(5);
    *copy.componentPointer(6) = *colour->componentPointer(6);
    *copy.componentPointer(7) = *colour->componentPointer(7);
    // Opaque, so the sweep shows the colours at full strength even when the edited colour is
    // transparent.
    copy.alpha = 1;
    const int32_t n = std::max(0, static_cast<int32_t>(bar.w));
    float* slot = copy.componentPointer(componentKind);
    // One column per pixel, from 0 to the full span: in a bar 201 wide, column 100 stands for 100
    // / 200 = 0.5, or 180 for kind 5.
    for (int32_t i = 0; i < n; ++i) {
        // A one-pixel bar is a single column at the start of the range.
        *slot = n > 1 ? static_cast<float>(i) * span / static_cast<float>(n - 1) : 0.0f;
        // For the HSV kinds the step changed only HSV, and the RGB channels must follow before the
        // column is drawn.
        if (hsv) copy.updateRGB();
        copy.alpha = 1;
        context->setColour(&copy);
        context->fillRect(OX_Rect{bar.x + static_cast<float>(i), bar.y, 1, bar.h});
    }
    // The marker is three pixels wide with a contrasting line in the middle, so it shows on light
    // and dark parts of the sweep. With bar.x = 10, width 100 and fraction 0.5 it starts at 58 and
    // its middle line at 59.
    const float markerX = bar.x + bar.w * fraction - 2;
    context->setColourComponents(0x000000ffu);
    context->fillRect(OX_Rect{markerX, bar.y, 3, bar.h});
    context->setColourComponents(0xffffffffu);
    context->fillRect(OX_Rect{markerX + 1, bar.y, 1, bar.h});
}
