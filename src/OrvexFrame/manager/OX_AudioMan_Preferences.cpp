// The engine's audio preferences, the shared data of a plug-in ID that the
// first instance loads (published parameter table, MIDI-learn map), the
// start-up patch, and the MIDI-learn file and bank cache the engine writes.
#include <boost/filesystem/operations.hpp>
#include <fmt/core.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/params/OX_CustomParams.h"

namespace {

// The plug-in ID of engines that keep no MIDI-learn file and no published table.
constexpr int32_t kAnonymousPlugInID = 0x30303030;  // "0000"
// An engine with this product name skips both loadPreferences and writeMidiBankCache.
constexpr const char* kNoProduct = "OX_Plugin";
constexpr const char* kBankCacheName = "Midi.Bank.Cache.txt";
// Looked up in the AudioPresets folder and loaded at the end of loadPreferences if it exists.
constexpr const char* kStartupPresetName = "default.vxp";

}  // namespace

OX_PreferencesAudio* OX_AudioMan::getSharedPreferences() {
    // The lock covers the lookup alone; the returned pointer is used after it is released. The
    // mutex is not recursive, so a caller that already holds it must not call this method.
    std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
    const OX_InstanceRecord* record = OX_PluginRegistry::findInstanceRecordLocked(plugInID);
    return record ? record->preferences : nullptr;
}

// --- preference values ---------------------------------------------------------------

void OX_AudioMan::setPreferenceValue(int32_t number, int32_t value) {
    if (number < 0 || number >= kPreferenceValues) {
        OX_STD::print("ALERT! OX_AudioMan::setPreferenceValue: preference %d is outside the table", number);
        return;
    }
    // Stored first: the actions below read the new value (the latency of
    // preference 1 includes the base latency only once it is stored).
    preferenceValues[number] = value;
    switch (number) {
        case 0:
            if (value == 1) processDescription.controlFlag0 = 1;
            break;
        case 1:
            setLatency(lastLatency);
            break;
        // Prints the parameter list to standard output, whatever value is set. An entry whose
        // ParamID differs from its table index is logged on the way.
        case 2: {
            const int32_t count = getNumParameters(false);
            for (int32_t i = 0; i < count; ++i) {
                const ParamInfo* info = getParamInfo(i, false);
                if (!info) continue;
                if (info->ParamID != i) OX_STD::print("WRONG! %d != %d", i, info->ParamID);
                const OX_ModuleTableEntry* module = getModuleTableEntry(info->moduleId);
                const std::string moduleId = module ? std::string(module->shortId, strnlen(module->shortId, 32)) : "";
                OX_AudioObject* object = getModuleObject(info->moduleId);
                const char* moduleName = object ? object->getName() : "";
                // The name fields may be full without a closing zero, so each is printed with a
                // length measured inside its field.
                std::printf("%d: %s:%.*s:\"%.*s\"\t\t//%s->%.*s\n", static_cast<int>(i), moduleId.c_str(),
                            static_cast<int>(strnlen(info->shortName, sizeof info->shortName)), info->shortName,
                            static_cast<int>(strnlen(info->longName, sizeof info->longName)), info->longName,
                            moduleName ? moduleName : "",
                            static_cast<int>(strnlen(info->longName, sizeof info->longName)), info->longName);
            }
            break;
        }
        case 4:
            if (globals) globals->renderOption = value;
            break;
        case 7:
            engineValue7 = value;
            break;
        case 8:
            engineValue8 = value;
            break;
        default:
            break;
    }
}

// Turns two names into a choice of the shared preferences and applies it to this engine. A null
// name or a missing preferences object takes the same path as an unknown name: it is logged and
// nothing changes.
void OX_AudioMan::setPreference(const char* name, const char* valueName) {
    OX_PreferencesAudio* preferences = getSharedPreferences();
    AudioPrefEnum* choice = preferences && name && valueName ? preferences->setPreference(name, valueName) : nullptr;
    if (!choice) {
        OX_STD::print("OX_AudioMan::setPreference called but didn't find matching preference value for \"%s\"",
                      valueName ? valueName : "");
        OX_STD::print("OX_AudioMan setPreference called but didn't find matching preference for \"%s\"",
                      name ? name : "");
        return;
    }
    const int32_t code = choice->getCode();
    // A choice with a negative code has no slot in preferenceValues, but audioPreferenceChanged
    // still hears of it.
    if (code >= 0) setPreferenceValue(code, choice->value);
    audioPreferenceChanged(choice);
}

void OX_AudioMan::audioPreferenceChanged(AudioPrefEnum*) {}

AudioPrefEnum* OX_AudioMan::getPreference(const char* key) {
    // Without an instance record there can be no shared preferences, so this returns without the
    // log line below.
    if (!getInstanceRecord()) return nullptr;
    OX_PreferencesAudio* preferences = getSharedPreferences();
    if (!preferences) {
        OX_STD::print("instanceRec->preferences == nullptr");
        return nullptr;
    }
    return preferences->findPreference(key);
}

bool OX_AudioMan::getPreferenceChoiceValue(const char* name, int32_t* value) {
    OX_PreferencesAudio* p = getSharedPreferences();
    AudioPrefEnum* c = p ? p->findPreference(name) : nullptr;
    if (!c) return false;
    // The value pointer is optional, so a caller may just ask whether the preference exists. On
    // failure it is left untouched.
    if (value) *value = c->value;
    return true;
}

bool OX_AudioMan::getPreferenceStateReport(const char* name, std::string* report) {
    OX_PreferencesAudio* preferences = getSharedPreferences();
    char state[128];
    // The state is written to the local buffer first, so report changes only on success.
    if (!preferences || !preferences->getPreferenceState(name, state, sizeof state)) return false;
    if (report) *report = state;
    return true;
}

// Hands an intercom message to the shared object and passes this engine along, since one
// preferences object serves several engines. The result says whether there was an object to
// receive it, not what it did with the message.
bool OX_AudioMan::deliverToPreferences(const char* subject, const char* payload, OX_InterComObject* intercom) {
    OX_PreferencesAudio* preferences = getSharedPreferences();
    if (!preferences) return false;
    preferences->receiveCom(subject, payload, intercom, this);
    return true;
}

// --- loading at engagement -------------------------------------------------------------

void OX_AudioMan::setUpSharedPreferences() {
    OX_InstanceRecord* record = getInstanceRecord();
    if (!record) return;
    // Instruments (definition kind 0) offer the control-source defaults and
    // need no latency compensation setting.
    const OX_PluginDefinition* definition = findPluginDefinitionByName(processDescription.productName);
    const bool instrument = definition && definition->kind == 0;
    const OX_ProductInfo info = getProductInfo();
    // Fetched before the table mutex is taken, so the mutex is held just to store the pointer.
    // getSharedPreferences reads it under the same mutex.
    OX_PreferencesAudio* preferences = OX_PreferencesAudio::getInstance(&info, instrument, instrument);
    {
        std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
        record->preferences = preferences;
    }
    if (!preferences) {
        OX_STD::print("AudioMan::engage: No preferences yet?!?");
        return;
    }
    AudioPreferenceExtractor extractor(&preferences->getPreferenceList());
    OX_Preferences::loadPreferences(&info, &extractor);
}

// Expects setUpSharedPreferences to have stored the preferences; without them the MIDI-learn file
// is not read and no choices are applied. Shared data comes first, then this engine's own values
// and the parameter table, then the default patch, and the start-up preset last so that it has the
// final word.
void OX_AudioMan::loadPreferences() {
    if (std::strcmp(processDescription.productName, kNoProduct) == 0) return;
    OX_STD::print("loadPreferences() - %s", processDescription.productName);
    const OX_ProductInfo info = getProductInfo();
    OX_InstanceRecord* record = getInstanceRecord();
    OX_PreferencesAudio* preferences = getSharedPreferences();

    if (record && getNumInstances() == 1) {
        // The first instance of the plug-in ID builds what the others share:
        // the MIDI programs first, so program changes find them.
        createMidiPrograms();
        // The mutex is held to check and later to store, but not while the table is built. The
        // build gets this engine as an argument, and engine methods such as getSharedPreferences
        // lock the same mutex, which would deadlock.
        bool needsTable = false;
        {
            std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
            needsTable = !record->sharedObject;
        }
        if (needsTable) {
            auto table = std::make_shared<CustomParamTable>();
            table->init(this);
            const std::string_view published = getPublishedParamsText();
            table->crossReferenceText(this, published.data(), published.size());
            std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
            // The record owns the table from here on; engines keep a plain pointer to it.
            record->sharedObject = table;
        }
        const auto path = MidiAssignMap::getFilePath(info.maker, info.product, info.subProduct);
        OX_STD::print("getMidiAssignPath(): '%s'", path ? path->string().c_str() : "");
        // The MIDI-learn map lives in the shared preferences, so reading it once for the first
        // instance serves the later ones too.
        if (path && preferences && plugInID != kAnonymousPlugInID)
            preferences->readMidiAssignFile(path->string().c_str(), this);
    }

    // This engine's own values follow the shared choices.
    if (preferences) {
        // Each current choice is set again under its own key and name. That leaves the shared
        // choice as it was, but runs setPreferenceValue, which fills this engine's
        // preferenceValues and carries out the actions tied to them.
        AudioPrefList& list = preferences->getPreferenceList();
        for (int32_t i = 0; i < list.size(); ++i)
            if (AudioPrefEnum* choice = list.get(i)) setPreference(choice->getKey().c_str(), choice->getName().c_str());
    }

    {
        std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
        // A borrowed pointer: the table belongs to the record's sharedObject and must outlive its
        // use here. The cast relies on loadPreferences storing a CustomParamTable there.
        customParamTable = record ? static_cast<CustomParamTable*>(record->sharedObject.get()) : nullptr;
    }
    if (customParamTable && plugInID != kAnonymousPlugInID) {
        if (parameterCore) parameterCore->applyCustomParamTable(customParamTable);
    } else {
        OX_STD::print("NO CParamTable in INSTANCE REC");
    }

    loadDefaultPatch();

    const OX_OptionalPath presets = SFindDirectoryForProduct(OX_FolderKind::AudioPresets, OX_FolderDomain::Local,
                                                             &info, OX_FolderCreate::ExistingOnly);
    if (presets) {
        const boost::filesystem::path startup = *presets / kStartupPresetName;
        boost::system::error_code ec;
        // With an error code argument the check does not throw; a missing or unreadable file gives
        // false and the start-up preset is skipped.
        if (boost::filesystem::is_regular_file(startup, ec)) {
            // The flag must surround the load, so the parameter core can tell these changes from
            // single edits; it is taken back right after.
            if (parameterCore) parameterCore->setPresetLoadFlag(true);
            loadStartupPreset(startup.string());
            if (parameterCore) parameterCore->setPresetLoadFlag(false);
        }
    }
}

bool OX_AudioMan::loadStartupPreset(const std::string& path) { return loadPreset(path.c_str()); }

// --- MIDI-learn file and bank cache ------------------------------------------------------

void OX_AudioMan::writeMidiAssignFile(int32_t parameter) {
    // Removes the parameter's assignments if a map exists, then lets writeMidiBankCache write the
    // rest to the file. Without a map the bank cache is still written.
    if (OX_PreferencesAudio* preferences = getSharedPreferences())
        if (MidiAssignMap* map = preferences->existingMidiAssignMap()) map->removeAssignmentsForParameter(parameter);
    writeMidiBankCache();
}

// Empties the assignment map and writes the empty state out; nothing is read back from the file
// here.
void OX_AudioMan::reloadMidiAssignments() {
    if (OX_PreferencesAudio* preferences = getSharedPreferences()) {
        if (MidiAssignMap* map = preferences->existingMidiAssignMap()) {
            // The lock ends with this block, before writeMidiBankCache passes the same map on to
            // be written.
            std::lock_guard<std::mutex> lock(map->getMutex());
            map->setNumberOfMIDIassigns(0);
        }
    }
    writeMidiBankCache();
}

// Writes the MIDI-learn file if a map exists, sends the update message, then rebuilds the bank
// cache. The steps do not depend on each other: the cache is written even when there are no
// preferences.
void OX_AudioMan::writeMidiBankCache() {
    if (std::strcmp(processDescription.productName, kNoProduct) == 0) return;
    const OX_ProductInfo info = getProductInfo();
    if (OX_PreferencesAudio* preferences = getSharedPreferences()) {
        // A map that was never read or edited would only empty the user's file.
        if (MidiAssignMap* map = preferences->existingMidiAssignMap()) {
            if (const auto path = MidiAssignMap::getFilePath(info.maker, info.product, info.subProduct))
                MidiAssignMap::writeFile(*path, map, this);
        }
        preferences->sendUpdateMessage(interCom);
    }

    // CreateMissing makes the user's folder on the first write, unlike the lookups above, which
    // accept existing folders only.
    const OX_OptionalPath folder = SFindDirectoryForProduct(OX_FolderKind::ProductData, OX_FolderDomain::User, &info,
                                                            OX_FolderCreate::CreateMissing);
    if (!folder) return;
    // The list is copied under the lock, so the slow directory checks below run without holding
    // the table mutex.
    std::vector<std::string> banks;
    {
        std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
        if (const OX_InstanceRecord* record = OX_PluginRegistry::findInstanceRecordLocked(plugInID))
            banks = record->midiBankFiles;
    }
    std::string text = "// Cache file that speeds up loading of MIDI Banks\n\n\n#Banks: up to date\n";
    int32_t bank = 0;
    for (const std::string& entry : banks) {
        boost::filesystem::path path(entry);
        // With the separator left on, filename() would not return the last folder name:
        // "Banks/Piano/" has to become "Banks/Piano" to give "Piano".
        path.remove_trailing_separator();
        boost::system::error_code ec;
        // A bank folder that is gone or cannot be checked is left out instead of failing the whole
        // cache.
        if (!boost::filesystem::is_directory(path, ec)) continue;
        const uint64_t files = OX_FilesystemSupport::countEntries(path, false);
        // The number advances for listed banks only, so it stays gapless: if the second of three
        // folders is missing, the others become Bank 0 and Bank 1. It is therefore not an index
        // into midiBankFiles.
        text += fmt::format("Bank {}: {} ({})\n", bank++, path.filename().string(), files);
    }
    // The text is complete before the file is touched, so a problem while collecting the banks
    // cannot leave a half-written cache.
    if (!OX_AtomicFile::replace(*folder / kBankCacheName, text)) {
        OX_STD::print("Can't open midiBankCacheFile for writing");
        return;
    }
    OX_STD::print("WRITING midiBankCache");
}

// Adds no pages and leaves the caller's list as it was.
void OX_AudioMan::getControllerLayout(int32_t, int32_t, std::vector<OX_ControllerLayoutPage>*) {}
