/*
 * Plays the host side of VST 3 in memory, so tests can drive a plug-in and look at what it asked
 * for. Instance creates the component, takes its interfaces, and leads it through initialize,
 * activate, process and terminate, in that order. The application object serves as host context
 * and run loop, whose timers and descriptors fire only when a test pumps it. The handler, frame,
 * stream, queue and event objects record calls or hold data, and several have switches that make a
 * call fail on purpose.
 */
#include "Vst3TestHost.h"

#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace vst3host {

// Widens byte by byte and does not decode UTF-8, so a two-byte character becomes two units. The
// unsigned loop variable keeps bytes from 0x80 up from being sign-extended.
std::u16string utf16(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text) out.push_back(c);
    return out;
}

// Stops at the terminator or after maxUnits, whichever comes first, so an unterminated array is
// not overrun. A unit above 255 keeps only its low byte: 0x263A becomes 0x3A.
std::string narrow(const TChar* text, size_t maxUnits) {
    std::string out;
    for (size_t i = 0; i < maxUnits && text[i]; ++i) out.push_back(static_cast<char>(text[i]));
    return out;
}

// Shared queryInterface for the objects with a single interface. The cast to Face comes before the
// conversion to void*, because the caller reads the pointer back as that interface and a base may
// sit at another address than the object.
template <typename Face, typename Object>
tresult answer(Object* self, const TUID iid, void** obj, std::initializer_list<const Iid*> ids) {
    if (!obj) return kInvalidArgument;
    for (const Iid* id : ids)
        if (iidEqual(iid, *id)) {
            *obj = static_cast<Face*>(self);
            // The caller owns the reference it gets here and must release it.
            self->addRef();
            return kResultOk;
        }
    *obj = nullptr;
    return kNoInterface;
}

// --- HostApplication --------------------------------------------------------------------------

HostApplication::HostApplication(std::string n, bool runLoop) : name(std::move(n)), offerRunLoop(runLoop) {}

tresult HostApplication::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // FUnknown is answered through the application face alone, so switching that face off refuses
    // FUnknown as well, even when the run loop is offered.
    if (offerApplication && (iidEqual(iid, IHostApplication::iid) || iidEqual(iid, FUnknown::iid)))
        *obj = static_cast<IHostApplication*>(this);
    else if (offerRunLoop && iidEqual(iid, IRunLoop::iid))
        *obj = static_cast<IRunLoop*>(this);
    if (!*obj) return kNoInterface;
    addRef();
    return kResultOk;
}

tresult HostApplication::getName(String128 out) {
    if (nameFails) return kResultFalse;
    // A String128 holds 128 units, so at most 127 characters are taken and the last unit is left
    // for the terminator.
    const std::u16string text = utf16(name.substr(0, 127));
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return kResultOk;
}

tresult HostApplication::createInstance(TUID, TUID, void** obj) {
    if (obj) *obj = nullptr;
    return kNotImplemented;
}

tresult HostApplication::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
    if (!handler) return kInvalidArgument;
    // The list owns one reference per entry. Registering the same handler twice gives two entries,
    // and each unregister call takes away the first match only.
    handlers.emplace_back(handler, fd);
    handler->addRef();
    return kResultOk;
}

tresult HostApplication::unregisterEventHandler(IEventHandler* handler) {
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
        if (it->first == handler) {
            // The entry goes before the reference, so the list no longer names the handler if
            // release destroys it. The erase also invalidates the iterator, hence the immediate
            // return.
            handlers.erase(it);
            handler->release();
            return kResultOk;
        }
    return kInvalidArgument;
}

tresult HostApplication::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
    if (!handler) return kInvalidArgument;
    // Counts timer changes made from within a timer callback; tests read the counter to show that
    // the plug-in makes none there.
    if (inOnTimer) ++timerChangesInOnTimer;
    // The interval is only stored: pump calls the timers on every pass, whatever period they asked
    // for.
    timers.emplace_back(handler, milliseconds);
    handler->addRef();
    return kResultOk;
}

tresult HostApplication::unregisterTimer(ITimerHandler* handler) {
    // Counted before the search, so an attempt that finds no timer counts too.
    if (inOnTimer) ++timerChangesInOnTimer;
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->first == handler) {
            timers.erase(it);
            handler->release();
            return kResultOk;
        }
    return kInvalidArgument;
}

void HostApplication::pump() {
    // The pass runs over a copy, because a callback may register or unregister and so invalidate
    // iterators into the live list.
    const auto timersNow = timers;
    inOnTimer = true;
    for (const auto& t : timersNow) t.first->onTimer();
    inOnTimer = false;
    // Copied after the timers have run, so a descriptor registered in a timer callback is already
    // polled in this pass.
    const auto handlersNow = handlers;
    for (const auto& h : handlersNow) {
        pollfd p{h.second, POLLIN, 0};
        // A timeout of 0 makes poll return at once, so a quiet descriptor never holds up the pass.
        if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            ++fdCalls;
            h.first->onFDIsSet(h.second);
        }
    }
}

// Pumps at least once, even for zero seconds. The 5 ms sleep bounds the rate: 0.3 seconds gives at
// most about 60 passes.
void HostApplication::pumpFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// --- ComponentHandler -----------------------------------------------------------------------------

tresult ComponentHandler::queryInterface(const TUID iid, void** obj) {
    return answer<IComponentHandler>(this, iid, obj, {&IComponentHandler::iid, &FUnknown::iid});
}
// Edits go into one list in call order, marked b, p or e, so a test can check that a value lies
// between its begin and end. Begin and end carry 0.0 as a filler value.
tresult ComponentHandler::beginEdit(ParamID id) {
    edits.push_back({'b', id, 0.0});
    gestures.begin(id);
    return kResultOk;
}
tresult ComponentHandler::performEdit(ParamID id, ParamValue value) {
    edits.push_back({'p', id, value});
    gestures.value(id);
    return kResultOk;
}
tresult ComponentHandler::endEdit(ParamID id) {
    edits.push_back({'e', id, 0.0});
    gestures.end(id);
    return kResultOk;
}
tresult ComponentHandler::restartComponent(int32 flags) {
    // Keeps every call separately, zero flags included, so tests can see both the order and any
    // empty request.
    restarts.push_back(flags);
    return kResultOk;
}

// --- AttributeList -----------------------------------------------------------------------------------

tresult AttributeList::queryInterface(const TUID iid, void** obj) {
    return answer<IAttributeList>(this, iid, obj, {&IAttributeList::iid, &FUnknown::iid});
}
tresult AttributeList::setInt(AttrID id, int64 value) {
    ints[id] = value;
    return kResultOk;
}
tresult AttributeList::getInt(AttrID id, int64& value) {
    auto it = ints.find(id);
    // A missing id leaves the caller's value untouched.
    if (it == ints.end()) return kResultFalse;
    value = it->second;
    return kResultOk;
}
tresult AttributeList::setFloat(AttrID, double) { return kNotImplemented; }
tresult AttributeList::getFloat(AttrID, double&) { return kResultFalse; }
tresult AttributeList::setString(AttrID id, const TChar* string) {
    // A null string is stored as an empty one, so a later getString finds the id and succeeds.
    strings[id] = string ? std::u16string(string) : std::u16string();
    return kResultOk;
}
tresult AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
    auto it = strings.find(id);
    // A buffer too small for one unit is refused here; otherwise the subtraction below would wrap
    // around, as the sizes are unsigned.
    if (it == strings.end() || !string || sizeInBytes < sizeof(TChar)) return kResultFalse;
    // The size is in bytes and one unit is kept for the terminator: 8 bytes are 4 units, so at
    // most 3 characters are copied and longer text is cut.
    const size_t units = std::min<size_t>(it->second.size(), sizeInBytes / sizeof(TChar) - 1);
    std::copy_n(it->second.begin(), units, string);
    string[units] = 0;
    return kResultOk;
}
tresult AttributeList::setBinary(AttrID, const void*, uint32) { return kNotImplemented; }
tresult AttributeList::getBinary(AttrID, const void*&, uint32&) { return kResultFalse; }

// --- MemoryStream --------------------------------------------------------------------------------------

tresult MemoryStream::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // The stream has two faces, so each is cast on its own. Attributes can be switched off to act
    // as a host that does not supply them.
    if (iidEqual(iid, IBStream::iid) || iidEqual(iid, FUnknown::iid))
        *obj = static_cast<IBStream*>(this);
    else if (offerAttributes && iidEqual(iid, IStreamAttributes::iid))
        *obj = static_cast<IStreamAttributes*>(this);
    if (!*obj) return kNoInterface;
    addRef();
    return kResultOk;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (readFails || numBytes < 0) return kResultFalse;
    const int64 left = static_cast<int64>(data.size()) - position;
    // Reading at the end succeeds with 0 bytes. With 10 bytes stored and the position at 8, a
    // request for 4 yields 2. After a seek past the end the remainder is negative and is raised to
    // 0.
    const int32 n = static_cast<int32>(std::max<int64>(0, std::min<int64>(left, numBytes)));
    if (n > 0) std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
    position += n;
    if (numBytesRead) *numBytesRead = n;
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytes < 0) return kInvalidArgument;
    ++writes;
    // A seek may have left the position past the end. The gap is filled with zero bytes first,
    // since replace throws when it starts beyond the string.
    if (position > static_cast<int64>(data.size())) data.resize(static_cast<size_t>(position));
    // Overwrites what is there and grows the string for the rest: 4 bytes written at position 4 of
    // 6 replace the last 2 and leave 8.
    data.replace(static_cast<size_t>(position), static_cast<size_t>(numBytes), static_cast<const char*>(buffer),
                 static_cast<size_t>(numBytes));
    position += numBytes;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    if (mode == kIBSeekEnd && seekEndFails) return kResultFalse;
    if (mode == kIBSeekSet && rewindFails) return kResultFalse;
    // Any mode other than set or current counts from the end.
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<int64>(data.size());
    // Refused before the position changes, so a failed seek leaves the stream where it was. A
    // target past the end is allowed.
    if (base + pos < 0) return kInvalidArgument;
    position = base + pos;
    if (result) *result = position;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

tresult MemoryStream::getFileName(String128 name) {
    name[0] = 0;
    return kResultFalse;
}

IAttributeList* MemoryStream::getAttributes() { return &attributes; }

// --- parameter changes and events ------------------------------------------------------------------------

tresult ParamValueQueue::queryInterface(const TUID iid, void** obj) {
    return answer<IParamValueQueue>(this, iid, obj, {&IParamValueQueue::iid, &FUnknown::iid});
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    // The switch makes reads fail while getPointCount still reports the points, as a test of the
    // plug-in's error path needs.
    if (failReads || index < 0 || index >= getPointCount()) return kResultFalse;
    sampleOffset = points[static_cast<size_t>(index)].first;
    value = points[static_cast<size_t>(index)].second;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // Points stay in the order they were added; nothing sorts them by offset, so the test must add
    // them in time order if it wants that.
    points.emplace_back(sampleOffset, value);
    index = getPointCount() - 1;
    return kResultOk;
}

tresult ParameterChanges::queryInterface(const TUID iid, void** obj) {
    return answer<IParameterChanges>(this, iid, obj, {&IParameterChanges::iid, &FUnknown::iid});
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
    return index >= 0 && index < getParameterCount() ? queues[static_cast<size_t>(index)].get() : nullptr;
}

// Keeps one queue per id: a second request for an id gets the existing queue and its index. The
// queues are held by pointer, so those handed out stay valid while the vector grows.
IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i]->id == id) {
            index = static_cast<int32>(i);
            return queues[i].get();
        }
    queues.push_back(std::make_unique<ParamValueQueue>(id));
    index = getParameterCount() - 1;
    return queues.back().get();
}

void ParameterChanges::add(ParamID id, ParamValue value, int32 offset) {
    int32 index = 0, point = 0;
    addParameterData(id, index)->addPoint(offset, value, point);
}

ParamValue ParameterChanges::last(ParamID id) const {
    for (const auto& q : queues)
        if (q->id == id && !q->points.empty()) return q->points.back().second;
    // Normalized values run from 0 to 1, so -1 cannot be mistaken for one and means that no point
    // was stored for the id.
    return -1.0;
}

tresult EventList::queryInterface(const TUID iid, void** obj) {
    return answer<IEventList>(this, iid, obj, {&IEventList::iid, &FUnknown::iid});
}

tresult EventList::getEvent(int32 index, Event& e) {
    if (index < 0 || index >= getEventCount()) return kResultFalse;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult EventList::addEvent(Event& e) {
    events.push_back(e);
    return kResultOk;
}

void EventList::noteOn(int32 offset, int16 channel, int16 pitch, float velocity, float tuning) {
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kNoteOnEvent;
    // The order is channel, pitch, tuning, velocity, length, note id; the -1 says the note has no
    // id, so a note-off is matched by channel and pitch.
    e.noteOn = {channel, pitch, tuning, velocity, 0, -1};
    events.push_back(e);
}

void EventList::noteOff(int32 offset, int16 channel, int16 pitch, float tuning) {
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kNoteOffEvent;
    // Here tuning comes last, after velocity and note id, unlike in the note-on; mixing up the two
    // orders would still compile.
    e.noteOff = {channel, pitch, 0.0f, -1, tuning};
    events.push_back(e);
}

void EventList::polyPressure(int32 offset, int16 channel, int16 pitch, float pressure) {
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kPolyPressureEvent;
    e.polyPressure = {channel, pitch, pressure, -1};
    events.push_back(e);
}

tresult PlugFrame::queryInterface(const TUID iid, void** obj) {
    return answer<IPlugFrame>(this, iid, obj, {&IPlugFrame::iid, &FUnknown::iid});
}

// Only records the wish and agrees. It does not call onSize on the view, so a test that wants the
// host's answer makes that call itself.
tresult PlugFrame::resizeView(IPlugView*, ViewRect* newSize) {
    if (newSize) resizes.push_back(*newSize);
    return kResultOk;
}

// --- Module -----------------------------------------------------------------------------------------------

bool Module::open(const std::string& path) {
    // Kept mapped after dlclose, as hosts keep modules, so what the module
    // keeps for the whole process stays reachable.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        // dlerror clears its message when read, so the result is kept in a variable and not asked
        // for twice.
        const char* e = dlerror();
        error = e ? e : "dlopen failed";
        return false;
    }
    getFactory = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
    entry = reinterpret_cast<ModuleEntryProc>(dlsym(handle, "ModuleEntry"));
    exit = reinterpret_cast<ModuleExitProc>(dlsym(handle, "ModuleExit"));
    // All three entry points are required. On failure the handle stays set, and the destructor
    // closes it.
    if (!getFactory || !entry || !exit) {
        error = "entry points missing";
        return false;
    }
    return true;
}

Module::~Module() {
    if (handle) dlclose(handle);
}

// --- Instance ------------------------------------------------------------------------------------------------

Instance::Instance(IPluginFactory* factory, HostApplication* hostContext, const char* cid) : context(hostContext) {
    if (!factory) return;
    // Declared outside the branch below because cid may point into it and must stay valid until
    // createInstance has run.
    PClassInfo info{};
    if (!cid) {
        // Without a given cid the factory's first class is used.
        if (factory->getClassInfo(0, &info) != kResultOk) return;
        cid = info.cid;
    }
    if (factory->createInstance(cid, IComponent::iid.bytes, reinterpret_cast<void**>(&component)) != kResultOk)
        return;
    // Processor and controller are asked of the component itself, so this host expects one object
    // with all three faces. Each successful query brings its own reference, which the destructor
    // gives back.
    component->queryInterface(IAudioProcessor::iid.bytes, reinterpret_cast<void**>(&processor));
    component->queryInterface(IEditController::iid.bytes, reinterpret_cast<void**>(&controller));
}

Instance::~Instance() {
    if (controller) controller->release();
    if (processor) processor->release();
    if (component) component->release();
}

tresult Instance::initialize() {
    // The context has several interface bases, so the cast picks the application face before the
    // pointer is passed on as the host context.
    const tresult r = component->initialize(static_cast<IHostApplication*>(context));
    // Connected only after a successful start, so a failed initialize never gets a handler.
    if (r == kResultOk) controller->setComponentHandler(&handler);
    return r;
}

tresult Instance::terminate() {
    // The handler is taken away first, the reverse of initialize, so the controller is told to
    // drop it before the component shuts down.
    controller->setComponentHandler(nullptr);
    return component->terminate();
}

tresult Instance::activate(double sampleRate, int32 maxBlock, int32 processMode) {
    // VST 3 wants the setup while the component is inactive, so it comes before setActive, and
    // processing is switched on last. The first step that fails ends the sequence and its result
    // is returned.
    ProcessSetup setup{processMode, kSample32, maxBlock, sampleRate};
    tresult r = processor->setupProcessing(setup);
    if (r != kResultOk) return r;
    left.assign(static_cast<size_t>(maxBlock), 0.0f);
    right.assign(static_cast<size_t>(maxBlock), 0.0f);
    inLeft.assign(static_cast<size_t>(maxBlock), 0.0f);
    inRight.assign(static_cast<size_t>(maxBlock), 0.0f);
    r = component->setActive(1);
    if (r != kResultOk) return r;
    return processor->setProcessing(1);
}

void Instance::deactivate() {
    // Undoes activate in reverse: processing stops before the component goes inactive.
    processor->setProcessing(0);
    component->setActive(0);
}

tresult Instance::process(int32 samples, ParameterChanges* in, EventList* events, ProcessContext* processContext,
                          ParameterChanges* out) {
    // Buffers grow for a block larger than the one set up and never shrink, so a test can send
    // oversized blocks without writing past the end.
    if (static_cast<size_t>(samples) > left.size()) {
        left.resize(static_cast<size_t>(samples));
        right.resize(static_cast<size_t>(samples));
        inLeft.resize(static_cast<size_t>(samples));
        inRight.resize(static_cast<size_t>(samples));
    }
    // Taken only after the resize, which may move the storage and leave earlier pointers dangling.
    float* outs[2] = {left.data(), right.data()};
    float* ins[2] = {inLeft.data(), inRight.data()};
    AudioBusBuffers output{};
    output.numChannels = 2;
    output.channelBuffers32 = outs;
    AudioBusBuffers input{};
    input.numChannels = 2;
    input.channelBuffers32 = ins;
    const int32 numInputs = component->getBusCount(kAudio, kInput);
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = samples;
    // A component without an audio input gets a count of 0 and a null pointer; one with several
    // still gets just the first bus.
    data.numInputs = numInputs > 0 ? 1 : 0;
    data.numOutputs = 1;
    data.inputs = numInputs > 0 ? &input : nullptr;
    data.outputs = &output;
    data.inputParameterChanges = in;
    data.outputParameterChanges = out;
    data.inputEvents = events;
    data.processContext = processContext;
    return processor->process(data);
}

std::string Instance::saveState() {
    MemoryStream stream;
    // A failed save gives an empty string, which looks the same as a successful save that wrote
    // nothing.
    if (component->getState(&stream) != kResultOk) return std::string();
    return stream.data;
}

tresult Instance::loadState(MemoryStream& stream) {
    // Sets the position directly instead of calling seek, so the rewind also works on a stream
    // whose rewindFails switch is on.
    stream.position = 0;
    return component->setState(&stream);
}

}  // namespace vst3host
