#pragma once
// The argument parser of the wave scripts. A command set holds the commands
// a script runner declares, each with typed, named arguments that write
// straight into the runner's variables. One line at a time it finds the
// command (by case-insensitive prefix, in declaration order), splits the rest
// of the line into name/value pairs, converts and stores each value, supplies
// the defaults of optional arguments and reports what it could not use.
//
// Line syntax: Command Name=value Name="quoted value" 'single quoted' ...
// A command with exactly one argument takes any name (NumFrames=64 and
// NumFrames Count=64 alike). Quoted values know the escapes \n \t \r and \x
// for any other character x.
//
// Ownership: names and keyword tables belong to the caller and must outlive
// the set (static texts). String arguments point into the set's slot table,
// valid until the next line is parsed.
//
// Threads: a command set is used by one thread for one script run. Parsing a
// line allocates nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk_CLP {

// Result codes of parsing.
enum Result : int32_t {
    kOk = 0,
    kUnidentified = 1,     // unknown argument name, or a refused single value
    kNoValue = 2,          // the line names no value at all
    kBadValue = 3,         // a value is not convertible
    kUnknownCommand = 4,   // no command matches the line
    kMissingRequired = 5,  // a required argument was not given
};

struct ListEntry {
    const char* keyword;
    int32_t value;
};

class iArgument {
public:
    iArgument(const char* name, bool required) : name(name), required(required ? 1 : 0) {}
    virtual ~iArgument() = default;
    virtual void printUsage() const = 0;
    // Clears the found flag; an optional argument takes its default.
    void reset();
    // kMissingRequired for a required argument that was not found, else 0.
    int32_t check() const;
    virtual int32_t parseValue(const char* value) = 0;
    virtual void applyDefault() = 0;

    const char* name;
    int32_t required;
    bool found = false;

protected:
    const char* requirement() const { return required ? "required" : "optional"; }
};

class StringArgument : public iArgument {
public:
    StringArgument(const char* name, const char** target, bool required)
        : iArgument(name, required), target(target) {}
    void printUsage() const override;
    int32_t parseValue(const char* value) override;
    void applyDefault() override {}  // an absent text leaves the target alone

    const char** target;
};

class IntArgument : public iArgument {
public:
    IntArgument(const char* name, int32_t* target, bool required, const int32_t* defaultSource)
        : iArgument(name, required), target(target), defaultValue(*target), defaultSource(defaultSource) {}
    void printUsage() const override;
    int32_t parseValue(const char* value) override;
    void applyDefault() override { *target = defaultSource ? *defaultSource : defaultValue; }

    int32_t* target;
    int32_t defaultValue;
    const int32_t* defaultSource;  // read at reset, before the line's values
};

class ListArgument : public iArgument {
public:
    ListArgument(const char* name, const ListEntry* entries, int32_t count, int32_t* target, bool required)
        : iArgument(name, required), target(target), entries(entries), entryCount(count), defaultValue(*target) {}
    void printUsage() const override;
    int32_t parseValue(const char* value) override;
    void applyDefault() override { *target = defaultValue; }

    int32_t* target;
    const ListEntry* entries;
    int32_t entryCount;
    int32_t defaultValue;
};

class FloatArgument : public iArgument {
public:
    FloatArgument(const char* name, float* target, bool required)
        : iArgument(name, required), target(target), defaultValue(*target) {}
    void printUsage() const override;
    int32_t parseValue(const char* value) override;
    void applyDefault() override { *target = defaultValue; }

    float* target;
    float defaultValue;
};

// One name/value pair of a line.
struct Slot {
    static constexpr size_t kFieldBytes = 1024;
    char name[kFieldBytes];
    char value[kFieldBytes];
};

class argumentParser {
public:
    argumentParser(const char* name, int32_t commandId) : name(name), commandId(commandId) {}

    // Defaults are the targets' values at these calls.
    void addString(const char* argName, const char** target, bool required);
    void addInt(const char* argName, int32_t* target, bool required, const int32_t* defaultSource = nullptr);
    void addList(const char* argName, const ListEntry* entries, int32_t count, int32_t* target, bool required);
    void addFloat(const char* argName, float* target, bool required);

    // Assigns the values of `slotCount` slots; messages go to the log and,
    // cut to fit, into errorText (capacity bytes) when given.
    int32_t parse(Slot* slots, int32_t slotCount, char* errorText, size_t errorCapacity);

    void printUsage() const;

    const char* name;
    int32_t commandId;
    std::vector<std::shared_ptr<iArgument>> arguments;
};

class commandSet {
public:
    static constexpr int32_t kSlotCount = 20;

    std::shared_ptr<argumentParser> addCommand(const char* name, int32_t commandId);

    // Parses one line. On a matching command writes its id to *commandId and
    // returns the code of its parse; no match returns kUnknownCommand and
    // leaves *commandId alone. Error texts are cut (with "...") to
    // errorCapacity bytes, terminator included.
    int32_t parseLine(const char* line, int32_t* commandId, char* errorText, size_t errorCapacity);

    // The usage of every command, in declaration order.
    void printUsage() const;

    Slot slots[kSlotCount];
    std::vector<std::shared_ptr<argumentParser>> commands;

private:
    int32_t tokenise(const char* rest, const argumentParser& command);
};

// Formats into `out` (capacity bytes, terminator included); a text that does
// not fit is cut and ends in "...". Returns the length written.
int formatCut(char* out, size_t capacity, const char* format, ...);

}  // namespace zk_CLP
