// The step editor and the meta range control over the product engine's own
// parameters: the mod mapper's step block, step count index and play
// position, and the core's meta assignments, whose offset ranges the engine
// takes between render blocks (besides rescaling them where it takes the
// target value).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../OX_View/ViewTestKit.h"
#include "../OrvexFrame/std/LogCapture.h"
#include "OX_View/Controls/editors/OX_View_GenericStep.h"
#include "OX_View/Controls/value/OX_View_MetaRange.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "product/Velorin_AudioMan.h"

namespace {

// A bridge that reads and writes the engine directly, on one thread.
class EngineBridge : public OX_View_Interface {
public:
    // Copies the engine's module table once, so modules the engine gains later stay unseen here.
    // Where the engine has no entry for an index, a zeroed one is stored instead, which keeps
    // table positions equal to module indices.
    explicit EngineBridge(Velorin_AudioMan* e) : engine(e) {
        numModules = engine->getNumModules();
        for (int32_t i = 0; i < numModules; ++i) {
            OX_ModuleTableEntry entry{};
            if (const OX_ModuleTableEntry* source = engine->getModuleTableEntry(i)) entry = *source;
            entry.inheritedId = static_cast<int32_t>(static_cast<uint32_t>(entry.inheritedId) | kModuleActiveFlag);
            moduleTable.push_back(entry);
        }
        // One cell per parameter, sized here and not resized afterwards, because getParameterValue
        // hands out addresses into this vector.
        cells.resize(static_cast<size_t>(engine->getNumParameters(false)));
    }
    OX_AudioMan* getAudioMan() override { return engine; }
    bool isReady() override { return true; }
    using OX_View_Interface::getParameterValue;
    // Complex values come back as the engine's own pointer. A plain value is first copied into its
    // cell, so the caller's pointer stays valid but its content is replaced by the next read of
    // the same index. An index without a record gives null before any cell is touched.
    const void* getParameterValue(int32_t index) override {
        const ParamInfo* info = getParamInfo(index, false);
        if (!info) return nullptr;
        if (info->isComplex()) return engine->getParameterValueComplex(index);
        cells[static_cast<size_t>(index)] = engine->getParameterValue(index, false);
        return &cells[static_cast<size_t>(index)];
    }

protected:
    void sendToEngine(int32_t index, const void* value) override {
        const ParamInfo* info = getParamInfo(index, false);
        if (!info || !value) return;
        // For a complex parameter maxValue is the size of its block rather than a limit: "Stps"
        // has 512, so 512 is passed as the length.
        if (info->isComplex())
            engine->setParameterValueComplex(index, value, static_cast<int32_t>(info->maxValue));
        else
            engine->setParameterValue(index, false, *static_cast<const float*>(value));
    }

private:
    // Borrowed: EngineEditor owns the engine and lets it outlive the bridge.
    Velorin_AudioMan* engine;
    std::vector<float> cells;
};

struct EngineEditor {
    EngineEditor() {
        velorin::test::StderrFile quiet;
        engine = std::make_unique<Velorin_AudioMan>(Velorin_AudioMan::kPlugInID);
        // The product's core has no XY pads; these tests give it four, of
        // eight meta assignments each.
        engine->setCoreLayout(8, 8);
        engine->engage();
        engine->getGlobals()->setSampleRate(48000.0);
        // Comes after setCoreLayout and engage, since the bridge's constructor reads the module
        // table and the parameter count as they stand at that moment.
        bridge = std::make_unique<EngineBridge>(engine.get());
        vm = std::make_unique<viewtest::TestViewMan>(bridge.get(), 400, 300);
        vm->setMenuPresenter(&menus);
        vm->registerControls();
        root = viewtest::makeRoot(*vm, 400, 300);
    }
    // The view manager was given pointers to the bridge and to menus, and the bridge points to the
    // engine, so they go in that order. Left to the implicit destruction, menus would die before
    // vm, and disengage would run with the views still alive.
    ~EngineEditor() {
        vm.reset();
        bridge.reset();
        engine->disengage();
    }
    template <class T>
    T* add(OX_Rect rect) {
        auto* c = new T(vm.get(), rect);
        root->addSubControl(c, OX_ViewControl::kAllLayers, false);
        c->setEditMode(false);
        c->setShown(true, OX_ViewControl::kAllLayers, false);
        return c;
    }
    // Renders 256 frames into the first two outputs, with the other channels null. Waiting range
    // changes take effect here, so tests call it to cross a block boundary.
    void block() {
        OX_Globals* g = engine->getGlobals();
        for (int32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = nullptr;
        g->outputs[0] = left.data();
        g->outputs[1] = right.data();
        g->blockLength = 256;
        engine->render();
    }
    const ParamInfo* find(const char* module, const char* name) { return bridge->findParameter(module, name); }

    std::unique_ptr<Velorin_AudioMan> engine;
    std::unique_ptr<EngineBridge> bridge;
    std::unique_ptr<viewtest::TestViewMan> vm;
    OX_ScriptedMenuPresenter menus;
    viewtest::TestControl* root = nullptr;
    // The parentheses matter: braces around 256 would make a vector of one element, too short for
    // blockLength.
    std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);
};

TEST(EditorOverEngine, StepEditorEditsTheModMappersRow) {
    velorin::test::StderrFile log;
    EngineEditor ed;
    auto* steps = ed.add<OX_View_GenericStep>(OX_Rect{10, 10, 138, 50});
    steps->connectParameter("Steps", "MMap1", "Stps", nullptr);
    steps->connectParameter("NumSteps", "MMap1", "Num", nullptr);
    steps->connectParameter("Meter", "MMap1", "Run", nullptr);
    ASSERT_NE(steps->getParamInfo(0), nullptr);
    ASSERT_NE(steps->getParamInfo(1), nullptr);
    ASSERT_NE(steps->getParamInfo(2), nullptr);
    EXPECT_TRUE(steps->isStepCountIndex());
    const ParamInfo* num = ed.find("MMap1", "Num");
    const float index = 12;  // 24 steps
    ed.bridge->view_setParameter(num->ParamID, &index);
    EXPECT_EQ(steps->getStepCount(), 24);

    // The menu answer is set up before the click, so that it is waiting when the press asks for
    // one.
    ed.menus.choose("Shapes/Ramp");
    const vec2 at{20, 30};
    steps->mouseDown(&at, 2);
    steps->mouseUp(&at);
    const ParamInfo* stps = ed.find("MMap1", "Stps");
    // Read from the engine and not from the control, which shows that the edit went through the
    // bridge. The block's 512 bytes hold 128 floats, so row[24] is still inside it.
    const auto* row = static_cast<const float*>(ed.engine->getParameterValueComplex(stps->ParamID));
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row[0], -1.0f);
    EXPECT_NEAR(row[23], 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(row[24], -1.0f) << "the shape repeats past the shown steps";
    // The edited step must survive a render and still read the same through the control.
    ed.block();
    EXPECT_FLOAT_EQ(steps->getStep(0), -1.0f);
}

TEST(EditorOverEngine, MetaRangeRescalesTheCoreOffsetsBetweenBlocks) {
    velorin::test::StderrFile log;
    EngineEditor ed;
    auto* range = ed.add<OX_View_MetaRange>(OX_Rect{10, 10, 167, 167});
    range->connectParameter("Upper", "PCore", "ML34", nullptr);
    range->connectParameter("Lower", "PCore", "MR34", nullptr);
    range->connectParameter("Param", "PCore", "MT34", nullptr);
    EXPECT_EQ(range->getSource(), ed.find("PCore", "X_2")) << "source 3 is the second pad's X";
    const ParamInfo* upper = ed.find("PCore", "ML34");
    ASSERT_NE(upper, nullptr);
    ASSERT_EQ(upper->maxValue, 100.0f);
    const ParamInfo* tune = ed.find("Osc1", "Tune");  // 0..24
    ASSERT_NE(tune, nullptr);
    // A meta assignment stores its target as the parameter's ParamID in a float.
    const float target = static_cast<float>(tune->ParamID);
    ed.bridge->view_setParameter(ed.find("PCore", "MT34")->ParamID, &target);
    EXPECT_EQ(range->getTarget(), tune);
    EXPECT_EQ(range->getUpperRange().max, 24.0f);
    // The engine rescales its records where it takes the target value, and
    // the control's request arrives at the next block boundary.
    EXPECT_EQ(ed.engine->getWaitingRangeChanges(), 2);
    ed.block();
    EXPECT_EQ(ed.engine->getWaitingRangeChanges(), 0);
    // Tune spans 24, so an offset needs -24 to 24 to carry it from either end to the other.
    EXPECT_EQ(upper->minValue, -24.0f);
    EXPECT_EQ(upper->maxValue, 24.0f);
    EXPECT_EQ(upper->defaultValue, 0.0f);
    EXPECT_EQ(ed.find("PCore", "MR34")->maxValue, 24.0f);
}

}  // namespace
