#pragma once
// A VST 3 host for tests: the host objects a plug-in talks to (application
// context with a Linux run loop, component handler, memory streams with
// attributes, parameter change lists, event lists, plug frame) and a
// driver that loads a module (the linked entry or a shared object opened
// with dlopen), creates an instance through the factory and runs it on the
// calling thread as a host's main and audio thread.
//
// Host objects count references but never delete themselves: the tests own
// them, and a test can check that the plug-in released what it took.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GestureLedger.h"
#include "platform/vst3/Vst3Abi.h"

namespace vst3host {

using namespace vst3;

// FUnknown for host objects: answers the listed interfaces of the object.
class RefCounted {
public:
    int32_t refs() const { return refCount; }

protected:
    uint32 addRefImpl() { return static_cast<uint32>(++refCount); }
    uint32 releaseImpl() { return static_cast<uint32>(--refCount); }
    int32_t refCount = 1;
};

std::u16string utf16(const std::string& text);
std::string narrow(const TChar* text, size_t maxUnits = 128);

// The host context: application name and the run loop a Linux host offers.
class HostApplication : public IHostApplication, public IRunLoop, public RefCounted {
public:
    explicit HostApplication(std::string name = "Velorin Test Host", bool offerRunLoop = true);
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefImpl(); }
    uint32 release() override { return releaseImpl(); }
    tresult getName(String128 name) override;
    tresult createInstance(TUID cid, TUID iid, void** obj) override;
    tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) override;
    tresult unregisterEventHandler(IEventHandler* handler) override;
    tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) override;
    tresult unregisterTimer(ITimerHandler* handler) override;

    // One pass of the host's loop: every timer fires once, every readable
    // descriptor is served.
    void pump();
    // Passes of the loop for `seconds`, a few milliseconds apart, as a
    // host's loop serves descriptors in time.
    void pumpFor(double seconds);
    size_t timerCount() const { return timers.size(); }
    size_t handlerCount() const { return handlers.size(); }
    // Descriptor calls made, and timers registered or unregistered from
    // inside a timer's call (a host may be walking its timers then).
    int32_t fdCalls = 0;
    int32_t timerChangesInOnTimer = 0;

    std::string name;
    bool offerRunLoop;
    bool offerApplication = true;
    bool nameFails = false;

private:
    std::vector<std::pair<ITimerHandler*, TimerInterval>> timers;
    std::vector<std::pair<IEventHandler*, FileDescriptor>> handlers;
    bool inOnTimer = false;
};

// Records what the plug-in tells the host.
class ComponentHandler : public IComponentHandler, public RefCounted {
public:
    struct Edit {
        char kind;  // 'b' begin, 'p' perform, 'e' end
        ParamID id;
        ParamValue value;
    };
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefImpl(); }
    uint32 release() override { return releaseImpl(); }
    tresult beginEdit(ParamID id) override;
    tresult performEdit(ParamID id, ParamValue value) override;
    tresult endEdit(ParamID id) override;
    tresult restartComponent(int32 flags) override;

    std::vector<Edit> edits;
    std::vector<int32> restarts;
    // Every begin and end checked in pairs (a performEdit outside a gesture
    // is counted there too).
    velorin_tool::GestureLedger gestures;
};

class AttributeList : public IAttributeList, public RefCounted {
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefImpl(); }
    uint32 release() override { return releaseImpl(); }
    tresult setInt(AttrID id, int64 value) override;
    tresult getInt(AttrID id, int64& value) override;
    tresult setFloat(AttrID id, double value) override;
    tresult getFloat(AttrID id, double& value) override;
    tresult setString(AttrID id, const TChar* string) override;
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

    void setText(const std::string& key, const std::string& value) { strings[key] = utf16(value); }

private:
    std::map<std::string, std::u16string> strings;
    std::map<std::string, int64> ints;
};

// A stream over memory, with attributes and failure switches.
class MemoryStream : public IBStream, public IStreamAttributes, public RefCounted {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string bytes) : data(std::move(bytes)) {}
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefImpl(); }
    uint32 release() override { return releaseImpl(); }
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;
    tresult getFileName(String128 name) override;
    IAttributeList* getAttributes() override;

    std::string data;
    int64 position = 0;
    bool offerAttributes = false;
    bool seekEndFails = false;
    bool rewindFails = false;
    bool readFails = false;
    int32 writes = 0;
    AttributeList attributes;
};

class ParamValueQueue final : public IParamValueQueue {
public:
    explicit ParamValueQueue(ParamID id) : id(id) {}
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    ParamID getParameterId() override { return id; }
    int32 getPointCount() override { return static_cast<int32>(points.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
    bool failReads = false;
};

class ParameterChanges : public IParameterChanges {
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 getParameterCount() override { return static_cast<int32>(queues.size()); }
    IParamValueQueue* getParameterData(int32 index) override;
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

    // Adds one point for `id` (a new queue when there is none).
    void add(ParamID id, ParamValue value, int32 offset = 0);
    // The last point of `id`, or -1 when there is none.
    ParamValue last(ParamID id) const;
    void clear() { queues.clear(); }
    // Empties every queue but keeps the queues and their storage (a host's
    // preallocated lists).
    void clearPoints() {
        for (auto& q : queues) q->points.clear();
    }

    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

class EventList : public IEventList {
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 getEventCount() override { return static_cast<int32>(events.size()); }
    tresult getEvent(int32 index, Event& e) override;
    tresult addEvent(Event& e) override;

    void noteOn(int32 offset, int16 channel, int16 pitch, float velocity, float tuning = 0.0f);
    void noteOff(int32 offset, int16 channel, int16 pitch, float tuning = 0.0f);
    void polyPressure(int32 offset, int16 channel, int16 pitch, float pressure);

    std::vector<Event> events;
};

class PlugFrame : public IPlugFrame, public RefCounted {
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefImpl(); }
    uint32 release() override { return releaseImpl(); }
    tresult resizeView(IPlugView* view, ViewRect* newSize) override;

    std::vector<ViewRect> resizes;
};

// The entry points of a module.
struct Module {
    GetFactoryProc getFactory = nullptr;
    ModuleEntryProc entry = nullptr;
    ModuleExitProc exit = nullptr;
    void* handle = nullptr;  // dlopen handle, when opened from a file
    std::string error;

    // Opens a shared object and finds its entries (error set on failure).
    bool open(const std::string& path);
    ~Module();
};

// One plug-in instance, created from a factory and driven on this thread.
class Instance {
public:
    // Creates the instance of class `cid` (the factory's first class when
    // null); `ok()` tells whether it worked.
    Instance(IPluginFactory* factory, HostApplication* context, const char* cid = nullptr);
    ~Instance();
    bool ok() const { return component && processor && controller; }

    tresult initialize();
    tresult terminate();
    // setupProcessing, setActive and setProcessing on.
    tresult activate(double sampleRate, int32 maxBlock, int32 processMode = kRealtime);
    void deactivate();
    // One block of `samples` with stereo output buffers (and, when the
    // plug-in has them, inputs): the given changes, events and context.
    tresult process(int32 samples, ParameterChanges* in = nullptr, EventList* events = nullptr,
                    ProcessContext* context = nullptr, ParameterChanges* out = nullptr);
    std::string saveState();
    tresult loadState(MemoryStream& stream);

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    HostApplication* context;
    ComponentHandler handler;
    std::vector<float> left, right;
    std::vector<float> inLeft, inRight;
};

}  // namespace vst3host
