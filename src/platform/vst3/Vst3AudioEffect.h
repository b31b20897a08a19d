#pragma once
// vst3::AudioEffect: the generic part of a VST 3 audio component, the role
// the SDK's effect base plays for a plug-in: reference counting, the host
// context kept from initialize to terminate, the audio and event bus lists
// with their arrangements and activation, the kept process set-up, the
// process-context requirements and a connection point that accepts a peer.
// A plug-in derives from it and overrides what it does itself (state,
// arrangements, set-up, process).
//
// Threads: construction, initialize, terminate, buses, set-up and
// activation on the host's main thread; process on the audio thread;
// addRef and release on any thread (atomic).
#include <atomic>
#include <vector>

#include "platform/vst3/Vst3Abi.h"

namespace vst3 {

class AudioEffect : public IComponent,
                    public IAudioProcessor,
                    public IProcessContextRequirements,
                    public IConnectionPoint {
public:
    struct AudioBus {
        String128 name;
        BusType busType;
        uint32 flags;
        SpeakerArrangement arrangement;
        bool active;
    };
    struct EventBus {
        String128 name;
        BusType busType;
        uint32 flags;
        int32 channelCount;
        bool active;
    };

    AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // --- FUnknown [any thread] -------------------------------------------------
    // Answers IComponent, IPluginBase, IAudioProcessor,
    // IProcessContextRequirements, IConnectionPoint and FUnknown.
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    // At 0 the object deletes itself.
    uint32 release() override;

    // --- IPluginBase [main thread] ---------------------------------------------
    // Keeps the context (with a reference); kResultFalse when one is kept.
    tresult initialize(FUnknown* context) override;
    // Removes every bus, releases the context and forgets the peer.
    tresult terminate() override;

    // --- IComponent [main thread] ----------------------------------------------
    // One object serves as component and controller: no controller class.
    tresult getControllerClassId(TUID classId) override;
    tresult setIoMode(IoMode mode) override;
    int32 getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult setActive(TBool state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;

    // --- IAudioProcessor -------------------------------------------------------
    // Stores the arrangements into the buses when the counts match. [main thread]
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    // Keeps the set-up. [main thread]
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult process(ProcessData& data) override;  // [audio thread]
    uint32 getTailSamples() override;

    // --- IProcessContextRequirements [main thread] -------------------------------
    uint32 getProcessContextRequirements() override { return processContextRequirements; }

    // --- IConnectionPoint [main thread] --------------------------------------------
    // Keeps the peer (no reference: a single-object plug-in is its own peer).
    tresult connect(IConnectionPoint* other) override;
    tresult disconnect(IConnectionPoint* other) override;
    tresult notify(IMessage* message) override;

    // The class-name chain: "AudioEffect", "Component", "ComponentBase", "FObject".
    virtual bool isTypeOf(const char* name, bool askBaseClass = true) const;

    FUnknown* getHostContext() const { return hostContext; }
    const ProcessSetup& getProcessSetup() const { return processSetup; }
    uint32 getRefCount() const { return refCount.load(std::memory_order_acquire); }

protected:
    virtual ~AudioEffect();

    void addAudioInput(const char* name, SpeakerArrangement arrangement, BusType busType, uint32 flags);
    void addAudioOutput(const char* name, SpeakerArrangement arrangement, BusType busType, uint32 flags);
    void addEventInput(const char* name, int32 channels, BusType busType, uint32 flags);
    void removeAllBusses();
    // The bus lists of a direction; null for an unknown direction.
    std::vector<AudioBus>* audioBuses(BusDirection dir);

    std::vector<AudioBus> audioInputs;
    std::vector<AudioBus> audioOutputs;
    std::vector<EventBus> eventInputs;
    std::vector<EventBus> eventOutputs;
    ProcessSetup processSetup{kRealtime, kSample32, 1024, 44100.0};
    uint32 processContextRequirements = 0;

private:
    std::atomic<uint32> refCount{1};
    FUnknown* hostContext = nullptr;
    IConnectionPoint* peer = nullptr;
};

}  // namespace vst3
