// The patch text writer of the parameter core: the lines of the text
// (createSetting) and the whole state with its encoded binary section
// (getStateInfo).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/params/OX_ChunkCodec.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "OrvexFrame/params/OX_PatchTextCommon.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "OrvexFrame/std/OX_StringUtils.h"

using namespace OX_PatchText;

namespace {

// The section header before the encoded data; the count is at most 7 digits
// for a section a reader accepts, 11 for any int.
const char kSectionHeader[] = "\n\n// Section for ugly compressed binary Data\n// DON'T TOUCH THIS\n\n$$$$%d\n";
// sizeof counts the terminating zero and the two characters of "%d". The longest int takes 11
// characters in their place, so a header needs at most sizeof + 9 bytes and the 12 leaves three to
// spare.
constexpr int32_t kSectionHeaderMax = static_cast<int32_t>(sizeof kSectionHeader) + 12;

// Longest lead line taken from a caller.
constexpr size_t kMaxLeadLine = 65536;

// The metadata entries in the order they are written, with their text
// buffer (1..7) and whether the value is escaped.
struct MetaEntry {
    // Each key ends with the opening quote of its value; createSetting adds the closing one after
    // the text.
    const char* key;
    // This is the number handed to getTextBuffer, not the position in the table: the bank is
    // written first but lives in buffer 7.
    int32_t buffer;
    bool escaped;
};
constexpr MetaEntry kMetaEntries[] = {
    {"Bank:\n'", 7, true},        {"Author:\n'", 1, true},   {"Description:\n'", 2, true},
    {"Usage:\n'", 3, true},       {"Categories:\n'", 4, false}, {"Features:\n'", 5, false},
    {"Character:\n'", 6, false},
};

// A number of the text: two decimals, as patches have always been written,
// or, for a value between two-decimal steps (a host's automation, a
// controller), the fewest decimals that the reader takes back to the same
// float, so that a saved state restores what was set bit for bit. Readers
// of any version scan both forms.
constexpr int32_t kMaxDecimals = 12;
// 0.5 leaves as "0.50" on the first turn of the loop, while 0.125 fails at two decimals and leaves
// as "0.125". If even twelve decimals do not read back to the same float, the twelve-decimal text
// stays in out.
void formatValue(char* out, size_t capacity, float value) {
    // This text is the final one for values of a billion and more. The negated comparison below
    // also sends NaN and infinity out here, since neither is less than the limit.
    OX_STD::snprintf(out, capacity, "%.2f", static_cast<double>(value));
    // Beyond a billion the formatter's scratch has no room for many decimals.
    if (!(std::fabs(value) < 1.0e9f)) return;
    for (int32_t decimals = 2; decimals <= kMaxDecimals; ++decimals) {
        char format[8];
        // Builds the format for this turn, such as "%.3f". The longest, "%.12f", takes six bytes
        // with its zero.
        std::snprintf(format, sizeof format, "%%.%df", decimals);
        OX_STD::snprintf(out, capacity, format, static_cast<double>(value));
        float back = 0.0f;
        OX_STD::parseNumber(out, &back, false);
        if (back == value) return;
    }
}

// The source may be a fixed field without a terminating zero, so maxCharacters must not exceed the
// size of that field. The copy is cut to capacity - 1 characters and then terminated; text must
// not be null.
void copyBounded(char* field, size_t capacity, const char* text, size_t maxCharacters) {
    if (capacity == 0) return;
    size_t n = strnlen(text, std::min(capacity - 1, maxCharacters));
    std::memcpy(field, text, n);
    field[n] = 0;
}

}  // namespace

// --- sinks ----------------------------------------------------------------------

void OX_ParaMan::measureLine(OX_ParaMan*, const char* line, void* data) {
    // Adds the characters without the zero, and data must point to an int32_t the caller has set
    // to 0. The signature matches appendLine, so createSetting runs the same code for measuring
    // and for writing.
    if (!line || !data) return;
    *static_cast<int32_t*>(data) += static_cast<int32_t>(std::strlen(line));
}

// Expects an OX_TextAppender in data. A line that does not fit is dropped whole, yet a shorter one
// after it may still go in, so once overflow is set the text can have gaps and must be thrown
// away, as getStateInfo does.
void OX_ParaMan::appendLine(OX_ParaMan*, const char* line, void* data) {
    auto* out = static_cast<OX_TextAppender*>(data);
    if (!line || !out || !out->text) return;
    const size_t n = std::strlen(line);
    // The sum is taken in 64 bits so that a huge line cannot wrap it, and the 1 reserves room for
    // the zero.
    if (static_cast<int64_t>(out->length) + static_cast<int64_t>(n) + 1 > out->capacity) {
        out->overflow = true;
        return;
    }
    // The zero is copied along but not counted in length, so the next line overwrites it and the
    // text is terminated after each line.
    std::memcpy(out->text + out->length, line, n + 1);
    out->length += static_cast<int32_t>(n);
}

// --- the lines ----------------------------------------------------------------

bool OX_ParaMan::belongsToSelected(const ParamInfo& info, int32_t selected) {
    // A parameter belongs to the selection if its own module is selected or if a circuit object
    // above that module is. An ancestor with the right id but without the circuit flag does not
    // count, and the walk goes on past it.
    if (info.moduleId == selected) return true;
    OX_AudioObject* module = engine ? engine->getModuleObject(info.moduleId) : nullptr;
    if (!module) {
        OX_STD::print("ALERT: Module with ID %d is NULL", info.moduleId);
        return false;
    }
    // At most as many steps as there are objects, so a broken tree cannot
    // hold the writer.
    int32_t steps = numObjects > 0 ? numObjects : 1024;
    for (OX_AudioObject* parent = module->getParentObject(); parent && steps-- > 0; parent = parent->getParentObject())
        if (parent->getObjectId() == selected && parent->hasFlag(kObjectCircuit)) return true;
    return false;
}

// Walks the parameter table once and hands each finished line to the sink, keeping no text itself.
// getStateInfo runs it twice per attempt, so both passes must produce the same lines in the same
// order. It also changes members on the way: the author names, writerModule, the two counters and
// the mark on complex parameters.
void OX_ParaMan::createSetting(OX_LineSink sink, void* data) {
    if (!sink) {
        say("OX_ParaMan::createSetting: inParamReportProc is NULL!\n");
        return;
    }
    // Both counters start over on each pass. Otherwise the writing pass would number its records
    // on from the measuring pass and count the binary bytes twice.
    binaryByteCount = 0;
    complexRecordIndex = 0;
    const uint32_t skipMask = ParamInfo::kFlagsNeverSaved | (doNotSaveInstance ? ParamInfo::kFlagExcluded : 0u);
    const int32_t selected = selectedModule;
    char line[256];

    // Metadata.
    if (selected == 0) {
        // The block needs all seven buffers to exist and at least one to hold text. The second
        // loop relies on the first condition, as it uses the pointers without testing them again.
        bool complete = true;
        bool any = false;
        for (const MetaEntry& e : kMetaEntries) {
            const char* text = getTextBuffer(e.buffer);
            if (!text) complete = false;
            else if (text[0]) any = true;
        }
        if (complete && any) {
            sink(this, "/*@Meta\n\n", data);
            for (const MetaEntry& e : kMetaEntries) {
                const char* text = getTextBuffer(e.buffer);
                // The length is bounded by the buffer's capacity, so a buffer filled to its last
                // byte without a zero is not read past its end.
                const size_t length = strnlen(text, static_cast<size_t>(getTextBufferCapacity(e.buffer)));
                if (length == 0) continue;
                std::string entry = e.key;
                if (e.escaped)
                    entry += OX_STD::escapeString(std::string_view(text, length));
                else
                    entry.append(text, length);
                entry += "'\n\n";
                sink(this, entry.c_str(), data);
                if (e.buffer == 1) {
                    // The first author stays in "MidiA"; once someone else
                    // saves, "MidiP" keeps the name the patch had.
                    if (midiA[0] == 0) copyBounded(midiA, sizeof midiA, text, 254);
                    if (std::strncmp(midiA, text, sizeof midiA) != 0 && midiP[0] == 0)
                        copyBounded(midiP, sizeof midiP, patchFile, 126);
                }
            }
            sink(this, "*/\n\n", data);
        }
    }

    // Header.
    char product[33] = {};
    const OX_ProcessDescription* description = engine ? engine->getProcessDescription() : nullptr;
    if (description) firstName(product, description->productName, sizeof description->productName);
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    // Without an engine the patch keeps the version it already carries, and the product name stays
    // empty.
    const int32_t version = globals ? globals->productVersion : patchVersion;
    OX_STD::snprintf(line, sizeof line, "#OX=%s\n", product);
    sink(this, line, data);
    // The version is written in hexadecimal without a prefix: 65536 becomes "#Vers=10000".
    OX_STD::snprintf(line, sizeof line, "#Vers=%X\n", version);
    sink(this, line, data);
    sink(this, "#Endian=little\n", data);
    if (patchFormat == 2) sink(this, "\n/*\n\n\tModulator Reference Table\n\n*/\n\n", data);

    // Source lists.
    OX_STD::snprintf(line, sizeof line, "#nm=%d\n", numSources);
    sink(this, line, data);
    char name[33];
    for (int32_t s = 0; s < numSources && sourceNames; ++s) {
        firstName(name, sourceNames[s].name, sizeof sourceNames[s].name);
        OX_STD::snprintf(line, sizeof line, "#ms=%s\n", name);
        sink(this, line, data);
    }
    OX_STD::snprintf(line, sizeof line, "#nv=%d\n", filteredCount);
    sink(this, line, data);
    for (int32_t s = 0; s < filteredCount && filteredNames; ++s) {
        firstName(name, filteredNames[s].name, sizeof filteredNames[s].name);
        OX_STD::snprintf(line, sizeof line, "#mv=%s\n", name);
        sink(this, line, data);
    }

    // No module has been opened yet, so the first parameter written starts a section. This also
    // has to be undone from the previous pass, which leaves its last module here.
    writerModule = -1;
    if (selected != 0) say("ParaMan selectedModule: %d\n", selected);
    OX_ParameterTable* t = table;
    if (!t) return;

    // These two flags carry the decision made at a module's first parameter over to its remaining
    // ones, which do not enter the module branch again.
    bool writeFlag = true;
    bool moduleNamed = true;
    char moduleName[33] = {};
    char shortName[33];
    char valueText[64];
    for (int32_t g = 0; g < t->count; ++g) {
        ParamInfo& info = t->infos[g];
        if (selected != 0 && !belongsToSelected(info, selected)) continue;
        const int32_t kind = info.baseKind();
        // Tested before the module change, so a module whose parameters are all skipped gets no
        // "#cm" line.
        if (kind == ParamInfo::kMeter || (info.flags & skipMask)) continue;

        // A section opens whenever the module id differs from that of the parameter before. The
        // table should therefore keep a module's parameters together; one that comes back later
        // would get a second section.
        if (info.moduleId != writerModule) {
            writerModule = info.moduleId;
            // Whether a module runs is the render's state, read only where
            // it decides anything: a compressed patch leaves out the
            // modules that do not run.
            if (patchCompression == 1 && selected == 0) {
                if (OX_AudioObject* module = findModule(info.moduleId)) {
                    writeFlag = module->isEnabled(-1);
                    if (!writeFlag) continue;
                }
            }
            const OX_ModuleTableEntry* entry = engine ? engine->getModuleTableEntry(info.moduleId) : nullptr;
            moduleNamed = entry != nullptr;
            if (!entry) {
                OX_STD::print("ALERT! OX_ParaMan::createSetting: module %d has no table entry", info.moduleId);
                continue;
            }
            firstName(moduleName, entry->shortId, sizeof entry->shortId);
            if (patchFormat == 2) {
                char longName[25];
                copyBounded(longName, sizeof longName, entry->longName, sizeof entry->longName);
                OX_STD::snprintf(line, sizeof line, "\n/*\n\n\t%s\n\n*/\n\n", longName);
                sink(this, line, data);
            }
            char sectionName[33];
            // The cut is made on a copy, because the "#lock" lines further down still use the full
            // moduleName.
            std::memcpy(sectionName, moduleName, sizeof sectionName);
            if (selected != 0) {
                // A module preset fits every module of its kind: "ENV2" is
                // saved as "ENV".
                size_t n = std::strlen(sectionName);
                // Digits sort below 'A', and at most two characters go: "LFO12" becomes "LFO", but
                // "OSC123" keeps "OSC1".
                for (int32_t k = 0; k < 2 && n > 0 && sectionName[n - 1] < 'A'; ++k) sectionName[--n] = 0;
            }
            OX_STD::snprintf(line, sizeof line, "#cm=%s\n", sectionName);
            sink(this, line, data);
        }
        if (!writeFlag || !moduleNamed) continue;

        firstName(shortName, info.shortName, sizeof info.shortName);
        char longName[61];
        copyBounded(longName, sizeof longName, info.longName, sizeof info.longName);
        const float value = getParameterValue(g, false);
        switch (kind) {
            case ParamInfo::kInteger: {
                const int32_t v = roundHalfAway(value);
                // Names are indexed from the minimum, not from zero: with a minimum of -2, the
                // value 1 is position 3, the fourth name. A position outside the list falls back
                // to the plain number.
                const int32_t position = roundHalfAway(value - info.minValue);
                const OX_String32* names = nullptr;
                const int32_t count =
                    info.hasFlag(ParamInfo::kFlagNamedValues) && engine ? engine->getParameterValueNames(g, &names, false)
                                                                        : 0;
                char valueName[33];
                if (count > 0 && names && position >= 0 && position < count) {
                    firstName(valueName, names[position], sizeof(OX_String32));
                    OX_STD::snprintf(valueText, sizeof valueText, "'%s'", valueName);
                } else {
                    OX_STD::snprintf(valueText, sizeof valueText, "%d", v);
                }
                // The trailing remark takes its name from getValueStrings, a separate lookup from
                // the one above, so a value written as a number can still show its name there.
                if (patchFormat == 2) {
                    const OX_String32* strings = nullptr;
                    const int32_t stringCount = getValueStrings(g, &strings);
                    if (stringCount > 0 && strings && position >= 0 && position < stringCount) {
                        firstName(valueName, strings[position], sizeof(OX_String32));
                        OX_STD::snprintf(line, sizeof line, "%s=%s\t\t\t\t// %s=%s\n", shortName, valueText, longName,
                                         valueName);
                    } else {
                        OX_STD::snprintf(line, sizeof line, "%s=%s\t\t\t\t// %s\n", shortName, valueText, longName);
                    }
                } else {
                    OX_STD::snprintf(line, sizeof line, "%s=%s\n", shortName, valueText);
                }
                break;
            }
            case ParamInfo::kContinuous:
            case ParamInfo::kXYAxis:
                formatValue(valueText, sizeof valueText, value);
                if (patchFormat == 2)
                    OX_STD::snprintf(line, sizeof line, "%s=%s\t\t\t// %s\n", shortName, valueText, longName);
                else
                    OX_STD::snprintf(line, sizeof line, "%s=%s\n", shortName, valueText);
                break;
            case ParamInfo::kComplex:
                // The capacity is added, not the bytes in use, plus one header per record.
                // getStateInfo sizes its buffers from this sum before any chunk is written.
                binaryByteCount += complexCapacity(info) + OX_ComplexChunk::kHeaderBytes;
                // The line holds the record's number, not a value: the first complex parameter
                // written gets 0, the next 1.
                if (patchFormat == 2)
                    OX_STD::snprintf(line, sizeof line, "%s=%d\t\t\t\t// binary data for %s\n", shortName,
                                     complexRecordIndex, longName);
                else
                    OX_STD::snprintf(line, sizeof line, "%s=%d\n", shortName, complexRecordIndex);
                ++complexRecordIndex;
                // info is a reference, so the mark lands in the table itself and outlasts this
                // pass.
                info.flags |= ParamInfo::kFlagMarked;
                break;
            case ParamInfo::kParamReference: {
                // The value is a table index stored as a float. Converting a float outside the int
                // range is undefined, so it is checked first; the constant rounds to 2147483648 as
                // a float, which is why the comparison is strict. NaN fails both tests and becomes
                // -1, written as "none:assigned".
                const int32_t r = value >= 0.0f && value < 2147483647.0f ? static_cast<int32_t>(value) : -1;
                const OX_ModuleTableEntry* target =
                    r >= 0 && r < t->count && engine ? engine->getModuleTableEntry(t->infos[r].moduleId) : nullptr;
                // The target is written as module and parameter name, so the text does not depend
                // on the index it has in this table.
                if (target) {
                    char targetModule[33];
                    char targetName[33];
                    firstName(targetModule, target->shortId, sizeof target->shortId);
                    firstName(targetName, t->infos[r].shortName, sizeof t->infos[r].shortName);
                    if (patchFormat == 2)
                        OX_STD::snprintf(line, sizeof line, "%s=%s:%s\t// %s\n", shortName, targetModule, targetName,
                                         longName);
                    else
                        OX_STD::snprintf(line, sizeof line, "%s=%s:%s\n", shortName, targetModule, targetName);
                } else if (patchFormat == 2) {
                    OX_STD::snprintf(line, sizeof line, "%s=none:assigned\t// %s\n", shortName, longName);
                } else {
                    OX_STD::snprintf(line, sizeof line, "%s=none:assigned\n", shortName);
                }
                break;
            }
            default:
                // Continues the loop over the parameters, not the switch: an unknown kind must not
                // reach the sink, where line still holds earlier text.
                continue;
        }
        sink(this, line, data);
        if (info.flags & ParamInfo::kFlagLocked) {
            OX_STD::snprintf(line, sizeof line, "#lock=%s:%s\n", moduleName, shortName);
            sink(this, line, data);
        }
    }
}

// --- buffers ------------------------------------------------------------------------

int32_t OX_ParaMan::complexCapacity(const ParamInfo& info) {
    // For a complex parameter maxValue is its capacity in bytes. The negated test turns NaN into 0
    // along with zero and negative values, and the upper limit keeps the conversion within int
    // range.
    if (!(info.maxValue > 0.0f)) return 0;
    if (info.maxValue >= 1.0e9f) return 1000000000;
    return static_cast<int32_t>(info.maxValue);
}

bool OX_ParaMan::reserveStateBuffer(int64_t bytes) {
    // The old contents survive growth, but the buffer can move, so pointers into it must be taken
    // after this call. On failure the old buffer and its capacity stay as they were.
    if (bytes <= stateCapacity) return true;
    if (bytes > INT32_MAX - 16) {
        OX_STD::print("ERROR: state text of %d MB is too large", static_cast<int32_t>(bytes >> 20));
        return false;
    }
    // Grows by at least a half, so a state that creeps up does not copy on
    // every call.
    const int64_t grown = std::max<int64_t>(bytes, std::min<int64_t>(INT32_MAX - 16, int64_t{stateCapacity} * 3 / 2));
    // From a capacity of 1000, a request for 1100 allocates 1500, while a request for 4000
    // allocates exactly that.
    char* buffer = static_cast<char*>(OX_ALLOCATE(static_cast<uint64_t>(grown)));
    if (!buffer) return false;
    std::memset(buffer, 0, static_cast<size_t>(grown));
    if (stateBuffer) {
        std::memcpy(buffer, stateBuffer, static_cast<size_t>(stateCapacity));
        OX_DEALLOCATE(stateBuffer);
    }
    stateBuffer = buffer;
    stateCapacity = static_cast<int32_t>(grown);
    return true;
}

uint8_t* OX_ParaMan::reserveBinaryBuffer(int32_t level, int64_t bytes) {
    if (level < 0 || level >= kBinaryLevels || bytes < 0 || bytes > INT32_MAX - 16) return nullptr;
    // Unlike the state buffer, a binary buffer that has to grow loses its contents: the old one is
    // released before the new one is allocated.
    if (binaryBuffers[level] && binaryCapacities[level] >= bytes) return binaryBuffers[level];
    if (binaryBuffers[level]) OX_DEALLOCATE(binaryBuffers[level]);
    // A request for 0 bytes still allocates 16, so the caller gets a valid pointer and null keeps
    // meaning failure.
    binaryBuffers[level] = static_cast<uint8_t*>(OX_ALLOCATE(static_cast<uint64_t>(bytes > 0 ? bytes : 16)));
    binaryCapacities[level] = binaryBuffers[level] ? static_cast<int32_t>(bytes) : 0;
    return binaryBuffers[level];
}

// --- the state --------------------------------------------------------------------

const char* OX_ParaMan::getStateInfo(int32_t* sizeOut, bool, const char* leadLine) {
    // Sent with 0 before the work and with 1 after it. There is no early return in between, so the
    // closing message follows on failure too; keep it that way.
    send(0, kMsgStateRequest, 0, nullptr);

    const size_t leadLength = leadLine ? strnlen(leadLine, kMaxLeadLine) : 0;
    // The extra byte is the line break after the lead line; an empty lead line still costs that
    // one byte, a null one nothing.
    const int64_t leadBytes = leadLine ? static_cast<int64_t>(leadLength) + 1 : 0;
    int64_t size = 0;
    int64_t estimate = 0;
    int32_t reported = 0;
    bool written = false;

    // The text can grow between the two passes (a value gaining a digit);
    // the writing pass is bounded and a text that no longer fits is measured
    // again with room to spare.
    int64_t slack = 0;
    for (int32_t attempt = 0; attempt < 4 && !written; ++attempt) {
        int32_t measured = 0;
        createSetting(&OX_ParaMan::measureLine, &measured);
        const int64_t binaryBytes = binaryByteCount;
        // Adds the zero, the lead line and the slack, then rounds up to a multiple of four: 1001
        // measured characters and a lead of 4 bytes make 1006, rounded to 1008.
        size = (measured + 1 + leadBytes + slack + 3) & ~int64_t{3};
        estimate = size + (patchFormat != 0 ? 2 * binaryBytes : binaryBytes);
        // The last 4 cover the line break and the two zeros that follow the encoded data.
        const int64_t worstCase = size + kSectionHeaderMax + OX_ChunkCodec::maxEncodedSize(binaryBytes) + 4;
        if (!reserveStateBuffer(std::max(estimate, worstCase))) break;
        // Clears what an earlier state or a failed attempt left behind. The padding after the text
        // must be zero, since the step that joins the section to the lines looks for zeros.
        std::memset(stateBuffer, 0, static_cast<size_t>(stateCapacity));
        if (leadLine) {
            std::memcpy(stateBuffer, leadLine, leadLength);
            stateBuffer[leadLength] = '\n';
        }
        OX_TextAppender appender;
        appender.text = stateBuffer + leadBytes;
        // The appender keeps room for its zero within this capacity, so the byte at size - 1 is
        // never part of the text.
        appender.capacity = static_cast<int32_t>(size - leadBytes);
        createSetting(&OX_ParaMan::appendLine, &appender);
        if (appender.overflow) {
            // With 800 measured characters the slack is 356 after the first overflow and 1068
            // after the second.
            slack = slack * 2 + measured / 8 + 256;
            continue;
        }
        written = true;
    }

    if (!written) {
        OX_STD::print("ERROR: OX_ParaMan::getStateInfo could not write the state");
        // The caller gets an empty text of size 0 instead of a partly written one.
        if (stateBuffer && stateCapacity > 0) stateBuffer[0] = 0;
        stateSize = 0;
    } else if (binaryByteCount > 0) {
        const int32_t binaryBytes = binaryByteCount;
        uint8_t* binary = reserveBinaryBuffer(0, std::max<int64_t>(16384, int64_t{5} * binaryBytes));
        const int32_t chunkBytes = binary ? writeComplexParameterChunks(binary, binaryCapacities[0]) : 0;
        // Computed again from the bytes the chunks really took, which can differ from the sum of
        // capacities used for the first reservation.
        const int64_t needed = size + kSectionHeaderMax + OX_ChunkCodec::maxEncodedSize(chunkBytes) + 4;
        if (binary && reserveStateBuffer(needed)) {
            // The header starts on the text's last reserved byte, a zero until now. The pointer is
            // taken after the reservation because that may have moved the buffer.
            char* at = stateBuffer + size - 1;
            const int32_t headerLength = OX_STD::snprintf(at, static_cast<size_t>(kSectionHeaderMax), kSectionHeader,
                                                          chunkBytes);
            const int32_t encoded = OX_ChunkCodec::encode(at + headerLength, binary, chunkBytes);
            at[headerLength + encoded] = '\n';
            at[headerLength + encoded + 1] = 0;
            // The reported size reaches one byte past the zero: hosts store
            // it, so it must not carry whatever the buffer held before.
            at[headerLength + encoded + 2] = 0;
            // The zero and the padding between the lines and the section
            // become line breaks, so the text has no zero before its end.
            for (int64_t o = std::max<int64_t>(0, size - 9); o <= size + 2; ++o)
                if (stateBuffer[o] == 0) stateBuffer[o] = '\n';
            // With a size of 1008, a header of 90 and 400 encoded characters, the line break lands
            // at 1497, the zeros at 1498 and 1499, and the reported size is 1500.
            reported = static_cast<int32_t>(size + headerLength + encoded + 2);
        } else {
            OX_STD::print("ERROR: OX_ParaMan::getStateInfo: no room for %d bytes of binary data", chunkBytes);
            // The parameter lines stay valid and are returned without a binary section.
            reported = static_cast<int32_t>(size);
        }
    } else {
        reported = static_cast<int32_t>(estimate);
    }
    if (written) stateSize = reported;
    if (sizeOut) *sizeOut = stateSize;

    OX_ParameterCoreHost* host = coreHost();
    if (written && host && host->getPreferenceValue(3) != 0) dumpBinaryState(stateBuffer, stateSize);
    send(0, kMsgStateRequest, 1, nullptr);
    // The text belongs to this object; the next call may overwrite or release it, so a caller that
    // needs it longer must copy it.
    return stateBuffer ? stateBuffer : "";
}

// Writes the state as C source, a size and an array, into the user's support folder for the
// product. A dump of the same product and version is replaced.
void OX_ParaMan::dumpBinaryState(const char* text, int32_t size) {
    OX_STD::print("kOX_Override_PrintBinaryState");
    const OX_ProcessDescription* d = engine->getProcessDescription();
    char maker[33], product[33];
    firstName(maker, d->makerName, sizeof d->makerName);
    firstName(product, d->productName, sizeof d->productName);
    const OX_OptionalPath folder =
        SFindDirectory(OX_FolderKind::MakerSupport, OX_FolderDomain::User, maker, product, product,
                       OX_FolderCreate::CreateMissing);
    if (!folder) return;
    char fileName[64];
    std::snprintf(fileName, sizeof fileName, "%s.%X.state.h", product, static_cast<unsigned>(d->versionNumber));
    OX_STD::print("\n\nBINARY STATE\n\n");
    std::FILE* file = std::fopen((*folder / fileName).string().c_str(), "w");
    if (!file) {
        say("can't do that file thing\n");
        return;
    }
    std::fprintf(file, "int initStateSize = %d;\n\n", size);
    std::fputs("char init_state[] = {\n", file);
    for (int32_t i = 0; i < size; ++i) {
        if (i % 32 == 0) std::fputc('\n', file);
        // Bytes go through signed char so that each number fits a signed char array: 233 is
        // written as -23.
        std::fprintf(file, "%d,", static_cast<int>(static_cast<signed char>(text[i])));
    }
    std::fputs("\n};\n\n", file);
    std::fclose(file);
}
