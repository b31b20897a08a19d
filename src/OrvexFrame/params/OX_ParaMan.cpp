/*
 * Describes, stores and publishes the engine's parameters, together with the manager's own block
 * of XY, usage, matrix and core entries. The constructor fixes the layout of that block and fills
 * one description per local index. getStaticStateSize then tells how much state memory the table
 * needs, and buildParameterTable lays the table out in that memory, walks the parameter tree and
 * sets defaults. Value-name lookups take local indexes until the table exists and global ones
 * afterwards. Published order, meters, name lookups and source usage all work on the finished
 * table.
 */
#include "OrvexFrame/params/OX_ParaMan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ThreadCheck.h"
#include "OrvexFrame/params/OX_BuildInfo.h"
#include "OrvexFrame/params/OX_MidiControllerNames.h"
#include "OrvexFrame/params/OX_ParaManCommon.h"
#include "OrvexFrame/params/OX_ParaManBinding.h"
#include "OrvexFrame/script/ParamKeyWords.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "OrvexFrame/std/OX_StringUtils.h"

using namespace OX_ParaManCommon;

namespace {

// --- description tables ------------------------------------------------------

struct CoreRecord {
    const char* shortName;
    const char* longName;
    int32_t kind;
    float minimum;
    float maximum;
    float defaultValue;
    uint32_t flags;
};

// Position is identity: entry i describes the core parameter with enum value i, and
// getParameterAddress and coreValueNames switch on the same number. An entry inserted or moved
// here without the same change to the enum would pair a description with another parameter's
// storage. Rev has equal minimum, maximum and default, so its range holds a single value.
constexpr CoreRecord kCoreRecords[OX_ParaMan::kCoreCount] = {
    {"SBase", "SwingBase", 0, 0, 23, 4, 0},
    {"Swing", "Swing", 1, 0, 100, 0, 0x3},
    {"SLite", "Swing Light", 3, 0, 1, 0, 0},
    {"STrig", "SwingTrigger", 0, 0, 1, 1, 0x1000000},
    {"SelMod", "SelectModule", 0, 0, 1000, 0, 0x1000100},
    {"PForm", "PatchFormat", 0, 0, 2, 1, 0x21000100},
    {"PComp", "PatchCompression", 0, 0, 1, 0, 0x21000100},
    {"PName", "PatchNamed", 0, 0, 1, 1, 0x1000100},
    {"PFold", "PatchFolder", kKindText, 0, 256, 0, 0x8000000},
    {"PFile", "PatchFileName", kKindText, 0, 64, 0, 0x8000080},
    {"GFile", "GUI FileName", kKindText, 0, 64, 0, 0x28008000},
    {"GScale", "GUI Scale", 0, -5, 10, 0, 0x21008000},
    {"MetaA", "MetaA", kKindText, 0, 128, 0, 0x100},
    {"MetaD", "MetaD", kKindText, 0, 512, 0, 0x100},
    {"MetaH", "MetaH", kKindText, 0, 512, 0, 0x100},
    {"ChLay", "Channel Layout", 0, 0, 8, 0, 0x1008000},
    {"SurrO", "Surround Options", 0, 0, 2, 1, 0x1008000},
    {"Levels", "Levels", kKindLevels, 0, 16, 1, 0x400},
    {"MidiLed", "Midi Activity", 3, 0, 1, 0, 0},
    {"ChanMet", "ChanMet", 3, 0, 10, 0, 0},
    {"Rev", "Revision", 0, OX_ParaMan::kRevision, OX_ParaMan::kRevision, OX_ParaMan::kRevision, 0},
    {"LED", "LED Colour", 1, 0, 1, 0, 0x1000001},
    {"PAGE", "PAGE", 0, 0, 128, 0, 0x1008080},
    {"MidiL", "MIDI Learn", 0, 0, 7, 1, 0x1000100},
    {"MidiT", "MIDI Type", 0, 0, 3, 2, 0x1000100},
    {"MidiC", "MIDI Learn Cmd", 4, 0, 8, 1, 0x1001180},
    {"PagesOn", "Display PAGES", 0, 0, 1, 0, 0x1008000},
    {"inVU", "input VU", 3, -100, 6, 0, 0},
    {"inPeak", "input Peak", 3, -100, 6, 0, 0},
    {"outVU", "output VU", 3, -100, 6, 0, 0},
    {"outPeak", "output Peak", 3, -100, 6, 0, 0},
    {"MidiA", "Midi A param", kKindText, 0, 256, 0, 0},
    {"MidiP", "Midi P param", kKindText, 0, 128, 0, 0},
    {"updCplx", "update complex", 4, 0, 4, 0, 0x100},
    {"CPU", "CPU Load", 3, 0, 100, 0, 0},
    {"MetaCat", "MetaCatebories", kKindText, 0, 512, 0, 0x100},
    {"MetaF", "MetaFeatures", kKindText, 0, 512, 0, 0x100},
    {"MetaCha", "MetaCharacter", kKindText, 0, 512, 0, 0x100},
    {"0Instnc", "Do Not Save Instance", 0, 0, 1, 0, 0x1000100},
    {"outDtd", "outDated", 3, 0, 1, 0, 0},
    {"DFold", "Display Folder", kKindText, 0, 256, 0, 0x8008000},
    {"API", "Plugin API", 0, 0, 0, 0, 0x100},
    {"Arch", "Architecture", 0, 0, 0, 0, 0x100},
    {"CtrlA", "Control A", 0, 0, 128, 2, 0x1008080},
    {"CtrlB", "Control B", 0, 0, 128, 11, 0x1008080},
    {"MetaB", "MetaBank", kKindText, 0, 128, 0, 0x100},
    {"BranchN", "Commit Branch Name", 0, 0, 0, 0, 0x100},
    {"HashSh", "Commit SHA1 Short", 0, 0, 0, 0, 0x100},
    {"GScSet", "GUI Scale Set", 0, 0, 1, 0, 0x21008000},
    {"ModGrps", "Module Display Groups", kKindText, 0, 512, 0, 0x100},
    {"EditorW", "Editor Width", 0, 0, 99999, 2048, 0x100},
    {"EditorH", "Editor Height", 0, 0, 99999, 1024, 0x100},
    {"ChOC", "Channel Out Count", 0, 0, 8, 2, 0x1008000},
    {"LFE", "LFE Channel Available", 0, 0, 1, 0, 0x1008000},
    {"Cen", "Center Channel Available", 0, 0, 1, 0, 0x1008000},
    {"MonoIn", "Mono Input Possibly With Fake Stereo Pointers", 0, 0, 1, 0, 0x1008000},
};

// constexpr lets the fixed tables below be made at compile time; numbered calls the same function
// at run time with names it has just formatted.
constexpr ParamInfo makeRecord(const char* shortName, const char* longName, int32_t kind, float minimum,
                               float maximum, float defaultValue, uint32_t flags) {
    return ParamInfo(shortName, longName, kind, kConvGeneric, minimum, maximum, defaultValue).withFlags(flags);
}

// The core descriptions, indexed by the core enum, built at compile time.
constexpr ParameterTable<OX_ParaMan::kCoreCount> kCoreTable = [] {
    ParameterTable<OX_ParaMan::kCoreCount> records{};
    for (int32_t i = 0; i < OX_ParaMan::kCoreCount; ++i) {
        const CoreRecord& r = kCoreRecords[i];
        records[static_cast<size_t>(i)] =
            makeRecord(r.shortName, r.longName, r.kind, r.minimum, r.maximum, r.defaultValue, r.flags);
    }
    return records;
}();
static_assert(isCompleteTable(kCoreTable));

// The eight XY axis descriptions, X axes even.
constexpr ParameterTable<OX_ParaMan::kMaxAxes> kAxisTable = [] {
    // Entries 2k and 2k + 1 are the X and Y axis of pair k + 1, the order fillDescriptions counts
    // on when it chooses long names by a % 2. Both arrays hold eight texts; a larger kMaxAxes
    // would read past them, which a constant expression does not allow.
    constexpr const char* kShort[] = {"X_1", "Y_1", "X_2", "Y_2", "X_3", "Y_3", "X_4", "Y_4"};
    constexpr const char* kLong[] = {"X1", "Y1", "X2", "Y2", "X3", "Y3", "X4", "Y4"};
    ParameterTable<OX_ParaMan::kMaxAxes> records{};
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = makeRecord(kShort[i], kLong[i], ParamInfo::kXYAxis, -100, 100, 0, 0x7);
    return records;
}();
static_assert(isCompleteTable(kAxisTable));

// The two modulation-usage meters, a bit per source.
constexpr ParameterTable<2> kUsageTable = {
    makeRecord("ModU1", "Mod usage1", ParamInfo::kMeter, 1, 2, 1, 0),
    makeRecord("ModU2", "Mod usage2", ParamInfo::kMeter, 1, 2, 1, 0),
};
static_assert(isCompleteTable(kUsageTable));

// The descriptions of XY targets and matrix slots: fixed values, names that
// take numbers.
struct NumberedRecord {
    // Both this and longFormat must be present, as templatesAreComplete checks; longFormatY and
    // partnerFormat may be null.
    const char* shortFormat;
    const char* longFormat;   // of an X axis for XY targets
    const char* longFormatY;  // of a Y axis; XY targets only
    // Takes the same first number as shortFormat, so that a source can name the depth of its own
    // slot.
    const char* partnerFormat;
    int32_t kind;
    float minimum;
    float maximum;
    float defaultValue;
    uint32_t flags;
};

// The order of the three entries is part of the index layout: getParameterAddress reads remainder
// 0 as the target, 1 as upAmount and 2 as downAmount. The matrix templates are bound to its
// remainders 0 to 4 in the same way.
constexpr NumberedRecord kXYTemplates[] = {
    {"MT%d%d", "XY%d TargetX%d", "XY%d TargetY%d", nullptr, ParamInfo::kParamReference, -1, 0, -1, 0x10080},
    {"ML%d%d", "XY%d Right%d", "XY%d Up%d", nullptr, ParamInfo::kContinuous, -100, 100, 50, 0x1000081},
    {"MR%d%d", "XY%d Left%d", "XY%d Down%d", nullptr, ParamInfo::kContinuous, -100, 100, -50, 0x1000081},
};

// Target, source, depth, via source, via depth; a source names its depth.
constexpr NumberedRecord kMatrixTemplates[] = {
    {"MMT%d", "Matrix%d Target", nullptr, nullptr, ParamInfo::kParamReference, -1, 0, -1, 0x10080},
    {"MMS%d", "Matrix%d Source", nullptr, "MMD%d", ParamInfo::kInteger, 0, 0, 0, 0x14},
    {"MMD%d", "Matrix%d Depth", nullptr, nullptr, ParamInfo::kContinuous, -100, 100, 0, 0x7},
    {"MMVS%d", "Matrix%d ViaSrc", nullptr, "MMVD%d", ParamInfo::kInteger, 0, 0, 0, 0x14},
    {"MMVD%d", "Matrix%d Via", nullptr, nullptr, ParamInfo::kContinuous, -100, 100, 0, 0x7},
};

// The numbered records take only their names at run time; the rest of
// every record is checked here, once.
constexpr bool templatesAreComplete(const NumberedRecord* records, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const NumberedRecord& r = records[i];
        // The name T merely fills the constructor's arguments; the probe exists to test kind,
        // range and flags, which do not depend on the numbers put into the names.
        const ParamInfo probe = makeRecord("T", "T", r.kind, r.minimum, r.maximum, r.defaultValue, r.flags);
        if (!r.shortFormat || !r.longFormat || !probe.selectorIsInteger()) return false;
    }
    return true;
}
static_assert(templatesAreComplete(kXYTemplates, std::size(kXYTemplates)));
static_assert(templatesAreComplete(kMatrixTemplates, std::size(kMatrixTemplates)));

// For the third axis and first target the caller passes 3, 1 for the short name and 2, 1 for the
// long one, which gives MT31 and XY2 TargetX1. Matrix formats use just the first number of each
// pair. The buffers can be local because ParamInfo keeps its names in arrays of its own.
ParamInfo numbered(const NumberedRecord& r, const char* longFormat, int32_t short1, int32_t short2, int32_t long1,
                   int32_t long2) {
    char shortName[32];
    char longName[64];
    OX_STD::snprintf(shortName, sizeof shortName, r.shortFormat, short1, short2);
    OX_STD::snprintf(longName, sizeof longName, longFormat, long1, long2);
    ParamInfo info = makeRecord(shortName, longName, r.kind, r.minimum, r.maximum, r.defaultValue, r.flags);
    // The source of matrix slot 3 thus carries the partner name MMD3, which is the short name of
    // that slot's depth.
    if (r.partnerFormat) OX_STD::snprintf(info.partnerName, sizeof info.partnerName, r.partnerFormat, short1);
    return info;
}

// --- value names ------------------------------------------------------------

const OX_String32 kSwingBaseNames[] = {
    "1/64",     "1/32",     "1/16",      "1/8",      "1/4",      "1/2",      "1/1",      "1/32 dot",
    "1/16 dot", "1/8 dot",  "1/4 dot",   "1/2 dot",  "1/16 trip", "1/8 trip", "1/4 trip", "1/2 trip",
    "1/1 trip", "2/1",      "3/1",       "4/1",      "5/1",      "6/1",      "7/1",      "8/1",
};
// "nksf" is kept in the table but not served.
const OX_String32 kPatchFormatNames[] = {"native", "vxp", "vxp extended", "nksf"};
const OX_String32 kPatchCompressionNames[] = {"all modules", "active only"};
// Nine names, of which the first eight are served.
const OX_String32 kChannelLayoutNames[] = {"auto/surround", "multichannel", "stereo 1+2",
                                           "stereo 3+4",    "stereo 5+6",   "stereo 7+8",
                                           "mono",          "stereo-surround", "mono-surround"};
const OX_String32 kSurroundNames[] = {"all channels", "no lfe", "dry c + lfe"};
// The first eight names of the shared control-style table.
const OX_String32 kMidiLearnNames[] = {"none",   "normal",   "integer",  "fine",
                                       "octaves", "semitone", "selected", "fineSelected"};

// Copies a text into a fixed field, cut to the field.
void copyText(char* field, size_t capacity, const char* text) {
    // With a capacity of 0 there is no room even for the terminator, and capacity - 1 would wrap
    // round. A null text is stored as an empty one.
    if (capacity == 0) return;
    if (!text) text = "";
    const size_t n = strnlen(text, capacity - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

// The loose name comparison of the lookups: at each step one '_' or ' ' of
// either text is skipped; the entry matches when its end is reached.
bool looseMatch(const char* entry, size_t entryCapacity, const char* query) {
    // The entry Osc_1 matches the queries "Osc 1" and Osc1. As the match ends with the entry, a
    // longer query such as Osc12 matches too, and an empty entry matches anything, so callers run
    // an exact comparison over their candidates first. A query that ends early meets a differing
    // character and fails, which keeps the loop from running past its zero byte.
    size_t e = 0;
    for (;;) {
        if (e < entryCapacity && (entry[e] == '_' || entry[e] == ' ')) ++e;
        if (*query == '_' || *query == ' ') ++query;
        if (e >= entryCapacity || entry[e] == 0) return true;
        if (entry[e] != *query) return false;
        ++e;
        ++query;
    }
}

// Whether a module table entry's name (or one of its alias names) equals the
// query; never reads beyond the 32-byte field.
bool entryNameEquals(const OX_ModuleTableEntry& entry, const char* query) {
    // With aliasNames set, the field holds several names in a row, each with its own zero byte.
    // Osc, zero, VCO, zero, zero is tested at offsets 0 and 4 and ends at 8, where the name is
    // empty. A part without a terminator inside the field is rejected before strcmp could run past
    // it.
    const size_t capacity = sizeof entry.shortId;
    size_t at = 0;
    do {
        const size_t len = strnlen(entry.shortId + at, capacity - at);
        if (len == capacity - at) return false;  // unterminated
        if (len == 0 && at > 0) return false;    // the empty name ends an alias list
        if (std::strcmp(entry.shortId + at, query) == 0) return true;
        if (!entry.aliasNames) return false;
        at += len + 1;
    } while (at < capacity);
    return false;
}

}  // namespace

// --- construction -------------------------------------------------------------

OX_ParaMan::OX_ParaMan(OX_EngineServices* owner, int32_t axes, int32_t targets, int32_t slots)
    : OX_ParameterInterface(owner, "PCore: Core") {
    // The description table holds eight axes and the touched-target list of
    // the table header 64 cells; larger layouts are cut to fit.
    if (axes < 0 || axes > kMaxAxes) {
        OX_STD::print("ALERT! OX_ParaMan: %d XY axes, at most %d are possible", axes, kMaxAxes);
        axes = axes < 0 ? 0 : kMaxAxes;
    }
    if (targets < 0) targets = 0;
    // With 8 axes and 10 targets the 80 cells exceed the 64 available, so targets becomes 64 / 8 =
    // 8. The axis count has to be clamped first, because the quotient uses it.
    if (axes > 0 && axes * targets > OX_ParameterTable::kMaxTouchedTargets) {
        OX_STD::print("ALERT! OX_ParaMan: %d XY targets per axis, at most %d are possible", targets,
                      OX_ParameterTable::kMaxTouchedTargets / axes);
        targets = OX_ParameterTable::kMaxTouchedTargets / axes;
    }
    if (slots < 0) slots = 0;

    // Sized for at least one value, so the array exists even when there are no axes.
    axisValues = std::make_unique<float[]>(static_cast<size_t>(axes > 0 ? axes : 1));

    OX_STD::print("Starting REVISION %d", kRevision);

    copyText(patchFile, sizeof patchFile, "initialize.vxp");
    // The three counts must be stored before setLayout is called: the core block follows the axes,
    // XY entries, usage meters and matrix slots, so its first index depends on them.
    numAxes = axes;
    targetsPerAxis = targets;
    matrixSlots = slots;
    stateInfoLevel = -1;
    usageFirstIndex = -1;
    currentModule = -1;
    patchFormat = 1;
    loadedRevision = kInitialPatchRevision;

    setLayout(AudioMetaProcess, getFirstCoreIndex() + kCoreCount, 0, 0, 0);

    reserveBuffers(128, 512, 512, 512, 512, 512, 128);

    // The plug-in interface text: every Audio Unit flavour reads "AU"; a text
    // ending in '*' is kept as it is.
    OX_ParameterCoreHost* host = coreHost();
    // AUv3, for example, becomes AU, while AU* keeps its form because of the final asterisk.
    // Without a host the text stays empty.
    const char* api = host ? host->getPluginAPI() : "";
    const size_t apiLength = strnlen(api, OX_ParameterCoreHost::kHostNameBytes);
    if (std::strstr(api, "AU") && (apiLength == 0 || api[apiLength - 1] != '*'))
        copyText(pluginApiText, sizeof pluginApiText, "AU");
    else
        copyText(pluginApiText, sizeof pluginApiText, api);
#if defined(__x86_64__)
    copyText(architectureText, sizeof architectureText, "Linux x64");
#elif defined(__aarch64__)
    copyText(architectureText, sizeof architectureText, "Linux arm64");
#else
    copyText(architectureText, sizeof architectureText, "Linux");
#endif
    copyText(branchName, sizeof branchName, OX_BuildInfo::branchName());
    copyText(commitHash, sizeof commitHash, OX_BuildInfo::commitHash());

    // Value n of "CtrlA"/"CtrlB" names controller n; 0 is "None".
    const OX_String32List menu = buildMidiControllerMenuNames();
    // The menu has 120 entries including None, so the highest value buildParameterTable later
    // allows for the two controller selectors is 119.
    controllerNameCount = static_cast<int32_t>(menu.size());
    controllerNames = std::make_unique<OX_String32[]>(menu.size());
    for (size_t i = 0; i < menu.size(); ++i) OX_STD::Strcpy32(controllerNames[i], menu[i].data());

    fillDescriptions();

    // The key words the scripts of patches reach the modules through.
    scriptBinding = std::make_unique<OX_ParaManBinding>(this);
    // keyWords is given a plain pointer to the binding, so the binding has to be made first and
    // must outlive it. The destructor resets keyWords in its body, before the members are
    // destroyed.
    keyWords = std::make_unique<ParamKeyWords>(scriptBinding.get());
}

OX_ParaMan::~OX_ParaMan() {
    // freeTable reads table->infos, and the table itself lies in the state memory, so that memory
    // must still be valid when the manager is destroyed.
    freeTable();
    for (char*& buffer : textBuffers) {
        if (buffer) OX_DEALLOCATE(buffer);
        buffer = nullptr;
    }
    if (meterList) OX_DEALLOCATE(meterList);
    if (meterValues) OX_DEALLOCATE(meterValues);
    if (polledMeters) OX_DEALLOCATE(polledMeters);
    meterList = nullptr;
    meterValues = nullptr;
    polledMeters = nullptr;
    if (stateBuffer) OX_DEALLOCATE(stateBuffer);
    stateBuffer = nullptr;
    for (uint8_t*& buffer : binaryBuffers) {
        if (buffer) OX_DEALLOCATE(buffer);
        buffer = nullptr;
    }
    keyWords.reset();
}

void OX_ParaMan::freeTable() {
    // infos is an allocation of its own. The table header and its other arrays are pieces of the
    // state block and are therefore not freed here.
    if (table && table->infos) OX_DEALLOCATE(table->infos);
    if (sourceNames) OX_DEALLOCATE(sourceNames);
    if (filteredNames) OX_DEALLOCATE(filteredNames);
    if (table) table->infos = nullptr;
    sourceNames = nullptr;
    filteredNames = nullptr;
}

// Every local index gets its own record, so a description handed out stays
// valid until the manager goes, whoever asks next.
void OX_ParaMan::fillDescriptions() {
    // With A axes, T targets per axis and M slots the order is A axes, 3 * A * T XY entries, 2
    // usage meters, 5 * M matrix entries and the core block. For A = 2, T = 2 and M = 1 these
    // blocks start at 0, 2, 14, 16 and 21. getParameterAddress takes an index apart by the same
    // arithmetic, so the two must change together.
    const int32_t total = numParameters;
    ownInfos = std::make_unique<ParamInfo[]>(static_cast<size_t>(total));
    int32_t local = 0;

    for (int32_t a = 0; a < numAxes; ++a) ownInfos[local++] = kAxisTable[static_cast<size_t>(a)];

    // XY targets: (axis, target) numbers the short names, (axis pair,
    // target) the long names; X axes are even.
    for (int32_t a = 0; a < numAxes; ++a)
        for (int32_t t = 0; t < targetsPerAxis; ++t)
            for (const NumberedRecord& r : kXYTemplates)
                ownInfos[local++] =
                    numbered(r, a % 2 == 0 ? r.longFormat : r.longFormatY, a + 1, t + 1, a / 2 + 1, t + 1);

    for (const ParamInfo& record : kUsageTable) ownInfos[local++] = record;

    for (int32_t n = 1; n <= matrixSlots; ++n)
        for (const NumberedRecord& r : kMatrixTemplates) ownInfos[local++] = numbered(r, r.longFormat, n, 0, n, 0);

    for (const ParamInfo& record : kCoreTable) ownInfos[local++] = record;

    // ParamID is the local index in these records; buildParameterTable writes the global index
    // into its own copies.
    for (int32_t i = 0; i < total; ++i) ownInfos[i].ParamID = i;
}

// --- descriptions, addresses and value names ---------------------------------

ParamInfo* OX_ParaMan::getParamInfos(int32_t localIndex) {
    if (localIndex < 0 || localIndex >= numParameters) return nullptr;
    ParamInfo* info = &ownInfos[localIndex];
    const int32_t core = localIndex - getFirstCoreIndex();
    if (core < 0) return info;
    if (core != kCoreChannelLayout && core != kCoreSurroundOptions) return info;

    // The channel settings follow the host and the output layout, which may
    // change after construction. The record is written only when that changes
    // it, so readers of an unchanged record never see a write.
    const ParamInfo& base = kCoreTable[static_cast<size_t>(core)];
    // Starting from the compile-time record and not from info lets the full range come back when
    // the output layout grows. One bus of two channels gives 1 * 2 <= 2, so the range shrinks to
    // the single value 0. That test comes last and so also overrides the default of 2 chosen for
    // Live.
    float maximum = base.maxValue;
    float defaultValue = base.defaultValue;
    if (engine) {
        OX_ParameterCoreHost* host = coreHost();
        if (core == kCoreChannelLayout && host && std::strcmp(host->getHostName(), "Live") == 0) defaultValue = 2;
        const OX_ProcessDescription* description = engine->getProcessDescription();
        if (description->numOutputBuses * description->maxChannelsPerBus <= 2) maximum = defaultValue = 0;
    }
    if (info->maxValue != maximum) info->maxValue = maximum;
    if (info->defaultValue != defaultValue) info->defaultValue = defaultValue;
    return info;
}

// Turns a local index into the address of its value, or null if it has none at the moment. With 2
// axes and 2 targets, index 6 gives xy = 4, hence cell 1 (first axis, second target) and upAmount.
// The usage meters then stand at 14 and 15, and index 19 gives j = 3, hence slot 0 and viaSource.
// buildParameterTable keeps the addresses it collects, so storage that moves later must be entered
// in the table again, as reserveBuffers does.
void* OX_ParaMan::getParameterAddress(int32_t localIndex) {
    if (localIndex < 0 || localIndex >= numParameters) return nullptr;
    if (localIndex < numAxes) return &axisValues[localIndex];
    const int32_t usage = getUsageIndex();
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    if (localIndex == usage || localIndex == usage + 1)
        return globals ? &globals->modUsageMask.meters[localIndex - usage] : nullptr;
    const int32_t core = localIndex - getFirstCoreIndex();
    if (core < 0) {
        // XY amounts live in their cells, matrix values in the slot records;
        // targets have no storage (their change hook assigns them).
        const int32_t xy = localIndex - numAxes;
        if (xy < 3 * numAxes * targetsPerAxis) {
            // xyCellBlock is null until buildParameterTable has laid out the cells, so the amounts
            // have no address before that.
            if (!xyCellBlock || xy % 3 == 0) return nullptr;
            OX_XYTargetCell& cell = xyCellBlock[xy / 3];
            return xy % 3 == 1 ? static_cast<void*>(&cell.upAmount) : static_cast<void*>(&cell.downAmount);
        }
        const int32_t j = localIndex - usage - kUsageParameters;
        // A slot beyond numControlEntries has no record behind it, even if matrixSlots provides
        // descriptions for it.
        if (j < 0 || !globals || !globals->controlEntryBuffers || j / 5 >= globals->numControlEntries) return nullptr;
        OX_ControlEntry& slot = globals->controlEntryBuffers[j / 5];
        switch (j % 5) {
            case 1: return &slot.source;
            case 2: return &slot.depth;
            case 3: return &slot.viaSource;
            case 4: return &slot.viaAmount;
            default: return nullptr;
        }
    }

    OX_ParameterCoreHost* host = coreHost();
    // The levels and editor sizes live in the host object, so without a host these parameters have
    // no address.
    OX_EngineDisplayValues* display = host ? &host->getDisplayValues() : nullptr;
    switch (core) {
        case kCoreSwingBase: return globals ? &globals->swingGrid : nullptr;
        case kCoreSwing: return globals ? &globals->swingAmount : nullptr;
        case kCoreSwingLight: return globals ? &globals->swingSecondHalf : nullptr;
        case kCoreSwingTrigger: return globals ? &globals->swingSync : nullptr;
        case kCoreSelectModule: return &selectedModule;
        case kCorePatchFormat: return &patchFormat;
        case kCorePatchCompression: return &patchCompression;
        case kCorePatchNamed: return &patchNamed;
        case kCorePatchFolder: return patchFolder;
        case kCorePatchFile: return patchFile;
        case kCoreGuiFile: return guiFile;
        case kCoreGuiScale: return &guiScale;
        // The buffer numbers 0 to 6 used in this switch must match the order of kTexts in
        // reserveBuffers, which enters the same addresses in the table after a buffer has moved.
        case kCoreMetaA: return textBuffers[0];
        case kCoreMetaD: return textBuffers[1];
        case kCoreMetaH: return textBuffers[2];
        case kCoreChannelLayout: return globals ? &globals->channelLayout : nullptr;
        case kCoreSurroundOptions: return globals ? &globals->surroundOptions : nullptr;
        case kCoreMidiActivity: return display ? &display->midiActivity : nullptr;
        case kCoreChannelMeter: return display ? &display->channelMeter : nullptr;
        case kCoreLedColour: return &ledColour;
        case kCorePage: return &currentPage;
        case kCoreMidiLearn: return &midiLearnMode;
        case kCoreMidiType: return &midiType;
        case kCoreMidiCommand: return &midiCommand;
        case kCorePagesOn: return &pagesOn;
        case kCoreInputVU: return display ? &display->inputVU : nullptr;
        case kCoreInputPeak: return display ? &display->inputPeak : nullptr;
        case kCoreOutputVU: return display ? &display->outputVU : nullptr;
        case kCoreOutputPeak: return display ? &display->outputPeak : nullptr;
        case kCoreMidiA: return midiA;
        case kCoreMidiP: return midiP;
        case kCoreCpuLoad: return &cpuLoad;
        case kCoreMetaCategories: return textBuffers[3];
        case kCoreMetaFeatures: return textBuffers[4];
        case kCoreMetaCharacter: return textBuffers[5];
        case kCoreDoNotSaveInstance: return &doNotSaveInstance;
        case kCoreOutdated: return &outdated;
        case kCoreDisplayFolder: return displayFolder;
        case kCoreControlA: return &controlA;
        case kCoreControlB: return &controlB;
        case kCoreMetaBank: return textBuffers[6];
        case kCoreGuiScaleSet: return &guiScaleSet;
        case kCoreModuleGroups: return display ? display->moduleDisplayGroups : nullptr;
        case kCoreEditorWidth: return display ? &display->editorWidth : nullptr;
        case kCoreEditorHeight: return display ? &display->editorHeight : nullptr;
        case kCoreChannelOutCount: return globals ? &globals->outputChannelCount : nullptr;
        case kCoreLfe: return globals ? &globals->lfeAvailable : nullptr;
        case kCoreCenter: return globals ? &globals->centerAvailable : nullptr;
        case kCoreMonoInput: return globals ? &globals->monoInput : nullptr;
        default: return nullptr;  // "Levels", "Rev", "updCplx" and the build texts
    }
}

// A return of 0 leaves *names unwritten, so a caller has to look at the count before it uses the
// pointer.
int32_t OX_ParaMan::coreValueNames(int32_t localIndex, const OX_String32** names) {
    const int32_t core = localIndex - getFirstCoreIndex();
    if (core < 0 || localIndex >= numParameters) return 0;
    switch (core) {
        case kCoreSwingBase: *names = kSwingBaseNames; return 24;
        case kCorePatchFormat: *names = kPatchFormatNames; return 3;
        case kCorePatchCompression: *names = kPatchCompressionNames; return 2;
        case kCoreChannelLayout: *names = kChannelLayoutNames; return 8;
        case kCoreSurroundOptions: *names = kSurroundNames; return 3;
        case kCoreMidiLearn: *names = kMidiLearnNames; return 8;
        // This and the three texts after it have the range 0 to 0, a single value, so the text
        // itself is served as a list of one name.
        case kCorePluginApi: *names = &pluginApiText; return 1;
        case kCoreArchitecture: *names = &architectureText; return 1;
        case kCoreBranchName: *names = &branchName; return 1;
        case kCoreCommitHash: *names = &commitHash; return 1;
        case kCoreControlA:
        case kCoreControlB: *names = controllerNames.get(); return controllerNameCount;
        default: return 0;
    }
}

int32_t OX_ParaMan::getValueStrings(int32_t index, const OX_String32** names) {
    if (!names) return 0;
    // Before the table exists, index is local to the manager. Afterwards it is global, and the
    // owning module receives its own localIndex in its place.
    if (!table) return coreValueNames(index, names);
    if (index < 0 || index >= table->count) return 0;
    const ParamInfo& info = table->infos[index];

    if (info.flags & ParamInfo::kFlagModSource) {
        const bool filtered = (info.flags & ParamInfo::kFlagFilteredSources) != 0;
        // A maximum above numSources is not answered from the source lists but falls through to
        // the owner's names. The cast below needs each OX_ModSourceName to have the size of an
        // OX_String32 and to begin with its name, because callers step through the result as
        // 32-byte texts.
        if (info.maxValue <= static_cast<float>(numSources)) {
            // The count is bounded by the list it names: a maximum equal to
            // the source count would otherwise reach one entry beyond it.
            const int32_t available = filtered ? filteredCount : numSources;
            int32_t count = static_cast<int32_t>(info.maxValue) + 1;
            // A maximum of 12 with 12 sources asks for 13 names and is cut to 12.
            if (count > available) count = available;
            if (count <= 0) return 0;
            *names = reinterpret_cast<const OX_String32*>(filtered ? filteredNames : sourceNames);
            return count;
        }
    }
    if (baseKind(info) != ParamInfo::kInteger) return 0;
    OX_AudioObject* module = findModule(info.moduleId);
    if (!module) return 0;
    if (module == this) return coreValueNames(info.localIndex, names);
    return module->getValueNames(info.localIndex, names);
}

// --- change reactions and messages --------------------------------------------

void OX_ParaMan::parameterChanged(int32_t* localIndex, float* value, float*) {
    if (!localIndex) return;
    const int32_t core = *localIndex - getFirstCoreIndex();
    if (core < 0) {
        xyOrMatrixChanged(*localIndex, value);
        return;
    }
    switch (core) {
        case kCoreControlA:
        case kCoreControlB:
            if (engine) engine->callHost(OX_HostCode::kEngineMessage, 0);
            break;
        case kCorePatchFile:
            // During a load the file name changes as part of the load, and the two flags keep that
            // from being reported to the host as a program change of its own.
            if (!loadingPatch && !loadInProgress && engine) engine->callHost(OX_HostCode::kProgramChanged, 0);
            break;
        case kCoreMidiCommand: {
            OX_ParameterCoreHost* host = coreHost();
            if (!host) break;
            // The parameter carries a command number together with its argument. Numbers other
            // than 0, 1, 3 and 4 do nothing.
            const int32_t argument = midiCommand.argument;
            switch (midiCommand.command) {
                case 0: host->writeMidiAssignFile(argument); break;
                case 1: host->setMidiLearnTarget(argument); break;
                case 3: host->addMidiLearnTarget(argument); break;
                case 4: host->reloadMidiAssignments(); break;
                default: break;
            }
            break;
        }
        default:
            break;
    }
}

intptr_t OX_ParaMan::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // The quiet form stores the version without sending kMsgPatchVersion again; otherwise one
    // broadcast could set off another.
    if (message == kMsgPatchVersion) setPatchVersion(argument, true);
    return OX_ParameterInterface::receive(sender, message, argument, data);
}

// Puts back the file name and revision the constructor started with; parameter values are not
// touched.
void OX_ParaMan::setInitPatch() {
    copyText(patchFile, sizeof patchFile, "initialize.vxp");
    loadedRevision = kInitialPatchRevision;
}

void OX_ParaMan::reserveBuffers(int32_t size1, int32_t size2, int32_t size3, int32_t size4, int32_t size5,
                                int32_t size6, int32_t size7) {
    const int32_t requested[kTextBuffers] = {size1, size2, size3, size4, size5, size6, size7};
    static constexpr int32_t kMinimum[kTextBuffers] = {128, 512, 512, 512, 512, 512, 128};
    // A buffer is replaced when it is too small, and the new one starts zeroed, so the old text is
    // lost. The last buffer keeps its size once it exists, whatever is requested. A request of 100
    // for the second buffer is raised to its minimum of 512.
    for (int32_t n = 0; n < kTextBuffers; ++n) {
        const int32_t size = std::max(requested[n], kMinimum[n]);
        if (textBuffers[n] && (n == kTextBuffers - 1 || textCapacities[n] >= size)) continue;
        if (textBuffers[n]) OX_DEALLOCATE(textBuffers[n]);
        textBuffers[n] = static_cast<char*>(OX_ALLOCATE(static_cast<uint64_t>(size)));
        std::memset(textBuffers[n], 0, static_cast<size_t>(size));
        textCapacities[n] = size;
    }
    // The table keeps the texts' addresses: a moved buffer must not leave it
    // pointing at the freed one.
    if (table) {
        static constexpr CoreParameter kTexts[kTextBuffers] = {kCoreMetaA, kCoreMetaD, kCoreMetaH, kCoreMetaCategories,
                                                               kCoreMetaFeatures, kCoreMetaCharacter, kCoreMetaBank};
        for (int32_t n = 0; n < kTextBuffers; ++n) {
            // Table positions are global, so the manager's offset is added to the local core
            // index.
            const int32_t g = getParameterOffset() + getCoreIndex(kTexts[n]);
            if (g < table->count) table->valuePointers[g] = textBuffers[n];
        }
    }
}

// n counts from 1, unlike the array: 1 is the text of MetaA and 7 that of MetaBank. Other numbers
// give null.
char* OX_ParaMan::getTextBuffer(int32_t n) const { return n >= 1 && n <= kTextBuffers ? textBuffers[n - 1] : nullptr; }

int32_t OX_ParaMan::getTextBufferCapacity(int32_t n) const {
    return n >= 1 && n <= kTextBuffers ? textCapacities[n - 1] : 0;
}

void OX_ParaMan::convertToUtf8InPlace(char* text, int32_t capacity, int32_t codePage) {
    if (!text || capacity <= 0) return;
    size_t length = strnlen(text, static_cast<size_t>(capacity));
    std::string converted = OX_STD::codepageToUtf8(text, length, codePage);
    // UTF-8 can need more bytes than the source, so bytes are dropped from the end of the source
    // until the result and its zero byte fit. Three accented Latin-1 letters in a 4-byte buffer
    // need 6 + 1 bytes, two need 4 + 1, and one needs 2 + 1 and is kept. Cutting the converted
    // text instead could split a UTF-8 sequence.
    while (converted.size() + 1 > static_cast<size_t>(capacity) && length > 0) {
        --length;
        converted = OX_STD::codepageToUtf8(text, length, codePage);
    }
    std::memcpy(text, converted.data(), converted.size());
    text[converted.size()] = 0;
}

// --- the table ------------------------------------------------------------------

OX_AudioObject* OX_ParaMan::treeRoot() {
    OX_AudioObject* root = engine ? engine->getRootCircuit() : nullptr;
    return root ? root : this;
}

OX_AudioObject* OX_ParaMan::findModule(int32_t moduleId) const {
    // The quick path works once buildParameterTable has taken over the object table. Before that,
    // or for an id beyond the table, the tree is searched. Entries can be null, so callers must
    // check the result on either path.
    if (objectTable && moduleId >= 0 && moduleId < numObjects) return objectTable[moduleId];
    if (moduleId < 0) return nullptr;
    OX_AudioObject* root = const_cast<OX_ParaMan*>(this)->treeRoot();
    return root->findObjectById(moduleId);
}

void OX_ParaMan::countTreeParameters() {
    OX_AudioObject* root = treeRoot();
    // With a root circuit the count takes in the tree below it; without one, treeRoot gives the
    // manager itself and just its own parameters are counted.
    const bool whole = root != this;
    countedParameters = root->countParameters(whole);
    countedSmoothed = 0;
    countedMeta = 0;
    for (int32_t j = 0; j < countedParameters; ++j) {
        const ParamInfo* info = root->findParameterInfo(j);
        if (!info) continue;
        // The two totals set the room for the smoothing arrays and for metaList.
        // buildParameterTable checks against them before it adds an entry.
        if (info->flags & ParamInfo::kFlagSmoothed) ++countedSmoothed;
        if (info->flags & ParamInfo::kFlagModTarget) ++countedMeta;
    }
    counted = true;
}

int32_t OX_ParaMan::requiredBlockSize() const {
    // The 28 bytes per parameter are an 8-byte pointer and five 4-byte arrays: values, rampIndex,
    // xyTouched, updated and publicMap. The 20 per smoothed parameter are a 16-byte record and an
    // activeRamps entry, and the 12 per source are three index arrays. For 100 parameters the
    // first term is 2800 bytes. The sum must match the take calls in buildParameterTable; it is
    // formed in 64 bits so that the clamp sees the true size.
    const int64_t n = countedParameters;
    const int64_t bytes = static_cast<int64_t>(sizeof(OX_ParameterTable)) + 28 * n + 20 * int64_t{countedSmoothed} +
                          16 * int64_t{numAxes} * targetsPerAxis + 4 * int64_t{numAxes} + 4 * int64_t{countedMeta} +
                          12 * int64_t{sizedSources};
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

int32_t OX_ParaMan::getStaticStateSize() {
    // The tree is counted once and the totals are kept, so the modules must be in place before the
    // first call. The number of sources is read again on each call with an engine.
    if (!counted) countTreeParameters();
    if (engine) sizedSources = std::max(engine->getNumModSources(), 0);
    return requiredBlockSize();
}

void OX_ParaMan::buildSourceLists(OX_Globals* globals) {
    int32_t count = globals->numModSources;
    // The per-source arrays in the state block have room for sizedSources entries, so sources
    // beyond that are left out of the lists and not written past their end.
    if (count > sizedSources) {
        OX_STD::print("ALERT! OX_ParaMan: %d modulation sources, the table was sized for %d", count, sizedSources);
        count = sizedSources;
    }
    if (count < 1) count = 1;  // "none" always exists
    numSources = count;

    storeRelaxed(globals->modUsageMask.words[0], 0u);
    storeRelaxed(globals->modUsageMask.words[1], 0u);

    // The list has room for every source the modules were numbered with,
    // since each writes its own entries into it.
    const int32_t entries = std::max(count, globals->numModSources);
    sourceNames = OX_ALLOCATE_ARRAY(OX_ModSourceName, static_cast<uint64_t>(entries));
    for (int32_t s = 0; s < entries; ++s) {
        // Each entry gets a name and flags before the modules are asked, so a source that no
        // module describes still reads as undefined.
        copyText(sourceNames[s].name, sizeof sourceNames[s].name, "undefined");
        sourceNames[s].flags = 0x0FFFFFFF;
        sourceNames[s].outputCount = 0;
    }
    copyText(sourceNames[0].name, sizeof sourceNames[0].name, "none");
    sourceNames[0].flags = kSourceSetTwo;
    sourceNames[0].outputCount = 0;

    send(0, kMsgModSourceNames, 1, sourceNames);
    // Receivers of the message write these names themselves, so the last byte is forced to zero
    // before anything treats the field as a string.
    for (int32_t s = 0; s < entries; ++s) sourceNames[s].name[sizeof sourceNames[s].name - 1] = 0;

    globals->modSourceNames = sourceNames;
    globals->alwaysUsedSources[0] = 0;
    globals->alwaysUsedSources[1] = 0;
}

int32_t OX_ParaMan::buildParameterTable(OX_Globals* globals) {
    // Building again would lay a new table over the live one, so a second call changes nothing and
    // returns the meter count already known.
    if (table) {
        OX_STD::print("ALERT! OX_ParaMan::buildParameterTable called again");
        return numMeters;
    }
    if (!globals) {
        OX_STD::print("ALERT! OX_ParaMan::buildParameterTable without render globals");
        return 0;
    }
    if (!counted) getStaticStateSize();
    const int32_t required = requiredBlockSize();
    // staticWords counts 4-byte words. When the memory is missing or too small, table stays null
    // and the methods that test for it give their failure values.
    if (!staticState || static_cast<int64_t>(staticWords) * 4 < required) {
        OX_STD::print("ALERT! OX_ParaMan::buildParameterTable: state memory of %d bytes, %d needed",
                      staticState ? staticWords * 4 : 0, required);
        return 0;
    }

    OX_AudioObject* root = treeRoot();
    // Taken over before the parameter walk, because findModule looks modules up in this table for
    // each new owner.
    objectTable = globals->objectTable;
    numObjects = globals->objectTable ? globals->numObjects : 0;

    // 1. Lay out the block. The pointer array comes first so that it keeps
    // the block's alignment whatever N is; everything after it is 4-byte data.
    const int32_t n = countedParameters;
    const int32_t smoothedCapacity = countedSmoothed;
    const int32_t cells = numAxes * targetsPerAxis;
    uint8_t* cursor = static_cast<uint8_t*>(staticState);
    std::memset(cursor, 0, static_cast<size_t>(required));
    // Hands out consecutive pieces of the block. The pieces taken below must add up to
    // requiredBlockSize, so an array added here needs its term there as well.
    auto take = [&cursor](size_t bytes) {
        uint8_t* at = cursor;
        cursor += bytes;
        return at;
    };
    OX_ParameterTable* t = reinterpret_cast<OX_ParameterTable*>(take(sizeof(OX_ParameterTable)));
    t->valuePointers = reinterpret_cast<void**>(take(sizeof(void*) * static_cast<size_t>(n)));
    t->values = reinterpret_cast<float*>(take(4 * static_cast<size_t>(n)));
    t->rampIndex = reinterpret_cast<int32_t*>(take(4 * static_cast<size_t>(n)));
    t->activeRamps = reinterpret_cast<int32_t*>(take(4 * static_cast<size_t>(smoothedCapacity)));
    t->smoothing = reinterpret_cast<OX_SmoothingRecord*>(take(16 * static_cast<size_t>(smoothedCapacity)));
    t->xyCells = reinterpret_cast<OX_XYTargetCell*>(take(16 * static_cast<size_t>(cells)));
    t->xyTouched = reinterpret_cast<int32_t*>(take(4 * static_cast<size_t>(n)));
    t->updated = reinterpret_cast<int32_t*>(take(4 * static_cast<size_t>(n)));
    t->metaList = reinterpret_cast<int32_t*>(take(4 * static_cast<size_t>(countedMeta)));
    t->publicMap = reinterpret_cast<int32_t*>(take(4 * static_cast<size_t>(n)));
    t->xyAxisList = reinterpret_cast<int32_t*>(take(4 * static_cast<size_t>(numAxes)));
    int32_t* sourceFirstOutputs = reinterpret_cast<int32_t*>(take(4 * static_cast<size_t>(sizedSources)));
    int32_t* sourceOutputCounts = reinterpret_cast<int32_t*>(take(4 * static_cast<size_t>(sizedSources)));
    int32_t* filteredSources = reinterpret_cast<int32_t*>(take(4 * static_cast<size_t>(sizedSources)));
    // Must be set before the parameter walk: getParameterAddress gives null for the XY amounts as
    // long as this is unset, and the walk stores the addresses it gets.
    xyCellBlock = t->xyCells;
    t->count = n;
    t->numAxes = numAxes;
    t->targetsPerAxis = targetsPerAxis;
    t->numMeta = 0;
    if (n > 0) {
        // The descriptions are allocated apart from the block, so requiredBlockSize does not count
        // them and freeTable has to release them.
        t->infos = OX_ALLOCATE_ARRAY(ParamInfo, static_cast<uint64_t>(n));
        std::memset(static_cast<void*>(t->infos), 0, sizeof(ParamInfo) * static_cast<size_t>(n));
    }

    // 2.-6. The modulation sources.
    buildSourceLists(globals);
    const int32_t ms = numSources;
    int32_t setTwo[kMaxSetTwoSources];
    int32_t setTwoCount = 0;
    int32_t firstOfCategory[kCategories];
    std::fill(std::begin(firstOfCategory), std::end(firstOfCategory), -1);
    int32_t defaultSource = 0;    // L: the first source with flag 0x800000
    int32_t preferredFiltered = 0;  // F: its position in the filtered list
    bool preferredSeen = false;
    filteredCount = 0;
    int32_t outputSum = 0;
    for (int32_t j = 0; j < ms; ++j) {
        const OX_ModSourceName& source = sourceNames[j];
        // A running sum taken before the source's own count is added: output counts 0, 2 and 1
        // give the first outputs 0, 0 and 2.
        sourceFirstOutputs[j] = outputSum;
        sourceOutputCounts[j] = source.outputCount;
        outputSum += source.outputCount;
        // Sources 0..22 use bits 0..22 of the first word, 23..54 bits 0..31
        // of the second; later sources cannot be marked.
        if (source.flags & kSourceAlwaysUsed) {
            if (j <= 22)
                globals->alwaysUsedSources[0] |= 1u << j;
            else if (j - 23 < 32)
                globals->alwaysUsedSources[1] |= 1u << (j - 23);
        }
        if ((source.flags & kSourceSetTwo) && setTwoCount < kMaxSetTwoSources) setTwo[setTwoCount++] = j;
        // Category 0 stands for none. For each other category the first source found is kept and
        // later becomes the default of the selectors that ask for that category.
        const int32_t category = (source.flags >> 16) & 0xF;
        if (category != 0 && firstOfCategory[category] < 0) firstOfCategory[category] = j;
        // 0 doubles as "not found yet", which works because source 0 is the entry named none.
        if ((source.flags & kSourceDefault) && defaultSource == 0 && j > 0) defaultSource = j;
        if (source.flags & kSourceFiltered) {
            if ((source.flags & kSourcePreferred) && !preferredSeen) {
                // This is a position in the filtered list, not a source number. If sources 0, 3
                // and 5 are filtered and 5 is the preferred one, the value is 2. It is read before
                // the source is appended, when filteredCount still equals its position.
                preferredFiltered = filteredCount;
                preferredSeen = true;
            }
            filteredSources[filteredCount++] = j;
        }
    }
    globals->sourceFirstOutputs = sourceFirstOutputs;
    globals->sourceOutputCounts = sourceOutputCounts;
    globals->filteredSources = filteredSources;
    globals->numFilteredSources = filteredCount;
    // A filtered selector's value is a position in the filtered list; the
    // voice mixers look the source it means up here (a source's number is
    // also its modulation buffer's). Positions past the list mean "none".
    globals->sourceSelectorTable = filteredSources;
    // One entry is allocated even when no source is filtered, and it then stays zeroed.
    filteredNames = OX_ALLOCATE_ARRAY(OX_ModSourceName, static_cast<uint64_t>(std::max(filteredCount, 1)));
    std::memset(static_cast<void*>(filteredNames), 0, sizeof(OX_ModSourceName) * std::max<size_t>(filteredCount, 1));
    for (int32_t k = 0; k < filteredCount; ++k) filteredNames[k] = sourceNames[filteredSources[k]];

    // 7. Every parameter of the tree.
    int32_t previousOwner = INT32_MIN;
    OX_AudioObject* module = nullptr;
    int32_t nextRecord = 0;
    int32_t numAxesFound = 0;
    for (int32_t j = 0; j < n; ++j) {
        ParamInfo& info = t->infos[j];
        // The table works on its own copy, so the adjustments below do not reach the module's
        // record. ParamID is then replaced by the global index, which buildPublicIdMap checks
        // again.
        root->copyParameterInfo(j, &info);
        info.ParamID = j;

        void* pointer = root->findParameterPointer(j);
        if (pointer) {
            // Reports parameters that share storage and changes nothing. Each one is compared with
            // those before it, so the cost grows with the square of n.
            for (int32_t k = 0; k < j; ++k)
                if (t->valuePointers[k] == pointer)
                    OX_STD::print("Parm %d %s same ptr as param %d %s", j, info.longName, k, t->infos[k].longName);
        } else if (info.flags & ParamInfo::kFlagSmoothed) {
            // A ramp would have no value to write to, so the flag is taken away here, before
            // smoothing records are given out further down.
            OX_STD::print("ALERT! Can't smooth %d/%s with NULL pointer", j, info.longName);
            info.flags &= ~ParamInfo::kFlagSmoothed;
        }
        t->valuePointers[j] = pointer;
        t->xyTouched[j] = -1;

        // A module's parameters must follow one another in the walk: the first index with a new
        // owner is stored as that module's offset. findParameterIndex searches from this offset,
        // and the manager's own offset is needed for the global core and usage indexes after the
        // loop.
        if (info.moduleId != previousOwner) {
            previousOwner = info.moduleId;
            module = findModule(info.moduleId);
            if (module) module->setParameterOffset(j);
        }
        if (module) {
            const uint32_t slotBase = static_cast<uint32_t>(module->getParameterSlotBase());
            // An order below the module's slot base is raised to it, so the module's parameters do
            // not sort in front of its slot range.
            if (info.automationOrder < slotBase) info.automationOrder = slotBase;
        }

        if (info.flags & ParamInfo::kFlagModSource) {
            if (engine && !engine->getProcessDescription()->hasModSources && !hasModSourcesLogged) {
                OX_STD::print("%s has Modsoucres, please add\nProcessDescription.hasModSources = true;\nto "
                              "constructor to enable CTRL A/B preferences",
                              engine->getProcessDescription()->productName);
                hasModSourcesLogged = true;
            }
            // A maximum of 0 asks to be filled in, as in the matrix source templates. With 12
            // sources it becomes 11. In a module with several voices whose first source is 5 it
            // becomes 4, or 6 if flags2 admits its own two outputs.
            if (info.maxValue == 0.0f) {
                info.maxValue = static_cast<float>(ms - 1);
                // A selector of a module that runs per voice offers only the
                // sources before the module's own (or up to its own).
                if (module && module->getNumModOutputs() > 0 && module->getVoiceCount() >= 2) {
                    int32_t last = module->getFirstModSource() - 1;
                    if (info.flags2 & ParamInfo::kFlag2OwnSources) last += module->getNumModOutputs();
                    info.maxValue = static_cast<float>(last);
                }
            }
            info.minValue = 0.0f;
            // Three rules can set the default, and the last that applies wins: the first source of
            // the category, then the preferred position in the filtered list, then the default
            // source.
            const int32_t category = static_cast<int32_t>((info.flags & ParamInfo::kFlagSourceCategoryMask) >> 16);
            if (category != 0 && firstOfCategory[category] >= 0)
                info.defaultValue = static_cast<float>(firstOfCategory[category]);
            // A filtered selector stores a position in the filtered list, so its range follows
            // that list and replaces the maximum worked out above.
            if (info.flags & ParamInfo::kFlagFilteredSources) info.maxValue = static_cast<float>(filteredCount - 1);
            if (info.flags & ParamInfo::kFlagPreferredDefault)
                info.defaultValue = static_cast<float>(preferredFiltered);
            if (info.flags & ParamInfo::kFlagDefaultSource) info.defaultValue = static_cast<float>(defaultSource);
            if (category == kCategoryFlagTwo && setTwoCount > 0) {
                std::memset(info.sourceMask, 0, sizeof info.sourceMask);
                // One bit per source in 32-bit words: source 37 sets bit 5 of word 1.
                for (int32_t k = 0; k < setTwoCount; ++k) info.sourceMask[setTwo[k] / 32] |= 1u << (setTwo[k] % 32);
                info.sourceMaskSet = 1;
            }
        }

        // Parameter and record refer to each other: rampIndex[j] is the record's number, and the
        // record holds j. Without a record rampIndex is -1 and the smoothing flag is removed, so
        // flag and record agree for each parameter.
        if ((info.flags & ParamInfo::kFlagSmoothed) && nextRecord < smoothedCapacity) {
            const int32_t r = nextRecord++;
            t->rampIndex[j] = r;
            t->smoothing[r] = OX_SmoothingRecord{j, 0.0f, -1, 0.0f};
            t->activeRamps[r] = 0;
        } else {
            if (info.flags & ParamInfo::kFlagSmoothed) {
                OX_STD::print("ALERT! Can't smooth %d/%s: no smoothing record left", j, info.longName);
                info.flags &= ~ParamInfo::kFlagSmoothed;
            }
            t->rampIndex[j] = -1;
        }

        switch (baseKind(info)) {
            case ParamInfo::kParamReference:
                // The value of a reference is a global parameter index, so its upper end depends
                // on the size of the finished table and replaces the 0 of the templates.
                info.maxValue = static_cast<float>(n - 1);
                break;
            case ParamInfo::kXYAxis:
                // The manager takes the axis over: localIndex becomes its order of appearance,
                // moduleId the manager's id, and xyAxisList remembers its global index. Axes found
                // after numAxes is reached stay with their module.
                if (numAxesFound < numAxes) {
                    axesInTable = numAxesFound + 1;
                    t->xyAxisList[numAxesFound] = j;
                    info.localIndex = numAxesFound++;
                    info.moduleId = getObjectId();
                    firstIndexAfterAxes = j + 1;
                }
                break;
            case ParamInfo::kContinuous:
                // The bound protects metaList, which has room for countedMeta entries. Parameters
                // of other kinds that carry the flag were counted as well but are not listed.
                if ((info.flags & ParamInfo::kFlagModTarget) && t->numMeta < countedMeta) t->metaList[t->numMeta++] = j;
                break;
            default:
                break;
        }

        if (info.curvation != 0.5f)
            OX_STD::print("Parameter '%s' from module '%s' has curvation value of %f", info.longName,
                          module ? module->getName() : "", static_cast<double>(info.curvation));
    }

    // Set only now, with descriptions and addresses in place, because getValueStrings,
    // lockParameter and the name lookups change over to the table as soon as this pointer is not
    // null.
    table = t;
    globals->parameterValues = t->values;
    usageFirstIndex = getParameterOffset() + getUsageIndex();

    // 8.-10.
    if (OX_ParameterCoreHost* host = coreHost()) host->connectModules();
    buildPublicIdMap();
    // The cells must be reset before step 11, because the XY amounts have their storage in them
    // and a later reset would wipe their defaults. A target of -1 leaves the cell unassigned.
    for (int32_t c = 0; c < cells; ++c) t->xyCells[c] = OX_XYTargetCell{-1, 0.0f, 0.0f, 0.0f};

    // 11. Every numeric parameter starts at its default.
    for (int32_t j = 0; j < n; ++j) {
        const ParamInfo& info = t->infos[j];
        const int32_t kind = baseKind(info);
        // Other kinds, such as meters and texts, are left with what their storage holds.
        if (kind == ParamInfo::kInteger || kind == ParamInfo::kContinuous || kind == ParamInfo::kXYAxis ||
            kind == ParamInfo::kParamReference)
            setParameterValue(j, true, info.defaultValue, kFallbackSampleRate);
    }

    // 12. Channel layout 0 becomes stereo 1+2, except on the one host that
    // needs it left alone.
    const int32_t channelLayout = getParameterOffset() + getCoreIndex(kCoreChannelLayout);
    OX_ParameterCoreHost* host = coreHost();
    // Comes after step 11, so the value read is the one that step has set. 2 is the position of
    // "stereo 1+2" in kChannelLayoutNames.
    if (host && std::strcmp(host->getHostName(), "Bitwig Studio") != 0 && channelLayout < n &&
        getParameterValue(channelLayout, false) == 0.0f)
        engine->setParameterValue(channelLayout, false, 2.0f);

    // 13. Modules that are always active use all their sources.
    for (int32_t id = 0; id < numObjects; ++id) {
        // Entries of the object table can be null. A source marked here keeps its mark through
        // later add and remove calls and through updateModSourceUsage.
        OX_AudioObject* object = objectTable[id];
        if (!object || !object->hasFlag(alwaysActive) || object->getNumModOutputs() <= 0) continue;
        for (int32_t k = 0; k < object->getNumModOutputs(); ++k)
            setModSourceAlwaysUsed(object->getFirstModSource() + k);
    }

    // 14. The controller selectors offer the whole controller list; the
    // user's "Control A/B Default" preferences choose their defaults.
    for (CoreParameter p : {kCoreControlA, kCoreControlB}) {
        const int32_t g = getParameterOffset() + getCoreIndex(p);
        if (g >= n) continue;
        ParamInfo& info = t->infos[g];
        // The 120 menu names give 119 here in place of the 128 in the core record, so a value
        // within range cannot index past controllerNames. The clamp below holds a stored
        // preference to the same range.
        info.maxValue = static_cast<float>(controllerNameCount - 1);
        int32_t controller = 0;
        const char* key = p == kCoreControlA ? "Control A Default" : "Control B Default";
        if (host && host->getPreferenceChoiceValue(key, &controller)) {
            const float value = std::clamp(static_cast<float>(controller), info.minValue, info.maxValue);
            info.defaultValue = value;
            (p == kCoreControlA ? controlA : controlB) = static_cast<int32_t>(value);
        }
    }

    return collectMeters();
}

void OX_ParaMan::buildPublicIdMap() {
    if (!table) return;
    OX_ParameterTable* t = table;
    const int32_t n = t->count;
    for (int32_t j = 0; j < n; ++j) {
        ParamInfo& info = t->infos[j];
        OX_AudioObject* module = findModule(info.moduleId);
        const uint32_t slotBase = module ? static_cast<uint32_t>(module->getParameterSlotBase()) : 0;
        // An order up to 999 gives way to the owner's slot base if that is not 0; higher orders
        // stay as they are.
        if (slotBase != 0 && info.automationOrder <= 999) info.automationOrder = slotBase;
        if (info.ParamID != j) OX_STD::print("ALERT! params_Info[ i ].ParamID %d != Param %d", info.ParamID, j);
    }

    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) order[static_cast<size_t>(j)] = j;
    // The sort is stable, so equal orders keep their table order. Orders 2000, 1000 and 1000 for
    // parameters 0, 1 and 2 give the sequence 1, 2, 0. If all three are automatable, publicMap
    // begins 1, 2, 0 and parameter 0 gets automationIndex 2, so each array is the inverse of the
    // other.
    std::stable_sort(order.begin(), order.end(), [t](int32_t a, int32_t b) {
        return t->infos[a].automationOrder < t->infos[b].automationOrder;
    });

    int32_t published = 0;
    for (int32_t j : order) {
        ParamInfo& info = t->infos[j];
        if (info.flags & ParamInfo::kFlagAutomatable) {
            t->publicMap[published] = j;
            info.automationIndex = published++;
        } else {
            info.automationIndex = -1;
        }
    }
    // The map has room for n entries; those after the last published one are set to -1 so that
    // they do not read as parameter 0.
    for (int32_t p = published; p < n; ++p) t->publicMap[p] = -1;
    publicCount = published;
}

// Needs the table and the publicCount that buildPublicIdMap has set. The source must name a
// parameter at most once: if it named one twice, two positions would share it and automationIndex
// would keep the later position.
void OX_ParaMan::applyCustomParamTable(OX_PublishedParamSource* published) {
    if (!table || !published) return;
    OX_ParameterTable* t = table;
    for (int32_t i = 0; i < publicCount; ++i) {
        const int32_t g = published->getInternalIDFromPublished(i);
        // A position the published table leaves open keeps its parameter.
        if (g < 0 || g >= t->count) {
            OX_STD::print("ALERT! OX_ParaMan::applyCustomParamTable: published %d has no parameter (%d)", i, g);
            continue;
        }
        t->publicMap[i] = g;
        ParamInfo& info = t->infos[g];
        info.automationIndex = i;
        const char* name = published->getPublishedName(i);
        if (name && name[0]) {
            // At most 22 characters are taken over, followed by a zero byte. A null or empty name
            // leaves the parameter's longName alone.
            const size_t length = strnlen(name, 22);
            std::memcpy(info.longName, name, length);
            info.longName[length] = 0;
        }
    }
}

int32_t OX_ParaMan::collectMeters() {
    // This can run repeatedly: the old arrays are freed and the pointers and counts cleared first,
    // so a return without a table leaves nothing pointing at freed memory.
    if (meterList) OX_DEALLOCATE(meterList);
    if (meterValues) OX_DEALLOCATE(meterValues);
    if (polledMeters) OX_DEALLOCATE(polledMeters);
    meterList = nullptr;
    meterValues = nullptr;
    polledMeters = nullptr;
    numMeters = 0;
    numPolledMeters = 0;
    if (!table) return 0;
    // The first pass sizes the arrays, the second fills meterList in ascending table order.
    // polledMeters gets the same capacity, enough for the case that all meters are polled.
    int32_t count = 0;
    for (int32_t j = 0; j < table->count; ++j)
        if (baseKind(table->infos[j]) == ParamInfo::kMeter) ++count;
    if (count > 0) {
        meterList = OX_ALLOCATE_ARRAY(int32_t, static_cast<uint64_t>(count));
        meterValues = OX_ALLOCATE_ARRAY(float, static_cast<uint64_t>(count));
        polledMeters = OX_ALLOCATE_ARRAY(int32_t, static_cast<uint64_t>(count));
        for (int32_t j = 0; j < table->count; ++j) {
            if (baseKind(table->infos[j]) != ParamInfo::kMeter) continue;
            meterList[numMeters] = j;
            meterValues[numMeters++] = 0.0f;
        }
    }
    // 0 means that no interval has been chosen yet; one set earlier survives a rebuild.
    if (meterInterval == 0) meterInterval = kDefaultMeterInterval;
    meterCounter = 0;
    selectPolledMeters();
    return numMeters;
}

// --- lock command, patch version, lookups ------------------------------------------

void OX_ParaMan::lockParameter(const char* command, const char* argument) {
    if (!command) return;
    const bool lock = std::strcmp(command, "lock Parameter") == 0;
    const bool unlock = !lock && std::strcmp(command, "unlock Parameter") == 0;
    if (!lock && !unlock) return;
    // Stays -1 when the argument is null or holds no number, and the call then ends without a
    // message. An index beyond the table is reported instead. The number is a global table index.
    int32_t index = -1;
    if (argument) OX_STD::SScanf(argument, "%d", &index);
    if (index < 0) return;
    if (!table || index >= table->count) {
        OX_STD::print("ALERT! OX_ParaMan::lockParameter: no parameter %d", index);
        return;
    }
    ParamInfo& info = table->infos[index];
    if (lock) {
        info.flags |= ParamInfo::kFlagLocked;
        OX_STD::print("locked %s", info.longName);
    } else {
        info.flags &= ~ParamInfo::kFlagLocked;
        OX_STD::print("unlocked %s", info.longName);
    }
}

void OX_ParaMan::setPatchVersion(int32_t version, bool quiet) {
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    // The modules are told when the version differs from the one in globals, unless the caller
    // asks for quiet. receive uses the quiet form, since there the message has already been sent.
    if (!quiet && globals && globals->productVersion != version) send(0, kMsgPatchVersion, version, nullptr);
    patchVersion = version;
    if (globals) globals->productVersion = version;
}

int32_t OX_ParaMan::findModuleIndex(const char* name) {
    if (!name) return -1;
    // The two reserved words are answered before any search, so a module with one of these names
    // cannot be found by it. "Selected" falls back to currentModule when selectedModule is 0 or
    // less.
    if (std::strcmp(name, "Current") == 0) return currentModule;
    if (std::strcmp(name, "Selected") == 0) return selectedModule > 0 ? selectedModule : currentModule;
    if (!engine) return -1;
    const int32_t count = engine->getNumModules();
    if (count <= 0) return -1;
    // The module count may have changed since the last hit, so the remembered position is checked
    // before it is used as a start.
    if (lastFoundModule < 0 || lastFoundModule >= count) lastFoundModule = 0;

    for (int32_t step = 0; step < count; ++step) {
        // The exact search begins at the last hit and wraps round: with 5 modules and a last hit
        // of 3 it tries 3, 4, 0, 1, 2. Repeated queries for the same module therefore tend to end
        // at the first step.
        const int32_t i = (lastFoundModule + step) % count;
        const OX_ModuleTableEntry* entry = engine->getModuleTableEntry(i);
        if (entry && entryNameEquals(*entry, name)) return lastFoundModule = i;
    }
    // Runs only after the whole exact pass has failed, because looseMatch also accepts an entry
    // that is merely the beginning of the query. It starts at 0, so its answer does not depend on
    // the last hit.
    for (int32_t i = 0; i < count; ++i) {
        const OX_ModuleTableEntry* entry = engine->getModuleTableEntry(i);
        if (entry && looseMatch(entry->shortId, sizeof entry->shortId, name)) return lastFoundModule = i;
    }
    return -1;
}

int32_t OX_ParaMan::findParameterIndex(int32_t moduleIndex, const char* longName) {
    if (!table || !longName) return -1;
    OX_AudioObject* module = findModule(moduleIndex);
    if (!module) return -1;
    // The search covers the module's own parameters. Their range must lie wholly inside the table,
    // otherwise the lookup fails before it reads a record.
    const int32_t first = module->getParameterOffset();
    const int32_t count = module->countParameters(false);
    if (first < 0 || count <= 0 || first + count > table->count) return -1;
    if (lastFoundParameter < first || lastFoundParameter >= first + count) lastFoundParameter = first;
    // With first = 40, count = 10 and a last hit of 47, start is 7, and step 4 tests 40 + 11 % 10
    // = 41. The wrap stays inside the module's range. Here the loose pass uses the same start as
    // the exact one.
    const int32_t start = lastFoundParameter - first;

    for (int32_t step = 0; step < count; ++step) {
        const int32_t g = first + (start + step) % count;
        const ParamInfo& info = table->infos[g];
        // A long name that fills its array without a terminator is passed over, since strcmp would
        // read beyond the array.
        if (strnlen(info.longName, sizeof info.longName) < sizeof info.longName &&
            std::strcmp(info.longName, longName) == 0)
            return lastFoundParameter = g;
    }
    for (int32_t step = 0; step < count; ++step) {
        const int32_t g = first + (start + step) % count;
        const ParamInfo& info = table->infos[g];
        if (looseMatch(info.longName, sizeof info.longName, longName)) return lastFoundParameter = g;
    }
    return -1;
}

// --- modulation source usage --------------------------------------------------------

void OX_ParaMan::setUsageBit(int32_t source, bool on) {
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    if (!globals || source < 1 || source > 46) return;
    // A 32-bit float has 23 fraction bits, so each word carries 23 sources: source 23 is bit 22 of
    // word 0, source 30 is bit 6 of word 1, and 46 is the last that fits. The exponent bits are
    // put back after each change, so the word still reads as a number from 1 up to but not
    // including 2, within the range of ModU1 and ModU2.
    const int32_t word = source <= 23 ? 0 : 1;
    const uint32_t bit = 1u << (source <= 23 ? source - 1 : source - 24);
    uint32_t& field = globals->modUsageMask.words[word];
    // Reading and writing back are separate steps, so changes must not come from two threads at
    // once, or one of them could be lost.
    uint32_t bits = loadRelaxed(field) & kMantissa;
    bits = on ? (bits | bit) : (bits & ~bit);
    storeRelaxed(field, bits | kOneExponent);
}

void OX_ParaMan::setModSourceAlwaysUsed(int32_t source) {
    if (source < 1 || source > kMaxUsageSources) return;
    // kAlwaysUsed is a marker, not a count. changeModSourceUsage recognises it and neither adds to
    // it nor subtracts from it.
    usageCounters[source - 1] = kAlwaysUsed;
    setUsageBit(source, true);
}

void OX_ParaMan::changeModSourceUsage(int32_t source, bool add) {
    if (source < 1 || source > kMaxUsageSources) return;
    int32_t& counter = usageCounters[source - 1];
    if (counter == kAlwaysUsed) {
        setUsageBit(source, true);
    } else if (add) {
        // The first user sets the bit and the last one clears it. Add, add, remove, remove takes
        // the counter through 1, 2, 1 and 0, with the bit set at the first step and cleared at the
        // last. A remove at 0 ends at 0 again and not at -1.
        if (counter++ == 0) setUsageBit(source, true);
    } else if (counter-- <= 1) {
        counter = 0;
        setUsageBit(source, false);
    }
}

int32_t OX_ParaMan::getModSourceUsage(int32_t source) const {
    return source >= 1 && source <= kMaxUsageSources ? usageCounters[source - 1] : 0;
}

void OX_ParaMan::updateModSourceUsage(bool resetInactive) {
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    if (globals) {
        // Both words start again without any source bit, keeping just the exponent that makes them
        // readable as meter values.
        storeRelaxed(globals->modUsageMask.words[0], kOneExponent);
        storeRelaxed(globals->modUsageMask.words[1], kOneExponent);
    }
    for (int32_t s = 1; s <= kMaxUsageSources; ++s) {
        // A marked source keeps its marker, and this call restores the bit that was cleared above.
        // Ordinary counters go back to 0 and are counted anew in the walk below.
        if (usageCounters[s - 1] == kAlwaysUsed)
            changeModSourceUsage(s, true);
        else
            usageCounters[s - 1] = 0;
    }
    OX_ParameterTable* t = table;
    if (!t || t->count == 0) return;

    // From the manager's first core parameter downwards, then round from the
    // end of the table.
    const int32_t start = std::clamp(getParameterOffset() + getFirstCoreIndex(), 0, t->count - 1);
    for (int32_t step = 0; step < t->count; ++step) {
        // With 100 parameters and start 60 the order is 60 down to 0, then 99 down to 61. Adding
        // count keeps the left operand of % from becoming negative.
        const int32_t j = (start - step + t->count) % t->count;
        const ParamInfo& info = t->infos[j];
        if (!(info.flags & ParamInfo::kFlagModSource) || !info.storesInteger()) continue;
        int32_t* storage = static_cast<int32_t*>(t->valuePointers[j]);
        if (!storage) continue;
        int32_t source = loadRelaxed(*storage);
        if (source == 0) continue;
        OX_AudioObject* module = findModule(info.moduleId);
        // A module flagged modulationSourceOnly is counted even while it is not active. For other
        // inactive modules the selector is not counted, and its value changes only if
        // resetInactive is set.
        if (module && (module->isActive() || module->hasFlag(modulationSourceOnly))) {
            if (info.flags & ParamInfo::kFlagFilteredSources) {
                const OX_Globals* g = globals;
                // A filtered selector holds a list position, which is translated into a source
                // number here. A position outside the list becomes 0, and changeModSourceUsage
                // ignores that.
                source = (g && g->filteredSources && source >= 0 && source < filteredCount) ? g->filteredSources[source] : 0;
            }
            changeModSourceUsage(source, true);
        } else if (resetInactive) {
            // The default is rounded to the nearest whole number, 2.5 giving 3, and written both
            // to the table and to the module's storage, so that the two agree.
            const float defaultValue = std::floor(info.defaultValue + 0.5f);
            storeRelaxed(t->values[j], defaultValue);
            storeRelaxed(*storage, roundToInt(defaultValue));
        }
    }
}
