// The control base: script lines, parameter binding and values, listeners,
// tree geometry and hit tests, messages, slots and compressed images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "OX_View/OX_ViewCompressedImageData.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "ViewTestKit.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_control_test {

using namespace viewtest;

namespace {

// Exact float comparison is enough here, because the rectangles compared hold small whole numbers
// that a float stores without rounding.
bool sameRect(const OX_Rect& a, const OX_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Swallows stderr for as long as the object lives and drops the text at the end. Google Test
// allows one stderr capture at a time, so a test that holds a Quiet must not call CaptureStderr
// itself; the binding test checks its logs and therefore goes without one.
struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

// Runs a writer against an in-memory FILE and returns what it wrote, so script output can be
// compared as a string. A writer that writes nothing gives an empty string.
std::string written(const std::function<void(FILE*)>& write) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    write(f);
    // The stream must be closed before buffer and size are read: open_memstream brings both up to
    // date only on a flush or close.
    std::fclose(f);
    std::string text(buffer, size);
    // open_memstream allocates the buffer with malloc and leaves it to the caller, so it is freed
    // after the copy into the string.
    std::free(buffer);
    return text;
}

}  // namespace

// Builds a small tree, sets it up through the same calls a script reader makes, and compares the
// two output passes word for word. The first pass has the controls with their colour, graphic and
// parameter lines, the second the listeners and the remaining properties.
TEST(OX_ViewControl, ScriptLinesOfATreeAreWrittenExactly) {
    Quiet quiet;
    TestViewInterface vi;
    const int32_t vol = vi.addParameter(1, "Vol", "Volume", 1, 0, 1, 0.5f);
    TestViewMan vm(&vi);
    auto* red = new OX_Colour(&vm, "red", 0xff0000ffu);
    vm.addColour(red);
    auto* face = new TestGraphic(&vm, "face");
    vm.addGraphic(face);

    auto* root = new TestControl(&vm, OX_Rect{0, 0, 400, 300}, true);
    root->setName("Root");
    vm.addControl(root, nullptr);
    TestControl* panel = addChildControl(root, OX_Rect{100, 200, 200, 100});
    panel->setName("Panel");
    TestControl* knob = addChildControl(panel, OX_Rect{10, 20, 30, 40}, true);  // relative: lands at 110, 220
    knob->setName("Knob1");
    TestControl* source = addChildControl(root, OX_Rect{0, 0, 10, 10});
    source->setName("_Src");
    TestControl* hidden = addChildControl(root, OX_Rect{0, 0, 10, 10});
    hidden->setName("Hidden");
    // HiddenChild has no state bit of its own. It is missing from both expected texts only because
    // its parent Hidden is skipped.
    TestControl* hiddenChild = addChildControl(hidden, OX_Rect{0, 0, 5, 5});
    hiddenChild->setName("HiddenChild");
    TestControl* last = addChildControl(root, OX_Rect{5, 6, 7, 8});
    last->setName("Last");
    last->setLayerMask(0x3);
    hidden->setStateBits(false, true, false);  // state bit B: left out with its subtree
    root->setEditMode(false);

    // What the reader does with the lines of the control.
    knob->setProperty("colours", 0, "red");
    knob->setProperty("colours", 1, "none");
    knob->setProperty("graphics", 0, "face");
    knob->setProperty("colours", 7, "red");  // no such slot: ignored
    knob->setProperty("graphics", 3, "face");
    // The port is given by its own name and the parameter by module and parameter name. The check
    // on getParamInfo(0) below shows that "Value" is port 0 and that the names led to the
    // parameter added as vol.
    knob->connectParameter("Value", "Osc1", "Vol", nullptr);
    knob->connectListener(knob->findListenerByName("Follow"), source->findPortByName("Value"));
    // Gain and Flip are set on Knob1 alone, and only Knob1 has lines for them in the expected
    // properties. Caption is written for each saved control, even where it was never touched.
    knob->setProperty("Gain", 0, "0.25");
    knob->setProperty("Flip", 0, "NO");
    EXPECT_EQ(knob->getRect()->x, 110.0f);
    EXPECT_EQ(knob->getParamInfo(0), vi.getParamInfo(vol, false));
    // One successful assignment counts as one use. The assignment to slot 3 names the same graphic
    // but is ignored, so it must not raise the count.
    EXPECT_EQ(face->getUseCount(), 1);

    const std::string controls = written([&](FILE* f) { root->writeControlChecked(f); });
    // Bounds are written relative to the parent: Knob1 lies at 110, 220 inside Panel at 100, 200,
    // so its line says 10.00 20.00. The root has no parent attribute, layer masks are hexadecimal,
    // and empty slots are written as 'none' instead of being left out.
    const std::string expectedControls =
        "\n\nCONTROL type='TestControl' name='Root' bounds='0.00 0.00 400.00 300.00' layerMask='ffffffff'"
        "\nPROPERTY control='Root' name='colours' id='0' value='none'"
        "\nPROPERTY control='Root' name='colours' id='1' value='none'"
        "\nPROPERTY control='Root' name='graphics' id='0' value='none'"
        "\n\nCONTROL type='TestControl' name='Panel' bounds='100.00 200.00 200.00 100.00' parent='Root' "
        "layerMask='ffffffff'"
        "\nPROPERTY control='Panel' name='colours' id='0' value='none'"
        "\nPROPERTY control='Panel' name='colours' id='1' value='none'"
        "\nPROPERTY control='Panel' name='graphics' id='0' value='none'"
        "\n\nCONTROL type='TestControl' name='Knob1' bounds='10.00 20.00 30.00 40.00' parent='Panel' "
        "layerMask='ffffffff'"
        "\nPROPERTY control='Knob1' name='colours' id='0' value='red'"
        "\nPROPERTY control='Knob1' name='colours' id='1' value='none'"
        "\nPROPERTY control='Knob1' name='graphics' id='0' value='face'"
        "\nPARAMETER control='Knob1' port='Value' module='Osc1' parameter='Vol'"
        "\n\nCONTROL type='TestControl' name='_Src' bounds='0.00 0.00 10.00 10.00' parent='Root' layerMask='ffffffff'"
        "\nPROPERTY control='_Src' name='colours' id='0' value='none'"
        "\nPROPERTY control='_Src' name='colours' id='1' value='none'"
        "\nPROPERTY control='_Src' name='graphics' id='0' value='none'"
        "\n\nCONTROL type='TestControl' name='Last' bounds='5.00 6.00 7.00 8.00' parent='Root' layerMask='3'"
        "\nPROPERTY control='Last' name='colours' id='0' value='none'"
        "\nPROPERTY control='Last' name='colours' id='1' value='none'"
        "\nPROPERTY control='Last' name='graphics' id='0' value='none'";
    EXPECT_EQ(controls, expectedControls);

    const std::string properties = written([&](FILE* f) { root->writePropertiesChecked(f); });
    // Knob1's listener line names _Src, which comes after Knob1 in the control text. Because
    // listeners are in this second text, both controls have been declared by the time the line is
    // read.
    const std::string expectedProperties =
        "\nPROPERTY control='Root' name='Caption' id='0' value='cap'"
        "\nPROPERTY control='Panel' name='Caption' id='0' value='cap'"
        "\nLISTENER control='Knob1' port='Follow' listento='_Src' extport='Value'"
        "\nPROPERTY control='Knob1' name='Gain' id='0' value='0.25000'"
        "\nPROPERTY control='Knob1' name='Flip' id='0' value='NO'"
        "\nPROPERTY control='Knob1' name='Caption' id='0' value='cap'"
        "\nPROPERTY control='_Src' name='Caption' id='0' value='cap'"
        "\nPROPERTY control='Last' name='Caption' id='0' value='cap'";
    EXPECT_EQ(properties, expectedProperties);

    // Messages 40 and 41 write only controls in edit mode without the dispose flag.
    EXPECT_EQ(written([&](FILE* f) { knob->receive(&vm, 40, 0, f); }), "");
    knob->setEditMode(true);
    EXPECT_NE(written([&](FILE* f) { knob->receive(&vm, 40, 0, f); }).find("CONTROL type='TestControl' name='Knob1'"),
              std::string::npos);
    // Knob1 is still in edit mode here, so the empty output comes from the not-saved flag alone.
    knob->setNotSaved(true, false);
    EXPECT_EQ(written([&](FILE* f) { knob->receive(&vm, 41, 0, f); }), "");
    knob->setNotSaved(false, false);

    // A prototype line outside edit mode only notifies; in edit mode it links.
    last->setProperty("prototype", 0, "Panel");
    EXPECT_EQ(last->getPrototype(), nullptr);
    last->setEditMode(true);
    last->setProperty("prototype", 0, "Panel");
    EXPECT_EQ(last->getPrototype(), panel);
    EXPECT_NE(written([&](FILE* f) { last->outputProperties(f); })
                  .find("\nPROPERTY control='Last' name='prototype' id='0' value='Panel'"),
              std::string::npos);
    // A string property never writes past its buffer.
    knob->setProperty("Caption", 0, "a caption much longer than its buffer");
    // Fifteen characters are kept, the last one a space, and the terminator follows, so the stored
    // text takes 16 bytes.
    EXPECT_STREQ(knob->caption, "a caption much ");
}

// Covers what a port accepts and what is left after a refusal: a parameter of the wrong kind,
// indices out of range, and a parameter that already has its full number of ports.
TEST(OX_ViewControl, BindingChecksKindsAndSlots) {
    // Logs are captured where they are checked.

    TestViewInterface vi;
    const int32_t integer = vi.addParameter(1, "Oct", "Octave", 0, -2, 2, 0);
    const int32_t level = vi.addParameter(1, "Lvl", "Level", 1, 0, 1, 0.75f);
    TestViewMan vm(&vi);
    TestControl* root = makeRoot(vm);

    TestControl* c = addChildControl(root, OX_Rect{0, 0, 10, 10});
    ::testing::internal::CaptureStdout();
    // Port 0 takes float kinds and this parameter has kind 0, so the binding is refused. This
    // message goes to stdout, while the one for a full parameter further down goes to stderr,
    // hence the two different captures.
    c->connectParameterPort(0, vi.getParamInfo(integer, false));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("trying to connect wrong parameter type!"), std::string::npos);
    EXPECT_EQ(c->getParamInfo(0), nullptr);
    // Port and listener lookups return null for an index past the end or below zero, so callers
    // can probe an index without knowing the count.
    EXPECT_EQ(c->getPortType(3), nullptr);
    EXPECT_EQ(c->getPortType(-1), nullptr);
    EXPECT_EQ(c->getListenerDecl(2), nullptr);
    // After the refusal port 0 is still unbound: it has no cached value, and its range falls back
    // to 0 to 1 instead of the refused parameter's -2 to 2.
    EXPECT_EQ(c->getPortCachedValue(0), nullptr);
    EXPECT_EQ(c->getMaxValue(0), 1.0f);
    EXPECT_EQ(c->getMinValue(0), 0.0f);

    c->connectParameterPort(0, vi.getParamInfo(level, false));
    EXPECT_EQ(c->getValue(0), 0.75f);  // the current value came with the binding

    // Sixteen ports fit on one parameter; the seventeenth is refused.
    std::vector<TestControl*> many;
    // Fifteen, not sixteen, because c already holds one place on the parameter.
    for (int i = 0; i < 15; ++i) {
        many.push_back(addChildControl(root, OX_Rect{0, 0, 5, 5}));
        many.back()->connectParameterPort(0, vi.getParamInfo(level, false));
    }
    EXPECT_EQ(vi.getConnectedControls(level, false).size(), 16u);
    TestControl* seventeenth = addChildControl(root, OX_Rect{0, 0, 5, 5});
    ::testing::internal::CaptureStderr();
    seventeenth->connectParameterPort(0, vi.getParamInfo(level, false));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Error: OX_View_Interface::connect, no empty slot found to connect parameter. param: Level"),
              std::string::npos);
    // A refused port stays fully unbound; it does not keep a parameter that would never send it
    // values.
    EXPECT_EQ(seventeenth->getParamInfo(0), nullptr);

    // A value from the engine reaches every bound port; deleting a control unbinds it.
    const float v = 0.125f;
    // 0.125 is exact in binary, so the value can be compared with EXPECT_EQ after its way through
    // the interface.
    vi.extern_setParameter(level, &v, 0);
    EXPECT_EQ(many[3]->getValue(0), 0.125f);
    // The vector still holds the old pointer after this call, so many[3] must not be used again.
    many[3]->destroyControl();
    EXPECT_EQ(vi.getConnectedControls(level, false).size(), 15u);
}

// Runs skewValue over a table. Direction 0 applies the curve and direction 1 undoes it: with curve
// 0.25 on the range 0 to 1, 0.5 becomes 0.25 and 0.25 becomes 0.5 again.
TEST(OX_ViewControl, SkewValueFollowsTheCurveBothWays) {
    Quiet quiet;
    TestViewInterface vi;
    struct Case {
        int32_t kind;
        float minimum, maximum, curve;
        int32_t direction;
        float in, out;
    };
    // On the range 0 to 1 the input 0.5 comes out at the curve value itself, and float results are
    // rounded to two decimals. That explains the two clamped rows: 0.001 rounds to 0.00 and 0.999
    // to 1.00.
    const Case cases[] = {
        {1, 0, 1, 0.25f, 0, 0.5f, 0.25f},    // curved forward
        {1, 0, 1, 0.25f, 1, 0.25f, 0.5f},    // and back
        {1, 0, 1, 0.5f, 0, 0.333f, 0.33f},   // linear: rounded to two decimals
        {0, 0, 10, 0.5f, 0, 3.6f, 4.0f},     // integer
        {1, 0, 1, -0.2f, 0, 0.5f, 0.5f},     // bipolar keeps the middle
        {1, 0, 1, 0.0f, 0, 0.5f, 0.0f},      // |curve| 0 clamps to 0.001: finite
        {1, 0, 1, 1.0f, 0, 0.5f, 1.0f},      // |curve| 1 clamps to 0.999: finite
        {1, 3, 3, 0.5f, 0, 7.0f, 3.0f},      // an empty range gives the minimum
        {1, -1, 1, 0.5f, 0, -0.555f, -0.56f},  // negative values round away from zero
    };
    for (const Case& c : cases) {
        TestViewMan vm(&vi);
        // The interface is shared by all cases and each adds another parameter called "P", so the
        // binding below goes by the returned id and not by the name.
        const int32_t id = vi.addParameter(1, "P", "P", c.kind, c.minimum, c.maximum, c.minimum, c.curve);
        // In the other tests the parameters exist before the view manager is made. Here the
        // parameter is added afterwards, so the interface is initialized by hand before the port
        // is bound.
        vm.getViewInterface()->initialize(&vm);
        TestControl* root = makeRoot(vm);
        // Port 0 refuses kind 0, as the binding test shows, so the integer case uses port 2.
        const int32_t port = c.kind == 0 ? 2 : 0;
        root->connectParameterPort(port, vi.getParamInfo(id, false));
        const float r = root->skewValue(port, c.direction, c.in);
        EXPECT_TRUE(std::isfinite(r));
        EXPECT_NEAR(r, c.out, 1e-6f) << "kind " << c.kind << " curve " << c.curve << " in " << c.in;
    }
}

// Follows one edit from the provider's port to its listeners, to the engine and to the status
// record.
TEST(OX_ViewControl, ListenersHearTheirProviderAndMessage54IsSentTwiceOnAnEdit) {
    Quiet quiet;
    TestViewInterface vi;
    const int32_t level = vi.addParameter(1, "Lvl", "Level", 1, 0, 1, 0.0f, 0.25f);
    TestViewMan vm(&vi);
    TestControl* root = makeRoot(vm);
    TestControl* provider = addChildControl(root, OX_Rect{0, 0, 10, 10});
    TestControl* a = addChildControl(root, OX_Rect{0, 0, 10, 10});
    TestControl* b = addChildControl(root, OX_Rect{0, 0, 10, 10});
    provider->connectParameterPort(0, vi.getParamInfo(level, false));
    // a and b listen to the same port through different listener slots, so the provider counts
    // two. Connecting a slot to null takes it off again and lowers the count to one.
    a->connectListener(0, provider->getPort(0));
    b->connectListener(1, provider->getPort(0));
    EXPECT_EQ(provider->getPort(0)->listenerCount, 2);
    b->connectListener(1, nullptr);
    EXPECT_EQ(provider->getPort(0)->listenerCount, 1);

    // Drops whatever a has recorded so far, so that the count below covers the edit alone.
    a->heard.clear();
    vi.echo = false;
    const float edit = 0.5f;
    provider->ParameterValueSet(0, &edit);
    // With curve 0.25 the edit of 0.5 is skewed to 0.25. The listener hears both values in that
    // order, but the engine is set once and only to the skewed one. A listener must therefore
    // expect a first value that is not final.
    ASSERT_EQ(a->heard.size(), 2u);  // the given value, then the skewed one
    EXPECT_EQ(a->heard[0].second, 0.5f);
    EXPECT_EQ(a->heard[1].second, 0.25f);
    EXPECT_EQ(vi.values[static_cast<size_t>(level)], 0.25f);
    EXPECT_EQ(vi.engineSets, 1);
    // The status record shows the value being changed.
    EXPECT_EQ(vm.getStatusInfo(0)->getLabel(), "Level");
    EXPECT_EQ(vm.getStatusInfo(0)->getText(), "0.25");
    EXPECT_EQ(vm.getStatusInfo(0)->state, 1);
}

TEST(OX_ViewControl, HitTestsPriorityFrontOrderEdgesAndEditMode) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 100, 100);
    TestControl* parent = addChildControl(root, OX_Rect{0, 0, 50, 50});
    TestControl* early = addChildControl(parent, OX_Rect{10, 10, 20, 20});
    TestControl* later = addChildControl(parent, OX_Rect{15, 15, 20, 20});
    // The point 20, 20 lies inside both children: early covers 10 to 30 and later 15 to 35 on each
    // axis. With equal priority 0 and no overlays, the child added last wins.
    const vec2 both{20, 20};
    EXPECT_EQ(root->getControlInPoint(&both, false, nullptr), later);
    // A higher hit priority beats the order of adding, so early wins although later was added
    // after it.
    early->setHitPriority(1);
    EXPECT_EQ(root->getControlInPoint(&both, false, nullptr), early);
    later->setHitPriority(1);
    EXPECT_EQ(root->getControlInPoint(&both, false, nullptr), early);  // neither in front: the earlier
    // With equal priorities the overlays decide, and the one added last has the higher front
    // index. The order of these two calls is what makes later win.
    vm.addOverlay(early, true, false);
    vm.addOverlay(later, true, false);
    EXPECT_EQ(root->getControlInPoint(&both, false, nullptr), later);  // higher front index
    // Both overlays and both priorities are undone, so that the next check depends on a single
    // overlay and nothing else.
    vm.removeOverlay(later);
    vm.removeOverlay(early);
    early->setHitPriority(0);
    later->setHitPriority(0);
    vm.addOverlay(early, true, false);
    EXPECT_EQ(root->getControlInPoint(&both, false, nullptr), early);  // only the earlier is in front
    vm.removeOverlay(early);

    // later starts at 15 and is 20 wide, so 35 is exactly its far edge; early ends at 30 and
    // cannot be hit here.
    const vec2 corner{35, 35};  // right and bottom edges hit
    EXPECT_EQ(root->getControlInPoint(&corner, false, nullptr), later);
    // This child lies outside its parent, which ends at 50. The parent's bounds normally cut it
    // off from hit tests, and edit mode lifts that limit so that it can still be picked.
    TestControl* outside = addChildControl(parent, OX_Rect{70, 70, 10, 10});
    const vec2 far{75, 75};
    EXPECT_EQ(parent->getControlInPoint(&far, false, nullptr), nullptr);
    parent->setEditMode(true);
    EXPECT_EQ(parent->getControlInPoint(&far, false, nullptr), outside);
    // later has no children of its own. Asked for the point, it answers with its sibling early and
    // not with itself, although the point is inside both.
    EXPECT_EQ(later->getChildInPoint(&both), early);
}

TEST(OX_ViewControl, GeometryMovesResizesScalesAndShows) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 500, 500);
    TestControl* box = addChildControl(root, OX_Rect{0, 0, 50, 50});
    // Shrinking 50 by 100 would give a negative size; the control stops at 6 by 6 and keeps its
    // position.
    box->moveAndResizeBy(false, 0, 0, -100, -100);
    EXPECT_TRUE(sameRect(*box->getRect(), OX_Rect{0, 0, 6, 6}));

    TestControl* big = addChildControl(root, OX_Rect{10, 10, 100, 100});
    TestControl* child = addChildControl(big, OX_Rect{20, 30, 10, 10});
    // The child keeps its place in proportion: its offset of 10, 20 from the parent doubles to 20,
    // 40, which puts it at 30, 50, and its size doubles as well.
    big->scaleBy(false, false, 2, 2);
    EXPECT_TRUE(sameRect(*big->getRect(), OX_Rect{10, 10, 200, 200}));
    EXPECT_TRUE(sameRect(*child->getRect(), OX_Rect{30, 50, 20, 20}));
    EXPECT_EQ(root->toAbsoluteX(), 0.0f);
    // The result is the distance from the parent, 30 minus 10, and not the x of the rectangle,
    // which is 30.
    EXPECT_EQ(child->toAbsoluteX(), 20.0f);

    const vec2 to{100, 100};
    // big moves from x 10 to 100, a shift of 90, and the child goes from 30 to 120 with it.
    big->moveTo(&to, false);
    EXPECT_EQ(child->getRect()->x, 120.0f);  // the subtree moves along

    // Layers: a hidden layer leaves a control alone; showing shows the subtree.
    TestControl* layered = addChildControl(root, OX_Rect{0, 0, 5, 5});
    layered->setLayerMask(0x1);
    TestControl* sibling = addChildControl(root, OX_Rect{0, 0, 5, 5});
    sibling->setLayerMask(0x2);
    // The call is made on layered, whose mask 0x1 does not match, yet with the last argument true
    // it also reaches sibling on layer 0x2 and hides it.
    layered->setShown(false, 0x2, true);
    EXPECT_TRUE(layered->isShown(false));
    EXPECT_FALSE(sibling->isShown(false));
    big->setShown(false, -1, false);
    EXPECT_FALSE(child->isShown(false));
    // Mask 0x8 shares no bit with the 0x1 shown next, so the check proves that the child is shown
    // because its parent is, whatever its own mask.
    child->setLayerMask(0x8);
    big->setShown(true, 0x1, false);
    EXPECT_TRUE(child->isShown(false));
    // The edit-hidden flag is tested with isShown(true), the form that takes it into account.
    child->setEditFlags(child->getEditFlags() | OX_ViewControl::kEditHidden);
    EXPECT_FALSE(child->isShown(true));

    // Linked controls follow a resize; a cycle of links stops.
    TestControl* follower = addChildControl(root, OX_Rect{0, 0, 20, 20});
    follower->setLinkedControl(box);
    box->setLinkedControl(follower);
    vm.setLinkPropagation(true);
    // box is 6 wide from the first step. One pass widens a control by 2, so box goes to 8,
    // follower from 20 to 22, and the link back takes box to 10. Without a stop in the walk this
    // pair would grow forever.
    box->moveAndResizeBy(false, 1, 1, 1, 1);
    EXPECT_EQ(follower->getRect()->w, 22.0f);
    EXPECT_EQ(box->getRect()->w, 8.0f + 2.0f);  // back from the follower once, then the walk stops
}

// Checks that no control keeps a link or listener to one that goes away: first by the message
// alone, then by a real deletion, then by the announcement of a control that is not saved.
TEST(OX_ViewControl, DeletionDropsLinksListenersAndMovesTheLinkOn) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm);
    TestControl* first = addChildControl(root, OX_Rect{0, 0, 10, 10});
    TestControl* gone = addChildControl(root, OX_Rect{0, 0, 10, 10});
    TestControl* watcher = addChildControl(root, OX_Rect{0, 0, 10, 10});
    gone->setLinkedControl(first);
    watcher->setLinkedControl(gone);
    watcher->connectListener(0, gone->getPort(0));
    watcher->connectListener(1, gone->getPort(1));
    // Message 39 from the control that is both the link and the provider.
    watcher->receive(gone, 39, 0, nullptr);
    EXPECT_EQ(watcher->getLinkedControl(), first);
    const std::string none = written([&](FILE* f) { watcher->outputProperties(f); });
    EXPECT_EQ(none.find("LISTENER"), std::string::npos);

    // Deleting for real: nothing keeps pointing at it (ASan checks the rest).
    watcher->setLinkedControl(gone);
    watcher->connectListener(0, gone->getPort(0));
    gone->destroyControl();
    EXPECT_EQ(watcher->getLinkedControl(), first);
    vm.setLinkPropagation(true);
    // Resizing first walks the links, and setting its value below notifies listeners. A pointer
    // left over from gone would be used in one of these steps.
    first->moveAndResizeBy(false, 1, 1, 1, 1);
    const float v = 1.0f;
    first->setParameterValue(0, &v);
    EXPECT_EQ(written([&](FILE* f) { watcher->outputProperties(f); }).find("LISTENER"), std::string::npos);

    // A disposed control announces itself before a save.
    TestControl* disposed = addChildControl(root, OX_Rect{0, 0, 10, 10});
    watcher->setLinkedControl(disposed);
    disposed->setNotSaved(true, false);
    // disposed has no link to pass on, so watcher ends up with none, unlike the cases above where
    // it inherited first.
    disposed->receive(&vm, 38, 0, nullptr);
    EXPECT_EQ(watcher->getLinkedControl(), nullptr);
}

TEST(OX_ViewControl, SlotsByIndexNameAndSelection) {
    Quiet quiet;
    TestViewMan vm;
    // The name is "default" followed by the slot name, and that is how slot 0, "Background", finds
    // it. Slot 1 has no such colour here and starts empty.
    auto* bg = new OX_Colour(&vm, "defaultBackground", 0x102030ffu);
    vm.addColour(bg);
    auto* blue = new OX_Colour(&vm, "blue", 0x0000ffffu);
    vm.addColour(blue);
    TestControl* root = makeRoot(vm);
    TestControl* a = addChildControl(root, OX_Rect{0, 0, 10, 10});
    TestControl* b = addChildControl(root, OX_Rect{0, 0, 10, 10});
    EXPECT_EQ(a->getColour(0), bg);  // default colour of the slot "Background"
    EXPECT_EQ(a->getColour(1), nullptr);
    EXPECT_EQ(a->getColourName(5), nullptr);
    a->setColour(blue, 2);  // out of range: logged, nothing changes
    a->setGraphic(nullptr, 1);

    // A selected control applies to the whole selection by slot name.
    vm.setSelection(a);
    a->setEditFlags(a->getEditFlags() | OX_ViewControl::kEditSelected);
    a->setNextSelected(b);
    a->setColour(blue, 1);
    EXPECT_EQ(a->getColour(1), blue);
    EXPECT_EQ(b->getColour(1), blue);

    TestControl* copy = addChildControl(root, OX_Rect{0, 0, 10, 10});
    a->gain = 0.5f;
    std::strcpy(a->caption, "abc");
    // Despite its name the call also copies the property values: gain and caption arrive together
    // with the colour.
    copy->takeColoursAndGraphicsFrom(a);
    EXPECT_EQ(copy->getColour(1), blue);
    EXPECT_EQ(copy->gain, 0.5f);
    EXPECT_STREQ(copy->caption, "abc");
}

// Encodes a 4 by 2 surface with opaque pixels at 0, 2 and 3 in the first row and 3 in the second.
// That gives three runs: one pixel at 0, two at 2, and one at 3 in the next row.
TEST(OX_ViewControl, CompressedImageRunsSplitAtGapsAndRowEnds) {
    OX_SoftwareContext surface;
    surface.setSurfaceSize(4, 2);
    surface.clearSurface();
    OX_PackedColour* p = surface.getPixels();
    const OX_PackedColour opaque{10, 20, 30, 255};
    p[0] = opaque;
    p[2] = opaque;
    p[3] = opaque;
    // Rows are getRowLength() pixels apart, which need not equal the width of 4, so the second row
    // is addressed through it.
    p[surface.getRowLength() + 3] = opaque;
    OX_ViewCompressedImageData data;
    data.encode(&surface);
    ASSERT_TRUE(data.isEncoded());
    ASSERT_EQ(data.getRuns().size(), 3u);
    EXPECT_EQ(data.getRuns()[0]->x, 0);
    EXPECT_EQ(data.getRuns()[0]->count, 1);
    EXPECT_EQ(data.getRuns()[1]->x, 2);
    EXPECT_EQ(data.getRuns()[1]->count, 2);
    EXPECT_EQ(data.getRuns()[2]->y, 1);
    EXPECT_EQ(data.getRuns()[2]->x, 3);

    OX_SoftwareContext target;
    target.setSurfaceSize(4, 2);
    target.clearSurface();
    // Shifted by one, pixel 0 lands on 1 and pixel 2 on 3, while pixel 3 would land on 4, outside
    // the surface, in both rows.
    data.decode(&target, 1, 0);  // shifted right: the pixel past the edge is dropped
    EXPECT_TRUE(data.isDecoded());
    EXPECT_EQ(target.getPixels()[1], opaque);
    EXPECT_EQ(target.getPixels()[3], opaque);
    // The first pixel of the second row is still transparent, so the pixel dropped from the end of
    // the first row did not wrap around into it.
    EXPECT_EQ(target.getPixels()[target.getRowLength() + 0].a, 0);
    data.clear();
    EXPECT_TRUE(data.getRuns().empty());
    EXPECT_FALSE(data.isEncoded());
}

TEST(OX_ViewControl, TooManySlotsAreRefused) {
    Quiet quiet;
    TestViewMan vm;
    // Static because the local struct below uses the array, and a local class cannot reach
    // automatic variables of the function around it.
    static std::vector<OX_PortType> manyPorts(300);
    for (int i = 0; i < 300; ++i) manyPorts[static_cast<size_t>(i)] = OX_PortType{i, "p", 1, kFloatKinds};
    struct Fresh : OX_ViewControl {
        Fresh(OX_ViewMan* v) : OX_ViewControl(v, OX_Rect{}) {
            initControl(0, 300, manyPorts.data(), 0, nullptr, 0, nullptr, 0, nullptr, false);
        }
        const char* getTypeName() override { return "Fresh"; }
    };
    Fresh fresh(&vm);
    // The request is refused as a whole: the control ends up with no ports at all, not with as
    // many as would fit, and port 0 is null.
    EXPECT_EQ(fresh.getNumPorts(), 0);
    EXPECT_EQ(fresh.getPort(0), nullptr);
}

}  // namespace view_control_test
