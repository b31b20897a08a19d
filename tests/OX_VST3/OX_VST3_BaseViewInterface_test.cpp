// The VST 3 view's bridge base against a real engine: initialise shows the
// preset name, and the host's program names reach the "Presets" list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OX_VST3/OX_Base_View_Interface.h"
#include "OX_View/OX_ViewMan.h"
#include "product/Velorin_AudioMan.h"

// A namespace of its own: the helpers share a unity batch with other files'.
namespace vst3_base_view_test {

// A preset list that keeps the names it is given.
class FakeList : public OX_ViewPresetList {
public:
    FakeList(std::string m, std::string t, int32_t k) : module(std::move(m)), type(std::move(t)), kind(k) {}
    const std::string& getModuleName() const override { return module; }
    const std::string& getPresetType() const override { return type; }
    int32_t getPresetKind() const override { return kind; }
    const std::string& getCurrentPresetName() const override { return current; }
    const std::string& getCurrentPresetExtension() const override { return extension; }
    void setPendingPresetFromHost(const std::string&, const std::string&) override {}
    void refreshFolderListEntry() override {}
    void bindParameter(int32_t) override {}
    void setCurrentPreset(const std::string& name, const std::string& ext, int64_t id) override {
        set.push_back(name + "|" + ext + "|" + std::to_string(id));
        current = name;
    }
    std::string module, type, current, extension = ".vxp";
    int32_t kind;
    std::vector<std::string> set;
};

std::unique_ptr<OX_ViewPresetList> makeList(OX_ViewMan*, const std::string& module, const std::string& type,
                                            int32_t kind, uint32_t) {
    return std::make_unique<FakeList>(module, type, kind);
}

// A view manager that counts the preset-name refreshes.
class CountingViewMan : public OX_ViewMan {
public:
    explicit CountingViewMan(OX_View_Interface* vi) : OX_ViewMan(vi) {}
    ~CountingViewMan() override { beforeDelete(); }
    void handlePresetNameChanged() override { ++presetNames; }
    int32_t presetNames = 0;
};

class TestBase : public OX_Base_View_Interface {
public:
    explicit TestBase(OX_AudioMan* e) : engine(e) {}
    OX_AudioMan* getAudioMan() override { return engine; }
    OX_AudioMan* engine;

protected:
    OX_EditorParamCore* editorParams() override { return nullptr; }
};

TEST(Vst3BaseViewInterface, InitialisesShowsThePresetNameAndTakesHostNames) {
    Velorin_AudioMan engine(Velorin_AudioMan::kPlugInID);
    engine.engage();
    OX_View_Interface::setPresetListFactory(&makeList);
    {
        TestBase base(&engine);
        CountingViewMan vm(&base);  // initialises the base before its own overrides exist
        base.initialize(&vm);
        EXPECT_EQ(vm.presetNames, 1);
        EXPECT_EQ(base.getNumParameters(), engine.getNumParameters(false));
        base.externSetPresetName("Lead");  // no list yet: nothing
        base.createModulePresetList("Presets", "Patch", 0, 0);
        auto* list = static_cast<FakeList*>(base.getModulePresetList("Presets"));
        base.externSetPresetName("Lead");
        base.externSetPresetName("Lead");
        EXPECT_EQ(list->set, (std::vector<std::string>{"Lead|fxp|-1", "Lead|fxp|-1"}));
        EXPECT_EQ(vm.presetNames, 3);
    }
    OX_View_Interface::setPresetListFactory(nullptr);
    engine.disengage();
}

}  // namespace vst3_base_view_test
