// The editor's side of the inter-component messages (sending through
// "iCom"/"iMSG", collecting what the engine queued through "MSGqd" and
// "iMSGt"), the preset lists the bridge owns, the reaction to a host's
// preset change and reading state.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/object/OX_Messages.h"

namespace {

// One pointer for the whole process, shared by every bridge. While it is null,
// createModulePresetList makes no list and answers null.
OX_View_Interface::PresetListFactory gPresetListFactory = nullptr;

// The most messages one tick takes: the engine keeps at most 63 waiting.
constexpr int32_t kMaxMessagesPerTick = 64;
constexpr int32_t kInterComMessageCode = OX_EngineMessage::kInterCom;

}  // namespace

void OX_View_Interface::setPresetListFactory(PresetListFactory factory) { gPresetListFactory = factory; }

// ---------------------------------------------------------------------------
// The message text

int32_t OX_View_Interface::messageClassBit(const std::string& name) {
    // The position in the table is the bit number, so reordering the names would change every mask
    // dispatchMessage builds. The comparison is exact, including case.
    for (int32_t bit = 0; bit < kNumObjectKindNames; ++bit)
        if (name == OX_ObjectKindNames[bit]) return bit;
    return -1;
}

// Walks the text once, with `field` saying where the next plain character goes.
// "\@ViewMan,Foo\#Load\+12" gives the addressees "ViewMan" and "Foo", the subject "Load" and the
// data "12". A null text gives an empty message.
OX_View_Interface::Message OX_View_Interface::parseMessage(const char* text) {
    Message message;
    if (!text) return message;
    enum Field { kData, kAddressee, kSubject } field = kData;
    auto append = [&](char c) {
        switch (field) {
            case kAddressee:
                // back() has an element here, because the addressee field is entered only together
                // with an emplace_back. Characters past the 32nd are dropped without ending the
                // field.
                if (message.addressees.back().size() < static_cast<size_t>(kMaxMessageName))
                    message.addressees.back() += c;
                break;
            case kSubject:
                if (message.subject.size() < static_cast<size_t>(kMaxMessageName)) message.subject += c;
                break;
            case kData: message.data += c; break;
        }
    };
    for (int32_t i = 0; i < kMessageBytes && text[i] != 0; ++i) {
        const char c = text[i];
        // The bound keeps the look-ahead inside the read limit. If the next character is the
        // terminator it matches no marker, so a trailing backslash is kept as text.
        if (c == '\\' && i + 1 < kMessageBytes) {
            const char marker = text[i + 1];
            if (marker == '@') {
                field = kAddressee;
                // The entry is opened before any character arrives, so "\@\#x" yields one empty
                // addressee, which dispatchMessage passes over. A second "\@" adds to the list
                // instead of replacing it.
                message.addressees.emplace_back();
                ++i;
                continue;
            }
            if (marker == '#' || marker == '+') {
                // Fields are not cleared on entry: a repeated "\#" or "\+" goes on appending to
                // what that field already holds.
                field = marker == '#' ? kSubject : kData;
                ++i;
                continue;
            }
        }
        // A comma separates only inside the addressee list; in a subject or in data it is an
        // ordinary character.
        if (c == ',' && field == kAddressee) {
            message.addressees.emplace_back();
            continue;
        }
        append(c);
    }
    return message;
}

// ---------------------------------------------------------------------------
// Sending and receiving

void OX_View_Interface::sendInterComMessage(const char* addressee, const char* subject, const char* data) {
    const ParamInfo* target = findParameter("iCom", "iMSG");
    // Exactly 32 characters still pass. This is the length at which parseMessage cuts, so an
    // accepted subject comes through parsing whole.
    if (subject && std::strlen(subject) > static_cast<size_t>(kMaxMessageName)) {
        OX_STD::print("this subject string will explode in your face (32 chars max). will return instead.. it's for "
                      "your own good. trust me.");
        return;
    }
    // The limit covers the whole list, commas included, not each name in it.
    if (addressee && std::strlen(addressee) > static_cast<size_t>(kMaxMessageName)) {
        OX_STD::print("this addressee string will explode in your face (32 chars max). will return instead.. it's "
                      "for your own good. trust me.");
        return;
    }
    if (!target) {
        OX_STD::print("CAN'T FIND iCom:iMSG");
        return;
    }
    // Whoever takes the text may copy the parameter's whole buffer from it.
    const size_t room = std::max<size_t>(kMessageBytes, target->maxValue > 0.0f && target->maxValue < 16777216.0f
                                                            ? static_cast<size_t>(target->maxValue)
                                                            : 0);
    // Zero-filled and never smaller than 1024 bytes: a maxValue of 4096 gives 4096 bytes, one of
    // 512 gives 1024. A maxValue that is not positive, or is 2^24 or more, is ignored before the
    // cast.
    std::vector<char> text(room, 0);
    // At most 1023 characters and the terminator are written, so long data is cut at its end. The
    // three markers take 6 characters; with a full subject and addressee list, 953 remain for
    // data.
    std::snprintf(text.data(), kMessageBytes, "\\@%s\\#%s\\+%s", addressee ? addressee : "", subject ? subject : "",
                  data ? data : "");
    // The buffer is gone when this method returns, so whoever takes the pointer must copy the text
    // during the call.
    view_setParameter(target->ParamID, text.data());
}

void OX_View_Interface::receiveInterComMessages() {
    const ParamInfo* queued = findParameter("iCom", "MSGqd");
    if (!queued) {
        // A bridge without messaging (a test double, a stripped engine):
        // said once, not every tick.
        static bool told = false;
        if (!told) OX_STD::print("can't find InterCom message queue parameter");
        told = true;
        return;
    }
    // The texts are copied out under the mutex the engine takes to queue, and
    // delivered after it is released: a receiver may make the engine queue
    // another message (read at the next tick).
    std::vector<std::string> texts;
    {
        // This is a plain std::mutex, not a recursive one, so nothing called inside this block may
        // take it again on this thread.
        std::lock_guard<std::mutex> lock(OX_InterComObject::processMutex());
        const auto* count = static_cast<const float*>(getParameterValue(queued->ParamID));
        if (!count) {
            OX_STD::print("can't get InterCom message queue value");
            return;
        }
        const float n = *count;
        // The range is tested before the cast: 0.5 gives 0, 3.0 gives 3 and 100.0 gives 64. A NaN
        // fails the first comparison and also gives 0.
        const int32_t messages = n >= 1.0f ? (n < kMaxMessagesPerTick ? static_cast<int32_t>(n) : kMaxMessagesPerTick) : 0;
        if (messages == 0) return;
        const ParamInfo* source = findParameter("iCom", "iMSGt");
        if (!source) {
            OX_STD::print("CAN'T FIND iCom:iMSG");
            return;
        }
        for (int32_t i = 0; i < messages; ++i) {
            // The same parameter is read once per message, so the loop relies on each read handing
            // over the next queued text. A null read still uses up one turn.
            const auto* text = static_cast<const char*>(getParameterValue(source->ParamID));
            if (!text) continue;
            // The length is bounded because a full buffer may carry no terminator. The copy must
            // be made before the lock goes, since the cell can change afterwards.
            texts.emplace_back(text, strnlen(text, kMessageBytes));
        }
    }
    for (const std::string& text : texts) dispatchMessage(parseMessage(text.c_str()));
}

// Delivers in two passes: class names are gathered into one mask, then the remaining addressees
// are looked up as control names below the root control.
void OX_View_Interface::dispatchMessage(const Message& message) {
    if (!viewMan) return;
    // Both pointers refer to strings inside `message` and hold only during this call. Receivers
    // reached through send get just a code and a null pointer, so they fetch the text with
    // getCurrentMessageSubject and getCurrentMessageData.
    currentMessageSubject = message.subject.c_str();
    currentMessageData = message.data.c_str();
    uint32_t mask = 0;
    bool toViewMan = false;
    for (const std::string& addressee : message.addressees) {
        const int32_t bit = messageClassBit(addressee);
        if (bit < 0) continue;
        // "AudioMan" (bit 0) with "ViewSceneObject" (bit 15) gives 0x8001. A class named twice
        // sets the same bit, so it is still sent once.
        mask |= 1u << bit;
        if (addressee == "ViewMan") toViewMan = true;
    }
    if (mask != 0) {
        if (toViewMan)
            viewMan->receiveCom(currentMessageSubject, currentMessageData);
        else
            viewMan->send(mask, kInterComMessageCode, 0, nullptr);
    }
    for (const std::string& addressee : message.addressees) {
        if (addressee.empty() || messageClassBit(addressee) >= 0) continue;
        // The root is asked for again for each name, because an earlier receiver may have changed
        // the view; without a root the remaining names are dropped.
        OX_ViewControl* root = viewMan->getRootControl();
        if (!root) break;
        if (OX_GuiObject* object = OX_GuiObject::findSiblingByName(root, addressee.c_str()))
            object->receiveCom(currentMessageSubject, currentMessageData);
    }
    currentMessageSubject = nullptr;
    currentMessageData = nullptr;
}

const char* OX_View_Interface::getCurrentMessageData() { return currentMessageData; }
const char* OX_View_Interface::getCurrentMessageSubject() { return currentMessageSubject; }

// ---------------------------------------------------------------------------
// Preset lists

OX_ViewPresetList* OX_View_Interface::createModulePresetList(const std::string& module, const std::string& type,
                                                             int32_t kind, uint32_t options) {
    if (!gPresetListFactory) return nullptr;
    std::unique_ptr<OX_ViewPresetList> list = gPresetListFactory(viewMan, module, type, kind, options);
    if (!list) return nullptr;
    // The bridge owns the list and the caller gets a plain pointer, valid until the lists are
    // cleared. Growth of the vector moves only the owning pointers, so earlier answers stay valid.
    modulePresetLists.push_back(std::move(list));
    return modulePresetLists.back().get();
}

OX_ViewPresetList* OX_View_Interface::getModulePresetList(const std::string& module) {
    if (module.empty()) return nullptr;
    // The first match in creation order wins, so a second list made under the same module name is
    // owned but not found here.
    for (const auto& list : modulePresetLists)
        if (list->getModuleName() == module) return list.get();
    return nullptr;
}

// Popping from the back fixes the order, newest list first; vector::clear promises no order of
// destruction.
void OX_View_Interface::clearModulePresetLists() {
    while (!modulePresetLists.empty()) modulePresetLists.pop_back();
}

void OX_View_Interface::refreshPresetFolderList(const std::string& presetType) {
    for (const auto& list : modulePresetLists)
        if (list->getPresetType() == presetType) list->refreshFolderListEntry();
}

std::string OX_View_Interface::getTuningListText(const ParamInfo* selector) {
    // An existing list is answered before `selector` is looked at, so options and binding come
    // only from the call that creates it.
    if (OX_ViewPresetList* list = getModulePresetList("Tuning")) return list->getModuleName();
    // 4294967040 is the largest float below 2^32, which keeps the conversion within uint32_t. A
    // maxValue of 3.0 gives 3; no selector gives 0.
    const uint32_t options =
        selector && selector->maxValue > 0.0f && selector->maxValue < 4294967040.0f ? static_cast<uint32_t>(selector->maxValue) : 0;
    OX_ViewPresetList* list = createModulePresetList("Tuning", "Tuning", 4, options);
    if (!list) return "not applicable";
    if (selector) list->bindParameter(selector->ParamID);
    return list->getModuleName();
}

const char* OX_View_Interface::getPresetFileExtension() { return presetFileExtension.c_str(); }
void OX_View_Interface::setIntSetting(int32_t setting) { intSetting = setting; }
int32_t OX_View_Interface::getIntSetting() { return intSetting; }
void OX_View_Interface::externSetPresetName(const char*) {}
void OX_View_Interface::nativePresetChanged(const char*) {}

void OX_View_Interface::setInstanceParameter(bool on) {
    const ParamInfo* info = findParameter("PCore", "0Instnc");
    if (!info) return;
    const float value = on ? 1.0f : 0.0f;
    view_setParameter(info->ParamID, &value);
}

std::string OX_View_Interface::getPresetnameFromState(bool keepExtension) {
    const ParamInfo* info = findParameter("PCore", "PFile");
    if (!info) return {};
    const auto* data = static_cast<const char*>(getParameterValue(info->ParamID));
    if (!data) return {};
    // For this text parameter maxValue is taken as the buffer size; a value outside the range
    // counts as 1, so at most one character is read.
    const size_t maximum = info->maxValue >= 1.0f && info->maxValue < 16777216.0f ? static_cast<size_t>(info->maxValue)
                                                                                   : 1;
    std::string name(data, strnlen(data, std::min<size_t>(maximum, 255)));
    OX_STD::print("OX_View_Interface::getPresetnameFromState %s", name.c_str());
    // A short text, or one whose only dot opens it, is a name without extension.
    if (!keepExtension && name.size() >= 5) {
        // Only the last dot counts: "Bass.v2.vxp" becomes "Bass.v2".
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.resize(dot);
    }
    return name;
}

void OX_View_Interface::presentPresetChanged() {
    OX_ViewPresetList* presets = getModulePresetList("Presets");
    if (!presets) return;
    const std::string& shown = presets->getCurrentPresetName();
    if (shown.empty()) {
        OX_STD::print("OX_View_Interface::presentPresetChanged - NULL");
        return;
    }
    OX_STD::print("OX_View_Interface::presentPresetChanged - '%s'", shown.c_str());
    // Only the two placeholder names go further; a real preset name on display is left as it is.
    if (shown != "..." && shown != "initialize") return;
    const std::string stored = getPresetnameFromState(false);
    if (stored.empty()) return;
    OX_STD::print("OX_View_Interface::presentPresetChanged stored preset: '%s'", stored.c_str());
    if (shown == "initialize") {
        OX_STD::print("would normally return here... wrong?");
        return;
    }
    // The name after the folder part, without the separator.
    const size_t separator = stored.find_last_of("/\\");
    // "Bank/Lead" gives "Lead"; a name without a separator is used whole.
    const std::string name = separator == std::string::npos ? stored : stored.substr(separator + 1);
    OX_STD::print("OX_View_Interface::presentPresetChanged settingpreset to '%s'", name.c_str());
    presets->setPendingPresetFromHost(name, ".vxp");
}

// ---------------------------------------------------------------------------
// State

std::vector<uint8_t> OX_View_Interface::getStateInfo(const char* moduleName) {
    // Stays null unless a module selection is about to be sent, and so also decides whether the
    // selection is reset at the end.
    const ParamInfo* selector = nullptr;
    OX_ViewPresetList* list = moduleName ? getModulePresetList(moduleName) : nullptr;
    if (list && list->getPresetKind() == 2) {
        if (const OX_ModuleTableEntry* module = findModuleByName(moduleName)) {
            selector = findParameter("PCore", "SelMod");
            if (selector) {
                // The selection must reach the engine before its state is read below. Any other
                // list kind, or an unknown name, leaves it alone and the state is read without it.
                const float index = static_cast<float>(module->objectId);
                std::printf("setting ModuleSelect %f - %s\n", static_cast<double>(index), moduleName);
                view_setParameter(selector->ParamID, &index);
            } else {
                std::printf("findParameter ( PCore, SelMod ) FAILED\n");
            }
        } else {
            std::printf("getStateInfo Module not found: %s\n", moduleName);
        }
    }
    std::vector<uint8_t> state;
    if (OX_AudioMan* engine = getAudioMan()) {
        // A std::exception from the engine ends here, so the selection is still reset below and
        // the caller gets an empty state.
        try {
            int32_t length = 1000;
            const char* bytes = engine->getStateInfo(&length, 0, nullptr);
            // The bytes are copied into the result, so the caller does not depend on the engine's
            // buffer.
            if (bytes && length > 0) state.assign(bytes, bytes + length);
        } catch (const std::exception& e) {
            OX_STD::print("OX_View_Interface::getStateInfo: %s", e.what());
        }
    }
    if (selector) {
        // Without this the module would stay selected for later state reads; it is sent even when
        // no engine answered.
        const float none = 0.0f;
        view_setParameter(selector->ParamID, &none);
    }
    return state;
}

void OX_View_Interface::setStateInfo(const void*, int32_t, const char*) {}

std::vector<uint8_t> OX_View_Interface::getNativePresetData(const char*) { return {}; }

std::vector<uint8_t> OX_View_Interface::writeDevicePatch() {
    OX_STD::print("device patch export not available");
    return {};
}
