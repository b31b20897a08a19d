// Text input of the X11 view manager: the in-place field over a control
// and the text panel (single line 300 x 104, several lines 300 x 200), with
// their state kept here and shown by the editor's TextInputPresenter.
// Without a presenter the input stays open and takes the keys the view
// passes on (the editor's own window has no native text field).
//
// Ending: Return, Tab or a click elsewhere commit an in-place field;
// Escape cancels. Committing writes the text into the caller's buffer cut at
// a character boundary, then ends the input (message 68, not cancelled).
#include <algorithm>
#include <cstring>

#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/cairo/OX_CairoContext.h"

using platform::x11::TextEditState;
using platform::x11::TextInputRequest;

namespace {

constexpr const char* kTextPanelTitle = "text input";

void copyColour(OX_Colour* colour, float* out) {
    if (!colour) return;
    out[0] = colour->red, out[1] = colour->green, out[2] = colour->blue, out[3] = colour->alpha;
}

}  // namespace

void OX_X11ViewMan::TextSession::reset(TextInputRequest::Form aForm, TextEditState::Kind kind, int64_t maxLength) {
    form = aForm;
    focus = kEditor;
    edit = TextEditState(kind, maxLength);
    open = true;
}

void OX_X11ViewMan::TextSession::commit() {
    if (open) viewMan->commitTextInput();
}

void OX_X11ViewMan::TextSession::cancel() {
    if (open) viewMan->abortTextInput(true);
}

void OX_X11ViewMan::openTextSession(const TextInputRequest& request, int64_t maxLength, TextEditState::Kind kind) {
    textSession.reset(request.form, kind, maxLength);
    textSession.edit.setText(textBuffer ? std::string(textBuffer, strnlen(textBuffer, static_cast<size_t>(
                                                                                         std::max(textBufferSize, 0))))
                                        : std::string());
    if (textPresenter) textPresenter->open(request, textSession);
}

void OX_X11ViewMan::startTextInputInplace(OX_Object* input, int32_t bufferSize, char* buffer, void* extra) {
    // One editor at a time: an open one ends as a click elsewhere ends it,
    // keeping what was typed.
    if (textSession.open) commitTextInput();
    OX_ViewMan::setTextInputTarget(input, bufferSize, buffer, reinterpret_cast<int64_t>(extra));
    setModal(true);
    multiLine = false;
    textInputMode = 1;
    textBuffer = buffer;
    textBufferSize = bufferSize;

    TextInputRequest request;
    request.form = TextInputRequest::kInPlace;
    auto* control = dynamic_cast<OX_ViewControl*>(input);
    if (control) {
        auto* cg = dynamic_cast<OX_CairoContext*>(getContext());
        request.frame = cg ? cg->toDeviceRect(*control->getRect()) : *control->getRect();
        request.text[0] = request.text[1] = request.text[2] = 0.0f;
        copyColour(control->getColour(2), request.text);
        copyColour(control->getColour(0), request.background);
        copyColour(control->getColour(6), request.caret);
    }
    if (auto* fontControl = dynamic_cast<OX_FontControl*>(input)) {
        request.fontSize = fontControl->getFontSize() * getScale();
        const int32_t alignment = fontControl->getFontAlignment();
        request.alignment = alignment == 1 || alignment == 2 ? alignment : 0;
    }
    openTextSession(request, bufferSize - 1, TextEditState::kField);
}

void OX_X11ViewMan::setTextInputTarget(OX_Object* target, int32_t bufferSize, void* buffer, int64_t extra) {
    setTextInputTarget(target, bufferSize, buffer, extra, false);
}

void OX_X11ViewMan::setTextInputTarget(OX_Object* target, int32_t bufferSize, void* buffer, int64_t extra,
                                          bool lines) {
    if (textSession.open) commitTextInput();
    OX_ViewMan::setTextInputTarget(target, bufferSize, buffer, extra);
    multiLine = lines;
    textBuffer = static_cast<char*>(buffer);
    textBufferSize = bufferSize;

    // The panel: a box of the content size, centred on the view and grown by
    // its frame; nothing under it is repainted while it is open.
    setModal(true);
    const float w = 300.0f, h = lines ? 200.0f : 104.0f;
    const float viewWidth = view ? view->getWidth() : w, viewHeight = view ? view->getHeight() : h;
    TextInputRequest request;
    request.form = lines ? TextInputRequest::kMultiLinePanel : TextInputRequest::kSingleLinePanel;
    request.title = kTextPanelTitle;
    request.frame = OX_Rect{(viewWidth - w) / 2.0f - 9.0f, (viewHeight - h) / 2.0f - 39.0f, w + 18.0f, h + 26.0f};
    if (rootControl) setExcludedRect(rootControl->getRect());
    textInputMode = lines ? 0 : 2;
    openTextSession(request, lines ? TextEditState::kUnlimited : bufferSize - 1,
                    lines ? TextEditState::kView : TextEditState::kField);
}

intptr_t OX_X11ViewMan::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // The control an open editor writes to is being destroyed, and with it
    // the text it lent: the editor closes without writing back.
    if (message == kMsgControlDeleted && sender && sender == textInputTarget && textSession.open) closeTextEditor();
    return OX_ViewMan::receive(sender, message, argument, data);
}

void OX_X11ViewMan::openTextEditor() { OX_STD::print("OX_X11ViewMan::openTextEditor"); }

void OX_X11ViewMan::commitTextInput() {
    if (textSession.open && textBuffer && textBufferSize > 0) {
        const std::string fitted = TextEditState::fitToBuffer(textSession.edit.text(), textBufferSize);
        std::memset(textBuffer, 0, static_cast<size_t>(textBufferSize));
        std::memcpy(textBuffer, fitted.data(), fitted.size());
    }
    abortTextInput(false);
}

void OX_X11ViewMan::abortTextInput(bool cancelled) {
    // The editor goes first: the end message may open the next input.
    closeTextEditor();
    OX_ViewMan::abortTextInput(cancelled);
}

void OX_X11ViewMan::cancelModalInput() {
    if (textInputMode == 1 || textInputMode == 2 || textInputMode == 4) abortTextInput(true);
}

void OX_X11ViewMan::commitModalInput() {
    if (textInputMode == 1 || textInputMode == 2) commitTextInput();
}

bool OX_X11ViewMan::handleModalKey(int32_t key, uint32_t modifiers) {
    if (textSession.open) {
        // Keys arrive as signed character codes; Latin-1 above 127 is positive here.
        const int32_t code = key < 0 ? key & 0xFF : key;
        const bool taken = textSession.key(code, modifiers);
        if (textSession.open && textPresenter) textPresenter->changed();
        return taken;
    }
    return OX_ViewMan::handleModalKey(key, modifiers);
}

void OX_X11ViewMan::closeTextEditor() {
    textInputMode = 0;
    const bool wasOpen = textSession.open;
    if (wasOpen && textSession.isPanel()) setExcludedRect(nullptr);
    textSession.open = false;
    textBuffer = nullptr;
    textBufferSize = 0;
    if (wasOpen) {
        setModal(false);
        if (textPresenter) textPresenter->close();
    }
}

void OX_X11ViewMan::endInPlaceInput() {
    if (textInputTarget && textSession.open && !textSession.isPanel()) commitTextInput();
}
