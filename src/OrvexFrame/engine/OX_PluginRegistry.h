#pragma once
// The process-wide tables every engine of the bundle shares: the plug-in
// definitions (one record per plug-in the bundle offers, filled once by the
// product at start-up) and the instance records (one per plug-in ID, counting
// the live engines of that ID and holding what they share).
//
// Both tables are guarded by one process-wide mutex; the pointers they hand
// out stay valid for the life of the process.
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

// One MIDI program of a bank, with its parameter packet.
struct OX_MidiProgramEntry {
    std::string name;
    std::vector<uint8_t> buffer;
};

struct OX_InstanceRecord {
    int32_t plugInID = 0;  // 0: unused
    int32_t numInstances = 0;
    // Owned by the record, released when its last engine goes.
    std::shared_ptr<void> sharedObject;
    std::vector<std::string> midiBankFiles;
    std::unique_ptr<std::vector<OX_MidiProgramEntry>> midiPrograms;
    // Created by the first engagement of this ID; outlives its last engine.
    OX_PreferencesAudio* preferences = nullptr;

    // Releases what the engines of this ID shared (not the ID).
    void releaseShared();
};

namespace OX_PluginRegistry {

constexpr int32_t kMaxDefinitions = 32;
constexpr int32_t kMaxInstanceRecords = 32;

// The mutex that guards both tables.
std::mutex& tableMutex();

// Adds a definition to the table; false when the table is full, the ID is 0
// or already defined. [start-up]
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
