/*
 * Keeps an on/off control's state in one float, stored[kValue], and treats the button as lit when
 * that float equals onValue. A click enters at mouseDown, which tries a delegate, then the
 * Control-click menu, then the button's master, and otherwise flips the value, writes it to the
 * ports and runs a command or actions. Values from the parameter come in through
 * setParameterValue, which passes them on to group members and to an attached pane. draw reads the
 * pane's visibility or the master's value back into stored[kValue] before painting, so these
 * outrank what a click left there. timer finishes a push-only press and notices a pane that was
 * closed elsewhere.
 */
#include "OX_View/Controls/buttons/OX_View_Button.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"

const char OX_View_Button::kTypeName[] = "Button On-Off";

namespace {

// Packs four characters with the first in the top byte, so "_web" gives 0x5F776562, the same
// number the ActionID property holds as hex text. The casts to uint8_t keep a character above 0x7f
// from sign-extending into the other bytes.
constexpr uint32_t code(const char (&c)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8) | static_cast<uint8_t>(c[3]);
}

const int32_t kButtonValueKinds[] = {0};
const int32_t kMenuKinds[] = {2052};
const OX_PortType kButtonPorts[] = {
    {0, "Button Value", 1, kButtonValueKinds},
    {1, "Mirror Value", 1, kButtonValueKinds},
    {2, "Context Menu", 1, kMenuKinds},
};
// Indexes into kButtonColours, so both lists must keep the same order.
enum { kButtonBackground, kButtonBorder, kButtonText, kButtonBackgroundHilite, kButtonTextHilite };
const OX_String32 kButtonColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
// draw addresses these by position: 0 and 1 in both states, 2 when on, 3 when off.
const OX_String32 kButtonGraphics[] = {"ButtonBackground", "ButtonForeGround", "ButtonONGraphic", "ButtonOFFGraphic"};

// Parameters whose changes are not undoable.
constexpr uint32_t kFlagsNotUndoable = ParamInfo::kFlagNoUndo | ParamInfo::kFlagStateUndo;

// Copies at most capacity-1 bytes, never splitting a UTF-8 sequence.
void copyText(char* out, size_t capacity, const char* text) {
    // Null text counts as empty. The capacity must be at least 1, since capacity - 1 would wrap at
    // zero.
    size_t n = text ? std::strlen(text) : 0;
    // With capacity 128 and a two-byte character at bytes 126 and 127, n starts at 127, finds a
    // continuation byte there and drops to 126, so the whole character is left out.
    if (n > capacity - 1) {
        n = capacity - 1;
        // Step back over continuation bytes to the start of the cut character.
        while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xc0) == 0x80) --n;
    }
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

// Resolves a control name from a skin property. The search can return any kind of GUI object, so
// the flag test must come before the downcast; a missing view manager, root or match gives null.
OX_ViewControl* findLinkedControl(OX_ViewMan* vm, const char* controlName) {
    OX_GuiObject* root = vm ? static_cast<OX_GuiObject*>(vm->getRootControl()) : nullptr;
    OX_GuiObject* found = root ? OX_GuiObject::findSiblingByName(root, controlName) : nullptr;
    return found && (found->getFlags() & OX_ViewControl::kControlMask) ? static_cast<OX_ViewControl*>(found)
                                                                         : nullptr;
}

}  // namespace

OX_View_Button::OX_View_Button(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Button::create;
    // The counts 3, 5 and 4 must match the lengths of the port, colour and graphic arrays above.
    initControl(0, 3, kButtonPorts, 0, nullptr, 5, kButtonColours, 4, kButtonGraphics, false);
}

OX_ViewControl* OX_View_Button::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Button(owner, rect);
}

int32_t OX_View_Button::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // A group member writes its onValue into the master's parameter, so the editable range comes
    // from the master's limits instead of its own.
    const float* range = master ? master->stored : stored;
    out[0] = boolRow("isMaster", &isMaster, false);
    out[1] = floatRow("onValue", &onValue, range[kOff], range[kMax], 1, 1);
    return 2;
}

void OX_View_Button::setAction(uint32_t id, const char* text, bool push) {
    // The same label goes into both states, so the caption does not change when the button lights.
    // onText is also what a '_lnk' button hands to its command.
    copyText(onText, sizeof onText, text);
    copyText(offText, sizeof offText, text);
    pushOnly = push ? 1 : 0;
    actionId = id;
}

void OX_View_Button::applyStoredValue(int32_t index) {
    if (index < 0 || index > 3) return;
    // Index 3 copies the value onto itself, which leaves just the status display to refresh.
    stored[kValue] = stored[index];
    showValueStatus();
}

// ---------------------------------------------------------------------------
// Parameters

void OX_View_Button::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (parameter && port == 1) {
        // The mirror port takes over port 0's converter, so port 0 has to have its converter
        // before port 1 is connected.
        if (const OX_ValueToString::Converter* c = getPort(0)->valueToString) getPort(1)->valueToString = c;
    } else if (parameter && port == 0) {
        // The parameter's minimum serves as the off value, so a range of 2 to 5 makes 2 the off
        // state. onValue is left as it was.
        stored[kOff] = parameter->minValue;
        stored[kMax] = parameter->maxValue;
        stored[kDefault] = parameter->defaultValue;
        const OX_ValueToString::Converter* c = getPort(0)->valueToString;
        // Cleared on each connection to port 0, so names of an earlier parameter cannot outlive
        // it.
        valueNames.clear();
        if (OX_View_Interface* vi = viewInterface()) {
            if (!c || c->getName() == "generic") {
                // The limit keeps the list to 64 names at most: a range of 0 to 63 passes, 0 to 64
                // does not. Names are stored from the minimum upwards, which is the order
                // showValueStatus indexes by.
                valueNames = OX_ValueToString::buildValueNameList(vi, *parameter, 0);
            } else if (parameter->baseKind() == ParamInfo::kInteger && parameter->maxValue - parameter->minValue < 64) {
                // The converter names the values ("Off", "On").
                for (auto v = static_cast<int32_t>(parameter->minValue); v <= static_cast<int32_t>(parameter->maxValue);
                     ++v) {
                    const std::string text = formatValueString(c->convert(vi, parameter, &v, 0));
                    valueNames.emplace_back();
                    // The new array starts zero-filled and the last byte is left alone, so a name
                    // is cut to 31 bytes and stays terminated.
                    std::strncpy(valueNames.back().data(), text.c_str(), valueNames.back().size() - 1);
                }
            }
        }
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_Button::setParameterValue(int32_t port, const void* v) {
    // Changes on the mirror port are ignored; port 0 alone drives the button's state.
    if (port != 0 || !v) return;
    stored[kValue] = *static_cast<const float*>(v);
    OX_ViewControl::setParameterValue(port, v);
    // The message carries an integer, so members receive the value truncated toward zero. Group
    // values should therefore be whole numbers.
    if (isMaster) send(0, kMsgMasterValue, static_cast<int32_t>(stored[kValue]), nullptr);
    if (clientPane) applyPaneState();
}

void OX_View_Button::setPortValue(int32_t port, float v) { ParameterValueSet(port, &v); }

OX_ViewControl* OX_View_Button::getClientPane() const { return clientPane; }

bool OX_View_Button::paneShown() { return clientPane && clientPane->isShown(true); }

// Makes the pane's visibility follow stored[kValue], where any nonzero value means shown. Set the
// value first, then call this.
void OX_View_Button::applyPaneState() {
    OX_View_Pane* pane = clientPane;
    if (!pane) return;
    pane->redraw();
    const bool shown = stored[kValue] != 0;
    pane->setShownByButton(shown, kAllLayers);
    if (shown && pane->getHitPriority() != 0 && viewMan) {
        // Behind every overlay of lower or equal hit priority.
        viewMan->addOverlay(pane, true, false);
    }
}

void OX_View_Button::showValueStatus() {
    const OX_parameter* p = getPort(0)->parameter;
    // With a converter but no collected names there is no text to offer, so the status display is
    // left untouched.
    if (!p || (getPort(0)->valueToString && valueNames.empty())) return;
    OX_ViewStatusInfo* info = viewMan ? viewMan->getStatusInfo(0) : nullptr;
    if (!info) return;
    nameStatus(info, p);
    // Below the minimum there is no name to show.
    const float offset = std::trunc(stored[kValue] - p->minValue);
    // Names count from the parameter's minimum: with a minimum of 2, a value of 3 picks entry 1.
    // Values past the list show the parameter name alone.
    if (offset >= 0 && offset < static_cast<float>(valueNames.size()))
        info->setValueTextString(valueNames[static_cast<size_t>(offset)].data());
    viewMan->setStatusInfoState(0, 1);
}

// ---------------------------------------------------------------------------
// Messages

intptr_t OX_View_Button::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    const intptr_t result = OX_ViewControl::receive(sender, message, argument, data);
    if (message == kMsgControlDeleted && sender) {
        // A pane or master deleted by skin editing: forget it.
        if (sender == static_cast<OX_Object*>(clientPane)) clientPane = nullptr;
        if (sender == static_cast<OX_Object*>(master)) master = nullptr;
        dropActionsOf(sender);
    } else if (message == kMsgViewInitialized) {
        // At start-up the pane follows the stored value just when a parameter supplies one.
        if (getPort(0)->parameter && clientPane) applyPaneState();
    } else if (message == kMsgMasterValue && sender && sender == static_cast<OX_Object*>(master)) {
        stored[kValue] = static_cast<float>(argument);
        redraw();
    }
    return result;
}

// ---------------------------------------------------------------------------
// Mouse and timer

bool OX_View_Button::mouseDown(const vec2* point, uint32_t modifiers) {
    const vec2 at = point ? *point : vec2{};
    if (mouseDownDelegate) {
        const uint16_t r = mouseDownDelegate->buttonMouseDown(this, at, modifiers);
        // A reply of 0x101 ends the click with true and 1 ends it with false; without bit 0 the
        // normal handling goes on, whatever bit 8 says.
        if (r & 1) return (r & 0x100) != 0;
    }
    if ((modifiers & kModControl) && getPort(0)->parameter && viewMan) {
        OX_Menu::Menu menu(viewMan, 0);
        fillMenuInfo(&menu);
        viewMan->popupMenu(at, static_cast<int32_t>(modifiers), &menu);
        return false;
    }
    if (isMaster) send(0, kMsgMasterValue, static_cast<int32_t>(onValue), nullptr);

    // A group member acts like a radio button: it puts its own onValue into the master and does
    // not toggle, so clicking a lit member leaves it lit. With members of onValue 0, 1 and 2,
    // clicking the third gives the value 2, which matches that member alone.
    if (master) {
        const OX_parameter* p = master->getPort(0)->parameter;
        const int32_t kind = p ? p->baseKind() : -1;
        // The test of p has to stay, since kind is -1 without a parameter and would pass the kind
        // <= 2 test.
        if (p && !(p->flags & kFlagsNotUndoable) && (kind <= 2 || kind == 4 || kind == 5) && viewMan)
            viewMan->addUndo(new OX_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", 0, master));
        // Sent as the master, because members accept this message from their own master and no
        // other sender.
        master->send(0, kMsgMasterValue, static_cast<int32_t>(onValue), nullptr);
        master->setPortValue(0, onValue);
        master->showValueStatus();
        redraw();
        return false;
    }

    // Any value other than exactly onValue counts as off. With onValue 3 and a current value of 1,
    // this click gives 3 and the next one gives the off value.
    const float next = isOn() ? stored[kOff] : onValue;
    if (getPort(1)->parameter) setPortValue(1, next);
    setPortValue(0, next);
    // Stored directly as well, so the button's state does not depend on the port write coming back
    // through setParameterValue.
    stored[kValue] = next;
    showValueStatus();
    if (clientPane) {
        stored[kValue] = paneShown() ? 1.0f : 0.0f;
        applyPaneState();
    }

    if (actionId) {
        if (actionId == code("_web")) {
            // A menu button: it is not left lit once its menu has closed,
            // whether an entry was chosen or not.
            const bool chosen = performContextMenu(at, modifiers) != 0;
            release();
            return chosen;
        }
        if (actionId == code("_lnk")) {
            // The on text is the command's argument. This path ends the click before the attached
            // actions and the push-only countdown.
            if (viewMan) viewMan->executeCommand(static_cast<int32_t>(actionId), onText);
            return false;
        }
        if (viewMan) viewMan->executeCommand(static_cast<int32_t>(actionId), nullptr);
    }

    performActions();

    if (pushOnly) {
        OX_STD::print("OX_View_Button::mouseDown PushOnly");
        // A positive count means the button is held or still within its minimum lit time; mouseUp
        // flips the sign to ask for a release.
        releaseCountdown = 3;
        setWantsTimer(true);
        return true;
    }
    // The timer is needed so that the button goes dark when something else hides the pane.
    if (clientPane) setWantsTimer(true);
    return false;
}

void OX_View_Button::release() {
    setPortValue(0, stored[kOff]);
    stored[kValue] = stored[kOff];
    showValueStatus();
}

// An early release is only noted: let go after one tick, the count of 2 becomes -2 and timer
// releases two ticks later, three after the press. Once the count has reached 0 the release is
// immediate.
void OX_View_Button::mouseUp(const vec2*) {
    if (!pushOnly) return;
    if (releaseCountdown > 0)
        releaseCountdown = -releaseCountdown;
    else
        release();
}

void OX_View_Button::timer() {
    if (releaseCountdown > 0) {
        --releaseCountdown;
    } else if (releaseCountdown < 0 && ++releaseCountdown == 0) {
        release();
    }
    // The flag is set in draw once the pane has been seen open, so a pane that has not appeared
    // yet does not reset the button. paneShown is also false after the pane has been deleted,
    // which this covers too. The parameter is not written.
    if (paneShownByButton && !paneShown()) {
        OX_STD::print("resetting button state because client pane is null / not visible");
        stored[kValue] = 0;
        redraw();
        paneShownByButton = false;
    }
}

void OX_View_Button::doubleClick(const vec2* point, uint32_t modifiers) {
    const bool handled = mouseDown(point, modifiers);
    // A push-only press is ended at once, which turns the countdown of 3 into -3 and lets timer
    // release it.
    if (pushOnly && handled) mouseUp(point);
}

bool OX_View_Button::wantsMouseMoved() {
    const OX_parameter* p = getPort(0)->parameter;
    if (p && p->isHidden()) return false;
    // Hovering is enough to show the current value; a hidden parameter refuses the hover and shows
    // nothing.
    showValueStatus();
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Button::draw(OX_Context* context) {
    if (!context) return;
    if (clientPane) {
        const bool shown = paneShown();
        // The pane's real visibility replaces the stored value, so a button with a pane lights
        // when its onValue is 1.
        stored[kValue] = shown ? 1.0f : 0.0f;
        if (shown) paneShownByButton = true;
    }
    // Comes after the pane test, so a master's value wins when both are set. isOn must be read
    // after both.
    if (master) stored[kValue] = master->stored[kValue];
    const bool on = isOn();
    const OX_Rect& b = *getRect();
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, b, 1.0f);
    if (OX_Graphic* g = getGraphic(1)) g->drawScaled(context, b, on ? 1.0f : 0.0f);
    if (OX_Graphic* g = getGraphic(on ? 2 : 3)) g->drawScaled(context, b, 1.0f);
    // Without a highlight colour the lit button keeps its normal background.
    OX_Colour* fill = on && getColour(kButtonBackgroundHilite) ? getColour(kButtonBackgroundHilite) : getColour(kButtonBackground);
    if (fill) {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (OX_Colour* border = getColour(kButtonBorder)) {
        context->setColour(border);
        // Half a unit of inset keeps the one-unit line inside the bounds: at a width of 20 the
        // path runs from 0.5 to 19.5 and the line covers 0 to 20.
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 1.0f);
    }
    // The Text colour switches the caption on: without it nothing is written, even if a highlight
    // colour exists.
    if (OX_Colour* text = getColour(kButtonText)) {
        context->setFontSize(fontSize);
        context->setColour(on && getColour(kButtonTextHilite) ? getColour(kButtonTextHilite) : text);
        const OX_Rect r{b.x, b.y + textYOffset, b.w, b.h};
        context->drawText(on ? onText : offText, r, textAlignH, textAlignV);
    }
}

// ---------------------------------------------------------------------------
// Script

OX_ViewControl* OX_View_Button::clone(uint32_t flags, OX_ViewControl* newParent, float dx, float dy) {
    OX_ViewControl* copy = OX_ViewControl::clone(flags, newParent, dx, dy);
    // Copying a master yields a member of its group and not a second master.
    if (auto* b = dynamic_cast<OX_View_Button*>(copy); b && isMaster) {
        b->isMaster = 0;
        b->master = this;
    }
    return copy;
}

void OX_View_Button::outputProperties(FILE* file) {
    OX_ViewControl::outputProperties(file);
    if (!file) return;
    // Optional properties are written just when set. Their names and formats must match what
    // setProperty reads back, such as hex for ActionID and 'Yes' for PushOnly.
    if (clientPane)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='1' value='%s'", name, clientPane->getName());
    if (master) std::fprintf(file, "\nPROPERTY control='%s' name='master' id='1' value='%s'", name, master->getName());
    if (actionId) std::fprintf(file, "\nPROPERTY control='%s' name='ActionID' id='1' value='%X'", name, actionId);
    if (pushOnly) std::fprintf(file, "\nPROPERTY control='%s' name='PushOnly' id='1' value='Yes'", name);
    writeButtonActionProperties(file);
}

void OX_View_Button::setProperty(const char* propertyName, int32_t id, const char* v) {
    OX_ViewControl::setProperty(propertyName, id, v);
    if (!propertyName || !v) return;
    const auto is = [propertyName](const char* n) { return std::strcmp(propertyName, n) == 0; };
    if (is("clientpane")) {
        // Only a pane can be switched; any other control counts as missing.
        clientPane = dynamic_cast<OX_View_Pane*>(findLinkedControl(viewMan, v));
        if (!clientPane) OX_STD::print("WOOOPS... %s wants clientpane %s, but it doesn't exist...", name, v);
    } else if (is("buttonAction")) {
        setButtonActionProperty(propertyName, id, v, viewMan);
    } else if (is("master")) {
        master = dynamic_cast<OX_View_Button*>(findLinkedControl(viewMan, v));
        if (!master) OX_STD::print("WOOOPS... %s wants master %s, but it doesn't exist...", name, v);
    } else if (is("ActionID")) {
        // Text that is not hexadecimal gives 0, which mouseDown treats as no command.
        actionId = static_cast<uint32_t>(std::strtoul(v, nullptr, 16));
    } else if (is("PushOnly")) {
        pushOnly = std::strcmp(v, "Yes") == 0 ? 1 : 0;
    }
}
