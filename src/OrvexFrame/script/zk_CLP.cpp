/*
 * Parses script lines into the variables a runner has bound to typed arguments. parseLine picks
 * the command, tokenise cuts the rest of the line into the set's slot table, and
 * argumentParser::parse resets the arguments, matches each slot to one and lets it convert the
 * text. The slot table is shared state: string arguments keep pointers into it, and each parseLine
 * clears it. Commands and their arguments must be declared before the first line, with the targets
 * already holding their defaults.
 */
#include "OrvexFrame/script/zk_CLP.h"

#include <cstdarg>
#include <cstring>

#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"

namespace zk_CLP {

namespace {

// These helpers handle ASCII only and ignore the locale, so keywords match alike everywhere.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    // At least one text has ended here; they are equal only if both have. "ab" against "abc"
    // compares 0 with 'c' and fails.
    return *a == *b;
}

constexpr size_t kFieldChars = Slot::kFieldBytes - 1;

void setField(char* field, const char* text) {
    // strncpy writes no closing zero when the text fills the field, so it is set by hand.
    std::strncpy(field, text, kFieldChars);
    field[kFieldChars] = 0;
}

// A bare value: everything up to the next blank or the end of the line.
const char* readBare(const char* p, char* out) {
    size_t n = 0;
    for (; *p && !isBlank(*p); ++p)
        if (n < kFieldChars) out[n++] = *p;
    out[n] = 0;
    return p;
}

// A quoted value, from the opening quote to the next quote of the same kind
// (or the end of the line when it is not closed), with backslash escapes.
const char* readQuoted(const char* p, char* out) {
    const char quote = *p++;
    size_t n = 0;
    for (; *p && *p != quote; ++p) {
        char c = *p;
        // A backslash that ends the line is kept as a character; stepping over it would run past
        // the closing zero.
        if (c == '\\' && p[1]) {
            c = *++p;
            if (c == 'n') c = '\n';
            else if (c == 't') c = '\t';
            else if (c == 'r') c = '\r';
        }
        if (n < kFieldChars) out[n++] = c;
    }
    out[n] = 0;
    // The loop also ends at the end of the line, where there is no quote to step over.
    if (*p == quote) ++p;
    return p;
}

const char* readValue(const char* p, char* out) {
    return (*p == '"' || *p == '\'') ? readQuoted(p, out) : readBare(p, out);
}

int formatCutV(char* out, size_t capacity, const char* format, OX_STD::ArgList args) {
    if (!out || capacity == 0) return 0;
    // Every message of the scripts fits here; a full scratch counts as cut.
    char scratch[4096];
    const int length = OX_STD::sprintvBounded(scratch, sizeof scratch, format, args);
    const bool scratchFull = static_cast<size_t>(length) >= sizeof scratch - 1;
    // The comparison is strict because capacity includes the closing zero, which the copy takes
    // along.
    if (static_cast<size_t>(length) < capacity && !scratchFull) {
        std::memcpy(out, scratch, static_cast<size_t>(length) + 1);
        return length;
    }
    const size_t keep = capacity - 1;
    std::memcpy(out, scratch, keep);
    out[keep] = 0;
    // "ERROR: x" has 8 characters; with capacity 8, 7 are kept and the last three replaced, giving
    // "ERRO...". Below capacity 4 there is no room for the dots and the text is just cut.
    if (keep >= 3) std::memcpy(out + keep - 3, "...", 3);
    return static_cast<int>(keep);
}

// A message of the parser: always to the log, and into the caller's buffer.
void report(char* errorText, size_t capacity, const char* format, const char* a, const char* b) {
    OX_STD::print(format, a, b);
    if (errorText) formatCut(errorText, capacity, format, a, b);
}

}  // namespace

int formatCut(char* out, size_t capacity, const char* format, ...) {
    if (!out || capacity == 0 || !format) {
        if (out && capacity) out[0] = 0;
        return 0;
    }
    OX_STD::ArgList list;
    va_list ap;
    va_start(ap, format);
    OX_STD::collectArgs(list, format, &ap, false);
    va_end(ap);
    return formatCutV(out, capacity, format, list);
}

// --- arguments ----------------------------------------------------------------

void iArgument::reset() {
    found = false;
    if (!required) applyDefault();
}

int32_t iArgument::check() const { return required && !found ? kMissingRequired : kOk; }

void StringArgument::printUsage() const { OX_STD::print("\tstring %s [%s]", name, requirement()); }

int32_t StringArgument::parseValue(const char* value) {
    *target = value;
    return kOk;
}

void IntArgument::printUsage() const {
    OX_STD::print("\tint %s [%s, default=%d]", name, requirement(), defaultValue);
}

int32_t IntArgument::parseValue(const char* value) {
    return OX_STD::SScanf(value, "%d", target) == 1 ? kOk : kBadValue;
}

void ListArgument::printUsage() const {
    OX_STD::print("\tlist %s [%s]", name, requirement());
    for (int32_t i = 0; i < entryCount; ++i)
        OX_STD::print("\t\t%s %s", entries[i].keyword, entries[i].value == defaultValue ? "(default)" : "");
}

// The first entry with the keyword wins. An unknown keyword leaves the target as it was.
int32_t ListArgument::parseValue(const char* value) {
    for (int32_t i = 0; i < entryCount; ++i) {
        if (equalsIgnoringCase(entries[i].keyword, value)) {
            *target = entries[i].value;
            return kOk;
        }
    }
    return kBadValue;
}

void FloatArgument::printUsage() const {
    OX_STD::print("\tfloat %s [%s, default=%f]", name, requirement(), static_cast<double>(defaultValue));
}

int32_t FloatArgument::parseValue(const char* value) {
    return OX_STD::SScanf(value, "%f", target) == 1 ? kOk : kBadValue;
}

// --- one command ----------------------------------------------------------------

void argumentParser::addString(const char* argName, const char** target, bool required) {
    arguments.push_back(std::make_shared<StringArgument>(argName, target, required));
}

// The argument's constructor reads *target for the default, so the target must be initialised even
// when defaultSource is given.
void argumentParser::addInt(const char* argName, int32_t* target, bool required, const int32_t* defaultSource) {
    arguments.push_back(std::make_shared<IntArgument>(argName, target, required, defaultSource));
}

void argumentParser::addList(const char* argName, const ListEntry* entries, int32_t count, int32_t* target,
                             bool required) {
    arguments.push_back(std::make_shared<ListArgument>(argName, entries, count, target, required));
}

void argumentParser::addFloat(const char* argName, float* target, bool required) {
    arguments.push_back(std::make_shared<FloatArgument>(argName, target, required));
}

int32_t argumentParser::parse(Slot* slotTable, int32_t slotCount, char* errorText, size_t errorCapacity) {
    // Runs in declaration order, so a defaultSource that points at another argument's target sees
    // that argument's default only if it was added earlier.
    for (auto& argument : arguments) argument->reset();
    // The defaults are in place even though kNoValue is returned, and required arguments are not
    // checked on this path.
    if (slotCount < 1) return kNoValue;
    static const char* const kUnknownArgument = "ERROR: Unidentified argument '%s' with value '%s'";
    int32_t result = kNoValue;
    for (int32_t s = 0; s < slotCount; ++s) {
        Slot& slot = slotTable[s];
        // A slot can have a value but no name, as from "=5" in a command with several arguments;
        // it is skipped.
        if (!slot.name[0]) continue;
        if (arguments.size() == 1) {
            // A single argument takes any name.
            if (arguments[0]->parseValue(slot.value) != kOk) {
                report(errorText, errorCapacity, kUnknownArgument, slot.name, slot.value);
                return kUnidentified;
            }
            // Further slots go to the same argument, so the last value stands.
            arguments[0]->found = true;
            result = kOk;
            continue;
        }
        iArgument* match = nullptr;
        for (auto& argument : arguments) {
            if (equalsIgnoringCase(argument->name, slot.name)) {
                match = argument.get();
                break;
            }
        }
        if (!match) {
            report(errorText, errorCapacity, kUnknownArgument, slot.name, slot.value);
            // Parsing stops at the first error, and the values of earlier slots stay stored in
            // their targets.
            return kUnidentified;
        }
        match->found = true;
        const int32_t code = match->parseValue(slot.value);
        if (code != kOk) {
            report(errorText, errorCapacity, "ERROR: Unidentified value '%s' for argument '%s'", slot.value,
                   slot.name);
            return code;
        }
        result = kOk;
    }
    // Still kNoValue when each slot was nameless.
    if (result != kOk) return result;
    for (auto& argument : arguments) {
        const int32_t code = argument->check();
        // A missing argument is told by the code alone; nothing is logged or written to errorText.
        if (code != kOk) return code;
    }
    return kOk;
}

void argumentParser::printUsage() const {
    // An empty log call writes nothing; a lone line feed is an empty line.
    OX_STD::print("\n");
    OX_STD::print("---------------------------------------------------");
    OX_STD::print("> %s", name);
    OX_STD::print("\n");
    for (const auto& argument : arguments) argument->printUsage();
}

// --- the command set --------------------------------------------------------------

std::shared_ptr<argumentParser> commandSet::addCommand(const char* name, int32_t commandId) {
    auto parser = std::make_shared<argumentParser>(name, commandId);
    commands.push_back(parser);
    return parser;
}

// Relies on parseLine having zeroed the slots: an empty name marks a pair not yet begun, and a
// name without a value keeps an empty one. `i` is the pair being built; once 20 are full, the rest
// of the line is ignored.
int32_t commandSet::tokenise(const char* p, const argumentParser& command) {
    const bool single = command.arguments.size() == 1;
    int32_t i = 0;
    for (;;) {
        if (!*p) return i;
        while (isBlank(*p)) ++p;
        if (*p == '=') {
            // For "NumFrames=64" the rest is "=64" and no name was read; without this one, parse
            // would skip the slot. In "NumFrames Count=64" it replaces "Count", which is harmless
            // as a single argument takes any name.
            if (single) setField(slots[i].name, "value");
            ++p;
            while (isBlank(*p)) ++p;
            p = readValue(p, slots[i].value);
            if (++i == kSlotCount) return i;
            continue;
        }
        // A name is still waiting in this slot and no equals sign followed, so its pair is closed
        // with an empty value. Blanks before the sign do no harm, as they are skipped before the
        // test above.
        if (slots[i].name[0] && ++i == kSlotCount) return i;
        if (*p == '"' || *p == '\'') {
            // With several arguments, a quoted text on its own goes to the one called "value", if
            // there is one.
            setField(slots[i].name, "value");
            p = readQuoted(p, slots[i].value);
            if (++i == kSlotCount) return i;
            continue;
        }
        // A name: up to a blank, an equals sign or the end (empty there).
        size_t n = 0;
        for (; *p && !isBlank(*p) && *p != '='; ++p)
            if (n < kFieldChars) slots[i].name[n++] = *p;
        slots[i].name[n] = 0;
    }
}

int32_t commandSet::parseLine(const char* line, int32_t* commandId, char* errorText, size_t errorCapacity) {
    // Clears leftovers of the last line and with them the texts that string targets still point
    // to.
    std::memset(slots, 0, sizeof slots);
    if (!line) line = "";
    for (const auto& command : commands) {
        const char* l = line;
        const char* n = command->name;
        while (*l && *n && upper(*l) == upper(*n)) {
            ++l;
            ++n;
        }
        // The name must be used up, but nothing need follow it, which lets "NumFrames=64" match. A
        // command "Foo" declared before "FooBar" would take the lines of both, so longer names go
        // first. Leading blanks in the line are not skipped.
        if (*n) continue;
        const int32_t count = tokenise(l, *command);
        const int32_t result = command->parse(slots, count, errorText, errorCapacity);
        if (commandId) *commandId = command->commandId;
        return result;
    }
    OX_STD::print("unknown parser command: %s", line);
    if (errorText) {
        char word[100];
        size_t n = 0;
        // Takes at most 99 characters up to the first space; the log line above has the whole
        // line.
        for (; line[n] && line[n] != ' ' && n < sizeof word - 1; ++n) word[n] = line[n];
        word[n] = 0;
        formatCut(errorText, errorCapacity, "ERROR: Unknown command: %s", word);
    }
    return kUnknownCommand;
}

void commandSet::printUsage() const {
    for (const auto& command : commands) command->printUsage();
}

}  // namespace zk_CLP
