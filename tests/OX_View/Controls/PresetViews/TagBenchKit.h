#pragma once
// A control bench with the main list "Presets" over a scanned preset
// library (roots "Local" and "User") and its database, talking to the
// bench's view manager through the editor's own list host, and the engine's
// seven meta texts. The tag list has categories with sub-categories, a flat
// group of 25 features, the character pairs and a flat group of 20 moods.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GoldenImage.h"
#include "PresetViewTestKit.h"
#include "platform/cairo/OX_CairoContext.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/PresetDatabaseTestKit.h"

namespace tagbench {

inline std::string numbered(const char* prefix, int count) {
    std::string list;
    for (int i = 1; i <= count; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "%s%02d", prefix, i);
        list += (i > 1 ? ", " : "") + std::string(n);
    }
    return list;
}

inline std::string tagList(bool groupsShown = true) {
    return std::string("Favourites: 2\n\n") + (groupsShown ? "Categories" : "CategoriesHidden") +
           ":\n'Bass:Sub, Acid, Pads:Warm, Cold, Keys:Piano, Lead:Saw, Brass:Horn, Strings:Solo, Drums:Kick, "
           "FX:Rise, Vox:Choir, Organ:Pipe, Bells:Glass, Pluck:Harp'\n\n"
           "Features:\n'" + numbered("F", 25) + "'\n\nCharacter:\n'Dark, Bright, Soft, Hard'\n\nMoods:\n'" +
           numbered("M", 20) + "'\n";
}

// The preset interface with every meta text of the engine.
struct MetaInterface : presetviewtest::PresetInterface {
    MetaInterface() {
        for (const char* n : {"MetaB", "MetaH", "MetaCha"}) {
            const int32_t id = addParameter(0, n, n, 1540, 0, 1024, 0);
            texts[id] = "";
        }
    }
    int32_t id(const char* shortName) {
        const ParamInfo* p = findParameter("PCore", shortName);
        return p ? p->ParamID : -1;
    }
    std::string& meta(const char* shortName) { return texts[id(shortName)]; }
};

// Records one message as it reaches the controls: its integer and pointer.
class MessageRecorder : public OX_ViewControl {
public:
    MessageRecorder(OX_ViewMan* vm, const OX_Rect& r, int32_t message) : OX_ViewControl(vm, r), message(message) {
        initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "MessageRecorder"; }
    intptr_t receive(OX_Object* sender, int32_t m, int32_t argument, void* data) override {
        if (m == message) heard.emplace_back(argument, data);
        return OX_ViewControl::receive(sender, m, argument, data);
    }
    const int32_t message;
    std::vector<std::pair<int32_t, void*>> heard;
};

// A view manager that can draw on the platform context instead of the
// software one: the content that only the platform context builds is built.
class SwitchableViewMan : public viewtest::TestViewMan {
public:
    SwitchableViewMan(OX_View_Interface* vi, int32_t w, int32_t h) : TestViewMan(vi, w, h), platformContext(w, h) {}
    OX_Context* getContext() override { return platform ? &platformContext : TestViewMan::getContext(); }
    bool platform = false;
    OX_CairoContext platformContext;
};

struct TagBench : controltest::BenchOf<MetaInterface, SwitchableViewMan> {
    // Files: (path below the library, meta block).
    TagBench(float w, float h, const std::vector<std::pair<std::string, std::string>>& files,
             bool groupsShown = true)
        : BenchOf(w, h) {
        velorin::test::writeFile(lib.tags, tagList(groupsShown));
        for (const auto& [path, meta] : files) lib.add(path, velorin::test::patchText(meta));
        db = lib.make();
        ready = lib.open(*db);
        db->waitForScan();
        db->timerCallback();
        auto host = std::make_unique<OX_ViewPresetListHost>(&vm);
        auto made = std::make_unique<ModulePresetList>(host.get(), "Velo", "Presets", "main", 0);
        PresetRootFolder* top = made->createRootFolder();
        top->addChild(std::make_unique<PresetDBFolder>("Local", lib.local));
        top->addChild(std::make_unique<PresetDBFolder>("User", lib.user));
        made->setDatabase(db);
        list = made.get();
        owned = std::make_unique<OX_ViewModulePresetList>(std::move(host), std::move(made));
        vi.lists["Presets"] = owned.get();
    }
    ~TagBench() {
        vi.lists.clear();
        owned.reset();
    }

    // Loads "Local/<name>.vxp": it becomes the current preset.
    bool load(const std::string& name) {
        list->setSelectedFolder(list->findFolderByDBPath("/Local"), false);
        for (const PresetListItem& r : list->getItems())
            if (r.getName() == name) return list->loadPreset(&r);
        return false;
    }
    int64_t currentID() const { return list->getCurrentPresetID().value_or(-1); }
    const OX_Tags::Description& tags() const { return db->getTagsDescription(); }
    int64_t tag(const char* group, const char* name) const {
        const OX_Tags::Group* g = tags().findGroupByName(group, [](const char* a, const char* b) {
            return std::strcmp(a, b);
        });
        const OX_Tags::Tag* t = g ? g->findTag(name, [](const char* a, const char* b) { return std::strcmp(a, b); })
                                  : nullptr;
        return t ? t->tagID : -1;
    }
    // The platform context's picture compared with a golden under
    // tests/fixtures/view/controls/.
    ::testing::AssertionResult platformGolden(const std::string& name) {
        OX_CairoContext& c = vm.platformContext;
        c.clearSurface();
        vm.drawRegion(root->getRect());
        const velorin::test::SurfaceView s{reinterpret_cast<const uint8_t*>(c.getPixels()), c.getWidth(), c.getHeight(),
                                           c.getRowLength()};
        return velorin::test::matchesGolden(s, "view/controls/" + name);
    }
    std::string file(const std::string& name) const { return velorin::test::readFile(lib.local + "/" + name + ".vxp"); }

    velorin::test::PresetLibrary lib;
    std::shared_ptr<OX_Presets::Database> db;
    bool ready = false;
    ModulePresetList* list = nullptr;
    std::unique_ptr<OX_ViewModulePresetList> owned;
};

}  // namespace tagbench
