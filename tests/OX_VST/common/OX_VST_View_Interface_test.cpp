// The VST 2 editor bridge against a real engine: the copied tables with
// their checked indexes, the fxp record, and the bridge's value, gesture,
// size, preset-name and state traffic with its editor.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OX_VST/common/OX_VST_View_Interface.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "product/Velorin_AudioMan.h"

// Named, not anonymous: the test program is built in unity batches.
namespace vst_view_interface_test {

namespace {

// Reads four bytes from `at` on, most significant first, as the header fields of an fxp record are
// stored, so the checks give the same answer on any machine. For example 00 00 04 1C reads as
// 1052. operator[] checks no bounds, so the caller must know that at + 3 lies inside the record.
uint32_t bigEndianAt(const std::vector<uint8_t>& bytes, size_t at) {
    // The casts come before the shifts because a uint8_t would otherwise be promoted to a signed
    // int, and a top byte of 0x80 or more would then be shifted into the sign bit.
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// What the bridge asked of its editor and effect.
struct FakeEditor : OX_VST_ViewHost {
    // The core gets the same engine the bridge is shown, so a value queued by the bridge lands
    // there when the tick drains it. The pointer is borrowed: Rig declares its engine before its
    // editor, so the engine is built first and destroyed last.
    explicit FakeEditor(OX_AudioMan* e) : engine(e) { core.setEngine(e); }
    OX_AudioMan* getEngine() override { return engine; }
    OX_EditorParamCore* getEditorParams() override { return &core; }
    // A suspended effect: the tick takes the values into the engine.
    void serviceEditorTick() override { core.drainToEngine(nullptr); }
    // Every call bound for the host becomes one text in a single list, so one comparison checks
    // the order across different kinds of call. std::to_string writes six decimals (0.25 gives
    // "0.250000"), so an expected text has to be built with it too.
    void setParameterAutomated(int32_t index, float normalized) override {
        calls.push_back("automate " + std::to_string(index) + " " + std::to_string(normalized));
    }
    void beginEdit(int32_t index) override { calls.push_back("begin " + std::to_string(index)); }
    void endEdit(int32_t index) override { calls.push_back("end " + std::to_string(index)); }
    // The cast here drops the fraction for the log only. The "window" entry receives integers, so
    // that is the one that shows how the bridge itself converts a size.
    void setEditorSize(float w, float h) override {
        calls.push_back("size " + std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h)));
    }
    void sizeWindow(int32_t w, int32_t h) override {
        calls.push_back("window " + std::to_string(w) + "x" + std::to_string(h));
    }
    void updateDisplay() override { calls.push_back("display"); }
    void storeProgramName(const char* name) override { calls.push_back(std::string("program ") + name); }
    OX_AudioMan* engine;
    OX_EditorParamCore core;
    std::vector<std::string> calls;
};

// A preset list that keeps what the bridge tells it.
class FakeList : public OX_ViewPresetList {
public:
    FakeList(std::string m, std::string t, int32_t k) : module(std::move(m)), type(std::move(t)), kind(k) {}
    const std::string& getModuleName() const override { return module; }
    const std::string& getPresetType() const override { return type; }
    int32_t getPresetKind() const override { return kind; }
    const std::string& getCurrentPresetName() const override { return current; }
    const std::string& getCurrentPresetExtension() const override { return extension; }
    // Kept apart from `set`, and `current` stays as it was: a name offered this way is pending,
    // not yet the list's current preset.
    void setPendingPresetFromHost(const std::string& name, const std::string& ext) override {
        pending.push_back(name + "|" + ext);
    }
    void refreshFolderListEntry() override {}
    void bindParameter(int32_t) override {}
    // `current` follows the call, so the next getCurrentPresetName() answers the new name and a
    // repeated name can be told from a new one.
    void setCurrentPreset(const std::string& name, const std::string& ext, int64_t id) override {
        set.push_back(name + "|" + ext + "|" + std::to_string(id));
        current = name;
    }
    std::string module, type, current, extension = ".vxp";
    int32_t kind;
    std::vector<std::string> pending, set;
};

// The view manager and the last argument go unused because the fake draws nothing. Every list made
// while this factory is installed is a FakeList, which the cast in Rig::presets() relies on.
std::unique_ptr<OX_ViewPresetList> makeList(OX_ViewMan*, const std::string& module, const std::string& type,
                                            int32_t kind, uint32_t) {
    return std::make_unique<FakeList>(module, type, kind);
}

// A view manager that counts the preset-name refreshes.
class CountingViewMan : public OX_ViewMan {
public:
    explicit CountingViewMan(OX_View_Interface* vi) : OX_ViewMan(vi) {}
    // Called here, while the object is still a CountingViewMan: once the base destructor runs,
    // virtual calls no longer reach this class's overrides.
    ~CountingViewMan() override { beforeDelete(); }
    void handlePresetNameChanged() override { ++presetNames; }
    int32_t presetNames = 0;
};

// The VST 2 bridge with the selector writes it makes.
class RecordingBridge : public OX_VST_View_Interface {
public:
    using OX_VST_View_Interface::OX_VST_View_Interface;
    // The value is copied out before the call is passed on, so `sets` holds the requests in the
    // order they were made. The pointer is read as a float, so every caller has to pass the
    // address of one.
    void view_setParameter(int32_t index, const void* value) override {
        sets.emplace_back(index, *static_cast<const float*>(value));
        OX_VST_View_Interface::view_setParameter(index, value);
    }
    // Holds the writes a test makes and also those the bridge makes to itself through the virtual
    // call, which is how the selector writes of setStateInfo() become visible.
    std::vector<std::pair<int32_t, float>> sets;
};

struct Rig {
    // The members stand in order of dependence: the editor points at the engine, the bridge at the
    // editor and the view manager at the bridge.
    Velorin_AudioMan engine{Velorin_AudioMan::kPlugInID};
    FakeEditor editor{&engine};
    std::unique_ptr<RecordingBridge> bridge;
    std::unique_ptr<CountingViewMan> vm;
    // The factory is set before anything can ask for a list, and the engine is engaged before the
    // bridge first sees it. No test runs a separate initialise step: after both constructors the
    // bridge has to answer isReady().
    Rig() {
        OX_View_Interface::setPresetListFactory(&makeList);
        engine.engage();
        bridge = std::make_unique<RecordingBridge>(&editor);
        vm = std::make_unique<CountingViewMan>(bridge.get());
    }
    // Takes down the users before what they use. The resets are explicit because member
    // destructors run only after this body, which would be after disengage(). The factory is
    // static state, so it is cleared lest a later test in the same program get this file's fake.
    ~Rig() {
        vm.reset();
        bridge.reset();
        engine.disengage();
        OX_View_Interface::setPresetListFactory(nullptr);
    }
    // The list is made on first request, so a test that never calls this runs without one. The
    // returned pointer is borrowed and must not be kept beyond the rig.
    FakeList* presets() {
        if (!bridge->getModulePresetList("Presets")) bridge->createModulePresetList("Presets", "Patch", 0, 0);
        return static_cast<FakeList*>(bridge->getModulePresetList("Presets"));
    }
    // The first published parameter of a kind with a range.
    int32_t publishedOfKind(int32_t kind) {
        // Walks the published numbering but answers the ParamID, the index into the full table,
        // which is what view_setParameter() and the lookups with `false` take. Without a match the
        // answer is -1, so callers assert on it first.
        for (int32_t i = 0; i < engine.getNumParameters(true); ++i) {
            const ParamInfo* p = engine.getParamInfo(i, true);
            if (p && p->baseKind() == kind && p->minValue < p->maxValue) return p->ParamID;
        }
        return -1;
    }
};

TEST(VstViewTables, InitialisationCopiesTheEngineTablesAndChecksIndexes) {
    Rig rig;
    OX_VST_View_Interface& b = *rig.bridge;
    EXPECT_TRUE(b.isReady());
    ASSERT_EQ(b.getNumParameters(), rig.engine.getNumParameters(false));
    ASSERT_EQ(b.countParameters(true), rig.engine.getNumParameters(true));
    ASSERT_EQ(b.getNumModules(), rig.engine.getNumModules());
    const uint32_t tag = b.getLiveTag();
    EXPECT_EQ(std::memcmp(&tag, "IVua", 4), 0);
    EXPECT_STREQ(b.getPresetFileExtension(), "fxp");
    for (int32_t m = 0; m < b.getNumModules(); ++m) {
        const OX_ModuleTableEntry* copy = b.getModuleInfo(m);
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->longName, rig.engine.getModuleTableEntry(m)->longName);
        EXPECT_TRUE(static_cast<uint32_t>(copy->inheritedId) & 0x100u);
    }
    for (int32_t p = 0; p < b.countParameters(true); ++p) {
        const ParamInfo* copy = b.getParamInfo(p, true);
        ASSERT_NE(copy, nullptr) << p;
        // A published parameter's position and its automationIndex have to be the same number,
        // since the bridge reports edits to the host by automationIndex.
        EXPECT_EQ(copy->automationIndex, p);
    }
    // The refused indexes are the one below the table, the count itself (the last valid index is
    // count - 1) and one far outside.
    for (int32_t bad : {-1, b.getNumParameters(), 1 << 30}) EXPECT_EQ(b.getParamInfo(bad, false), nullptr);
    for (int32_t bad : {-1, b.countParameters(true)}) EXPECT_EQ(b.getParamInfo(bad, true), nullptr);
    for (int32_t bad : {-1, b.getNumModules()}) EXPECT_EQ(b.getModuleInfo(bad), nullptr);

    // The modulation-source selector is the widest one.
    int32_t widest = -1;
    // Starting at 0 with a strict comparison, a selector without a range never wins and the first
    // of equally wide ones stays: ranges 10, 24, 24 pick the second. With no selector at all
    // `widest` stays -1, and the bridge has to answer -1 as well.
    float range = 0.0f;
    for (int32_t i = 0; i < rig.engine.getNumParameters(false); ++i) {
        const ParamInfo* p = rig.engine.getParamInfo(i, false);
        if (p && (p->flags & ParamInfo::kFlagModSource) && p->baseKind() == 0 && p->maxValue - p->minValue > range) {
            range = p->maxValue - p->minValue;
            widest = i;
        }
    }
    EXPECT_EQ(b.getModulationSourceSelector(), widest);
    if (widest >= 0) {
        EXPECT_GT(b.getModulatorNames().size(), 0u);
    }
}

TEST(VstViewTables, TheProgramRecordOfAPatch) {
    const std::string patch(1000, 'p');
    const std::vector<uint8_t> record = OX_EditorBridge::programRecord(
        patch.data(), patch.size(), Velorin_AudioMan::kPlugInID, 42, "A name of thirty characters 30");
    // A header of 60 bytes and the patch of 1000.
    ASSERT_EQ(record.size(), 1060u);
    EXPECT_EQ(std::memcmp(record.data(), "CcnK", 4), 0);
    // The size field leaves out the magic and itself, the first 8 bytes: 1060 - 8 = 1052.
    EXPECT_EQ(bigEndianAt(record, 4), 1052u);
    EXPECT_EQ(std::memcmp(record.data() + 8, "FPCh", 4), 0);
    EXPECT_EQ(bigEndianAt(record, 12), 1u);
    EXPECT_EQ(bigEndianAt(record, 16), static_cast<uint32_t>(Velorin_AudioMan::kPlugInID));
    EXPECT_EQ(bigEndianAt(record, 20), 1u);
    EXPECT_EQ(bigEndianAt(record, 24), 42u);
    // The name field runs from byte 28 up to byte 56, 28 bytes. The name given has 30 characters,
    // so it is cut to 27 and the last byte stays a zero, which is what ends this read.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 28), "A name of thirty characters");
    EXPECT_EQ(bigEndianAt(record, 56), 1000u);
    EXPECT_EQ(record[60], 'p');

    Rig rig;
    std::vector<uint8_t> native = rig.bridge->getNativePresetData(nullptr);
    ASSERT_GT(native.size(), 60u);
    // The rig has no "Presets" list yet, so the record takes the fallback name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(native.data()) + 28), "init");
    EXPECT_EQ(bigEndianAt(native, 56) + 60, native.size());
    // Only the list's field changes, with no notice to the bridge, so the name has to be read from
    // the list at each call.
    rig.presets()->current = "Warm Pad";
    native = rig.bridge->getNativePresetData(nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(native.data()) + 28), "Warm Pad");
}

TEST(VstViewInterface, ValuesGesturesAndSizesReachEngineAndHost) {
    Rig rig;
    RecordingBridge& b = *rig.bridge;
    const int32_t published = rig.publishedOfKind(ParamInfo::kContinuous);
    ASSERT_GE(published, 0);
    const ParamInfo* info = b.getParamInfo(published, false);
    // A quarter of the way up the range: for -1 to 1 this is -0.5. The engine must hold this plain
    // value, while the host must hear the normalised 0.25.
    const float value = info->minValue + (info->maxValue - info->minValue) * 0.25f;
    b.view_setParameter(published, &value);
    // The engine is checked only after the tick, because FakeEditor drains the core into it from
    // serviceEditorTick().
    b.onViewTimer();
    EXPECT_FLOAT_EQ(rig.engine.getParameterValue(published, false), value);
    ASSERT_EQ(rig.editor.calls.size(), 1u);
    EXPECT_EQ(rig.editor.calls[0], "automate " + std::to_string(info->automationIndex) + " " + std::to_string(0.25f));
    EXPECT_FLOAT_EQ(*static_cast<const float*>(b.getParameterValue(published)), value);

    // Unpublished parameters reach the engine only.
    int32_t internal = -1;
    for (int32_t i = 0; i < b.getNumParameters() && internal < 0; ++i) {
        const ParamInfo* p = b.getParamInfo(i, false);
        if (p && !(p->flags & ParamInfo::kFlagAutomatable) && p->baseKind() == ParamInfo::kContinuous &&
            p->minValue < p->maxValue)
            internal = i;
    }
    ASSERT_GE(internal, 0);
    rig.editor.calls.clear();
    const float inside = b.getParamInfo(internal, false)->maxValue;
    b.view_setParameter(internal, &inside);
    b.onViewTimer();
    EXPECT_FLOAT_EQ(rig.engine.getParameterValue(internal, false), inside);
    b.setParameterGesture(internal, true);
    // One check covers both the edit and the gesture on the internal parameter, as the list was
    // cleared before either.
    EXPECT_TRUE(rig.editor.calls.empty());

    b.setParameterGesture(published, true);
    b.setParameterGesture(published, false);
    // The fractions are dropped, not rounded: 640.7 reaches the window as 640. The editor's size
    // has to come before the window's.
    b.resize(640.7f, 480.2f);
    b.nativePresetChanged("Bass 1");
    const std::vector<std::string> expected = {"begin " + std::to_string(info->automationIndex),
                                               "end " + std::to_string(info->automationIndex), "size 640x480",
                                               "window 640x480", "program Bass 1"};
    EXPECT_EQ(rig.editor.calls, expected);
    // An index outside the table still yields a pointer that can be read, to 0, so a caller may
    // dereference without a check.
    EXPECT_EQ(*static_cast<const float*>(b.getParameterValue(1 << 20)), 0.0f);
}

TEST(VstViewInterface, TheHostsPresetNameReachesThePresetList) {
    Rig rig;
    FakeList* presets = rig.presets();
    // The rows fix how a text is split. A dot followed by three characters at the end is taken off
    // as the extension, at the last dot in "a.b.fxp". Dots elsewhere, as in ".abcdef" and
    // "Bass.1", stay in the name, and the four characters of "abcd" hand over nothing.
    struct Case {
        const char* text;
        const char* expected;  // null: nothing handed over
    } cases[] = {
        {"Bright Lead.vxp", "Bright Lead|.vxp"}, {"abcd", nullptr}, {"abcdef", "abcdef|"}, {".abcdef", ".abcdef|"},
        {"a.b.fxp", "a.b|.fxp"}, {"Bass.1", "Bass.1|"},
    };
    for (const Case& c : cases) {
        presets->pending.clear();
        // The name travels through the engine: it is stored there first, and
        // presentPresetChanged() then picks it up and hands it to the list.
        rig.engine.setPresetNameText(c.text);
        rig.bridge->presentPresetChanged();
        if (c.expected) {
            ASSERT_EQ(presets->pending.size(), 1u) << c.text;
            EXPECT_EQ(presets->pending[0], c.expected);
        } else {
            EXPECT_TRUE(presets->pending.empty()) << c.text;
        }
    }

    // The host's own program name: only a new one is set.
    const int32_t before = rig.vm->presetNames;
    // The cases above filled only `pending`, so `current` is still empty and the first call brings
    // a new name. The second repeats it and sets nothing, yet both calls refresh the display.
    rig.bridge->externSetPresetName("Bright Lead");
    rig.bridge->externSetPresetName("Bright Lead");
    // This route passes the extension without a dot, unlike the split names above, and -1 as the
    // id.
    EXPECT_EQ(presets->set, std::vector<std::string>{"Bright Lead|fxp|-1"});
    EXPECT_EQ(rig.vm->presetNames, before + 2);
}

TEST(VstViewInterface, AModuleStateSelectsItsModuleWhileLoading) {
    Rig rig;
    const OX_ModuleTableEntry* module = rig.bridge->getModuleInfo(1);
    ASSERT_NE(module, nullptr);
    // Registered under the same long name that setStateInfo() is given below, so the load can be
    // matched to a module's list.
    rig.bridge->createModulePresetList(module->longName, "Module", 2, 0);
    const ParamInfo* selector = rig.bridge->findParameter("PCore", "SelMod");
    ASSERT_NE(selector, nullptr);
    int32_t length = 0;
    const char* state = rig.engine.getStateInfo(&length, 0, nullptr);
    // The buffer belongs to the engine, which is about to load a state, so the bytes are copied
    // first. The length is used because a state need not be text that ends at its first zero.
    const std::string copy(state, static_cast<size_t>(length));
    rig.editor.calls.clear();
    rig.bridge->setStateInfo(copy.data(), static_cast<int32_t>(copy.size()), module->longName);
    // The selector is set to the module's objectId for the load and put back to 0 afterwards, in
    // this order.
    const std::vector<std::pair<int32_t, float>> expected = {{selector->ParamID, static_cast<float>(module->objectId)},
                                                             {selector->ParamID, 0.0f}};
    EXPECT_EQ(rig.bridge->sets, expected);
    // The selector writes leave no "automate" entry: the host hears a single display update for
    // the whole load.
    EXPECT_EQ(rig.editor.calls, std::vector<std::string>{"display"});

    // A whole patch selects nothing.
    rig.bridge->sets.clear();
    rig.bridge->setStateInfo(copy.data(), static_cast<int32_t>(copy.size()), "Presets");
    EXPECT_TRUE(rig.bridge->sets.empty());
}

}  // namespace

}  // namespace vst_view_interface_test
