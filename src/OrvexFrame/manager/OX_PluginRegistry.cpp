/*
 * Holds the process-wide tables of plug-in definitions and instance records, both of fixed size
 * and guarded by one mutex. An id of 0 marks a free slot. Definitions are filled from the front
 * and never removed or rewritten, so lookups can stop at the first free slot, and the pointers
 * they return stay valid after the lock is released.
 */
#include "OrvexFrame/manager/OX_PluginRegistry.h"

#include <cstdio>
#include <cstring>

namespace {

OX_PluginDefinition gDefinitions[OX_PluginRegistry::kMaxDefinitions] = {};
// Destroyed at process exit, the last record first.
OX_InstanceRecord gInstanceRecords[OX_PluginRegistry::kMaxInstanceRecords];

}  // namespace

// Major sits above bit 16, minor and patch in one byte each: 0x010203 gives "1.2.3". The masks
// also drop the sign bits that shifting a negative value brings in.
OX_VersionInfo OX_VersionInfo::fromPacked(int32_t packed) {
    OX_VersionInfo version{};
    version.major = (packed >> 16) & 0xFFFF;
    version.minor = (packed >> 8) & 0xFF;
    version.patch = packed & 0xFF;
    std::snprintf(version.text, sizeof version.text, "%d.%d.%d", static_cast<int>(version.major),
                  static_cast<int>(version.minor), static_cast<int>(version.patch));
    return version;
}

// Swapping in null before deleting leaves the destructor nothing to free a second time.
void OX_InstanceRecord::releaseShared() {
    sharedObject.reset();
    midiBankFiles.clear();
    midiBankFiles.shrink_to_fit();
    delete midiPrograms.exchange(nullptr, std::memory_order_acq_rel);
    retiredMidiPrograms.clear();
}

OX_InstanceRecord::~OX_InstanceRecord() { delete midiPrograms.exchange(nullptr, std::memory_order_acq_rel); }

namespace OX_PluginRegistry {

// Built on first call, so code running during static initialization can already lock it.
std::mutex& tableMutex() {
    static std::mutex mutex;
    return mutex;
}

// Answers false for id 0, an id already present or a full table. One pass is enough for the
// duplicate check, since no used slot follows a free one.
bool registerPluginDefinition(const OX_PluginDefinition& definition) {
    if (definition.plugInID == 0) return false;
    std::lock_guard<std::mutex> guard(tableMutex());
    for (OX_PluginDefinition& record : gDefinitions) {
        if (record.plugInID == definition.plugInID) return false;
        if (record.plugInID == 0) {
            record = definition;
            return true;
        }
    }
    return false;
}

// The caller must already hold tableMutex(), which is not recursive. The scan covers the whole
// table and does not rely on used records being contiguous.
OX_InstanceRecord* findInstanceRecordLocked(int32_t plugInID) {
    if (plugInID == 0) return nullptr;
    for (OX_InstanceRecord& record : gInstanceRecords)
        if (record.plugInID == plugInID) return &record;
    return nullptr;
}

// Also needs the mutex held, so that finding and claiming are one step. An existing record comes
// back with its instance count untouched; a new one starts at 0, and counting is left to the
// caller. Null means id 0 or a full table.
OX_InstanceRecord* claimInstanceRecordLocked(int32_t plugInID) {
    if (plugInID == 0) return nullptr;
    if (OX_InstanceRecord* record = findInstanceRecordLocked(plugInID)) return record;
    for (OX_InstanceRecord& record : gInstanceRecords) {
        if (record.plugInID == 0) {
            record.plugInID = plugInID;
            record.numInstances = 0;
            return &record;
        }
    }
    return nullptr;
}

}  // namespace OX_PluginRegistry

const OX_PluginDefinition* findPluginDefinitionById(int32_t id) {
    std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
    for (const OX_PluginDefinition& record : gDefinitions) {
        // Tested before the comparison, so asking for id 0 yields null and not an empty slot.
        if (record.plugInID == 0) return nullptr;
        if (record.plugInID == id) return &record;
    }
    return nullptr;
}

const OX_PluginDefinition* findPluginDefinitionByName(const char* productName) {
    if (!productName) return nullptr;
    std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
    for (const OX_PluginDefinition& record : gDefinitions) {
        if (record.plugInID == 0) return nullptr;
        if (record.productName && std::strcmp(record.productName, productName) == 0) return &record;
    }
    return nullptr;
}

const OX_PluginDefinition* findPluginDefinitionByIndex(int32_t index) {
    if (index < 0 || index >= OX_PluginRegistry::kMaxDefinitions) return nullptr;
    std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
    // With three definitions, indexes 0 to 2 succeed and index 3 meets the free slot.
    for (int32_t i = 0; i <= index; ++i)
        if (gDefinitions[i].plugInID == 0) return nullptr;
    return &gDefinitions[index];
}
