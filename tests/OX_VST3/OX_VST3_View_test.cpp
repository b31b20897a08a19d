// The editor view: its host face (platform types, sizes, frame, keys,
// references), the editor stack built on attach and torn down on remove,
// and its view-interface face (edits and gestures to the host, values
// from the engine, state loads, preset names).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OX_VST3/OX_VST3_ViewInterface.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "Vst3TestKit.h"

namespace {

using namespace vst3test;

// A headless editor that records its keys and sizes itself.
class RecordingEditor : public OX_ViewMan {
public:
    RecordingEditor(OX_View_Interface* vi, void* parent) : OX_ViewMan(vi, parent) {}
    ~RecordingEditor() override {
        beforeDelete();
        ++deleted;
    }
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override {
        keys.emplace_back(key, modifiers);
        return takeKeys;
    }
    void handlePresetNameChanged() override { ++presetNames; }
    std::vector<std::pair<int32_t, uint32_t>> keys;
    bool takeKeys = true;
    int32_t presetNames = 0;
    static inline int32_t deleted = 0;
};

struct Factory {
    static inline void* lastParent = nullptr;
    static inline RecordingEditor* last = nullptr;
    static std::unique_ptr<OX_ViewMan> make(OX_View_Interface* view, void* parent,
                                            const OX_ProcessDescription&, OX_Rect* rect) {
        lastParent = parent;
        rect->w = 900;  // the editor's own size
        rect->h = 600;
        auto editor = std::make_unique<RecordingEditor>(view, parent);
        last = editor.get();
        return editor;
    }
};

// A preset list that keeps what it was told.
class FakeList : public OX_ViewPresetList {
public:
    FakeList(std::string m, int32_t k) : module(std::move(m)), kind(k) {}
    const std::string& getModuleName() const override { return module; }
    const std::string& getPresetType() const override { return module; }
    int32_t getPresetKind() const override { return kind; }
    const std::string& getCurrentPresetName() const override { return current; }
    const std::string& getCurrentPresetExtension() const override { return current; }
    void setPendingPresetFromHost(const std::string& name, const std::string& ext) override {
        pending.push_back(name + "|" + ext);
    }
    void refreshFolderListEntry() override {}
    void bindParameter(int32_t) override {}
    std::string module, current;
    int32_t kind;
    std::vector<std::string> pending;
};

std::unique_ptr<OX_ViewPresetList> makeList(OX_ViewMan*, const std::string& module, const std::string&, int32_t kind,
                                            uint32_t) {
    return std::make_unique<FakeList>(module, kind);
}

struct ViewRig : Rig {
    IPlugView* view = nullptr;
    OX_VST3_ViewInterface* face = nullptr;
    PlugFrame frameObject;
    PlugFrame* frame = &frameObject;
    int parentWindow = 0;
    ViewRig() {
        OX_VST3_ViewInterface::setEditorFactory(&Factory::make);
        OX_View_Interface::setPresetListFactory(&makeList);
        view = controller().createView("editor");
        face = dynamic_cast<OX_VST3_ViewInterface*>(view);
    }
    ~ViewRig() {
        if (view) {
            view->removed();  // as a host does before it lets go
            view->release();
        }
        OX_VST3_ViewInterface::setEditorFactory(nullptr);
        OX_View_Interface::setPresetListFactory(nullptr);
    }
    void attach() {
        view->setFrame(frame);
        ASSERT_EQ(view->attached(&parentWindow, kPlatformTypeX11EmbedWindowID), kResultOk);
    }
    int32_t publishedContinuous() {
        for (int32_t i = 0; i < engine().getNumParameters(true); ++i)
            if (const ParamInfo* p = engine().getParamInfo(i, true);
                p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue)
                return p->ParamID;
        return -1;
    }
};

TEST(Vst3View, TheHostFaceBeforeAnyAttach) {
    ViewRig rig;
    ASSERT_NE(rig.face, nullptr);
    // The instance keeps one view; every request gets it with a reference.
    IPlugView* again = rig.controller().createView("Editor");
    EXPECT_EQ(again, rig.view);
    EXPECT_EQ(again->release(), 2u);
    EXPECT_EQ(rig.controller().createView("view"), nullptr);

    struct {
        const char* type;
        tresult answer;
    } types[] = {{"X11EmbedWindowID", kResultTrue}, {"NSView", kResultFalse}, {"x11embedwindowid", kResultFalse},
                 {"", kResultFalse}, {nullptr, kResultFalse}};
    for (const auto& t : types) EXPECT_EQ(rig.view->isPlatformTypeSupported(t.type), t.answer) << t.type;

    ViewRect size{};
    ASSERT_EQ(rig.view->getSize(&size), kResultOk);
    EXPECT_EQ(size.left, 0);
    EXPECT_EQ(size.top, 0);
    EXPECT_EQ(size.right, 1220);
    EXPECT_EQ(size.bottom, 720);
    ViewRect moved{10, 20, 110, 220};
    EXPECT_EQ(rig.view->onSize(&moved), kResultOk);
    EXPECT_EQ(rig.face->getRect().x, 10);
    EXPECT_EQ(rig.face->getRect().y, 20);
    EXPECT_EQ(rig.face->getRect().w, 100);
    EXPECT_EQ(rig.face->getRect().h, 200);
    EXPECT_EQ(rig.view->canResize(), kResultFalse);
    EXPECT_EQ(rig.view->onWheel(1.0f), kResultOk);

    void* scale = nullptr;
    ASSERT_EQ(rig.view->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &scale), kResultOk);
    // The host's scale is taken (the editor's sizes are then its pixels);
    // back at 1 the sizes below are view points.
    EXPECT_EQ(static_cast<IPlugViewContentScaleSupport*>(scale)->setContentScaleFactor(2.0f), kResultOk);
    EXPECT_EQ(rig.face->getContentScale(), 2.0f);
    EXPECT_EQ(static_cast<IPlugViewContentScaleSupport*>(scale)->setContentScaleFactor(-1.0f), kInvalidArgument);
    EXPECT_EQ(static_cast<IPlugViewContentScaleSupport*>(scale)->setContentScaleFactor(1.0f), kResultOk);
    static_cast<IPlugViewContentScaleSupport*>(scale)->release();
    void* none = &scale;
    EXPECT_EQ(rig.view->queryInterface(IPlugFrame::iid.bytes, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);

    // Without a frame an editor resize asks nobody; with one it asks the frame.
    rig.face->resize(300.7f, 200.2f);
    EXPECT_TRUE(rig.frame->resizes.empty());
    rig.view->setFrame(rig.frame);
    rig.face->resize(300.7f, 200.2f);
    ASSERT_EQ(rig.frame->resizes.size(), 1u);
    EXPECT_EQ(rig.frame->resizes[0].right, 300);
    EXPECT_EQ(rig.frame->resizes[0].bottom, 200);
    rig.view->setFrame(nullptr);
}

TEST(Vst3View, AttachBuildsTheEditorAndRemoveTearsItDown) {
    ViewRig rig;
    const int32_t before = RecordingEditor::deleted;
    rig.attach();
    EXPECT_TRUE(rig.face->isOpen());
    ASSERT_NE(rig.face->getEditor(), nullptr);
    EXPECT_EQ(Factory::lastParent, &rig.parentWindow);
    EXPECT_EQ(rig.face->getNativeView(), &rig.parentWindow);
    EXPECT_EQ(rig.face->getNumParameters(), rig.engine().getNumParameters(false));
    EXPECT_GE(Factory::last->presetNames, 1);
    // The editor's size goes to the host's frame; the rect waits for onSize.
    ASSERT_EQ(rig.frame->resizes.size(), 1u);
    EXPECT_EQ(rig.frame->resizes[0].right, 900);
    EXPECT_EQ(rig.frame->resizes[0].bottom, 600);
    EXPECT_EQ(rig.face->getRect().w, 900);

    EXPECT_EQ(rig.view->removed(), kResultOk);
    EXPECT_FALSE(rig.face->isOpen());
    EXPECT_EQ(rig.face->getEditor(), nullptr);
    EXPECT_EQ(rig.face->getFrame(), nullptr);
    EXPECT_EQ(RecordingEditor::deleted, before + 1);
    EXPECT_EQ(rig.view->removed(), kResultOk);  // nothing left to remove

    // A second attach builds a new stack; terminating the instance while
    // attached lets go of the editor before the engine.
    rig.attach();
    EXPECT_TRUE(rig.face->isOpen());
    rig.instance->terminate();
    rig.initialized = false;
    EXPECT_FALSE(rig.face->isOpen());
    EXPECT_EQ(RecordingEditor::deleted, before + 2);
}

// The clock of the rest, moved by hand past the awake second.
double gViewNow = 5000.0;
double viewClock() { return gViewNow; }

// An instance rests only with its editor closed: attaching wakes it and
// keeps the run-loop timer going however long the editor stays open;
// after removal it rests again once the awake second has passed.
TEST(Vst3View, AnOpenEditorKeepsTheInstanceAwake) {
    ViewRig rig;
    rig.processor->setSteadyClock(&viewClock);
    rig.processor->wakeMainThreadService();
    const auto restsSoon = [&] {
        gViewNow += 2.0 * OX_VST3_Processor::kAwakeSeconds;
        for (int i = 0; i < 200 && !(rig.processor->isResting() && rig.app.timerCount() == 0); ++i)
            rig.app.pumpFor(0.005);
        return rig.processor->isResting() && rig.app.timerCount() == 0;
    };
    ASSERT_TRUE(restsSoon());
    rig.attach();
    EXPECT_FALSE(rig.processor->isResting());
    EXPECT_EQ(rig.app.timerCount(), 1u);
    gViewNow += 10.0;
    rig.app.pumpFor(0.3);
    EXPECT_FALSE(rig.processor->isResting()) << "the open editor ticks";
    EXPECT_EQ(rig.app.timerCount(), 1u);
    EXPECT_EQ(rig.view->removed(), kResultOk);
    EXPECT_EQ(rig.app.timerCount(), 1u);
    EXPECT_TRUE(restsSoon());
    EXPECT_EQ(rig.app.timerChangesInOnTimer, 0);
}

TEST(Vst3View, KeysReachTheEditorAndTheirKeyUpsAreMatched) {
    ViewRig rig;
    EXPECT_EQ(rig.view->onKeyDown(0, KEY_RETURN, 0), kResultFalse);  // no editor yet
    rig.attach();
    RecordingEditor& editor = *Factory::last;
    struct Case {
        int16 keyCode;
        int16 modifiers;
        int32_t key;
        uint32_t mods;
    } cases[] = {
        {KEY_RETURN, 0, 13, 0},  {KEY_ESCAPE, 0, 27, 0}, {KEY_LEFT, 0, 28, 0},        {KEY_UP, 0, 30, 0},
        {KEY_RIGHT, 0, 29, 0},   {KEY_DOWN, 0, 31, 0},   {KEY_F1, 0, 'g', 0},         {KEY_F5, 0, 'h', 0},
        {KEY_SPACE, 0, ' ', 0},  {128, 0, '0', 0},       {145, kShiftKey, 'A', 1},
        {KEY_F2, kControlKey | kAlternateKey | kCommandKey, 'c', 2 | 4 | 8},
    };
    for (const Case& c : cases) {
        editor.keys.clear();
        EXPECT_EQ(rig.view->onKeyDown(0, c.keyCode, c.modifiers), kResultOk) << c.keyCode;
        ASSERT_EQ(editor.keys.size(), 1u);
        EXPECT_EQ(editor.keys[0].first, c.key) << c.keyCode;
        EXPECT_EQ(editor.keys[0].second, c.mods) << c.keyCode;
        EXPECT_EQ(rig.view->onKeyUp(0, c.keyCode, c.modifiers), kResultOk) << c.keyCode;
        EXPECT_EQ(rig.view->onKeyUp(0, c.keyCode, c.modifiers), kResultFalse) << c.keyCode;
    }
    // Codes without a key pass the character; one above 255 is refused.
    editor.keys.clear();
    EXPECT_EQ(rig.view->onKeyDown(u'x', 3, 0), kResultOk);
    EXPECT_EQ(editor.keys, (std::vector<std::pair<int32_t, uint32_t>>{{'x', 0}}));
    EXPECT_EQ(rig.view->onKeyUp(u'x', 3, 0), kResultOk);
    EXPECT_EQ(rig.view->onKeyDown(0x263A, 0, 0), kResultFalse);
    EXPECT_EQ(rig.view->onKeyDown(0, 300, 0), kResultFalse);
    // Keys the editor does not take are the host's, and are not held.
    editor.takeKeys = false;
    EXPECT_EQ(rig.view->onKeyDown(0, KEY_RETURN, 0), kResultFalse);
    EXPECT_EQ(rig.view->onKeyUp(0, KEY_RETURN, 0), kResultFalse);
}

TEST(Vst3View, EditsAndGesturesReachEngineAndHost) {
    ViewRig rig;
    rig.attach();
    const int32_t index = rig.publishedContinuous();
    ASSERT_GE(index, 0);
    const ParamInfo* info = rig.face->getParamInfo(index, false);
    ASSERT_NE(info, nullptr);
    const float value = info->minValue + (info->maxValue - info->minValue) * 0.25f;

    // Without a component handler the engine changes, the host hears nothing.
    rig.controller().setComponentHandler(nullptr);
    rig.instance->handler.edits.clear();
    rig.face->view_setParameter(index, &value);
    rig.face->onViewTimer();  // the host does not process: the tick takes the value in
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(index, false), value);
    EXPECT_TRUE(rig.instance->handler.edits.empty());

    rig.controller().setComponentHandler(&rig.instance->handler);
    rig.face->setParameterGesture(index, true);
    rig.face->view_setParameter(index, &value);
    rig.face->setParameterGesture(index, false);
    const auto& edits = rig.instance->handler.edits;
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, 'b');
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_EQ(edits[2].kind, 'e');
    for (const auto& e : edits) EXPECT_EQ(e.id, static_cast<ParamID>(info->automationIndex));
    EXPECT_NEAR(edits[1].value, 0.25, 1e-6);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(rig.face->getParameterValue(index)), value);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(rig.face->getParameterValue(1 << 24)), 0.0f);

    // An engine change the instance reports reaches the view on the main
    // thread, never by writing the engine again.
    const float other = info->maxValue;
    rig.engine().setParameterValue(index, false, other);
    OX_VST3_Processor::audioManHostCallback(OX_VST3_Processor::kParameterChanged, index, rig.processor);
    rig.processor->serviceView();
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(index, false), other);
    rig.controller().setComponentHandler(nullptr);
}

TEST(Vst3View, StateLoadsAndPresetNames) {
    ViewRig rig;
    rig.attach();
    // A whole patch loads and every shown value follows.
    const int32_t index = rig.publishedContinuous();
    const ParamInfo* info = rig.face->getParamInfo(index, false);
    int32_t length = 0;
    const char* state = rig.engine().getStateInfo(&length, 0, nullptr);
    const std::string copy(state, static_cast<size_t>(length));
    const float saved = rig.engine().getParameterValue(index, false);
    rig.engine().setParameterValue(index, false, saved == info->maxValue ? info->minValue : info->maxValue);
    rig.face->setStateInfo(copy.data(), static_cast<int32_t>(copy.size()), nullptr);
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(index, false), saved);
    EXPECT_FALSE(rig.face->isLoadingState());

    // A module state with a kind-2 list leaves the selector at 0.
    const OX_ModuleTableEntry* module = rig.face->getModuleInfo(1);
    ASSERT_NE(module, nullptr);
    rig.face->createModulePresetList(module->longName, "Module", 2, 0);
    const ParamInfo* selector = rig.face->findParameter("PCore", "SelMod");
    ASSERT_NE(selector, nullptr);
    rig.face->setStateInfo(copy.data(), static_cast<int32_t>(copy.size()), module->longName);
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(selector->ParamID, false), 0.0f);

    // The preset list hears the stored preset name with its extension.
    rig.face->createModulePresetList("Presets", "Patch", 0, 0);
    auto* presets = static_cast<FakeList*>(rig.face->getModulePresetList("Presets"));
    struct {
        const char* text;
        const char* expected;  // null: nothing handed over
    } cases[] = {{"Bright Lead.vxp", "Bright Lead|.vxp"}, {"Lead.vx", "Lead.vx|"}, {"abcd", nullptr},
                 {"abcdef", "abcdef|"}};
    for (const auto& c : cases) {
        presets->pending.clear();
        rig.engine().setPresetNameText(c.text);
        rig.face->nativePresetChanged("ignored");
        if (c.expected)
            EXPECT_EQ(presets->pending, std::vector<std::string>{c.expected}) << c.text;
        else
            EXPECT_TRUE(presets->pending.empty()) << c.text;
    }
}

}  // namespace
