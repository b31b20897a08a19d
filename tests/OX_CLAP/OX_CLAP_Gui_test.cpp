// The editor of an instance through the gui extension and the test hook:
// which windows it accepts, its size before and after creation, the order of
// create, set parent and destroy, the host timer it holds while it exists,
// and the headless editor's view timer on the virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_View/OX_ViewControl.h"
#include "guihost/FileChooserPresenter.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OrvexFrame/std/OX_STD.h"
#include "TestEnv.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/FakeX11.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/X11Window.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/RunLoopTimer.h"
#include "guihost/AlertPresenter.h"
#include "presets/OX_ModulePresetList.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"

namespace {

using clap_test::Rig;

const clap_plugin_gui_t* guiOf(const Rig& rig) { return rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI); }

// The display the editor's window opens: a stand-in, never the real one.
velorin::test::Screen gScreen;
// Not owned: the connection belongs to whoever asked the factory for it, so this pointer is good
// from the opening of the display until the editor is destroyed. Each new display replaces it.
velorin::test::FakeConnection* gDisplay = nullptr;
// Copied into the screen when the display is opened, so a test has to set it before it attaches
// the editor to a window.
int gScreenFd = -1;  // what the stand-in reports as its connection
// Starts each display with an empty record, so counts and flags from an earlier test do not carry
// over. The record is a global and outlives the connection, which lets a test read what happened
// at closing.
std::unique_ptr<platform::x11::Connection> standInDisplay() {
    gScreen = velorin::test::Screen{};
    gScreen.fd = gScreenFd;
    auto connection = std::make_unique<velorin::test::FakeConnection>(gScreen, velorin::test::trueColor24());
    gDisplay = connection.get();
    return connection;
}
// Stands for a display that cannot be opened: the factory answers with a null connection.
std::unique_ptr<platform::x11::Connection> noDisplay() { return nullptr; }

// Installs a connection factory for the length of a scope. Declare it before the Rig: locals are
// destroyed in reverse order, so the factory then stays in place until the instance and its editor
// are gone.
struct DisplayScope {
    explicit DisplayScope(platform::x11::ConnectionFactory factory) { platform::x11::setConnectionFactory(factory); }
    ~DisplayScope() { platform::x11::setConnectionFactory(nullptr); }
};

// A pipe plays the part of the connection's socket. A byte written to it makes the descriptor
// readable for the host, while the event itself waits in the fake connection's queue.
TEST(ClapGui, TheWindowsDescriptorGoesToTheHostAndItsEventsAreRead) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    gScreenFd = pipeFds[0];
    {
        DisplayScope display(&standInDisplay);
        Rig rig;
        const clap_plugin_gui_t* gui = guiOf(rig);
        const clap_plugin_t* p = rig.host->plugin();
        // The instance may hold descriptors of its own, so the window's one is counted against
        // this number.
        const int32_t fdsBefore = rig.host->fdCount();
        ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = 99;
        ASSERT_TRUE(gui->set_parent(p, &window));
        EXPECT_EQ(rig.host->fdCount(), fdsBefore + 1);
        EXPECT_FALSE(gScreen.puts.empty()) << "the first picture goes up at once";
        // Message boxes of the process show in the open window.
        EXPECT_NE(platform::x11::currentAlertPresenter(), nullptr);

        // The host finds the connection readable and the plug-in reads it.
        platform::x11::Event press;
        press.type = platform::x11::Event::kButtonPress;
        press.x = press.y = 5;
        press.button = 1;
        // Queued before the byte is written: once the host sees the descriptor readable, the event
        // must already be there to be read.
        gDisplay->events.push_back(press);
        ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
        // Ends as soon as the queue has been emptied; the 20.0 is just the limit for a plug-in
        // that does not read.
        ASSERT_TRUE(rig.host->pumpUntil([] { return gDisplay->events.empty(); }, 20.0));
        // An empty queue shows that the press was fetched, the focus that it was also acted on.
        EXPECT_EQ(gScreen.focusTaken, 1);

        gui->destroy(p);
        EXPECT_EQ(rig.host->fdCount(), fdsBefore) << "the window's descriptor is unregistered";
        // Read from the global record, since the connection behind gDisplay may no longer be used
        // after destroy.
        EXPECT_TRUE(gScreen.destroyed);
        EXPECT_TRUE(gScreen.closed);
        EXPECT_EQ(platform::x11::currentAlertPresenter(), nullptr);
    }
    // Reset ahead of the closes, so that a display opened later does not report a descriptor
    // number that has been closed.
    gScreenFd = -1;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);

    // Without a display the host's window cannot show the editor.
    DisplayScope none(&noDisplay);
    Rig rig;
    const clap_plugin_gui_t* gui = guiOf(rig);
    const clap_plugin_t* p = rig.host->plugin();
    // Creation works without a display, which is first needed when the editor is attached. The
    // failure therefore shows at set_parent, and the editor that exists by then still has to be
    // destroyed.
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = 99;
    EXPECT_FALSE(gui->set_parent(p, &window));
    gui->destroy(p);
}

// Runs one instance through calls made too early, a full life of an editor with scale, size, show
// and hide, a destroy too many, and a second editor that is still open when the instance goes.
// Later checks build on the state the earlier ones leave, the scale above all.
TEST(ClapGui, WindowsSizesAndTheOrderOfCalls) {
    DisplayScope display(&standInDisplay);
    Rig rig;
    ASSERT_NE(rig.plugin, nullptr);
    const clap_plugin_gui_t* gui = guiOf(rig);
    ASSERT_NE(gui, nullptr);
    const clap_plugin_t* p = rig.host->plugin();

    struct Api {
        const char* api;
        bool floating;
        bool supported;
    };
    // The two x11 rows differ in the floating flag alone: an embedded X11 window is accepted and a
    // floating one is not.
    for (const Api& a : {Api{"x11", false, true}, Api{"x11", true, false}, Api{"cocoa", false, false},
                         Api{"cocoa", true, false}, Api{"win32", false, false}})
        EXPECT_EQ(gui->is_api_supported(p, a.api, a.floating), a.supported) << a.api << " " << a.floating;

    // Asked before create, so these are the default measures at the scale the instance starts
    // with. The same question after destroy gives 2440, because by then the scale is 2.
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui->get_size(p, &w, &h));
    EXPECT_EQ(w, 1220u);
    EXPECT_EQ(h, 720u);
    EXPECT_FALSE(gui->can_resize(p));

    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = 4711;
    EXPECT_FALSE(gui->set_parent(p, &window)) << "set parent before create";
    // The message is compared as literal text, so rewording it in the plug-in breaks this check.
    EXPECT_TRUE(rig.host->logContains("Please call guiCreate() before guiCocoaAttach()"));
    EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_COCOA, false));
    // A refused create must leave nothing half built behind, or the create further down would be
    // turned away as a second one.
    EXPECT_EQ(rig.plugin->getEditorViewMan(), nullptr);

    const int32_t timersBefore = rig.host->timerCount();
    // Set before create, and the new editor starts with it: its backing scale is 2 without a
    // further call.
    ASSERT_TRUE(gui->set_scale(p, 2.0));
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_X11, false)) << "a second create is refused";
    // Counted after the refused second create too, so it also shows that the refusal added no
    // timer.
    EXPECT_EQ(rig.host->timerCount(), timersBefore + 1) << "the editor's timer";
    EXPECT_TRUE(rig.plugin->isGuiTimerRegistered());
    OX_X11EditorView* view = rig.plugin->getEditorView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getBackingScale(), 2.0f);
    ASSERT_TRUE(gui->get_size(p, &w, &h));
    EXPECT_EQ(w, static_cast<uint32_t>(view->getWidth() * 2)) << "pixels: points times the scale";
    EXPECT_EQ(view->getSurfaceWidth(), static_cast<int32_t>(w));

    EXPECT_TRUE(gui->set_parent(p, &window));
    EXPECT_EQ(view->getParentWindow(), 4711ul);
    EXPECT_EQ(gScreen.parent, 4711ul) << "the editor's window is a child of the host's";
    // The host speaks in pixels and the view in points: 800 pixels at scale 2 are 400 points of
    // width, while the surface keeps the full 600 pixels of height.
    EXPECT_TRUE(gui->set_size(p, 800, 600));
    EXPECT_EQ(view->getWidth(), 400.0f);
    EXPECT_EQ(view->getSurfaceHeight(), 600);
    // containsTimer is asked with a shared pointer, but the timer belongs to the editor. The empty
    // deleter keeps this handle from freeing it; the handle must not be used once the editor is
    // destroyed.
    std::shared_ptr<platform::runloop::RunLoopTimer> viewTimer(rig.plugin->getEditorViewMan()->getViewTimer(),
                                                [](platform::runloop::RunLoopTimer*) {});
    const auto loop = platform::runloop::RunLoop::current();
    EXPECT_TRUE(gui->show(p));
    EXPECT_TRUE(loop->containsTimer(viewTimer));
    // A hidden editor does no work: no host timer, no view ticks.
    EXPECT_TRUE(gui->hide(p));
    EXPECT_EQ(rig.host->timerCount(), timersBefore) << "a hidden editor holds no host timer";
    EXPECT_FALSE(rig.plugin->isGuiTimerRegistered());
    EXPECT_FALSE(loop->containsTimer(viewTimer));
    EXPECT_TRUE(gui->show(p));
    EXPECT_EQ(rig.host->timerCount(), timersBefore + 1);
    EXPECT_TRUE(loop->containsTimer(viewTimer));
    // Hidden once more before destroy, so that the teardown meets an editor whose host timer is
    // already gone and must not take another one away.
    EXPECT_TRUE(gui->hide(p));
    // The count covers the whole process, so the test compares differences. It is back at this
    // value while the second editor lives and one lower after each teardown.
    const int32_t live = OX_X11ViewMan::getLiveCount();
    gui->destroy(p);
    EXPECT_EQ(rig.plugin->getEditorView(), nullptr);
    EXPECT_EQ(rig.plugin->getEditorBridge(), nullptr);
    EXPECT_EQ(OX_X11ViewMan::getLiveCount(), live - 1);
    EXPECT_EQ(rig.host->timerCount(), timersBefore) << "no host timer outlives the editor";
    EXPECT_FALSE(rig.plugin->isGuiTimerRegistered());
    gui->destroy(p);  // reported, harmless
    EXPECT_TRUE(rig.host->logContains("clap_plugin_gui.destroy was called without an editor"));
    // The 800 by 600 went with the editor, but the scale stays with the instance: 1220 points
    // times 2 are 2440 pixels.
    EXPECT_TRUE(gui->get_size(p, &w, &h));
    EXPECT_EQ(w, 2440u) << "the default size in the host's pixels at its scale 2";

    // A new editor gets a new bridge; the instance's destruction closes it.
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    EXPECT_NE(rig.plugin->getEditorBridge(), nullptr);
    // No gui destroy comes first: the instance itself has to close the open editor and give back
    // its timers, down to none.
    rig.host->destroy();
    EXPECT_EQ(OX_X11ViewMan::getLiveCount(), live - 1);
    EXPECT_EQ(rig.host->timerCount(), 0);
}

TEST(ClapGui, TheHeadlessEditorTicksOnItsVirtualClock) {
    Rig rig;
    ASSERT_NE(rig.plugin, nullptr);
    const auto* editor = rig.ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
    ASSERT_NE(editor, nullptr);
    const clap_plugin_t* p = rig.host->plugin();

    // advance returns how many view ticks fell due in the time it was given.
    EXPECT_EQ(editor->advance(p, 1.0), 0u) << "no editor yet";
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(editor->open(p, 1.5, &w, &h));
    EXPECT_FALSE(editor->open(p, 1.0, nullptr, nullptr)) << "one editor at a time";
    OX_X11EditorView* view = rig.plugin->getEditorView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(w, static_cast<uint32_t>(view->getSurfaceWidth()));
    // The surface is rounded up to whole pixels: a width of 1221 points at 1.5 would be 1831.5
    // pixels and take 1832. Rounding down would leave the last part of a point without a pixel.
    EXPECT_EQ(static_cast<float>(w), std::ceil(view->getWidth() * 1.5f));
    EXPECT_FALSE(rig.plugin->isGuiTimerRegistered()) << "the virtual clock drives it";

    // First tick 0.3 s after opening, then one per 1/60 s.
    EXPECT_EQ(editor->advance(p, 0.29), 0u);
    // Time adds up across calls: 0.29 and 0.02 make 0.31, just past the first tick at 0.3 and
    // short of the next at about 0.317.
    EXPECT_EQ(editor->advance(p, 0.02), 1u);
    EXPECT_EQ(view->getPaintCount(), 1u) << "the first tick paints the whole editor";
    // The clock goes from 0.31 to 0.81. Ticks fall at 0.3 plus k/60, and k = 30 gives 0.8 while k
    // = 31 gives about 0.817, so 30 more are due and the total becomes 31.
    EXPECT_EQ(editor->advance(p, 0.5), 30u);
    EXPECT_EQ(rig.plugin->getEditorViewMan()->getTickCount(), 31u);

    // Input reaches the view in points (pixels over the scale).
    editor->key(p, -3, 0);
    EXPECT_TRUE(editor->answer(p, VELORIN_TEST_EDITOR_MENU, "File/Save"));
    // A kind of question the hook does not know is refused, not stored.
    EXPECT_FALSE(editor->answer(p, 9, "x"));
    // A file dragged in from outside where no control takes it is refused.
    const char* dropped[] = {"/tmp/nothing-here.txt"};
    EXPECT_FALSE(editor->drop_files(p, dropped, 1, 3, 3, 0, 1));
    EXPECT_EQ(view->getSessionCore().state, 0);

    const std::string png = velorin::test::makeTempDir("editor") + "/editor.png";
    ASSERT_TRUE(editor->write_png(p, png.c_str()));
    EXPECT_GT(boost::filesystem::file_size(png), 100u);
    // A file that cannot be written is reported to the caller by the return value.
    EXPECT_FALSE(editor->write_png(p, "/nonexistent-folder/x.png"));
}

// A closing editor stores its preferences, the audio ones among them; the
// next session's instance reads them all without a warning (a host shows
// warnings to its user).
TEST(ClapGui, TheEditorsOwnPreferencesReadBackWithoutWarnings) {
    {
        Rig rig;
        const auto* editor = rig.ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        ASSERT_TRUE(editor->open(rig.host->plugin(), 1.0, nullptr, nullptr));
        // Passes the first tick at 0.3 s, so the editor has run before it is closed.
        editor->advance(rig.host->plugin(), 0.4);
        // The gui extension closes the editor that the test hook opened; both work on the same
        // one.
        rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI)->destroy(rig.host->plugin());
    }
    const std::string stored = velorin::test::readFile(velorin::test::homeRoot() +
                                                       "/home/.local/share/z-ka/com.z-ka.Velorin.Preferences.txt");
    // Guards the checks below: if no audio preference had been stored, the absence of warnings
    // would prove nothing.
    ASSERT_NE(stored.find("AudioPrefs:NKS Colour Fit"), std::string::npos) << stored;
    // Started before the next instance is made, since the preferences are read while it comes up.
    // The host's log and stderr are both searched, because a warning may take either way.
    testing::internal::CaptureStderr();
    {
        Rig next;
        ASSERT_NE(next.plugin, nullptr);
        for (const std::string& line : next.host->logLines())
            EXPECT_EQ(line.find("preference"), std::string::npos) << line;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("didn't find matching preference"), std::string::npos) << log;
}

// Two instances of one host process, each with its editor open: the second
// editor registers the same control types and converters as the first and
// tells neither the host nor the log anything of it.
TEST(ClapGui, ASecondEditorInTheProcessLogsNothing) {
    Rig first, second;
    // One function table serves both instances: each call names its plug-in, so the table taken
    // from the first also opens the second's editor.
    const auto* editor = first.ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
    ASSERT_TRUE(editor->open(first.host->plugin(), 1.0, nullptr, nullptr));
    editor->advance(first.host->plugin(), 0.4);
    // Starts after the first editor has opened and ticked, so the captured text belongs to the
    // time in which the second one registers its controls.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(editor->open(second.host->plugin(), 1.0, nullptr, nullptr));
    editor->advance(second.host->plugin(), 0.4);
    // Writes out the messages the instance has put off. Without it a complaint still waiting there
    // would miss the capture and the test would pass wrongly.
    second.plugin->drainDeferredLog();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("already registered"), std::string::npos) << log;
    for (const std::string& line : second.host->logLines())
        EXPECT_EQ(line.find("already registered"), std::string::npos) << line;
}

TEST(ClapGui, TheEditorTakesItsPresetListsFromThePresetManager) {
    Rig rig;
    ASSERT_NE(rig.plugin, nullptr);
    const auto* editor = rig.ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
    ASSERT_NE(editor, nullptr);
    const clap_plugin_t* p = rig.host->plugin();
    ASSERT_TRUE(editor->open(p, 1.0, nullptr, nullptr));

    // The bridge lives as long as the editor, and so does the use made here of the lists it hands
    // out.
    OX_CLAP_View_Interface* bridge = rig.plugin->getEditorBridge();
    auto* presets = dynamic_cast<OX_ViewModulePresetList*>(bridge->getModulePresetList("Presets"));
    ASSERT_NE(presets, nullptr) << "the editor's main list comes from the preset manager";
    EXPECT_EQ(presets->getPresetKind(), 0);
    EXPECT_EQ(presets->getCurrentPresetName(), "...");
    // One object is seen through several base classes, whose addresses may differ within it. The
    // cast brings both sides to the same base before the pointers are compared.
    EXPECT_EQ(bridge->getPresetListOperations("Presets"), static_cast<OX_PresetListOperations*>(presets))
        << "the editor's preset commands reach it";
    // The preset saver control reaches the same list through its own face.
    auto* saving = dynamic_cast<OX_PresetSaverList*>(bridge->getModulePresetList("Presets"));
    ASSERT_EQ(saving, static_cast<OX_PresetSaverList*>(presets));
    EXPECT_EQ(&saving->clipboardList(), static_cast<const OX_Clipboard::PresetList*>(&presets->getList()));
    EXPECT_FALSE(saving->loadRow({"Gone", "Gone", "/nowhere/Gone.vxp"})) << "a row the list does not hold";

    // The list's questions go through the view manager's alert presenter.
    rig.plugin->getEditorAlertPresenter()->answer("Backup and Save");
    // The answer was left beforehand because askOverwrite returns the choice directly. One
    // question uses it up, so the same call further down finds none and returns 0.
    EXPECT_EQ(presets->getList().askOverwrite(), 1);
    ASSERT_EQ(rig.plugin->getEditorAlertPresenter()->shown().size(), 1u);
    EXPECT_EQ(rig.plugin->getEditorAlertPresenter()->shown()[0].title, "File already exists");
    EXPECT_EQ(presets->getList().askOverwrite(), 0) << "an unanswered alert is no choice";

    // Text parameters by ID reach the engine, cut to their length.
    OX_PresetListHost* host = presets->getList().getHost();
    ASSERT_NE(host, nullptr);
    // The ID is looked up by module and name, and the text is read back by name, so a match shows
    // that the write by ID reached the right parameter.
    const ParamInfo* file = bridge->findParameter("PCore", "PFile");
    ASSERT_NE(file, nullptr);
    host->setStringParameterById(file->ParamID, "Saw.vxp");
    EXPECT_EQ(host->getCoreStringParameter("PFile"), "Saw.vxp");
    // Far longer than the parameter can hold. The test does not fix the limit: what comes back
    // must be shorter than the input and consist of the input's own characters to its end.
    host->setStringParameterById(file->ParamID, std::string(100000, 'x'));
    const std::optional<std::string> cut = host->getCoreStringParameter("PFile");
    ASSERT_TRUE(cut.has_value());
    EXPECT_LT(cut->size(), 100000u);
    EXPECT_EQ(*cut, std::string(cut->size(), 'x'));
    host->setStringParameterById(-1, "nothing");  // no such parameter: nothing happens
}

TEST(ClapGui, AKnobDragReachesTheHostAsOneGesture) {
    // Comes before the instance is made, so that the editor opened below is built with the knob at
    // its known place.
    clap_test::installKnobScript();
    Rig rig;
    ASSERT_NE(rig.plugin, nullptr);
    const auto* editor = rig.ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
    const auto* params = rig.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(params, nullptr);
    const clap_plugin_t* p = rig.host->plugin();
    ASSERT_TRUE(editor->open(p, 2.0, nullptr, nullptr));

    // What the plug-in sends at the host's flushes, one line per event.
    std::vector<std::string> sent;
    // Keeps the parameter of the latest gesture event; still invalid after the drag if no gesture
    // was sent.
    clap_id id = CLAP_INVALID_ID;
    double last = 0.0;
    // Each round moves the virtual clock one tick on, flushes with no input and then reads that
    // flush's output. Flushing after each tick is what lets the test tell one value per tick from
    // several.
    auto tick = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            editor->advance(p, 1.0 / 60.0);
            rig.host->flushParams(claphost::EventList());
            const claphost::OutputEvents& out = rig.host->outputEvents();
            for (uint32_t k = 0; k < out.size(); ++k) {
                const clap_event_header_t* e = out.get(k);
                if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
                    id = reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id;
                    sent.push_back(e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin" : "end");
                } else if (e->type == CLAP_EVENT_PARAM_VALUE) {
                    last = reinterpret_cast<const clap_event_param_value_t*>(e)->value;
                    sent.push_back("value");
                }
            }
        }
    };
    // Forty ticks are about 0.67 s, past the first one at 0.3 s. What the opening sends is
    // dropped, so the list below holds the drag alone.
    tick(40);
    sent.clear();

    // Surface pixels at scale 2: the knob's centre is (260, 260).
    editor->mouse(p, VELORIN_TEST_EDITOR_PRESS, 260, 260, 1, 0);
    editor->mouse(p, VELORIN_TEST_EDITOR_DRAG, 260, 240, 1, 0);
    editor->mouse(p, VELORIN_TEST_EDITOR_DRAG, 260, 220, 1, 0);
    // The moves to 240 and 220 fall before this tick and are sent as one value. The move to 200
    // and the release come after it and give the second value and the end.
    tick(1);
    editor->mouse(p, VELORIN_TEST_EDITOR_DRAG, 260, 200, 1, 0);
    editor->mouse(p, VELORIN_TEST_EDITOR_RELEASE, 260, 200, 1, 0);
    // More ticks than the end needs, so an event sent after it would show up in the list as well.
    tick(3);
    EXPECT_EQ(sent, (std::vector<std::string>{"begin", "value", "value", "end"}))
        << "the begin at once, one value per tick, the end behind the last value";
    ASSERT_NE(id, CLAP_INVALID_ID);
    double now = 0.0;
    ASSERT_TRUE(params->get_value(p, id, &now));
    EXPECT_DOUBLE_EQ(now, last) << "the plug-in took the last value";
    clap_param_info_t info{};
    // The break leaves info at the parameter that was dragged. If no ID matches, info holds a
    // different one and the name check fails.
    for (uint32_t i = 0; i < params->count(p); ++i)
        if (params->get_info(p, i, &info) && info.id == id) break;
    EXPECT_STREQ(info.name, "Osc1 | Tune");
    EXPECT_NE(now, info.default_value) << "the drag moved the parameter";
}

}  // namespace

namespace {

// The same drag through the editor's X11 window: the press, the motions and
// the release arrive as the display's events when the host finds the
// connection readable, and the knob's parameter moves.
TEST(ClapGui, AKnobDragInTheWindowMovesTheParameter) {
    // The whole machine data (its locale too): an editor that finds no
    // locale raises a box as it opens, and the box would take the drag.
    clap_test::MachineFolder machine;
    // Needed before the instance as in the headless test; the drag below aims at the same knob.
    clap_test::installKnobScript();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    gScreenFd = pipeFds[0];
    {
        DisplayScope display(&standInDisplay);
        Rig rig;
        const clap_plugin_gui_t* gui = guiOf(rig);
        const auto* params = rig.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
        const clap_plugin_t* p = rig.host->plugin();
        // Makes the window's pixels match those of the headless drag, so (260, 260) is the knob's
        // centre here too.
        ASSERT_TRUE(gui->set_scale(p, 2.0));
        ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = 5;
        ASSERT_TRUE(gui->set_parent(p, &window));

        clap_param_info_t info{};
        for (uint32_t i = 0; i < params->count(p); ++i)
            if (params->get_info(p, i, &info) && std::string(info.name) == "Osc1 | Tune") break;
        ASSERT_STREQ(info.name, "Osc1 | Tune");

        // The column and the time are the same for all events; the drag differs in height alone,
        // which is what turns the knob.
        auto event = [](platform::x11::Event::Type type, int y, uint32_t button) {
            platform::x11::Event e;
            e.type = type, e.x = 260, e.y = y, e.button = button, e.time = 5.0;
            return e;
        };
        using E = platform::x11::Event;
        // The whole drag is queued before the one byte that wakes the host, so press, motions and
        // release can be read in a single turn.
        gDisplay->events = {event(E::kButtonPress, 260, 1), event(E::kMotion, 240, 0), event(E::kMotion, 220, 0),
                            event(E::kMotion, 200, 0), event(E::kButtonRelease, 200, 1)};
        ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
        double now = info.default_value;
        // No virtual clock here: the host's own loop serves the descriptor and the editor's timer,
        // and each round flushes what the drag has produced. The wait ends at the first value that
        // differs from the default, so the final position is not checked.
        ASSERT_TRUE(rig.host->pumpUntil(
            [&] {
                rig.host->flushParams(claphost::EventList());
                return params->get_value(p, info.id, &now) && now != info.default_value;
            },
            20.0))
            << "the drag moved the parameter";
        gui->destroy(p);
    }
    gScreenFd = -1;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
