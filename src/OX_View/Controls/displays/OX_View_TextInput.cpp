/*
 * Holds a line of text, shows it or a placeholder, and lends its buffer to the view manager's
 * in-place editor. A click or Return leads to startEdit; the closing message comes back through
 * receive, which informs the delegate, then the parameter, and finally takes over the text as the
 * parameter's size allows. New text from the editor, a preset, a port or setText goes through
 * takeText, which drops the cached shortened form and redraws. The focusPending flag spans the
 * whole edit and must survive until takeText has run.
 */
#include "OX_View/Controls/displays/OX_View_TextInput.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OX_View/Controls/displays/OX_TextControls.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

const char OX_View_TextInput::kTypeName[] = "TextInput";

namespace {

const int32_t kTextInputTextKinds[] = {0x604};
const OX_PortType kTextInputPorts[] = {{0, "Text", 1, kTextInputTextKinds}};
// The order matters: the constructor and draw address these colours by index, with 2 to 5 being
// the text colours that draw chooses from.
const OX_String32 kTextInputColours[] = {"Background",   "Background disabled",     "Text",        "Text disabled",
                                "Text not set", "Text not set & disabled", "Cursor Color"};
const OX_String32 kTextInputGraphics[] = {"Background", "Background disabled"};
const OX_String32 kTextInputTruncationNames[] = {"none", "left", ""};

// Copies at most capacity - 1 bytes and terminates.
void copyInto(char* to, size_t capacity, const char* from) {
    // A null source gives an empty string. The capacity must be at least 1, since capacity - 1 is
    // unsigned and would wrap. memmove allows a source that overlaps the target, such as the
    // control's own text.
    const size_t n = from ? strnlen(from, capacity - 1) : 0;
    if (n) std::memmove(to, from, n);
    to[n] = 0;
}

}  // namespace

OX_View_TextInput::OX_View_TextInput(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_TextInput::create;
    initControl(0, 1, kTextInputPorts, 0, nullptr, 7, kTextInputColours, 2, kTextInputGraphics, false);
    // Replaces the "Text" colour with black, but only if that slot was given a colour at all.
    if (getColour(2) && viewMan) setColour(viewMan->findColour("black"), 2);
}

OX_ViewControl* OX_View_TextInput::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_TextInput(owner, rect);
}

int32_t OX_View_TextInput::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // The base class fills the first n rows; the two rows of this class are built aside and
    // appended after them.
    const int32_t n = OX_FontControl::getPropertyDescriptors(out);
    OX_PropertyDescriptor own[2];
    // The truncation default is the construction value (see the header).
    own[0] = OX_PropertyRows::intRow("text truncation", &textTruncation, kTextInputTruncationNames, 0, 1, 1, 1);
    own[1] = OX_PropertyDescriptor{};
    own[1].type = OX_PropertyDescriptor::kString;
    // strncpy may leave out the terminator, but the row was zeroed above and its last byte is not
    // written.
    std::strncpy(own[1].name, "empty string replace", sizeof own[1].name - 1);
    // The row refers to the placeholder buffer itself, and its maximum is that buffer's size
    // including the terminating zero.
    own[1].value = placeholder;
    own[1].max = kPlaceholderCapacity;
    own[1].defaultValue = kPlaceholderCapacity;
    own[1].step = 1;
    return appendResizeProperties(out, n, own, 2);
}

// ---------------------------------------------------------------------------
// Text

void OX_View_TextInput::focusIfPending() {
    // Leaves the flag set; receive clears it once the edit is finished.
    if (focusPending && viewMan) viewMan->setKeyFocusControlField(this);
}

// A value longer than 255 bytes is cut. The cached short form belongs to the old text, so it has
// to go before the redraw.
void OX_View_TextInput::takeText(const char* value) {
    copyInto(text, sizeof text, value);
    shortenedText.clear();
    redraw();
    focusIfPending();
}

void OX_View_TextInput::setText(const std::string& value) { takeText(value.c_str()); }

// Unlike takeText this leaves the key focus alone.
void OX_View_TextInput::clearText() {
    shortenedText.clear();
    text[0] = 0;
    redraw();
}

// After the base class has handled the value, the port's own value is preferred over the argument,
// so the control shows what the parameter holds. If both are null the text stays. The value is
// read as a zero-terminated string.
void OX_View_TextInput::setParameterValue(int32_t port, const void* value) {
    OX_FontControl::setParameterValue(port, value);
    if (port != 0) return;
    const void* current = getPortValue(0);
    if (!current) current = value;
    if (current) takeText(static_cast<const char*>(current));
}

// An empty cache string means "not shortened yet". The short form is made on the first call that
// has a context and is reused until the text or placeholder is replaced; without a context and
// without a cached form the full string is returned.
std::string OX_View_TextInput::getDisplayText(OX_Context* context, float width) {
    if (!text[0] && placeholder[0]) {
        if (textTruncation != 0 && shortenedPlaceholder.empty() && context)
            shortenedPlaceholder = context->fitTextFromLeft(placeholder, width);
        return shortenedPlaceholder.empty() ? std::string(placeholder) : shortenedPlaceholder;
    }
    if (textTruncation != 0 && shortenedText.empty() && context) shortenedText = context->fitTextFromLeft(text, width);
    return shortenedText.empty() ? std::string(text) : shortenedText;
}

// ---------------------------------------------------------------------------
// Editing

void OX_View_TextInput::startEdit() {
    if (!viewMan) return;
    // Set before the editor opens, so that the text arriving at the end can claim the key focus.
    if (viewMan->getKeyControlPreference()) focusPending = true;
    editing = true;
    // The editor gets the buffer itself along with its full capacity, so the text can change
    // before the closing message arrives.
    viewMan->startTextInputInplace(this, kTextCapacity, text, nullptr);
}

bool OX_View_TextInput::mouseDown(const vec2*, uint32_t) {
    startEdit();
    return false;
}

bool OX_View_TextInput::handleKeyEvent(int32_t key, uint32_t) {
    // Outside edit mode only Return (13) is consumed and the other keys are reported as unhandled.
    // In edit mode keys go to the font size handling instead.
    if (!isInEditMode()) {
        if (key != 13) return false;
        startEdit();
        return true;
    }
    return OX_TextControls::fontSizeKey(*this, key);
}

intptr_t OX_View_TextInput::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgTextInputDone) {
        editing = false;
        text[sizeof text - 1] = 0;  // the editor wrote into the buffer
        // The delegate hears of the end before the parameter does, and sees the text before it is
        // cut to the parameter's size.
        if (editDelegate) editDelegate->textInputEnded(this, text, argument != 0);
        const OX_parameter* p = getParamInfo(0);
        // With no parameter bound the edited buffer is already the final text, so a redraw is
        // enough.
        if (!p) {
            focusPending = false;
            redraw();
            return 0;
        }
        // The parameter gets a buffer of its full size, also after a cancel.
        const size_t size = p->maxValue > 0 ? static_cast<size_t>(p->maxValue) : 0;
        // At least 256 bytes and at least maxValue, zero-filled, so a reader of the parameter's
        // full size stays inside it. The copy is limited by maxValue: with 32, up to 31 characters
        // and the zero are kept.
        std::vector<char> buffer(std::max<size_t>(size, sizeof text), 0);
        copyInto(buffer.data(), size > 0 ? size : 1, text);
        ParameterValueSet(0, buffer.data());
        // Takes the text back from the buffer, so the control shows the same cut version the
        // parameter was given. The flag is cleared only afterwards because takeText still reads
        // it.
        takeText(buffer.data());
        focusPending = false;
        return 0;
    }
    if (message == kMsgPresetDisplayChanged) {
        // A preset change rereads the bound value; if the port has none, the present text stays.
        if (getParamInfo(0))
            if (const void* current = getPortValue(0)) takeText(static_cast<const char*>(current));
        return 0;
    }
    return OX_FontControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_TextInput::draw(OX_Context* context) {
    if (!context) return;
    context->setFont(font);
    context->setFontSize(fontSize);
    const bool enabled = isMouseInputEnabled();
    const OX_Rect& b = bounds;
    // A disabled control falls back to the normal background when it has no disabled one; the
    // colour below follows the same rule.
    if (OX_Graphic* g = enabled ? getGraphic(0) : (getGraphic(1) ? getGraphic(1) : getGraphic(0)))
        g->drawScaled(context, b, 1.0f);
    if (OX_Colour* c = enabled ? getColour(0) : (getColour(1) ? getColour(1) : getColour(0))) {
        context->setColour(c);
        context->fillRect(b);
    }
    const bool showingPlaceholder = !text[0] && placeholder[0];
    OX_Colour* colour = nullptr;
    // Rows are enabled, enabled with placeholder, disabled, disabled with placeholder. The first
    // slot that holds a colour wins and -1 is padding, so a disabled placeholder tries 5, then 3,
    // 4 and 2.
    const int32_t order[4][4] = {{2, -1, -1, -1}, {4, 2, -1, -1}, {3, 2, -1, -1}, {5, 3, 4, 2}};
    for (int32_t slot : order[(enabled ? 0 : 2) + (showingPlaceholder ? 1 : 0)])
        if (slot >= 0 && !colour) colour = getColour(slot);
    if (colour)
        context->setColour(colour);
    else
        context->setColourComponents(0x000000ffu);
    // The clip reaches half a height below the control: a height of 20 leaves 30 for text that is
    // shifted by vOffset or wrapped.
    const OX_Rect clip{b.x, b.y, b.w, b.h * 1.5f};
    const OX_Rect textRect{b.x, b.y + vOffset, b.w, b.h};
    // Ninety percent of the width in scaled units, cut to a whole number: 105 at scale 1 gives 94.
    const float width = std::trunc(b.w * context->getScale() * 0.9f);
    // While the editor is open nothing is drawn here, so the old text does not show beneath it.
    const std::string shown = editing ? std::string() : getDisplayText(context, width);
    // Saved so that the clip set next ends with this text and does not affect later drawing.
    context->saveState();
    context->setClipRect(clip);
    if (fitTextToRect)
        neededHeight = context->drawTextWrapped(shown.c_str(), textRect, alignment,
                                                static_cast<float>(static_cast<int32_t>(fontSize * 1.5f))) +
                       10.0f;
    else
        context->drawText(shown.c_str(), textRect, alignment, vAlignment);
    context->restoreState();
}

// ---------------------------------------------------------------------------
// Menus and script

bool OX_View_TextInput::performEditMenu(const vec2* point, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) {
        beginEditMenu(point);
    }
    // Passing false makes the base class add its items without opening a menu. Only the outermost
    // call begins the menu and pops it up, so subclasses can extend it the same way.
    OX_FontControl::performEditMenu(point, false);
    OX_TextControls::addAlignmentItems(viewMan, alignment);
    if (topLevel) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_TextInput::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // Alignment entries are tried first, and only for the edit menu's tag; whatever they do not
    // recognise goes on to the base class.
    if (tag == kEditMenuTag && entry && OX_TextControls::applyAlignmentItem(*this, entry->id)) return true;
    return OX_FontControl::handleMenuItem(point, tag, index, entryData);
}

void OX_View_TextInput::writeControl(FILE* file) {
    OX_FontControl::writeControl(file);
    // This setting has no descriptor row, so it is written by hand. It is saved only when on, and
    // a missing line leaves the initial false.
    if (file && fitTextToRect) std::fprintf(file, "\nPROPERTY control='%s' name='fitTextToRect' id='0' value='yes'", name);
}

void OX_View_TextInput::setProperty(const char* propertyName, int32_t id, const char* value) {
    // The base class sees every property first; the branches below handle what this control adds.
    OX_FontControl::setProperty(propertyName, id, value);
    if (!propertyName || !value) return;
    const auto is = [propertyName](const char* n) { return std::strcmp(propertyName, n) == 0; };
    if (is("labeltext")) {
        // Fills the buffer directly and not through takeText, so loading a label neither redraws
        // nor moves the key focus.
        copyInto(text, sizeof text, value);
        shortenedText.clear();
    } else if (OX_TextControls::readFontAlias(*this, propertyName, value)) {
        // taken into the font settings
    } else if (is("fitTextToRect") && std::strcmp(value, "yes") == 0) {
        fitTextToRect = true;
    } else if (is("empty string replace")) {
        // Only the cached short form is dropped here, so that the next draw shortens the current
        // placeholder again.
        shortenedPlaceholder.clear();
        redraw();
    }
}
