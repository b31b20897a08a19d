/*
 * Stands in for the engine around the settings code, so tests can run the readers and look at the
 * results afterwards. A test fills a provider with modules first and then with parameters, which
 * refer to a module by the index addModule returned. The recording classes append what they are
 * given to public vectors in order of arrival, and the test compares those. Log muting is the one
 * piece of global state and lasts as long as its guard object. The product records and the maker
 * folder use the same maker strings.
 */
#pragma once
// Small fixtures of the settings tests: a parameter provider with a few
// modules and parameters, a storage that records what a preference reader
// delivers, an intercom that records what it is asked to send, and the
// product records the tests use (each test its own sub-product, so files and
// shared objects of one test never meet another's).
#include <cstring>
#include <string>
#include <vector>

#include "ObjectLibrary/OX_Preferences.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_IParameterProvider.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/object/OX_Types.h"

namespace settingstest {

// Ids are positions in the two vectors, so entries must be appended only, never removed or
// reordered. Parameter values are not kept: the getters give 0 or empty text, and the setter does
// nothing.
class FakeProvider : public OX_IParameterProvider {
public:
    // The entry starts zeroed and strncpy stops one byte early, so a name that is too long is cut
    // and still ends in a zero. The id is the size before the push: 0 for the first module, 1 for
    // the second.
    int32_t addModule(const char* shortId, const char* longName) {
        OX_ModuleTableEntry entry{};
        std::strncpy(entry.shortId, shortId, sizeof entry.shortId - 1);
        std::strncpy(entry.longName, longName, sizeof entry.longName - 1);
        entry.objectId = static_cast<int32_t>(modules.size());
        modules.push_back(entry);
        return entry.objectId;
    }
    // The module index is stored unchecked, so pass one that addModule returned.
    int32_t addParameter(int32_t module, const char* shortName, const char* longName, uint32_t flags = 0x4) {
        ParamInfo info(shortName, longName, ParamInfo::kContinuous, kConvGeneric, 0.0f, 1.0f, 0.0f);
        info.flags = flags;
        info.ParamID = static_cast<int32_t>(params.size());
        info.moduleId = module;
        params.push_back(info);
        return info.ParamID;
    }

    // The pointer leads into the vector. A later addParameter may move the storage, so add all
    // parameters before handing the provider to code that keeps pointers.
    const ParamInfo* getParamInfo(int32_t index, bool) override {
        return index >= 0 && index < static_cast<int32_t>(params.size()) ? &params[static_cast<size_t>(index)]
                                                                         : nullptr;
    }
    int32_t getNumParameters() override { return static_cast<int32_t>(params.size()); }
    int32_t countParameters(bool) override { return getNumParameters(); }
    int32_t getNumModules() override { return static_cast<int32_t>(modules.size()); }
    const OX_ModuleTableEntry* getModuleInfo(int32_t index) override {
        return index >= 0 && index < getNumModules() ? &modules[static_cast<size_t>(index)] : nullptr;
    }
    // The match is on the short id, exact and case-sensitive. With duplicates the first one added
    // wins.
    const OX_ModuleTableEntry* findModuleInfo(const char* name) override {
        for (const OX_ModuleTableEntry& m : modules)
            if (std::strcmp(m.shortId, name) == 0) return &m;
        return nullptr;
    }
    bool hasBypassParameter() override { return false; }
    float getParameterValue(int32_t, bool) override { return 0.0f; }
    void setParameterValue(int32_t, bool, float) override {}
    OX_ValueString getParameterValueText(int32_t, int32_t) override { return {}; }
    OX_ValueString valueToText(int32_t, OX_ParamValue, int32_t) override { return {}; }
    OX_ValueString getParameterValueTextInUnit(int32_t, int32_t, int32_t) override { return {}; }
    OX_ValueString valueToTextInUnit(int32_t, OX_ParamValue, int32_t, int32_t) override { return {}; }

    std::vector<OX_ModuleTableEntry> modules;
    std::vector<ParamInfo> params;
};

// Two modules: "Osc1" (Oscillator 1: Tune, Fine) and "VCF1" (Filter 1: Cutoff).
struct StandardProvider : FakeProvider {
    // The order of the calls fixes the ids: modules 0 and 1, then tune 0, fine 1 and cutoff 2.
    StandardProvider() {
        const int32_t osc = addModule("Osc1", "Oscillator 1");
        const int32_t vcf = addModule("VCF1", "Filter 1");
        tune = addParameter(osc, "Tune", "Tuning");
        fine = addParameter(osc, "Fine", "Fine Tuning");
        cutoff = addParameter(vcf, "Cutoff", "Cutoff Frequency");
    }
    int32_t tune, fine, cutoff;
};

struct Delivered {
    std::string group, name, value;
    int32_t id, kind;
    bool save;
    bool operator==(const Delivered& o) const {
        return group == o.group && name == o.name && value == o.value && id == o.id && kind == o.kind &&
               save == o.save;
    }
};

class RecordingStorage : public OX_IPreferencesStorage {
public:
    // Turns the texts into strings at once, since a reader may pass pointers into a line buffer
    // that the next line overwrites. None of the three may be null.
    void setPreference(const char* group, const char* name, const char* value, int32_t id, int32_t kind,
                       bool save) override {
        delivered.push_back({group, name, value, id, kind, save});
    }
    // Recorded preferences are not served back; to a caller that asks, nothing is stored.
    const char* getPreferenceValue(const char*, const char*, int32_t) override { return nullptr; }
    void setAuthor(const char* author) override { authors.emplace_back(author); }

    std::vector<Delivered> delivered;
    std::vector<std::string> authors;
};

// An intercom whose queued messages are recorded instead of waiting for an
// editor.
class RecordingInterCom : public OX_InterComObject {
public:
    explicit RecordingInterCom(OX_AudioMan* engine) : OX_InterComObject(engine, "iCom", 64, 512) {}
    // Does not call the base class, so the message goes no further. The parts are joined with '|',
    // for example "to|subject|text", and a test can compare one string.
    void queueMessage(const char* addressee, const char* subject, const char* payload) override {
        queued.push_back(std::string(addressee) + "|" + subject + "|" + payload);
    }
    std::vector<std::string> queued;
};

// Hears the object messages an intercom sends.
class MessageListener : public OX_Object {
public:
    // Notes only the message number, then lets the base class handle it and returns its answer, so
    // listening does not change the outcome.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        messages.push_back(message);
        return OX_Object::receive(sender, message, argument, data);
    }
    std::vector<int32_t> messages;
};

// Silences the log for a test that produces thousands of lines.
struct MutedLog {
    // The destructor sets 0 and does not bring back an earlier value, so guards should not be
    // nested: the inner one would end the silence for both. Copies are deleted for the same
    // reason.
    MutedLog() { OX_STD::logMuted = 1; }
    ~MutedLog() { OX_STD::logMuted = 0; }
    MutedLog(const MutedLog&) = delete;
    MutedLog& operator=(const MutedLog&) = delete;
};

inline OX_ProductInfo product(const char* subProduct) {
    return makeProductInfo("Settings Test", "z-ka", "Velorin", subProduct);
}

inline std::string makerFolder() {
    return SFindDirectory(OX_FolderKind::MakerSupport, OX_FolderDomain::User, "z-ka", "Velorin", "",
                          OX_FolderCreate::CreateMissing)
        ->string();
}

}  // namespace settingstest
