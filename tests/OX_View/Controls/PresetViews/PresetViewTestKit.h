#pragma once
// A control bench whose view interface hands out real preset lists: each
// list is a ModulePresetList over folders of a temporary library, talking to
// the bench's view manager through the editor's own list host, so messages,
// undo records and engine parameters travel as in an editor.
#include <boost/filesystem.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/OX_ViewMenu.h"
#include "TestEnv.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

namespace presetviewtest {

// The control interface with the engine's preset parameters and the lists.
class PresetInterface : public controltest::ControlInterface {
public:
    PresetInterface() {
        for (const char* n : {"PFile", "PFold", "DFold"}) {
            const int32_t id = addParameter(0, n, n, 1540, 0, 1024, 0);
            texts[id] = "";
            core[n] = id;
        }
    }
    OX_ViewPresetList* getModulePresetList(const std::string& module) override {
        const auto it = lists.find(module);
        return it == lists.end() ? nullptr : it->second;
    }
    std::string text(const char* name) { return texts[core[name]]; }
    // The engine's state is what the last load handed over.
    std::vector<uint8_t> getStateInfo(const char*) override {
        ++stateReads;
        return state;
    }
    void setStateInfo(const void* data, int32_t size, const char*) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        state.assign(bytes, bytes + size);
    }
    std::vector<uint8_t> state;
    int stateReads = 0;  // the whole state is costly to read in the product

    std::map<std::string, OX_ViewPresetList*> lists;  // owned by the bench
    std::map<std::string, int32_t> core;
};

struct PresetBench : controltest::BenchOf<PresetInterface> {
    explicit PresetBench(float w = 240, float h = 200) : BenchOf(w, h) {}
    ~PresetBench() {
        // The lists leave the view manager's timer: they go before it.
        vi.lists.clear();
        owned.clear();
    }

    // A list of that module over "<library>/<folder>" for each folder, without
    // a database; the first folder is selected.
    ModulePresetList& makeList(const std::string& module, const std::vector<std::string>& folders,
                               int32_t kind = 0) {
        auto host = std::make_unique<OX_ViewPresetListHost>(&vm);
        auto list = std::make_unique<ModulePresetList>(host.get(), "Velo", module, kind == 0 ? "main" : module, kind);
        list->setMaxNameLength(32);
        PresetRootFolder* top = list->createRootFolder();
        for (const std::string& f : folders) {
            const std::string dir = library + "/" + module + "/" + f;
            boost::filesystem::create_directories(dir);
            top->addChild(std::make_unique<PresetFSFolder>(f, dir));
        }
        ModulePresetList& l = *list;
        owned.push_back(std::make_unique<OX_ViewModulePresetList>(std::move(host), std::move(list)));
        vi.lists[module] = owned.back().get();
        if (!folders.empty()) l.setSelectedFolder(l.findFolderByDBPath("/" + folders.front()), false);
        return l;
    }
    // Preset files "<prefix>00.vxp" ... in a folder of a list, then the rows again.
    void addPresets(ModulePresetList& l, const std::string& folder, int count, const std::string& prefix = "P",
                    const std::string& extension = ".vxp") {
        for (int i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%02d", prefix.c_str(), i);
            velorin::test::writeFile(dir(l, folder) + "/" + name + extension, "#OX=Velorin\nstate " + std::string(name));
        }
        l.rebuildPresetList(false);
    }
    std::string dir(ModulePresetList& l, const std::string& folder) {
        return library + "/" + l.getModuleName() + "/" + folder;
    }

    std::string library = velorin::test::makeTempDir("presetviews");
    std::vector<std::unique_ptr<OX_ViewModulePresetList>> owned;
};

// Menus as text with their state: " [x]" checked, " (off)" disabled,
// " (alt)" an alternate shown while Option is held; submenu items indented.
class DumpingMenus : public OX_ScriptedMenuPresenter {
public:
    int32_t present(platform::x11::NativeMenu& root, platform::x11::MenuDelegate& delegate,
                    platform::x11::NativeMenuItem* positioning, float x, float y) override {
        dump.clear();
        add(root, 0);
        return OX_ScriptedMenuPresenter::present(root, delegate, positioning, x, y);
    }
    void add(const platform::x11::NativeMenu& menu, int depth) {
        for (const auto& item : menu.items) {
            dump += std::string(static_cast<size_t>(depth) * 2, ' ');
            dump += item.separator ? std::string("-") : item.title;
            if (item.checked) dump += " [x]";
            if (!item.enabled && !item.separator) dump += " (off)";
            if (item.hidden) dump += " (alt)";
            dump += '\n';
            if (item.submenu) add(*item.submenu, depth + 1);
        }
    }
    std::string dump;
};

// A text fixture under tests/fixtures/view/controls/.
inline std::string goldenText(const std::string& name) {
    return velorin::test::readFile(velorin::test::fixturePath("view/controls/" + name));
}

}  // namespace presetviewtest
