/*
 * Supplies the default answers a host gets from a VST 3 component, for a derived plug-in to build
 * on. The bus lists are the main shared state: the add functions append to them, the host counts,
 * describes, activates and rearranges their entries by position, and terminate empties them. The
 * host context is held by reference between initialize and terminate, while the connected peer is
 * a bare pointer. Processing calls here succeed without touching any audio, so sound comes only
 * from an override.
 */
#include "platform/vst3/Vst3AudioEffect.h"

#include <cstring>

#include "platform/vst3/Vst3Strings.h"

namespace vst3 {

namespace {

// Fills the fields that AudioBus and EventBus have in common, which is why it is a template; the
// caller then sets the arrangement or the channel count.
template <typename Bus>
Bus makeBus(const char* name, BusType busType, uint32 flags) {
    // Value-initialisation zeroes the whole record, so the name units after the terminator and the
    // field left to the caller start at 0.
    Bus bus{};
    // 128 is the capacity in units, terminator included, so a name keeps at most 127 characters.
    copyToUtf16(name, bus.name, 128);
    bus.busType = busType;
    bus.flags = flags;
    // A bus flagged kDefaultActive starts active; any other waits for activateBus.
    bus.active = (flags & BusInfo::kDefaultActive) != 0;
    return bus;
}

}  // namespace

AudioEffect::AudioEffect() = default;

AudioEffect::~AudioEffect() {
    // Covers an object destroyed without terminate; after terminate the pointer is null, so the
    // context is not released twice.
    if (hostContext) hostContext->release();
    hostContext = nullptr;
}

tresult AudioEffect::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // FUnknown is a base of several inherited interfaces, so the cast has to name one path. Going
    // through IComponent each time gives callers the same FUnknown pointer for the same object.
    // The other casts matter too, since each interface sits at its own offset in the object.
    if (iidEqual(iid, IComponent::iid) || iidEqual(iid, IPluginBase::iid) || iidEqual(iid, FUnknown::iid))
        *obj = static_cast<IComponent*>(this);
    else if (iidEqual(iid, IAudioProcessor::iid))
        *obj = static_cast<IAudioProcessor*>(this);
    else if (iidEqual(iid, IProcessContextRequirements::iid))
        *obj = static_cast<IProcessContextRequirements*>(this);
    else if (iidEqual(iid, IConnectionPoint::iid))
        *obj = static_cast<IConnectionPoint*>(this);
    if (!*obj) return kNoInterface;
    addRef();
    return kResultOk;
}

// Relaxed order is enough, because a caller adding a reference already holds one that keeps the
// object alive.
uint32 AudioEffect::addRef() { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 AudioEffect::release() {
    // Acquire-release order makes writes by threads that dropped earlier references visible to the
    // thread that deletes. The count is kept in a local because no member may be read after the
    // delete.
    const uint32 left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult AudioEffect::initialize(FUnknown* context) {
    // Refusing before addRef keeps the references balanced: one taken here, one given back in
    // terminate or the destructor.
    if (hostContext) return kResultFalse;
    hostContext = context;
    if (hostContext) hostContext->addRef();
    return kResultOk;
}

tresult AudioEffect::terminate() {
    // The base initialize adds no buses, so a derived class that wants them after a terminate must
    // add them again.
    removeAllBusses();
    if (hostContext) hostContext->release();
    hostContext = nullptr;
    peer = nullptr;
    return kResultOk;
}

tresult AudioEffect::getControllerClassId(TUID) { return kResultFalse; }

tresult AudioEffect::setIoMode(IoMode) { return kNotImplemented; }

// Returns a pointer into the object, so callers can both read and change the buses. Null lets them
// reject a direction other than kInput or kOutput.
std::vector<AudioEffect::AudioBus>* AudioEffect::audioBuses(BusDirection dir) {
    if (dir == kInput) return &audioInputs;
    if (dir == kOutput) return &audioOutputs;
    return nullptr;
}

int32 AudioEffect::getBusCount(MediaType type, BusDirection dir) {
    if (type == kAudio) {
        const std::vector<AudioBus>* list = audioBuses(dir);
        return list ? static_cast<int32>(list->size()) : 0;
    }
    if (type == kEvent) {
        if (dir == kInput) return static_cast<int32>(eventInputs.size());
        if (dir == kOutput) return static_cast<int32>(eventOutputs.size());
    }
    return 0;
}

tresult AudioEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
    if (index < 0) return kInvalidArgument;
    // Clearing first means no stale host data remains in fields that are not set below.
    std::memset(&info, 0, sizeof info);
    info.mediaType = type;
    info.direction = dir;
    if (type == kAudio) {
        std::vector<AudioBus>* list = audioBuses(dir);
        if (!list || index >= static_cast<int32>(list->size())) return kInvalidArgument;
        const AudioBus& bus = (*list)[static_cast<size_t>(index)];
        // The count is derived from the arrangement rather than stored, so it follows
        // setBusArrangements: a bus changed from mono to stereo reports 2 instead of 1.
        info.channelCount = SpeakerArr::getChannelCount(bus.arrangement);
        std::memcpy(info.name, bus.name, sizeof info.name);
        info.busType = bus.busType;
        info.flags = bus.flags;
        return kResultTrue;
    }
    if (type == kEvent) {
        std::vector<EventBus>& list = dir == kInput ? eventInputs : eventOutputs;
        // An unknown direction has picked eventOutputs by now, but this test rejects it before the
        // list is indexed.
        if ((dir != kInput && dir != kOutput) || index >= static_cast<int32>(list.size())) return kInvalidArgument;
        const EventBus& bus = list[static_cast<size_t>(index)];
        info.channelCount = bus.channelCount;
        std::memcpy(info.name, bus.name, sizeof info.name);
        info.busType = bus.busType;
        info.flags = bus.flags;
        return kResultTrue;
    }
    return kInvalidArgument;
}

tresult AudioEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

// Only records the flag in the bus; nothing here allocates or changes the processing.
tresult AudioEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    if (index < 0) return kInvalidArgument;
    if (type == kAudio) {
        std::vector<AudioBus>* list = audioBuses(dir);
        if (!list || index >= static_cast<int32>(list->size())) return kInvalidArgument;
        (*list)[static_cast<size_t>(index)].active = state != 0;
        return kResultTrue;
    }
    if (type == kEvent && (dir == kInput || dir == kOutput)) {
        std::vector<EventBus>& list = dir == kInput ? eventInputs : eventOutputs;
        if (index >= static_cast<int32>(list.size())) return kInvalidArgument;
        list[static_cast<size_t>(index)].active = state != 0;
        return kResultTrue;
    }
    return kInvalidArgument;
}

tresult AudioEffect::setActive(TBool) { return kResultOk; }

tresult AudioEffect::setState(IBStream*) { return kNotImplemented; }

tresult AudioEffect::getState(IBStream*) { return kNotImplemented; }

tresult AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) {
    // A null array is accepted when its count is 0, as for an instrument without audio inputs.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    // Both counts are checked before anything is stored, so a refusal leaves every arrangement as
    // it was. With 1 input and 2 outputs registered, a call with 1 and 1 returns kResultFalse and
    // the input keeps its old arrangement.
    if (numIns != static_cast<int32>(audioInputs.size()) || numOuts != static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    for (int32 i = 0; i < numIns; ++i) audioInputs[static_cast<size_t>(i)].arrangement = inputs[i];
    for (int32 i = 0; i < numOuts; ++i) audioOutputs[static_cast<size_t>(i)].arrangement = outputs[i];
    return kResultTrue;
}

tresult AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    std::vector<AudioBus>* list = audioBuses(dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kResultFalse;
    arr = (*list)[static_cast<size_t>(index)].arrangement;
    return kResultTrue;
}

tresult AudioEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    // Only 32-bit samples are accepted; a derived class that handles 64-bit ones must override
    // this.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 AudioEffect::getLatencySamples() { return 0; }

tresult AudioEffect::setupProcessing(ProcessSetup& setup) {
    processSetup = setup;
    return kResultOk;
}

tresult AudioEffect::setProcessing(TBool) { return kResultOk; }

tresult AudioEffect::process(ProcessData&) { return kResultOk; }

uint32 AudioEffect::getTailSamples() { return 0; }

tresult AudioEffect::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    // One peer at a time: a second connect fails until disconnect or terminate clears the first.
    if (peer) return kResultFalse;
    peer = other;
    return kResultOk;
}

tresult AudioEffect::disconnect(IConnectionPoint* other) {
    // The caller must name the peer that is connected, so a stray disconnect cannot drop another
    // connection.
    if (!peer || other != peer) return kResultFalse;
    peer = nullptr;
    return kResultOk;
}

tresult AudioEffect::notify(IMessage*) { return kResultFalse; }

bool AudioEffect::isTypeOf(const char* name, bool askBaseClass) const {
    if (!name) return false;
    if (std::strcmp(name, "AudioEffect") == 0) return true;
    // Without askBaseClass only the exact class name matches: "Component" then gives false, and
    // true with it.
    if (!askBaseClass) return false;
    for (const char* base : {"Component", "ComponentBase", "FObject"})
        if (std::strcmp(name, base) == 0) return true;
    return false;
}

// The new bus goes to the end, so the order of the calls fixes the index the host uses: the first
// input added is 0. Adding may move the list's storage, so pointers to earlier buses must not be
// kept.
void AudioEffect::addAudioInput(const char* name, SpeakerArrangement arrangement, BusType busType, uint32 flags) {
    AudioBus bus = makeBus<AudioBus>(name, busType, flags);
    bus.arrangement = arrangement;
    audioInputs.push_back(bus);
}

void AudioEffect::addAudioOutput(const char* name, SpeakerArrangement arrangement, BusType busType, uint32 flags) {
    AudioBus bus = makeBus<AudioBus>(name, busType, flags);
    bus.arrangement = arrangement;
    audioOutputs.push_back(bus);
}

void AudioEffect::addEventInput(const char* name, int32 channels, BusType busType, uint32 flags) {
    EventBus bus = makeBus<EventBus>(name, busType, flags);
    bus.channelCount = channels;
    eventInputs.push_back(bus);
}

void AudioEffect::removeAllBusses() {
    audioInputs.clear();
    audioOutputs.clear();
    eventInputs.clear();
    eventOutputs.clear();
}

}  // namespace vst3
