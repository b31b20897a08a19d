/*
 * Connects the C-style effect record a host holds with a C++ effect object, in both directions.
 * Host calls enter through plain functions stored in the record, which find the object with
 * fromRecord; opcode calls then pass through dispatcher, which unpacks the generic arguments into
 * typed method calls. Calls the other way go through callHost, which hands the host callback the
 * object's own record. The close opcode deletes the object, so the record must not be used after
 * it. The helpers at the end allocate, free and copy speaker arrangements on the C heap.
 */
#include "platform/vst2/Vst2AudioEffect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vst2 {

namespace {

constexpr int32_t audioMasterWantMidi = 6;

// Arrangements are allocated with room for at least the record's 8 speakers.
size_t arrangementBytes(int32_t channels) {
    const int32_t speakers = std::max(channels, 8);
    // 2 channels still get 8 speakers, 8 + 112 * 8 = 904 bytes, the full declared record; 10
    // channels get 8 + 112 * 10 = 1128.
    return offsetof(VstSpeakerArrangement, speakers) + sizeof(VstSpeakerProperties) * static_cast<size_t>(speakers);
}

// The record can hold only plain function pointers, so this and the entries below recover the
// object first. Without one they do nothing or answer 0.
intptr_t dispatchEntry(AEffect* record, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    AudioEffectX* self = AudioEffectX::fromRecord(record);
    return self ? self->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void processEntry(AEffect* record, float** inputs, float** outputs, int32_t frames) {
    if (AudioEffectX* self = AudioEffectX::fromRecord(record)) self->process(inputs, outputs, frames);
}

void processReplacingEntry(AEffect* record, float** inputs, float** outputs, int32_t frames) {
    if (AudioEffectX* self = AudioEffectX::fromRecord(record)) self->processReplacing(inputs, outputs, frames);
}

void setParameterEntry(AEffect* record, int32_t index, float value) {
    if (AudioEffectX* self = AudioEffectX::fromRecord(record)) self->setParameter(index, value);
}

float getParameterEntry(AEffect* record, int32_t index) {
    AudioEffectX* self = AudioEffectX::fromRecord(record);
    return self ? self->getParameter(index) : 0.0f;
}

}  // namespace

AudioEffectX::AudioEffectX(HostCallback aHost, int32_t numPrograms, int32_t numParams) : host(aHost) {
    effect.magic = kEffectMagic;
    effect.dispatcher = &dispatchEntry;
    effect.process = &processEntry;
    effect.processReplacing = &processReplacingEntry;
    effect.setParameter = &setParameterEntry;
    effect.getParameter = &getParameterEntry;
    effect.numPrograms = numPrograms;
    effect.numParams = numParams;
    effect.numInputs = 1;
    effect.numOutputs = 2;
    effect.ioRatio = 1.0f;
    // fromRecord reads this pointer back, so it must be the AudioEffectX address itself, not that
    // of a derived class or another base.
    effect.object = this;
    effect.version = 1;
}

AudioEffectX::~AudioEffectX() {
    // The effect owns its editor. The object pointer is cleared last, so the record still leads
    // here while the editor is being destroyed.
    delete editor;
    editor = nullptr;
    effect.object = nullptr;
}

AudioEffectX* AudioEffectX::fromRecord(AEffect* record) {
    return record && record->magic == kEffectMagic ? static_cast<AudioEffectX*>(record->object) : nullptr;
}

void AudioEffectX::setEditor(AEffEditor* anEditor) {
    editor = anEditor;
    // The flag follows the pointer: setting null also takes the editor flag away again.
    setFlag(effFlagsHasEditor, editor != nullptr);
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        case effOpen: open(); return 0;
        case effClose:
            close();
            // The object must have been made with new. After this line no member may be touched,
            // so the result is a constant.
            delete this;
            return 1;
        case effSetProgram: setProgram(static_cast<int32_t>(value)); return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName: setProgramName(static_cast<const char*>(ptr)); return 0;
        case effGetProgramName: getProgramName(static_cast<char*>(ptr)); return 0;
        case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); return 0;
        case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
        case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); return 0;
        case effSetSampleRate: setSampleRate(opt); return 0;
        case effSetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
        case effMainsChanged:
            if (value)
                resume();
            else
                suspend();
            return 0;
        case effEditGetRect: return editor ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
        case effEditOpen: return editor ? editor->open(ptr) : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        case effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
        case effSetChunk: return setChunk(ptr, static_cast<int32_t>(value), index != 0);
        case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
        case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
        case effGetProgramNameIndexed:
            // The order is swapped here: value goes first and index second, so value 0 with index
            // 3 calls getProgramNameIndexed(0, 3, text).
            return getProgramNameIndexed(static_cast<int32_t>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
        case effGetInputProperties: return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetOutputProperties: return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetPlugCategory: return getPlugCategory();
        case effSetSpeakerArrangement:
            // Two pointers are needed but ptr carries only one, so the other travels as an integer
            // in value.
            return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                         static_cast<VstSpeakerArrangement*>(ptr))
                       ? 1
                       : 0;
        case effGetSpeakerArrangement:
            // Here both arguments point to the caller's pointers, which the method fills in.
            return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                         static_cast<VstSpeakerArrangement**>(ptr))
                       ? 1
                       : 0;
        case effGetEffectName: return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorString: return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProductString: return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorVersion: return getVendorVersion();
        case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
        // The answer is passed on as it is, not folded to 1 or 0 as for the neighbouring opcodes.
        case effCanDo: return ptr ? canDo(static_cast<const char*>(ptr)) : 0;
        case effGetVstVersion: return kVstVersion;
        case effEditKeyDown:
        case effEditKeyUp: {
            if (!editor) return 0;
            // The key is spread over three arguments: index 0, value 11 and opt 1.0 give character
            // 0, VKEY_LEFT and modifier 1. The float must lie in the range of uint8_t for the cast
            // to be defined.
            VstKeyCode key{index, static_cast<uint8_t>(value), static_cast<uint8_t>(opt)};
            return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
        }
        case effSetEditKnobMode: return editor && editor->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0;
        case effShellGetNextPlugin: return getNextShellPlugin(static_cast<char*>(ptr));
        case effStartProcess: return startProcess();
        case effStopProcess: return stopProcess();
        default: return 0;
    }
}

void AudioEffectX::resume() { callHost(audioMasterWantMidi, 0, 1); }

int32_t AudioEffectX::getChunk(void** data, bool) {
    // With no chunk to offer, the caller's pointer is nulled to match the size of 0, so it keeps
    // no stale address.
    if (data) *data = nullptr;
    return 0;
}

int32_t AudioEffectX::setChunk(void*, int32_t, bool) { return 0; }

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** in, VstSpeakerArrangement** out) {
    if (in) *in = nullptr;
    if (out) *out = nullptr;
    return false;
}

intptr_t AudioEffectX::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // Without a host callback every request answers 0, which the wrappers below turn into false, a
    // null pointer or their own default.
    return host ? host(&effect, opcode, index, value, ptr, opt) : 0;
}

int32_t AudioEffectX::getMasterVersion() {
    const intptr_t version = callHost(audioMasterVersion);
    // An answer of 0 counts as version 1, so callers never see 0.
    return version ? static_cast<int32_t>(version) : 1;
}

bool AudioEffectX::getHostProductString(char* text) {
    if (!text) return false;
    // Emptied first, so the text is a valid string even when the host writes nothing.
    text[0] = 0;
    return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
    // Width travels in index and height in value.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

void AudioEffectX::setParameterAutomated(int32_t index, float value) {
    // The effect takes the new value before the host hears of it; automateHost alone only notifies
    // the host.
    setParameter(index, value);
    automateHost(index, value);
}

void AudioEffectX::automateHost(int32_t index, float value) { callHost(audioMasterAutomate, index, 0, nullptr, value); }

bool AudioEffectX::beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }

VstTimeInfo* AudioEffectX::getTimeInfo(int32_t mask) {
    // The mask of wanted TimeInfoFlags goes out in value. The record belongs to the host and may
    // be null; its flags tell which fields are valid.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, mask));
}

int32_t AudioEffectX::getCurrentProcessLevel() {
    // With no host the 0 reads as kVstProcessLevelUnknown.
    return static_cast<int32_t>(callHost(audioMasterGetCurrentProcessLevel));
}

bool AudioEffectX::canHostDo(const char* text) {
    // Only a positive answer is a yes, since a host may answer no with a negative number. The cast
    // is there because the callback takes a plain void*.
    return text && callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)) > 0;
}

intptr_t AudioEffectX::hostVendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    return callHost(audioMasterVendorSpecific, index, value, ptr, opt);
}

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, int32_t channels) {
    if (!arrangement || channels < 0) return false;
    // Frees what the pointer held, so it must be null or come from the C heap; an uninitialised
    // pointer would be passed to free. If the allocation then fails, the caller is left with null.
    deallocateArrangement(arrangement);
    auto* made = static_cast<VstSpeakerArrangement*>(std::calloc(1, arrangementBytes(channels)));
    if (!made) return false;
    // Keeps the requested count, not the 8 speakers there is room for. The rest is zero from
    // calloc, so the type reads kSpeakerArrMono until the caller sets it.
    made->numChannels = channels;
    *arrangement = made;
    return true;
}

void AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement) {
    if (!arrangement || !*arrangement) return;
    // Pairs with calloc in allocateArrangement. Nulling the pointer afterwards makes a second call
    // do nothing.
    std::free(*arrangement);
    *arrangement = nullptr;
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from) {
    if (!to || !from || from->numChannels < 0) return false;
    // The old target is freed in here before anything is copied, so from must not be the record
    // that *to points at.
    if (!allocateArrangement(to, from->numChannels)) return false;
    (*to)->type = from->type;
    // The host's record holds its speakers up to its channel count (at
    // least the 8 of the declared record).
    const int32_t speakers = std::min(from->numChannels, 8);
    // For 2 channels two speakers are copied and the other six stay zero.
    std::memcpy((*to)->speakers, from->speakers, sizeof(VstSpeakerProperties) * static_cast<size_t>(speakers));
    return true;
}

}  // namespace vst2
