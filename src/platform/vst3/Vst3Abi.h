/*
 * Fixes the binary contract between a host and a plug-in; it holds declarations, constants and
 * small inline helpers, and no mutable state. Control starts at a module's factory, which
 * describes its classes and creates instances by id, and queryInterface then leads from one
 * interface of an object to another. A block of audio travels in ProcessData, whose pointers tie
 * together bus buffers, parameter queues, event lists and the transport context. Edits made in the
 * controller reach the host through IComponentHandler, and a view asks for a new size through
 * IPlugFrame. Reordering virtual functions breaks the match with the other side without any
 * compile error, because the static_asserts at the end cover records, not vtables.
 */
#pragma once
// The subset of the VST 3 plug-in interface (version 3.7) this bundle speaks,
// declared here from the interface's published facts: the reference-counted
// interface shape (`FUnknown`), the interface ids, the method order of every
// interface used, the result codes, the factory and class records, the
// process records, streams and attribute lists, the plug-in view and the
// Linux run loop. Nothing else of the SDK is reproduced.
//
// ABI rules the declarations rely on (Linux, x86-64, Itanium C++ ABI):
// - An interface is a class of pure virtual functions without a virtual
//   destructor; its vtable holds the functions in declaration order after
//   those of its base. Implementations may add a virtual destructor: it
//   lands after the interface slots.
// - Records use natural alignment (no packing on Linux); the static_asserts
//   at the end pin sizes and offsets.
// - Interface ids are four 32-bit words stored highest byte first (the
//   non-COM byte order of every platform but Windows).
// - Texts are UTF-16 code units (`char16`); strings of the records are
//   fixed arrays of 128 units (`String128`).
//
// Threads: the interfaces say nothing themselves; the adapter states per
// operation which thread a host uses ([main thread], [audio thread]).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vst3 {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using TBool = uint8;
using tresult = int32;
using FIDString = const char8*;
using TUID = char8[16];
using String128 = TChar[128];
using CString = const char8*;

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;
using UnitID = int32;
using ProgramListID = int32;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using CtrlNumber = int16;
using AttrID = const char8*;
using ScaleFactor = float;
using FileDescriptor = int;
using TimerInterval = uint64;

// Result codes (non-COM values).
enum : tresult {
    // Success is zero, so a result must be compared with kResultOk and not tested as a boolean.
    // kResultFalse and the codes after it are positive, so a test for negative values would catch
    // kNoInterface alone.
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = 0,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// One interface or class id.
struct Iid {
    // The array sits in a struct because a bare TUID array can be neither returned by value nor
    // copied by assignment, and makeIid needs to return one.
    char8 bytes[16];
};

// Being constexpr, it lets every interface carry its id as a compile-time constant with no
// start-up initialisation to order.
constexpr Iid makeIid(uint32 a, uint32 b, uint32 c, uint32 d) {
    const uint32 words[4] = {a, b, c, d};
    Iid id{};
    // Shifting, rather than copying the words' memory, makes the result independent of the
    // processor's byte order. For the word 0x22888DDB at w = 0, the shifts 24, 16, 8 and 0 store
    // 22, 88, 8D and DB into bytes 0 to 3.
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i) id.bytes[w * 4 + i] = static_cast<char8>((words[w] >> (24 - 8 * i)) & 0xFF);
    return id;
}

// Takes the raw pointer that queryInterface receives; null compares unequal, and anything else
// must point to 16 readable bytes. The comparison uses memcmp because ids contain zero bytes: a
// string comparison would stop at the first byte of FUnknown's id.
inline bool iidEqual(const char8* a, const Iid& b) { return a && std::memcmp(a, b.bytes, 16) == 0; }
inline bool iidEqual(const Iid& a, const Iid& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }

// --- base ----------------------------------------------------------------------------

class FUnknown {
public:
    // On success the object adds a reference for the caller, who must release it later. The
    // pointer stored in obj must be the one for the requested interface: with multiple inheritance
    // each base has its own vtable pointer, so storing a different base's address makes the caller
    // run the wrong functions.
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    // Drops one reference, and the object destroys itself when the count reaches zero. Interfaces
    // have no virtual destructor, so deleting through an interface pointer is undefined behaviour
    // and release is the way to let go.
    virtual uint32 release() = 0;
    // A static member takes no vtable slot and no space in the object. Each derived interface
    // hides its base's iid with its own; one that left it out would still compile, with its iid
    // silently naming the base.
    static constexpr Iid iid = makeIid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

class IPluginBase : public FUnknown {
public:
    // Pairs with terminate. The context is the host's object, typed as plain FUnknown, so a
    // plug-in reaches interfaces such as IHostApplication by querying it.
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
    static constexpr Iid iid = makeIid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

// --- streams and attributes -------------------------------------------------------------

class IBStream : public FUnknown {
public:
    enum : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
    // Counts are signed 32-bit, so data beyond 2147483647 bytes needs several calls. The number
    // actually moved comes back separately from the result code, and a reader has to look at it to
    // notice a short read.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;
    static constexpr Iid iid = makeIid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

class IAttributeList : public FUnknown {
public:
    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // The size is in bytes, not in UTF-16 units: a String128 buffer is passed as 256, and passing
    // 128 would offer half of it.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Unlike getString, this hands out a pointer and a length instead of filling a buffer of the
    // caller's.
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
    static constexpr Iid iid = makeIid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
};

// Separate from IBStream, so a state reader has to query the stream for it and cope with a stream
// that refuses.
class IStreamAttributes : public FUnknown {
public:
    virtual tresult getFileName(String128 name) = 0;
    virtual IAttributeList* getAttributes() = 0;
    static constexpr Iid iid = makeIid(0xD6CE2FFC, 0xEFAF4B8C, 0x9E74F1BB, 0x12DA44B4);
};

// Attribute keys and values of a preset or project state.
namespace PresetAttributes {
constexpr const char8* kStateType = "StateType";
constexpr const char8* kFilePathStringType = "FilePathString";
}  // namespace PresetAttributes
namespace StateType {
// Possible values for the kStateType key. They travel as UTF-16 through IAttributeList while these
// constants are 8-bit, so comparing needs a conversion or a unit-by-unit check.
constexpr const char8* kProject = "Project";
constexpr const char8* kDefault = "Default";
}  // namespace StateType

// --- the factory -----------------------------------------------------------------------------

struct PFactoryInfo {
    enum : int32 { kNoFlags = 0, kClassesDiscardable = 1, kLicenseCheck = 2, kComponentNonDiscardable = 8, kUnicode = 16 };
    static constexpr int32 kURLSize = 256;
    static constexpr int32 kEmailSize = 128;
    static constexpr int32 kNameSize = 64;
    // Fixed arrays hold their terminator too, so a vendor has at most 63 bytes of text. The
    // offsets run 0, 64, 320 and 448 for flags.
    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};

struct PClassInfo {
    enum : int32 { kManyInstances = 0x7FFFFFFF };
    static constexpr int32 kCategorySize = 32;
    static constexpr int32 kNameSize = 64;
    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};

// Its first 116 bytes match PClassInfo field for field; the additions start at classFlags.
struct PClassInfo2 {
    static constexpr int32 kVendorSize = 64;
    static constexpr int32 kVersionSize = 64;
    static constexpr int32 kSubCategoriesSize = 128;
    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both ids are typed as strings but hold 16 raw bytes with no terminator, so string functions
    // must not touch them; the pointer overload of iidEqual fits them directly.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
    static constexpr Iid iid = makeIid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

// Extends the first factory by one slot: three from FUnknown and four from IPluginFactory put
// getClassInfo2 in slot 7. A caller that knows just IPluginFactory can therefore use the same
// pointer.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
    static constexpr Iid iid = makeIid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

// Class flags of a component class.
enum ComponentFlags : uint32 { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

// --- host ----------------------------------------------------------------------------------

class IHostApplication : public FUnknown {
public:
    // An array parameter decays to a pointer, so the compiler does not check the length; the
    // caller must supply room for 128 units.
    virtual tresult getName(String128 name) = 0;
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
    static constexpr Iid iid = makeIid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

// The Linux run loop a host offers for plug-in timers and descriptors.
class IEventHandler : public FUnknown {
public:
    // Runs from the host's run loop, so long work here holds up whatever else that loop serves.
    virtual void onFDIsSet(FileDescriptor fd) = 0;
    static constexpr Iid iid = makeIid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

class ITimerHandler : public FUnknown {
public:
    virtual void onTimer() = 0;
    static constexpr Iid iid = makeIid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

class IRunLoop : public FUnknown {
public:
    // Registration takes a handler and a descriptor, but removal takes the handler alone. A
    // handler that watches several descriptors cannot drop one of them by itself, so separate
    // handlers are needed for separate lifetimes.
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    // The interval is in milliseconds: 20 asks for about 50 calls a second. Pair it with
    // unregisterTimer before the handler goes away, or the loop is left with a dead pointer.
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
    static constexpr Iid iid = makeIid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};

// --- component ----------------------------------------------------------------------------

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
// The interface methods take plain int32 aliases, so swapped arguments compile.
// getBusCount(kOutput, kAudio) passes 1, 0 and is read as event inputs, not audio outputs.
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };

struct BusInfo {
    enum BusFlags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

class IComponent : public IPluginBase {
public:
    // Component and controller may be separate classes; this writes the 16-byte id with which the
    // host then creates the controller from the factory.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    // Switches one bus, whereas setActive switches the whole component.
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    // The bytes written here come back through setState, and the host also hands them to
    // IEditController::setComponentState, so a format change has to be made in all three places.
    virtual tresult getState(IBStream* state) = 0;
    static constexpr Iid iid = makeIid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

// A forward declaration is enough because messages are passed by pointer here.
class IMessage;
class IConnectionPoint : public FUnknown {
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;
    static constexpr Iid iid = makeIid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

// --- processing -----------------------------------------------------------------------------

namespace SpeakerArr {
constexpr SpeakerArrangement kEmpty = 0;
// Mono has its own speaker bit, number 19, and is not bit 0. Both masks count as one channel, so
// compare the mask itself when the layout matters, not just getChannelCount.
constexpr SpeakerArrangement kSpeakerM = 1ull << 19;
constexpr SpeakerArrangement kMono = kSpeakerM;
// Bits 0 and 1, left and right; getChannelCount gives 2.
constexpr SpeakerArrangement kStereo = 3;
// The number of speakers (set bits) of an arrangement.
inline int32 getChannelCount(SpeakerArrangement a) { return __builtin_popcountll(a); }
}  // namespace SpeakerArr

enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    // Upper bound for ProcessData::numSamples, which lets a plug-in size its buffers before
    // processing starts instead of allocating on the audio thread.
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, lowest bit first: 3 marks both channels of a stereo bus as silent.
    uint64 silenceFlags;
    // Nothing in this record tells which member is valid; symbolicSampleSize in ProcessData does.
    // Reading 64-bit buffers as floats gives garbage, not an error.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext {
    // The Valid bits say which fields below may be read; a field whose bit is clear holds nothing
    // to rely on. The numbering has gaps and differs from IProcessContextRequirements::Flags: 1 <<
    // 10 is kTempoValid here but kNeedTransportState there.
    enum StatesAndFlags : uint32 {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18,
    };
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    // Musical positions count quarter notes, not beats of the time signature or samples. At 120
    // quarter notes a minute and 48000 Hz, one quarter note lasts 24000 samples, so a 480-sample
    // block advances this by 0.02.
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// Holds the changes of one parameter within one block; sampleOffset counts from the start of that
// block.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
    static constexpr Iid iid = makeIid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 getParameterCount() = 0;
    // The index is a position in the list of changed parameters, not a ParamID; getParameterId on
    // the returned queue tells which parameter it is.
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    // Returns the queue to add points to and writes its list position to index.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
    static constexpr Iid iid = makeIid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;  // cents
    float velocity;
    int32 length;
    int32 noteId;
};

// The field order differs from NoteOnEvent: velocity sits at offset 4 here, where a note-on has
// its tuning. Reading through the wrong union member therefore yields plausible but wrong numbers.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct DataEvent {
    uint32 size;
    uint32 type;
    // The event carries a pointer, not the bytes, so copying an Event does not copy the data;
    // anyone keeping the event longer must copy the bytes as well.
    const uint8* bytes;
};

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent {
    uint32 typeId;
    int32 noteId;
    double value;
};

// At 24 bytes, counting 4 of padding before the pointer, this is the largest member of Event's
// union and so sets the size of every event.
struct NoteExpressionTextEvent {
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};

struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    // This length has 16 bits, while NoteExpressionTextEvent uses 32, so a longer length would be
    // cut off on assignment.
    uint16 textLen;
    const TChar* text;
};

struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct LegacyMIDICCOutEvent {
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

struct Event {
    enum EventFlags : uint16 { kIsLive = 1 << 0, kUserReserved1 = 1 << 14, kUserReserved2 = 1 << 15 };
    enum EventTypes : uint16 {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 65535,
    };
    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    // Selects the union member and must be read first. The header fields end at byte 20, and the
    // pointers in the union push it to offset 24.
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

class IEventList : public FUnknown {
public:
    virtual int32 getEventCount() = 0;
    // Fills the caller's Event; text and data members in it still point to memory the caller does
    // not own.
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
    static constexpr Iid iid = makeIid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

// Describes a single block, and its pointers are good for that process call alone. A host may pass
// numSamples 0 just to deliver parameter changes, and may leave the change, event and context
// pointers null, so test them before use.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown {
public:
    // A plug-in may refuse the proposal; the host then asks getBusArrangement for what is in
    // force.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    // Comes while the component is inactive. The usual order is setupProcessing,
    // IComponent::setActive, setProcessing, then process, with the last two undone in reverse when
    // stopping.
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;
    static constexpr Iid iid = makeIid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

class IProcessContextRequirements : public FUnknown {
public:
    // Flags to be combined into one mask: tempo and transport state together are 64 + 1024 = 1088.
    enum Flags : uint32 {
        kNeedSystemTime = 1 << 0,
        kNeedContinousTimeSamples = 1 << 1,
        kNeedProjectTimeMusic = 1 << 2,
        kNeedBarPositionMusic = 1 << 3,
        kNeedCycleMusic = 1 << 4,
        kNeedSamplesToNextClock = 1 << 5,
        kNeedTempo = 1 << 6,
        kNeedTimeSignature = 1 << 7,
        kNeedChord = 1 << 8,
        kNeedFrameRate = 1 << 9,
        kNeedTransportState = 1 << 10,
    };
    virtual uint32 getProcessContextRequirements() = 0;
    static constexpr Iid iid = makeIid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

// --- edit controller ---------------------------------------------------------------------------

struct ParameterInfo {
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    // The stable id used in edits, queues and saved automation. It is unrelated to the paramIndex
    // that getParameterInfo takes, which is just a position for enumeration.
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts the steps between values, so 0 means continuous, 1 a switch, and 3 gives four values
    // at 0, 1/3, 2/3 and 1 on the normalised scale.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Bits for a single restartComponent call: new latency and new parameter titles together are 8 +
// 16 = 24.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
};

class IComponentHandler : public FUnknown {
public:
    // Opens a gesture that endEdit closes, with performEdit calls between them for the same id. An
    // unclosed gesture leaves the host believing the user still holds the control.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;
    static constexpr Iid iid = makeIid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IPlugView;
class IEditController : public IPluginBase {
public:
    // Receives the state the component wrote, so the controller can bring its parameter values in
    // line; setState and getState below deal with the controller's own data.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    // This and the next two methods return the value itself, not a tresult, so they have no way to
    // report an unknown id.
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // Null means there is no such view; otherwise the caller receives a reference and releases it
    // when done.
    virtual IPlugView* createView(FIDString name) = 0;
    static constexpr Iid iid = makeIid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

class IMidiMapping : public FUnknown {
public:
    // Hosts deliver controllers as parameter changes, and this tells them which parameter to use.
    // Numbers 128 and 129 stand for channel pressure and pitch bend, so a table indexed by
    // controller needs 130 entries, not 128.
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;
    static constexpr Iid iid = makeIid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
};

// Controller numbers beyond the 128 MIDI controllers.
enum ControllerNumbers : int16 { kAfterTouch = 128, kPitchBend = 129 };

struct UnitInfo {
    UnitID id;
    // Links units into a tree: the root unit has kNoParentUnitId here.
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// Zero is a real id, and -1 marks absence in the two constants below. A UnitInfo that is merely
// zeroed thus names the root as its parent and list 0 as its programs, so both fields need
// setting.
constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

class IUnitInfo : public FUnknown {
public:
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    // Takes a list id but a program position, the latter running from 0 to programCount - 1.
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
    static constexpr Iid iid = makeIid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

// --- the plug-in view ------------------------------------------------------------------------

constexpr const char8* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
// The type string decides how IPlugView::attached must read its void pointer: an NSView pointer
// for this one, an X11 window id stored in the pointer for the one above. Compare contents, not
// addresses.
constexpr const char8* kPlatformTypeNSView = "NSView";

struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
    // The record stores edges, not a size: left 10 and right 810 give 800. Nothing is clamped, so
    // swapped edges give a negative width.
    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

// A mask, so shift with alternate arrives as 3; test single keys with a bitwise and, not with
// equality.
enum KeyModifier : int16 { kShiftKey = 1 << 0, kAlternateKey = 1 << 1, kCommandKey = 1 << 2, kControlKey = 1 << 3 };

// Virtual key codes of key events (the ones the editor maps).
enum VirtualKeyCodes : int16 {
    // These are neither ASCII nor X11 key symbols: tab is 2 here and 9 in ASCII, so native codes
    // need translating. The gaps are other keys, which may still arrive.
    KEY_BACK = 1,
    KEY_TAB = 2,
    KEY_RETURN = 4,
    KEY_ESCAPE = 6,
    KEY_SPACE = 7,
    KEY_LEFT = 11,
    KEY_UP = 12,
    KEY_RIGHT = 13,
    KEY_DOWN = 14,
    KEY_F1 = 40,
    KEY_F2 = 41,
    KEY_F3 = 42,
    KEY_F4 = 43,
    KEY_F5 = 44,
    VKEY_FIRST_ASCII = 128,
};

class IPlugFrame;
class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // The host sets the frame and checks the platform type first; removed undoes this call, after
    // which the parent window must not be used.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    // Answers with a result code, so yes is kResultTrue, which is 0; returning a C++ true would
    // say no.
    virtual tresult canResize() = 0;
    // Adjusts the rectangle in place to the nearest size the view accepts, unlike onSize, which
    // announces a size already chosen.
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
    static constexpr Iid iid = makeIid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

class IPlugFrame : public FUnknown {
public:
    // The view calls this to ask for a size, and the host answers by calling the view's onSize.
    // That call may arrive before this one returns, so the view must be ready for re-entry.
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
    static constexpr Iid iid = makeIid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    // A factor of 1.0 is normal size and 2.0 doubles it.
    virtual tresult setContentScaleFactor(ScaleFactor factor) = 0;
    static constexpr Iid iid = makeIid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
};

// --- entry points of a module (C linkage) -------------------------------------------------------

using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void* sharedLibraryHandle);
using ModuleExitProc = bool (*)();

}  // namespace vst3

// --- the layouts both sides must agree on (LP64) -------------------------------------------------

static_assert(sizeof(vst3::PFactoryInfo) == 452 && offsetof(vst3::PFactoryInfo, flags) == 448);
// 16 bytes of id and 4 of cardinality put category at 20; its 32 bytes put name at 52, and 64 more
// end the record at 116.
static_assert(sizeof(vst3::PClassInfo) == 116 && offsetof(vst3::PClassInfo, category) == 20 &&
              offsetof(vst3::PClassInfo, name) == 52);
static_assert(sizeof(vst3::PClassInfo2) == 440 && offsetof(vst3::PClassInfo2, classFlags) == 116 &&
              offsetof(vst3::PClassInfo2, subCategories) == 120 && offsetof(vst3::PClassInfo2, vendor) == 248 &&
              offsetof(vst3::PClassInfo2, version) == 312 && offsetof(vst3::PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(vst3::BusInfo) == 276 && offsetof(vst3::BusInfo, name) == 12 &&
              offsetof(vst3::BusInfo, busType) == 268);
static_assert(sizeof(vst3::RoutingInfo) == 12);
// Three 32-bit fields end at 12, and the double's alignment adds 4 bytes of padding.
static_assert(sizeof(vst3::ProcessSetup) == 24 && offsetof(vst3::ProcessSetup, sampleRate) == 16);
static_assert(sizeof(vst3::AudioBusBuffers) == 24 && offsetof(vst3::AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(vst3::AudioBusBuffers, channelBuffers32) == 16);
// The last field ends at 108, and the 8-byte alignment of the doubles rounds the record up to 112.
static_assert(sizeof(vst3::ProcessContext) == 112 && offsetof(vst3::ProcessContext, sampleRate) == 8 &&
              offsetof(vst3::ProcessContext, projectTimeMusic) == 40 &&
              offsetof(vst3::ProcessContext, barPositionMusic) == 48 && offsetof(vst3::ProcessContext, tempo) == 72 &&
              offsetof(vst3::ProcessContext, timeSigNumerator) == 80 &&
              offsetof(vst3::ProcessContext, timeSigDenominator) == 84 && offsetof(vst3::ProcessContext, chord) == 88 &&
              offsetof(vst3::ProcessContext, frameRate) == 96 &&
              offsetof(vst3::ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(vst3::NoteOnEvent) == 20 && sizeof(vst3::NoteOffEvent) == 16 &&
              sizeof(vst3::PolyPressureEvent) == 12 && sizeof(vst3::DataEvent) == 16);
static_assert(sizeof(vst3::Event) == 48 && offsetof(vst3::Event, ppqPosition) == 8 &&
              offsetof(vst3::Event, flags) == 16 && offsetof(vst3::Event, type) == 18 &&
              offsetof(vst3::Event, noteOn) == 24);
// Five 32-bit fields end at 20, padding moves the first pointer to 24, and seven pointers of 8
// bytes reach 80. A 32-bit build would fail here.
static_assert(sizeof(vst3::ProcessData) == 80 && offsetof(vst3::ProcessData, inputs) == 24 &&
              offsetof(vst3::ProcessData, inputParameterChanges) == 40 &&
              offsetof(vst3::ProcessData, inputEvents) == 56 && offsetof(vst3::ProcessData, processContext) == 72);
// Three 256-byte texts after the 4-byte id end at 772; stepCount then brings the double to 776,
// already a multiple of 8, so there is no padding.
static_assert(sizeof(vst3::ParameterInfo) == 792 && offsetof(vst3::ParameterInfo, title) == 4 &&
              offsetof(vst3::ParameterInfo, shortTitle) == 260 && offsetof(vst3::ParameterInfo, units) == 516 &&
              offsetof(vst3::ParameterInfo, stepCount) == 772 &&
              offsetof(vst3::ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(vst3::ParameterInfo, unitId) == 784 && offsetof(vst3::ParameterInfo, flags) == 788);
static_assert(sizeof(vst3::UnitInfo) == 268 && offsetof(vst3::UnitInfo, programListId) == 264);
static_assert(sizeof(vst3::ProgramListInfo) == 264 && offsetof(vst3::ProgramListInfo, programCount) == 260);
static_assert(sizeof(vst3::ViewRect) == 16);
