/*
 * Turns keys, typed text and pastes into edits of a UTF-8 text with a selection. TextInputSession
 * decides what a key means for the open form and passes edits to its TextEditState, where insert()
 * asks shouldChange() before it touches the text; deletions take the same path with an empty
 * replacement. setText() and select() bypass that rule, but select() keeps offsets on character
 * boundaries. Cut, copy and paste go through the general pasteboard. The headless presenter drives
 * a session with queued steps, one script per opened input, until the session ends.
 */
#include "platform/x11/TextInput.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>

#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "platform/x11/Pasteboard.h"

namespace platform::x11 {

namespace {

constexpr uint32_t kShift = 1, kCommand = 8;

// True for the bytes 0x80 to 0xBF, which in UTF-8 follow a lead byte: in C3 A9 only A9 matches.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The end of the text counts as a boundary. In "aé" (61 C3 A9) offset 2 moves back to 1, 3 stays
// and 9 is clamped to 3.
size_t backToBoundary(const std::string& text, size_t at) {
    at = std::min(at, text.size());
    while (at > 0 && at < text.size() && isContinuation(static_cast<unsigned char>(text[at]))) --at;
    return at;
}

std::string encode(int32_t codePoint) {
    utf8proc_uint8_t bytes[4];
    const utf8proc_ssize_t n = utf8proc_encode_char(codePoint, bytes);
    return n > 0 ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(n)) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// TextEditState

void TextEditState::setText(const std::string& text) {
    text_ = text;
    selStart_ = selEnd_ = text_.size();
}

void TextEditState::select(size_t start, size_t end) {
    if (start > end) std::swap(start, end);
    selStart_ = backToBoundary(text_, start);
    selEnd_ = backToBoundary(text_, end);
}

int64_t TextEditState::decomposedLength(const std::string& text) {
    utf8proc_uint8_t* out = nullptr;
    // utf8proc allocates the output and the caller frees it; only the length is used. A
    // precomposed "é" is 2 bytes but counts 3: "e" and a 2-byte combining accent.
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &out, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
    std::free(out);
    return n < 0 ? -1 : static_cast<int64_t>(n);
}

bool TextEditState::shouldChange(size_t start, size_t length, const std::string& replacement) const {
    if (kind_ == kField && !replacement.empty() && !OX_STD::isPrintableUtf8(replacement.data(), replacement.size()))
        return false;
    if (start > text_.size()) return false;
    // Clamped by subtraction, so a huge length cannot overflow start + length.
    length = std::min(length, text_.size() - start);
    const std::string after = text_.substr(0, start) + replacement + text_.substr(start + length);
    // The whole result is measured, not just the new part. With a limit of 4, a second "é" is
    // refused: 4 bytes as stored, but 6 decomposed.
    const int64_t bytes = decomposedLength(after);
    return bytes >= 0 && bytes <= maxLength_;
}

bool TextEditState::insert(const std::string& replacement) {
    if (!shouldChange(selStart_, selEnd_ - selStart_, replacement)) return false;
    text_.replace(selStart_, selEnd_ - selStart_, replacement);
    // The caret lands behind the new text: "abcd" with 1..3 selected and "X" inserted gives "aXd"
    // and caret 2.
    selStart_ = selEnd_ = selStart_ + replacement.size();
    return true;
}

bool TextEditState::deleteBackward() {
    // Without a selection, the code point before the caret is selected first, so one removal
    // serves both cases. A combining accent goes before its base letter.
    if (selStart_ == selEnd_) {
        if (selStart_ == 0) return false;
        size_t before = selStart_ - 1;
        while (before > 0 && isContinuation(static_cast<unsigned char>(text_[before]))) --before;
        selStart_ = before;
    }
    return insert(std::string());
}

bool TextEditState::performKeyEquivalent(int32_t key, uint32_t modifiers) {
    // An exact match, so Command with Shift is not taken.
    if (modifiers != kCommand) return false;
    const int32_t lower = key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
    Pasteboard& board = Pasteboard::general();
    auto publish = [&board](const std::string& text) { board.writeText(text); };
    switch (lower) {
        case 'a': selectAll(); return true;
        case 'c':
            // An empty selection leaves the pasteboard as it was, but the key still counts as
            // taken.
            if (selStart_ != selEnd_) publish(selectedText());
            return true;
        case 'x':
            if (selStart_ != selEnd_) {
                // Published first, because the insert removes the selected text.
                publish(selectedText());
                insert(std::string());
            }
            return true;
        case 'v':
            if (std::optional<std::string> text = board.readText()) insert(*text);
            return true;
        default: return false;
    }
}

std::string TextEditState::fitToBuffer(const std::string& text, int32_t bufferSize) {
    if (bufferSize <= 0) return std::string();
    if (static_cast<int64_t>(text.size()) < bufferSize) return text;
    // Character starts, to cut at boundaries only.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if (!isContinuation(static_cast<unsigned char>(text[i]))) starts.push_back(i);
    const size_t characters = starts.size();
    // The text does not fit here, so at least its last character goes; each kept character needs
    // at least one byte. "aéb" (4 bytes) with bufferSize 3 starts at keep 2, which takes 3 bytes
    // and leaves no room for the zero, so keep drops to 1 and "a" is returned.
    size_t keep = std::min(characters > 0 ? characters - 1 : 0, static_cast<size_t>(bufferSize - 1));
    auto bytesOf = [&](size_t count) { return count < characters ? starts[count] : text.size(); };
    while (keep > 0 && static_cast<int64_t>(bytesOf(keep)) >= bufferSize) --keep;
    return text.substr(0, bytesOf(keep));
}

// ---------------------------------------------------------------------------
// TextInputSession

void TextInputSession::type(const std::string& text) {
    // Each character is its own insert, so a refused one is skipped and the rest still goes in,
    // unlike paste().
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    size_t left = text.size();
    while (left > 0) {
        utf8proc_int32_t codePoint = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(left), &codePoint);
        if (n <= 0)
            n = 1;  // not UTF-8: the byte is dropped
        else
            state().insert(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
        p += n;
        left -= static_cast<size_t>(n);
    }
}

bool TextInputSession::paste(const std::string& text) { return state().insert(text); }

bool TextInputSession::key(int32_t code, uint32_t modifiers) {
    // Comes before the other keys, so an unknown Command combination returns false instead of
    // typing its letter.
    if (modifiers & kCommand) return state().performKeyEquivalent(code, modifiers);
    const bool shift = (modifiers & kShift) != 0;
    if (!isPanel()) {
        switch (code) {
            case 13:
            case 9: commit(); return true;
            case 27: cancel(); return true;
            case 8: state().deleteBackward(); return true;
            default:
                if (code >= 32 && code < 0x110000 && code != 127) state().insert(encode(code));
                // A printable key counts as taken even when the change rule refused it.
                return code >= 32;
        }
    }
    // A panel: the key-view loop editor -> Apply -> Cancel -> editor.
    if (code == 9) {
        // Adding 2 modulo 3 steps back without going negative: from kEditor (0) to kCancel (2),
        // from kApply (1) to kEditor.
        focus = static_cast<KeyView>((focus + (shift ? 2 : 1)) % 3);
        return true;
    }
    if (focus == kApply && (code == 13 || code == ' ')) {
        commit();
        return true;
    }
    if (focus == kCancel && (code == 13 || code == ' ')) {
        cancel();
        return true;
    }
    // On a button, keys not handled above are left to the caller, Escape included.
    if (focus != kEditor) return false;
    const bool multi = form == TextInputRequest::kMultiLinePanel;
    switch (code) {
        case 13:
            // The panel's field commits (its tag is 2); the text view breaks
            // the line (Shift or not: it has no action of its own).
            if (!multi) {
                commit();
                return true;
            }
            state().insert("\n");
            return true;
        case 27:
            // The single-line panel is modal input: Escape cancels it. The
            // multi-line one ends only through its buttons.
            if (!multi) cancel();
            return !multi;
        case 8: state().deleteBackward(); return true;
        default:
            if (code >= 32 && code < 0x110000 && code != 127) state().insert(encode(code));
            return code >= 32;
    }
}

// ---------------------------------------------------------------------------
// HeadlessTextInputPresenter

void HeadlessTextInputPresenter::typeAndCommit(const std::string& text) {
    // The text is captured by value because the steps run later, when an input opens.
    script({[text](TextInputSession& s) { s.type(text); }, [](TextInputSession& s) { s.commit(); }});
}

void HeadlessTextInputPresenter::typeAndCancel(const std::string& text) {
    script({[text](TextInputSession& s) { s.type(text); }, [](TextInputSession& s) { s.cancel(); }});
}

void HeadlessTextInputPresenter::open(const TextInputRequest& request, TextInputSession& session) {
    requests.push_back(request);
    // Set before the steps run, so that a close() during one of them is noticed by the loop below.
    current = &session;
    if (scripts.empty()) {
        ++unscripted;
        OX_STD::print("ERROR: a text input opened without a scripted answer; cancelled");
        session.cancel();
        return;
    }
    // Taken off the queue before it runs, so an input opened by a step gets the next script. An
    // empty script, as from leaveOpen(), runs nothing and leaves the session current.
    const std::vector<Step> steps = std::move(scripts.front());
    scripts.pop_front();
    for (const Step& step : steps) {
        if (current != &session) break;  // ended by an earlier step
        step(session);
    }
}

void HeadlessTextInputPresenter::close() { current = nullptr; }

}  // namespace platform::x11
