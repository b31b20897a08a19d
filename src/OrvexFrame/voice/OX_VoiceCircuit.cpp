// The voice circuit's structure: construction and destruction, the voice
// settings and their value names, the state records, the layouts and the
// tuned pitch of a key.
#include "OrvexFrame/voice/OX_VoiceCircuit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/voice/note_scheduler.h"
#include "platform/mtsesp/MTSClient.h"

// Builds the voice circuit, lays out its memory and answers questions about its settings and its
// tuning. The constructor fixes the voice count, the parameter layout and the first voice buffers;
// initState later places the voice records in the static state, fills the parameter record with
// defaults and leaves the settings pending for the next render pass. The parameter functions share
// one numbering: base parameters, then the voice settings, then the circuit's later routing and
// switch parameters. tunedPitch turns a key into a pitch from the parameter record, and
// getTunedInterval measures distances with it.
const float OX_VoiceCircuit::kDriftTable[kMaxVoices] = {0.0f,   0.01f,  -0.01f, 0.03f,   -0.032f, 0.024f,
                                                        -0.022f, 0.008f, -0.006f, 0.02f,  0.012f,  -0.012f,
                                                        0.032f, -0.0322f, 0.0242f, -0.0222f};

namespace {

constexpr int32_t kComplexText = 0x604;
constexpr int32_t kComplexData = 0x104;

// Entries stand in the order of the Setting enum, since the settings are looked up by that number
// alone; an entry moved or inserted without the enum would answer for the wrong setting. The table
// is built on the first call and shared by all circuits, so it stays constant: each circuit
// changes only its own copy in settingInfos.
const ParamInfo* settingTable() {
    static const ParamInfo table[OX_VoiceCircuit::kStandardSettings] = {
        ParamInfo("Voices", "Voices", ParamInfo::kInteger, kConvGeneric, 0, 2, 1).withFlags(0x84),
        ParamInfo("Voicing", "Voice Stack", ParamInfo::kInteger, kConvGeneric, 1, 8, 1).withFlags(0x84),
        ParamInfo("Mode", "Mode", ParamInfo::kInteger, kConvGeneric, 0, 3, 0).withFlags(0x84),
        ParamInfo("PortaM", "GlideMode", ParamInfo::kInteger, kConvGeneric, 0, 1, 0).withFlags(0xa4),
        ParamInfo("Porta", "Glide", ParamInfo::kContinuous, kConvGeneric, 0, 100, 0).withFlags(0x0f),
        ParamInfo("Porta2", "Glide2", ParamInfo::kContinuous, kConvGeneric, -100, 100, 0).withFlags(0x0f),
        ParamInfo("PRange", "GlideRange", ParamInfo::kContinuous, kConvGeneric, 0, 100, 100).withFlags(0x0f),
        ParamInfo("PB", "PitchBend Up", ParamInfo::kInteger, kConvGeneric, 0, 27, 2).withFlags(0x84),
        ParamInfo("PBD", "PitchBend Down", ParamInfo::kInteger, kConvGeneric, 0, 27, 2).withFlags(0x84),
        ParamInfo("Drft", "Drift", ParamInfo::kInteger, kConvGeneric, 0, 1, 1),
        ParamInfo("MTunS", "TuningMode", ParamInfo::kInteger, kConvGeneric, 0, 1, 0),
        ParamInfo("MTunN", "Tuning", kComplexText, kConvGeneric, 0, 64, 0).withFlags(0x8000080),
        ParamInfo("MTunT", "TuningTable", kComplexData, kConvGeneric, 0, 512, 1).withFlags(0x80),
        ParamInfo("Trsp", "Transpose", ParamInfo::kInteger, kConvGeneric, -24, 24, -12).withFlags(0x04),
        ParamInfo("FTun", "FineTuneCents", ParamInfo::kContinuous, kConvGeneric, -100, 100, 0).withFlags(0x04),
        ParamInfo("Vc1", "Voice1", ParamInfo::kContinuous, kConvGeneric, -24, 24, 0),
        ParamInfo("Vc2", "Voice2", ParamInfo::kContinuous, kConvGeneric, -24, 24, 0),
        ParamInfo("Vc3", "Voice3", ParamInfo::kContinuous, kConvGeneric, -24, 24, 0),
        ParamInfo("Vc4", "Voice4", ParamInfo::kContinuous, kConvGeneric, -24, 24, 0),
        ParamInfo("Vc5", "Voice5", ParamInfo::kContinuous, kConvGeneric, -24, 24, 0),
        ParamInfo("Vc6", "Voice6", ParamInfo::kContinuous, kConvGeneric, -24, 24, 0),
        ParamInfo("Vc7", "Voice7", ParamInfo::kContinuous, kConvGeneric, -24, 24, 0),
        ParamInfo("Vc8", "Voice8", ParamInfo::kContinuous, kConvGeneric, -24, 24, 0),
        ParamInfo("Prior", "Note Priority", ParamInfo::kInteger, kConvGeneric, 0, 2, 0).withFlags(0x80),
        ParamInfo("MuCore", "MultiCore", ParamInfo::kInteger, kConvGeneric, 0, 1, 0).withFlags(0x8080),
        ParamInfo("ContEn", "ContinuousEnv", ParamInfo::kInteger, kConvGeneric, 0, 1, 0),
        ParamInfo("RNote", "InternalNote", ParamInfo::kInteger, kConvGeneric, 0, 127, 0).withFlags(0x100).withFlags2(0x100),
        ParamInfo("RVel", "InternalVel", ParamInfo::kInteger, kConvGeneric, 0, 127, 0).withFlags(0x180).withFlags2(0x100),
        ParamInfo("KeyP", "KeyPressed", kComplexData, kConvGeneric, 0, 16, 1).withFlags(0x400),
        ParamInfo("rMW", "Internal ModWheel", ParamInfo::kContinuous, kConvGeneric, 0, 100, 0).withFlags(0x180),
        ParamInfo("mMW", "ModWheel Meter", ParamInfo::kMeter, kConvGeneric, 0, 100, 0),
        ParamInfo("rPW", "Internal PitchWheel", ParamInfo::kContinuous, kConvGeneric, -100, 100, 0).withFlags(0x180),
        ParamInfo("mPW", "PitchWheel Meter", ParamInfo::kMeter, kConvGeneric, -100, 100, 0),
        ParamInfo("QtzKeys", "Quantize Key Bits", ParamInfo::kInteger, kConvGeneric, 0, 4095, 0).withFlags(0x04),
    };
    return table;
}

// Stands in for the Voices entry when the count is chosen from a table. The value is an index into
// kVoicesTableNames, not a number of voices: the default 5 reads "8" and the maximum 7 reads "16".
// initState starts the record at the same 5, so the two must change together.
ParamInfo* voicesFromTableInfo() {
    static ParamInfo info = ParamInfo("Voices", "Voices", ParamInfo::kInteger, kConvGeneric, 0, 7, 5).withFlags(0x84);
    return &info;
}

ParamInfo* minimalModeInfo() {
    static ParamInfo info = ParamInfo("Mode", "Mode", ParamInfo::kInteger, kConvGeneric, 0, 2, 0).withFlags(0x84);
    return &info;
}

// Used when the continuous envelope default is 1, so that the default reported here agrees with
// the value initState writes into the record.
ParamInfo* continuousEnvOnInfo() {
    static ParamInfo info =
        ParamInfo("ContEn", "ContinuousEnv", ParamInfo::kInteger, kConvGeneric, 0, 1, 1).withFlags(0x80);
    return &info;
}

const OX_String32 kVoicesNames[] = {"few", "medium", "many"};
const OX_String32 kVoicesTableNames[] = {"2", "3", "4", "5", "6", "8", "12", "16"};
const OX_String32 kModeNames[] = {"poly", "mono", "legato", "duo"};
const OX_String32 kModeNamesArp[] = {"poly", "mono", "legato", "duo", "n|a"};
const OX_String32 kGlideModeNames[] = {"time", "rate"};
const OX_String32 kPriorityNames[] = {"last", "lowest", "highest"};
const OX_String32 kOffOnNames[] = {"Off", "On"};

// The index is the setting's value, not always its semitones: 0 to 24 name themselves, then 25
// reads "36", 26 reads "48" and 27 reads "MPE". The table's maximum of 27 for both bend settings
// matches these 28 names.
const OX_String32* pitchBendNames() {
    static OX_String32 names[28];
    // The initialiser of a static local runs once, even when several threads call at the same
    // time, so the names are complete before any caller gets the pointer.
    static const bool filled = [] {
        for (int32_t i = 0; i <= 24; ++i) std::snprintf(names[i], sizeof names[i], "%d", static_cast<int>(i));
        std::snprintf(names[25], sizeof names[25], "36");
        std::snprintf(names[26], sizeof names[26], "48");
        std::snprintf(names[27], sizeof names[27], "MPE");
        return true;
    }();
    (void)filled;
    return names;
}

// Floats per voice: the audio rows, as many rows of crossfade scratch, and
// `lanes` modulation lanes with one flag each, rounded up to 256 floats.
int32_t strideFor(int32_t rows, int32_t lanes) {
    // A lane takes 17 floats, 16 values and its flag. With 4 rows and 64 lanes this is 4 * 128 +
    // 64 * 17 = 1600 floats, rounded up to 1792. A stride that is a multiple of 256 floats keeps
    // every voice's slice as well aligned as the first.
    const int32_t floats = rows * 64 * 2 + lanes * 17;
    return (floats + 255) & ~255;
}

}  // namespace

OX_VoiceCircuit::OX_VoiceCircuit(OX_EngineServices* owner, const char* text, int32_t voices, int32_t records,
                                 int32_t channelCount, int32_t extra)
    : OX_CircuitObject(owner, text, channelCount, extra) {
    // 2.
    duoMode = true;
    mtsClient = nullptr;
    // Each job is cleared as raw bytes first; the two states are set afterwards because the
    // clearing would wipe them.
    for (VoiceAsyncData& job : asyncData) {
        std::memset(static_cast<void*>(&job), 0, sizeof job);
        job.entry.state = OX_ModuleEntry::kRun;
        job.workerState = VoiceAsyncData::kIdle;
    }
    // The circuit takes its own copy of the table, because setVoiceModeNames changes the Mode
    // entry's maximum for this circuit alone.
    for (int32_t i = 0; i < kStandardSettings; ++i) settingInfos[i] = settingTable()[i];

    // 3.
    mtsClient = MTS_RegisterClient();

    // 4.
    baseParameterCount = numParameters;
    ownParameterCount = kStandardSettings;
    // The total is reckoned from baseParameterCount, taken before the settings are added. The
    // other layout setters start from the same number, so a later layout replaces the settings of
    // an earlier one instead of adding to them.
    setLayout(AudioCircuit | takesMidiEvents | takesGateEvents, baseParameterCount + kStandardSettings, channelCount,
              9, 9);

    // 5. At most 16 voices: the records, the workers and the tables are sized so.
    if (voices > kMaxVoices) OX_STD::print("ERROR: OX_VoiceCircuit takes at most 16 voices, not %d", voices);
    // A count of zero or less becomes 1 and 20 becomes 16, so the per-voice arrays of kMaxVoices
    // entries can be indexed with any voice below maxVoices.
    maxVoices = std::clamp(voices, 1, static_cast<int32_t>(kMaxVoices));
    setChildVoices(maxVoices);
    channelRecordCount = records > 0 ? records : 1;
    extraChannels = extra > 0 ? extra : 0;

    // 6.
    noteScheduler = new note_scheduler;
    noteScheduler->setLog(&renderLog);

    // 7.
    if (!engine || !engine->hasHostPool()) {
        // Without an engine, or with one that has no host pool, the circuit renders with its own
        // threads. Otherwise it starts none and registers a job function with itself as context,
        // which the destructor has to withdraw.
        startWorkers();
    } else {
        for (VoiceAsyncData& job : asyncData) job.workerState = VoiceAsyncData::kIdle;
        engine->setHostPoolJob(&OX_VoiceCircuit::hostPoolJob, this);
    }
    // Voice 0 is a real voice, so -1 marks a channel without a mono voice.
    for (int32_t c = 0; c < kMidiChannels; ++c) monoVoice[c] = -1;

    // 8.
    voiceBufferStride = strideFor(channelCount + extraChannels, kBaseVoiceBufferFloats / 17);
    // The extra 256 bytes leave room to move the start up to a 256 byte boundary, which costs at
    // most 255 bytes, without the last voice's slice running past the end.
    const size_t bytes = sizeof(float) * static_cast<size_t>(maxVoices) * static_cast<size_t>(voiceBufferStride) + 256;
    voiceBufferBlock = static_cast<float*>(OX_STD::allocate(bytes, 16, __FILE__, __LINE__));
    if (voiceBufferBlock) std::memset(voiceBufferBlock, 0, bytes);
    // The allocation asks for 16 byte alignment only, so the start is rounded up here: a block at
    // 0x1010 gives buffers at 0x1100. A failed allocation stays null through this sum, and
    // getVoiceBuffer then answers null. voiceBufferBlock keeps the original address, the one that
    // must be freed.
    voiceBuffers = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(voiceBufferBlock) + 255) & ~uintptr_t{255});

    // 9.
    for (int32_t c = 0; c < kMidiChannels; ++c) {
        channelLastVoice[c] = 0;
        channelGlidePitch[c] = 60.0f;
        channelGlidePitch2[c] = 60.0f;
    }
}

OX_VoiceCircuit::~OX_VoiceCircuit() {
    // The workers go first: they render this circuit's modules.
    stopWorkers();
    // The registered job carries a pointer to this circuit, so it is withdrawn before the members
    // it would use are released.
    if (engine && engine->hasHostPool()) engine->setHostPoolJob(nullptr, nullptr);
    delete noteScheduler;
    noteScheduler = nullptr;
    if (voiceBufferBlock) {
        OX_STD::print("alignedBuffers256 dealloced from %X",
                      static_cast<int32_t>(reinterpret_cast<uintptr_t>(voiceBufferBlock)));
        OX_STD::deallocate(voiceBufferBlock, __FILE__, __LINE__);
    }
    voiceBufferBlock = nullptr;
    voiceBuffers = nullptr;
    MTS_DeregisterClient(mtsClient);
    mtsClient = nullptr;
    // The engine holds one activity table, and another circuit may have set its own since. It is
    // cleared only if it is still this circuit's, which would otherwise dangle once noteCountOps
    // is gone.
    if (engine && engine->getNoteActivityTable() == noteCountOps.counts().getTable())
        engine->setNoteActivityTable(nullptr);
    renderLog.drain();
}

// --- building -----------------------------------------------------------------------

void OX_VoiceCircuit::add(OX_AudioObject* module) {
    // A null module is ignored. One that needs more channels than the circuit has is reported and
    // not added, so the circuit is left as it was.
    if (!module) return;
    if (module->getNumChannels() > numChannels) {
        std::printf("CIRCUIT ERROR: AudioObject %s needs more Channels than available!\n", module->getName());
        return;
    }
    OX_CircuitObject::add(module);
}

void OX_VoiceCircuit::setStandardLayout() {
    // Unlike the constructor's layout, this one does not ask for gate events.
    ownParameterCount = kStandardSettings;
    setLayout(AudioCircuit | takesMidiEvents, baseParameterCount + kStandardSettings, numChannels, 8, 8);
}

void OX_VoiceCircuit::setReducedLayout(bool reduced) {
    reducedLayout = reduced;
    // Passing false clears the flag and nothing else; the setting count and the layout remain as
    // they were last set.
    if (!reduced) return;
    // Only settings 0 to 14, Voices up to FineTuneCents, remain. A number past them is no longer a
    // setting: the parameter functions hand it on to the circuit's own parameters.
    ownParameterCount = kReducedSettings;
    setLayout(AudioCircuit | takesMidiEvents, baseParameterCount + kReducedSettings, numChannels, 5, 5);
}

void OX_VoiceCircuit::setMinimalLayout() {
    // Besides the shorter setting list, this flag limits Mode to three values and three names,
    // unless custom mode names are set.
    minimalLayout = true;
    ownParameterCount = kReducedSettings;
    setLayout(AudioCircuit | takesMidiEvents, baseParameterCount + kReducedSettings, numChannels, 4, 4);
}

void OX_VoiceCircuit::setContinuousEnvelopeDefault(int32_t value) {
    continuousEnvDefault = value;
    // Before the state exists there is no record to write, and initState picks up the stored
    // default. On a running circuit the current value changes at once as well.
    if (OX_VoiceParameters* p = getVoiceParameters()) p->continuousEnv = value;
}

void OX_VoiceCircuit::setVoiceModeNames(const OX_String32* names, int32_t count) {
    customModeNames = names;
    customModeCount = names ? std::max(count, 0) : 0;
    // The maximum is the last index, so five names give 4. Without names the whole Mode entry is
    // taken afresh from the shared table, which undoes an earlier maximum.
    if (customModeNames && customModeCount > 0)
        settingInfos[kMode].maxValue = static_cast<float>(customModeCount - 1);
    else
        settingInfos[kMode] = settingTable()[kMode];
}

void OX_VoiceCircuit::setExternalValue(const float* const* table, int32_t count) {
    externalValue = table;
    externalValueCount = count;
}

// --- state --------------------------------------------------------------------------

namespace {

// Rounds up to a multiple of 16, so the block placed next starts aligned: 24 becomes 32 and 32
// stays 32.
int32_t round16(size_t bytes) { return static_cast<int32_t>((bytes + 15) & ~static_cast<size_t>(15)); }

}  // namespace

int32_t OX_VoiceCircuit::getStaticStateSize() {
    // The blocks are summed in the order and with the rounding that initState uses when it walks
    // its cursor over them; a change in one needs the same change in the other, or the records run
    // past the state. Voice records are counted for kMaxVoices, not maxVoices, because initState
    // starts all 16.
    return roundUp16(OX_CircuitObject::getStaticStateSize()) + round16(sizeof(OX_VoiceStateBlock)) +
           round16(static_cast<size_t>(channelRecordCount) * 24) + round16(sizeof(voiceData) * kMaxVoices);
}

int32_t OX_VoiceCircuit::getInstanceStateSize() {
    return OX_CircuitObject::getInstanceStateSize() + round16(sizeof(OX_VoiceParameters));
}

// Null until the circuit has a header with its extension in place, so callers outside the render
// path have to check the result.
OX_RESTING_PATH OX_VoiceParameters* OX_VoiceCircuit::getVoiceParameters() const {
    OX_CircuitHeader* header = getHeader();
    return header && header->extension ? static_cast<OX_VoiceParameters*>(header->extension) : nullptr;
}

voiceData* OX_VoiceCircuit::getVoiceData(int32_t voice) const {
    // The limit is maxVoices, although the state holds 16 records; a record beyond the circuit's
    // own voices is not handed out.
    if (!voiceDataArray || voice < 0 || voice >= maxVoices) return nullptr;
    return &voiceDataArray[voice];
}

float* OX_VoiceCircuit::getVoiceBuffer(int32_t voice) const {
    if (!voiceBuffers || voice < 0 || voice >= maxVoices) return nullptr;
    // The stride is in floats: with 1792 per voice, voice 3 starts 5376 floats in.
    return voiceBuffers + static_cast<ptrdiff_t>(voice) * voiceBufferStride;
}

int32_t OX_VoiceCircuit::getKeysDown(int32_t channel, int32_t key) const {
    if (channel < 0 || channel >= kMidiChannels || key < 0 || key > 127) return 0;
    return keysDown[channel][key];
}

int32_t OX_VoiceCircuit::getSustainedKeys(int32_t channel, int32_t key) const {
    if (channel < 0 || channel >= kMidiChannels || key < 0 || key > 127) return 0;
    return sustainedKeys[channel][key];
}

void OX_VoiceCircuit::startVoiceRecord(voiceData& d, int32_t v) {
    // Everything is zeroed first, so nothing of an earlier note survives. The fields whose resting
    // value is not zero follow, among them the note ids, where -1 means none and 0 would pass for
    // an id.
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    d.index = v;
    d.state = voiceData::idle;
    d.playing = 0;
    d.chunksTillNextEvent = voiceData::kNoEvent;
    d.key = d.key2 = 69;
    d.pitch = d.pitch2 = 69.0f;
    d.velocity = 0.0f;
    d.glideProgress = d.glideProgress2 = 0.0f;
    d.glideStart = d.glideStart2 = 0.0f;
    d.alternate = d.random = d.stackSpread = 0.0f;
    d.noteId = -1;
    OX_VoiceEvent& e = d.current();
    e.key = e.key2 = 0;
    e.velocity = 0;
    e.noteId = -1;
}

void OX_VoiceCircuit::initState(OX_Globals* globals) {
    // 1.
    OX_CircuitObject::initState(globals);
    auto* circuitStatic = static_cast<OX_CircuitStatic*>(staticState);
    OX_VoiceParameters* p = getVoiceParameters();
    if (!circuitStatic || !p) return;
    recordOffset = static_cast<int32_t>(reinterpret_cast<uint8_t*>(p) - static_cast<uint8_t*>(instanceState));

    // 2.
    auto* cursor = static_cast<uint8_t*>(circuitStatic->extension);
    // From here the cursor steps through the state block, the channel records of 24 bytes each and
    // the voice records, each start rounded to 16 bytes as getStaticStateSize counted them.
    stateBlock = reinterpret_cast<OX_VoiceStateBlock*>(cursor);
    cursor += round16(sizeof(OX_VoiceStateBlock));
    stateBlock->channelRecords = reinterpret_cast<int32_t*>(cursor);
    cursor += round16(static_cast<size_t>(channelRecordCount) * 24);
    voiceDataArray = reinterpret_cast<voiceData*>(cursor);
    stateBlock->voiceDataArray = voiceDataArray;

    // 3.
    for (int32_t v = 0; v < kMaxVoices; ++v) startVoiceRecord(voiceDataArray[v], v);
    restedChunks = 0;

    // 4.
    std::memset(stateBlock->keyPressure, 0, sizeof stateBlock->keyPressure);
    // Each key starts at its own number, key 60 at 60.0, so switching to the tuning table before
    // one is loaded leaves the pitch unchanged.
    for (int32_t k = 0; k < 128; ++k) p->tuningTable[k] = static_cast<float>(k);

    // The settings start at their defaults.
    const ParamInfo* table = settingTable();
    // With the table in use, 5 is the index that reads "8", the default voicesFromTableInfo
    // reports.
    p->voices = voiceCountFromTable ? 5 : static_cast<int32_t>(table[kVoices].defaultValue);
    p->voicing = 1;
    p->modeSelection = 0;
    p->voiceMode = kPoly;
    p->glideMode = 0;
    p->glide = 0.0f;
    p->glide2 = 0.0f;
    p->glideRange = table[kGlideRange].defaultValue;
    p->pitchBendUp = p->pitchBendDown = 2;
    p->drift = 1;
    p->tuningMode = 0;
    p->transpose = static_cast<int32_t>(table[kTranspose].defaultValue);
    p->fineTuneCents = 0.0f;
    p->continuousEnv = continuousEnvDefault;
    p->notePriority = 0;
    p->multiCore = 0;
    p->mpePitchBendRange = 2.0f;
    p->quantizeKeyBits = 0;

    // 5.
    p->noteScheduler = noteScheduler;
    p->firstVoiceOutput = firstSecondOutput;
    OX_AudioObject* child = getFirstChildObject();
    p->voiceStateSize = child ? (childVoices >= 2 ? child->getVoiceStride() : staticTreeSize(child)) : 0;
    const int32_t limit = maxVoices >= 1 && maxVoices <= 24 ? maxVoices : 24;
    noteScheduler->setVoiceLimit(limit, 0);
    noteScheduler->reset();
    p->voiceRecordCount = maxVoices;
    p->modWheelSource = findModSourceIndex("ModWheel");

    // The voice buffers hold every modulation lane of this engine.
    const int32_t lanes = globals ? std::max(globals->numSecondOutputs, globals->numModSources) : 0;
    const int32_t rows = numChannels + extraChannels;
    const int32_t wanted = strideFor(rows, std::min(std::max(lanes, 1), 128));
    // The constructor sized the buffers for 64 lanes before the engine's lane count was known.
    // With 4 rows and 100 lanes the need is 512 + 1700 = 2212 floats, rounded to 2304, which
    // exceeds 1792 and brings a new block. The buffers only grow; a smaller need keeps the larger
    // stride. Pointers from getVoiceBuffer do not survive the exchange.
    if (wanted > voiceBufferStride) {
        if (voiceBufferBlock) OX_STD::deallocate(voiceBufferBlock, __FILE__, __LINE__);
        voiceBufferStride = wanted;
        const size_t bytes = sizeof(float) * static_cast<size_t>(maxVoices) * static_cast<size_t>(voiceBufferStride) + 256;
        voiceBufferBlock = static_cast<float*>(OX_STD::allocate(bytes, 16, __FILE__, __LINE__));
        if (voiceBufferBlock) std::memset(voiceBufferBlock, 0, bytes);
        voiceBuffers =
            reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(voiceBufferBlock) + 255) & ~uintptr_t{255});
    }

    // 6.
    jobVoices.reserve(static_cast<size_t>(maxVoices));

    // 7.
    noteCountOps.bind(this, engine);
    noteCountOps.counts().setup(&noteCountOps, kMidiChannels);
    // The engine gets a pointer into noteCountOps, valid only while this circuit lives; the
    // destructor takes it back.
    if (engine) engine->setNoteActivityTable(noteCountOps.counts().getTable());

    // The first render pass applies the voice settings, as a first change would.
    appliedVoices = p->voices;
    appliedVoicing = p->voicing;
    appliedPriority = p->notePriority;
    // No setting can have the value -1000, so a comparison with these finds every one of them
    // changed.
    lastVoices = lastVoicing = lastMode = lastPriority = -1000;
    // Set last, with release order: the pass that takes the flag through applyPendingVoiceSettings
    // then also sees the values written above.
    voiceSettingsPending.store(true, std::memory_order_release);
}

// Looks for the name among the engine's sources from 1 up, below 128. Failing that, it takes the
// main loop circuit's first source, provided that circuit has at least four modulation outputs,
// and finally source 1. The caller therefore gets a usable number rather than an error, even
// without an engine or a name.
int32_t OX_VoiceCircuit::findModSourceIndex(const char* sourceName) {
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    if (globals && globals->modSourceNames && sourceName) {
        for (int32_t i = 1; i < globals->numModSources && i < 128; ++i)
            if (std::strncmp(globals->modSourceNames[i].name, sourceName, OX_ModSourceName::kNameBytes) == 0) return i;
    }
    // The main loop circuit's first outputs are the mod wheel, the pitch
    // wheel, Control A and Control B.
    if (engine)
        if (OX_MainLoopCircuit* root = engine->getRootCircuit())
            if (root->getNumModOutputs() >= 4 && root->getFirstModSource() > 0) return root->getFirstModSource();
    return 1;
}

// --- parameters -----------------------------------------------------------------------

const ParamInfo* OX_VoiceCircuit::getParameterInfo(int32_t index) {
    if (index < 0) return nullptr;
    if (index < baseParameterCount) return OX_CircuitObject::getParameterInfo(index);
    const int32_t k = index - baseParameterCount;
    if (k >= ownParameterCount) {
        // Taking the settings out gives the base class its own numbering back. With 2 base
        // parameters and 34 settings, 2 to 35 are settings and 36 becomes 2, valid while
        // circuitParameterCount() is above 2. getValueNames and getParameterPointer split the
        // range the same way and must stay in step.
        const int32_t local = index - ownParameterCount;
        return local < circuitParameterCount() ? OX_CircuitObject::getParameterInfo(local) : nullptr;
    }
    if (k == kVoices && voiceCountFromTable) return voicesFromTableInfo();
    // Custom names come before the minimal layout, as in getValueNames: their maximum is in
    // settingInfos, which the fixed three-mode entry would hide.
    if (k == kMode && minimalLayout && !customModeNames) return minimalModeInfo();
    if (k == kContinuousEnv && continuousEnvDefault == 1) return continuousEnvOnInfo();
    return &settingInfos[k];
}

int32_t OX_VoiceCircuit::getValueNames(int32_t index, const OX_String32** names) {
    // The output is cleared before any early return, so a caller never keeps a stale list. A plain
    // number such as Glide answers null and 0.
    if (names) *names = nullptr;
    if (index < 0) return 0;
    if (index < baseParameterCount) return OX_CircuitObject::getValueNames(index, names);
    const int32_t k = index - baseParameterCount;
    if (k >= ownParameterCount) {
        const int32_t local = index - ownParameterCount;
        return local < circuitParameterCount() ? OX_CircuitObject::getValueNames(local, names) : 0;
    }
    const OX_String32* list = nullptr;
    int32_t count = 0;
    switch (k) {
        case kVoices:
            list = voiceCountFromTable ? kVoicesTableNames : kVoicesNames;
            count = voiceCountFromTable ? 8 : 3;
            break;
        case kMode:
            if (customModeNames) {
                list = customModeNames;
                count = customModeCount;
            } else if (minimalLayout) {
                list = kModeNames;
                count = 3;
            } else {
                list = duoMode ? kModeNames : kModeNamesArp;
                count = duoMode ? 4 : 5;
            }
            break;
        case kGlideMode:
            list = kGlideModeNames;
            count = 2;
            break;
        case kPitchBendUp:
        case kPitchBendDown:
            list = pitchBendNames();
            count = 28;
            break;
        case kPriority:
            list = kPriorityNames;
            count = 3;
            break;
        case kMultiCore:
            list = kOffOnNames;
            count = 2;
            break;
        default:
            break;
    }
    if (names) *names = list;
    return list ? count : 0;
}

void* OX_VoiceCircuit::getParameterPointer(int32_t index) {
    if (index < 0) return nullptr;
    if (index < baseParameterCount) return OX_CircuitObject::getParameterPointer(index);
    const int32_t k = index - baseParameterCount;
    if (k >= ownParameterCount) {
        const int32_t local = index - ownParameterCount;
        return local < circuitParameterCount() ? OX_CircuitObject::getParameterPointer(local) : nullptr;
    }
    switch (k) {
        // The wheel values and meters are members of the circuit, not of the record, so they are
        // answered before the record is looked up and work even without one.
        case kInternalModWheel: return &internalModWheel;
        case kModWheelMeter: return &modWheelMeter;
        case kInternalPitchWheel: return &internalPitchWheel;
        case kPitchWheelMeter: return &pitchWheelMeter;
        default: break;
    }
    OX_VoiceParameters* p = getVoiceParameters();
    if (!p) return nullptr;
    // The eight detunes are consecutive settings kept in an array: setting 15 is element 0 and
    // setting 22 is element 7.
    if (k >= kVoiceDetune1 && k < kVoiceDetune1 + 8) return &p->voiceDetune[k - kVoiceDetune1];
    switch (k) {
        case kVoices: return &p->voices;
        case kVoicing: return &p->voicing;
        case kMode: return &p->modeSelection;
        case kGlideMode: return &p->glideMode;
        case kGlide: return &p->glide;
        case kGlide2: return &p->glide2;
        case kGlideRange: return &p->glideRange;
        case kPitchBendUp: return &p->pitchBendUp;
        case kPitchBendDown: return &p->pitchBendDown;
        case kDrift: return &p->drift;
        case kTuningMode: return &p->tuningMode;
        case kTuningName: return p->tuningName;
        case kTuningTable: return p->tuningTable;
        case kTranspose: return &p->transpose;
        case kFineTune: return &p->fineTuneCents;
        case kPriority: return &p->notePriority;
        case kMultiCore: return &p->multiCore;
        case kContinuousEnv: return &p->continuousEnv;
        case kInternalNote: return &p->internalNote;
        case kInternalVelocity: return &p->internalVelocity;
        case kKeyPressed: return nullptr;  // published, see getParameterData
        case kQuantizeKeys: return &p->quantizeKeyBits;
        default: return nullptr;
    }
}

void* OX_VoiceCircuit::getParameterData(int32_t index) {
    if (index != baseParameterCount + kKeyPressed) return OX_CircuitObject::getParameterData(index);
    // The answer points into a single member buffer that the next call overwrites, which is why it
    // suits one reader only. Other threads use readPublishedData, which fills the caller's own
    // memory.
    if (!pressedKeys.read(pressedKeysCopy, sizeof pressedKeysCopy)) return nullptr;
    return pressedKeysCopy;
}

bool OX_VoiceCircuit::readPublishedData(int32_t index, void* out, int32_t size) {
    if (index != baseParameterCount + kKeyPressed || !out || size <= 0) return false;
    uint32_t bits[4] = {};
    if (!pressedKeys.read(bits, sizeof bits)) return false;
    // At most 16 bytes are copied: a smaller size gets the lowest notes only, and in a larger
    // buffer the rest is left untouched. Note 69 is bit 5 of word 2.
    std::memcpy(out, bits, std::min(static_cast<size_t>(size), sizeof bits));
    return true;
}

int32_t OX_VoiceCircuit::circuitParameterCount() const {
    return getRoutingCount() + switchCount + (hasExtraSlot ? 1 : 0);
}

// --- tuning ---------------------------------------------------------------------------

float OX_VoiceCircuit::tunedPitch(int32_t key, int32_t channel, int32_t voice, const OX_VoiceParameters* p) const {
    // The order matters: transpose first, then quantising, then tuning. The allowed classes and
    // the tuning entry thus belong to the transposed key, not to the one pressed.
    int32_t k = key + p->transpose;
    // Quantise downward to an allowed pitch class; a mask without any of the
    // twelve classes allows all of them.
    uint32_t mask = static_cast<uint32_t>(p->quantizeKeyBits) & 0xFFFu;
    if (mask == 0) mask = 0xFFFu;
    // At least one class is allowed by now, so the search ends within eleven steps down. With the
    // mask 0xAB5, the classes 0, 2, 4, 5, 7, 9 and 11, key 73 and transpose -12 give 61, class 1,
    // which is not allowed, and so 60.
    for (int32_t step = 0; step < 12; ++step) {
        // The remainder of a negative number is negative in C++, and a key can fall below 0 after
        // the transpose. For -3 the first remainder is -3, adding 12 gives 9, and the last step
        // keeps it at 9.
        const int32_t pitchClass = ((k % 12) + 12) % 12;
        if (mask & (1u << pitchClass)) break;
        --k;
    }
    float result = static_cast<float>(k);
    if (p->tuningMode == 1) {
        const float entry = p->tuningTable[std::clamp(k, 0, 127)];
        // An entry that is infinite or not a number would spoil everything reckoned from the
        // pitch, so the key's own number stands instead.
        if (std::isfinite(entry)) result = entry;
    } else if (MTS_HasMaster(mtsClient)) {
        // Only the lookup is clamped to 0..127. A key of 130 takes the retuning of key 127 but
        // adds it to 130, whereas the table above would give it the pitch of key 127.
        result = static_cast<float>(k + MTS_RetuningInSemitones(mtsClient, std::clamp(k, 0, 127), channel));
    }
    result = std::clamp(result, -32.0f, 160.0f);
    // Drift comes after the clamp, so a pitch at the limit can pass it by up to 0.0322 semitones.
    // Voice 3 gets 0.03, three cents; a voice of -1 gets none.
    if (p->drift && voice >= 0 && voice < kMaxVoices) result += kDriftTable[voice];
    return result;
}

float OX_VoiceCircuit::getTunedInterval(int32_t semitones, int32_t voice, bool useKey2) {
    const OX_VoiceParameters* p = getVoiceParameters();
    const voiceData* v = getVoiceData(voice);
    // Without a record or a valid voice there is nothing to tune by, so the plain distance is
    // returned.
    if (!p || !v) return static_cast<float>(semitones);
    const int32_t base = useKey2 ? v->key2 : v->key;
    // The transpose is applied inside tunedPitch.
    const float p0 = tunedPitch(base, -1, voice, p);
    // Both ends use the same voice, so its drift drops out of the difference. Quantising does not:
    // with the mask 0xAB5, transpose -12 and key 60, six semitones up leads from 48 to 54, which
    // is lowered to 53, and the interval is 5 when the tuning is even.
    const float p1 = tunedPitch(base + semitones, -1, voice, p);
    return (p1 + 12.0f) - (p0 + 12.0f);
}
