#pragma once
// The process-wide tables every engine of the bundle shares: the plug-in
// definitions (one record per plug-in the bundle offers, filled once by the
// product at start-up) and the instance records (one per plug-in ID, counting
// the live engines of that ID and holding what they share).
//
// Both tables are guarded by one process-wide mutex; the pointers they hand
// out stay valid for the life of the process.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OX_PreferencesAudio;

// A version: major, minor, patch and the three joined by points.
struct OX_VersionInfo {
    int32_t major;
    int32_t minor;
    int32_t patch;
    char text[16];

    // From the packed form major x 65536 + minor x 256 + patch.
    static OX_VersionInfo fromPacked(int32_t packed);
};

struct OX_PluginDefinition {
    int32_t kind;      // 0: an instrument
    int32_t plugInID;  // four-character code; 0 marks an unused record
    int32_t flavour;
    const char* productName;
    int32_t manufacturerCode;
    const char* makerName;
    int32_t numInputBuses;
    int32_t maxChannelsPerBus;
    int32_t minChannelsPerBus;
    int32_t numOutputBuses;
    int32_t editorWidth;
    int32_t editorHeight;
    int32_t reserved;
    OX_VersionInfo version;
    const char* tagLine;
    const char* productPage;
    const char* manualLink;
    const char* supportPage;
    const char* const* features;  // null-terminated list
};

// One MIDI program of a bank: a preset file's parameter values, taken when
// the "MIDI Programs" folder was scanned.
struct OX_MidiProgram {
    std::string path;   // the preset file
    char name[64];      // "<bank>:<program> <file name>" without a known extension
    int32_t bank;       // 0: the folder itself; 1, 2, ...: its sub-folders in order
    int32_t program;    // position among the loaded files of its bank
    std::vector<uint8_t> snapshot;  // the parameter packet, end mark included
};

// The programs of a plug-in ID. A published list never changes: a new scan
// publishes a new list.
struct OX_MidiProgramList {
    std::vector<OX_MidiProgram> programs;
};

struct OX_InstanceRecord {
    int32_t plugInID = 0;  // 0: unused
    int32_t numInstances = 0;
    // Owned by the record, released when its last engine goes.
    std::shared_ptr<void> sharedObject;
    std::vector<std::string> midiBankFiles;
    // The program list, read by program changes without a lock: a scan swaps
    // in a new one and retires the old one, which is freed once no program
    // change can still hold it (programChangeCount seen at 0 after the swap).
    std::atomic<OX_MidiProgramList*> midiPrograms{nullptr};
    std::atomic<int32_t> programChangeCount{0};
    std::vector<std::unique_ptr<OX_MidiProgramList>> retiredMidiPrograms;  // under tableMutex()
    // Created by the first engagement of this ID; outlives its last engine.
    OX_PreferencesAudio* preferences = nullptr;

    OX_InstanceRecord() = default;
    ~OX_InstanceRecord();
    OX_InstanceRecord(const OX_InstanceRecord&) = delete;
    OX_InstanceRecord& operator=(const OX_InstanceRecord&) = delete;

    // Releases what the engines of this ID shared (not the ID). With no
    // engine left, no program change can hold a program list.
    void releaseShared();
};

namespace OX_PluginRegistry {

constexpr int32_t kMaxDefinitions = 32;
constexpr int32_t kMaxInstanceRecords = 32;

// The mutex that guards both tables.
std::mutex& tableMutex();

// Adds a definition to the table; false when the table is full, the ID is 0
// or already defined. [main thread; before the first engine]
bool registerPluginDefinition(const OX_PluginDefinition& definition);

// The instance record of `plugInID`, or null. [caller holds tableMutex()]
OX_InstanceRecord* findInstanceRecordLocked(int32_t plugInID);
// The record of `plugInID`, claiming a free one for a new ID; null when all
// 32 are taken by other IDs. [caller holds tableMutex()]
OX_InstanceRecord* claimInstanceRecordLocked(int32_t plugInID);

}  // namespace OX_PluginRegistry

// The definition of a plug-in ID or product name, or null. The search ends
// at the first unused record. [any thread]
const OX_PluginDefinition* findPluginDefinitionById(int32_t id);
const OX_PluginDefinition* findPluginDefinitionByName(const char* productName);
// The definition at `index` in registration order, or null at and beyond the
// first unused record (the plug-in entries enumerate the table). [any thread]
const OX_PluginDefinition* findPluginDefinitionByIndex(int32_t index);
