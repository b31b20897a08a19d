// The NKS vendor dialogue of the VST 2 effect, and the entries that make
// the effect.
#include "OX_VST/common/OX_VST_Edit.h"

#include <cstring>
#include <exception>
#include <sstream>
#include <string>

#include "OX_VST/common/OX_VST_Editor.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "OrvexFrame/params/OX_CustomParams.h"
#include "OrvexFrame/std/OX_STD.h"
#include "nks/NKS_Chunks.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst2;

namespace {

// These numbers are matched against the low 16 bits of a vendor selector. The last two constants
// are not properties: sendAssignments passes them to the engine's getControllerLayout.
constexpr int32_t kPropertyViewSize = 12;
constexpr int32_t kPropertyViewMode = 13;
constexpr int32_t kPropertyFixedByte = 28;
constexpr int32_t kPropertyNksVersion = 32;
constexpr int32_t kPropertyAssignments = 34;
constexpr int32_t kLayoutRequester = 5;
constexpr int32_t kControlsPerPage = 8;

}  // namespace

OX_VST_Edit::OX_VST_Edit(HostCallback host) : OX_VST_base(host) {}

OX_VST_Edit::~OX_VST_Edit() = default;

intptr_t OX_VST_Edit::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // The comparison is exact and case-sensitive. A null string fails the test before strcmp could
    // read it and, like every other opcode, goes on to the base.
    if (opcode == effCanDo && ptr && std::strcmp(static_cast<const char*>(ptr), "NKSCallbacks") == 0) {
        OX_STD::print("nks::vse::effect_can_nks_string()");
        return 1;
    }
    return OX_VST_base::dispatcher(opcode, index, value, ptr, opt);
}

intptr_t OX_VST_Edit::vendorSpecific(int32_t selector, intptr_t value, void* ptr, float) {
    // A selector packs two halves: 0x4E490020 splits into request 0x4E49 (get) and property 0x20,
    // which is 32. The unsigned cast makes the shift fill with zeros, so a request with its top
    // bit set would not come out negative.
    const int32_t request = static_cast<int32_t>(static_cast<uint32_t>(selector) >> 16);
    const int32_t property = selector & 0xFFFF;
    switch (request) {
        case kRequestGet: {
            OX_STD::print("nks::vse::PROPERTY_GET");
            if (!ptr) return 0;
            switch (property) {
                // The caller's buffer must hold the size that the info request reports for the
                // property: 4, 4, 1 or 8 bytes here. memcpy makes no demand on the alignment of
                // ptr.
                case kPropertyViewSize: {
                    const int32_t three = 3;
                    std::memcpy(ptr, &three, sizeof three);
                    return 1;
                }
                // The answer is the constant 0; a mode received through the set request is printed
                // and not stored here.
                case kPropertyViewMode: {
                    const int32_t zero = 0;
                    std::memcpy(ptr, &zero, sizeof zero);
                    return 1;
                }
                case kPropertyFixedByte: *static_cast<uint8_t*>(ptr) = 1; return 1;
                case kPropertyNksVersion: {
                    const int64_t two = 2;
                    std::memcpy(ptr, &two, sizeof two);
                    return 1;
                }
                default: return 0;
            }
        }
        case kRequestInfo: {
            OX_STD::print("nks::vse::PROPERTY_INFO");
            PropertyInfo info{};
            switch (property) {
                case kPropertyViewSize: info = {4, 0}; break;
                case kPropertyViewMode: info = {4, 1}; break;
                case kPropertyFixedByte: info = {1, 0}; break;
                case kPropertyNksVersion: info = {8, 1}; break;
                default: return 0;
            }
            // Without a buffer the request still returns 1, which tells that the property is
            // known. With one, exactly 9 bytes are written, the 8-byte size and then the settable
            // byte, so the padding at the end of PropertyInfo never reaches the host's memory.
            if (ptr) {
                std::memcpy(ptr, &info.size, sizeof info.size);
                std::memcpy(static_cast<char*>(ptr) + sizeof info.size, &info.settable, sizeof info.settable);
            }
            return 1;
        }
        case kRequestSet: {
            OX_STD::print("nks::vse::PROPERTY_SET");
            // This property is handled before the null check because its notice carries its number
            // in value and needs no buffer.
            if (property == kPropertyAssignments) {
                // The host tells that its assignments changed; nothing is read.
                if (value != 0) OX_STD::print("nks::vse::CONTROLLER_ASSIGNMENTS_CHANGED %d", static_cast<int32_t>(value));
                return 1;
            }
            if (!ptr) return 0;
            if (property == kPropertyViewMode) {
                // For the set requests below, value is the byte count of the data. It must equal
                // the size from the info table (4 here, 8 for the version), or the copy would read
                // a different amount than the host supplied.
                if (value != 4) return 0;
                int32_t mode = 0;
                std::memcpy(&mode, ptr, sizeof mode);
                OX_STD::print("Set the plugin to %s view", mode == 2 ? "compact" : mode == 1 ? "big" : "not embedded");
                return 1;
            }
            if (property == kPropertyNksVersion) {
                if (value != 8) return 0;
                int64_t version = 0;
                std::memcpy(&version, ptr, sizeof version);
                OX_STD::print("Current nks version of the host is: %d", static_cast<int32_t>(version));
                return 1;
            }
            return 0;
        }
        default:
            return 0;
    }
}

bool OX_VST_Edit::hostTakesNks() { return canHostDo("NIMKPIVendorSpecificCallbacks"); }

void OX_VST_Edit::sendToHost(int32_t message, intptr_t value, void* ptr) {
    // The tag fills the high half and the message number the low half: message 20 becomes
    // 0x4B490014. Shifting as unsigned keeps the tag's bits clear of signed overflow.
    hostVendorSpecific(static_cast<int32_t>(static_cast<uint32_t>(kHostMessageTag) << 16 | static_cast<uint32_t>(message)),
                       value, ptr, 0.0f);
}

void OX_VST_Edit::audioManHostCallback(int32_t code, int32_t value) {
    // The base handles every code first. The senders below use engine without checking it, so the
    // null test has to stay ahead of the switch.
    OX_VST_base::audioManHostCallback(code, value);
    if (!engine) return;
    switch (code) {
        case kNksKeyColours: sendKeyColours(value); break;
        case kNksKeyStates: sendKeyStates(); break;
        case kNksAssignments: sendAssignments(); break;
        default: break;
    }
}

void OX_VST_Edit::sendKeyColours(int32_t colour) {
    // The record is the key number followed by the colour scaled from 0..100 to 0..15 with integer
    // division: 100 gives 15 and 50 gives 7. One message goes out per key, all 128 with the same
    // colour.
    uint8_t record[2] = {0, static_cast<uint8_t>(colour * 15 / 100)};
    for (int32_t key = 0; key < 128; ++key) {
        if (!hostTakesNks()) continue;
        record[0] = static_cast<uint8_t>(key);
        sendToHost(kMsgKeyColour, 2, record);
    }
}

bool OX_VST_Edit::readKeyBitmap(uint8_t* bitmap) {
    // The engine refuses a block smaller than the bitmap.
    return engine->readParameterData(keyStateParameter, bitmap, 16);
}

void OX_VST_Edit::sendKeyStates() {
    // A parameter number of 0 or less counts as no key state parameter, and nothing is read.
    if (!hostTakesNks() || keyStateParameter <= 0) return;
    uint8_t bitmap[16];
    // A failed read leaves keyStates as it was, so the next successful call still compares against
    // the last state taken over.
    if (!readKeyBitmap(bitmap)) return;
    for (int32_t byte = 0; byte < 16; ++byte) {
        const uint8_t now = bitmap[byte];
        const uint8_t before = keyStates[byte];
        if (now == before) continue;
        for (int32_t bit = 0; bit < 8; ++bit) {
            const uint8_t mask = static_cast<uint8_t>(1u << bit);
            // Keys whose bit did not change are skipped. For a changed bit exactly one of the two
            // branches below runs: 0 is sent for a key that went off, 127 for one that came on.
            // Bit 4 of byte 7 is key 8 * 7 + 4 = 60.
            if (!((now ^ before) & mask)) continue;
            const uint8_t key = static_cast<uint8_t>(8 * byte + bit);
            if (before & mask) {
                uint8_t record[2] = {key, 0};
                if (hostTakesNks()) sendToHost(kMsgKeyState, 2, record);
            }
            if (now & mask) {
                uint8_t record[2] = {key, 127};
                if (hostTakesNks()) sendToHost(kMsgKeyState, 2, record);
            }
        }
        // The new byte is taken over once its changed keys have been handled, so an unchanged
        // bitmap sends nothing on the next call.
        keyStates[byte] = now;
    }
}

void OX_VST_Edit::sendAssignments() {
    if (!hostTakesNks() || !getEditor()) return;
    AudioPrefEnum* autoMap = engine->getPreference("NKS Auto Map");
    // Assignments go out while the effect has an editor object and the preference exists with the
    // value 1.
    if (!autoMap || autoMap->value != 1) return;
    try {
        std::vector<OX_ControllerLayoutPage> pages;
        engine->getControllerLayout(kLayoutRequester, kControlsPerPage, &pages);
        ControllerAssignmentChunk chunk = ControllerAssignmentChunk::buildFromPages(pages);
        std::stringstream stream;
        chunk.write(stream);
        const std::string payload = stream.str();
        // The bytes are copied into the member because the host gets a raw pointer to them, and
        // getAssignmentPayload returns them later. If building or writing the chunk throws, this
        // line is not reached, the earlier payload stays and nothing is sent.
        assignments.assign(payload.begin(), payload.end());
    } catch (const std::exception& e) {
        OX_STD::print("OX_VST_Edit: controller assignments failed: %s", e.what());
        return;
    }
    if (hostTakesNks()) sendToHost(kMsgAssignments, static_cast<intptr_t>(assignments.size()), assignments.data());
}

// --- entries ---------------------------------------------------------------------------------------------

OX_VST_base* createEffectInstance(HostCallback host) {
    try {
        auto* effect = new OX_VST_Edit(host);
        // The pointer is not lost: the constructor registers the editor with the effect through
        // setEditor.
        new OX_VST_Editor(effect);  // owned by the effect from here on
        return effect;
    } catch (const std::exception& e) {
        OX_STD::print("createEffectInstance failed: %s", e.what());
        // A null return tells the caller that no effect was made; the standard exception itself
        // does not leave this function.
        return nullptr;
    }
}
