// The editor bridge every format derives from, with a format that only
// says how it tells its host: a control's value and a user's gesture reach
// the host for the parameters it knows and never for the others, the
// engine takes the values through the instance's core, and the view
// timer's tick shows what the host changed and passes the state notice on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OX_PluginCore/editor/OX_EditorBridge.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/object/OX_Types.h"
#include "product/Velorin_AudioMan.h"

// A namespace of its own: the helpers share a unity batch with other files'.
namespace editor_bridge_test {

// A format whose host never processes: its tick takes the values into the
// engine, as an idle host's instance does.
class RecordingFormat : public OX_EditorBridge {
public:
    RecordingFormat(OX_AudioMan* e, OX_EditorParamCore* c) : engine(e), core(c) { core->editorOpened(); }
    ~RecordingFormat() override { core->editorClosed(); }
    OX_AudioMan* getAudioMan() override { return engine; }
    void initialize(OX_ViewMan* vm) override {
        OX_EditorBridge::initialize(vm);
        core->editorReady();
    }
    void extern_setParameter(int32_t index, const void* value, int32_t automatable) override {
        shown.push_back(index);
        OX_EditorBridge::extern_setParameter(index, value, automatable);
    }
    std::vector<std::string> told;
    std::vector<int32_t> shown;

protected:
    OX_EditorParamCore* editorParams() override { return core; }
    void serviceInstance() override { core->drainToEngine(nullptr); }
    void tellHostValue(const ParamInfo& info, float value) override {
        told.push_back("value " + std::to_string(info.automationIndex) + " " + std::to_string(value));
    }
    void tellHostGesture(const ParamInfo& info, bool begin) override {
        told.push_back((begin ? "begin " : "end ") + std::to_string(info.automationIndex));
    }
    void tellHostStateChanged() override { told.push_back("state"); }

private:
    OX_AudioMan* engine;
    OX_EditorParamCore* core;
};

struct Rig {
    Velorin_AudioMan engine{Velorin_AudioMan::kPlugInID};
    OX_EditorParamCore core;
    std::unique_ptr<RecordingFormat> bridge;
    std::unique_ptr<OX_ViewMan> vm;
    Rig() {
        engine.engage();
        core.setEngine(&engine);
        bridge = std::make_unique<RecordingFormat>(&engine, &core);
        vm = std::make_unique<OX_ViewMan>(bridge.get());  // initialises the bridge
    }
    ~Rig() {
        vm->beforeDelete();
        vm.reset();
        bridge.reset();
        core.setEngine(nullptr);
        engine.disengage();
    }
    // The first parameter that passes `wanted`.
    template <typename F>
    int32_t find(F wanted) {
        for (int32_t i = 0; i < engine.getNumParameters(false); ++i)
            if (const ParamInfo* p = engine.getParamInfo(i, false); p && wanted(*p)) return i;
        return -1;
    }
    int32_t continuous(bool published) {
        return find([published](const ParamInfo& p) {
            return p.baseKind() == ParamInfo::kContinuous && p.minValue < p.maxValue &&
                   p.isAutomatable() == published && !p.isImmediate() && OX_EditorParamCore::savedWithPatch(p);
        });
    }
    float other(int32_t index) {
        const ParamInfo* p = engine.getParamInfo(index, false);
        return engine.getParameterValue(index, false) == p->maxValue ? p->minValue : p->maxValue;
    }
};

TEST(EditorBridge, TheHostHearsOfEditsOfTheParametersItKnowsOnly) {
    Rig rig;
    RecordingFormat& b = *rig.bridge;
    ASSERT_EQ(b.getNumParameters(), rig.engine.getNumParameters(false));
    ASSERT_EQ(b.countParameters(true), rig.engine.getNumParameters(true));
    const int32_t published = rig.continuous(true);
    const int32_t unpublished = rig.continuous(false);
    ASSERT_GE(published, 0);
    ASSERT_GE(unpublished, 0);
    const int32_t id = b.getParamInfo(published, false)->automationIndex;

    // A published value: the host at once, the engine at the tick.
    const float value = rig.other(published);
    b.setParameterGesture(published, true);
    b.view_setParameter(published, &value);
    b.setParameterGesture(published, false);
    EXPECT_EQ(*static_cast<const float*>(b.getParameterValue(published)), value) << "the user's value shows";
    b.onViewTimer();
    EXPECT_EQ(rig.engine.getParameterValue(published, false), value);
    EXPECT_EQ(b.told, (std::vector<std::string>{"begin " + std::to_string(id),
                                                "value " + std::to_string(id) + " " + std::to_string(value),
                                                "end " + std::to_string(id)}));

    // An unpublished one: no value or gesture for the host, but the patch
    // changed, which the tick passes on once.
    b.told.clear();
    const float hidden = rig.other(unpublished);
    b.setParameterGesture(unpublished, true);
    b.view_setParameter(unpublished, &hidden);
    b.setParameterGesture(unpublished, false);
    EXPECT_TRUE(b.told.empty());
    b.onViewTimer();
    EXPECT_EQ(rig.engine.getParameterValue(unpublished, false), hidden);
    EXPECT_EQ(b.told, std::vector<std::string>{"state"});
    b.onViewTimer();
    EXPECT_EQ(b.told, std::vector<std::string>{"state"}) << "told once";

    // An unknown parameter reaches nobody.
    b.told.clear();
    const float any = 1.0f;
    b.view_setParameter(b.getNumParameters(), &any);
    b.setParameterGesture(-1, true);
    b.onViewTimer();
    EXPECT_TRUE(b.told.empty());
}

// Controls nest gestures of one parameter (a socket's menu sets a value
// inside the gesture its press opened, and the socket opens its own around
// it): the host hears one begin and one end. An end with nothing open is
// dropped, and the editor's close ends what is still open. In the core's
// queue a gesture that begins again before its end went out stays one.
TEST(EditorBridge, NestedGesturesReachTheHostOnceAndTheCloseEndsWhatIsOpen) {
    Rig rig;
    RecordingFormat& b = *rig.bridge;
    const int32_t published = rig.continuous(true);
    ASSERT_GE(published, 0);
    const std::string id = std::to_string(b.getParamInfo(published, false)->automationIndex);
    const float value = rig.other(published);

    b.setParameterGesture(published, true);
    b.setParameterGesture(published, true);
    b.view_setParameter(published, &value);
    b.setParameterGesture(published, false);
    EXPECT_EQ(b.openGestureCount(), 1u);
    b.setParameterGesture(published, false);
    b.setParameterGesture(published, false);
    EXPECT_EQ(b.openGestureCount(), 0u);
    EXPECT_EQ(b.told, (std::vector<std::string>{"begin " + id, "value " + id + " " + std::to_string(value),
                                                "end " + id}));

    // What reaches the audio side: begin, value, end, once each, also when
    // a second gesture follows in the same tick.
    struct Sink : OX_EditorParamCore::Sink {
        void editorEvent(const OX_EditorParamCore::Event& e, const ParamInfo&) override {
            kinds.push_back(e.kind == OX_EditorParamCore::Kind::kValue          ? 'v'
                            : e.kind == OX_EditorParamCore::Kind::kGestureBegin ? 'b'
                                                                                : 'e');
        }
        std::string kinds;
    } sink;
    b.setParameterGesture(published, true);
    b.setParameterGesture(published, false);
    rig.core.tick();
    rig.core.drainToEngine(&sink);
    EXPECT_EQ(sink.kinds, "bve");

    b.told.clear();
    b.setParameterGesture(published, true);
    rig.vm->beforeDelete();
    EXPECT_EQ(b.told, (std::vector<std::string>{"begin " + id, "end " + id}));
}

TEST(EditorBridge, TheTickShowsWhatTheHostChanged) {
    Rig rig;
    RecordingFormat& b = *rig.bridge;
    const int32_t published = rig.continuous(true);
    ASSERT_GE(published, 0);
    const float automated = rig.other(published);
    rig.engine.setParameterValue(published, false, automated);
    rig.core.noteHostValue(published);
    rig.core.noteHostValue(1 << 20);  // no such parameter: passed over
    b.shown.clear();
    b.onViewTimer();
    EXPECT_EQ(b.shown, std::vector<int32_t>{published});
    EXPECT_EQ(*static_cast<const float*>(b.getParameterValue(published)), automated);
    EXPECT_TRUE(b.told.empty()) << "the host's own value goes back to no one";
}

}  // namespace editor_bridge_test

