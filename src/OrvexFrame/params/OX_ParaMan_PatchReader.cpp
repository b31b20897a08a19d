// The patch text reader of the parameter core: metadata, binary section,
// source and via maps, module sections, parameter lines, option lines,
// script blocks and the end steps of a load.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/params/OX_ChunkCodec.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "OrvexFrame/engine/OX_PatchEnvironment.h"
#include "OrvexFrame/params/OX_PatchLineReader.h"
#include "OrvexFrame/params/OX_PatchReport.h"
#include "OrvexFrame/params/OX_PatchTextCommon.h"
#include "OrvexFrame/engine/OX_PresetAdapter.h"
#include "OrvexFrame/script/OX_MachineCompiler.h"
#include "OrvexFrame/script/ParamKeyWords.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "OrvexFrame/std/OX_StringUtils.h"

using namespace OX_PatchText;

namespace {

// Turns a patch text into parameter values of a manager. Each setStateInfo call builds one
// OX_PatchLoad, whose run saves the manager's state, reads the quoted metadata, decodes the binary
// section, walks the lines, then applies defaults and restores what it saved. The binary section
// comes before the lines because complex parameters refer to its records by number. Header lines
// fill the source maps, the current module and the defaults mode that later parameter lines depend
// on, so their order in the text matters. Loads may nest, and the manager's stateInfoLevel picks
// the binary buffer of each. The free functions at the end examine a text's binary data without
// loading it.
constexpr int32_t kMaxLevel = 7;
// Source and via maps are capped: a patch names at most this many sources
// (the usage words know 64); later ones map to none.
constexpr int32_t kMaxMapEntries = 1024;
// Written behind a decoded section and compared in finish, to notice writes that ran past the
// section's end.
const char kGuard[] = "DEADBEEF_HERE";
// sizeof counts the closing zero too, so this is 14 bytes.
constexpr int32_t kGuardBytes = static_cast<int32_t>(sizeof kGuard);
// Bytes left between the section's end and the guard: a section of 100 bytes has its guard at
// offset 104 and needs a buffer of 118.
constexpr int32_t kGuardGap = 4;

// The metadata entries by key, in the order the end of the block is found
// by, with their text buffer (1..7) and the cut of the older forms.
struct MetaKey {
    const char* key;
    int32_t buffer;
    int32_t legacyCapacity;  // 0: not converted
};
// The buffer number, not the place in this table, indexes the arrays of found values. No entry
// uses number 0, so slot 0 of those arrays stays unset.
constexpr MetaKey kMetaKeys[] = {
    {"Bank:", 7, 128},  {"Author:", 1, 128},    {"Description:", 2, 512}, {"Usage:", 3, 512},
    {"Categories:", 4, 0}, {"Features:", 5, 0}, {"Character:", 6, 0},
};

// Offsets into the patch text itself, not into a copy. The length counts raw characters, with
// backslashes still in place.
struct MetaValue {
    bool found = false;
    int32_t start = 0;
    int32_t length = 0;
    int32_t end = 0;  // after the closing quote
};

// The first occurrence of `needle` in text[from, length); -1 when absent.
int32_t findIn(const char* text, int32_t length, int32_t from, const char* needle) {
    const size_t n = std::strlen(needle);
    if (from < 0) from = 0;
    // An empty needle counts as absent; std::search would report a hit at the start. The length
    // test also keeps the search off texts shorter than the needle.
    if (n == 0 || from >= length || static_cast<size_t>(length - from) < n) return -1;
    const char* end = text + length;
    const char* hit = std::search(text + from, end, needle, needle + n);
    return hit == end ? -1 : static_cast<int32_t>(hit - text);
}

// A value is the single-quoted text after the key, with blanks or control characters allowed
// between them. A key without an opening or a closing quote is reported as not found.
MetaValue findMetaValue(const char* text, int32_t length, int32_t from, const char* key) {
    MetaValue v;
    const int32_t at = findIn(text, length, from, key);
    if (at < 0) return v;
    int32_t q = at + static_cast<int32_t>(std::strlen(key));
    while (q < length && static_cast<uint8_t>(text[q]) <= 32) ++q;
    if (q >= length || text[q] != '\'') return v;
    const int32_t start = q + 1;
    // The scan steps over a backslash together with the character after it, so an escaped quote
    // does not close the value: for 'a\'b' the length is 4.
    int32_t r = start;
    while (r < length && text[r] != '\'') r += text[r] == '\\' ? 2 : 1;
    // A backslash as the very last character moves r one past the length, so the test has to be >=
    // and not ==.
    if (r >= length) return v;
    v.found = true;
    v.start = start;
    v.length = r - start;
    v.end = r + 1;
    return v;
}

// Equality ignoring blanks and the case of A..Z.
bool looseEquals(const char* a, const char* b) {
    for (;;) {
        while (*a == ' ' || *a == '\t') ++a;
        while (*b == ' ' || *b == '\t') ++b;
        // Blanks were skipped just before this test, so trailing ones do not count either: "Env 1
        // " equals "env1".
        if (!*a || !*b) return !*a && !*b;
        if (OX_STD::toUpperAscii(*a) != OX_STD::toUpperAscii(*b)) return false;
        ++a;
        ++b;
    }
}

// Ignores case but, unlike looseEquals, lets blanks count. The casts to unsigned char are needed
// because std::tolower is undefined for negative char values.
bool lowerEquals(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return !*a && !*b;
}

// Splits "module:parameter": every ':' among the first eight characters
// ends a name part; the parameter starts after the last of them.
bool splitReference(const char* value, std::string& module, std::string& parameter) {
    int32_t first = -1;
    int32_t last = -1;
    // Only positions 0 to 7 are looked at. "OSC1:Tune" gives OSC1 and Tune; "A:B:C" gives A and C,
    // dropping the middle part. A colon further back does not split, and the whole value becomes
    // the module name.
    for (int32_t i = 0; i < 8 && value[i]; ++i)
        if (value[i] == ':') {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) {
        module = value;
        parameter.clear();
        return false;
    }
    module.assign(value, static_cast<size_t>(first));
    parameter = value + last + 1;
    return true;
}

// The decimal count after a "$$$$" marker, read within the text; 0 when
// there is none, a number above any section when it overflows.
int64_t readCount(const char* text, int32_t length, int32_t at) {
    bool negative = false;
    if (at < length && text[at] == '-') {
        negative = true;
        ++at;
    }
    int64_t count = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) {
        count = count * 10 + (text[at] - '0');
        // Checked after every digit, so the 64-bit sum cannot overflow however long the digit run
        // is. 2147483648 comes back as one above INT32_MAX, and a negative number of that size as
        // -1.
        if (count > INT32_MAX) return negative ? -1 : int64_t{INT32_MAX} + 1;
    }
    return negative ? -count : count;
}

// Whether a module accepts a "#cm" name of a module preset: its short name
// begins with the name ("ENV" fits "ENV2"), or the module says so itself.
bool acceptsShortName(OX_AudioObject* object, const char* name) {
    if (!object) return false;
    const size_t n = std::strlen(name);
    // An empty name would fit every module, since zero characters compare equal; readLines drops
    // lines with an empty value before they get this far.
    return std::strncmp(object->getShortId(), name, n) == 0 || object->matchesShortName(name);
}

// Whether a "$$$$" marker with its count stands in the text's lines, and
// whether a whole check line ("=", digits, a line break) follows the last
// one. Shared by the reader and the check that runs before it.
struct SectionMarks {
    bool marked = false;
    bool checkLine = false;
};

// Looks only at the form of the text and decodes nothing. Both marks can therefore be true for a
// section that fails to decode, which is how a damaged section is told from one that was cut
// short.
SectionMarks findSectionMarks(const char* text, int32_t textLength, int32_t lineStart) {
    SectionMarks marks;
    // A section's marker is followed by its byte count; the section ends
    // with its check line.
    int32_t lastMarker = -1;
    // Four dollar signs without a digit behind them are no section marker here, so the same
    // characters inside an ordinary value do not count.
    for (int32_t i = findIn(text, textLength, lineStart, "$$$$"); i >= 0; i = findIn(text, textLength, i + 4, "$$$$"))
        if (i + 4 < textLength && text[i + 4] >= '0' && text[i + 4] <= '9') lastMarker = i;
    marks.marked = lastMarker >= 0;
    // A whole check line ends with a line break: digits that run to the end
    // of the text were cut.
    for (int32_t i = lastMarker; marks.marked && (i = findIn(text, textLength, i + 1, "=")) >= 0;) {
        // Each '=' behind the last marker is tried in turn. The loop advances in its condition, so
        // continue goes on to the next '='.
        int32_t d = i + 1;
        while (d < textLength && (text[d] == ' ' || text[d] == '\t')) ++d;
        if (d >= textLength || text[d] < '0' || text[d] > '9') continue;
        while (d < textLength && text[d] >= '0' && text[d] <= '9') ++d;
        // "= 1234" with a line break counts, while "= 1234" at the very end of the text does not.
        if (d < textLength && (text[d] == '\n' || text[d] == '\r')) marks.checkLine = true;
    }
    return marks;
}

// The markers whose section is tried, latest first: every one in the text
// but its last 50 characters. Calls `tryOne(at, count)` with the count's
// position and the count until it answers true; answers whether one did.
template <class Try>
bool tryMarkedSections(const char* text, int32_t textLength, int32_t lineStart, Try&& tryOne) {
    // Too short for any marker to lie before the last 50 characters; this also keeps scanEnd above
    // lineStart.
    if (textLength - lineStart < 51) return false;
    std::vector<int32_t> markers;
    // A marker must lie wholly before this point: in a text of 200 characters it starts at 146 at
    // the latest.
    const int32_t scanEnd = textLength - 50;
    for (int32_t i = findIn(text, scanEnd, lineStart, "$$$$"); i >= 0; i = findIn(text, scanEnd, i + 4, "$$$$"))
        markers.push_back(i);
    // The decrement inside the condition lets an unsigned index run down to 0 without wrapping.
    for (size_t k = markers.size(); k-- > 0;) {
        const int32_t at = markers[k] + 4;
        const int64_t count64 = readCount(text, textLength, at);
        // Clamped before narrowing to 32 bits, so an oversized count stays large and every
        // negative one becomes -1. Neither can wrap into a plausible size.
        const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(count64, -1, INT32_MAX));
        if (tryOne(at, count)) return true;
    }
    return false;
}

}  // namespace

// One call of setStateInfo.
class OX_PatchLoad {
public:
    // Keeps the text pointer without copying, so the text has to outlive run.
    OX_PatchLoad(OX_ParaMan& manager, const char* text, int32_t length, OX_StateLoadMode mode)
        : m(manager), text(text), length(length), mode(mode) {}

    void run();

private:
    void start();
    void readMetadata();
    void findAdapterFromHeader();
    void locateBinaryData();
    void readLines();
    bool handleLine(const char* key, const char* value);
    bool selectModule(const char* name);
    bool setParameterLine(const char* key, const char* value);
    void applyValue(int32_t index, const char* value);
    void setNumeric(int32_t index, float value);
    void optionLine(const char* key, const char* value);
    int32_t resolveSource(const char* name);
    int32_t resolveVia(const char* name);
    void markAllPending(bool on);
    void finish();
    OX_PresetAdapter* findAdapter(const char* name);
    // The render's rate for the change hooks.
    float sampleRate() const;
    // The buffer of this load's binary data: its level's, or its own when it
    // shares level 7 with the load it is nested in.
    uint8_t* binaryBuffer(int64_t bytes);

    OX_ParaMan& m;
    // Set at the start of run and possibly still null afterwards, which is why its uses test it.
    OX_EngineServices* engine = nullptr;
    const char* text;
    int32_t length;
    OX_StateLoadMode mode;

    // Number of the manager's binary buffer for this load, from 1 to 7.
    int32_t level = 1;
    bool sharedLevel = false;
    std::vector<uint8_t> ownBinary;
    // The manager's level before this load; -1 means that no load surrounds it.
    int32_t previousLevel = -1;
    int32_t savedParsePosition = 0;
    int32_t savedCurrentModule = -1;
    // Parameters with one of these flags ignore their line. start chooses the set by load mode.
    uint32_t skipMask = ParamInfo::kFlagsNeverSaved;
    // 0: undecided. 1: parameters that the patch does not name get their default value in finish.
    // 2: they keep the value they have.
    int32_t defaultsMode = 0;
    // Offset just behind the metadata block, 0 without one. It is also the base from which the
    // alignment of the older records is counted.
    int32_t lineStart = 0;
    // Indexed by text buffer number, 1 to 7.
    bool metaFound[8] = {};
    char product[33] = {};

    // Turns the source number used in the patch into the number in the manager's own list. The Nth
    // "#ms" line fills entry N-1.
    std::vector<int32_t> sourceMap;
    bool haveSourceMap = false;
    // May exceed the size of the map, which is capped, so lookups have to test both.
    int32_t declaredSources = 0;  // N
    int32_t sourceIndex = 0;
    // As sourceMap, but for positions in the list of via sources, filled by "#mv" lines.
    std::vector<int32_t> viaMap;
    bool haveViaMap = false;
    int32_t declaredVias = 0;  // Nv
    int32_t viaIndex = 0;

    // -1 before the first section and inside an unknown one; parameter lines then match nothing.
    int32_t currentModule = -1;
    // Table index of the last parameter that a line matched; the next search starts behind it.
    int32_t lastMatch = -1;
    int32_t patchVersion = 0;
    int32_t revision = -1;
    OX_PresetAdapter* adapter = nullptr;
    // Decided anew by the adapter at each "#cm" line of a full load.
    bool translateKeys = false;
    // Created by the first script block and reused by later ones. finish prints its variables and
    // destroys it.
    std::unique_ptr<OX_MachineCompiler> machine;

    // Points into the manager's buffer for this level or into ownBinary. It is not const because
    // findComplexChunk converts records in place.
    uint8_t* binary = nullptr;
    int32_t binaryLength = 0;
    // True only for a marked section that decoded. Records of the older form set binary but leave
    // this false, so finish does not look for a guard behind them.
    bool sectionDecoded = false;
    bool sectionMarked = false;  // a "$$$$" marker stands after the lines' start
    bool checkLine = false;      // and after the last one, a check line ("=" and digits)
    int32_t sectionBytes = 0;
    int32_t missingRecords = 0;  // record lines whose record was not there

    // What the load could not use, for the caller's report (outermost loads
    // only; null when nobody asked).
    OX_PatchReport* report = nullptr;
    int32_t lineNumber = 0;
    const char* lineKey = "";
    std::string sectionName;
    bool unknownSection = false;
};

uint8_t* OX_PatchLoad::binaryBuffer(int64_t bytes) {
    if (!sharedLevel) return m.reserveBinaryBuffer(level, bytes);
    if (bytes < 0 || bytes > INT32_MAX) return nullptr;
    // Resizing can move the storage. That is harmless because binary is set only after a buffer
    // has been filled, and no further buffer is requested after that.
    ownBinary.resize(static_cast<size_t>(bytes));
    return ownBinary.data();
}

float OX_PatchLoad::sampleRate() const {
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    return globals ? globals->sampleRate : OX_ParameterInterface::kFallbackSampleRate;
}

OX_PresetAdapter* OX_PatchLoad::findAdapter(const char* name) {
    OX_PatchEnvironment* environment = m.patchEnvironment;
    return environment ? environment->findPresetAdapter(name) : nullptr;
}

// The mark means that no line has dealt with this parameter yet. applyValue removes it, and finish
// gives the default to those that still carry it.
void OX_PatchLoad::markAllPending(bool on) {
    OX_ParameterTable* t = m.table;
    if (!t) return;
    for (int32_t g = 0; g < t->count; ++g) {
        if (on)
            t->infos[g].flags |= ParamInfo::kFlagMarked;
        else
            t->infos[g].flags &= ~ParamInfo::kFlagMarked;
    }
}

void OX_PatchLoad::run() {
    engine = m.getEngine();
    // Has to be read before start, which raises stateInfoLevel to at least 1; after that the test
    // could not recognise an outermost load.
    report = m.stateInfoLevel < 0 ? m.patchReport : nullptr;
    // A null text or a negative length becomes an empty load, which still goes through start and
    // finish.
    if (!text || length < 0) length = 0;
    if (!text) text = "";
    // The reader never looks beyond the first zero byte of the text part,
    // nor beyond `length`.
    start();
    if (mode != OX_StateLoadMode::ModulePreset) {
        readMetadata();
        // Comes before any line is read, so that defaults loaded by an adapter are in place when
        // the patch's own values overwrite them.
        if (m.selectedModule == 0) findAdapterFromHeader();
    }

    // Setup.
    currentModule = -1;
    OX_ParameterTable* t = m.table;
    if (t) {
        const int32_t named = m.getParameterOffset() + m.getCoreIndex(OX_ParaMan::kCorePatchNamed);
        // Assumes a named patch; a later "#patchname=no" line sets it back to 0.
        if (named < t->count) m.setParameterValue(named, true, 1.0f, sampleRate());
    }
    m.parsePosition = 0;
    // Loading into a single module leaves parameters the text does not mention alone, unless a
    // "#defaults=yes" line asks otherwise.
    if (m.selectedModule != 0 || mode == OX_StateLoadMode::ModulePreset) defaultsMode = 2;

    locateBinaryData();
    readLines();
    finish();
}

void OX_PatchLoad::start() {
    m.loadInProgress = 1;
    skipMask = mode == OX_StateLoadMode::ModulePreset ? ParamInfo::kFlagNotSaved : ParamInfo::kFlagsNeverSaved;
    if (mode != OX_StateLoadMode::ModulePreset) m.outdated = 0.0f;

    // Saved so that finish can hand a surrounding load its own position and module back.
    savedParsePosition = m.parsePosition;
    savedCurrentModule = m.currentModule;
    previousLevel = m.stateInfoLevel;
    if (previousLevel > kMaxLevel - 1) {
        OX_STD::print("stateInfoLevel exceeds limit");
        level = kMaxLevel;
        // The outer load may still read records from the level 7 buffer, so binaryBuffer gives
        // this load a vector of its own.
        sharedLevel = true;
    } else if (previousLevel < -1) {
        // Never the writer's buffer (level 0).
        OX_STD::print("stateInfoLevel negative");
        level = 1;
    } else {
        // Levels -1 and 0 both lead to 1, level 3 leads to 4 and level 6 to 7.
        level = (previousLevel < 0 ? 0 : previousLevel) + 1;
    }
    m.stateInfoLevel = level;

    if (mode != OX_StateLoadMode::ModulePreset) {
        m.midiA[0] = 0;
        m.midiP[0] = 0;
        if (OX_ParameterTable* t = m.table) {
            // The count can be -1, the value finish stores after a full load, so it is clamped
            // before it is used as a loop bound.
            const int32_t active = std::clamp(t->activeRampCount, 0, m.countedSmoothed);
            for (int32_t a = 0; a < active; ++a) {
                const int32_t r = t->activeRamps[a];
                if (r >= 0 && r < m.countedSmoothed) t->smoothing[r].stepsLeft = 0;
            }
            // Stops ramps that the active list did not name, which matters when the count was -1
            // and the list was not walked at all.
            for (int32_t r = 0; r < m.countedSmoothed; ++r)
                if (t->smoothing[r].stepsLeft > 0) t->smoothing[r].stepsLeft = 0;
            t->activeRampCount = 0;
        }
    }
    // Sent before any value of the patch is set. finish sends the same message again, with the
    // revision and the load mode.
    m.send(0, kMsgPatchRead, 0, nullptr);

    const OX_ProcessDescription* description = engine ? engine->getProcessDescription() : nullptr;
    if (description) firstName(product, description->productName, sizeof description->productName);
}

void OX_PatchLoad::readMetadata() {
    // Ends at the first zero byte, because in the older form binary records follow it and must not
    // be searched as text.
    const int32_t textLength = static_cast<int32_t>(strnlen(text, static_cast<size_t>(length)));
    int32_t codePage = 0;
    // The capital M marks text that needs no conversion. Any other beginning gets the older
    // entries converted, with code page 1 for the lower-case form and 0 otherwise.
    const bool current = std::strncmp(text, "/*@Meta", 7) == 0;
    if (std::strncmp(text, "/*@meta", 7) == 0) codePage = 1;

    int32_t metaAt = findIn(text, textLength, 0, "@Meta");
    if (metaAt < 0) metaAt = findIn(text, textLength, 0, "@meta");
    MetaValue values[8];
    int32_t lastEnd = -1;
    if (metaAt >= 0) {
        for (const MetaKey& k : kMetaKeys) {
            values[k.buffer] = findMetaValue(text, textLength, metaAt, k.key);
            if (values[k.buffer].found) {
                metaFound[k.buffer] = true;
                // Takes the furthest end, so the order in which the entries stand in the text does
                // not matter.
                lastEnd = std::max(lastEnd, values[k.buffer].end);
            }
        }
    }

    // A load into a single module leaves the text buffers alone, but the values were still
    // searched because lineStart depends on their end.
    if (m.selectedModule == 0) {
        // One byte more than the raw length, for the closing zero. An entry that is not in the
        // text asks for 0.
        auto entrySize = [&](int32_t n) { return values[n].found ? values[n].length + 1 : 0; };
        m.reserveBuffers(entrySize(1), entrySize(2), entrySize(3), entrySize(4), entrySize(5), entrySize(6),
                         entrySize(7));
        for (const MetaKey& k : kMetaKeys) {
            char* field = m.getTextBuffer(k.buffer);
            const int32_t capacity = m.getTextBufferCapacity(k.buffer);
            if (!field || capacity <= 0) continue;
            // Emptied before the test for a found value, so an entry absent from this patch does
            // not keep the previous patch's text.
            field[0] = 0;
            const MetaValue& v = values[k.buffer];
            if (!v.found) continue;
            // Leaves room for the zero: with a capacity of 128, a value of 200 characters is cut
            // to 127.
            const int32_t n = std::min(v.length, capacity - 1);
            std::memcpy(field, text + v.start, static_cast<size_t>(n));
            field[n] = 0;
            // Works on the copy, since the patch text is const and v.length counts the escaped
            // form. The conversion comes afterwards and sees plain characters.
            OX_STD::unescapeInPlace(field);
            if (!current && k.legacyCapacity > 0)
                OX_ParaMan::convertToUtf8InPlace(field, std::min(k.legacyCapacity, capacity), codePage);
        }
    }

    if (lastEnd >= 0) {
        const int32_t close = findIn(text, textLength, lastEnd, "*/");
        lineStart = close >= 0 ? close + 2 : lastEnd;
    }
}

void OX_PatchLoad::findAdapterFromHeader() {
    const int32_t textLength = static_cast<int32_t>(strnlen(text, static_cast<size_t>(length)));
    const int32_t at = findIn(text, textLength, lineStart, "#OX=");
    if (at < 0) return;
    char name[33];
    int32_t n = 0;
    // Takes up to 32 characters and stops at the first control character, such as the line break.
    // Blanks belong to the name.
    for (int32_t i = at + 4; i < textLength && n < 32 && static_cast<uint8_t>(text[i]) >= 32; ++i) name[n++] = text[i];
    name[n] = 0;
    if (report) report->product = name;
    if (std::strcmp(name, product) == 0) return;
    OX_STD::print("seeking for a PresetAdapter for '%s'", name);
    adapter = findAdapter(name);
    // Without an adapter the load goes on, with section names and keys taken as they stand.
    if (!adapter) {
        if (report) report->foreignProduct = true;
        return;
    }
    OX_STD::print("FOUND IT");
    adapter->prepare();
    if (!adapter->loadDefaults()) {
        OX_STD::print("no defaults");
        // Prevents the first "#cm" line from choosing mode 1, so parameters that the patch does
        // not name keep their values.
        defaultsMode = 2;
    }
}

void OX_PatchLoad::locateBinaryData() {
    const int32_t textLength = static_cast<int32_t>(strnlen(text, static_cast<size_t>(length)));
    const SectionMarks marks = findSectionMarks(text, textLength, lineStart);
    sectionMarked = marks.marked;
    checkLine = marks.checkLine;
    // The last section that decodes wins.
    sectionDecoded = tryMarkedSections(text, textLength, lineStart, [&](int32_t at, int32_t count) {
        // Answering false from here on does not end the search; tryMarkedSections goes on to the
        // marker before this one.
        if (count <= 0) {
            OX_PatchText::say("couldn't determine max size of compressed binary chunk.../n");
            return false;
        }
        if (count > kMaxBinaryBytes) {
            OX_PatchText::say("Horribly big number for binary chunk: %d/n", count);
            return false;
        }
        // Added up in 64 bits, so that a count near the 32-bit limit cannot wrap to a small buffer
        // size.
        uint8_t* buffer = binaryBuffer(int64_t{count} + kGuardGap + kGuardBytes);
        if (!buffer) return false;
        // Placed before decoding, so that a decoder writing too far changes it.
        std::memcpy(buffer + count + kGuardGap, kGuard, static_cast<size_t>(kGuardBytes));
        if (!OX_ChunkCodec::decode(buffer, text + at, textLength - at, count)) return false;
        // Set only after a successful decode; a rejected section leaves binary null for the older
        // form below.
        binary = buffer;
        binaryLength = count;
        sectionBytes = count;
        return true;
    });
    if (sectionDecoded) return;

    // The older form: the records follow the text's zero at the next
    // multiple of 4 counted from the start of the lines.
    const int32_t offset = lineStart + ((textLength - lineStart + 1 + 3) & ~3);
    // With lines starting at 10 and the zero at 30, the distance 21 rounds up to 24 and the
    // records start at 34. With the zero at 33 they also start at 34, directly behind it.
    const int32_t available = length - offset;
    if (available <= 0) return;
    uint8_t* buffer = binaryBuffer(available);
    if (!buffer) return;
    // Copied because findComplexChunk may swap bytes in place, which the caller's const text must
    // not undergo.
    std::memcpy(buffer, text + offset, static_cast<size_t>(available));
    binary = buffer;
    binaryLength = available;
}

void OX_PatchLoad::readLines() {
    OX_PatchLineReader reader(text, length, lineStart);
    for (;;) {
        const OX_PatchLineReader::Item item = reader.next();
        m.parsePosition = reader.position();
        if (item == OX_PatchLineReader::Item::kEnd) break;
        if (item == OX_PatchLineReader::Item::kScript) {
            const int32_t at = reader.position();
            OX_PatchText::say("start Compile in line %d\n", reader.lineNumber());
            ParamKeyWords* keyWords = m.getKeyWords();
            // Without key words the script cannot be compiled, and reading stops here for all
            // later lines too.
            if (!keyWords) break;
            if (!machine) machine = std::make_unique<OX_MachineCompiler>(keyWords);
            const int32_t remaining = reader.length() - (at + 1);
            int32_t used = machine->compileAndRun(text + at + 1, reader.lineNumber(), remaining);
            // A used count outside the remaining text is taken as all of it, so the reader can
            // neither move backwards nor leave the text.
            if (used < 0 || used > remaining) used = remaining;
            reader.setPosition(at + 1 + used);
            // The script may span several lines, so the reader takes over the machine's line count
            // to keep later line numbers right.
            reader.setLineNumber(machine->getLine());
            continue;
        }
        // Lines without '=' or with an empty value end here, so the handlers can rely on at least
        // one character of value.
        if (!reader.hasEquals() || reader.value()[0] == 0) continue;
        lineNumber = reader.itemLineNumber();
        lineKey = reader.key();
        // Only a "#cm" line in a load into a single module can answer false. It ends the lines,
        // not the load: finish still runs.
        if (!handleLine(reader.key(), reader.value())) break;
    }
}

bool OX_PatchLoad::handleLine(const char* key, const char* value) {
    // A '#' key that matches none of these names falls through and is tried as a parameter of the
    // current module.
    if (key[0] == '#') {
        if (!std::strcmp(key, "#OX")) {
            OX_STD::print("Preset from '%s'", value);
            // For a single module the origin of the text is irrelevant and no adapter is used.
            if (m.selectedModule != 0) return true;
            if (std::strcmp(value, product) != 0) {
                OX_STD::print("seeking for a PresetAdapter for '%s'", value);
                adapter = findAdapter(value);
                if (adapter) {
                    OX_STD::print("FOUND IT");
                    adapter->prepare();
                }
            }
            return true;
        }
        if (!std::strcmp(key, "#nm")) {
            int32_t n = 0;
            OX_STD::SScanf(value, "%d", &n);
            // A count that is negative or cannot be read becomes 0, and then no map is made.
            declaredSources = n > 0 ? n : 0;
            if (declaredSources != 0) {
                if (declaredSources > kMaxMapEntries)
                    OX_STD::print("ALERT! #nm=%d: sources after the first %d map to none", declaredSources,
                                  kMaxMapEntries);
                // Entries start at 0, so a source without its own "#ms" line maps to source 0. A
                // count of 2000 still allocates only 1024 entries.
                sourceMap.assign(static_cast<size_t>(std::min(declaredSources, kMaxMapEntries)), 0);
                haveSourceMap = true;
            }
            // If no adapter has been set by then, a count of exactly 13 is taken as the sign of
            // another product's patch, but only when this one product is running.
            if (!adapter && declaredSources == 13 && std::strcmp(product, "GravelleVA") == 0) {
                adapter = findAdapter("Lorvek");
                OX_PatchText::say("importing Lorvek preset into GravelleVA\n");
                if (adapter) {
                    OX_STD::print("FOUND IT");
                    adapter->prepare();
                    if (!adapter->loadDefaults()) {
                        OX_STD::print("no defaults");
                        defaultsMode = 2;
                    }
                }
            }
            return true;
        }
        if (!std::strcmp(key, "#nv")) {
            int32_t n = 0;
            OX_STD::SScanf(value, "%d", &n);
            declaredVias = n > 0 ? n : 0;
            if (declaredVias != 0) {
                if (declaredVias > kMaxMapEntries)
                    OX_STD::print("ALERT! #nv=%d: via sources after the first %d map to none", declaredVias,
                                  kMaxMapEntries);
                // Same rules as for "#nm": entries start at 0, and the size is capped while
                // declaredVias keeps the full number.
                viaMap.assign(static_cast<size_t>(std::min(declaredVias, kMaxMapEntries)), 0);
                haveViaMap = true;
            }
            return true;
        }
        if (!std::strcmp(key, "#ms")) {
            if (sourceIndex < declaredSources && static_cast<size_t>(sourceIndex) < sourceMap.size())
                sourceMap[static_cast<size_t>(sourceIndex)] = resolveSource(value);
            // Counts lines that were not stored as well, because the position among the "#ms"
            // lines is the number: the third line describes source 2.
            ++sourceIndex;
            return true;
        }
        if (!std::strcmp(key, "#mv")) {
            if (viaIndex < declaredVias && static_cast<size_t>(viaIndex) < viaMap.size())
                viaMap[static_cast<size_t>(viaIndex)] = resolveVia(value);
            ++viaIndex;
            return true;
        }
        if (!std::strcmp(key, "#defaults")) {
            if (!std::strcmp(value, "no")) {
                // Takes back marks already set, so that finish finds nothing to reset.
                if (defaultsMode == 1) markAllPending(false);
                defaultsMode = 2;
            } else if (!std::strcmp(value, "yes")) {
                // A repeated "yes" must not mark again: parameters whose lines were already read
                // would fall back to their defaults in finish.
                if (defaultsMode != 1) markAllPending(true);
                defaultsMode = 1;
            }
            return true;
        }
        if (!std::strcmp(key, "#Vers")) {
            int32_t version = 0;
            // Read as hexadecimal: "10" means 16. The adapter is told even a 0, but patchVersion
            // changes only for other values.
            OX_STD::SScanf(value, "%X", &version);
            if (adapter) adapter->setVersion(version);
            if (version != 0) patchVersion = version;
            return true;
        }
        if (!std::strcmp(key, "#patchname")) {
            OX_ParameterTable* t = m.table;
            const int32_t named = m.getParameterOffset() + m.getCoreIndex(OX_ParaMan::kCorePatchNamed);
            if (t && named < t->count) {
                if (!std::strcmp(value, "no")) m.setParameterValue(named, true, 0.0f, sampleRate());
                if (!std::strcmp(value, "yes")) m.setParameterValue(named, true, 1.0f, sampleRate());
            }
            return true;
        }
        if (!std::strcmp(key, "#lock")) {
            // Locks are taken over only when a saved state is restored; in other modes the line is
            // accepted and ignored.
            if (mode != OX_StateLoadMode::Restore) return true;
            std::string moduleName, parameterName;
            splitReference(value, moduleName, parameterName);
            ParamInfo* info = engine ? engine->findParameter(moduleName.c_str(), parameterName.c_str()) : nullptr;
            if (info) {
                info->flags |= ParamInfo::kFlagLocked;
            } else {
                // The rest of the patch still loads.
                OX_PatchText::say("#lock, no Param found : '%s:%s'\n", moduleName.c_str(), parameterName.c_str());
            }
            return true;
        }
        if (!std::strcmp(key, "#cm")) {
            const bool goOn = selectModule(value);
            if (report) {
                sectionName = value;
                // Also true when a load into a single module refuses the section, so that section
                // appears in the report as well.
                unknownSection = currentModule < 0;
                if (unknownSection)
                    report->add(OX_PatchReport::Kind::kUnknownSection, lineNumber, sectionName, "", "");
                else
                    ++report->sections;
            }
            return goOn;
        }
    }
    if (setParameterLine(key, value)) {
        // Counts lines whose key was recognised, including those whose value applyValue then
        // refuses, for example because of a lock.
        if (report) ++report->values;
        return true;
    }
    optionLine(key, value);
    // Header lines and options are no parameters: only keys are reported.
    if (report && key[0] != '#' && key[0] != '!') {
        // The unknown section already has an entry from its "#cm" line, so its keys are added to
        // that one instead of filling the report line by line.
        if (unknownSection)
            report->addToSection();
        else
            report->add(currentModule < 0 ? OX_PatchReport::Kind::kOutsideSection : OX_PatchReport::Kind::kUnknownKey,
                        lineNumber, sectionName, key, value);
    }
    return true;
}

bool OX_PatchLoad::selectModule(const char* value) {
    // Cleared first, so that the lines of an unknown section are not applied to the module before
    // it.
    currentModule = -1;
    m.currentModule = -1;
    const int32_t numModules = engine ? engine->getNumModules() : 0;
    const int32_t selected = m.selectedModule;
    if (selected == 0) {
        // The decision for defaults falls at the first section. A "#defaults=no" above it
        // therefore still wins, and the marks are in place before any parameter line can clear
        // one.
        if (defaultsMode == 0) {
            defaultsMode = 1;
            markAllPending(true);
        }
        const char* name = value;
        // Two alternative spellings are replaced before both the adapter and the lookup see the
        // name.
        if (!std::strcmp(name, "COsc1")) name = "OSC1";
        if (!std::strcmp(name, "COsc2")) name = "OSC2";
        translateKeys = adapter ? adapter->beginModule(name) : false;
        const OX_ModuleTableEntry* match = engine ? engine->findModuleInfo(name) : nullptr;
        // Finds the index belonging to the matched table entry. In a full load an unknown name
        // leaves -1 and the load continues, skipping that section's parameters.
        for (int32_t i = 0; match && i < numModules; ++i)
            if (engine->getModuleTableEntry(i) == match) {
                currentModule = i;
                break;
            }
    } else {
        OX_AudioObject* selectedObject = engine ? engine->getModuleObject(selected) : nullptr;
        // The selected module is tried first, so a preset saved from one module can be loaded into
        // another of the same kind.
        if (acceptsShortName(selectedObject, value)) {
            currentModule = selected;
        } else {
            int32_t found = -1;
            const OX_ModuleTableEntry* match = engine ? engine->findModuleInfo(value) : nullptr;
            for (int32_t i = 0; i < numModules && found < 0; ++i) {
                OX_AudioObject* object = engine->getModuleObject(i);
                if ((match && engine->getModuleTableEntry(i) == match) || acceptsShortName(object, value))
                    found = i;
            }
            OX_AudioObject* object = found >= 0 ? engine->getModuleObject(found) : nullptr;
            // Limits the walk up the parents, so a ring in the parent links cannot keep it going
            // for ever.
            int32_t steps = numModules + 1;
            for (OX_AudioObject* o = object; o && steps-- > 0; o = o->getParentObject())
                if (o->getObjectId() == selected) {
                    // A section is accepted when the selected module is the found module itself or
                    // one of its ancestors.
                    currentModule = found;
                    break;
                }
            // A section outside the selected module ends the reading of lines.
            if (currentModule < 0) return false;
        }
    }
    m.currentModule = currentModule;
    return true;
}

// Answers false when the key fits no parameter of the current module; handleLine then tries it as
// an option and may report it.
bool OX_PatchLoad::setParameterLine(const char* key, const char* value) {
    if (currentModule < 0 || !engine) return false;
    OX_ParameterTable* t = m.table;
    OX_AudioObject* module = engine->getModuleObject(currentModule);
    if (!t || !module) return false;
    const char* name = translateKeys && adapter ? adapter->translateKey(key) : key;
    // A null from the adapter means that the key has no counterpart, and it is treated like an
    // unknown one.
    if (!name) return false;
    const int32_t first = module->getParameterOffset();
    const int32_t count = module->countParameters(false);
    // Written as a subtraction because first + count could overflow. It also rejects a count
    // larger than the table.
    if (first < 0 || count <= 0 || first > t->count - count) return false;
    // Resumes after the last match, so a patch in table order costs one
    // comparison per line.
    const int32_t start = lastMatch >= first && lastMatch < first + count ? lastMatch + 1 - first : 0;
    // Each parameter is tried once, wrapping at the module's end. With first 40, count 10 and a
    // last match at 44, the order is 45 to 49 and then 40 to 44.
    for (int32_t step = 0; step < count; ++step) {
        const int32_t g = first + (start + step) % count;
        if (t->infos[g].matchesShortName(name)) {
            lastMatch = g;
            applyValue(g, value);
            return true;
        }
    }
    return false;
}

void OX_PatchLoad::setNumeric(int32_t index, float value) {
    const float current = m.getParameterValue(index, false);
    // An unchanged value causes neither a change hook nor a message to the host. NaN never
    // compares equal and is passed on.
    if (value == current && value == value) return;
    if (mode == OX_StateLoadMode::ModulePreset)
        m.setParam(index, true, value, sampleRate());
    else
        m.setParameterValue(index, true, value, sampleRate());
    if (engine) engine->callHost(OX_HostCode::kParameterChanged, index);
}

// Expects a table and a valid index, both of which setParameterLine has checked.
void OX_PatchLoad::applyValue(int32_t index, const char* value) {
    ParamInfo& p = m.table->infos[index];
    // Removed before any of the refusals below: a parameter named in the patch keeps its current
    // value if the line is refused, instead of being reset by finish.
    p.flags &= ~ParamInfo::kFlagMarked;
    // Locked and excluded parameters keep their value against a preset, but a restored state
    // overrides them.
    if ((p.flags & (ParamInfo::kFlagLocked | ParamInfo::kFlagExcluded)) && mode != OX_StateLoadMode::Restore) return;
    if ((p.flags2 & ParamInfo::kFlag2NoModulePreset) && m.selectedModule != 0) return;
    if (p.flags & skipMask) return;
    const int32_t kind = p.baseKind();
    switch (kind) {
        case ParamInfo::kInteger: {
            int32_t number = 0;
            if (value[0] == '\'') {
                const char* end = std::strchr(value + 1, '\'');
                // Without a closing quote the rest of the value is taken as the name.
                const std::string name(value + 1, end ? static_cast<size_t>(end - value - 1) : std::strlen(value + 1));
                const OX_String32* names = nullptr;
                const int32_t count = m.getValueStrings(index, &names);
                bool known = false;
                // The stored names are compared by bounded length, since one that fills its field
                // has no closing zero.
                for (int32_t k = 0; names && k < count; ++k)
                    if (strnlen(names[k], sizeof(OX_String32)) == name.size() &&
                        std::memcmp(names[k], name.data(), name.size()) == 0) {
                        // The names count up from the minimum: with a minimum of 1, the third name
                        // gives 3. An unknown name leaves 0, which is still set below.
                        number = static_cast<int32_t>(p.minValue) + k;
                        known = true;
                        break;
                    }
                if (!known && report)
                    report->add(OX_PatchReport::Kind::kUnknownValueName, lineNumber, sectionName, lineKey, value);
            } else {
                OX_STD::SScanf(value, "%d", &number);
            }
            // With a via map of 0, 3, 5 the number 2 becomes 5. Numbers outside the declared
            // range, or a patch without a map, give 0.
            if ((p.flags & ParamInfo::kFlagModSource) && (p.flags & ParamInfo::kFlagFilteredSources)) {
                // A via selector holds a position in the via list: only the
                // via map applies to it.
                if (haveViaMap && number >= 0 && number < declaredVias)
                    number = static_cast<size_t>(number) < viaMap.size() ? viaMap[static_cast<size_t>(number)] : 0;
                else
                    number = 0;
            } else if (p.flags & ParamInfo::kFlagModSource) {
                if (!haveSourceMap || number >= declaredSources) {
                    if (number > declaredSources) {
                        // A number behind the patch's own sources keeps its distance to the end of
                        // the list: with 13 declared and 20 here, 15 becomes 22. A result above
                        // the maximum becomes 0.
                        const int64_t moved = int64_t{number} - declaredSources + m.numSources;
                        if (moved > static_cast<int64_t>(p.maxValue)) {
                            number = 0;
                        } else {
                            number = static_cast<int32_t>(moved);
                            OX_STD::print("Param %s can exceed number of ModSources", p.longName);
                        }
                    }
                } else if (number >= 0) {
                    // Numbers within the declared count but behind the capped map give 0. Negative
                    // numbers do not get here and stay as they are.
                    number = static_cast<size_t>(number) < sourceMap.size() ? sourceMap[static_cast<size_t>(number)] : 0;
                }
            }
            // Only the manager's own Revision parameter counts, and values up to 100 leave
            // revision at -1, which finish sends as kNoRevision.
            if (number > 100 && std::strcmp(p.longName, "Revision") == 0 && currentModule == m.getObjectId()) {
                revision = number;
                m.outdated = number < 16619 ? 0.0f : 1.0f;
            }
            setNumeric(index, static_cast<float>(number));
            return;
        }
        case ParamInfo::kContinuous:
        case ParamInfo::kXYAxis: {
            float number = 0.0f;
            OX_STD::SScanf(value, "%f", &number);
            setNumeric(index, number);
            return;
        }
        case ParamInfo::kComplex: {
            const size_t n = std::strlen(value);
            // Needs both quotes and at least one character between them; a shorter value is tried
            // as a record number.
            if ((p.flags & ParamInfo::kFlagNamedValues) && (value[0] == '\'' || value[0] == '"') && n >= 3) {
                const std::string inner(value + 1, n - 2);
                OX_STD::print("k_VariableList '%s' - %d", inner.c_str(), static_cast<int32_t>(inner.size()));
                // The size passed includes the closing zero.
                m.setParameterValueComplex(index, inner.c_str(), static_cast<int32_t>(inner.size()) + 1);
                return;
            }
            // Stays -1 when the value holds no number, which is then reported as undefined rather
            // than read as record 0.
            int32_t record = -1;
            OX_STD::SScanf(value, "%d", &record);
            if (record < 0) {
                OX_STD::print("CHUNK INDEX UNDEFINED - '%s'", value);
                return;
            }
            int32_t dataLength = 0;
            // The result points into this load's binary buffer, so it is valid only as long as
            // that buffer is.
            const uint8_t* data = OX_ParaMan::findComplexChunk(binary, binaryLength, record, &dataLength,
                                                              (p.flags & ParamInfo::kFlagRawBytes) != 0);
            if (!data || dataLength <= 0) {
                OX_AudioObject* module = engine ? engine->getModuleObject(currentModule) : nullptr;
                OX_PatchText::say("CHUNK IS NULL - %s %s\n", module ? module->getName() : "", p.longName);
                // finish uses this count to tell the user that the text was cut short, even when
                // no marker is left in it.
                ++missingRecords;
                return;
            }
            m.setParameterValueComplex(index, data, dataLength);
            return;
        }
        case ParamInfo::kParamReference: {
            std::string moduleName, parameterName;
            const bool split = splitReference(value, moduleName, parameterName);
            if (moduleName == "none") {
                // -1 stands for no target.
                setNumeric(index, -1.0f);
                return;
            }
            // A reference without a colon or a parameter name, like one to an unknown target
            // below, leaves the old value in place.
            if (!split || parameterName.empty()) return;
            ParamInfo* target = engine ? engine->findParameter(moduleName.c_str(), parameterName.c_str()) : nullptr;
            if (target) setNumeric(index, static_cast<float>(target->ParamID));
            return;
        }
        default:
            return;  // meters and unknown kinds
    }
}

void OX_PatchLoad::optionLine(const char* key, const char* value) {
    // Options act only while the manager's presetLoadFlag is set.
    if (!m.presetLoadFlag || key[0] != '!') return;
    OX_PatchEnvironment* environment = m.patchEnvironment;
    auto command = [environment](int32_t code, int32_t v) {
        if (environment) environment->debugCommand(code, v);
    };
    auto number = [value](int32_t* out) {
        // The first character must be a digit, so negative numbers and leading blanks are refused
        // and no command is sent.
        if (value[0] < '0' || value[0] > '9') return false;
        return OX_STD::SScanf(value, "%d", out) == 1;
    };
    int32_t n = 0;
    if (!std::strcmp(key, "!EDITOR")) {
        if (!std::strcmp(value, "YES")) command(0, 1);
    } else if (!std::strcmp(key, "!EDITOR_WIDTH")) {
        if (number(&n)) command(7, n);
    } else if (!std::strcmp(key, "!EDITOR_HEIGHT")) {
        if (number(&n)) command(8, n);
    } else if (!std::strcmp(key, "!MIDI_LATENCY_OFFSET")) {
        // Only the exact value NO sends 1; everything else sends 0.
        command(6, std::strcmp(value, "NO") == 0 ? 1 : 0);
    } else if (!std::strcmp(key, "!DEBUG_SOME_MIDI_NOTE_CASES")) {
        if (!std::strcmp(value, "YES")) command(5, 1);
    } else if (!std::strcmp(key, "!PRINT_PUBLIC_PARAMS")) {
        if (!std::strcmp(value, "YES")) command(2, 1);
    } else if (!std::strcmp(key, "!PRINT_BINARY_STATE")) {
        if (!std::strcmp(value, "YES")) command(3, 1);
    } else if (!std::strcmp(key, "!SMOOTH_MIDI_CTRLS")) {
        // Any other word sends nothing and leaves the setting as it is.
        if (!std::strcmp(value, "OFF")) command(4, 0);
        if (!std::strcmp(value, "LIGHT")) command(4, 1);
        if (!std::strcmp(value, "SMOOTH")) command(4, 2);
    }
}

// Tries three passes, each more tolerant: the name as written, its counterpart from the table of
// older names, and finally a substitute. The result is an index into the manager's source list,
// with 0 when nothing fits.
int32_t OX_PatchLoad::resolveSource(const char* rawName) {
    const int32_t count = m.numSources;
    const OX_ModSourceName* names = m.sourceNames;
    if (!names) return 0;
    char name[256];
    OX_STD::snprintf(name, sizeof name, "%s", rawName);
    auto sourceName = [names](int32_t s, char (&out)[33]) { firstName(out, names[s].name, sizeof names[s].name); };
    char candidate[33];
    for (int32_t s = 0; s < count; ++s) {
        sourceName(s, candidate);
        if (lowerEquals(name, candidate)) return s;
    }
    // Older names of the sources.
    std::string renamed;
    for (const char* c = name; *c; ++c)
        if (*c != ' ' && *c != '\t') renamed += *c;
    static const char* const kPairs[][2] = {
        {"ArpModulator", "ArpMod"}, {"Pressure", "ATouch"},     {"KeyFollow", "KeyFol"},  {"Voice", "StackVoice"},
        {"ADSR1", "Env1"},          {"ADSR2", "Env2"},           {"ADSR3", "Env3"},        {"ADSR4", "Env4"},
        {"BreathCtrl", "Control A"}, {"Expression", "Control B"}, {"Breath", "CtrlA"},      {"Xpress", "CtrlB"},
    };
    // Pairs work in both directions, as either name may be the one known here: "ADSR1" becomes
    // "Env1" and "Env1" becomes "ADSR1". Without the else a renamed entry would be turned back at
    // once.
    for (const auto& pair : kPairs) {
        if (looseEquals(renamed.c_str(), pair[0]))
            renamed = pair[1];
        else if (looseEquals(renamed.c_str(), pair[1]))
            renamed = pair[0];
    }
    for (int32_t s = 0; s < count; ++s) {
        sourceName(s, candidate);
        if (looseEquals(renamed.c_str(), candidate)) return s;
    }
    // Substitutes are used only now, so a source that really carries one of these names has
    // already been found above.
    if (looseEquals(renamed.c_str(), "KeyFollow2")) renamed = "KeyFollow";
    if (looseEquals(renamed.c_str(), "StackVoice") || looseEquals(renamed.c_str(), "VoiceStack") ||
        looseEquals(renamed.c_str(), "Voice"))
        renamed = "Constant";
    for (int32_t s = 0; s < count; ++s) {
        sourceName(s, candidate);
        if (looseEquals(renamed.c_str(), candidate)) return s;
    }
    OX_STD::print("ALERT! Can't find Modulation Source '%s'", name);
    return 0;
}

// Answers a position in the filtered list, not a source number. The first pass ignores case and
// blanks, while the second, after renaming, compares exactly.
int32_t OX_PatchLoad::resolveVia(const char* rawName) {
    const int32_t count = m.filteredCount;
    const OX_ModSourceName* names = m.filteredNames;
    if (!names) return 0;
    char name[256];
    OX_STD::snprintf(name, sizeof name, "%s", rawName);
    char candidate[33];
    for (int32_t s = 0; s < count; ++s) {
        firstName(candidate, names[s].name, sizeof names[s].name);
        if (looseEquals(name, candidate)) return s;
    }
    std::string renamed = name;
    static const char* const kPairs[][2] = {{"ADSR1", "Env1"}, {"ADSR2", "Env2"}, {"ADSR3", "Env3"}, {"ADSR4", "Env4"}};
    for (const auto& pair : kPairs) {
        if (renamed == pair[0])
            renamed = pair[1];
        else if (renamed == pair[1])
            renamed = pair[0];
    }
    for (int32_t s = 0; s < count; ++s) {
        firstName(candidate, names[s].name, sizeof names[s].name);
        if (renamed == candidate) return s;
    }
    OX_STD::print("ALERT! '%s' is not a known VCA Source", name);
    return 0;
}

void OX_PatchLoad::finish() {
    OX_ParameterTable* t = m.table;
    if (defaultsMode == 1) {
        // a.
        for (int32_t n = 1; n <= 7; ++n)
            if (!metaFound[n])
                if (char* field = m.getTextBuffer(n)) field[0] = 0;
        // b.
        OX_PatchEnvironment* environment = m.patchEnvironment;
        const OX_PatchEnvironment::AutoTagMode autoTag =
            environment ? environment->getAutoTagMode() : OX_PatchEnvironment::kAutoTagUnavailable;
        if (autoTag == OX_PatchEnvironment::kAutoTagOnLoad ||
            (autoTag == OX_PatchEnvironment::kAutoTagIfEmpty && !metaFound[5])) {
            // The environment needs no null test here, because without one the mode is
            // kAutoTagUnavailable and neither condition holds.
            if (char* features = environment->getAutoTagFeatures()) {
                const size_t n = std::strlen(features);
                if (n < static_cast<size_t>(INT32_MAX / 2)) {
                    // The fifth argument belongs to buffer 5. The pointer is fetched only
                    // afterwards, since reserving may move the buffer.
                    m.reserveBuffers(0, 0, 0, 0, static_cast<int32_t>(n) + 1, 0, 0);
                    if (char* field = m.getTextBuffer(5)) OX_STD::snprintf(field, static_cast<size_t>(m.getTextBufferCapacity(5)), "%s", features);
                }
                // The returned text belongs to this code and is released even when it was too long
                // to be used.
                OX_DEALLOCATE(features);
            }
        }
        // c.
        if (patchVersion != 0) m.setPatchVersion(patchVersion, false);
        // d.
        for (int32_t g = 0; t && g < t->count; ++g) {
            ParamInfo& p = t->infos[g];
            if (!(p.flags & ParamInfo::kFlagMarked)) continue;
            // Cleared before the test for kept parameters, so no mark survives into the next load.
            p.flags &= ~ParamInfo::kFlagMarked;
            if (p.hasAnyFlag(ParamInfo::kFlagsKeptOnPresetLoad | ParamInfo::kFlagsNeverSaved)) continue;
            const int32_t kind = p.baseKind();
            if (kind == ParamInfo::kInteger || kind == ParamInfo::kContinuous || kind == ParamInfo::kXYAxis ||
                kind == ParamInfo::kParamReference) {
                setNumeric(g, p.defaultValue);
            } else if (kind == ParamInfo::kComplex) {
                OX_AudioObject* owner = engine ? engine->getModuleObject(p.moduleId) : nullptr;
                // The module gets the first chance to set its own default. Otherwise a text is
                // emptied by a zero at its first character, and other complex kinds keep their
                // value and are only logged.
                if (owner && owner->initComplexParameter(p.localIndex)) continue;
                const void* data = p.kind == OX_PatchText::kKindText && engine ? engine->getParameterValueComplex(g) : nullptr;
                if (data)
                    *static_cast<char*>(const_cast<void*>(data)) = 0;
                else
                    OX_STD::print("couldn't set %s:%s to default value", owner ? owner->getName() : "", p.longName);
            }
        }
    }
    // 22.
    if (machine) {
        machine->printVariables();
        machine.reset();
    }
    // 23.
    if (adapter) {
        // The old value is put back instead of 0, because a surrounding operation may have set it
        // already.
        const uint8_t loading = m.loadingPatch;
        m.loadingPatch = 1;
        adapter->finish();
        m.loadingPatch = loading;
    }
    // 24.
    {
        const uint8_t loading = m.loadingPatch;
        m.loadingPatch = 1;
        // A local copy whose address is passed on, so receivers can read it only during the send.
        int32_t modeValue = static_cast<int32_t>(mode);
        m.send(0, kMsgPatchRead, revision >= 0 ? revision : static_cast<int32_t>(kNoRevision), &modeValue);
        m.loadingPatch = loading;
    }
    // 25.
    if (mode != OX_StateLoadMode::ModulePreset && t) t->activeRampCount = -1;
    // 26.
    m.parsePosition = savedParsePosition;
    m.currentModule = savedCurrentModule;
    // 27.
    if (sectionDecoded && binary) {
        // The same offset at which locateBinaryData placed the guard: section size plus gap.
        const char* guard = reinterpret_cast<const char*>(binary + sectionBytes + kGuardGap);
        if (std::memcmp(guard, kGuard, static_cast<size_t>(kGuardBytes)) != 0) {
            char found[kGuardBytes];
            std::memcpy(found, guard, sizeof found);
            // An overwritten guard may have lost its zero, so one is set before the copy is
            // printed as a string.
            found[kGuardBytes - 1] = 0;
            OX_STD::print("WARNING: Buffer Overrun detected!");
            OX_STD::print("Memory address %d should read '%s', but found '%s' instead.", sectionBytes + kGuardGap,
                          kGuard, found);
            OX_STD::print("Memory has been altered over the maximum boundary of %d bytes.", sectionBytes);
        }
    }
    // A writer's text ends with its binary section and the section's check
    // line; without them the text was cut short (or damaged at its end).
    // What came before is loaded; the user is told why the rest is missing.
    if (!sectionDecoded && sectionMarked && checkLine) {
        OX_STD::print("WARNING: patch damaged: its binary section does not match its check line (%d %s not found); "
                      "the rest was loaded",
                      missingRecords, missingRecords == 1 ? "record" : "records");
        // Damaged means that a complete check line stands behind the last marker but no section
        // could be decoded.
        if (report) report->damagedSection = true;
    } else if (!sectionDecoded && (sectionMarked || missingRecords > 0)) {
        OX_STD::print("WARNING: patch cut short: %s (%d %s not found); what came before it was loaded",
                      sectionMarked ? "its binary section's check line is missing" : "its binary section is missing",
                      missingRecords, missingRecords == 1 ? "record" : "records");
        // Cut short means a marker without a complete check line, or no marker at all while
        // parameter lines asked for records that were not there.
        if (report) report->cutShort = true;
    }
    // 28.
    m.stateInfoLevel = previousLevel;
    m.loadInProgress = 0;
}

// --- the manager's entries ------------------------------------------------------

void OX_ParaMan::setStateInfo(const char* text, int32_t length, OX_StateLoadMode mode) {
    OX_PatchLoad load(*this, text, length, mode);
    load.run();
}

// Walks the records from the front, as each one's position follows from the lengths before it, and
// answers the address of the wanted record's data inside the given buffer. Any invalid record on
// the way ends the search with null and a length of 0.
uint8_t* OX_ParaMan::findComplexChunk(uint8_t* data, int32_t dataLength, int32_t index, int32_t* length, bool raw) {
    if (length) *length = 0;
    if (!data) {
        OX_PatchText::say("Binary Chunks are NULL!\n");
        return nullptr;
    }
    if (index < 0) return nullptr;
    // 64 bits wide, so that header and length can be added without overflow before the next round
    // checks them.
    int64_t pos = 0;
    for (int32_t k = 0;; ++k) {
        if (pos + OX_ComplexChunk::kHeaderBytes > dataLength) {
            OX_PatchText::say("FOUND INVALID BINARY CHUNK #%d\n", static_cast<int32_t>(pos));
            return nullptr;
        }
        uint8_t* record = data + pos;
        OX_ComplexChunk header;
        // Copied out instead of read through a pointer, since record lengths are not rounded and a
        // header may stand at an unaligned address.
        std::memcpy(&header, record, sizeof header);
        // A tag that reads reversed shows that the record was written in the other byte order; its
        // length must be swapped before use.
        const bool swapped = header.tag == OX_ComplexChunk::kSwappedTag;
        if (!swapped && header.tag != OX_ComplexChunk::kTag) {
            OX_PatchText::say("FOUND INVALID BINARY CHUNK #%d\n", static_cast<int32_t>(pos));
            return nullptr;
        }
        const int32_t recordLength =
            swapped ? static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(header.length))) : header.length;
        // Compared with the bytes left behind the header, so neither a negative nor an oversized
        // length can lead out of the buffer.
        if (recordLength < 0 || recordLength > dataLength - pos - OX_ComplexChunk::kHeaderBytes) {
            OX_PatchText::say("FOUND INVALID BINARY CHUNK #%d\n", static_cast<int32_t>(pos));
            return nullptr;
        }
        if (k == index) {
            // Only the record asked for is converted: walking past another
            // one must not decide how its data is swapped.
            if (swapped) {
                uint32_t words[4];
                std::memcpy(words, record, sizeof words);
                // The header is converted in place along with the data, so a second request for
                // the same record finds the normal tag and does not swap it back.
                for (uint32_t& w : words) w = __builtin_bswap32(w);
                std::memcpy(record, words, sizeof words);
                // Raw data is a row of bytes without word order. For the rest only whole words are
                // swapped: of 10 bytes, the first 8 change and the last 2 stay.
                if (!raw)
                    for (int32_t w = 0; w + 4 <= recordLength; w += 4) {
                        uint32_t word;
                        std::memcpy(&word, record + 16 + w, 4);
                        word = __builtin_bswap32(word);
                        std::memcpy(record + 16 + w, &word, 4);
                    }
            }
            if (length) *length = recordLength;
            return record + OX_ComplexChunk::kHeaderBytes;
        }
        pos += OX_ComplexChunk::kHeaderBytes + recordLength;
    }
}

// Uses the same marker scan, size limits and decoder as locateBinaryData, so the answer can be had
// before a load without touching a manager.
OX_PatchSection findPatchSection(const char* text, size_t length, size_t linesStart) {
    if (!text || length > static_cast<size_t>(INT32_MAX) || linesStart > length) return OX_PatchSection::kNone;
    const int32_t textLength = static_cast<int32_t>(strnlen(text, length));
    // A start behind the text's zero is pulled back to it, and no marker is then found.
    const int32_t lineStart = static_cast<int32_t>(std::min<size_t>(linesStart, static_cast<size_t>(textLength)));
    const SectionMarks marks = findSectionMarks(text, textLength, lineStart);
    std::vector<uint8_t> scratch;
    const bool decoded = tryMarkedSections(text, textLength, lineStart, [&](int32_t at, int32_t count) {
        if (count <= 0 || count > kMaxBinaryBytes) return false;
        // Makes the same room as the reader, guard space included, but the decoded bytes are
        // thrown away.
        scratch.assign(static_cast<size_t>(count) + kGuardGap + kGuardBytes, 0);
        return OX_ChunkCodec::decode(scratch.data(), text + at, textLength - at, count);
    });
    // A section that decodes counts as whole even when no check line follows it.
    if (decoded) return OX_PatchSection::kWhole;
    if (!marks.marked) return OX_PatchSection::kNone;
    return marks.checkLine ? OX_PatchSection::kDamaged : OX_PatchSection::kCutShort;
}

// Answers how many bytes follow the aligned end of the text, 0 when there are none. It does not
// check whether they form valid records.
size_t olderFormRecordBytes(const char* text, size_t length, size_t linesStart) {
    if (!text || length > static_cast<size_t>(INT32_MAX)) return 0;
    const size_t textLength = strnlen(text, length);
    const size_t lineStart = std::min(linesStart, textLength);
    // As the reader: the records follow the text's zero at the next multiple
    // of 4 counted from the start of the lines.
    const size_t offset = lineStart + ((textLength - lineStart + 1 + 3) & ~size_t{3});
    return length > offset ? length - offset : 0;
}
