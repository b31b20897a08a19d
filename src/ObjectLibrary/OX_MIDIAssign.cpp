/*
 * Keeps a table of MIDI controller assignments and one of controller pages, and converts both to
 * and from a line-based text file. Reading runs from readFile through parseText to parseLine,
 * which looks up the "<module>:<param>" target with the provider; writing runs from writeFile
 * through formatFile to formatEntry and ends in an atomic file replacement. Each map's mutex
 * guards its tables during parsing, copying and removal, while one process-wide mutex serialises
 * file access and is taken first. A successful write raises a global revision that editors can
 * poll.
 */
#include "ObjectLibrary/OX_MIDIAssign.h"

#include <atomic>

#include <boost/filesystem/operations.hpp>
#include <fmt/core.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_IParameterProvider.h"
#include "OrvexFrame/files/OX_FileView.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_LineReader.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_Scan.h"

namespace {

// The modes a text form may name: the others read as mode 0.
constexpr int32_t kParsedModes = 8;

// Editors poll it on their timer: an atomic, so a poll never waits for a
// writer.
std::atomic<int32_t> gRevision{0};

// The first name of a short-name field that may hold an alias list.
std::string firstName(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// An empty line counts as blank, because the loop then finds nothing to reject.
bool isBlankLine(const char* line) {
    for (; *line; ++line)
        if (*line != ' ' && *line != '\t') return false;
    return true;
}

// Looks past leading blanks and tabs. Reading line[1] is within the string even for an empty line,
// since the && stops at the terminator in line[0].
bool startsWithComment(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    return line[0] == '/' && line[1] == '/';
}

// Tells parseText what is left to log: Malformed is reported there, OutOfRange has already been
// reported by parseLine, and Unknown drops the line without a message of its own.
enum class LineResult { Accepted, Malformed, OutOfRange, Unknown };

// Finds the parameter named by a "<module>:<param>" target; -1 with
// `resolved` false when the module or parameter is unknown.
int32_t resolveTarget(const char* target, OX_IParameterProvider* provider, bool* resolved) {
    *resolved = true;
    const unsigned char first = static_cast<unsigned char>(target[0]);
    // An empty target is caught here too, as its terminator is below a blank. `resolved` stays
    // true on this path, so the line is still accepted, with parameter -1.
    if (first <= ' ' || first >= 0x80) {
        OX_STD::print("Param starts non-ascii '%s'", target);
        return -1;
    }
    int32_t colon = -1;
    // The colon must be among the first eight characters, so a module name has at most seven and
    // fits `module` with its terminator. For "LFO1:Rate" the colon is at 4, giving module "LFO1"
    // and parameter "Rate".
    for (int32_t i = 0; i < 8 && target[i]; ++i)
        if (target[i] == ':') {
            colon = i;
            break;
        }
    if (colon < 0) return -1;  // "none" and other targets without a parameter
    char module[16] = {};
    std::memcpy(module, target, static_cast<size_t>(colon));
    // The parameter name ends at a blank among its first eight characters.
    char parameter[32] = {};
    const char* p = target + colon + 1;
    size_t cut = strnlen(p, sizeof parameter - 1);
    // Shortening `cut` also ends the loop, so the first blank wins. A blank after the eighth
    // character stays part of the name.
    for (size_t i = 0; i < 8 && i < cut; ++i)
        if (p[i] == ' ') cut = i;
    std::memcpy(parameter, p, cut);

    *resolved = false;
    // From here each failure leaves `resolved` false, which makes parseLine drop the line. Without
    // a provider, therefore, lines that name a parameter are lost while "none" lines are still
    // read.
    if (!provider) return -1;
    const OX_ModuleTableEntry* entry = provider->findModuleInfo(module);
    const int32_t count = provider->getNumParameters();
    if (!entry || entry->objectId < 0 || count <= 0) return -1;
    for (int32_t i = 0; i < count; ++i) {
        const ParamInfo* info = provider->getParamInfo(i, false);
        // Both the owning module and the short name must match, since different modules may use
        // the same parameter name. The first match in table order is taken.
        if (info && info->moduleId == entry->objectId && info->matchesShortName(parameter)) {
            *resolved = true;
            return info->ParamID;
        }
    }
    return -1;
}

// An unknown word gives 0, the same answer as the first name, so a misspelt mode or type does not
// reject its line.
int32_t indexOf(const OX_String32* names, int32_t count, const char* word) {
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], word) == 0) return i;
    return 0;
}

// Reads one assignment line. `record` is written only once every check has passed, so the caller's
// record is unchanged for any result but Accepted.
LineResult parseLine(const char* line, MidiAssignEntry* record, OX_IParameterProvider* provider) {
    constexpr size_t kWord = 64;
    int32_t channel = -1;
    int32_t controller = -1;
    int32_t page = 0;
    char target[kWord] = {};
    char mode[kWord] = {};
    char type[kWord] = {};
    char pageOnly[kWord] = {};
    const int32_t found = OX_STD::SScanfBounded(line, kWord, "%d:%d=%s, %s, %d, %s, %s ", &channel, &controller,
                                                target, mode, &page, type, pageOnly);
    // All seven fields are required; a line that stops before the page-only word is malformed.
    if (found < 7) return LineResult::Malformed;
    // The limits also make the narrowing casts below lossless: page 255 fits its byte, while 256
    // would become 0.
    if (channel < 0 || channel > 16 || controller < 0 || controller > 127 || page < 0 || page > 255) {
        OX_STD::print("MIDI assign line dropped, channel %d, controller %d or page %d out of range", channel,
                      controller, page);
        return LineResult::OutOfRange;
    }
    bool resolved = true;
    const int32_t parameter = resolveTarget(target, provider, &resolved);
    if (!resolved) return LineResult::Unknown;
    // Clears the whole record first, so that nothing of an earlier use of it remains in bytes the
    // assignments below do not set.
    std::memset(record, 0, sizeof *record);
    record->channel = static_cast<uint8_t>(channel);
    record->controller = static_cast<uint8_t>(controller);
    record->parameter = parameter;
    record->page = static_cast<uint8_t>(page);
    record->mode = static_cast<uint8_t>(indexOf(midiAssignModeNames, kParsedModes, mode));
    record->type = static_cast<uint8_t>(indexOf(midiControllerTypeNames, kMidiControllerTypeCount, type));
    // Only the exact word "Yes" sets the flag; "yes" or any other word reads as 0.
    record->pageOnly = std::strcmp(pageOnly, "Yes") == 0 ? 1 : 0;
    record->parsed = 1;
    return LineResult::Accepted;
}

void clearRecord(MidiAssignEntry& record) {
    record.channel = 0;
    record.controller = 0;
    record.parameter = 0;
    record.mode = 0;
    record.page = 0;
    record.type = 0;
}

}  // namespace

// Zeroed records look like assignments of parameter 0, so only numAssigns and numPages tell which
// ones are in use. Building the header text here means later header() calls merely read it.
MidiAssignMap::MidiAssignMap() {
    assignments = OX_ALLOCATE_ARRAY(MidiAssignEntry, kTableSize);
    pages = OX_ALLOCATE_ARRAY(MidiControllerPage, kPageTableSize);
    OX_ASSERT(assignments && pages, "MidiAssignMap tables");
    std::memset(assignments, 0, sizeof(MidiAssignEntry) * kTableSize);
    std::memset(pages, 0, sizeof(MidiControllerPage) * kPageTableSize);
    header();
}

MidiAssignMap::~MidiAssignMap() {
    OX_DEALLOCATE(assignments);
    OX_DEALLOCATE(pages);
}

// Sets the count without taking the mutex, because parseText calls it with the lock held and the
// mutex is not recursive. Raising the count does not initialise the records it adds; the caller
// fills them first.
void MidiAssignMap::setNumberOfMIDIassigns(int32_t n) {
    // The unsigned comparison covers negative counts as well: -1 becomes 4294967295, exceeds the
    // limit and is set to kMaxAssigns.
    if (static_cast<uint32_t>(n) > static_cast<uint32_t>(kMaxAssigns)) {
        OX_STD::print("error: MidiAssignMap::setNumberOfMIDIassigns, number of assigns is limited to 1024");
        n = kMaxAssigns;
    }
    // A count of zero wipes the entire table, spare slot included, which is how parseText starts
    // afresh. Other counts leave the records as they are.
    if (n == 0) std::memset(assignments, 0, sizeof(MidiAssignEntry) * kTableSize);
    numAssigns = n;
}

// Returns the first match in table order, passing over modes 6 and 7, or null. The pointer leads
// into the table: removing an earlier record shifts the later ones down, after which it refers to
// a different assignment.
MidiAssignEntry* MidiAssignMap::findAssignmentForParameter(int32_t parameter) {
    for (int32_t i = 0; i < numAssigns; ++i) {
        MidiAssignEntry& e = assignments[i];
        if (e.parameter == parameter && e.mode != 6 && e.mode != 7) return &e;
    }
    return nullptr;
}

bool MidiAssignMap::addAssignment(const MidiAssignEntry& record) {
    if (numAssigns >= kMaxAssigns) {
        OX_STD::print("error: too many midi assigns. cannot set any more!");
        return false;
    }
    assignments[numAssigns++] = record;
    return true;
}

// The caller must hold the mutex. Closes the gap so that records in use stay contiguous and in
// order; removing index 1 of 4 moves two records down and clears slot 3.
bool MidiAssignMap::removeAssignmentAtLocked(int32_t index) {
    if (index < 0 || index >= numAssigns) return false;
    // For the last record the length is zero, so nothing is moved.
    std::memmove(&assignments[index], &assignments[index + 1],
                 sizeof(MidiAssignEntry) * static_cast<size_t>(numAssigns - index - 1));
    --numAssigns;
    clearRecord(assignments[numAssigns]);
    return true;
}

void MidiAssignMap::removeAssignment(MidiAssignEntry* record) {
    std::lock_guard<std::mutex> lock(mutex);
    // Accepts only a pointer into this map's used records, as the index is found by pointer
    // subtraction. A copy of a record is refused even if its contents are equal.
    if (record < assignments || record >= assignments + numAssigns) {
        OX_STD::print("ERROR: MidiAssignMap::removeAssignment record is not in use");
        return;
    }
    removeAssignmentAtLocked(static_cast<int32_t>(record - assignments));
}

// Removes matches of every mode, including 6 and 7, which findAssignmentForParameter passes over.
void MidiAssignMap::removeAssignmentsForParameter(int32_t parameter) {
    std::lock_guard<std::mutex> lock(mutex);
    // The index advances only when nothing was removed, since a removal brings the next record
    // into the same slot. Removing 5 from 5, 5, 7 takes slot 0 twice and leaves 7; advancing each
    // time would miss the second 5.
    for (int32_t i = 0; i < numAssigns;) {
        if (assignments[i].parameter == parameter)
            removeAssignmentAtLocked(i);
        else
            ++i;
    }
}

std::optional<boost::filesystem::path> MidiAssignMap::getFilePath(const char* maker, const char* product,
                                                                  const char* subProduct) {
    const std::string m = maker ? maker : "";
    const std::string s = subProduct ? subProduct : "";
    // The lookup may create the folder, so asking for the path can change the disk. The product
    // name affects only the folder: maker "A" and sub-product "B" give "com.A.B.midiassign.txt"
    // for any product.
    const OX_OptionalPath folder = SFindDirectory(OX_FolderKind::MakerSupport, OX_FolderDomain::User, m,
                                                  product ? product : "", s, OX_FolderCreate::CreateMissing);
    if (!folder) return std::nullopt;
    return *folder / fmt::format("com.{}.{}.midiassign.txt", m, s);
}

// Writes the fields in the order of parseLine's scan string; the two must change together. The
// long names after "//" are for human readers, as parseLine finds the parameter by its short
// names.
int32_t MidiAssignMap::formatEntry(char* buffer, size_t size, const MidiAssignEntry& record,
                                   OX_IParameterProvider* provider) {
    if (!buffer || size == 0) return 0;
    // Numbers outside the name tables get a fixed word, so a damaged record cannot index past
    // them.
    const char* mode = record.mode < kMidiAssignModeCount ? midiAssignModeNames[record.mode] : "none";
    const char* type = record.type < kMidiControllerTypeCount ? midiControllerTypeNames[record.type] : "Encoder127";
    const char* pageOnly = record.pageOnly ? "Yes" : "No";
    if (record.parameter >= 0) {
        const ParamInfo* info = provider ? provider->getParamInfo(record.parameter, false) : nullptr;
        const OX_ModuleTableEntry* module = info && provider ? provider->getModuleInfo(info->moduleId) : nullptr;
        if (info && module) {
            // The name fields are copied with a bound, so one that fills its array without a
            // terminator is not read past its end.
            const std::string moduleShort = firstName(module->shortId, sizeof module->shortId);
            const std::string paramShort = firstName(info->shortName, sizeof info->shortName);
            const std::string moduleLong = firstName(module->longName, sizeof module->longName);
            const std::string paramLong = firstName(info->longName, sizeof info->longName);
            return OX_STD::snprintf(buffer, size, "%d:%d=%s:%s, %s, %d, %s, %s //%s:%s\n", record.channel,
                                    record.controller, moduleShort.c_str(), paramShort.c_str(), mode, record.page,
                                    type, pageOnly, moduleLong.c_str(), paramLong.c_str());
        }
        OX_STD::print("ERROR: MIDI assign of unknown parameter %d written without parameter", record.parameter);
    }
    // Reached for a negative parameter and for one whose names cannot be found. Reading the line
    // back gives parameter -1, so in the second case the link to the parameter is not kept in the
    // file.
    return OX_STD::snprintf(buffer, size, "%d:%d=none, %s, %d, %s, %s //no parameter\n", record.channel,
                            record.controller, mode, record.page, type, pageOnly);
}

bool MidiAssignMap::parseAssignmentLine(const char* line, MidiAssignEntry* record, OX_IParameterProvider* provider) {
    if (!line || !record) return false;
    return parseLine(line, record, provider) == LineResult::Accepted;
}

// Shared by all maps, so two of them never read or write files at once. A function-local static is
// initialised once even when threads arrive together.
std::mutex& MidiAssignMap::fileMutex() {
    static std::mutex mutex;
    return mutex;
}

// The text begins with "//" and ends in empty lines, both of which parseText skips when the file
// is read back.
const char* MidiAssignMap::header() {
    if (headerLength == 0)
        headerLength = OX_STD::snprintf(headerText, sizeof headerText, "// %s %s %s\n\n\n", "Global", "MidiCC", "Map");
    return headerText;
}

// Each false return comes before parseText, so a missing, empty or oversized file leaves the map
// as it was. True means the text was parsed, not that any line was accepted.
bool MidiAssignMap::readFile(const boost::filesystem::path& path, MidiAssignMap* map, OX_IParameterProvider* provider) {
    if (!map) return false;
    std::lock_guard<std::mutex> lock(fileMutex());
    OX_STD::print("READING midiAssignFile");
    boost::system::error_code ec;
    const uint64_t size = boost::filesystem::is_regular_file(path, ec) ? boost::filesystem::file_size(path, ec) : 0;
    if (ec || size == 0) {
        OX_STD::print("No midiassign-file");
        return false;
    }
    // Checked before the file is mapped, so an oversized file is never opened for parsing.
    if (size > kMaxFileBytes) {
        OX_STD::print("ERROR: midiassign-file too large, not read");
        return false;
    }
    OX_FileView::FileMap view(path);
    // Checked again because the file may have changed or become unreadable since its size was
    // taken.
    if (view.empty()) {
        OX_STD::print("No midiassign-file");
        return false;
    }
    parseText(view.chars(), view.size(), map, provider);
    return true;
}

void MidiAssignMap::parseText(const char* text, size_t length, MidiAssignMap* map, OX_IParameterProvider* provider) {
    if (!map || !text) return;
    // Held for the whole parse, so other holders of the lock never see a half-filled table. Called
    // from readFile, this takes the map's mutex after the file mutex, the order writeFile also
    // uses; reversing it elsewhere could deadlock.
    std::lock_guard<std::mutex> lock(map->mutex);
    map->setNumberOfMIDIassigns(0);
    int32_t pageSlot = 0;
    OX_LineReader reader(text, length, false);
    char line[kMaxLineChars + 1];
    while (reader.readLine(line, kMaxLineChars) != 0) {
        if (isBlankLine(line) || startsWithComment(line)) continue;
        // Only the first character selects the page form, so an indented page line goes to
        // parseLine instead.
        if (line[0] == 'P') {
            int32_t number = -1, left = -1, right = -1, up = -1, down = -1;
            char name[sizeof(MidiControllerPage::name)] = {};
            const int32_t found = OX_STD::SScanfBounded(line, sizeof name, "Page%d:%s, %d, %d, %d, %d", &number,
                                                        name, &left, &right, &up, &down);
            if (found < 6) {
                OX_STD::print("%d results", found);
                continue;
            }
            bool inRange = true;
            // Each number is stored in one byte. The -1 start values fail this test too, so a
            // number the scan did not set cannot slip through.
            for (int32_t v : {number, left, right, up, down}) inRange = inRange && v >= 0 && v <= 255;
            if (!inRange) {
                OX_STD::print("MIDI page line dropped, page numbers out of range: '%s'", line);
                continue;
            }
            OX_STD::print("PAGE!");
            OX_STD::print("result: Page id %d, %s, %d, %d, %d, %d ", number, name, left, right, up, down);
            MidiControllerPage& page = map->pages[pageSlot];
            std::memcpy(page.name, name, sizeof page.name);
            page.page = static_cast<uint8_t>(number);
            page.left = static_cast<uint8_t>(left);
            page.right = static_cast<uint8_t>(right);
            page.up = static_cast<uint8_t>(up);
            page.down = static_cast<uint8_t>(down);
            // Stops at kMaxPages: further page lines overwrite that one slot, which numPages does
            // not count. The page table must therefore be longer than kMaxPages.
            pageSlot = pageSlot + 1 < kMaxPages ? pageSlot + 1 : kMaxPages;
            map->numPages = static_cast<uint32_t>(pageSlot);
            continue;
        }
        MidiAssignEntry record{};
        const LineResult result = parseLine(line, &record, provider);
        if (result == LineResult::Malformed) OX_STD::print("Error: was not able to parse line: '%s'", line);
        if (result != LineResult::Accepted) continue;
        // A full table keeps 1023 records; later lines land in the spare slot.
        map->assignments[map->numAssigns] = record;
        // Going through the setter applies the limit: once the table is full the count stays put
        // and each further record is logged.
        map->setNumberOfMIDIassigns(map->numAssigns + 1);
    }
}

std::string MidiAssignMap::formatFile(MidiAssignMap* map, OX_IParameterProvider* provider) {
    std::string text = map->header();
    std::vector<MidiAssignEntry> records;
    std::vector<MidiControllerPage> pageCopy;
    {
        // Copies both tables under the lock and formats afterwards, so the provider is not called
        // with the map's mutex held and the text still shows one consistent state.
        std::lock_guard<std::mutex> lock(map->mutex);
        records.assign(map->assignments, map->assignments + map->numAssigns);
        pageCopy.assign(map->pages, map->pages + map->numPages);
    }
    char line[kLineBytes];
    if (!pageCopy.empty()) OX_STD::print("// writing PAGE Layout");
    for (const MidiControllerPage& page : pageCopy) {
        const std::string name(page.name, strnlen(page.name, sizeof page.name));
        const int32_t n = OX_STD::snprintf(line, sizeof line, "Page%d:%s, %d, %d, %d, %d\n", page.page, name.c_str(),
                                           page.left, page.right, page.up, page.down);
        text.append(line, static_cast<size_t>(n));
    }
    if (!records.empty()) OX_STD::print("// writing Controller List");
    for (const MidiAssignEntry& record : records) {
        const int32_t n = formatEntry(line, sizeof line, record, provider);
        text.append(line, static_cast<size_t>(n));
    }
    return text;
}

bool MidiAssignMap::writeFile(const boost::filesystem::path& path, MidiAssignMap* map, OX_IParameterProvider* provider) {
    if (!map) return false;
    std::lock_guard<std::mutex> lock(fileMutex());
    OX_STD::print("WRITING midiAssignFile");
    const std::string text = formatFile(map, provider);
    if (!OX_AtomicFile::replace(path, text)) {
        OX_STD::print("Can't open midiAssignFile for writing");
        return false;
    }
    // Raised only after the replacement succeeded, so a failed write does not make pollers reload.
    // The release pairs with the acquire in getGlobalRevision: whoever sees the new number also
    // sees what was written before it.
    gRevision.fetch_add(1, std::memory_order_release);
    return true;
}

int32_t MidiAssignMap::getGlobalRevision() { return gRevision.load(std::memory_order_acquire); }
