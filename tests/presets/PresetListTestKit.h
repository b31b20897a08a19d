#pragma once
// An editor double for preset lists: it records the messages sent to the
// controls, the deferred tasks (coalescing kind 1 by key, as the view manager
// does), the alerts, the engine's core parameters and the timer clients, and
// owns a preference store of its own product, so each test has its own
// folders and preferences. A product of its own also keeps every test's
// preset database apart. MainList: the main list over a scanned library.
#include <boost/filesystem.hpp>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "PresetDatabaseTestKit.h"
#include "TestEnv.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetManager.h"

namespace velorin::test {

struct SentMessage {
    int32_t message;
    int32_t integer;
    std::string name;  // the pointer argument read as the module name ("" for 127)

    bool operator==(const SentMessage& o) const {
        return message == o.message && integer == o.integer && name == o.name;
    }
};

class FakeListHost : public OX_PresetListHost {
public:
    explicit FakeListHost(const std::string& productName = uniqueProductName())
        : product(makeProductInfo(productName.c_str(), "z-ka", productName.c_str(), productName.c_str())),
          dataFolder(makeTempDir("data")),
          store(OX_PreferencesView::getInstance(productName.c_str())),
          ownsStore(true) {}
    // A second editor of the same product in the process: same folders,
    // same preference store.
    explicit FakeListHost(const FakeListHost& sameProduct)
        : product(sameProduct.product), dataFolder(sameProduct.dataFolder), store(sameProduct.store) {}
    ~FakeListHost() override {
        if (store && ownsStore) OX_PreferencesView::destroy(store);
    }

    static std::string uniqueProductName() {
        static std::atomic<int> counter{0};
        return "Velo" + std::to_string(counter.fetch_add(1));
    }

    // ---- OX_DialogHost
    std::string translate(const std::string& text) override { return text; }
    std::string showMessageBoxWithButtons(const std::string& title, const std::string& message,
                                          const std::vector<std::string>& labels, int style) override {
        alerts.push_back({title, message, labels});
        (void)style;
        // A scripted answer first; without one, the first button.
        if (!answers.empty()) {
            std::string answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return labels.empty() ? std::string() : labels.front();
    }

    // ---- OX_PresetListHost
    OX_ProductInfo getProcessDescription() override { return product; }
    std::optional<std::string> getPath(int index) override {
        if (index == kProductDataFolder && hasDataFolder) return dataFolder;
        return std::nullopt;
    }
    OX_PreferencesView* getPreferenceStore() override { return store; }
    void sendToControls(int32_t message, int32_t integer, const void* pointer) override {
        std::string name;
        if (pointer && message != 127 && message != 118) name = static_cast<const char*>(pointer);
        messages.push_back({message, integer, name});
    }
    // Kind 1: only the last task of a key runs, as in the view manager's queue.
    void enqueueTask(std::function<void()> task, const void* key, int32_t kind) override {
        if (kind == 1)
            for (auto it = tasks.begin(); it != tasks.end(); ++it)
                if (it->key == key && it->kind == 1) {
                    tasks.erase(it);
                    break;
                }
        tasks.push_back({std::move(task), key, kind});
    }
    void setDatabaseReady(bool ready) override { databaseReady = ready; }
    void addTimerClient(OX_Presets::TimerClient* client) override { timerClients.push_back(client); }
    void removeTimerClient(OX_Presets::TimerClient* client) override {
        for (auto it = timerClients.begin(); it != timerClients.end(); ++it)
            if (*it == client) {
                timerClients.erase(it);
                return;
            }
    }
    std::optional<double> getCoreParameterValue(const char* name) override {
        const auto it = numbers.find(name);
        if (it == numbers.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> getCoreStringParameter(const char* name) override {
        const auto it = texts.find(name);
        if (it == texts.end()) return std::nullopt;
        return it->second;
    }
    void setCoreStringParameter(const char* name, const std::string& text) override { texts[name] = text; }
    void setInstanceParameter(bool on) override { instanceFlag.push_back(on ? 1 : 0); }
    OX_Graphic* findGraphic(const std::string& name) override {
        graphicsAsked.push_back(name);
        return nullptr;
    }
    // The engine's side of a load: what it was handed, in order.
    void setStateInfo(const uint8_t* bytes, size_t size, const std::string& moduleName) override {
        states.push_back({std::string(reinterpret_cast<const char*>(bytes), size), moduleName});
    }
    void addStateUndoRecord(const char* name) override { undoRecords.push_back(name); }
    void sendInterComMessage(const char* addressee, const char* subject, const std::string& body) override {
        interCom.push_back(std::string(addressee) + "/" + subject + (body.empty() ? "" : "/" + body));
    }
    bool refreshModuleControls(const std::string& moduleName) override {
        refreshedModules.push_back(moduleName);
        return true;
    }
    void setParameterArray(int32_t parameterID, const float* values, int32_t count) override {
        arrayParameter = parameterID;
        arrayValues.assign(values, values + count);
    }
    void setStringParameterById(int32_t parameterID, const std::string& text) override {
        textsById.emplace_back(parameterID, text);
    }
    int32_t getPlugInID() override { return plugInID; }
    void presetChangedByHost() override { ++hostPresetChanges; }
    std::vector<uint8_t> getStateInfo(const std::string& moduleName) override {
        stateRequests.push_back(moduleName);
        return std::vector<uint8_t>(engineState.begin(), engineState.end());
    }
    int32_t getSaveFormat() override { return saveFormat; }
    std::string getPresetFileExtension() override { return hostExtension; }
    std::vector<uint8_t> getNativePresetData(const std::string& presetName) override {
        (void)presetName;
        return std::vector<uint8_t>(nativeState.begin(), nativeState.end());
    }
    bool isInstrument() override { return instrument; }
    // Records the dialog; a queued answer ends it at once, otherwise it stays
    // open (its handler kept) until the test answers it.
    bool showDialog(const std::string& name, const DialogValues& values, DialogHandler handler) override {
        dialogs.push_back({name, values});
        if (!dialogAnswers.empty()) {
            auto [action, answer] = dialogAnswers.front();
            dialogAnswers.pop_front();
            handler(action, answer);
        } else {
            openDialogs.push_back(std::move(handler));
        }
        return true;
    }
    void answerOpenDialog(const std::string& action, const DialogValues& answer) {
        DialogHandler handler = std::move(openDialogs.front());
        openDialogs.pop_front();
        handler(action, answer);
    }

    // Runs the waiting tasks, as the view manager's idle step does.
    void runIdleStep() {
        auto waiting = std::move(tasks);
        tasks.clear();
        for (auto& t : waiting) t.task();
    }
    std::vector<SentMessage> takeMessages() { return std::exchange(messages, {}); }
    bool sent(int32_t message) const {
        for (const auto& m : messages)
            if (m.message == message) return true;
        return false;
    }
    // A folder of this product, made when missing.
    std::string folder(int kind, int domain) const {
        auto p = SFindDirectory(kind, domain, product.maker, product.product, product.subProduct,
                                OX_FolderCreate::CreateMissing);
        return p ? p->string() : std::string();
    }
    std::string moduleFolder(int domain, const std::string& module, bool create = true) const {
        auto p = SFindModuleDirectory(domain, product.maker, product.product, product.subProduct, module,
                                      create ? OX_FolderCreate::CreateMissing : OX_FolderCreate::PathOnly);
        return p ? p->string() : std::string();
    }
    void setPreference(const char* group, const char* key, const char* value, int32_t id) {
        store->setPreference(group, key, value, id, 1, nullptr, false, true);
    }

    struct Task {
        std::function<void()> task;
        const void* key;
        int32_t kind;
    };
    struct Alert {
        std::string title;
        std::string message;
        std::vector<std::string> labels;
    };

    OX_ProductInfo product;
    std::string dataFolder;
    bool hasDataFolder = true;
    OX_PreferencesView* store;
    bool ownsStore = false;
    std::vector<SentMessage> messages;
    std::vector<Task> tasks;
    std::vector<Alert> alerts;
    std::deque<std::string> answers;  // the labels the next alerts are answered with
    struct ShownDialog {
        std::string name;
        DialogValues values;
    };
    std::vector<ShownDialog> dialogs;
    std::deque<std::pair<std::string, DialogValues>> dialogAnswers;  // (action, values) for the next dialogs
    std::deque<DialogHandler> openDialogs;  // shown and not yet answered
    std::vector<OX_Presets::TimerClient*> timerClients;
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::vector<std::pair<int32_t, std::string>> textsById;
    std::vector<int> instanceFlag;
    std::vector<std::string> graphicsAsked;
    struct HandedState {
        std::string bytes;
        std::string module;
    };
    std::vector<HandedState> states;
    std::vector<std::string> undoRecords;
    std::vector<std::string> interCom;
    std::vector<std::string> refreshedModules;
    int32_t arrayParameter = -1;
    std::vector<float> arrayValues;
    int32_t plugInID = 0x5A6B3442;
    std::atomic<int> hostPresetChanges{0};
    bool databaseReady = false;
    // The engine's side of a save.
    std::string engineState = "#cm=Velo\nstate\n";
    std::string nativeState = "native";
    std::vector<std::string> stateRequests;
    int32_t saveFormat = 1;
    std::string hostExtension = "vxp";
    bool instrument = true;
};

// The first shown row of that name, or null.
inline const PresetListItem* row(const ModulePresetList& list, const std::string& name) {
    for (const PresetListItem& r : list.getItems())
        if (r.getName() == name) return &r;
    return nullptr;
}

// Ticks the database's timer clients until its scan has ended and the state
// was delivered.
inline void settle(OX_Presets::Database& db, FakeListHost& host) {
    db.waitForScan();
    for (OX_Presets::TimerClient* client : std::vector<OX_Presets::TimerClient*>(host.timerClients))
        client->timerCallback();
}

// Drops the manager's databases and observers at the end of a test.
struct ManagerReset {
    ~ManagerReset() { OX_PresetManagerImpl::shutdown(); }
};

// The main list over a scanned library with the roots "Local" and "User".
struct MainList {
    PresetLibrary lib;
    FakeListHost host;
    std::shared_ptr<OX_Presets::Database> db;
    std::unique_ptr<ModulePresetList> list;

    explicit MainList(const std::vector<const char*>& files, const char* tagList = kTagList) {
        writeFile(lib.tags, tagList);
        for (const char* f : files) lib.add(f);
        db = lib.make();
        lib.open(*db);
        db->waitForScan();
        db->timerCallback();
        list = std::make_unique<ModulePresetList>(&host, "Velo", "Presets", "main", 0);
        PresetRootFolder* root = list->createRootFolder();
        root->addChild(std::make_unique<PresetDBFolder>("Local", lib.local));
        root->addChild(std::make_unique<PresetDBFolder>("User", lib.user));
        list->setDatabase(db);  // ready at once: the first report builds the tree
    }
    ~MainList() { list.reset(); }

    PresetFolder* at(const std::string& path) const { return list->findFolderByDBPath(path); }
    void select(const std::string& path) { list->setSelectedFolder(at(path), true); }
};

}  // namespace velorin::test
