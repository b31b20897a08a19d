#pragma once
// OX_Dialog::Impl::EditorDelegate: the dialog built inside the editor. It is
// no window but a rounded box laid over the editor's GUI, holding labels,
// buttons, check boxes, one-line and multi-line text fields and read-only
// scrolling texts. Every control is recorded (type, rectangle, text, tag,
// value, action, default flag, tab index, key-view link) and drawn by the
// delegate itself when the editor paints (draw), so the dialog runs the same
// with and without a window; tests and the test hook act on it through
// setText, toggle, press and key.
//
// While the dialog is up the view manager owns the delegate and is modal;
// its keys reach handleKeyEvent. An action collects the values, takes the
// dialog off the editor, has the view manager destroy the delegate and then
// calls the handler once. A delegate destroyed any other way (replaced by
// another dialog, dropped after a failure) takes its controls with it and
// never calls its handler.
//
// Threads: the main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OX_View/OX_DialogDelegate.h"

class OX_ViewMan;

namespace OX_Dialog::Impl {

class EditorDelegate : public Delegate {
public:
    // Text size of every widget, in points.
    static constexpr float kFontSize = 12.0f;

    // One native control: its index in controls() is its view.
    struct Control {
        ControlType type = ControlType::Unknown;
        OX_Rect frame{};  // in the dialog, origin top-left
        std::string text;
        std::string tag;
        bool checked = false;
        std::string action;
        bool isDefault = false;
        std::optional<int32_t> tabIndex;
        int32_t maxLength = -1;     // bytes; -1 without limit
        int32_t nextKeyView = -1;   // the control Tab moves to; -1 none
        int32_t nativeTag = -1;     // the item's index for buttons, check boxes and one-line fields
    };
    // A control that takes part in the result or ends the dialog.
    struct Item {
        ControlType kind = ControlType::Unknown;
        int32_t view = -1;
        std::optional<std::string> key;     // tag + "Value" or tag + "Text"
        std::optional<std::string> action;  // buttons always, text inputs when given
    };

    EditorDelegate(OX_ViewMan* viewMan, ResultHandler handler);
    ~EditorDelegate() override;

    void beginDialog(const OX_Rect& rect, const std::string& title) override;
    OX_Rect labelSize(const std::string& text) override;
    OX_Rect buttonSize(const std::string& text) override;
    OX_Rect checkBoxSize(const std::string& text) override;
    OX_Rect textInputSize(const std::string& text) override;
    OX_Rect multilineTextInputSize(const std::string& text) override;
    OX_Rect scrollTextSize(const std::string& text) override;
    void addLabel(const OX_Rect& rect, const std::string& text) override;
    void addButton(const OX_Rect& rect, const std::string& text, const std::string& action, bool isDefault,
                   std::optional<int32_t> tabIndex) override;
    void addCheckBox(const OX_Rect& rect, const std::string& value, const std::string& tag, const std::string& text,
                     std::optional<int32_t> tabIndex) override;
    void addTextInput(const OX_Rect& rect, const std::string& text, const std::string& tag, int32_t maxTextSize,
                      const std::optional<std::string>& action, bool isDefault,
                      std::optional<int32_t> tabIndex) override;
    void addMultilineTextInput(const OX_Rect& rect, const std::string& text, const std::string& tag,
                               int32_t maxTextSize, const std::optional<std::string>& action, bool isDefault,
                               std::optional<int32_t> tabIndex) override;
    void addScrollText(const OX_Rect& rect, const std::string& text) override;
    void show() override;
    LayoutDefaults& layoutDefaults() override { return defaults; }
    // Keys of a focused text field go to the field (typing, Return, Tab,
    // Escape); otherwise the platform's rules for a focused button.
    bool handleKeyEvent(int32_t key, int32_t modifiers) override;
    void draw(OX_Context* context) override;

    // Ends the dialog with the action of the view's item (a text input
    // without one borrows the default control's). True when the dialog
    // ended: this delegate is then destroyed.
    bool triggerAction(int32_t view);
    // Ends the dialog through its first Cancel or No control that is not
    // the default one; true when it did.
    bool cancel();
    // The current values by key; U+2028 line separators become "\n".
    std::map<std::string, std::string> getValues();
    void addToKeyViewOrder(int32_t view, std::optional<int32_t> tabIndex);

    // ---- what a user does (tests and the test hook) -----------------------
    // Types `text` into the input tagged `tag`, replacing its text (cut to
    // its maximum length); false without such an input.
    bool setText(const std::string& tag, const std::string& text);
    // Clicks the check box tagged `tag`.
    bool toggle(const std::string& tag);
    // Clicks the first button with this action; true when the dialog ended.
    bool press(const std::string& action);
    // A key as the editor's view receives it (a signed 8-bit Mac OS Roman
    // code or a key code): through the view manager while it owns this
    // dialog, else straight to handleKeyEvent, where a focused text field
    // takes typing, Return, Tab and Escape. Answers whether it was consumed.
    bool key(int32_t code, int32_t modifiers);
    // Gives the keyboard focus to a control (a click on it); the caret
    // goes to the end of a field's text.
    void focus(int32_t view) {
        firstResponder = view;
        selectedWhole = -1;
    }
    // The field whose whole text is selected (the first key typed replaces
    // it), or -1: a field that takes the focus when the dialog opens or by
    // Tab starts so, as on every desktop.
    int32_t wholeTextSelected() const { return selectedWhole; }

    // ---- inspection ---------------------------------------------------------
    const std::vector<Control>& controls() const { return views; }
    const std::vector<Item>& items() const { return itemList; }
    int32_t focused() const { return firstResponder; }
    int32_t defaultControl() const { return defaultView; }
    const OX_Rect& dialogRect() const { return dialog; }
    const std::string& title() const { return dialogTitle; }
    bool isShown() const { return shown; }
    // The view of the control with this result key or button action; -1.
    int32_t findView(const std::string& keyOrAction) const;

private:
    bool hasEditorView() const;
    int32_t addControl(Control control);
    int32_t addInput(ControlType type, const OX_Rect& rect, const std::string& text, const std::string& tag,
                     int32_t maxTextSize, const std::optional<std::string>& action, std::optional<int32_t> tabIndex);
    int32_t itemOfView(int32_t view) const;
    std::string valueOf(const Item& item) const;
    void setDefaultView(int32_t view, const char* message);
    void selectNextKeyView();
    void selectPreviousKeyView();
    void redraw();
    bool typeInto(Control& control, int32_t code, int32_t modifiers);
    // A key for the focused text field: typing, Return, Tab and Escape.
    bool fieldKey(int32_t code, int32_t modifiers);

    OX_ViewMan* viewMan;
    LayoutDefaults defaults;
    OX_Rect dialog{};
    std::string dialogTitle;
    bool begun = false;
    bool shown = false;
    std::vector<Control> views;
    std::vector<Item> itemList;
    int32_t defaultView = -1;
    int32_t chainFirst = -1, chainLast = -1;
    std::map<int32_t, int32_t> tabOrder;
    int32_t firstResponder = -1;
    int32_t selectedWhole = -1;
    // The focus moved to `view` by the dialog itself: a field's text is
    // selected whole.
    void selectWholeOf(int32_t view);
};

}  // namespace OX_Dialog::Impl
