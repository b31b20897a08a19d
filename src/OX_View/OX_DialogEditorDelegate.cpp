// The dialog inside the editor: controls recorded and drawn by the delegate,
// keys handled as the platform's buttons and text fields handle them.
#include "OX_View/OX_DialogEditorDelegate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "guihost/DialogTextMetrics.h"

namespace OX_Dialog::Impl {

namespace {

// These codes are compared in handleKeyEvent and fieldKey. kSpace also lies in the printable
// range, so Space types a blank in a focused field but clicks a focused button or check box.
constexpr int32_t kTab = 9, kReturn = 13, kBackTab = 25, kEscape = 27, kSpace = 32, kDelete = 8;
constexpr uint32_t kShift = 1, kOption = 4;
// A text view's line break (Shift-Return), U+2028 in UTF-8.
const std::string kLineSeparator = "\xE2\x80\xA8";

// Rounds the measured text up to whole units before adding the margins, so the control is not
// narrower than its text. A button text of 30.2 by 15 gives 31 + 28 = 59 wide and max(15 + 8, 22)
// = 23 high. The origin stays 0, as only the size counts here.
OX_Rect sized(platform::x11::TextSize size, float extraW, float extraH, float minH) {
    return OX_Rect{0, 0, std::ceil(size.width) + extraW, std::max(std::ceil(size.height) + extraH, minH)};
}

// Check boxes count as buttons for the keyboard: both go through the switch in handleKeyEvent,
// where only Space treats them differently.
bool isButtonClass(ControlType type) { return type == ControlType::Button || type == ControlType::CheckBox; }
bool isTextInput(ControlType type) { return type == ControlType::TextInput || type == ControlType::MultilineTextInput; }

// The longest prefix of `text` of at most `limit` bytes that ends on a
// character boundary.
std::string cutToBytes(const std::string& text, int32_t limit) {
    // A negative limit means no limit, matching Control::maxLength. Past this test the text is
    // longer than the limit, so text[n] below is within range.
    if (limit < 0 || text.size() <= static_cast<size_t>(limit)) return text;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. For "aé" (61 C3 A9) and limit 2,
    // text[2] is A9, so n steps back to 1 and the result is "a", not half an "é".
    size_t n = static_cast<size_t>(limit);
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// `from` must not be empty, or the search would match at each position without end. The callers
// here pass kLineSeparator.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Walks the outline clockwise on screen (y grows downwards) from the top of the upper right
// corner. Each corner gives 9 points, 36 in total; the straight sides arise from joining the end
// of one arc to the start of the next.
std::vector<vec2> roundedRect(const OX_Rect& r, float radius) {
    std::vector<vec2> points;
    // Half the shorter side is the largest radius at which opposite corners do not overlap: a 20
    // by 6 rectangle asked for radius 5 gets 3.
    const float rad = std::min(radius, std::min(r.w, r.h) * 0.5f);
    const struct {
        float cx, cy, start;
    } corners[4] = {{r.x + r.w - rad, r.y + rad, -90},
                    {r.x + r.w - rad, r.y + r.h - rad, 0},
                    {r.x + rad, r.y + r.h - rad, 90},
                    {r.x + rad, r.y + rad, 180}};
    constexpr int kSteps = 8;
    for (const auto& c : corners)
        for (int i = 0; i <= kSteps; ++i) {
            // Each arc spans 90 degrees, both ends included. At i = 0 the first corner has -90
            // degrees, so the point lies straight above its centre; at i = 8 it has 0 and lies to
            // the right.
            const float a = (c.start + 90.0f * static_cast<float>(i) / kSteps) * 3.14159265f / 180.0f;
            points.push_back(vec2{c.cx + rad * std::cos(a), c.cy + rad * std::sin(a)});
        }
    return points;
}

void fillRounded(OX_Context* c, const OX_Rect& r, float radius) { c->fillPath(roundedRect(r, radius)); }

void strokeRounded(OX_Context* c, const OX_Rect& r, float radius, float width) {
    const auto points = roundedRect(r, radius);
    c->strokePath(points.data(), static_cast<int32_t>(points.size()), true, width);
}

OX_Rect offset(const OX_Rect& r, float dx, float dy) { return OX_Rect{r.x + dx, r.y + dy, r.w, r.h}; }
// A negative amount shrinks the rectangle. With -0.5, {10, 10, 100, 20} becomes {10.5, 10.5, 99,
// 19}, which keeps a one-unit outline inside the original edge.
OX_Rect grow(const OX_Rect& r, float by) { return OX_Rect{r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

// One visual language for the dialog: a light panel, white fields, one
// accent colour for the default button, checked boxes and the focus ring.
struct Palette {
    // Each function only sets the context's current colour, so it has to come before the drawing
    // call it is meant for, and again after another colour was set.
    static void panel(OX_Context* c) { c->setColourRGBA(0.93f, 0.93f, 0.94f, 1.0f); }
    static void frame(OX_Context* c) { c->setColourRGBA(0.58f, 0.58f, 0.62f, 1.0f); }
    static void field(OX_Context* c) { c->setColourRGBA(1.0f, 1.0f, 1.0f, 1.0f); }
    static void text(OX_Context* c) { c->setColourRGBA(0.1f, 0.1f, 0.12f, 1.0f); }
    static void accent(OX_Context* c) { c->setColourRGBA(0.2f, 0.46f, 0.9f, 1.0f); }
    static void onAccent(OX_Context* c) { c->setColourRGBA(1.0f, 1.0f, 1.0f, 1.0f); }
};

}  // namespace

EditorDelegate::EditorDelegate(OX_ViewMan* owner, ResultHandler resultHandler)
    : Delegate(std::move(resultHandler)), viewMan(owner) {
    // Without an editor view hostRect keeps the value the base class gave it. viewMan is already
    // set here, because member initialisers run before the body.
    if (hasEditorView()) hostRect = *viewMan->getRootControl()->getRect();
}

// The controls belong to the delegate: they leave the editor with it. The
// view manager repaints the area when it drops the delegate.
EditorDelegate::~EditorDelegate() = default;

// Guards show and handleKeyEvent: a delegate without a root control can still record controls, but
// show does nothing and it takes no keys through handleKeyEvent.
bool EditorDelegate::hasEditorView() const { return viewMan && viewMan->getRootControl(); }

// Control frames are relative to this rectangle's origin; draw adds it to each of them. Nothing
// appears until show.
void EditorDelegate::beginDialog(const OX_Rect& rect, const std::string& title) {
    dialog = rect;
    dialogTitle = title;
    begun = true;
}

OX_Rect EditorDelegate::labelSize(const std::string& text) {
    return sized(platform::x11::measureDialogText(text, kFontSize), 4, 2, 16);
}

OX_Rect EditorDelegate::buttonSize(const std::string& text) {
    return sized(platform::x11::measureDialogText(text, kFontSize), 28, 8, 22);
}

// The width must cover what draw reserves: the text starts 21 units in, after the box, and one
// unit is left over.
OX_Rect EditorDelegate::checkBoxSize(const std::string& text) {
    return sized(platform::x11::measureDialogText(text, kFontSize), 22, 4, 18);
}

// The 8 extra units each way match draw, which insets a field's text by 4 on every side.
OX_Rect EditorDelegate::textInputSize(const std::string& text) {
    return sized(platform::x11::measureDialogText(text, kFontSize), 8, 8, 22);
}

// Multi-line fields and scrolling texts have no natural size: they take
// the room the layout gives them.
OX_Rect EditorDelegate::multilineTextInputSize(const std::string&) { return OX_Rect{}; }
OX_Rect EditorDelegate::scrollTextSize(const std::string&) { return OX_Rect{}; }

// The returned index identifies the control from here on. Keep indices rather than references
// while controls are being added, since growing the vector can move its elements.
int32_t EditorDelegate::addControl(Control control) {
    views.push_back(std::move(control));
    return static_cast<int32_t>(views.size()) - 1;
}

// Labels and scrolling texts have no item, so they give -1, as does a view of -1.
int32_t EditorDelegate::itemOfView(int32_t view) const {
    for (size_t i = 0; i < itemList.size(); ++i)
        if (itemList[i].view == view) return static_cast<int32_t>(i);
    return -1;
}

// The last control given as default wins: Return on a button and fields without an action of their
// own use defaultView. An earlier one is only reported.
void EditorDelegate::setDefaultView(int32_t view, const char* message) {
    if (defaultView >= 0) logLine(message);
    defaultView = view;
}

// A label gets no item and no place in the key-view order, so it yields no value and Tab does not
// reach it.
void EditorDelegate::addLabel(const OX_Rect& rect, const std::string& text) {
    Control c;
    c.type = ControlType::Label;
    c.frame = rect;
    c.text = text;
    addControl(std::move(c));
}

void EditorDelegate::addButton(const OX_Rect& rect, const std::string& text, const std::string& action, bool isDefault,
                              std::optional<int32_t> tabIndex) {
    Control c;
    c.type = ControlType::Button;
    c.frame = rect;
    c.text = text;
    c.action = action;
    c.tabIndex = tabIndex;
    // Read before the item is appended, so it equals the index the new item is about to get.
    c.nativeTag = static_cast<int32_t>(itemList.size());
    const int32_t view = addControl(std::move(c));
    // A button has no key, so getValues passes over it. Its action is always set, even when the
    // string is empty, and that is how handleKeyEvent tells it from a check box.
    itemList.push_back(Item{ControlType::Button, view, std::nullopt, action});
    if (isDefault) {
        setDefaultView(view, "ERROR: More than one view has default flag.");
        views[static_cast<size_t>(view)].isDefault = true;
    }
    addToKeyViewOrder(view, tabIndex);
}

void EditorDelegate::addCheckBox(const OX_Rect& rect, const std::string& value, const std::string& tag,
                                const std::string& text, std::optional<int32_t> tabIndex) {
    Control c;
    c.type = ControlType::CheckBox;
    c.frame = rect;
    c.text = text;
    c.tag = tag;
    // Only the exact text "true" checks the box; "True", "1" and an empty value leave it
    // unchecked.
    c.checked = value == "true";
    c.tabIndex = tabIndex;
    c.nativeTag = static_cast<int32_t>(itemList.size());
    const int32_t view = addControl(std::move(c));
    // The missing action makes Space toggle the box instead of ending the dialog, and makes
    // triggerAction refuse it.
    itemList.push_back(Item{ControlType::CheckBox, view, tag + "Value", std::nullopt});
    addToKeyViewOrder(view, tabIndex);
}

int32_t EditorDelegate::addInput(ControlType type, const OX_Rect& rect, const std::string& text,
                                const std::string& tag, int32_t maxTextSize, const std::optional<std::string>& action,
                                std::optional<int32_t> tabIndex) {
    Control c;
    c.type = type;
    c.frame = rect;
    // The size counts the terminating zero; none or a size <= 0 sets no limit.
    c.maxLength = maxTextSize > 0 ? maxTextSize - 1 : -1;
    // The initial text obeys the same byte limit as typing. A maxTextSize of 32 gives a maxLength
    // of 31, and a longer text is cut at a character boundary.
    c.text = cutToBytes(text, c.maxLength);
    c.tag = tag;
    // An absent action and an empty one look the same in the control. The item below keeps the
    // optional, and triggerAction relies on that difference.
    c.action = action.value_or("");
    c.tabIndex = tabIndex;
    // Multi-line fields get no native tag.
    if (type == ControlType::TextInput) c.nativeTag = static_cast<int32_t>(itemList.size());
    const int32_t view = addControl(std::move(c));
    itemList.push_back(Item{type, view, tag + "Text", action});
    // The caller still has to handle the default flag and enter the view in the key-view order;
    // the two kinds of input treat the flag differently.
    return view;
}

void EditorDelegate::addTextInput(const OX_Rect& rect, const std::string& text, const std::string& tag,
                                 int32_t maxTextSize, const std::optional<std::string>& action, bool isDefault,
                                 std::optional<int32_t> tabIndex) {
    const int32_t view = addInput(ControlType::TextInput, rect, text, tag, maxTextSize, action, tabIndex);
    if (isDefault) {
        setDefaultView(view, "ERROR(Dialog): More than one view has default flag.");
        views[static_cast<size_t>(view)].isDefault = true;
    }
    addToKeyViewOrder(view, tabIndex);
}

void EditorDelegate::addMultilineTextInput(const OX_Rect& rect, const std::string& text, const std::string& tag,
                                          int32_t maxTextSize, const std::optional<std::string>& action,
                                          bool isDefault, std::optional<int32_t> tabIndex) {
    const int32_t view = addInput(ControlType::MultilineTextInput, rect, text, tag, maxTextSize, action, tabIndex);
    // Return inserts a line in a multi-line field, so it cannot stand for
    // the dialog's default: the flag is left out and the real default kept.
    if (isDefault) logLine(fmt::format("ERROR(Dialog): multi-line input '{}' cannot be the default; ignored.", tag));
    addToKeyViewOrder(view, tabIndex);
}

void EditorDelegate::addScrollText(const OX_Rect& rect, const std::string& text) {
    Control c;
    c.type = ControlType::ScrollableText;
    c.frame = rect;
    c.text = text;
    addControl(std::move(c));
}

// Keeps two separate orders: controls with a tab index go into tabOrder and are linked only in
// show, the others are chained at once in the order they are added.
void EditorDelegate::addToKeyViewOrder(int32_t view, std::optional<int32_t> tabIndex) {
    if (tabIndex) {
        // A repeated tab index replaces the earlier control, which then is not linked through this
        // map.
        tabOrder[*tabIndex] = view;
        return;
    }
    if (chainFirst < 0) chainFirst = view;
    // Links the previous control to this one. Adding views 0, 1 and 2 gives 0 to 1 to 2; show
    // closes the ring with 2 to 0.
    if (chainLast >= 0) views[static_cast<size_t>(chainLast)].nextKeyView = view;
    chainLast = view;
}

void EditorDelegate::show() {
    if (!hasEditorView()) return;
    // Must be set before redraw, which does nothing while the dialog is not shown.
    shown = true;
    // One tab index is enough to make the indexed order the one that counts; the chain of controls
    // without an index is then neither closed nor given the focus.
    if (!tabOrder.empty()) {
        // Indices 0, 1, 2 ... are linked up to the first gap; the chain
        // closes back to index 0, which takes the focus.
        int32_t last = -1;
        // With indices 0, 1 and 3 the loop links 0 to 1 and stops at the missing 2; the control at
        // 3 gets no link here, and 1 is then linked back to 0.
        for (int32_t index = 0;; ++index) {
            const auto it = tabOrder.find(index);
            if (it == tabOrder.end()) break;
            if (last >= 0) views[static_cast<size_t>(last)].nextKeyView = it->second;
            last = it->second;
        }
        const auto zero = tabOrder.find(0);
        // Without index 0 the loop stopped at once and `last` is still -1, so this test also
        // protects the access below. No control has the focus then.
        if (zero != tabOrder.end()) {
            views[static_cast<size_t>(last)].nextKeyView = zero->second;
            firstResponder = zero->second;
        }
    } else if (chainFirst >= 0) {
        // chainLast is set whenever chainFirst is. A single control ends up linked to itself, so
        // Tab leaves the focus on it.
        views[static_cast<size_t>(chainLast)].nextKeyView = chainFirst;
        firstResponder = chainFirst;
    }
    selectWholeOf(firstResponder);
    redraw();
}

// Accepts -1, which show passes when nothing can take the focus. An empty field has nothing to
// select, so it clears the selection just as a button does.
void EditorDelegate::selectWholeOf(int32_t view) {
    const bool field = view >= 0 && static_cast<size_t>(view) < views.size() &&
                       isTextInput(views[static_cast<size_t>(view)].type) &&
                       !views[static_cast<size_t>(view)].text.empty();
    selectedWhole = field ? view : -1;
}

std::map<std::string, std::string> EditorDelegate::getValues() {
    std::map<std::string, std::string> values;
    for (const Item& item : itemList) {
        if (!item.key) continue;
        if (values.count(*item.key))
            logLine(fmt::format("ERROR(Dialog): tag '{}' is given in more than one control.", *item.key));
        if (views[static_cast<size_t>(item.view)].tag.empty())
            logLine("ERROR(Dialog): empty tag in controls found. Make sure every contol has a unique tag.");
        // With a repeated key the later control's value replaces the earlier one. Line separators
        // become "\n" only in this result; the control keeps its own text.
        values[*item.key] = replaceAll(valueOf(item), kLineSeparator, "\n");
    }
    return values;
}

std::string EditorDelegate::valueOf(const Item& item) const {
    const Control& c = views[static_cast<size_t>(item.view)];
    if (item.kind == ControlType::CheckBox) return c.checked ? "true" : "false";
    return c.text;
}

// Finds the action, then ends the dialog in a fixed order: collect the values, detach the handler,
// let the view manager drop the delegate, call the handler. A field "Name" without an action,
// beside a default button "OK", ends the dialog with "OK".
bool EditorDelegate::triggerAction(int32_t view) {
    const int32_t index = itemOfView(view);
    if (index < 0) return false;
    const Item& item = itemList[static_cast<size_t>(index)];
    // A copy, not a reference, because the item is destroyed with the delegate before the action
    // is handed over.
    std::optional<std::string> action = item.action;
    if (!action) {
        if (!isTextInput(item.kind)) return false;  // a check box only toggles
        const int32_t defaultItem = defaultView >= 0 ? itemOfView(defaultView) : -1;
        if (defaultItem < 0 || !itemList[static_cast<size_t>(defaultItem)].action) return false;
        action = itemList[static_cast<size_t>(defaultItem)].action;
    }
    // Has to come before the reset, as the values are read from this object's controls.
    const auto values = getValues();
    // Moved into a local so it outlives this object. The member is cleared explicitly, since a
    // moved-from std::function has an unspecified state.
    ResultHandler done = std::move(handler);
    handler = nullptr;
    shown = false;
    OX_ViewMan* owner = viewMan;
    if (owner && owner->getDialogDelegate() == this) owner->resetDialogDelegate();  // destroys this delegate
    // Only locals may be used from here on. Calling the handler after the reset also means that a
    // dialog the handler opens is not dropped by that reset.
    if (done) done(*action, values);
    return true;
}

// Goes through the items in the order they were added. If "No" is the default and "Cancel" is not,
// "Cancel" is taken; if the only candidate is the default, nothing happens and the result is
// false.
bool EditorDelegate::cancel() {
    for (const Item& item : itemList)
        if (item.action && (*item.action == "Cancel" || *item.action == "No") && item.view != defaultView)
            return triggerAction(item.view);
    return false;
}

// A control without a successor keeps the focus, and its text is selected whole again if it is a
// field.
void EditorDelegate::selectNextKeyView() {
    if (firstResponder < 0) return;
    const int32_t next = views[static_cast<size_t>(firstResponder)].nextKeyView;
    if (next >= 0) firstResponder = next;
    selectWholeOf(firstResponder);
    redraw();
}

void EditorDelegate::selectPreviousKeyView() {
    if (firstResponder < 0) return;
    // Links point forwards only, so the predecessor is found by searching for the view that leads
    // here. If there is none, the focus stays where it is.
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i].nextKeyView == firstResponder) {
            firstResponder = static_cast<int32_t>(i);
            break;
        }
    selectWholeOf(firstResponder);
    redraw();
}

bool EditorDelegate::handleKeyEvent(int32_t key, int32_t modifiers) {
    if (!hasEditorView()) return false;
    // The editor's view is the only receiver of keys here, so a focused text
    // field is served first, as the platform's field would take its keys.
    if (firstResponder >= 0 && isTextInput(views[static_cast<size_t>(firstResponder)].type))
        return fieldKey(key, modifiers);
    const auto mods = static_cast<uint32_t>(modifiers);
    const bool onButton =
        firstResponder >= 0 && isButtonClass(views[static_cast<size_t>(firstResponder)].type);
    // An action that ran ended the dialog: the key is consumed, so it does
    // not reach the editor as well.
    if (!onButton) return key == kEscape && cancel();
    switch (key) {
        case kTab:
            // Option-Tab is reported as not consumed, so the caller can still use it.
            if (mods & kOption) return false;
            if (mods & kShift) selectPreviousKeyView();
            else selectNextKeyView();
            return true;
        case kReturn:
            // Returns directly, because a successful action destroys this object. Without a
            // default control the key is not consumed.
            return defaultView >= 0 && triggerAction(defaultView);
        case kBackTab:
            // On a button the back-tab code counts only with Shift held; fieldKey accepts it
            // without.
            if (!(mods & kShift)) return false;
            selectPreviousKeyView();
            return true;
        case kEscape:
            return cancel();
        case kSpace: {
            const int32_t index = itemOfView(firstResponder);
            if (index >= 0) {
                // Only buttons have an action here, since text fields were served above; an item
                // without one is a check box, which is toggled below.
                if (itemList[static_cast<size_t>(index)].action) {
                    triggerAction(firstResponder);
                    return true;
                }
                Control& c = views[static_cast<size_t>(firstResponder)];
                c.checked = !c.checked;
                redraw();
            }
            return true;
        }
        default:
            return false;
    }
}

bool EditorDelegate::typeInto(Control& c, int32_t code, int32_t modifiers) {
    const auto mods = static_cast<uint32_t>(modifiers);
    // The selected text goes with the first key that edits: typed over, or
    // deleted whole.
    const bool replaces = selectedWhole >= 0 && &views[static_cast<size_t>(selectedWhole)] == &c;
    // Any key that gets this far ends the selection, even one that is refused further down.
    selectedWhole = -1;
    if (replaces && code == kDelete) {
        c.text.clear();
        redraw();
        return true;
    }
    if (replaces && (code == kReturn || (code >= 32 && code < 127) || (code >= -128 && code < 0) ||
                     (code >= 128 && code < 256)))
        c.text.clear();
    std::string added;
    if (code == kReturn && c.type == ControlType::MultilineTextInput && (mods & kShift)) {
        added = kLineSeparator;
    } else if (code == kDelete) {
        // Deleting in an empty field is still consumed, so the key does not go on to the editor.
        if (c.text.empty()) return true;
        // Steps back over continuation bytes so that a whole character goes: for "é" (C3 A9) n
        // moves from 1 to 0 and both bytes are erased.
        size_t n = c.text.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(c.text[n]) & 0xC0) == 0x80) --n;
        c.text.erase(n);
        redraw();
        return true;
    } else if ((code >= 32 && code < 127) || (code >= -128 && code < 0) || (code >= 128 && code < 256)) {
        // Keys arrive as the editor's signed 8-bit Mac OS Roman codes.
        const char byte = static_cast<char>(code & 0xFF);
        // Signed and unsigned codes meet in the same byte: -114 and 142 both give 0x8E, which is
        // "é" in Mac OS Roman and takes two bytes in UTF-8.
        added = OX_STD::codepageToUtf8(&byte, 1, OX_STD::kCodePageMacRoman);
    } else {
        return false;
    }
    // The limit counts bytes, not characters: with 30 of 31 bytes used, "a" still fits but "é"
    // does not. A key that does not fit is swallowed without changing the text.
    if (c.maxLength >= 0 && c.text.size() + added.size() > static_cast<size_t>(c.maxLength)) return true;
    c.text += added;
    redraw();
    return true;
}

bool EditorDelegate::fieldKey(int32_t code, int32_t modifiers) {
    // The caller has checked that a text field has the focus. This reference dies with the
    // delegate, so each branch that may end the dialog returns at once.
    Control& c = views[static_cast<size_t>(firstResponder)];
    const bool shift = static_cast<uint32_t>(modifiers) & kShift;
    // Shift-Return is left to typeInto only in a multi-line field; in a one-line field it ends the
    // dialog just like Return.
    if (code == kReturn && !(c.type == ControlType::MultilineTextInput && shift)) {
        // The result is ignored on purpose of consumption: Return counts as used even when neither
        // the field nor the default control has an action.
        triggerAction(firstResponder);
        return true;
    }
    if (code == kEscape) {
        cancel();
        return true;
    }
    if (code == kTab || code == kBackTab) {
        if (code == kBackTab || shift) selectPreviousKeyView();
        else selectNextKeyView();
        return true;
    }
    return typeInto(c, code, modifiers);
}

bool EditorDelegate::key(int32_t code, int32_t modifiers) {
    // While the manager owns this dialog the key takes the manager's route, so the manager's own
    // key handling is exercised too.
    if (viewMan && viewMan->getDialogDelegate() == this)
        return viewMan->handleKeyEvent(code, static_cast<uint32_t>(modifiers));
    return handleKeyEvent(code, modifiers);
}

int32_t EditorDelegate::findView(const std::string& keyOrAction) const {
    // Keys are compared for each kind of item, actions only for buttons, so a text field's action
    // does not find that field. The first match in adding order wins.
    for (const Item& item : itemList)
        if (item.key == keyOrAction || (item.kind == ControlType::Button && item.action == keyOrAction))
            return item.view;
    return -1;
}

bool EditorDelegate::setText(const std::string& tag, const std::string& text) {
    const int32_t view = findView(tag + "Text");
    if (view < 0) return false;
    Control& c = views[static_cast<size_t>(view)];
    // Cut to the same limit as typing; a maxLength of -1 leaves the text whole.
    c.text = cutToBytes(text, c.maxLength);
    redraw();
    return true;
}

bool EditorDelegate::toggle(const std::string& tag) {
    const int32_t view = findView(tag + "Value");
    if (view < 0) return false;
    views[static_cast<size_t>(view)].checked = !views[static_cast<size_t>(view)].checked;
    redraw();
    return true;
}

bool EditorDelegate::press(const std::string& action) {
    // Looks at buttons only, so a result key equal to the action cannot match, unlike in findView.
    // The loop must end with the call, as the item list may be gone afterwards.
    for (const Item& item : itemList)
        if (item.kind == ControlType::Button && item.action == action) return triggerAction(item.view);
    return false;
}

void EditorDelegate::redraw() {
    // Silent before show and once triggerAction has cleared `shown`, so controls can be changed
    // then without asking for a repaint.
    if (shown && viewMan) viewMan->invalidateRect(&dialog);
}

void EditorDelegate::draw(OX_Context* c) {
    if (!shown || !c) return;
    c->saveState();
    // A soft shadow under the panel, then the panel.
    c->setColourRGBA(0.0f, 0.0f, 0.0f, 0.18f);
    // Drawn first and 3 units lower, so the panel covers all but a strip along the bottom.
    fillRounded(c, offset(dialog, 0, 3), 12);
    Palette::panel(c);
    fillRounded(c, dialog, 12);
    Palette::frame(c);
    strokeRounded(c, grow(dialog, -0.5f), 12, 1.0f);
    c->setFontSize(kFontSize);
    // Controls are painted in the order they were added, so a later one covers an earlier one
    // where they overlap.
    for (size_t i = 0; i < views.size(); ++i) {
        const Control& v = views[i];
        const OX_Rect r = offset(v.frame, dialog.x, dialog.y);
        switch (v.type) {
            case ControlType::Label:
                Palette::text(c);
                c->drawText(v.text.c_str(), r, 0, 1);
                break;
            case ControlType::Button:
                if (v.isDefault) Palette::accent(c);
                else Palette::field(c);
                fillRounded(c, r, 5);
                Palette::frame(c);
                if (!v.isDefault) strokeRounded(c, grow(r, -0.5f), 5, 1.0f);
                if (v.isDefault) Palette::onAccent(c);
                else Palette::text(c);
                c->drawText(v.text.c_str(), r, 1, 1);
                break;
            case ControlType::CheckBox: {
                // The 14-unit box is centred in the row and rounded to a whole position: in a row
                // 18 high it starts 2 below the top.
                const OX_Rect box{r.x + 1, std::round(r.y + (r.h - 14) * 0.5f), 14, 14};
                if (v.checked) Palette::accent(c);
                else Palette::field(c);
                fillRounded(c, box, 3);
                if (!v.checked) {
                    Palette::frame(c);
                    strokeRounded(c, grow(box, -0.5f), 3, 1.0f);
                } else {
                    Palette::onAccent(c);
                    const vec2 tick[3] = {{box.x + 3.5f, box.y + 7.5f}, {box.x + 6, box.y + 10.5f},
                                          {box.x + 11, box.y + 3.5f}};
                    c->strokePath(tick, 3, false, 2.0f);
                }
                Palette::text(c);
                // The 21 units are 1 before the box, 14 for the box and 6 of gap.
                c->drawText(v.text.c_str(), OX_Rect{r.x + 21, r.y, r.w - 21, r.h}, 0, 1);
                break;
            }
            case ControlType::TextInput:
            case ControlType::MultilineTextInput:
            case ControlType::ScrollableText: {
                Palette::field(c);
                c->fillRect(r);
                Palette::frame(c);
                c->strokeRect(grow(r, -0.5f), 1.0f);
                const OX_Rect inner = grow(r, -4);
                if (static_cast<int32_t>(i) == selectedWhole && v.type == ControlType::TextInput) {
                    // The selected text on the accent's highlight.
                    const float w = std::min(c->getTextWidth(v.text), inner.w);
                    c->setColourRGBA(0.72f, 0.82f, 0.97f, 1.0f);
                    // The highlight reaches one unit past the text on either side; the width was
                    // first limited to the inner rectangle, so a long text does not push it out of
                    // the field.
                    c->fillRect(OX_Rect{inner.x - 1, inner.y + 1, w + 2, inner.h - 2});
                }
                Palette::text(c);
                // The wrapped drawing gets "\n" in place of the stored line separators, the same
                // conversion that getValues makes.
                if (v.type == ControlType::TextInput) c->drawText(v.text.c_str(), inner, 0, 1);
                else c->drawTextWrapped(replaceAll(v.text, kLineSeparator, "\n").c_str(), inner, 0, 15);
                break;
            }
            default:
                break;
        }
        // The ring comes after the control's own drawing and lies 1.5 units outside its frame, so
        // the control's fill does not hide it.
        if (static_cast<int32_t>(i) == firstResponder) {
            Palette::accent(c);
            strokeRounded(c, grow(r, 1.5f), 5, 2.0f);
        }
    }
    c->restoreState();
}

}  // namespace OX_Dialog::Impl
