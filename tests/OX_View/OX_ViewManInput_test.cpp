// Editor input: window points, presses, drags, releases and the wheel through
// the view manager to bound value controls, with the undo records they push;
// key dispatch and arrow navigation; the skin editor's keys; the editor
// commands; drag-and-drop routing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_RootView.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "InitTestKit.h"
#include "clipboard/OX_DragDrop.h"
#include "platform/os/Workspace.h"
#include "TestEnv.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_man_input_test {

using namespace viewtest;
using viewtest::Quiet;

namespace {

// A list that counts its steps.
class CountingPresets : public OX_PresetListOperations {
public:
    void selectNextPreset() override { ++next; }
    void selectPreviousPreset() override { ++previous; }
    void toggleShowJunk() override {}
    void hideEmptyFolders() override {}
    void toggleTagInspector() override {}
    int next = 0, previous = 0;
};

// Records host gestures and serves the preset list.
class InputViewInterface : public TestViewInterface {
public:
    void setParameterGesture(int32_t id, bool begin) override { gestures.emplace_back(id, begin); }
    OX_PresetListOperations* getPresetListOperations(const std::string& name) override {
        return name == "Presets" ? &presets : nullptr;
    }
    int32_t openGestures() const {
        int32_t n = 0;
        for (const auto& g : gestures) n += g.second ? 1 : -1;
        return n;
    }
    // Value texts by parameter and whole value; the test bridge's "%.2f" otherwise.
    OX_ValueString valueToText(int32_t index, OX_ParamValue value, int32_t option) override {
        auto it = labels.find(index);
        const auto i = static_cast<size_t>(value.asFloat());
        if (it == labels.end() || i >= it->second.size()) return TestViewInterface::valueToText(index, value, option);
        OX_ValueString text;
        std::snprintf(text.value, sizeof text.value, "%s", it->second[i].c_str());
        return text;
    }
    std::vector<std::pair<int32_t, bool>> gestures;
    std::map<int32_t, std::vector<std::string>> labels;
    CountingPresets presets;
};

// A knob: a press is taken unless refused, a drag sets the value from the
// vertical distance (one unit per pixel of 100), the wheel adds a hundredth
// per tick and holds the undo group open.
class Knob : public TestControl {
public:
    Knob(OX_ViewMan* vm, const OX_Rect& rect) : TestControl(vm, rect) { wheelEditable = true; }
    bool mouseDown(const vec2* p, uint32_t) override {
        ++downs;
        start = p->y;
        startValue = getValue(0);
        return acceptPress;
    }
    void mouseDrag(const vec2* p) override {
        const float v = startValue + (start - p->y) / 100.0f;
        sendParameterValue(0, &v);
    }
    void mouseUp(const vec2*) override { ++ups; }
    void mouseWheel(int32_t amount, uint32_t) override {
        const float v = getValue(0) + static_cast<float>(amount) / 100.0f;
        sendParameterValue(0, &v);
        viewMan->setUndoGroupHeld(true);
    }
    bool acceptsKeyValueControl() override { return true; }
    bool acceptsDoubleClick(const vec2*, uint32_t) override { return acceptDouble; }
    void endWheelEdit() override {
        ++wheelEnds;
        TestControl::endWheelEdit();
    }
    bool acceptPress = true;
    bool acceptDouble = true;
    int downs = 0, ups = 0, wheelEnds = 0;
    float start = 0, startValue = 0;
};

Knob* addKnob(TestControl* parent, OX_Rect rect) {
    auto* k = new Knob(parent->getViewMan(), rect);
    parent->addSubControl(k, OX_ViewControl::kAllLayers, false);
    k->setEditMode(false);
    return k;
}

int countGroups(OX_ViewMan& vm) {
    int n = 0;
    for (OX_UndoObject* r = vm.getUndoHistory(); r; r = r->nextRecord()) ++n;
    return n;
}

bool press(OX_ViewMan& vm, float x, float y, uint32_t modifiers = 0) {
    vec2 p{x, y};
    return vm.handleMouseDown(&p, modifiers);
}
void drag(OX_ViewMan& vm, float x, float y) {
    vec2 p{x, y};
    vm.handleMouseDrag(&p);
}
void release(OX_ViewMan& vm, float x, float y) {
    vec2 p{x, y};
    vm.handleMouseUp(&p);
}
void wheel(OX_ViewMan& vm, float x, float y, float delta) {
    vec2 p{x, y};
    vm.handleMouseWheel(&p, 0, delta);
}

// An editor with the skin-edit keys on (the process description's flag).
void enableSkinEditKeys(OX_ViewMan& vm) {
    OX_ProcessDescription d{};
    d.controlFlag0 = 1;
    vm.setProcessDescription(&d);
}

// A skin-editable GUI: the edit root and, as its first child, a pane that
// holds the edited controls (outside edit mode).
struct SkinEditor {
    OX_RootView* editRoot;
    TestControl* pane;
};
SkinEditor makeSkinEditor(OX_ViewMan& vm, float w, float h) {
    auto* editRoot = new OX_RootView(&vm, OX_Rect{0, 0, w, h});
    vm.addControl(editRoot, nullptr);
    vm.setEditRoot(editRoot);
    editRoot->setShown(true, OX_ViewControl::kAllLayers, false);
    auto* pane = new TestControl(&vm, OX_Rect{0, 0, w, h}, true);
    editRoot->addSubControl(pane, OX_ViewControl::kAllLayers, false);
    pane->setEditMode(false);
    return SkinEditor{editRoot, pane};
}

}  // namespace

TEST(OX_ViewManInput, WindowPointsBecomeViewPointsRoundedHalfAwayFromZero) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 200, 100);
    Knob* knob = addKnob(root, OX_Rect{5, 5, 20, 20});
    vm.setScale(2.0f);
    vm.setRootOrigin(10, 20);

    const vec2 p = vm.windowToViewPoint(vec2{31, 41});
    EXPECT_EQ(p.x, 11.0f);
    EXPECT_EQ(p.y, 11.0f);
    EXPECT_EQ(vm.windowToViewPoint(vec2{-11, 20}).x, -11.0f);  // -10.5
    EXPECT_EQ(vm.windowToViewPoint(vec2{-10, 20}).x, -10.0f);  // -10 exactly
    EXPECT_EQ(vm.viewToWindowPoint(vec2{11, 11}).x, 21.0f);    // the origin only

    // The handler writes the view point back and the control sees it.
    vec2 click{31, 41};
    EXPECT_TRUE(vm.handleMouseDown(&click, 0));
    EXPECT_EQ(click.x, 11.0f);
    EXPECT_EQ(knob->start, 11.0f);
    release(vm, 31, 41);
}

TEST(OX_ViewManInput, PressRefusalsAndTheLostRelease) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 200, 100);
    Knob* a = addKnob(root, OX_Rect{0, 0, 20, 20});
    Knob* b = addKnob(root, OX_Rect{50, 0, 20, 20});

    const OX_Rect excluded{0, 0, 30, 30};
    vm.setExcludedRect(&excluded);
    EXPECT_FALSE(press(vm, 10, 10));
    EXPECT_EQ(a->downs, 0);
    const OX_Rect none{};
    vm.setExcludedRect(&none);

    vm.requestSetupDone(2);
    Quiet::take();
    EXPECT_FALSE(press(vm, 10, 10));
    EXPECT_NE(Quiet::take().find("omg... handleMouseDown during timed setup"), std::string::npos);
    EXPECT_EQ(a->downs, 0);
    vm.requestSetupDone(-1);

    // A press while the button is still down: the held control is released first.
    EXPECT_TRUE(press(vm, 10, 10));
    EXPECT_TRUE(press(vm, 60, 10));
    EXPECT_EQ(a->ups, 1);
    EXPECT_EQ(b->downs, 1);
    EXPECT_EQ(vm.getMouseControl(), b);
    release(vm, 60, 10);
    EXPECT_EQ(b->ups, 1);

    // A release without a press is only logged.
    Quiet::take();
    release(vm, 60, 10);
    EXPECT_NE(Quiet::take().find("MouseUp Without Tracking"), std::string::npos);
    EXPECT_EQ(b->ups, 1);

    // Nothing under the pointer: not taken.
    EXPECT_FALSE(press(vm, 500, 500));
}

TEST(OX_ViewManInput, ADragOnABoundKnobIsOneUndoStepWithItsGestures) {
    Quiet quiet;
    InputViewInterface vi;
    const int32_t cut = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.5f);
    vi.param(cut)->flags |= ParamInfo::kFlagAutomatable;
    TestViewMan vm(&vi);
    TestControl* root = makeRoot(vm, 200, 100);
    Knob* knob = addKnob(root, OX_Rect{10, 10, 40, 40});
    knob->connectParameterPort(0, vi.getParamInfo(cut, false));

    EXPECT_TRUE(press(vm, 20, 40));
    EXPECT_EQ(vi.openGestures(), 1);
    drag(vm, 20, 10);
    release(vm, 20, 10);
    EXPECT_EQ(vi.openGestures(), 0);
    EXPECT_FLOAT_EQ(vi.values[cut], 0.8f);
    ASSERT_EQ(countGroups(vm), 1);
    EXPECT_STREQ(vm.getUndoHistory()->getName(), "Change Parameter");
    EXPECT_EQ(vm.getRecentParameter(1), vi.getParamInfo(cut, false));

    EXPECT_TRUE(vm.handleKeyEvent('z', 8));
    EXPECT_FLOAT_EQ(vi.values[cut], 0.5f);
    EXPECT_FLOAT_EQ(knob->getValue(0), 0.5f);
    EXPECT_TRUE(vm.handleKeyEvent('Z', 8 | 1));
    EXPECT_FLOAT_EQ(vi.values[cut], 0.8f);
    EXPECT_TRUE(vm.handleKeyEvent('u', 8));
    EXPECT_FLOAT_EQ(vi.values[cut], 0.5f);
    EXPECT_TRUE(vm.handleKeyEvent('r', 8));
    EXPECT_FLOAT_EQ(vi.values[cut], 0.8f);

    // Back to where it started: the group is dropped.
    EXPECT_TRUE(press(vm, 20, 40));
    drag(vm, 20, 20);
    drag(vm, 20, 40);
    release(vm, 20, 40);
    EXPECT_EQ(countGroups(vm), 1);

    // A value that became NaN counts as changed.
    EXPECT_TRUE(press(vm, 20, 40));
    const float nan = std::nanf("");
    knob->sendParameterValue(0, &nan);
    release(vm, 20, 40);
    EXPECT_EQ(countGroups(vm), 2);
}

// A drag that ends without its release (the pointer grab went elsewhere,
// the window went away, Escape) or that the editor's close cuts short:
// the knob is released where it was pressed, keeps the value it reached,
// and its gesture ends once; the next press is a press again. A wheel
// gesture under way ends at the close as well.
TEST(OX_ViewManInput, ADragEndedWithoutItsReleaseClosesItsGestureOnce) {
    Quiet quiet;
    InputViewInterface vi;
    const int32_t cut = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.5f);
    vi.param(cut)->flags |= ParamInfo::kFlagAutomatable;
    auto vm = std::make_unique<TestViewMan>(&vi);
    TestControl* root = makeRoot(*vm, 200, 100);
    Knob* knob = addKnob(root, OX_Rect{10, 10, 40, 40});
    knob->connectParameterPort(0, vi.getParamInfo(cut, false));

    EXPECT_TRUE(press(*vm, 20, 40));
    drag(*vm, 20, 20);
    vm->cancelPointerGesture();
    EXPECT_EQ(knob->ups, 1);
    EXPECT_FALSE(vm->isMouseButtonDown());
    EXPECT_EQ(vi.openGestures(), 0);
    EXPECT_EQ(vi.gestures.size(), 2u);
    EXPECT_FLOAT_EQ(vi.values[cut], 0.7f);
    EXPECT_EQ(countGroups(*vm), 1) << "the drag is one undo step";
    vm->cancelPointerGesture();
    EXPECT_EQ(vi.gestures.size(), 2u) << "nothing more to end";
    EXPECT_TRUE(press(*vm, 20, 40));
    release(*vm, 20, 40);
    EXPECT_EQ(knob->downs, 2);

    // The editor closes mid-drag, and again mid-turn of the wheel.
    vi.gestures.clear();
    EXPECT_TRUE(press(*vm, 20, 40));
    drag(*vm, 20, 30);
    vm->beforeDelete();
    EXPECT_EQ(vi.gestures, (std::vector<std::pair<int32_t, bool>>{{cut, true}, {cut, false}}));
    vm.reset();

    vm = std::make_unique<TestViewMan>(&vi);
    root = makeRoot(*vm, 200, 100);
    knob = addKnob(root, OX_Rect{10, 10, 40, 40});
    knob->connectParameterPort(0, vi.getParamInfo(cut, false));
    vi.gestures.clear();
    wheel(*vm, 20, 20, 1);
    EXPECT_EQ(vi.openGestures(), 1);
    vm->beforeDelete();
    EXPECT_EQ(vi.openGestures(), 0);
}

TEST(OX_ViewManInput, UndoRestoresTheParameterEditedThoughThePortIsBoundToAnother) {
    Quiet quiet;
    InputViewInterface vi;
    const int32_t cut = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.5f);
    const int32_t res = vi.addParameter(1, "Res", "Resonance", 1, 0, 1, 0.2f);
    for (int32_t id : {cut, res}) vi.param(id)->flags |= ParamInfo::kFlagAutomatable;
    TestViewMan vm(&vi);
    TestControl* root = makeRoot(vm, 200, 100);
    Knob* knob = addKnob(root, OX_Rect{10, 10, 40, 40});
    knob->connectParameterPort(0, vi.getParamInfo(cut, false));

    EXPECT_TRUE(press(vm, 20, 40));
    drag(vm, 20, 10);
    release(vm, 20, 10);
    ASSERT_FLOAT_EQ(vi.values[cut], 0.8f);

    // The knob now shows another parameter: undo and redo still act on the
    // one that was edited.
    knob->connectParameterPort(0, vi.getParamInfo(res, false));
    EXPECT_TRUE(vm.handleKeyEvent('z', 8));
    EXPECT_FLOAT_EQ(vi.values[cut], 0.5f);
    EXPECT_FLOAT_EQ(vi.values[res], 0.2f);
    EXPECT_TRUE(vm.handleKeyEvent('Z', 8 | 1));
    EXPECT_FLOAT_EQ(vi.values[cut], 0.8f);
    EXPECT_FLOAT_EQ(vi.values[res], 0.2f);

    // Rebound while the press is still open: the step ends with the edited
    // parameter's own value.
    knob->connectParameterPort(0, vi.getParamInfo(cut, false));
    EXPECT_TRUE(press(vm, 20, 40));
    drag(vm, 20, 25);
    knob->connectParameterPort(0, vi.getParamInfo(res, false));
    release(vm, 20, 25);
    const float edited = vi.values[cut];
    EXPECT_NE(edited, 0.8f);
    EXPECT_TRUE(vm.handleKeyEvent('z', 8));
    EXPECT_FLOAT_EQ(vi.values[cut], 0.8f);
    EXPECT_TRUE(vm.handleKeyEvent('Z', 8 | 1));
    EXPECT_FLOAT_EQ(vi.values[cut], edited);
    EXPECT_FLOAT_EQ(vi.values[res], 0.2f);
}

TEST(OX_ViewManInput, RefusedPressesAndDisabledInputLeaveNoGestureOpen) {
    Quiet quiet;
    InputViewInterface vi;
    const int32_t cut = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.5f);
    vi.param(cut)->flags |= 0x4;
    TestViewMan vm(&vi);
    TestControl* root = makeRoot(vm, 200, 100);
    Knob* knob = addKnob(root, OX_Rect{10, 10, 40, 40});
    knob->connectParameterPort(0, vi.getParamInfo(cut, false));

    knob->acceptPress = false;
    EXPECT_FALSE(press(vm, 20, 20));
    EXPECT_EQ(knob->downs, 1);
    EXPECT_EQ(vi.openGestures(), 0);
    EXPECT_EQ(vi.gestures.size(), 2u);
    EXPECT_EQ(vm.getPendingUndo(), nullptr);
    EXPECT_EQ(countGroups(vm), 0);

    // Mouse input off: the press is taken without the control's handler,
    // its gesture opens and closes.
    knob->acceptPress = true;
    knob->setMouseInputEnabled(false);
    vi.gestures.clear();
    EXPECT_TRUE(press(vm, 20, 20));
    EXPECT_EQ(vi.openGestures(), 1);
    release(vm, 20, 20);
    EXPECT_EQ(vi.openGestures(), 0);
    EXPECT_EQ(knob->downs, 1);
    EXPECT_EQ(knob->ups, 0);
}

TEST(OX_ViewManInput, AWheelGestureIsOneStepAndEndsAfterTwentyQuietTicks) {
    Quiet quiet;
    InputViewInterface vi;
    const int32_t cut = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.5f);
    const int32_t res = vi.addParameter(1, "Res", "Resonance", 1, 0, 1, 0.25f);
    TestViewMan vm(&vi);
    TestControl* root = makeRoot(vm, 200, 100);
    Knob* a = addKnob(root, OX_Rect{10, 10, 40, 40});
    Knob* b = addKnob(root, OX_Rect{100, 10, 40, 40});
    a->connectParameterPort(0, vi.getParamInfo(cut, false));
    b->connectParameterPort(0, vi.getParamInfo(res, false));

    wheel(vm, 20, 20, 2.7f);  // truncated to 2
    wheel(vm, 20, 20, 3.0f);
    EXPECT_EQ(vm.getWheelEditControl(), a);
    EXPECT_FLOAT_EQ(vi.values[cut], 0.55f);
    for (int i = 0; i < 19; ++i) vm.timerTick();
    EXPECT_EQ(a->wheelEnds, 0);
    EXPECT_EQ(vm.getWheelEditControl(), a);
    vm.timerTick();
    EXPECT_EQ(a->wheelEnds, 1);
    EXPECT_EQ(vm.getWheelEditControl(), nullptr);
    ASSERT_EQ(countGroups(vm), 1);
    EXPECT_STREQ(vm.getUndoHistory()->getName(), "Wheel Parameter");
    vm.undo();
    EXPECT_FLOAT_EQ(vi.values[cut], 0.5f);

    // A wheel event elsewhere ends the first gesture and starts another.
    wheel(vm, 20, 20, 1);
    wheel(vm, 110, 20, 1);
    EXPECT_EQ(a->wheelEnds, 2);
    EXPECT_EQ(vm.getWheelEditControl(), b);
    EXPECT_FLOAT_EQ(vi.values[res], 0.26f);
    // A pointer move ends it as well.
    vec2 moved{110, 20};
    vm.handleMouseMoved(&moved);
    EXPECT_EQ(b->wheelEnds, 1);
    EXPECT_EQ(countGroups(vm), 2);
}

TEST(OX_ViewManInput, DoubleClicksGoToTheControlOrRenameInEditMode) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 200, 100);
    Knob* knob = addKnob(root, OX_Rect{10, 10, 40, 40});
    const vec2 at{20, 20};
    EXPECT_TRUE(vm.acceptsDoubleClick(&at, 0));
    // A refused double click: the platform sends it as a press instead.
    knob->acceptDouble = false;
    EXPECT_FALSE(vm.acceptsDoubleClick(&at, 0));
    // In edit mode every double click is taken (renaming).
    knob->setEditMode(true);
    EXPECT_TRUE(vm.acceptsDoubleClick(&at, 0));
}

TEST(OX_ViewManInput, ArrowKeysWalkAGridKeepingTheRow) {
    Quiet quiet;
    InputViewInterface vi;
    TestViewMan vm(&vi);
    TestControl* root = makeRoot(vm, 300, 300);
    Knob* grid[3][3];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            grid[row][col] = addKnob(root, OX_Rect{10.0f + 100.0f * col, 10.0f + 100.0f * row, 40, 40});
    int keyControlKeys = 0;
    // The key control: a sink far off the grid.
    struct KeyTarget : TestControl {
        using TestControl::TestControl;
        bool isKeyEventSink() override { return true; }
        bool acceptsKeyValueControl() override { return false; }
        bool handleKeyEvent(int32_t, uint32_t) override {
            ++*count;
            return false;
        }
        int* count = nullptr;
    };
    auto* keyTarget = new KeyTarget(&vm, OX_Rect{290, 290, 1, 1});
    keyTarget->count = &keyControlKeys;
    root->addSubControl(keyTarget, OX_ViewControl::kAllLayers, false);
    vm.addControl(keyTarget, root);
    ASSERT_EQ(vm.getKeyControl(), keyTarget);

    vm.setMouseControl(grid[1][1], false);
    constexpr int32_t kLeft = 28, kRight = 29, kUp = 30, kDown = 31;
    EXPECT_TRUE(vm.handleKeyEvent(kLeft, 0));
    EXPECT_EQ(vm.getMouseControl(), grid[1][0]);
    EXPECT_TRUE(vm.handleKeyEvent(kRight, 0));
    EXPECT_TRUE(vm.handleKeyEvent(kRight, 0));
    EXPECT_EQ(vm.getMouseControl(), grid[1][2]);
    EXPECT_TRUE(vm.handleKeyEvent(kUp, 0));
    EXPECT_EQ(vm.getMouseControl(), grid[0][2]);
    EXPECT_TRUE(vm.handleKeyEvent(kDown, 0));
    EXPECT_TRUE(vm.handleKeyEvent(kDown, 0));
    EXPECT_EQ(vm.getMouseControl(), grid[2][2]);
    // No candidate: the key control gets the key and the key counts as used.
    EXPECT_TRUE(vm.handleKeyEvent(kDown, 0));
    EXPECT_EQ(vm.getMouseControl(), grid[2][2]);
    EXPECT_EQ(keyControlKeys, 1);

    // Keys while the button is held are refused.
    EXPECT_TRUE(press(vm, 20, 20));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(vm.handleKeyEvent(kLeft, 0));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("no key events while mousing please!"),
              std::string::npos);
    release(vm, 20, 20);
}

TEST(OX_ViewManInput, SkinEditKeysNudgeAsOneStepDeleteAndToggleTheMode) {
    Quiet quiet;
    TestViewMan vm;
    enableSkinEditKeys(vm);
    auto [editRoot, pane] = makeSkinEditor(vm, 300, 200);
    Knob* knob = addKnob(pane, OX_Rect{50, 50, 20, 20});
    Knob* other = addKnob(pane, OX_Rect{150, 50, 20, 20});

    constexpr int32_t kEscape = 27, kBackspace = 8, kRight = 29, kDown = 31;
    EXPECT_TRUE(vm.handleKeyEvent(kEscape, 0));
    EXPECT_TRUE(vm.isEditMode());
    EXPECT_TRUE(knob->isInEditMode());

    EXPECT_TRUE(vm.selectEditControl(knob, true));
    EXPECT_EQ(vm.getSelection(), knob);
    EXPECT_TRUE(vm.handleKeyEvent(kRight, 0));
    EXPECT_TRUE(vm.handleKeyEvent(kRight, 0));
    EXPECT_TRUE(vm.handleKeyEvent(kDown, 0));
    EXPECT_EQ(knob->getRect()->x, 52.0f);
    EXPECT_EQ(knob->getRect()->y, 51.0f);
    // The nudges close as one step at the next press.
    press(vm, 160, 60);
    release(vm, 160, 60);
    ASSERT_GE(countGroups(vm), 1);
    vm.undo();
    EXPECT_EQ(knob->getRect()->x, 50.0f);
    EXPECT_EQ(knob->getRect()->y, 50.0f);

    // Backspace deletes the selection as one undoable step.
    vm.selectEditControl(nullptr, false);
    vm.selectEditControl(other, true);
    const int32_t otherId = other->getInstanceId();
    EXPECT_TRUE(vm.handleKeyEvent(kBackspace, 0));
    EXPECT_EQ(vm.findControlByInstanceId(otherId), nullptr);
    vm.undo();
    EXPECT_EQ(vm.findControlByInstanceId(otherId), other);

    EXPECT_TRUE(vm.handleKeyEvent(kEscape, 0));
    EXPECT_FALSE(vm.isEditMode());
    EXPECT_FALSE(knob->isInEditMode());
}

TEST(OX_ViewManInput, EditUndoRecordsSurviveDeletionAndMoveChildren) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 300, 200);
    auto* box = new TestControl(&vm, OX_Rect{10, 10, 100, 100}, true);
    root->addSubControl(box, OX_ViewControl::kAllLayers, false);
    TestControl* only = addChildControl(box, OX_Rect{20, 20, 10, 10});
    const int32_t onlyId = only->getInstanceId();

    // Delete of an only child, undo, delete again.
    only->deleteControl();
    vm.commitUndo();
    EXPECT_EQ(box->getFirstChildControl(), nullptr);
    vm.undo();
    ASSERT_EQ(box->getFirstChildControl(), only);
    only->deleteControl();
    vm.commitUndo();
    EXPECT_EQ(vm.findControlByInstanceId(onlyId), nullptr);
    vm.undo();
    EXPECT_EQ(vm.findControlByInstanceId(onlyId), only);

    // Undoing a move moves the children with it.
    box->pushEditUndo("move", 1, false, false);
    box->setPosition(false, false, 30, 5);
    vm.commitUndo();
    EXPECT_EQ(only->getRect()->x, 50.0f);
    vm.undo();
    EXPECT_EQ(box->getRect()->x, 10.0f);
    EXPECT_EQ(only->getRect()->x, 20.0f);

    // After undoing a delete, a new step drops the redo branch without
    // destroying the control that is back in the tree.
    only->deleteControl();
    vm.commitUndo();
    vm.undo();
    box->pushEditUndo("move", 1, false, false);
    box->setPosition(false, false, 1, 0);
    vm.commitUndo();
    EXPECT_EQ(vm.findControlByInstanceId(onlyId), only);
    EXPECT_EQ(only->getRect()->x, 21.0f);

    // A record whose control is gone does nothing but log.
    box->pushEditUndo("move", 1, false, false);
    box->setPosition(false, false, 1, 0);
    vm.commitUndo();
    box->destroyControl();
    Quiet::take();
    vm.undo();
    EXPECT_NE(Quiet::take().find("is gone"), std::string::npos);
}

TEST(OX_ViewManInput, UndoOfAGroupRunsItsRecordsInReverse) {
    Quiet quiet;
    InputViewInterface vi;
    const int32_t cut = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.1f);
    TestViewMan vm(&vi);
    makeRoot(vm);
    const float v2 = 0.2f, v3 = 0.3f;
    vm.pushUndo(new OX_ViewControl_ParameterUndo(&vm, "Change Parameter", vi.getParamInfo(cut, false), nullptr));
    vi.view_setParameter(cut, &v2);
    vm.pushUndo(new OX_ViewControl_ParameterUndo(&vm, "Change Parameter", vi.getParamInfo(cut, false), nullptr));
    vi.view_setParameter(cut, &v3);
    vm.commitUndo();
    vm.undo();
    EXPECT_FLOAT_EQ(vi.values[cut], 0.1f);
    vm.redo();
    EXPECT_FLOAT_EQ(vi.values[cut], 0.3f);
}

TEST(OX_ViewManInput, EditorCommands) {
    Quiet quiet;
    InputViewInterface vi;
    const int32_t vcc = vi.addModule("VCC", "Voice Control");
    const int32_t ctrlA = vi.addParameter(0, "CtrlA", "Control A", 0, 0, 2, 0);
    const int32_t mode = vi.addParameter(vcc, "Mode", "Voice Mode", 0, 0, 1, 0);
    const int32_t pb = vi.addParameter(vcc, "PB", "Pitch Bend", 0, 0, 1, 0);
    const int32_t pbd = vi.addParameter(vcc, "PBD", "Pitch Bend Down", 0, 0, 1, 0);
    vi.labels[ctrlA] = {"CC 1 Mod Wheel", "CC 2 Breath", "CC 74 Sound 5"};
    vi.labels[mode] = {"mono", "poly"};
    vi.labels[pb] = {"normal", "MPE"};
    vi.labels[pbd] = {"normal", "MPE"};
    TestViewMan vm(&vi);
    TestControl* root = makeRoot(vm);
    float x = 0;
    for (int32_t id : {ctrlA, mode, pb, pbd}) {
        Knob* k = addKnob(root, OX_Rect{x, 0, 10, 10});
        k->connectParameterPort(2, vi.getParamInfo(id, false));
        x += 20;
    }

    // The table.
    const OX_ViewMan::CommandInfo* table = OX_ViewMan::getCommandTable();
    EXPECT_EQ(table[0].code, 0x6E657072);
    EXPECT_STREQ(table[0].title, "next preset");
    EXPECT_EQ(table[24].code, OX_ViewMan::commandCode("_pst"));
    EXPECT_STREQ(table[24].title, "submit to z-ka");

    // "nepr" with Command: one step now and a hundred on the next ticks.
    vec2 at{500, 500};
    vm.handleMouseDown(&at, 8);  // the modifiers of the last event
    vm.executeCommand(OX_ViewMan::commandCode("nepr"), nullptr);
    EXPECT_EQ(vi.presets.next, 1);
    for (int i = 0; i < 120; ++i) vm.timerTick();
    EXPECT_EQ(vi.presets.next, 101);
    vm.executeCommand(OX_ViewMan::commandCode("pvpr"), "Presets");
    EXPECT_EQ(vi.presets.previous, 1);

    // "smpe": a missing parameter is logged, the others are set as one step.
    Quiet::take();
    vm.executeCommand(OX_ViewMan::commandCode("smpe"), nullptr);
    EXPECT_NE(Quiet::take().find("Error: did not find param MPE::Status"), std::string::npos);
    EXPECT_EQ(vi.values[ctrlA], 2.0f);
    EXPECT_EQ(vi.values[mode], 1.0f);
    EXPECT_EQ(vi.values[pb], 1.0f);
    EXPECT_EQ(vi.values[pbd], 1.0f);
    EXPECT_EQ(countGroups(vm), 1);
    vm.undo();
    for (int32_t id : {ctrlA, mode, pb, pbd}) EXPECT_EQ(vi.values[id], 0.0f) << id;

    // Addresses and folders: http(s) only, existing paths only, no shell.
    std::vector<std::vector<std::string>> launched;
    platform::os::setLauncherForTesting([&launched](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    setenv("DISPLAY", ":99", 1);
    vm.executeCommand(OX_ViewMan::commandCode("_dir"), nullptr);
    vm.executeCommand(OX_ViewMan::commandCode("_dir"), "a;touch x");
    EXPECT_TRUE(launched.empty());
    vm.executeCommand(OX_ViewMan::commandCode("_web"), "file:///etc/passwd");
    vm.executeCommand(OX_ViewMan::commandCode("_lnk"), "javascript:alert(1)");
    EXPECT_TRUE(launched.empty());
    vm.executeCommand(OX_ViewMan::commandCode("_web"), nullptr);
    vm.executeCommand(OX_ViewMan::commandCode("_lnk"), "HTTPS://example.invalid/a b");
    const char* home = std::getenv("HOME");
    vm.executeCommand(OX_ViewMan::commandCode("_dir"), home);
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://www.z-ka.invalid/"}));
    EXPECT_EQ(launched[1], (std::vector<std::string>{"xdg-open", "HTTPS://example.invalid/a b"}));
    EXPECT_EQ(launched[2].size(), 2u);
    // A file is shown in its folder (without a file manager on the bus that
    // can select it), never opened in another program.
    const std::string file = velorin::test::makeTempDir("reveal") + "/Some Preset.vxp";
    ASSERT_TRUE(velorin::test::writeFile(file, "x"));
    vm.executeCommand(OX_ViewMan::commandCode("_dir"), file.c_str());
    ASSERT_EQ(launched.size(), 4u);
    EXPECT_EQ(launched[3], (std::vector<std::string>{"xdg-open", file.substr(0, file.rfind('/'))}));
    platform::os::setLauncherForTesting(nullptr);

    // "_pst" only logs in this product.
    Quiet::take();
    vm.executeCommand(OX_ViewMan::commandCode("_pst"), nullptr);
    EXPECT_NE(Quiet::take().find("not Spacelium"), std::string::npos);
    // The message-box codes do nothing.
    vm.executeCommand(OX_ViewMan::commandCode("mmCC"), nullptr);
}

TEST(OX_ViewManInput, CloneArrayAndTransformCommands) {
    Quiet quiet;
    TestViewMan vm;
    registerTestTypes();
    auto [editRoot, pane] = makeSkinEditor(vm, 300, 200);
    TestControl* source = addChildControl(pane, OX_Rect{10, 10, 20, 20});
    OX_ViewControl* copy = source->clone(0, nullptr, 30, 0);
    ASSERT_NE(copy, nullptr);
    vm.selectEditControl(copy, true);
    ASSERT_EQ(copy->getPrototype(), source);
    auto count = [pane = pane] {
        int n = 0;
        for (OX_ViewControl* c = pane->getFirstChildControl(); c; c = c->getNextControl()) ++n;
        return n;
    };
    editRoot->setCloneArrayCount(2);
    Quiet::take();
    vm.executeCommand(OX_ViewMan::commandCode("xarr"), nullptr);
    EXPECT_NE(Quiet::take().find("doing 2 clones now..."), std::string::npos);
    EXPECT_EQ(count(), 2);

    // Four: two more copies, each 30 to the right of the last, the last selected.
    editRoot->setCloneArrayCount(4);
    vm.executeCommand(OX_ViewMan::commandCode("xarr"), nullptr);
    EXPECT_EQ(count(), 4);
    ASSERT_NE(vm.getSelection(), nullptr);
    EXPECT_EQ(vm.getSelection()->getRect()->x, 100.0f);
    EXPECT_EQ(vm.getMouseControl(), vm.getSelection());

    // "xfrm" at 100 %: a move of the selection by (x, y), one undo step.
    editRoot->setTransform(5, 7, 100, 100);
    vm.executeCommand(OX_ViewMan::commandCode("xfrm"), nullptr);
    EXPECT_EQ(vm.getSelection()->getRect()->x, 105.0f);
    EXPECT_EQ(vm.getSelection()->getRect()->y, 17.0f);
    vm.undo();
    EXPECT_EQ(vm.getSelection()->getRect()->x, 100.0f);
}

namespace {

std::vector<std::string> gDropEvents;

class DropKnob : public Knob, public OX_DragDrop::Receiver {
public:
    DropKnob(OX_ViewMan* vm, const OX_Rect& rect, std::string label) : Knob(vm, rect), tag(std::move(label)) {}
    void dragEntered(OX_DragDrop::Session&) override { gDropEvents.push_back("enter " + tag); }
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session&) override {
        gDropEvents.push_back("validate " + tag);
        OX_DragDrop::DropStatus s;
        s.text = "Drop On " + tag;
        s.operation = OX_DragDrop::Copy;
        return s;
    }
    void dragExited(OX_DragDrop::Session&) override { gDropEvents.push_back("exit " + tag); }
    bool performDrop(OX_DragDrop::Session&) override {
        gDropEvents.push_back("drop " + tag);
        return true;
    }
    std::string tag;
};

class SoundSetReceiver : public OX_DragDrop::Receiver {
public:
    void dragEntered(OX_DragDrop::Session&) override {}
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session&) override {
        gDropEvents.push_back("validate sounds");
        OX_DragDrop::DropStatus s;
        s.text = "Install";
        s.operation = OX_DragDrop::Copy;
        return s;
    }
    void dragExited(OX_DragDrop::Session&) override { gDropEvents.push_back("exit sounds"); }
    bool performDrop(OX_DragDrop::Session&) override {
        gDropEvents.push_back("drop sounds");
        return true;
    }
};

}  // namespace

TEST(OX_ViewManInput, DragsGoToTheReceiverOrTheTargetUnderThePointer) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 300, 100);
    auto* a = new DropKnob(&vm, OX_Rect{0, 0, 50, 50}, "A");
    auto* b = new DropKnob(&vm, OX_Rect{100, 0, 50, 50}, "B");
    root->addSubControl(a, OX_ViewControl::kAllLayers, false);
    root->addSubControl(b, OX_ViewControl::kAllLayers, false);
    addKnob(root, OX_Rect{200, 0, 50, 50});  // no drop target
    OX_DragDrop::SessionCore core;
    OX_DragDrop::Session session(&core);
    gDropEvents.clear();

    auto over = [&](float x, float y) {
        core.setLocation(vecT<float>{x, y});
        return vm.dragUpdated(session);
    };
    EXPECT_EQ(over(10, 10), OX_DragDrop::Copy);
    over(12, 10);
    over(110, 10);
    EXPECT_EQ(core.displayText(), "Drop On B");
    over(10, 10);
    EXPECT_EQ(gDropEvents, (std::vector<std::string>{"enter A", "validate A", "validate A", "exit A", "enter B",
                                                     "validate B", "exit B", "enter A", "validate A"}));
    // A plain control: "Not Allowed".
    over(210, 10);
    EXPECT_EQ(core.displayText(), "Not Allowed");
    EXPECT_EQ(over(210, 10), 0);

    // Leaving forgets the target: the next drag enters afresh.
    over(10, 10);
    gDropEvents.clear();
    vm.dragExited(session);
    over(10, 10);
    EXPECT_EQ(gDropEvents, (std::vector<std::string>{"exit A", "enter A", "validate A"}));
    EXPECT_TRUE(vm.performDrop(session));

    // A receiver for the whole drag: the controls are not told.
    vm.dragExited(session);
    vm.setDropReceiver(std::make_unique<SoundSetReceiver>());
    gDropEvents.clear();
    over(10, 10);
    over(110, 10);
    EXPECT_TRUE(vm.performDrop(session));
    vm.dragExited(session);
    EXPECT_EQ(gDropEvents,
              (std::vector<std::string>{"validate sounds", "validate sounds", "drop sounds", "exit sounds"}));
    vm.deleteDropReceiver();

    // Without a GUI the drag is over nothing.
    TestViewMan empty;
    OX_DragDrop::SessionCore core2;
    OX_DragDrop::Session session2(&core2);
    core2.setLocation(vecT<float>{10, 10});
    EXPECT_EQ(empty.dragUpdated(session2), 0);
    EXPECT_EQ(core2.displayText(), "Not Allowed");
    EXPECT_FALSE(empty.performDrop(session2));
}

TEST(OX_ViewManInput, EditModePressesResizeMoveSnapAndLock) {
    Quiet quiet;
    InputViewInterface vi;
    const int32_t cut = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.5f);
    const int32_t mode = vi.addParameter(1, "Mode", "Mode", 3, 0, 1, 0);
    TestViewMan vm(&vi);
    auto [editRoot, pane] = makeSkinEditor(vm, 400, 300);
    TestControl* c = addChildControl(pane, OX_Rect{100, 100, 100, 40});
    vm.setEditMode(true);
    auto rectIs = [c](float x, float y, float w, float h) {
        const OX_Rect& r = *c->getRect();
        return r.x == x && r.y == y && r.w == w && r.h == h;
    };

    // The first click selects only; the next one on the top-left handle
    // resizes left and top, one undo step with the bounds in status record 1.
    EXPECT_TRUE(press(vm, 150, 120));
    release(vm, 150, 120);
    EXPECT_TRUE(c->isSelected());
    EXPECT_TRUE(press(vm, 103, 103));
    drag(vm, 93, 98);
    release(vm, 93, 98);
    EXPECT_TRUE(rectIs(90, 95, 110, 45));
    EXPECT_EQ(vm.getStatusInfo(1)->getText(), "x/y 90/95 w/h 110x45");
    vm.undo();
    EXPECT_TRUE(rectIs(100, 100, 100, 40));

    // Grid 10: 57 snaps to 50, 59 stays, -3 becomes 0.
    editRoot->setGridShown(true);
    editRoot->setGridSpacing(10);
    struct Move {
        float dx, expectedX;
    };
    for (const Move m : {Move{-43, 50}, Move{9, 59}, Move{-62, 0}}) {
        const OX_Rect start = *c->getRect();
        const float cx = start.x + start.w / 2, cy = start.y + start.h / 2;
        EXPECT_TRUE(press(vm, cx, cy));
        drag(vm, cx + m.dx, cy);
        release(vm, cx + m.dx, cy);
        EXPECT_EQ(c->getRect()->x, m.expectedX) << m.dx;
    }
    editRoot->setGridShown(false);

    // Resizing stops at 6 x 6.
    const OX_Rect r = *c->getRect();
    EXPECT_TRUE(press(vm, r.x + r.w - 2, r.y + r.h - 2));
    drag(vm, r.x - 50, r.y - 50);
    release(vm, r.x - 50, r.y - 50);
    EXPECT_EQ(c->getRect()->w, 6.0f);
    EXPECT_EQ(c->getRect()->h, 6.0f);

    // A fixed control starts no drag.
    c->setEditFlags(c->getEditFlags() | OX_ViewControl::kEditLocked);
    const OX_Rect fixed = *c->getRect();
    EXPECT_FALSE(press(vm, fixed.x + 3, fixed.y + 3));
    drag(vm, fixed.x + 40, fixed.y + 40);
    release(vm, fixed.x + 40, fixed.y + 40);
    EXPECT_EQ(c->getRect()->x, fixed.x);

    // Locking: a kind-3 port cannot be locked, the others are.
    c->connectParameterPort(0, vi.getParamInfo(cut, false));
    c->connectParameterPort(1, vi.getParamInfo(mode, false));
    Quiet::take();
    c->lockPorts(true);
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("LOCKING Cutoff"), std::string::npos);
    EXPECT_NE(log.find("CAN NOT LOCK Mode"), std::string::npos);
    EXPECT_NE(log.find("Port 2 empty"), std::string::npos);
    EXPECT_NE(vi.param(cut)->flags & ParamInfo::kFlagLocked, 0u);
    EXPECT_EQ(vi.param(mode)->flags & ParamInfo::kFlagLocked, 0u);
    c->lockPorts(false);
    EXPECT_EQ(vi.param(cut)->flags & ParamInfo::kFlagLocked, 0u);
}

TEST(OX_ViewManInput, KeyTextMessagesReachTheKeyDispatch) {
    Quiet quiet;
    InputViewInterface vi;
    const int32_t cut = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.5f);
    TestViewMan vm(&vi);
    makeRoot(vm);
    const float v = 0.9f;
    vm.pushUndo(new OX_ViewControl_ParameterUndo(&vm, "Change Parameter", vi.getParamInfo(cut, false), nullptr));
    vi.view_setParameter(cut, &v);
    vm.commitUndo();
    static char undoKey[] = "@z";
    static char redoKey[] = "^@z";
    vm.receive(nullptr, 77, 0, undoKey);
    EXPECT_FLOAT_EQ(vi.values[cut], 0.5f);
    vm.receive(nullptr, 77, 0, redoKey);
    EXPECT_FLOAT_EQ(vi.values[cut], 0.9f);
    vm.receive(nullptr, 77, 0, nullptr);
}

TEST(OX_ViewManInput, ClonesCopyChildrenLinkPrototypesAndOffsetParameters) {
    Quiet quiet;
    InputViewInterface vi;
    for (int i = 0; i < 13; ++i) vi.addParameter(1, ("P" + std::to_string(i)).c_str(), ("Param " + std::to_string(i)).c_str(), 1, 0, 1, 0);
    TestViewMan vm(&vi);
    TestControl* root = makeRoot(vm, 300, 200);
    auto* box = new TestControl(&vm, OX_Rect{10, 10, 100, 100}, true);
    root->addSubControl(box, OX_ViewControl::kAllLayers, false);
    TestControl* a = addChildControl(box, OX_Rect{20, 20, 10, 10});
    TestControl* b = addChildControl(box, OX_Rect{40, 20, 10, 10});
    box->connectParameterPort(0, vi.getParamInfo(10, false));
    vm.selectEditControl(box, true);
    vm.setCloningMode(2);
    OX_ViewControl* copy = box->clone(0, nullptr, 150, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPrototype(), box);
    EXPECT_EQ(copy->getRect()->x, 160.0f);
    ASSERT_NE(copy->getParamInfo(0), nullptr);
    EXPECT_EQ(copy->getParamInfo(0)->ParamID, 12);
    EXPECT_FALSE(box->isSelected());  // the copy takes over the selection
    OX_ViewControl* ca = copy->getFirstChildControl();
    ASSERT_NE(ca, nullptr);
    OX_ViewControl* cb = ca->getNextControl();
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->getNextControl(), nullptr);
    EXPECT_EQ(ca->getPrototype(), a);
    EXPECT_EQ(cb->getPrototype(), b);
    EXPECT_EQ(ca->getRect()->x, 170.0f);
}

namespace {
class PresetSelector : public TestControl, public OX_PresetModuleControl {
public:
    PresetSelector(OX_ViewMan* vm, const OX_Rect& rect, const char* module) : TestControl(vm, rect), moduleName(module) {}
    const char* getTypeName() override { return "PresetSelector"; }
    const char* getPresetModuleName() override { return moduleName; }
    const char* moduleName;
};
}  // namespace

TEST(OX_ViewManInput, ShiftDragSelectsAtOneDepthOptionClonesAndPFocusesThePresets) {
    Quiet quiet;
    TestViewMan vm;
    auto [editRoot, pane] = makeSkinEditor(vm, 400, 300);
    TestControl* a = addChildControl(pane, OX_Rect{10, 10, 50, 50}, false);
    a->setContainer(true);
    TestControl* inner = addChildControl(a, OX_Rect{20, 20, 10, 10});
    TestControl* b = addChildControl(pane, OX_Rect{100, 10, 50, 50});
    vm.setEditMode(true);

    // Shift: the press toggles, the drag selects what it passes at the same depth.
    EXPECT_TRUE(press(vm, 40, 50, 1));
    drag(vm, 25, 25);  // inside a, deeper
    drag(vm, 120, 30);
    release(vm, 120, 30);
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(inner->isSelected());

    // Option on a selected control clones the selection; the copy is pressed.
    vm.selectEditControl(nullptr, false);
    press(vm, 130, 50);  // selects b only (first click)
    release(vm, 130, 50);
    int before = 0;
    for (OX_ViewControl* c = pane->getFirstChildControl(); c; c = c->getNextControl()) ++before;
    EXPECT_TRUE(press(vm, 130, 50, 4));
    release(vm, 130, 50);
    int after = 0;
    for (OX_ViewControl* c = pane->getFirstChildControl(); c; c = c->getNextControl()) ++after;
    EXPECT_EQ(after, before + 1);
    ASSERT_NE(vm.getSelection(), nullptr);
    EXPECT_EQ(vm.getSelection()->getPrototype(), b);
    vm.setEditMode(false);

    // "p" gives the focus to the selector of the "Presets" list.
    auto* other = new PresetSelector(&vm, OX_Rect{200, 200, 20, 20}, "Osc");
    auto* presets = new PresetSelector(&vm, OX_Rect{250, 200, 20, 20}, "Presets");
    pane->addSubControl(other, OX_ViewControl::kAllLayers, false);
    pane->addSubControl(presets, OX_ViewControl::kAllLayers, false);
    vm.setMouseControl(b, false);
    EXPECT_TRUE(vm.handleKeyEvent('p', 0));
    EXPECT_EQ(vm.getMouseControl(), presets);
    (void)editRoot;
}

}  // namespace view_man_input_test
