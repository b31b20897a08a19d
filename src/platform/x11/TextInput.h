#pragma once
// The editor's text editing: the state of one text field or text view (its
// text, selection and length limit) with the rules a native field applies
// to every change, the Command-key equivalents (cut, copy, paste, select
// all over the general pasteboard), the commands of the multi-line view and
// the key-view loop of a text panel. What the user sees is up to a
// TextInputPresenter: a drawn field in the editor's window, or a script in
// headless hosts and tests.
//
// Lengths are bytes of UTF-8. The limit counts the decomposed (NFD) form, so
// an accented letter costs two or three bytes.
//
// Threads: the main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

namespace platform::x11 {

class TextEditState {
public:
    enum Kind { kField, kView };
    static constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

    explicit TextEditState(Kind kind = kField, int64_t maxLength = kUnlimited) : kind_(kind), maxLength_(maxLength) {}

    Kind kind() const { return kind_; }
    int64_t maxLength() const { return maxLength_; }
    void setMaxLength(int64_t length) { maxLength_ = length; }
    const std::string& text() const { return text_; }
    // Replaces the text without the change rule (the initial text); the
    // caret goes to the end.
    void setText(const std::string& text);
    size_t selectionStart() const { return selStart_; }
    size_t selectionEnd() const { return selEnd_; }
    std::string selectedText() const { return text_.substr(selStart_, selEnd_ - selStart_); }
    // Byte offsets, clamped and moved back to character boundaries.
    void select(size_t start, size_t end);
    void selectAll() { select(0, text_.size()); }

    // Whether replacing [start, start + length) by `replacement` is allowed:
    // a field takes only printable characters (no line breaks, tabs,
    // controls, format or private-use characters); both keep the NFD form
    // of the result within the limit.
    bool shouldChange(size_t start, size_t length, const std::string& replacement) const;
    // Replaces the selection when the rule allows it; false when refused
    // (the text is unchanged).
    bool insert(const std::string& replacement);
    // Removes the selection, or the character before the caret.
    bool deleteBackward();

    // Command-X/C/V/A: the key (any case) with exactly the Command modifier
    // (8; Caps Lock is ignored by the caller). False for anything else.
    bool performKeyEquivalent(int32_t key, uint32_t modifiers);

    // The byte length of `text`'s NFD form; -1 when it is not UTF-8.
    static int64_t decomposedLength(const std::string& text);
    // `text` cut at a character boundary so that it fits a buffer of
    // `bufferSize` bytes with its terminating zero.
    static std::string fitToBuffer(const std::string& text, int32_t bufferSize);

private:
    Kind kind_;
    int64_t maxLength_;
    std::string text_;
    size_t selStart_ = 0, selEnd_ = 0;
};

// What a presenter shows: the in-place field over a control, or a panel.
struct TextInputRequest {
    enum Form { kInPlace = 1, kSingleLinePanel = 2, kMultiLinePanel = 3 };
    Form form = kInPlace;
    OX_Rect frame;        // view points: the field, or the panel's box
    std::string title;    // the panel's title and label
    float fontSize = 12;  // points times the interface scale
    int32_t alignment = 0;
    // Framework colours R, G, B, A in 0..1.
    float text[4] = {0, 0, 0, 1};
    float background[4] = {1, 1, 1, 1};
    float caret[4] = {1, 1, 1, 1};
};

// One open text input as the presenter drives it. The view manager keeps
// the state; the presenter types into it and ends it.
class TextInputSession {
public:
    // The key views of a panel, in Tab order.
    enum KeyView { kEditor = 0, kApply = 1, kCancel = 2 };

    virtual ~TextInputSession() = default;
    virtual TextEditState& state() = 0;
    // Takes the text into the caller's buffer and ends the input.
    virtual void commit() = 0;
    // Ends the input, leaving the buffer as it was.
    virtual void cancel() = 0;

    // A key in the open editor (the editor view's key codes: Return 13,
    // Escape 27, Tab 9, BackSpace/Delete 8, printable characters) with the
    // framework's modifier set. Applies the field's and the view's rules:
    // Return and Tab commit an in-place field, Escape cancels; in a panel
    // Tab and Shift-Tab move along the key-view loop, Return activates the
    // focused element (Shift-Return in a text view breaks the line).
    // True when the key was taken.
    bool key(int32_t code, uint32_t modifiers);
    // Types text as the user would: each character through the change rule.
    void type(const std::string& text);
    // Pastes text through the change rule as a whole (refused as a whole).
    bool paste(const std::string& text);
    KeyView focused() const { return focus; }
    bool isPanel() const { return form != TextInputRequest::kInPlace; }
    TextInputRequest::Form getForm() const { return form; }

protected:
    TextInputRequest::Form form = TextInputRequest::kInPlace;
    KeyView focus = kEditor;
};

class TextInputPresenter {
public:
    virtual ~TextInputPresenter() = default;
    // Shows the editor; it may end the session before returning.
    virtual void open(const TextInputRequest& request, TextInputSession& session) = 0;
    // The session ended: remove what is shown.
    virtual void close() = 0;
    // The text, selection or focus changed (after a key).
    virtual void changed() {}
};

// Answers text inputs from a script: per input, a list of steps run in
// order when the input opens. An input without script is cancelled and
// recorded as unscripted (tests treat that as a failure).
class HeadlessTextInputPresenter : public TextInputPresenter {
public:
    using Step = std::function<void(TextInputSession&)>;

    void script(std::vector<Step> steps) { scripts.push_back(std::move(steps)); }
    // The common scripts: type the text, then commit or cancel.
    void typeAndCommit(const std::string& text);
    void typeAndCancel(const std::string& text);
    // Leave the next input open (steps drive it later through `session`).
    void leaveOpen() { scripts.push_back({}); }

    void open(const TextInputRequest& request, TextInputSession& session) override;
    void close() override;

    const std::vector<TextInputRequest>& shown() const { return requests; }
    int32_t unscriptedCount() const { return unscripted; }
    // The open session, or null.
    TextInputSession* session() const { return current; }
    bool isOpen() const { return current != nullptr; }

private:
    std::deque<std::vector<Step>> scripts;
    std::vector<TextInputRequest> requests;
    TextInputSession* current = nullptr;
    int32_t unscripted = 0;
};

}  // namespace platform::x11
