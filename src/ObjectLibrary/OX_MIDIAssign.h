#pragma once
// MIDI-learn assignments: MidiAssignMap holds up to 1023 assignments of a
// controller (on one channel or any) to an engine parameter, and up to 127
// controller pages, and stores them in "com.<maker>.<subProduct>.midiassign.txt"
// in the maker's per-user support folder.
//
// File revisions:
//   1  "// Global MidiCC Map" and two empty lines; one line per page,
//      "Page<n>:<name>, <left>, <right>, <up>, <down>"; one line per
//      assignment in the text form below.
//
// Text form of one assignment (also the payload of the editor's edits):
//   "<ch>:<cc>=<module>:<param>, <mode>, <page>, <type>, <Yes|No> //<module long>:<param long>"
//   "<ch>:<cc>=none, <mode>, <page>, <type>, <Yes|No> //no parameter"
// Channel 0 means any channel. A line whose channel is above 16, controller
// above 127 or page outside 0..255 is dropped with a log line.
//
// Locks, always in this order: the file mutex (a whole read or write), the
// map's mutex (parseText, the removals, and callers around addAssignment,
// direct edits of records and setNumberOfMIDIassigns). The revision counter
// is an atomic read without any lock. writeFile copies the map under its mutex and
// formats the copy.
#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "OrvexFrame/object/OX_SharedTables.h"

class OX_IParameterProvider;

struct MidiAssignEntry {
    uint8_t channel;     // 1..16; 0 = any channel
    uint8_t controller;  // 0..127
    uint8_t spare0[2];
    int32_t parameter;   // internal parameter index; -1 = none
    uint8_t mode;        // index into midiAssignModeNames
    uint8_t page;        // 0 = none
    uint8_t spare1[2];
    int32_t accumulator;  // relative-encoder steps not yet applied
    uint8_t type;         // index into midiControllerTypeNames
    uint8_t parsed;       // 1 when made from the text form
    uint8_t spare2;
    uint8_t pageOnly;     // 1: acts only while its page is current
};
static_assert(sizeof(MidiAssignEntry) == 20, "an assignment record is 20 bytes");

struct MidiControllerPage {
    char name[24];  // at most 23 characters
    uint8_t page;
    uint8_t left;
    uint8_t right;
    uint8_t up;
    uint8_t down;
};


class MidiAssignMap {
public:
    static constexpr int32_t kTableSize = 1024;
    static constexpr int32_t kMaxAssigns = 1023;
    static constexpr int32_t kPageTableSize = 128;
    static constexpr int32_t kMaxPages = 127;
    static constexpr int32_t kMaxLineChars = 127;  // characters of a file line that count
    static constexpr int32_t kEditLineChars = 499;  // characters of an edit payload that count
    static constexpr size_t kLineBytes = 512;       // room for the longest formatted line
    // Larger files are refused unread.
    static constexpr uint64_t kMaxFileBytes = 16u * 1024u * 1024u;

    MidiAssignMap();
    ~MidiAssignMap();
    MidiAssignMap(const MidiAssignMap&) = delete;
    MidiAssignMap& operator=(const MidiAssignMap&) = delete;

    std::mutex& getMutex() { return mutex; }

    MidiAssignEntry* getAssignments() { return assignments; }
    int32_t getNumberOfMIDIassigns() const { return numAssigns; }
    // Values above 1023 (compared as unsigned) are logged and stored as 1023;
    // 0 clears every record. [caller holds the map's mutex]
    void setNumberOfMIDIassigns(int32_t n);
    MidiControllerPage* getPages() { return pages; }
    uint32_t getNumberOfPages() const { return numPages; }

    // The first used record of the parameter whose mode is neither 6 nor 7.
    MidiAssignEntry* findAssignmentForParameter(int32_t parameter);
    // Copies the record into the first unused slot; false (logged) when 1023
    // are used. [caller holds the map's mutex]
    bool addAssignment(const MidiAssignEntry& record);
    // Removes the used record at that address; later records move down.
    // [takes the map's mutex]
    void removeAssignment(MidiAssignEntry* record);
    // Removes the used record at `index`; false when there is none.
    // [caller holds the map's mutex]
    bool removeAssignmentAtLocked(int32_t index);
    // [takes the map's mutex]
    void removeAssignmentsForParameter(int32_t parameter);

    // The file of a product: the maker's support folder (made when missing)
    // joined with "com.<maker>.<subProduct>.midiassign.txt"; nothing when the
    // folder cannot be had.
    static std::optional<boost::filesystem::path> getFilePath(const char* maker, const char* product,
                                                              const char* subProduct);

    // Writes the text form of one assignment, line feed included, into
    // `buffer` of `size` bytes (cut to fit); returns the length written.
    static int32_t formatEntry(char* buffer, size_t size, const MidiAssignEntry& record,
                               OX_IParameterProvider* provider);
    // Fills a record from the text form (the line is not changed); true when
    // accepted. Malformed lines are logged, unknown modules and parameters
    // are not.
    static bool parseAssignmentLine(const char* line, MidiAssignEntry* record, OX_IParameterProvider* provider);

    // Loads the file into the map; true when it exists and is not empty.
    static bool readFile(const boost::filesystem::path& path, MidiAssignMap* map, OX_IParameterProvider* provider);
    // Replaces the map's assignments (and the pages the text names) with
    // those of a whole file text of `length` bytes.
    static void parseText(const char* text, size_t length, MidiAssignMap* map, OX_IParameterProvider* provider);
    // The file text of the map, made from a copy taken under its mutex.
    static std::string formatFile(MidiAssignMap* map, OX_IParameterProvider* provider);
    // Writes the file through a temporary file; true when written. Only a
    // successful write advances the revision.
    static bool writeFile(const boost::filesystem::path& path, MidiAssignMap* map, OX_IParameterProvider* provider);
    // The number of successful writes in this process. [any thread, lock-free]
    static int32_t getGlobalRevision();

private:
    static std::mutex& fileMutex();
    const char* header();

    std::mutex mutex;
    MidiAssignEntry* assignments = nullptr;  // kTableSize records, tagged allocation
    int32_t numAssigns = 0;
    MidiControllerPage* pages = nullptr;  // kPageTableSize records, tagged allocation
    uint32_t numPages = 0;
    char headerText[128] = {};
    int32_t headerLength = 0;
};
