// Status records and displays, locale, pages, the engine messages that open
// boxes, and the steps taken when the editor's view leaves or enters its
// window.
#include <algorithm>
#include <cstring>

#include "OX_View/OX_ArchiveReceiver.h"
#include "OX_View/OX_Dialog.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_PreferencesView.h"

// ---------------------------------------------------------------------------
// OX_ViewStatusInfo

namespace {
// The length is bounded before the string is built, so text without a terminator in its first
// kMaxChars characters is not read past that limit. Null gives an empty string.
std::string cut31(const char* text) {
    if (!text) return {};
    return std::string(text, strnlen(text, OX_ViewStatusInfo::kMaxChars));
}
}  // namespace

// A new label drops the title, so setTitle has to follow setLabel or setLabelString to have a
// lasting effect.
void OX_ViewStatusInfo::setLabel(const char* value) {
    label = cut31(value);
    title.clear();
}

// The display text belongs to the text it was set with, so a new text discards it.
void OX_ViewStatusInfo::setText(const char* value) {
    text = cut31(value);
    displayText.reset();
}

// Returns the stored length, or 0 when the value had to be cut. The cut text is kept all the same,
// so 0 does not mean that nothing was stored; an empty value returns 0 as well.
int32_t OX_ViewStatusInfo::setValueTextString(const std::string& value) {
    displayText.reset();
    if (value.size() > kMaxChars) {
        text = value.substr(0, kMaxChars);
        return 0;
    }
    text = value;
    return static_cast<int32_t>(value.size());
}

void OX_ViewStatusInfo::setTextAndDisplayText(const std::string& value, const std::optional<std::string>& display) {
    text = value.substr(0, kMaxChars);
    // An empty display text is treated like an absent one, and one left from an earlier call does
    // not survive.
    if (display && !display->empty())
        displayText = display->substr(0, kMaxChars);
    else
        displayText.reset();
}

void OX_ViewStatusInfo::setLabelString(const std::string& value) {
    label = value.substr(0, kMaxChars);
    title.clear();
}

void OX_ViewStatusInfo::setTitle(const std::string& value) { title = value.substr(0, kMaxChars); }

void OX_ViewStatusInfo::clear() {
    owner = nullptr;
    state = 0;
    displayText.reset();
    text.clear();
    label.clear();
    title.clear();
}

// ---------------------------------------------------------------------------
// Status

namespace {
// Callers pass a slot number from scripts and controls; any value names a slot.
int32_t clampStatusIndex(int32_t index) { return std::clamp<int32_t>(index, 0, 1); }
}  // namespace

// Out-of-range indexes land on the nearest slot: -3 gives slot 0 and 7 gives slot 1. The pointer
// leads into the manager's own array, so the caller must not delete it.
OX_ViewStatusInfo* OX_ViewMan::getStatusInfo(int32_t index) { return &impl->statusInfos[clampStatusIndex(index)]; }

void OX_ViewMan::setStatusInfoState(int32_t index, uint8_t state) {
    // Clamped here too, because the message and the readout test below must see the slot really
    // used: -1 counts as slot 0.
    index = clampStatusIndex(index);
    OX_ViewStatusInfo* info = getStatusInfo(index);
    info->state = state;
    // The display gets a pointer to the live record, so its texts have to be filled in before the
    // state is set.
    if (statusDisplay) statusDisplay->receive(this, kMsgStatusChanged, index, info);
    // A value published by the control under the pointer is shown beside it.
    if (index == 0 && state != 0 && impl->pointerControl >= 0) {
        // With text "Cutoff" and display text "440 Hz" the readout shows "Cutoff / 440 Hz"; with
        // an empty text it shows "440 Hz" alone.
        std::string text = info->getText();
        if (info->hasDisplayText() && !info->getDisplayText()->empty()) {
            if (text.empty()) text = *info->getDisplayText();
            else text += " / " + *info->getDisplayText();
        }
        showValueReadout(findControlByInstanceId(impl->pointerControl), text);
    }
}

void OX_ViewMan::rebuildStatusDisplays() {
    if (!rootControl) return;
    statusDisplay = nullptr;
    // The link holds the address of the pointer to fill next, starting with the head. It is passed
    // by address so that the collector can move it along.
    OX_ViewControl** link = &statusDisplay;
    OX_ViewControl::collectDisplayControls(rootControl, &link);
}

// ---------------------------------------------------------------------------
// Locale

OX_Locale* OX_ViewMan::getLocale() { return impl->locale.get(); }

// Takes over the pointer and lets go of the locale held before, so a pointer from an earlier
// getLocale must not be used afterwards.
void OX_ViewMan::setLocale(OX_Locale* locale) { impl->locale.reset(locale); }

std::string OX_ViewMan::translate(const std::string& text) { return localeTranslate(impl->locale.get(), text); }

// ---------------------------------------------------------------------------
// Preset system (the preset lists and archives answer once they exist)

bool OX_ViewMan::isArchiveOperationRunning() {
    // The cast gives null both when there is no receiver and when it is of another kind; either
    // way nothing counts as running.
    const auto* receiver = dynamic_cast<const OX_ArchiveReceiver*>(impl->dropReceiver.get());
    return receiver && receiver->isRunning();
}

bool OX_ViewMan::isPresetListUnavailable() {
    return !viewInterface || viewInterface->getModulePresetList("Presets") == nullptr;
}

// ---------------------------------------------------------------------------
// Pages, MIDI assignments, attach and detach

void OX_ViewMan::announceSelection(char (&remembered)[32], const char* name) {
    // A null name leaves the remembered selection as it is and sends nothing.
    if (!name) return;
    // Sent through the root control, as the controls expect the sender to be one.
    OX_Object* sender = rootControl ? static_cast<OX_Object*>(rootControl) : static_cast<OX_Object*>(this);
    // Choosing the same name again only repeats the "on" message. A name of 32 characters or more
    // does not count as the same, since the buffer cannot hold it whole.
    if (std::strncmp(name, remembered, sizeof remembered - 1) == 0 && strnlen(name, 32) < sizeof remembered) {
        sender->send(kGuiMask, kMsgShowPage, 1, remembered);
        return;
    }
    // The old name must go out before the copy overwrites it. Going from "Mixer" to "Osc" sends 0
    // with "Mixer", then 1 with "Osc"; the first selection has no old name to switch off.
    if (remembered[0] != '\0') sender->send(kGuiMask, kMsgShowPage, 0, remembered);
    OX_STD::Strcpy32(remembered, name);
    sender->send(kGuiMask, kMsgShowPage, 1, remembered);
}

void OX_ViewMan::showPage(const char* name) { announceSelection(pageName, name); }

// Uses the same message as showPage but its own buffer, so changing one selection does not switch
// the other off.
void OX_ViewMan::setTouchSelection(const char* name) { announceSelection(touchSelection, name); }

void OX_ViewMan::reloadMidiAssignments() {
    const OX_ProcessDescription& d = impl->processDescription;
    const auto path = MidiAssignMap::getFilePath(d.makerName, d.productName, d.productName);
    OX_PreferencesView* store = getPreferences();
    // Without a file path or a preferences store the read is not attempted, only reported.
    if (!path || !store) {
        OX_STD::print("ERROR: Can't load MIDI assign file.");
        return;
    }
    store->readMidiAssignFile(path->string().c_str(), viewInterface);
}

// The controls hear of the detach first, while the interface has not yet been told that the view
// is closing.
void OX_ViewMan::viewWillDetach() {
    OX_Object* sender = rootControl ? static_cast<OX_Object*>(rootControl) : static_cast<OX_Object*>(this);
    sender->send(kGuiMask, kMsgViewDetach, 0, nullptr);
    countOutInstance();
    if (viewInterface) viewInterface->viewClosing();
}

void OX_ViewMan::viewWillAttach() {
    OX_Object* sender = rootControl ? static_cast<OX_Object*>(rootControl) : static_cast<OX_Object*>(this);
    sender->send(kGuiMask, kMsgViewAttach, 0, nullptr);
    // A view that left its window counted itself out; it counts in again.
    countInstance();
}

// ---------------------------------------------------------------------------
// Platform operations and engine messages

void OX_ViewMan::handlePresetNameChanged() {}

OX_Context* OX_ViewMan::getContext() { return nullptr; }

// The caller owns the new context. Only the width and height of the rectangle are used, and the
// scale is read once so that surface size and drawing scale agree.
OX_Context* OX_ViewMan::createContext(const OX_Rect& rect) {
    auto* surface = new OX_SoftwareContext;
    const float s = getScale();
    surface->setSurfaceSize(OX_Context::surfaceSide(rect.w, s), OX_Context::surfaceSide(rect.h, s));
    surface->setScale(s);
    return surface;
}

void OX_ViewMan::showMessageBox(const std::string& title, const std::string& text, int32_t buttons, int32_t style) {
    OX_STD::print("message box '%s' (buttons %d, style %d): %s", title.c_str(), buttons, style, text.c_str());
    OX_Dialog::showMessageBox(this, OX_Dialog::Text{title, false}, OX_Dialog::Text{text, false}, buttons, style);
}

void OX_ViewMan::cancelModalInput() {}

void OX_ViewMan::commitModalInput() {}
