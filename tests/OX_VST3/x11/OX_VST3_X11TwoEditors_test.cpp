// Two instances of the VST 3 plug-in in one host process, each with its
// editor open in a top-level window of its own on a private X server, the
// host's run loop (a timer and descriptors per instance) served in either
// order. One instance's message box waits for its user; the other editor
// meanwhile works as ever: its timer ticks, a drag on its knob edits its
// parameter and repaints its window, Ctrl+Z typed there takes the edit
// back, and what it queued on the shared run loop runs. The box answered,
// the work that asked goes on with the answer; an instance closed while its
// box waits ends that work first.
//
// Every instance's host timer runs the process's shared run loop, which
// serves every instance's editor ticks (and with them its window's events):
// which instance's call comes to another's callback is the host's order.
//
// Nothing here waits for a fixed time: every check pumps the host until the
// condition holds, with a generous bound.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "OX_PluginCore/editor/OX_EmbeddedEditor.h"
#include "OX_VST3/OX_VST3_ViewInterface.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/std/OX_Sanitizers.h"
#include "ProductDataFolder.h"
#include "TestEnv.h"
#include "Vst3TestKit.h"
#include "guihost/AlertPresenter.h"
#include "guihost/ModalFiber.h"
#include "platform/runloop/FileDescriptorSource.h"
#include "platform/runloop/RunLoop.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/X11Alert.h"

// Xlib's names (None, Bool, Status...) after the product's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "XServer.h"

namespace {

using namespace vst3test;
namespace modal = platform::x11::modal;
using platform::runloop::FileDescriptorSource;
using platform::runloop::OwnerScope;
using platform::runloop::RunLoop;

constexpr double kBound = 60.0;  // seconds any awaited condition may take
// How long one pass of the host's loop (every timer, every ready
// descriptor) may take: a popup that held the loop would hold it for as
// long as it is open. The sanitizer trees run several times slower.
#if VELORIN_ASAN || VELORIN_TSAN
constexpr double kStallBound = 1.5;
#else
constexpr double kStallBound = 0.05;
#endif
constexpr int kOffset = 1700;  // the second top-level's x

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A user folder of its own (the product's first start) for one test.
class FreshUserFolder {
public:
    FreshUserFolder() {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved = old;
        ::setenv("XDG_DATA_HOME", velorin::test::makeTempDir("vst3-user").c_str(), 1);
    }
    ~FreshUserFolder() {
        if (saved)
            ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

private:
    std::optional<std::string> saved;
};

// One instance with its editor attached to a top-level window.
struct Editor {
    Rig rig;
    IPlugView* view = nullptr;
    PlugFrame frame;
    Window top = 0;

    OX_X11ViewMan* vm() const {
        auto* face = dynamic_cast<OX_VST3_ViewInterface*>(view);
        return face ? dynamic_cast<OX_X11ViewMan*>(face->getEditor()) : nullptr;
    }
    // Closes the editor and lets the instance go, as a host removes a
    // plug-in: the view removed and released, the instance terminated.
    void close() {
        if (view) {
            view->removed();
            view->release();
            view = nullptr;
        }
        if (rig.initialized) {
            rig.instance->deactivate();
            rig.instance->terminate();
            rig.initialized = false;
        }
        rig.instance.reset();
    }
    ~Editor() { close(); }
};

class Vst3TwoEditors : public x11_test::RealDisplayTest {
protected:
    Vst3TwoEditors() : x11_test::RealDisplayTest("3400x1200x24") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RealDisplayTest::SetUp());
        if (IsSkipped()) return;
        data = std::make_unique<velorin::test::ProductDataFolder>(VELORIN_DATA_STAGE);
        user = std::make_unique<FreshUserFolder>();
        OX_EmbeddedEditor::install();
        const int screen = DefaultScreen(display);
        for (int i = 0; i < 2; ++i) {
            editors[i] = std::make_unique<Editor>();
            Editor& e = *editors[i];
            ASSERT_TRUE(e.rig.initialized);
            ASSERT_EQ(e.rig.instance->activate(48000.0, 256), kResultOk);
            instances[i] = e.rig.processor;
            e.view = e.rig.controller().createView("editor");
            ASSERT_NE(e.view, nullptr);
            ViewRect size{};
            ASSERT_EQ(e.view->getSize(&size), kResultOk);
            e.top = XCreateSimpleWindow(display, RootWindow(display, screen), i * kOffset, 0,
                                        static_cast<unsigned>(size.right - size.left),
                                        static_cast<unsigned>(size.bottom - size.top), 0, BlackPixel(display, screen),
                                        WhitePixel(display, screen));
            XMapWindow(display, e.top);
            XSync(display, False);
            e.view->setFrame(&e.frame);
            ASSERT_EQ(e.view->attached(reinterpret_cast<void*>(e.top), kPlatformTypeX11EmbedWindowID), kResultOk);
            ASSERT_NE(e.vm(), nullptr);
        }
        ASSERT_TRUE(pumpBoth([&] { return viewable(0) && viewable(1); }, kBound));
        settleBoth(1.0);
        stalls.clear();
    }
    void TearDown() override {
        for (auto& e : editors)
            if (e) {
                const Window top = e->top;
                e.reset();
                if (top && display) XDestroyWindow(display, top);
            }
        user.reset();
        data.reset();
        OX_VST3_ViewInterface::setEditorFactory(nullptr);
        RealDisplayTest::TearDown();
    }

    Editor& ed(int i) { return *editors[i]; }
    bool parked(int i) const { return modal::isParked(instances[i]); }
    Window editorOf(int i) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (editors[i] && XQueryTree(display, editors[i]->top, &root, &up, &children, &count) && count == 1)
            found = children[0];
        if (children) XFree(children);
        return found;
    }
    bool viewable(int i) {
        XWindowAttributes attributes{};
        const Window w = editorOf(i);
        return w && XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable;
    }

    // One pass of each instance's host loop, instance `first` first, until
    // `done`; a pass that held the loop past the bound is kept as a stall.
    bool pumpBoth(const std::function<bool()>& done, double seconds) {
        XFlush(display);
        const double end = now() + seconds;
        for (;;) {
            if (done()) return true;
            if (now() >= end) return false;
            for (const int i : {first, 1 - first}) {
                if (!editors[i] || !editors[i]->rig.instance) continue;
                const double start = now();
                editors[i]->rig.app.pump();
                const double took = now() - start;
                if (took > kStallBound)
                    stalls.push_back(std::string(i == 0 ? "A" : "B") + "'s loop pass took " +
                                     std::to_string(took * 1000.0) + " ms");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void settleBoth(double seconds) { pumpBoth([] { return false; }, seconds); }
    void expectNoStalls() {
        for (const std::string& stall : stalls) ADD_FAILURE() << stall;
    }

    // The boxes in editor i's window, bottom to top.
    std::vector<Window> boxesIn(int i) {
        XSync(display, False);
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> shown;
        if (XQueryTree(display, editorOf(i), &root, &up, &children, &count)) shown.assign(children, children + count);
        if (children) XFree(children);
        return shown;
    }
    void clickAt(int x, int y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        settleBoth(0.03);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        settleBoth(0.03);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }
    // A click on button `index` of the box on top in editor i's window.
    void clickBoxButton(int i, size_t index) {
        const std::vector<Window> shown = boxesIn(i);
        ASSERT_FALSE(shown.empty());
        auto* alerts = dynamic_cast<OX_X11AlertPresenter*>(ed(i).vm()->getAlertPresenter());
        ASSERT_NE(alerts, nullptr);
        ASSERT_GT(alerts->getButtonRects().size(), index);
        const OX_Rect b = alerts->getButtonRects()[index];
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, shown.back(), DefaultRootWindow(display), static_cast<int>(b.x + b.w / 2),
                              static_cast<int>(b.y + b.h / 2), &x, &y, &child);
        clickAt(x, y);
    }
    void key(const char* name) {
        const KeyCode k = XKeysymToKeycode(display, XStringToKeysym(name));
        XTestFakeKeyEvent(display, k, True, CurrentTime);
        XTestFakeKeyEvent(display, k, False, CurrentTime);
        XFlush(display);
    }
    // Instance i's work asks a box from the run loop, as an install's error
    // does; what it answered goes to `answers`.
    void ask(int i, const std::shared_ptr<std::vector<std::string>>& answers) {
        const std::string name = i == 0 ? "A" : "B";
        OwnerScope owner(instances[i]);
        RunLoop::main()->perform([answers, name, alerts = ed(i).vm()->getAlertPresenter()] {
            const int answer = alerts->present(platform::x11::Alert{"Velorin", name + " waits", {"Yes", "No"}, 0});
            answers->push_back(name + " resumes with " + std::to_string(answer));
        });
    }
    // Editor i's window as the server shows it, every other pixel.
    std::vector<unsigned long> picture(int i) {
        XWindowAttributes size{};
        std::vector<unsigned long> pixels;
        if (!XGetWindowAttributes(display, editorOf(i), &size)) return pixels;
        XImage* image = XGetImage(display, editorOf(i), 0, 0, static_cast<unsigned>(size.width),
                                  static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int y = 0; y < image->height; y += 2)
            for (int x = 0; x < image->width; x += 2) pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }
    size_t performedEdits(int i) {
        size_t n = 0;
        for (const ComponentHandler::Edit& e : ed(i).rig.instance->handler.edits) n += e.kind == 'p';
        return n;
    }

    // Editor i works while the other instance's work waits for its box.
    void expectEditorWorks(int i) {
        const int other = 1 - i;
        ASSERT_TRUE(parked(other));
        const uint64_t ticks = ed(i).vm()->getTickCount(), otherTicks = ed(other).vm()->getTickCount();
        EXPECT_TRUE(pumpBoth([&] { return ed(i).vm()->getTickCount() >= ticks + 3; }, kBound)) << "its editor ticks";

        // A block and a descriptor's source it owns run; the waiting
        // instance's block waits.
        bool ownBlock = false;
        int reads = 0;
        int fds[2] = {-1, -1};
        ASSERT_EQ(::pipe(fds), 0);
        std::shared_ptr<FileDescriptorSource> source;
        {
            OwnerScope owner(instances[i]);
            source = FileDescriptorSource::create(fds[0], FileDescriptorSource::kRead,
                                                  [&reads](FileDescriptorSource& s, short) {
                                                      char c = 0;
                                                      if (::read(s.fd(), &c, 1) == 1) ++reads;
                                                  });
            RunLoop::main()->addSource(source);
        }
        std::thread worker([&] {
            {
                OwnerScope owner(instances[other]);
                RunLoop::main()->perform([flag = otherBlock] { *flag = true; });
            }
            OwnerScope owner(instances[i]);
            RunLoop::main()->perform([&ownBlock] { ownBlock = true; });
            const char c = 'x';
            EXPECT_EQ(::write(fds[1], &c, 1), 1);
        });
        worker.join();
        EXPECT_TRUE(pumpBoth([&] { return ownBlock && reads == 1; }, kBound))
            << "its block ran: " << ownBlock << ", its source read " << reads;
        EXPECT_FALSE(*otherBlock) << "the waiting instance's block ran";
        source->invalidate();
        ::close(fds[0]);
        ::close(fds[1]);

        // A drag up on its knob edits one of its parameters and repaints.
        OX_ViewControl* knob = dynamic_cast<OX_ViewControl*>(
            OX_GuiObject::findSiblingByName(ed(i).vm()->getRootControl(), "Osc1Fine"));
        ASSERT_NE(knob, nullptr);
        const OX_Rect& r = *knob->getRect();
        const int x = i * kOffset + static_cast<int>(r.x + r.w / 2), y = static_cast<int>(r.y + r.h / 2);
        const size_t edits = performedEdits(i), otherEdits = performedEdits(other);
        ed(i).vm()->hideValueReadout();
        settleBoth(0.2);
        const std::vector<unsigned long> shown = picture(i);
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        settleBoth(0.03);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        settleBoth(0.03);
        for (int dy = 10; dy <= 40; dy += 10) {
            XTestFakeMotionEvent(display, DefaultScreen(display), x, y - dy, CurrentTime);
            settleBoth(0.03);
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        ASSERT_TRUE(pumpBoth([&] { return performedEdits(i) > edits; }, kBound)) << "the drag edited nothing";
        const ComponentHandler::Edit edit = ed(i).rig.instance->handler.edits.back();
        EXPECT_TRUE(pumpBoth([&] { return picture(i) != shown; }, kBound)) << "its window shows nothing new";
        const ParamValue turned = ed(i).rig.controller().getParamNormalized(edit.id);
        // The gesture's undo step closes on the editor's ticks after the release.
        settleBoth(0.3);
        const KeyCode control = XKeysymToKeycode(display, XStringToKeysym("Control_L"));
        const KeyCode z = XKeysymToKeycode(display, XStringToKeysym("z"));
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XTestFakeKeyEvent(display, z, True, CurrentTime);
        XTestFakeKeyEvent(display, z, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        EXPECT_TRUE(pumpBoth([&] { return ed(i).rig.controller().getParamNormalized(edit.id) != turned; }, kBound))
            << "Ctrl+Z left the edited parameter where the drag put it";
        EXPECT_EQ(performedEdits(other), otherEdits) << "the waiting instance's parameters moved";
        EXPECT_EQ(ed(other).vm()->getTickCount(), otherTicks) << "the waiting instance's editor ticked";
        EXPECT_TRUE(parked(other));
    }

    std::unique_ptr<velorin::test::ProductDataFolder> data;
    std::unique_ptr<FreshUserFolder> user;
    std::unique_ptr<Editor> editors[2];
    const void* instances[2] = {nullptr, nullptr};
    int first = 0;  // the instance whose loop the host serves first
    std::vector<std::string> stalls;
    // The block the waiting instance queued in expectEditorWorks.
    std::shared_ptr<bool> otherBlock = std::make_shared<bool>(false);
};

// A's box waits in A's window, the host serving A first and then B first;
// B's editor works meanwhile, and A's answer resumes A where it asked.
TEST_F(Vst3TwoEditors, WhileOneEditorsBoxWaitsTheOtherWorksWhicheverInstanceTheHostCallsFirst) {
    auto answers = std::make_shared<std::vector<std::string>>();
    struct Round {
        int first;
        size_t button;
        const char* answer;
    };
    for (const Round round : {Round{0, 1, "A resumes with 1"}, Round{1, 0, "A resumes with 0"}}) {
        first = round.first;
        SCOPED_TRACE(std::string(first == 0 ? "A" : "B") + " called first");
        answers->clear();
        otherBlock = std::make_shared<bool>(false);
        ask(0, answers);
        ASSERT_TRUE(pumpBoth([&] { return parked(0) && boxesIn(0).size() == 1; }, kBound))
            << "A's box is up in A's window and A's work waits (B's waits: " << parked(1) << ")";
        EXPECT_FALSE(parked(1)) << "B's editor waits for A's box";
        stalls.clear();  // timed while the box waits
        ASSERT_NO_FATAL_FAILURE(expectEditorWorks(1));
        expectNoStalls();
        EXPECT_TRUE(answers->empty());
        ASSERT_NO_FATAL_FAILURE(clickBoxButton(0, round.button));
        EXPECT_TRUE(pumpBoth([&] { return !answers->empty(); }, kBound)) << "A's work goes on";
        EXPECT_EQ(*answers, std::vector<std::string>{round.answer}) << "with the answer its box was given";
        EXPECT_FALSE(modal::isParked());
        EXPECT_TRUE(pumpBoth([&] { return *otherBlock; }, kBound)) << "A's queued block runs after its answer";
        EXPECT_TRUE(pumpBoth([&] { return boxesIn(0).empty(); }, kBound));
        const uint64_t ticksA = ed(0).vm()->getTickCount();
        EXPECT_TRUE(pumpBoth([&] { return ed(0).vm()->getTickCount() > ticksA; }, kBound)) << "A ticks again";
    }
}

// A right-click on A's knob opens A's menu, the host calling B first: B's
// pass of the loop serves A's editor ticks, and with them the events of A's
// window. The menu parks A's work, not B's: B's editor ticks on.
TEST_F(Vst3TwoEditors, AMenuOpenedByAClickInOneEditorParksThatInstanceOnly) {
    first = 1;
    OX_ViewControl* knob =
        dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(ed(0).vm()->getRootControl(), "Osc1Fine"));
    ASSERT_NE(knob, nullptr);
    const OX_Rect& r = *knob->getRect();
    XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(r.x + r.w / 2),
                         static_cast<int>(r.y + r.h / 2), CurrentTime);
    settleBoth(0.05);
    XTestFakeButtonEvent(display, 3, True, CurrentTime);
    settleBoth(0.05);
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    ASSERT_TRUE(pumpBoth([&] { return modal::isParked(); }, kBound)) << "the knob's menu is open";
    EXPECT_TRUE(parked(0)) << "A's menu parks A's work";
    EXPECT_FALSE(parked(1)) << "A's menu parks B's work";
    stalls.clear();  // timed while the menu is open
    const uint64_t ticksB = ed(1).vm()->getTickCount();
    EXPECT_TRUE(pumpBoth([&] { return ed(1).vm()->getTickCount() >= ticksB + 3; }, kBound))
        << "B's editor ticks while A's menu is open";
    expectNoStalls();
    key("Escape");
    EXPECT_TRUE(pumpBoth([&] { return !modal::isParked(); }, kBound)) << "Escape closes A's menu";
}

// Both editors' boxes wait, each in its own window, and are answered in
// either order; then the host closes A while its box waits: A's work ends
// first, and B's editor works on.
TEST_F(Vst3TwoEditors, BoxesOfBothAnswerInEitherOrderAndAnInstanceClosedWhileItsBoxWaitsEndsItsWork) {
    auto answers = std::make_shared<std::vector<std::string>>();
    const std::string names[2] = {"A", "B"};
    for (const int answeredFirst : {0, 1}) {
        first = 1 - answeredFirst;
        const int other = 1 - answeredFirst;
        SCOPED_TRACE(names[answeredFirst] + "'s box answered first");
        answers->clear();
        ask(0, answers);
        ask(1, answers);
        ASSERT_TRUE(pumpBoth([&] { return parked(0) && parked(1) && boxesIn(0).size() == 1 && boxesIn(1).size() == 1; },
                             kBound))
            << "each instance's work waits for its own box in its own window (A's waits: " << parked(0)
            << ", B's: " << parked(1) << ")";
        ASSERT_NO_FATAL_FAILURE(clickBoxButton(answeredFirst, 1));
        EXPECT_TRUE(pumpBoth([&] { return !answers->empty(); }, kBound));
        settleBoth(0.3);
        EXPECT_EQ(*answers, std::vector<std::string>{names[answeredFirst] + " resumes with 1"});
        EXPECT_TRUE(parked(other)) << "the other box was not answered";
        EXPECT_EQ(boxesIn(other).size(), 1u) << "the other box stays up";
        stalls.clear();  // timed while the other box waits
        const uint64_t ticks = ed(answeredFirst).vm()->getTickCount();
        EXPECT_TRUE(pumpBoth([&] { return ed(answeredFirst).vm()->getTickCount() >= ticks + 3; }, kBound))
            << "the answered editor ticks again while the other box waits";
        expectNoStalls();
        XSetInputFocus(display, editorOf(other), RevertToParent, CurrentTime);
        key("Return");
        EXPECT_TRUE(pumpBoth([&] { return answers->size() == 2; }, kBound));
        EXPECT_EQ(*answers, (std::vector<std::string>{names[answeredFirst] + " resumes with 1",
                                                      names[other] + " resumes with 0"}));
        EXPECT_FALSE(modal::isParked());
        EXPECT_TRUE(pumpBoth([&] { return boxesIn(0).empty() && boxesIn(1).empty(); }, kBound));
    }

    // A's box waits and the host closes A's editor and lets A go.
    first = 1;
    answers->clear();
    otherBlock = std::make_shared<bool>(false);
    ask(0, answers);
    ASSERT_TRUE(pumpBoth([&] { return parked(0) && boxesIn(0).size() == 1; }, kBound));
    stalls.clear();  // timed while the box waits
    ASSERT_NO_FATAL_FAILURE(expectEditorWorks(1));
    expectNoStalls();
    ed(0).close();
    EXPECT_EQ(*answers, std::vector<std::string>{"A resumes with -1"}) << "A's work ended as its editor closed";
    EXPECT_FALSE(modal::isParked());
    const uint64_t ticksB = ed(1).vm()->getTickCount();
    EXPECT_TRUE(pumpBoth([&] { return ed(1).vm()->getTickCount() >= ticksB + 3; }, kBound)) << "B's editor ticks";
    ask(1, answers);
    ASSERT_TRUE(pumpBoth([&] { return parked(1) && boxesIn(1).size() == 1; }, kBound));
    ASSERT_NO_FATAL_FAILURE(clickBoxButton(1, 1));
    EXPECT_TRUE(pumpBoth([&] { return answers->size() == 2; }, kBound));
    EXPECT_EQ(*answers, (std::vector<std::string>{"A resumes with -1", "B resumes with 1"}));
    EXPECT_FALSE(modal::isParked());
}

}  // namespace
