// The editor's real window meeting the desktop: each test starts its own
// Xvfb (and, for the file chooser, its own session bus with a stand-in
// portal), embeds the product's editor in a host's top-level window and
// plays the other programs itself: the portal answering "Install
// Soundset...", a file manager dragging a sound set and presets onto the
// editor over XDND (and lists no file manager would send), a real GTK 3
// program dragging a set (where python3 loads GTK 3), a file manager's
// window taking presets dragged out of the browser, the server's own
// cursor image of a skin cursor, and a real window manager (openbox)
// framing the host's window.
//
// Nothing here waits for a fixed time: every check pumps the host until the
// condition holds, with a generous bound.
#include <gtest/gtest.h>

#include <cairo.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ClapTestKit.h"
#include "RawZip.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"
#include "OX_View/OX_ArchiveReceiver.h"
#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/std/OX_Sanitizers.h"
#include "OX_View/OX_ViewTask.h"
#include "archives/OX_ArchiveConfig.h"
#include "guihost/AlertPresenter.h"
#include "guihost/FileChooserPresenter.h"
#include "guihost/ModalFiber.h"
#include "platform/cairo/OX_CairoGraphic.h"
#include "platform/os/FileURL.h"
#include "platform/runloop/RunLoop.h"
#include "platform/x11/DesktopFileChooser.h"
#include "platform/x11/desktop/DesktopBus.h"
#include "platform/x11/view/X11Alert.h"
#include "platform/x11/view/X11Menu.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"

// Xlib's names (None, Bool, Status...) after the product's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include "XServer.h"

namespace x11_desktop {
namespace {

namespace fs = boost::filesystem;
using clap_test::Rig;
using velorin::test::readFile;
using velorin::test::writeFile;
using x11_test::RealDisplayTest;

constexpr double kBound = 60.0;  // seconds any awaited condition may take

std::string url(const std::string& path) { return platform::os::fileURLFromPath(path).absoluteString; }

// A factory preset as the product saves it, under another bank.
std::string presetText(const std::string& bank) {
    std::string text = readFile(std::string(VELORIN_PRESETS_STAGE) + "/Acid Bass Line.vxp");
    const std::string factory = "'Factory'";
    const size_t at = text.find(factory);
    if (at != std::string::npos) text.replace(at, factory.size(), "'" + bank + "'");
    return text;
}

// A ".zka-soundset" whose presets lie in a folder named like its title.
std::string soundSet(const std::string& title, const std::vector<std::pair<std::string, std::string>>& members,
                     const std::string& main = "Velorin") {
    const std::string zip = velorin::test::makeTempDir("sets") + "/" + title + ".zka-soundset";
    velorin::test::RawZip raw;
    raw.add("config.json", R"({"type": "zka-soundset", "title": ")" + title + R"(", "main_product": ")" + main +
                               R"(", "sub_product": [")" + main + R"("]})");
    for (const auto& [name, data] : members) raw.add(name, data);
    raw.write(zip);
    return zip;
}

// Every file below a folder (relative paths).
std::set<std::string> filesBelow(const std::string& folder) {
    std::set<std::string> out;
    boost::system::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (fs::is_regular_file(it->path())) out.insert(fs::relative(it->path(), folder).string());
    return out;
}

// Another program's side of XDND on the test's own display connection: a
// source that offers a list, or a target window that takes files.
struct Peer {
    Display* display;
    Window window = 0;
    std::string offered;                       // as a source: the list it hands over
    std::vector<XClientMessageEvent> messages;  // every XDND message it got
    std::optional<std::string> received;       // as a target: the list it was given
    std::vector<std::string> enterTypes;

    Peer(Display* d, int x, int y, int w, int h, bool mapped) : display(d) {
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, w, h, 0, BlackPixel(display, screen),
                                     WhitePixel(display, screen));
        if (mapped) XMapWindow(display, window);
        XSync(display, False);
    }
    ~Peer() { XDestroyWindow(display, window); }
    Atom atom(const char* name) { return XInternAtom(display, name, False); }
    std::string atomName(Atom a) {
        char* name = XGetAtomName(display, a);
        std::string out = name ? name : "";
        if (name) XFree(name);
        return out;
    }
    void send(Window to, const char* type, long d1, long d2 = 0, long d3 = 0, long d4 = 0) {
        sendAbout(to, to, type, d1, d2, d3, d4);
    }
    // To a proxy, about the window the proxy stands for.
    void sendAbout(Window to, Window about, const char* type, long d1, long d2 = 0, long d3 = 0, long d4 = 0) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = about;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        const long data[5] = {static_cast<long>(window), d1, d2, d3, d4};
        std::copy(data, data + 5, e.xclient.data.l);
        XSendEvent(display, to, False, NoEventMask, &e);
        XFlush(display);
    }
    size_t count(const char* type) {
        return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [&](const XClientMessageEvent& m) {
            return m.message_type == atom(type);
        }));
    }
    const XClientMessageEvent* last(const char* type) {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->message_type == atom(type)) return &*it;
        return nullptr;
    }
    // Reads what has come: answers the editor's requests for the list (as a
    // source) and the editor's drag messages (as a target).
    void service() {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == SelectionRequest && e.xselectionrequest.owner == window) {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor, reply.xselection.selection = r.selection;
                reply.xselection.target = r.target, reply.xselection.time = r.time;
                reply.xselection.property = r.property;
                XChangeProperty(display, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered.data()),
                                static_cast<int>(offered.size()));
                XSendEvent(display, r.requestor, False, NoEventMask, &reply);
                XFlush(display);
            } else if (e.type == ClientMessage && e.xclient.window == window) {
                messages.push_back(e.xclient);
                targetSide(e.xclient);
            } else if (e.type == SelectionNotify && e.xselection.requestor == window && e.xselection.property) {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display, window, e.xselection.property, 0, 1 << 20, True, AnyPropertyType, &type,
                                   &format, &count, &after, &data);
                received = std::string(reinterpret_cast<char*>(data), count);
                if (data) XFree(data);
                send(source, "XdndFinished", 1, static_cast<long>(atom("XdndActionCopy")));
            }
        }
    }
    // As a target window: accepts every position, fetches the list at the drop.
    Window source = 0;
    void targetSide(const XClientMessageEvent& m) {
        const std::string type = atomName(m.message_type);
        if (type == "XdndEnter") {
            source = static_cast<Window>(m.data.l[0]);
            for (int i = 2; i < 5; ++i)
                if (m.data.l[i]) enterTypes.push_back(atomName(static_cast<Atom>(m.data.l[i])));
        } else if (type == "XdndPosition") {
            send(source, "XdndStatus", 1 | 2, 0, 0, static_cast<long>(atom("XdndActionCopy")));
        } else if (type == "XdndDrop") {
            XConvertSelection(display, atom("XdndSelection"), atom("text/uri-list"), atom("PEER_DATA"), window,
                              static_cast<Time>(m.data.l[2]));
            XFlush(display);
        }
    }
    void takeDrops() {
        const long version = 5;
        XChangeProperty(display, window, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XSync(display, False);
    }
    void offer(const std::string& list) {
        offered = list;
        XSetSelectionOwner(display, atom("XdndSelection"), window, CurrentTime);
        XSync(display, False);
    }
};

struct ProductEditor;

class X11Desktop : public RealDisplayTest {
protected:
    explicit X11Desktop(const char* screen = "1920x1200x24") : RealDisplayTest(screen) {}

    // When a host maps its top-level: before the editor goes in (a window
    // it shows already), or after.
    enum class Map { before, after };
    // The editor in a mapped top-level window at (x, 0) of the screen (no
    // window manager: root and window coordinates agree); *top is the
    // top-level.
    void openInTopLevel(Rig& rig, int x, double scale, Window* top, Map map = Map::before) {
        const auto* gui = rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        const clap_plugin_t* p = rig.host->plugin();
        ASSERT_TRUE(gui->set_scale(p, scale));
        ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(gui->get_size(p, &width, &height));
        const int screen = DefaultScreen(display);
        *top = XCreateSimpleWindow(display, RootWindow(display, screen), x, 0, width, height, 0,
                                   BlackPixel(display, screen), WhitePixel(display, screen));
        if (map == Map::before) XMapWindow(display, *top);
        // The editor's own connection must find the window on the server.
        XSync(display, False);
        if (map == Map::before) {
            ASSERT_NO_FATAL_FAILURE(topLevelShown(rig, *top));
        }
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = *top;
        ASSERT_TRUE(gui->set_parent(p, &window));
        ASSERT_TRUE(gui->show(p));
        if (map == Map::after) XMapWindow(display, *top);
        XSync(display, False);
    }
    // A top-level just mapped is as the host shows it (under a window
    // manager: framed).
    virtual void topLevelShown(Rig&, Window) {}
    // A set dragged from a real GTK program and dropped on the screen's
    // point (dropX, dropY) of the editor installs (defined below).
    void expectDraggedFromGtkInstalls(ProductEditor& ed, int dropX, int dropY);
    // Where a window's origin is on the screen.
    vec2 onScreen(Window w) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, w, RootWindow(display, DefaultScreen(display)), 0, 0, &x, &y, &child);
        return vec2{static_cast<float>(x), static_cast<float>(y)};
    }
    // The editor in a mapped top-level window at the screen's origin.
    void embed(Rig& rig, double scale = 1.0) {
        ASSERT_NO_FATAL_FAILURE(openInTopLevel(rig, 0, scale, &parent));
        ASSERT_TRUE(rig.host->pumpUntil([&] { return editorViewable(); }, kBound));
    }
    void destroy(Rig& rig) { rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI)->destroy(rig.host->plugin()); }

    // The editor's window: the only child of its top-level.
    Window editorIn(Window top) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        Window editor = 0;
        if (top && XQueryTree(display, top, &root, &up, &children, &count) && count == 1) editor = children[0];
        if (children) XFree(children);
        return editor;
    }
    Window editorWindow() { return editorIn(parent); }
    bool editorViewable() {
        const Window editor = editorWindow();
        XWindowAttributes attributes{};
        return editor != 0 && XGetWindowAttributes(display, editor, &attributes) &&
               attributes.map_state == IsViewable;
    }

    // Two active instances, only the second with its editor open and its
    // scan done: boxes the first raises go to the second's window.
    void onlySecondShowsItsEditor(Rig& first, Rig& second) {
        clap_test::activate(first);
        clap_test::activate(second);
        ASSERT_NO_FATAL_FAILURE(embed(second));
        finishScan(second);
        settle(second, 0.5);
    }
    // The boxes in the editor's window, bottom to top, as the server has them.
    std::vector<Window> boxesInEditor() {
        XSync(display, False);
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> shown;
        if (XQueryTree(display, editorWindow(), &root, &up, &children, &count)) shown.assign(children, children + count);
        if (children) XFree(children);
        return shown;
    }

    // One host serving two instances' timers and descriptors in turn, the
    // first's first, until `done` answers true or `seconds` pass.
    bool pumpTwo(Rig& first, Rig& second, const std::function<bool()>& done, double seconds) {
        XFlush(display);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            first.host->pumpUntil([] { return false; }, 0.005);
            second.host->pumpUntil([] { return false; }, 0.005);
        }
    }
    // Every callback of the two instances that held the host's loop past
    // the stall threshold fails the test.
    static void expectNoStalls(Rig& a, Rig& b) {
        for (Rig* rig : {&a, &b})
            for (const claphost::Host::Stall& stall : rig->host->stalls())
                ADD_FAILURE() << (rig == &a ? "A: " : "B: ") << stall.what << " held the host's loop "
                              << stall.seconds * 1000.0 << " ms at " << stall.at << " s";
    }
    void settle(Rig& rig, double seconds) {
        XFlush(display);
        rig.host->pumpUntil([] { return false; }, seconds);
    }
    bool pumpUntil(Rig& rig, const std::function<bool()>& done, Peer* peer = nullptr) {
        return rig.host->pumpUntil(
            [&] {
                if (peer) peer->service();
                return done();
            },
            kBound);
    }
    void click(Rig& rig, int x, int y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        settle(rig, 0.03);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        settle(rig, 0.03);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        settle(rig, 0.1);
    }

    static OX_X11ViewMan* vm(Rig& rig) { return rig.plugin->getEditorViewMan(); }
    template <class T = OX_ViewControl>
    static T* control(Rig& rig, const char* name) {
        OX_ViewControl* root = vm(rig) ? vm(rig)->getRootControl() : nullptr;
        return root ? dynamic_cast<T*>(OX_GuiObject::findSiblingByName(root, name)) : nullptr;
    }
    static ModulePresetList* list(Rig& rig) {
        auto* wrapped = rig.plugin->getEditorBridge()
                            ? dynamic_cast<OX_ViewModulePresetList*>(
                                  rig.plugin->getEditorBridge()->getModulePresetList("Presets"))
                            : nullptr;
        return wrapped ? &wrapped->getList() : nullptr;
    }
    // The preset database's first scan is over and the list is ready.
    // The lists take a scan's result on the editor's ticks, and an install's
    // end starts more scans: on a slow or loaded machine that is several
    // seconds, so wait for the lists themselves, not a fixed number of rounds.
    void finishScan(Rig& rig) {
        const auto ready = [&] {
            ModulePresetList* l = list(rig);
            return !l || !l->getSharedDatabase() || (l->getDatabase(1) && l->isDatabaseIdle());
        };
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(kBound)) {
            ModulePresetList* l = list(rig);
            if (!l || !l->getSharedDatabase()) return;
            l->getSharedDatabase()->waitForScan();
            if (rig.host->pumpUntil(ready, 2.0)) return;
            l->updateFolderList();
        }
        ADD_FAILURE() << "the preset lists were still scanning after " << kBound << " s";
    }
    // The install a receiver runs, to its end.
    bool finishInstall(Rig& rig) {
        return pumpUntil(rig, [&] { return vm(rig)->getDropReceiver() == nullptr; });
    }
    static vec2 centre(OX_ViewControl* c) {
        const OX_Rect& r = *c->getRect();
        return vec2{r.x + r.w / 2, r.y + r.h / 2};
    }
    // Where the folder tree shows the row of that database path, once the
    // tree has stopped changing: the lists take a scan's folders on the
    // editor's ticks, so on a loaded machine rows still move for a while
    // after the scan is over.
    std::optional<vec2> folderRow(Rig& rig, const std::string& path) {
        settle(rig, 0.1);
        std::optional<vec2> row = folderRowNow(rig, path);
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(kBound)) {
            settle(rig, 0.3);
            const std::optional<vec2> now = folderRowNow(rig, path);
            if (now.has_value() == row.has_value() && (!now || (now->x == row->x && now->y == row->y))) break;
            row = now;
        }
        return row;
    }
    std::optional<vec2> folderRowNow(Rig& rig, const std::string& path) {
        auto* view = control<OX_View_PresetManager>(rig, "_PresetManagerView");
        if (!view || !list(rig)) return std::nullopt;
        const auto rows = list(rig)->collectDisplayedFolders(false);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].folder->getDBPath() == path) {
                const OX_Rect& r = *view->getRect();
                return vec2{r.x + 60, r.y + (static_cast<float>(i) - view->getFirstRow()) * 16 + 8};
            }
        return std::nullopt;
    }
};

// The product's editor with its preset list, on the factory presets.
struct ProductEditor {
    clap_test::FactoryMachine machine;
    clap_test::FreshUser user;
    Rig rig;
    ProductEditor() { clap_test::activate(rig); }
};

// "Install Soundset..." asks the portal on the session bus, parented to the
// host's window; the editor keeps ticking while the chooser is open, and the
// file the portal answers with is installed by the install worker.
TEST_F(X11Desktop, InstallSoundsetAsksThePortalAndInstallsTheAnsweredSetWhileTheEditorRuns) {
    if (platform::os::findExecutable("dbus-daemon").empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    desktop_test::PrivateSessionBus bus;
    std::string why;
    ASSERT_TRUE(bus.start(why)) << why;
    desktop_test::StandInPortal portal;
    ASSERT_TRUE(portal.start(why)) << why;
    ProductEditor ed;
    const std::string downloads = std::string(std::getenv("HOME")) + "/Downloads";
    fs::create_directories(downloads);
    const std::string set = soundSet("Chosen", {{"Presets/Velorin/Chosen/Warm.vxp", presetText("Warm")}});
    ASSERT_NO_FATAL_FAILURE(embed(ed.rig));
    finishScan(ed.rig);
    ASSERT_NE(list(ed.rig), nullptr);

    OX_ArchiveReceiver::selectAndInstallSoundset(vm(ed.rig));
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return portal.calls.size() == 1; }));
    const desktop_test::StandInPortal::Call& call = portal.calls[0];
    char parentName[32];
    std::snprintf(parentName, sizeof parentName, "x11:%lx", parent);
    EXPECT_EQ(call.parent, parentName) << "the host's top-level window";
    EXPECT_EQ(call.title, "Select zka Soundset");
    EXPECT_EQ(call.folder, downloads + std::string(1, '\0'));
    ASSERT_EQ(call.filters.size(), 1u);
    EXPECT_EQ(call.filters[0].globs, (std::vector<std::string>{"*.zka-soundset", "*.ZKA-SOUNDSET"}));

    // The chooser is open: the editor's timer goes on ticking.
    const uint64_t ticks = vm(ed.rig)->getTickCount();
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return vm(ed.rig)->getTickCount() >= ticks + 10; }));
    EXPECT_EQ(vm(ed.rig)->getDropReceiver(), nullptr) << "nothing is installed before the answer";

    portal.respond(0, url(set));
    // The answer starts the install. A set this small can be installed, and
    // its receiver gone, between two of the loop's looks on a loaded
    // machine: the receiver or the set's receipt shows that it started.
    ASSERT_TRUE(pumpUntil(ed.rig, [&] {
        return vm(ed.rig)->getDropReceiver() != nullptr || OX_FileArchive::readReceipt("z-ka", "Velorin", "Chosen");
    }));
    ASSERT_TRUE(finishInstall(ed.rig));
    EXPECT_EQ(readFile(ed.user.userPresets() + "/Chosen/Warm.vxp"), presetText("Warm"));
    EXPECT_TRUE(OX_FileArchive::readReceipt("z-ka", "Velorin", "Chosen"));

    // A chooser still open when the editor closes is closed through the portal.
    // (The lists rescan after an install and refuse another meanwhile.)
    finishScan(ed.rig);
    OX_ArchiveReceiver::selectAndInstallSoundset(vm(ed.rig));
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return portal.calls.size() == 2; }));
    destroy(ed.rig);
    EXPECT_TRUE(pumpUntil(ed.rig, [&] { return portal.closed.size() == 1; }));
    EXPECT_EQ(portal.closed, std::vector<std::string>{portal.calls[1].handle});
}

// A file manager drags a sound set over the editor: status accepts, the
// drop installs it, XdndFinished says it was taken; an incompatible set is
// refused at every position and by the drop.
TEST_F(X11Desktop, ASoundSetDroppedFromAnotherProgramIsInstalled) {
    ProductEditor ed;
    ASSERT_NO_FATAL_FAILURE(embed(ed.rig));
    finishScan(ed.rig);
    const Window editor = editorWindow();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, editor, XInternAtom(display, "XdndAware", False), 0, 1, False, XA_ATOM,
                                 &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(*reinterpret_cast<long*>(data), 5) << "XDND version 5";
    XFree(data);

    const std::string set = soundSet("Dropped", {{"Presets/Velorin/Dropped/Cold.vxp", presetText("Cold")}});
    const std::string wrong = soundSet("Elsewhere", {{"Presets/Strion2/x.vxp", "x"}}, "Strion2");
    Peer source(display, 0, 0, 10, 10, false);
    for (const bool compatible : {false, true}) {
        SCOPED_TRACE(compatible);
        source.messages.clear();
        source.offer(url(compatible ? set : wrong) + "\r\n");
        source.send(editor, "XdndEnter", 5L << 24, static_cast<long>(source.atom("text/uri-list")));
        for (const auto& [x, y] : {std::pair{400, 300}, std::pair{900, 600}}) {
            const size_t before = source.count("XdndStatus");
            source.send(editor, "XdndPosition", 0, (x << 16) | y, CurrentTime,
                        static_cast<long>(source.atom("XdndActionCopy")));
            // The answer to the first position waits for the list.
            ASSERT_TRUE(pumpUntil(ed.rig, [&] {
                const XClientMessageEvent* s = source.last("XdndStatus");
                return source.count("XdndStatus") > before && s && (s->data.l[1] & 1) == (compatible ? 1 : 0);
            }, &source));
            EXPECT_EQ(source.last("XdndStatus")->data.l[4],
                      compatible ? static_cast<long>(source.atom("XdndActionCopy")) : 0);
        }
        source.send(editor, "XdndDrop", 0, CurrentTime);
        ASSERT_TRUE(pumpUntil(ed.rig, [&] { return source.count("XdndFinished") == 1; }, &source));
        EXPECT_EQ(source.last("XdndFinished")->data.l[1] & 1, compatible ? 1 : 0);
    }
    ASSERT_TRUE(finishInstall(ed.rig));
    EXPECT_EQ(readFile(ed.user.userPresets() + "/Dropped/Cold.vxp"), presetText("Cold"));
    EXPECT_FALSE(fs::exists(ed.user.userPresets() + "/Elsewhere"));
    EXPECT_TRUE(fs::exists(set)) << "the dragged file stays where it was";
    destroy(ed.rig);
}

// Presets dropped from a file manager: refused over a knob, taken by a
// folder of the browser's tree, where they land; lists no file manager
// sends are refused or left out, and nothing is written outside the folder.
TEST_F(X11Desktop, PresetsDroppedOnTheBrowsersFolderLandThereAndHostileListsAreRefused) {
    ProductEditor ed;
    ASSERT_NO_FATAL_FAILURE(embed(ed.rig));
    finishScan(ed.rig);
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return control(ed.rig, "PresetsButton") != nullptr; }));
    const vec2 button = centre(control(ed.rig, "PresetsButton"));
    click(ed.rig, static_cast<int>(button.x), static_cast<int>(button.y));
    std::optional<vec2> user;
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return (user = folderRow(ed.rig, "/User")).has_value(); }));
    OX_ViewControl* knob = control(ed.rig, "Osc1Tune");
    ASSERT_NE(knob, nullptr);
    const vec2 onKnob = centre(knob);
    ASSERT_FALSE(user->x == onKnob.x && user->y == onKnob.y);

    const std::string outside = velorin::test::makeTempDir("outside");
    writeFile(outside + "/Bright Lead.vxp", presetText("Bright"));
    fs::create_directories(outside + "/sub");
    writeFile(outside + "/escape.vxp", presetText("Escape"));
    // The editor's own settings, written on a later tick, are not the drop's.
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return !vm(ed.rig)->hasUnsavedPreferences(); }));
    const std::set<std::string> userBefore = filesBelow(ed.user.home);
    const std::set<std::string> outsideBefore = filesBelow(outside);

    Peer source(display, 0, 0, 10, 10, false);
    const Window editor = editorWindow();
    // Over `at`, the status the editor answers (the accept bit).
    const auto positionAt = [&](vec2 at) {
        const size_t before = source.count("XdndStatus");
        source.send(editor, "XdndPosition", 0, (static_cast<long>(at.x) << 16) | static_cast<long>(at.y), CurrentTime,
                    static_cast<long>(source.atom("XdndActionCopy")));
        pumpUntil(ed.rig, [&] { return source.count("XdndStatus") > before; }, &source);
        // The list may still be on its way: the status that follows it counts.
        settle(ed.rig, 0.05);
        source.service();
        return source.last("XdndStatus")->data.l[1] & 1;
    };
    const auto dropList = [&](const std::string& list, bool expectTaken) {
        source.messages.clear();
        source.offer(list);
        source.send(editor, "XdndEnter", 5L << 24, static_cast<long>(source.atom("text/uri-list")));
        positionAt(onKnob);
        EXPECT_EQ(positionAt(onKnob), 0) << "a knob takes no presets";
        EXPECT_EQ(positionAt(*user), expectTaken ? 1 : 0);
        source.send(editor, "XdndDrop", 0, CurrentTime);
        EXPECT_TRUE(pumpUntil(ed.rig, [&] { return source.count("XdndFinished") == 1; }, &source));
        EXPECT_EQ(source.last("XdndFinished")->data.l[1] & 1, expectTaken ? 1 : 0);
        settle(ed.rig, 0.2);
    };

    // Lists no file manager sends: nothing usable in them.
    std::string many;
    for (int i = 0; i < 10000; ++i) many += url(outside + "/Bright Lead.vxp") + "\r\n";
    const std::string hostile = "http://example.invalid/Bright%20Lead.vxp\r\n"
                                "file://" + outside + "/sub/../escape.vxp\r\n"
                                "file://" + outside + "/%FF%FE.vxp\r\n"
                                "file://" + outside + "/a%0A..%2Fb.vxp\r\n"
                                "file://elsewhere" + outside + "/escape.vxp\r\n" +
                                url(outside + "/missing.vxp") + "\r\n";
    {
        SCOPED_TRACE("10,000 entries");
        dropList(many, false);
    }
    {
        SCOPED_TRACE("hostile entries");
        dropList(hostile, false);
    }
    EXPECT_EQ(filesBelow(ed.user.home), userBefore) << "nothing was written";

    // A good preset among them lands in the folder, and only it.
    {
        SCOPED_TRACE("one good entry");
        dropList(hostile + url(outside + "/Bright Lead.vxp") + "\r\n", true);
    }
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return fs::exists(ed.user.userPresets() + "/Bright Lead.vxp"); }));
    EXPECT_EQ(readFile(ed.user.userPresets() + "/Bright Lead.vxp"), presetText("Bright"));
    std::set<std::string> added;
    for (const std::string& f : filesBelow(ed.user.home))
        if (!userBefore.count(f) && f.find("Audio/Presets/z-ka/Velorin/") == 0 && f.size() > 4 &&
            f.substr(f.size() - 4) == ".vxp")
            added.insert(f);
    EXPECT_EQ(added, std::set<std::string>{"Audio/Presets/z-ka/Velorin/Bright Lead.vxp"});
    EXPECT_EQ(filesBelow(outside), outsideBefore) << "the source files are left as they were";
    destroy(ed.rig);
}

// A preset dragged out of the browser's list onto another program's window
// that takes drops: it hears enter and positions, the drop hands it the
// preset's URI, and the file there is whole.
TEST_F(X11Desktop, APresetDraggedOutOfTheBrowserReachesAnotherProgramsWindowWhole) {
    ProductEditor ed;
    ASSERT_NO_FATAL_FAILURE(embed(ed.rig));
    finishScan(ed.rig);
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return control(ed.rig, "PresetsButton") != nullptr; }));
    const vec2 button = centre(control(ed.rig, "PresetsButton"));
    click(ed.rig, static_cast<int>(button.x), static_cast<int>(button.y));
    std::optional<vec2> local;
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return (local = folderRow(ed.rig, "/Local")).has_value(); }));
    click(ed.rig, static_cast<int>(local->x), static_cast<int>(local->y));
    auto* rows = control<OX_View_PresetSelector>(ed.rig, "_PresetSelectorView");
    ASSERT_NE(rows, nullptr);
    std::optional<vec2> row;
    std::string name;
    ASSERT_TRUE(pumpUntil(ed.rig, [&] {
        const OX_Rect area = *rows->getRect();
        for (float y = area.y + 4; y < area.y + area.h && !row; y += 8)
            if (const PresetListItem* item = rows->presetAtPoint({area.x + 20, y})) {
                row = vec2{area.x + 20, y};
                name = item->getFilePath();
            }
        return row.has_value();
    })) << "a preset row is shown";
    ASSERT_TRUE(fs::exists(name));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ed.rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI)->get_size(ed.rig.host->plugin(), &width, &height));
    Peer target(display, static_cast<int>(width) + 20, 300, 200, 200, true);
    target.takeDrops();
    const int toX = static_cast<int>(width) + 100, toY = 400;

    XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(row->x), static_cast<int>(row->y),
                         CurrentTime);
    settle(ed.rig, 0.05);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    // A drag starts after a quarter second and ten pixels.
    settle(ed.rig, 0.35);
    constexpr int kSteps = 24;
    for (int i = 1; i <= kSteps; ++i) {
        XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(row->x) + (toX - static_cast<int>(row->x)) * i / kSteps,
                             static_cast<int>(row->y) + (toY - static_cast<int>(row->y)) * i / kSteps, CurrentTime);
        XFlush(display);
        pumpUntil(ed.rig, [] { return true; }, &target);
        settle(ed.rig, 0.03);
        target.service();
    }
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return target.count("XdndPosition") > 0; }, &target))
        << "the window under the pointer hears the drag";
    EXPECT_EQ(target.count("XdndEnter"), 1u);
    ASSERT_FALSE(target.enterTypes.empty());
    EXPECT_EQ(target.enterTypes[0], "text/uri-list");
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return target.received.has_value(); }, &target));
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        size_t at = 0;
        const std::string& list = *target.received;
        while (at < list.size()) {
            size_t end = list.find('\n', at);
            if (end == std::string::npos) end = list.size();
            std::string line = list.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) out.push_back(line);
            at = end + 1;
        }
        return out;
    }();
    ASSERT_EQ(lines.size(), 1u) << *target.received;
    const std::optional<std::string> path = platform::os::pathFromURL(lines[0]);
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path).filename(), fs::path(name).filename());
    EXPECT_EQ(readFile(*path), readFile(name)) << "the file there is whole";
    EXPECT_EQ(target.count("XdndLeave"), 0u);
    settle(ed.rig, 0.1);
    EXPECT_FALSE(ed.rig.plugin->getEditorView()->isSystemDragActive());
    destroy(ed.rig);
}

// A cursor drawn from a skin graphic is the server's cursor over the
// editor, as an ARGB image of the editor's scale with its hot spot.
TEST_F(X11Desktop, ASkinCursorIsAnARGBCursorAtScales1And2) {
    int event = 0, error = 0;
    ASSERT_TRUE(XFixesQueryExtension(display, &event, &error));
    clap_test::MachineFolder machine;
    ASSERT_TRUE(velorin::test::installKnobScript());
    // A 6 x 4 point picture: opaque red with two blue columns on the right.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 6, 4);
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            unsigned char* p = pixels + y * stride + x * 4;
            p[0] = x >= 4 ? 0 : 255, p[1] = 0, p[2] = x >= 4 ? 255 : 0, p[3] = 255;  // R,G,B,A
        }
    cairo_surface_mark_dirty(surface);
    OX_CairoGraphic graphic(surface, "Pen");
    std::unique_ptr<OX_Cursor> cursor(OX_Cursor::create("Skin.Pen", &graphic, vec2{2, 1}, vec2{0, 0}, false));

    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        Rig rig;
        ASSERT_NO_FATAL_FAILURE(embed(rig, scale));
        XTestFakeMotionEvent(display, DefaultScreen(display), 30, 30, CurrentTime);
        settle(rig, 0.1);
        vm(rig)->setCursor(cursor.get());
        XFixesCursorImage* image = nullptr;
        ASSERT_TRUE(pumpUntil(rig, [&] {
            if (image) XFree(image);
            image = XFixesGetCursorImage(display);
            return image && image->width == 6 * scale;
        }));
        EXPECT_EQ(image->height, 4 * scale);
        EXPECT_EQ(image->xhot, 2 * scale);
        EXPECT_EQ(image->yhot, 1 * scale);
        const auto at = [&](int x, int y) { return static_cast<uint32_t>(image->pixels[y * image->width + x]); };
        EXPECT_EQ(at(scale, scale), 0xffff0000u) << "red, opaque";
        EXPECT_EQ(at(9 * scale / 2, scale), 0xff0000ffu) << "the blue columns";
        XFree(image);
        // A system cursor is a font cursor again: no longer this picture.
        vm(rig)->setCursor(nullptr);
        ASSERT_TRUE(pumpUntil(rig, [&] {
            XFixesCursorImage* now = XFixesGetCursorImage(display);
            const bool other = now && now->width != 6 * scale;
            if (now) XFree(now);
            return other;
        }));
        destroy(rig);
        XDestroyWindow(display, parent);
        parent = 0;
    }
}


// Another program on the same display, on a connection of its own: a window
// that counts the clicks it gets, can try to take the pointer and the focus.
struct Bystander {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    int clicks = 0;
    Bystander(int x, int y) {
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, 100, 100, 0,
                                     BlackPixel(display, screen), WhitePixel(display, screen));
        XSelectInput(display, window, ButtonPressMask);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~Bystander() { XCloseDisplay(display); }
    void service() {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == ButtonPress) ++clicks;
        }
    }
    bool canGrabPointer() {
        const int result = XGrabPointer(display, window, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                        None, CurrentTime);
        if (result == GrabSuccess) XUngrabPointer(display, CurrentTime);
        XSync(display, False);
        return result == GrabSuccess;
    }
    void takeFocus() {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
};

// Environment variables set for one test.
struct ScopedEnv {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
    }
};

// How long one callback may hold the host's loop. The optimised tree, which
// runs these programs too, holds the frame-time bound. The sanitizer trees
// run the same code several times slower and, with other test programs
// beside them on a loaded machine, saw single callbacks of 0.7 s (7-10 ms
// alone): there the bound catches what it is for, a popup that holds the
// loop for as long as it is open (seconds in these tests), not a frame time.
#if VELORIN_ASAN || VELORIN_TSAN
constexpr double kStallBound = 1.5;
#else
constexpr double kStallBound = 0.05;
#endif

// The "?" button's menu and the message box a timer of the run loop raises
// (no file chooser can be shown): both leave the host's loop running, the
// box leaves the desktop's pointer to other programs, the menu gives the
// pointer back when another program takes the focus, and the choice and
// the answer are carried out when they come.
TEST_F(X11Desktop, AMenuAndAMessageBoxNeverHoldTheHostsLoopNorTheDesktopsPointer) {
    ScopedEnv env;
    env.set("PATH", velorin::test::makeTempDir("no-choosers"));
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velorin-no-bus");
    ProductEditor ed;
    ASSERT_NO_FATAL_FAILURE(embed(ed.rig));
    finishScan(ed.rig);
    settle(ed.rig, 0.5);
    claphost::Host& host = *ed.rig.host;
    host.setStallThreshold(kStallBound);
    host.resetTimings();
    Bystander other(1700, 1050);  // beside the editor (1600 x 978)
    OX_ViewControl* help = control(ed.rig, "HelpButton");
    ASSERT_NE(help, nullptr);
    const vec2 at = centre(help);
    const auto keyPress = [&](const char* name) {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        settle(ed.rig, 0.1);
    };
    // Timer callbacks the host made meanwhile: its loop ran.
    const auto loopRuns = [&](double seconds) {
        const int32_t before = host.timerFires.load();
        settle(ed.rig, seconds);
        return host.timerFires.load() - before;
    };

    click(ed.rig, static_cast<int>(at.x), static_cast<int>(at.y));
    ASSERT_TRUE(pumpUntil(ed.rig, [] { return platform::x11::modal::isParked(); })) << "the menu is open";
    EXPECT_GE(loopRuns(1.0), 20) << "the host's loop runs on while the menu is open";
    EXPECT_FALSE(other.canGrabPointer()) << "the open menu holds the pointer";
    other.takeFocus();
    ASSERT_TRUE(pumpUntil(ed.rig, [] { return !platform::x11::modal::isParked(); }))
        << "another program took the focus: the menu ends";
    EXPECT_TRUE(other.canGrabPointer()) << "and gives the pointer back";

    // Again, and its last entry through the keys: "Install Soundset...".
    click(ed.rig, static_cast<int>(at.x), static_cast<int>(at.y));
    ASSERT_TRUE(pumpUntil(ed.rig, [] { return platform::x11::modal::isParked(); }));
    keyPress("Up");
    keyPress("Return");
    // No chooser exists: the box saying so opens from the run loop.
    Window box = 0;
    ASSERT_TRUE(pumpUntil(ed.rig, [&] {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, editorWindow(), &root, &up, &children, &count) && count > 0) box = children[0];
        if (children) XFree(children);
        return box != 0 && platform::x11::modal::isParked();
    })) << "the box is a window inside the editor's";
    EXPECT_GE(loopRuns(1.0), 20) << "the host's loop runs on while the box is open";
    EXPECT_TRUE(other.canGrabPointer()) << "the box takes no grab";
    XTestFakeMotionEvent(display, DefaultScreen(display), 1750, 1100, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(pumpUntil(ed.rig, [&] {
        other.service();
        return other.clicks == 1;
    })) << "another program gets its clicks while the box is open";
    // The editor's window kept the keyboard: Return answers the box.
    keyPress("Return");
    ASSERT_TRUE(pumpUntil(ed.rig, [] { return !platform::x11::modal::isParked(); })) << "answered";
    settle(ed.rig, 0.3);

    // A knob's menu, dismissed: resting on the knob shows its value again,
    // no click needed (the menu took the release of the press).
    OX_ViewControl* knob = control(ed.rig, "Osc1Fine");
    ASSERT_NE(knob, nullptr);
    const vec2 k = centre(knob);
    XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(k.x), static_cast<int>(k.y), CurrentTime);
    settle(ed.rig, 0.05);
    XTestFakeButtonEvent(display, 3, True, CurrentTime);
    XFlush(display);  // the fake press leaves this connection's buffer
    ASSERT_TRUE(pumpUntil(ed.rig, [] { return platform::x11::modal::isParked(); })) << "the knob's menu is open";
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    settle(ed.rig, 0.05);
    keyPress("Escape");
    ASSERT_TRUE(pumpUntil(ed.rig, [] { return !platform::x11::modal::isParked(); }));
    vm(ed.rig)->hideValueReadout();
    XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(k.x) + 2, static_cast<int>(k.y) + 1,
                         CurrentTime);
    XFlush(display);
    EXPECT_TRUE(pumpUntil(ed.rig, [&] { return vm(ed.rig)->getValueReadoutControl() == knob; }))
        << "the knob's value shows where the pointer rests";
    for (const claphost::Host::Stall& stall : host.stalls())
        ADD_FAILURE() << stall.what << " held the host's loop " << stall.seconds * 1000.0 << " ms";
    // The figure a host's own stall report would give for the whole run.
    std::printf("longest callback with menus and a box open: %.1f ms (%s) of %llu\n",
                host.longestCallback().seconds * 1000.0, host.longestCallback().what.c_str(),
                static_cast<unsigned long long>(host.callbacksTimed()));
    destroy(ed.rig);
}

// Two instances in one host process, each editor in a top-level of its
// own. A message box of the first waits for its user: the second editor
// meanwhile ticks, paints and takes a click (its own menu opens and
// closes), while the first instance's work stays parked and its timers
// wait; the first box's answer resumes the first instance where it asked.
// Wide enough for two editors side by side.
class X11TwoEditors : public X11Desktop {
protected:
    X11TwoEditors() : X11Desktop("3400x1200x24") {}
};

TEST_F(X11TwoEditors, AnInstanceWaitingForItsBoxLeavesAnotherInstancesEditorWorking) {
    clap_test::FactoryMachine machine;
    clap_test::FreshUser user;
    Rig rigA, rigB;
    clap_test::activate(rigA);
    clap_test::activate(rigB);
    std::vector<Window> tops;
    // Side by side on the wide screen this fixture's display has.
    const auto embedAt = [&](Rig& rig, int x) {
        Window top = 0;
        openInTopLevel(rig, x, 1.0, &top);
        if (top) tops.push_back(top);
    };
    // The host serves both instances' timers and descriptors in turn.
    const auto pumpBoth = [&](const std::function<bool()>& done, double seconds) {
        return pumpTwo(rigA, rigB, done, seconds);
    };
    const auto settleBoth = [&](double seconds) { pumpBoth([] { return false; }, seconds); };
    ASSERT_NO_FATAL_FAILURE(embedAt(rigA, 0));
    ASSERT_NO_FATAL_FAILURE(embedAt(rigB, 1700));
    ASSERT_TRUE(pumpBoth([&] { return editorIn(tops[0]) && editorIn(tops[1]); }, kBound));
    // The editors' first scans and paints are over before the loop is timed.
    finishScan(rigA);
    finishScan(rigB);
    settleBoth(1.0);
    for (Rig* rig : {&rigA, &rigB}) {
        rig->host->setStallThreshold(kStallBound);
        rig->host->resetTimings();
    }
    const void* const instanceA = rigA.plugin;
    const void* const instanceB = rigB.plugin;
    const auto keyPress = [&](const char* name) {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        settleBoth(0.1);
    };

    // A's work asks a box from its run-loop work, as an install's error does.
    std::vector<std::string> order;
    int answer = -2;
    {
        platform::runloop::OwnerScope owner(instanceA);
        platform::runloop::RunLoop::main()->perform([&, alerts = vm(rigA)->getAlertPresenter()] {
            order.push_back("A asks");
            answer = alerts->present(platform::x11::Alert{"Velorin", "Waiting for its user", {"OK"}, 0});
            order.push_back("A resumes with " + std::to_string(answer));
        });
    }
    ASSERT_TRUE(pumpBoth([&] { return platform::x11::modal::isParked(instanceA); }, kBound));
    EXPECT_EQ(order, std::vector<std::string>{"A asks"});
    EXPECT_FALSE(platform::x11::modal::isParked(instanceB));

    // B's editor ticks (slowly when it idles) while A's waits behind its box.
    const uint64_t ticksA = vm(rigA)->getTickCount(), ticksB = vm(rigB)->getTickCount();
    EXPECT_TRUE(pumpBoth([&] { return vm(rigB)->getTickCount() >= ticksB + 3; }, kBound)) << "B's editor ticks";
    settleBoth(0.3);
    EXPECT_EQ(vm(rigA)->getTickCount(), ticksA) << "A's work waits for its box";

    // B paints what the pointer asks: resting on a knob shows its value.
    OX_ViewControl* knob = control(rigB, "Osc1Fine");
    ASSERT_NE(knob, nullptr);
    const vec2 k = centre(knob);
    const Window editorB = editorIn(tops[1]);
    XWindowAttributes sizeB{};
    ASSERT_TRUE(XGetWindowAttributes(display, editorB, &sizeB));
    const auto pictureB = [&] {
        XImage* image = XGetImage(display, editorB, 0, 0, static_cast<unsigned>(sizeB.width),
                                  static_cast<unsigned>(sizeB.height), AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        if (!image) return pixels;
        for (int y = 0; y < image->height; y += 2)
            for (int x = 0; x < image->width; x += 2) pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    };
    vm(rigB)->hideValueReadout();
    settleBoth(0.2);
    const std::vector<unsigned long> before = pictureB();
    XTestFakeMotionEvent(display, DefaultScreen(display), 1700 + static_cast<int>(k.x), static_cast<int>(k.y),
                         CurrentTime);
    EXPECT_TRUE(pumpBoth([&] { return vm(rigB)->getValueReadoutControl() == knob; }, kBound))
        << "B's editor takes the pointer's motion";
    EXPECT_TRUE(pumpBoth([&] { return pictureB() != before; }, kBound)) << "and paints its window";

    // A click on B's "?" opens B's menu (B parks too); Escape closes it.
    OX_ViewControl* help = control(rigB, "HelpButton");
    ASSERT_NE(help, nullptr);
    const vec2 at = centre(help);
    XTestFakeMotionEvent(display, DefaultScreen(display), 1700 + static_cast<int>(at.x), static_cast<int>(at.y),
                         CurrentTime);
    settleBoth(0.03);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    settleBoth(0.03);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    ASSERT_TRUE(pumpBoth([&] { return platform::x11::modal::isParked(instanceB); }, kBound))
        << "B's editor takes the click: its menu is open";
    keyPress("Escape");
    ASSERT_TRUE(pumpBoth([&] { return !platform::x11::modal::isParked(instanceB); }, kBound));
    EXPECT_TRUE(platform::x11::modal::isParked(instanceA)) << "A's box still waits";
    EXPECT_EQ(order, std::vector<std::string>{"A asks"});

    // A's box answered: A goes on from where it asked, and ticks again.
    XSetInputFocus(display, editorIn(tops[0]), RevertToParent, CurrentTime);
    keyPress("Return");
    ASSERT_TRUE(pumpBoth([&] { return !platform::x11::modal::isParked(instanceA); }, kBound));
    EXPECT_EQ(order, (std::vector<std::string>{"A asks", "A resumes with 0"}));
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(pumpBoth([&] { return vm(rigA)->getTickCount() > ticksA; }, kBound)) << "A ticks again";

    expectNoStalls(rigA, rigB);
    for (Rig* rig : {&rigB, &rigA}) destroy(*rig);
    for (Window top : tops) XDestroyWindow(display, top);
}

// Two instances' editors side by side in one host window (a slot window
// each, as a host lays out its plug-ins). Each editor's knob menu opens
// while the other instance's box waits, and its answer ends that menu
// only: the box stays up and then answers its own work. A menu holds the
// pointer: a press in the other editor ends it and opens nothing there.
TEST_F(X11TwoEditors, MenusOfTwoEditorsInOneHostWindowAnswerTheirOwnInstance) {
    clap_test::FactoryMachine machine;
    clap_test::FreshUser user;
    Rig rigA, rigB;
    Rig* const rigs[2] = {&rigA, &rigB};
    const int screen = DefaultScreen(display);
    parent = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 3400, 1100, 0,
                                 BlackPixel(display, screen), WhitePixel(display, screen));
    Window slots[2] = {};
    for (int i = 0; i < 2; ++i) {
        slots[i] = XCreateSimpleWindow(display, parent, i * 1700, 0, 1700, 1100, 0, BlackPixel(display, screen),
                                       WhitePixel(display, screen));
        XMapWindow(display, slots[i]);
    }
    XMapWindow(display, parent);
    XSync(display, False);
    for (int i = 0; i < 2; ++i) {
        clap_test::activate(*rigs[i]);
        const auto* gui = rigs[i]->ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        const clap_plugin_t* p = rigs[i]->host->plugin();
        ASSERT_TRUE(gui->set_scale(p, 1.0));
        ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = slots[i];
        ASSERT_TRUE(gui->set_parent(p, &window));
        ASSERT_TRUE(gui->show(p));
    }
    const auto pumpBoth = [&](const std::function<bool()>& done, double seconds) {
        return pumpTwo(rigA, rigB, done, seconds);
    };
    const auto settleBoth = [&](double seconds) { pumpBoth([] { return false; }, seconds); };
    ASSERT_TRUE(pumpBoth([&] { return editorIn(slots[0]) && editorIn(slots[1]); }, kBound));
    finishScan(rigA);
    finishScan(rigB);
    settleBoth(1.0);
    for (Rig* rig : rigs) {
        rig->host->setStallThreshold(kStallBound);
        rig->host->resetTimings();
    }
    const void* const instances[2] = {rigA.plugin, rigB.plugin};
    const auto parked = [&](int i) { return platform::x11::modal::isParked(instances[i]); };
    const auto key = [&](const char* name) {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        settleBoth(0.1);
    };
    // A right-click on the knob of editor i: its menu opens.
    const auto knobMenu = [&](int i) {
        OX_ViewControl* knob = control(*rigs[i], "Osc1Fine");
        ASSERT_NE(knob, nullptr);
        const vec2 k = centre(knob);
        XTestFakeMotionEvent(display, screen, i * 1700 + static_cast<int>(k.x), static_cast<int>(k.y), CurrentTime);
        settleBoth(0.05);
        XTestFakeButtonEvent(display, 3, True, CurrentTime);
        settleBoth(0.05);
        XTestFakeButtonEvent(display, 3, False, CurrentTime);
        settleBoth(0.05);
    };

    int answers[2] = {-2, -2};  // outlive the rounds: a box left waiting is answered as the editor goes
    for (const int boxOf : {0, 1}) {
        const int menuOf = 1 - boxOf;
        SCOPED_TRACE(std::string(boxOf == 0 ? "A" : "B") + "'s box, the other's menu");
        int& answer = answers[boxOf];
        {
            platform::runloop::OwnerScope owner(instances[boxOf]);
            platform::runloop::RunLoop::main()->perform([&answer, alerts = vm(*rigs[boxOf])->getAlertPresenter()] {
                answer = alerts->present(platform::x11::Alert{"Velorin", "Waiting for its user", {"OK"}, 0});
            });
        }
        // Only the asker's calls run meanwhile, so its own work is what parks.
        ASSERT_TRUE(rigs[boxOf]->host->pumpUntil([&] { return parked(boxOf); }, kBound));
        ASSERT_NO_FATAL_FAILURE(knobMenu(menuOf));
        ASSERT_TRUE(pumpBoth([&] { return parked(menuOf); }, kBound)) << "the other editor's menu is open";
        key("Escape");
        EXPECT_TRUE(pumpBoth([&] { return !parked(menuOf); }, kBound)) << "its menu's answer resumes its own work";
        EXPECT_TRUE(parked(boxOf)) << "the box still waits";
        EXPECT_EQ(answer, -2);
        XSetInputFocus(display, editorIn(slots[boxOf]), RevertToParent, CurrentTime);
        key("Return");
        EXPECT_TRUE(pumpBoth([&] { return !parked(boxOf); }, kBound));
        EXPECT_EQ(answer, 0) << "the box answers the work that asked it";
    }

    // A's menu up, and a press in B's editor: A's menu ends, B's opens not.
    ASSERT_NO_FATAL_FAILURE(knobMenu(0));
    ASSERT_TRUE(pumpBoth([&] { return parked(0); }, kBound));
    ASSERT_NO_FATAL_FAILURE(knobMenu(1));
    EXPECT_TRUE(pumpBoth([&] { return !parked(0); }, kBound)) << "the press outside ends A's menu";
    settleBoth(0.3);
    EXPECT_FALSE(parked(1)) << "the press went to A's menu, not to B's editor";
    ASSERT_NO_FATAL_FAILURE(knobMenu(1));
    EXPECT_TRUE(pumpBoth([&] { return parked(1); }, kBound)) << "B's own click opens its menu";
    key("Escape");
    EXPECT_TRUE(pumpBoth([&] { return !platform::x11::modal::isParked(); }, kBound));

    expectNoStalls(rigA, rigB);
    for (Rig* rig : rigs) destroy(*rig);
}

// Two instances' editors, each in a top-level of its own, with the host's
// loop serving the two instances in either order; helpers for what a user
// does in either editor and what the tests look for on the screen.
class X11TwoTopLevels : public X11TwoEditors {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(X11TwoEditors::SetUp());
        if (IsSkipped()) return;
        machine = std::make_unique<clap_test::FactoryMachine>();
        user = std::make_unique<clap_test::FreshUser>();
        for (auto& rig : owned) rig = std::make_unique<Rig>();
        for (int i = 0; i < 2; ++i) {
            rigs[i] = owned[i].get();
            instances[i] = rigs[i]->plugin;
        }
        for (int i = 0; i < 2; ++i) {
            clap_test::activate(*rigs[i]);
            ASSERT_NO_FATAL_FAILURE(openInTopLevel(*rigs[i], i * kOffset, 1.0, &tops[i]));
        }
        ASSERT_TRUE(pumpBoth([&] { return editorIn(tops[0]) && editorIn(tops[1]); }, kBound));
        // The editors' first scans and paints are over before the loop is timed.
        for (Rig* rig : rigs) finishScan(*rig);
        settleBoth(1.0);
        for (Rig* rig : rigs) {
            rig->host->setStallThreshold(kStallBound);
            rig->host->resetTimings();
        }
    }
    void TearDown() override {
        for (Rig* rig : rigs)
            if (rig)
                for (const std::string& violation : rig->host->violations()) ADD_FAILURE() << violation;
        // The instances go before their windows and the display.
        for (auto& rig : owned) rig.reset();
        for (Window top : tops)
            if (top && display) XDestroyWindow(display, top);
        user.reset();
        machine.reset();
        X11TwoEditors::TearDown();
    }

    // The host serves both instances in turn, instance `first` first.
    bool pumpBoth(const std::function<bool()>& done, double seconds) {
        return pumpTwo(*rigs[first], *rigs[1 - first], done, seconds);
    }
    void settleBoth(double seconds) { pumpBoth([] { return false; }, seconds); }
    bool parked(int i) const { return platform::x11::modal::isParked(instances[i]); }
    Window editorOf(int i) { return editorIn(tops[i]); }

    // The boxes shown in editor i's window, bottom to top.
    std::vector<Window> boxesIn(int i) {
        XSync(display, False);
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> shown;
        if (XQueryTree(display, editorOf(i), &root, &up, &children, &count)) shown.assign(children, children + count);
        if (children) XFree(children);
        return shown;
    }
    // A click on button `index` of the box on top in editor i's window.
    void clickBoxButton(int i, size_t index) {
        const std::vector<Window> shown = boxesIn(i);
        ASSERT_FALSE(shown.empty());
        auto* alerts = dynamic_cast<OX_X11AlertPresenter*>(vm(*rigs[i])->getAlertPresenter());
        ASSERT_NE(alerts, nullptr);
        ASSERT_GT(alerts->getButtonRects().size(), index);
        const OX_Rect b = alerts->getButtonRects()[index];
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, shown.back(), DefaultRootWindow(display), static_cast<int>(b.x + b.w / 2),
                              static_cast<int>(b.y + b.h / 2), &x, &y, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        settleBoth(0.03);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        settleBoth(0.03);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }
    // Where control `name` of editor i is on the screen.
    std::optional<vec2> onScreen(int i, const char* name) {
        OX_ViewControl* c = control(*rigs[i], name);
        if (!c) return std::nullopt;
        const vec2 at = centre(c);
        return vec2{at.x + static_cast<float>(i * kOffset), at.y};
    }
    // A drag up from (x, y) by the server's pointer, a step at a time.
    void dragUp(int x, int y, int pixels) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        settleBoth(0.03);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        settleBoth(0.03);
        for (int dy = 10; dy <= pixels; dy += 10) {
            XTestFakeMotionEvent(display, DefaultScreen(display), x, y - dy, CurrentTime);
            settleBoth(0.03);
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        settleBoth(0.05);
    }
    void chord(const char* modifier, const char* key) {
        const KeyCode m = XKeysymToKeycode(display, XStringToKeysym(modifier));
        const KeyCode k = XKeysymToKeycode(display, XStringToKeysym(key));
        ASSERT_NE(m, 0);
        ASSERT_NE(k, 0);
        XTestFakeKeyEvent(display, m, True, CurrentTime);
        XTestFakeKeyEvent(display, k, True, CurrentTime);
        XTestFakeKeyEvent(display, k, False, CurrentTime);
        XTestFakeKeyEvent(display, m, False, CurrentTime);
        XFlush(display);
    }
    // Every parameter's value as the host reads it after a flush.
    static std::vector<double> values(Rig& rig) {
        const auto* params = rig.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
        std::vector<double> out;
        if (!params) return out;
        rig.host->flushParams(claphost::EventList());
        const clap_plugin_t* p = rig.host->plugin();
        for (uint32_t i = 0; i < params->count(p); ++i) {
            clap_param_info_t info{};
            double value = 0.0;
            out.push_back(params->get_info(p, i, &info) && params->get_value(p, info.id, &value) ? value : -1e300);
        }
        return out;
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

    // Editor i works while the other instance's work waits: its timer
    // ticks, a drag on its knob turns one of its parameters and repaints
    // its window, Ctrl+Z typed there takes the turn back, and a block and a
    // descriptor's source it queued on the shared run loop run. The waiting
    // instance's parameters stay, its ticks and its own queued block wait.
    void expectEditorWorks(int i) {
        const int other = 1 - i;
        ASSERT_TRUE(parked(other));
        const uint64_t ticks = vm(*rigs[i])->getTickCount(), otherTicks = vm(*rigs[other])->getTickCount();
        EXPECT_TRUE(pumpBoth([&] { return vm(*rigs[i])->getTickCount() >= ticks + 3; }, kBound)) << "its timer fires";

        // Work queued on the shared loop by each instance (from a worker
        // thread, as a preset scan's end or a load's result comes).
        bool ownBlock = false;
        otherBlock = std::make_shared<bool>(false);
        int reads = 0;
        int fds[2] = {-1, -1};
        ASSERT_EQ(::pipe(fds), 0);
        std::shared_ptr<platform::runloop::FileDescriptorSource> source;
        {
            platform::runloop::OwnerScope owner(instances[i]);
            source = platform::runloop::FileDescriptorSource::create(
                fds[0], platform::runloop::FileDescriptorSource::kRead,
                [&reads](platform::runloop::FileDescriptorSource& s, short) {
                    char c = 0;
                    if (::read(s.fd(), &c, 1) == 1) ++reads;
                });
            platform::runloop::RunLoop::main()->addSource(source);
        }
        std::thread worker([&] {
            {
                platform::runloop::OwnerScope owner(instances[other]);
                platform::runloop::RunLoop::main()->perform([flag = otherBlock] { *flag = true; });
            }
            platform::runloop::OwnerScope owner(instances[i]);
            platform::runloop::RunLoop::main()->perform([&ownBlock] { ownBlock = true; });
            const char c = 'x';
            EXPECT_EQ(::write(fds[1], &c, 1), 1);
        });
        worker.join();
        EXPECT_TRUE(pumpBoth([&] { return ownBlock && reads == 1; }, kBound))
            << "its block ran: " << ownBlock << ", its source read " << reads;
        EXPECT_FALSE(*otherBlock) << "the waiting instance's block runs only once its work goes on";
        source->invalidate();
        ::close(fds[0]);
        ::close(fds[1]);

        // A drag on its knob, then Ctrl+Z.
        const std::optional<vec2> knob = onScreen(i, "Osc1Fine");
        ASSERT_TRUE(knob);
        const std::vector<double> before = values(*rigs[i]), otherBefore = values(*rigs[other]);
        vm(*rigs[i])->hideValueReadout();
        settleBoth(0.2);
        const std::vector<unsigned long> shown = picture(i);
        dragUp(static_cast<int>(knob->x), static_cast<int>(knob->y), 40);
        std::vector<double> turned = before;
        EXPECT_TRUE(pumpBoth([&] { return (turned = values(*rigs[i])) != before; }, kBound))
            << "the drag turned none of its parameters";
        EXPECT_TRUE(pumpBoth([&] { return picture(i) != shown; }, kBound)) << "and its window shows nothing new";
        // The gesture's undo step closes on the editor's ticks after the release.
        settleBoth(0.3);
        ASSERT_NO_FATAL_FAILURE(chord("Control_L", "z"));
        EXPECT_TRUE(pumpBoth([&] { return values(*rigs[i]) == before; }, kBound)) << "Ctrl+Z took the turn back";
        EXPECT_EQ(values(*rigs[other]), otherBefore) << "the waiting instance's parameters moved";
        EXPECT_EQ(vm(*rigs[other])->getTickCount(), otherTicks) << "the waiting instance's editor ticked";
        EXPECT_TRUE(parked(other));
    }

    // The block the waiting instance queued in expectEditorWorks: it runs
    // once that instance's work goes on.
    std::shared_ptr<bool> otherBlock = std::make_shared<bool>(false);
    static constexpr int kOffset = 1700;  // the second top-level's x
    std::unique_ptr<clap_test::FactoryMachine> machine;
    std::unique_ptr<clap_test::FreshUser> user;
    std::unique_ptr<Rig> owned[2];
    Rig* rigs[2] = {nullptr, nullptr};
    const void* instances[2] = {nullptr, nullptr};
    Window tops[2] = {0, 0};
    int first = 0;  // the instance the host serves first
};

// A's save over a preset of the same name waits in A's window for its
// "File already exists" box, once with the host calling A first and once B
// first. Meanwhile B's editor works in full (see expectEditorWorks) and A's
// stays as it was; the box answered, A's save goes on with that answer.
TEST_F(X11TwoTopLevels, WhileOneEditorsOverwriteBoxWaitsTheOtherWorksWhicheverInstanceTheHostCallsFirst) {
    Rig& rigA = *rigs[0];
    Rig& rigB = *rigs[1];
    ModulePresetList* presets = list(rigA);
    ASSERT_NE(presets, nullptr);
    ASSERT_TRUE(presets->savePatch("Twice", false, true, nullptr));
    settleBoth(0.3);
    // The saved file and its backups, wherever the save folder is.
    const auto twice = [&] {
        std::set<std::string> found;
        for (const std::string& root : {user->home, machine->machine.root})
            for (const std::string& file : filesBelow(root))
                if (fs::path(file).filename().string().rfind("Twice.", 0) == 0) found.insert(file);
        return found;
    };
    ASSERT_EQ(twice().size(), 1u);

    struct Round {
        int first;
        size_t button;  // "Overwrite", "Cancel", "Backup and Save"
        bool written;
        size_t files;
    };
    for (const Round round : {Round{1, 2, true, 2}, Round{0, 1, false, 2}}) {
        first = round.first;
        SCOPED_TRACE(std::string(first == 0 ? "A" : "B") + " called first");
        auto result = std::make_shared<std::optional<bool>>();
        {
            platform::runloop::OwnerScope owner(instances[0]);
            platform::runloop::RunLoop::main()->perform(
                [result, presets] { *result = presets->savePatch("Twice", false, true, nullptr); });
        }
        ASSERT_TRUE(pumpBoth([&] { return parked(0) && boxesIn(0).size() == 1; }, kBound))
            << "A's box is up in A's window and A's work waits (B's waits: " << parked(1) << ")";
        EXPECT_FALSE(parked(1)) << "B's editor waits for A's box";
        EXPECT_TRUE(boxesIn(1).empty());
        // The loop is timed while the box waits: a save's own work on the
        // editor's ticks (its lists taking the new file in) is not timed.
        for (Rig* rig : rigs) rig->host->resetTimings();
        ASSERT_NO_FATAL_FAILURE(expectEditorWorks(1));
        expectNoStalls(rigA, rigB);
        EXPECT_FALSE(result->has_value()) << "A's save went on without an answer";

        ASSERT_NO_FATAL_FAILURE(clickBoxButton(0, round.button));
        ASSERT_TRUE(pumpBoth([&] { return result->has_value(); }, kBound)) << "A's save goes on";
        EXPECT_EQ(**result, round.written) << "with the answer its box was given";
        EXPECT_FALSE(platform::x11::modal::isParked());
        EXPECT_TRUE(pumpBoth([&] { return *otherBlock; }, kBound)) << "A's queued block runs after its answer";
        EXPECT_TRUE(pumpBoth([&] { return boxesIn(0).empty(); }, kBound));
        EXPECT_EQ(twice().size(), round.files) << "\"Backup and Save\" keeps the old file beside";
        const uint64_t ticksA = vm(rigA)->getTickCount();
        EXPECT_TRUE(pumpBoth([&] { return vm(rigA)->getTickCount() > ticksA; }, kBound)) << "A ticks again";
    }
}

// Both editors raise a box of their own, in their own windows, and the user
// answers them in either order: each answer resumes the work that asked,
// and the other box stays up and its work waits. Then A's box waits and the
// host destroys A (its editor still open): A's work ends before destroy
// returns, and B's editor works on, its own box and menu included.
TEST_F(X11TwoTopLevels, TwoEditorsBoxesAnswerInEitherOrderAndADestroyedInstanceLeavesTheOtherWorking) {
    Rig& rigA = *rigs[0];
    Rig& rigB = *rigs[1];
    auto order = std::make_shared<std::vector<std::string>>();
    const auto ask = [&](int i) {
        const std::string name = i == 0 ? "A" : "B";
        platform::runloop::OwnerScope owner(instances[i]);
        platform::runloop::RunLoop::main()->perform([order, name, alerts = vm(*rigs[i])->getAlertPresenter()] {
            const int answer = alerts->present(platform::x11::Alert{"Velorin", name + " waits", {"Yes", "No"}, 0});
            order->push_back(name + " resumes with " + std::to_string(answer));
        });
    };
    const std::string names[2] = {"A", "B"};
    for (const int answeredFirst : {0, 1}) {
        // The host calls the instance whose box is answered last first.
        first = 1 - answeredFirst;
        const int other = 1 - answeredFirst;
        SCOPED_TRACE(names[answeredFirst] + "'s box answered first");
        order->clear();
        ask(0);
        ask(1);
        ASSERT_TRUE(pumpBoth([&] { return parked(0) && parked(1) && boxesIn(0).size() == 1 && boxesIn(1).size() == 1; },
                             kBound))
            << "each instance's work waits for its own box, shown in its own window (A's waits: " << parked(0)
            << ", B's: " << parked(1) << ")";
        ASSERT_NO_FATAL_FAILURE(clickBoxButton(answeredFirst, 1));
        EXPECT_TRUE(pumpBoth([&] { return !order->empty(); }, kBound));
        settleBoth(0.3);
        EXPECT_EQ(*order, std::vector<std::string>{names[answeredFirst] + " resumes with 1"});
        EXPECT_TRUE(parked(other)) << "the other box was not answered";
        EXPECT_TRUE(pumpBoth([&] { return boxesIn(answeredFirst).empty(); }, kBound));
        EXPECT_EQ(boxesIn(other).size(), 1u) << "the other box stays up";
        const uint64_t ticks = vm(*rigs[answeredFirst])->getTickCount();
        EXPECT_TRUE(pumpBoth([&] { return vm(*rigs[answeredFirst])->getTickCount() >= ticks + 3; }, kBound))
            << "the answered editor ticks again while the other box waits";
        // Return, typed into the other editor, takes its box's default.
        XSetInputFocus(display, editorOf(other), RevertToParent, CurrentTime);
        const KeyCode ret = XKeysymToKeycode(display, XStringToKeysym("Return"));
        XTestFakeKeyEvent(display, ret, True, CurrentTime);
        XTestFakeKeyEvent(display, ret, False, CurrentTime);
        EXPECT_TRUE(pumpBoth([&] { return order->size() == 2; }, kBound));
        EXPECT_EQ(*order, (std::vector<std::string>{names[answeredFirst] + " resumes with 1",
                                                    names[other] + " resumes with 0"}));
        EXPECT_FALSE(platform::x11::modal::isParked());
        EXPECT_TRUE(pumpBoth([&] { return boxesIn(0).empty() && boxesIn(1).empty(); }, kBound));
    }

    // A's box waits, B's editor works, and the host destroys A.
    first = 1;
    order->clear();
    ask(0);
    ASSERT_TRUE(pumpBoth([&] { return parked(0) && boxesIn(0).size() == 1; }, kBound));
    for (Rig* rig : rigs) rig->host->resetTimings();  // timed while the box waits
    ASSERT_NO_FATAL_FAILURE(expectEditorWorks(1));
    expectNoStalls(rigA, rigB);
    rigA.host->destroy();
    EXPECT_EQ(*order, std::vector<std::string>{"A resumes with -1"}) << "A's work ended before destroy returned";
    EXPECT_FALSE(platform::x11::modal::isParked());
    const uint64_t ticksB = vm(rigB)->getTickCount();
    EXPECT_TRUE(rigB.host->pumpUntil([&] { return vm(rigB)->getTickCount() >= ticksB + 3; }, kBound))
        << "B's editor ticks";
    // B's own box, answered with the pointer.
    ask(1);
    ASSERT_TRUE(rigB.host->pumpUntil([&] { return parked(1) && boxesIn(1).size() == 1; }, kBound));
    auto* alerts = dynamic_cast<OX_X11AlertPresenter*>(vm(rigB)->getAlertPresenter());
    ASSERT_NE(alerts, nullptr);
    ASSERT_EQ(alerts->getButtonRects().size(), 2u);
    {
        const OX_Rect no = alerts->getButtonRects()[1];
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, boxesIn(1).back(), DefaultRootWindow(display), static_cast<int>(no.x + no.w / 2),
                              static_cast<int>(no.y + no.h / 2), &x, &y, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        settle(rigB, 0.03);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        settle(rigB, 0.03);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }
    EXPECT_TRUE(rigB.host->pumpUntil([&] { return order->size() == 2; }, kBound));
    EXPECT_EQ(*order, (std::vector<std::string>{"A resumes with -1", "B resumes with 1"}));
    EXPECT_FALSE(platform::x11::modal::isParked());
}

// A host destroys an instance whose work waits for a message box, without
// closing an editor first: the work goes on to its end, as dismissed, before
// destroy returns and while the instance still stands, and what its frames
// hold is freed. The first instance has no editor, so its box went to the
// other's open window; that box closes, and the other editor works on. Then
// the other instance is destroyed with its own box open in its own editor.
TEST_F(X11Desktop, DestroyingAnInstanceWhoseWorkWaitsForABoxFinishesThatWorkFirst) {
    clap_test::FactoryMachine machine;
    clap_test::FreshUser user;
    Rig rigA, rigB;
    ASSERT_NO_FATAL_FAILURE(onlySecondShowsItsEditor(rigA, rigB));
    const void* const instanceA = rigA.plugin;
    const void* const instanceB = rigB.plugin;
    const auto boxesIn = [&] { return boxesInEditor().size(); };
    ASSERT_EQ(boxesIn(), 0u);

    // Each instance's run-loop work asks a box where no editor is at hand
    // (as an install's error does), holding something while it waits.
    std::vector<std::string> order;
    const auto token = std::make_shared<int>(0);
    const auto ask = [&](const void* instance, const std::string& name) {
        platform::runloop::OwnerScope owner(instance);
        platform::runloop::RunLoop::main()->perform([&order, name, token] {
            const std::shared_ptr<int> held = token;
            order.push_back(name + " asks");
            platform::x11::AlertPresenter* alerts = platform::x11::currentAlertPresenter();
            const int answer = alerts ? alerts->present(platform::x11::Alert{"Velorin", "Waiting", {"OK"}, 0}) : -3;
            order.push_back(name + " resumes with " + std::to_string(answer));
        });
    };

    // A's box opens in B's window (the one open); only A's calls run, so
    // A's own work is what parks.
    ask(instanceA, "A");
    ASSERT_TRUE(pumpUntil(rigA, [&] { return platform::x11::modal::isParked(instanceA); }));
    // The editor's requests reach the server on a connection of its own: a
    // box's window comes and goes a little after the call that asked.
    EXPECT_TRUE(pumpUntil(rigA, [&] { return boxesIn() == 1u; })) << "A's box is shown in B's window";
    EXPECT_GT(token.use_count(), 1);

    rigA.host->destroy();
    EXPECT_EQ(order, (std::vector<std::string>{"A asks", "A resumes with -1"}))
        << "A's work ended before destroy returned";
    EXPECT_EQ(token.use_count(), 1) << "what its frames held is freed";
    EXPECT_FALSE(platform::x11::modal::isParked());
    EXPECT_TRUE(pumpUntil(rigB, [&] { return boxesIn() == 0u; })) << "A's box left B's window";
    const uint64_t ticksB = vm(rigB)->getTickCount();
    EXPECT_TRUE(pumpUntil(rigB, [&] { return vm(rigB)->getTickCount() >= ticksB + 3; })) << "B's editor ticks";

    // B's own box in its own editor, and the host destroys B without
    // destroying its editor first.
    ask(instanceB, "B");
    ASSERT_TRUE(pumpUntil(rigB, [&] { return platform::x11::modal::isParked(instanceB); }));
    EXPECT_TRUE(pumpUntil(rigB, [&] { return boxesIn() == 1u; }));
    rigB.host->destroy();
    EXPECT_EQ(order, (std::vector<std::string>{"A asks", "A resumes with -1", "B asks", "B resumes with -1"}));
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(platform::x11::modal::isParked());
    for (Rig* rig : {&rigA, &rigB})
        for (const std::string& violation : rig->host->violations()) ADD_FAILURE() << violation;
}

// Two instances' boxes wait in one window (the first instance has no editor
// of its own) and the host closes that editor: both works go on before the
// call returns, the second also when the first throws as it goes on (what
// it throws is logged: the host's call that closes the window, and the
// window's destructor, have nobody to hand it to); none is left waiting on
// a box that is gone, and the first instance's later calls run its work
// again.
TEST_F(X11Desktop, ClosingAWindowWithTwoInstancesBoxesResumesBothWorks) {
    clap_test::FactoryMachine machine;
    clap_test::FreshUser user;
    Rig rigA, rigB;
    ASSERT_NO_FATAL_FAILURE(onlySecondShowsItsEditor(rigA, rigB));
    const void* const instanceA = rigA.plugin;
    const void* const instanceB = rigB.plugin;
    std::vector<std::string> order;
    const auto ask = [&](const void* instance, const std::string& name, bool throws) {
        platform::runloop::OwnerScope owner(instance);
        platform::runloop::RunLoop::main()->perform([&order, name, throws] {
            platform::x11::AlertPresenter* alerts = platform::x11::currentAlertPresenter();
            const int answer = alerts ? alerts->present(platform::x11::Alert{"Velorin", "Waiting", {"OK"}, 0}) : -3;
            order.push_back(name + " resumes with " + std::to_string(answer));
            if (throws) throw std::runtime_error(name + " fails after its box");
        });
    };
    // A's box is the window's first: its work goes on first.
    ask(instanceA, "A", true);
    ASSERT_TRUE(pumpUntil(rigA, [&] { return platform::x11::modal::isParked(instanceA); }));
    ask(instanceB, "B", false);
    ASSERT_TRUE(pumpUntil(rigB, [&] { return platform::x11::modal::isParked(instanceB); }));

    EXPECT_NO_THROW(destroy(rigB));
    EXPECT_FALSE(platform::x11::modal::isParked(instanceA));
    EXPECT_FALSE(platform::x11::modal::isParked(instanceB));
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::string>{"A resumes with -1", "B resumes with -1"}));
    ASSERT_FALSE(platform::x11::modal::isParked()) << "a work still waits on a box that is gone";

    // A's own work runs again on its calls.
    bool ran = false;
    {
        platform::runloop::OwnerScope owner(instanceA);
        platform::runloop::RunLoop::main()->perform([&] { ran = true; });
    }
    EXPECT_TRUE(pumpUntil(rigA, [&] { return ran; }));
}

// Two instances' boxes wait in one window (the first instance has no editor
// of its own, so its box opens in the other's), either over the other. Each
// box's answer goes to the work that asked it, and to that work only: the
// box answered by the pointer resumes its own work with its button, the
// other box stays up and takes the keys; an instance destroyed with its box
// open takes only its own box away.
TEST_F(X11Desktop, EachOfTwoInstancesBoxesInOneWindowAnswersTheWorkThatAskedIt) {
    clap_test::FactoryMachine machine;
    clap_test::FreshUser user;
    Rig rigA, rigB;
    ASSERT_NO_FATAL_FAILURE(onlySecondShowsItsEditor(rigA, rigB));
    const void* const instanceA = rigA.plugin;
    const void* const instanceB = rigB.plugin;
    auto* alerts = dynamic_cast<OX_X11AlertPresenter*>(vm(rigB)->getAlertPresenter());
    ASSERT_NE(alerts, nullptr);
    std::vector<std::string> order;
    const auto ask = [&](const void* instance, const std::string& name) {
        platform::runloop::OwnerScope owner(instance);
        platform::runloop::RunLoop::main()->perform([&order, name] {
            platform::x11::AlertPresenter* alerts = platform::x11::currentAlertPresenter();
            const int answer =
                alerts ? alerts->present(platform::x11::Alert{"Velorin", name + " waits", {"Yes", "No"}, 0}) : -3;
            order.push_back(name + " resumes with " + std::to_string(answer));
        });
    };
    // The host serves both instances' timers and descriptors in turn.
    const auto pumpBoth = [&](const std::function<bool()>& done) { return pumpTwo(rigA, rigB, done, kBound); };
    const auto settleBoth = [&](double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        pumpBoth([&] { return std::chrono::steady_clock::now() >= end; });
    };
    // The boxes in the editor's window, bottom to top.
    const auto boxes = [&] { return boxesInEditor(); };
    // The server takes the editor's requests on a connection of its own:
    // a box's window comes and goes a little after the call that asked.
    const auto boxesBecome = [&](size_t count) {
        return pumpBoth([&] { return boxes().size() == count; });
    };
    // A click on the "No" button of the topmost box.
    const auto clickNo = [&] {
        const std::vector<Window> shown = boxes();
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(alerts->getButtonRects().size(), 2u);
        const OX_Rect no = alerts->getButtonRects()[1];
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, shown.back(), DefaultRootWindow(display), static_cast<int>(no.x + no.w / 2),
                              static_cast<int>(no.y + no.h / 2), &x, &y, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        settleBoth(0.03);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        settleBoth(0.03);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    };
    const std::map<std::string, const void*> instances{{"A", instanceA}, {"B", instanceB}};
    const std::map<std::string, Rig*> rigs{{"A", &rigA}, {"B", &rigB}};
    // `under` asks first, `over` then: its box opens over the other. Only
    // the asker's calls run meanwhile, so its own work is what parks.
    const auto bothAsk = [&](const std::string& under, const std::string& over) {
        for (const std::string& name : {under, over}) {
            ask(instances.at(name), name);
            ASSERT_TRUE(pumpUntil(*rigs.at(name), [&] { return platform::x11::modal::isParked(instances.at(name)); }));
        }
        ASSERT_TRUE(boxesBecome(2));
    };

    // Whichever instance's work parked first, the box answered is the one
    // whose work goes on.
    for (const auto& [under, over] : {std::pair<std::string, std::string>{"A", "B"}, {"B", "A"}}) {
        SCOPED_TRACE(over + "'s box over " + under + "'s");
        order.clear();
        ASSERT_NO_FATAL_FAILURE(bothAsk(under, over));
        // The box on top answered with the pointer: its work goes on with "No".
        ASSERT_NO_FATAL_FAILURE(clickNo());
        EXPECT_TRUE(pumpBoth([&] { return !order.empty(); }));
        settleBoth(0.3);
        EXPECT_EQ(order, std::vector<std::string>{over + " resumes with 1"})
            << "the answer reaches the work that asked";
        EXPECT_FALSE(platform::x11::modal::isParked(instances.at(over)));
        EXPECT_TRUE(platform::x11::modal::isParked(instances.at(under))) << "its box was not answered";
        EXPECT_TRUE(boxesBecome(1)) << "the other box stays up";
        // The keys reach the other box: Return takes its default.
        XSetInputFocus(display, editorWindow(), RevertToParent, CurrentTime);
        const KeyCode ret = XKeysymToKeycode(display, XStringToKeysym("Return"));
        XTestFakeKeyEvent(display, ret, True, CurrentTime);
        XTestFakeKeyEvent(display, ret, False, CurrentTime);
        EXPECT_TRUE(pumpBoth([&] { return order.size() == 2; }));
        EXPECT_EQ(order, (std::vector<std::string>{over + " resumes with 1", under + " resumes with 0"}));
        ASSERT_FALSE(platform::x11::modal::isParked());
        EXPECT_TRUE(boxesBecome(0));
    }

    // Both wait again and the host destroys A: A's box goes, B's stays and
    // takes the pointer.
    order.clear();
    ASSERT_NO_FATAL_FAILURE(bothAsk("B", "A"));
    rigA.host->destroy();
    EXPECT_EQ(order, std::vector<std::string>{"A resumes with -1"});
    EXPECT_TRUE(platform::x11::modal::isParked(instanceB));
    EXPECT_TRUE(boxesBecome(1)) << "B's box stays up";
    ASSERT_NO_FATAL_FAILURE(clickNo());
    EXPECT_TRUE(pumpBoth([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"A resumes with -1", "B resumes with 1"}));
    EXPECT_FALSE(platform::x11::modal::isParked());
    EXPECT_TRUE(boxesBecome(0));
    for (Rig* rig : {&rigA, &rigB})
        for (const std::string& violation : rig->host->violations()) ADD_FAILURE() << violation;
}

// Two instances in one process: the first's work waits for its box, the
// second rests with its editor closed, inactive (nothing looks in on it) and
// then active (its slow beat does). What a worker thread leaves for the
// resting one on the shared run loop runs as its own host serves it, within
// a few beats and with the box still up, even when the waiting instance's
// host is called first: the parked call takes only its own wake-up, not
// the other's.
TEST_F(X11Desktop, ARestingInstancesWorkRunsWhileAnotherWaitsForItsBox) {
    clap_test::FactoryMachine machine;
    clap_test::FreshUser user;
    Rig rigA, rigB;
    clap_test::activate(rigA);
    ASSERT_NO_FATAL_FAILURE(embed(rigA));
    finishScan(rigA);
    settle(rigA, 0.5);
    const void* const instanceA = rigA.plugin;
    const void* const instanceB = rigB.plugin;
    int answer = -2;
    {
        platform::runloop::OwnerScope owner(instanceA);
        platform::runloop::RunLoop::main()->perform([&answer, alerts = vm(rigA)->getAlertPresenter()] {
            answer = alerts->present(platform::x11::Alert{"Velorin", "Waiting for its user", {"OK"}, 0});
        });
    }
    ASSERT_TRUE(pumpUntil(rigA, [&] { return platform::x11::modal::isParked(instanceA); }));
    for (Rig* rig : {&rigA, &rigB}) {
        rig->host->setStallThreshold(kStallBound);
        rig->host->resetTimings();
    }
    // The host serves both instances in turn, the waiting one first.
    const auto pumpBoth = [&](const std::function<bool()>& done, double seconds) {
        return pumpTwo(rigA, rigB, done, seconds);
    };
    // A few beats: the sanitizer trees on a loaded machine are slow to run
    // a call, never this slow to make one.
    constexpr double kBeats = 10.0 * OX_CLAP_Plugin::kRestPeriodMs / 1000.0;
    bool ran[2] = {false, false};  // outlive the rounds: a work left over runs once A is answered
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "B active, on its beat" : "B inactive");
        if (active) {
            ASSERT_TRUE(rigB.host->activate(48000, 1, 256));
        }
        ASSERT_TRUE(pumpBoth([&] { return rigB.plugin->isResting(); }, kBound)) << "B rests";
        bool* const done = &ran[active];
        std::thread worker([&] {
            platform::runloop::OwnerScope owner(instanceB);
            platform::runloop::RunLoop::main()->perform([done] { *done = true; });
        });
        worker.join();
        rigA.host->pumpOnce();
        EXPECT_TRUE(pumpBoth([&] { return *done; }, kBeats)) << "B's work waits for A's box";
        EXPECT_TRUE(platform::x11::modal::isParked(instanceA));
    }

    XSetInputFocus(display, editorWindow(), RevertToParent, CurrentTime);
    const KeyCode ret = XKeysymToKeycode(display, XStringToKeysym("Return"));
    XTestFakeKeyEvent(display, ret, True, CurrentTime);
    XTestFakeKeyEvent(display, ret, False, CurrentTime);
    EXPECT_TRUE(pumpBoth([&] { return !platform::x11::modal::isParked(instanceA); }, kBound));
    EXPECT_EQ(answer, 0);
    expectNoStalls(rigA, rigB);
    destroy(rigA);
}

// A host may walk its timers while it calls them (one corrupted its heap
// when the timer it was calling went away inside the call): the editor's own
// host timer goes when the editor is left alone and comes back with input,
// never from inside on_timer.
TEST_F(X11Desktop, AnIdleEditorsTimerComesAndGoesOutsideOnTimer) {
    ProductEditor ed;
    ASSERT_NO_FATAL_FAILURE(embed(ed.rig));
    finishScan(ed.rig);
    claphost::Host& host = *ed.rig.host;
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return !ed.rig.plugin->isGuiTimerRegistered(); }))
        << "an editor left alone lets its timer go";
    OX_ViewControl* help = control(ed.rig, "HelpButton");
    ASSERT_NE(help, nullptr);
    const vec2 at = centre(help);
    XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(at.x), static_cast<int>(at.y), CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return ed.rig.plugin->isGuiTimerRegistered(); }))
        << "input brings it back";
    EXPECT_EQ(host.timerChangesInOnTimer.load(), 0) << "no timer came or went inside on_timer";
    destroy(ed.rig);
}

// A drag source that behaves as GTK's: it looks at the top-level window
// under the pointer only (its XdndProxy, then XdndAware), never into the
// windows inside it. Dropping a set that way installs it; the host's window
// leads to the editor only while the editor is shown.
TEST_F(X11Desktop, ASetDraggedFromASourceThatLooksAtTopLevelsOnlyInstalls) {
    ProductEditor ed;
    ASSERT_NO_FATAL_FAILURE(embed(ed.rig));
    finishScan(ed.rig);
    Peer source(display, 0, 0, 10, 10, false);
    const auto readWindow = [&](Window w, const char* name) -> Window {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window out = 0;
        if (XGetWindowProperty(display, w, source.atom(name), 0, 1, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32 && count == 1)
            out = static_cast<Window>(*reinterpret_cast<long*>(data));
        if (data) XFree(data);
        return out;
    };
    // The top-level under (400, 300), as GTK finds it: the root's child.
    const auto find = [&](Window& top, Window& destination, long& version) {
        int x = 0, y = 0;
        XTranslateCoordinates(display, DefaultRootWindow(display), DefaultRootWindow(display), 400, 300, &x, &y, &top);
        const Window proxy = readWindow(top, "XdndProxy");
        destination = proxy && readWindow(proxy, "XdndProxy") == proxy ? proxy : top;
        version = static_cast<long>(readWindow(destination, "XdndAware"));
    };
    Window top = 0, destination = 0;
    long version = 0;
    find(top, destination, version);
    ASSERT_EQ(top, parent);
    EXPECT_EQ(destination, editorWindow()) << "the host's window names the editor's as its proxy";
    EXPECT_EQ(version, 5);
    EXPECT_EQ(readWindow(top, "XdndAware"), 5u);

    const std::string set = soundSet("TopLevel", {{"Presets/Velorin/TopLevel/Gtk.vxp", presetText("Gtk")}});
    source.offer(url(set) + "\r\n");
    source.sendAbout(destination, top, "XdndEnter", 5L << 24, static_cast<long>(source.atom("text/uri-list")));
    source.sendAbout(destination, top, "XdndPosition", 0, (400 << 16) | 300, CurrentTime,
                     static_cast<long>(source.atom("XdndActionCopy")));
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return source.count("XdndStatus") == 1; }, &source));
    settle(ed.rig, 0.3);
    source.service();
    EXPECT_EQ(source.count("XdndStatus"), 1u) << "exactly one status for the first position";
    EXPECT_EQ(source.last("XdndStatus")->data.l[0], static_cast<long>(top)) << "named as the source knows it";
    EXPECT_EQ(source.last("XdndStatus")->data.l[1] & 1, 1) << "accepted";
    source.sendAbout(destination, top, "XdndDrop", 0, CurrentTime);
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return source.count("XdndFinished") == 1; }, &source));
    EXPECT_EQ(source.last("XdndFinished")->data.l[1] & 1, 1);
    ASSERT_TRUE(finishInstall(ed.rig));
    EXPECT_EQ(readFile(ed.user.userPresets() + "/TopLevel/Gtk.vxp"), presetText("Gtk"));

    // Hidden, the host's window is its own again; shown, it leads back.
    // The editor writes these properties through its own connection: the
    // server takes them in its own time after the call returns, so a
    // source (this test) sees them once they have arrived, not at once.
    const auto becomes = [&](const char* name, Window want) {
        pumpUntil(ed.rig, [&] { return readWindow(top, name) == want; }, &source);
        return readWindow(top, name);
    };
    const auto* gui = ed.rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_TRUE(gui->hide(ed.rig.host->plugin()));
    EXPECT_EQ(becomes("XdndAware", 0), 0u);
    EXPECT_EQ(becomes("XdndProxy", 0), 0u);
    ASSERT_TRUE(gui->show(ed.rig.host->plugin()));
    EXPECT_EQ(becomes("XdndProxy", editorWindow()), editorWindow());
    destroy(ed.rig);
    const auto settled = [&](const char* name) {
        for (int i = 0; i < 500 && readWindow(top, name) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return readWindow(top, name);
    };
    EXPECT_EQ(settled("XdndAware"), 0u) << "closed: nothing of the editor stays on the host's window";
    EXPECT_EQ(settled("XdndProxy"), 0u);
}


// Where the view timer's tick reaches it: one stamp registered before a
// drop's receiver and one after it time the receiver's share of each tick
// (its worker joined, the install's completion run).
struct TickStamp : OX_TimerClient {
    const TickStamp* before = nullptr;  // set on the one after the receiver
    std::chrono::steady_clock::time_point at;
    double longest = 0.0;  // seconds, the longest share behind `before`
    bool timerCallback() override {
        at = std::chrono::steady_clock::now();
        if (before) longest = std::max(longest, std::chrono::duration<double>(at - before->at).count());
        return true;
    }
};

// The end of an install a drop started: the database is brought back in
// step on the worker and the lists refresh once, so the install's end holds
// no tick of the host's loop beyond the bound.
TEST_F(X11Desktop, TheEndOfADroppedInstallNeverHoldsTheHostsLoop) {
    ProductEditor ed;
    ASSERT_NO_FATAL_FAILURE(embed(ed.rig));
    finishScan(ed.rig);
    settle(ed.rig, 0.3);
    claphost::Host& host = *ed.rig.host;
    const Window editor = editorWindow();
    std::vector<std::pair<std::string, std::string>> members;
    // A set of many folders: the database's folder cache is rebuilt with them.
    for (int i = 0; i < 600; ++i)
        members.emplace_back("Presets/Velorin/Ended/Part " + std::to_string(i / 2) + "/Patch " + std::to_string(i) +
                                 ".vxp",
                             presetText("Ended"));
    const std::string set = soundSet("Ended", members);
    TickStamp before, after;
    after.before = &before;
    vm(ed.rig)->addTimerClient(&before);
    Peer source(display, 0, 0, 10, 10, false);
    source.offer(url(set) + "\r\n");
    source.send(editor, "XdndEnter", 5L << 24, static_cast<long>(source.atom("text/uri-list")));
    source.send(editor, "XdndPosition", 0, (400 << 16) | 300, CurrentTime,
                static_cast<long>(source.atom("XdndActionCopy")));
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return source.count("XdndStatus") >= 1; }, &source));
    source.send(editor, "XdndDrop", 0, CurrentTime);
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return source.count("XdndFinished") == 1; }, &source));
    EXPECT_EQ(source.last("XdndFinished")->data.l[1] & 1, 1) << "taken";
    ASSERT_NE(vm(ed.rig)->getDropReceiver(), nullptr) << "the install runs";
    auto* receiver = dynamic_cast<OX_ArchiveReceiver*>(vm(ed.rig)->getDropReceiver());
    ASSERT_NE(receiver, nullptr);
    const std::shared_ptr<OX_DisplayInfo::Progress> progress = receiver->getProgress();
    ASSERT_NE(progress, nullptr);
    vm(ed.rig)->addTimerClient(&after);

    host.resetTimings();
    ModulePresetList* presets = list(ed.rig);
    ASSERT_NE(presets, nullptr);
    // From the worker's end on, every callback of the host's loop is timed:
    // the worker joined, the database's report, the lists' refresh and the
    // repaints they ask for.
    bool ended = false;
    ASSERT_TRUE(pumpUntil(ed.rig, [&] {
        if (!ended && progress->isDone()) {
            ended = true;
            host.resetTimings();
        }
        const PresetFolder* selected = presets->getSelectedFolder();
        return vm(ed.rig)->getDropReceiver() == nullptr && selected &&
               selected->getDBPath().find("Ended") != std::string::npos;
    })) << "the install ends and the lists show the installed set's folder";
    ASSERT_TRUE(ended);
    settle(ed.rig, 0.3);  // and what the ticks after it paint
    vm(ed.rig)->removeTimerClient(&after);
    vm(ed.rig)->removeTimerClient(&before);
#if !VELORIN_ASAN && !VELORIN_TSAN
    // The optimised tree holds the bound (it runs this program too). Under the
    // checkers the watcher's event for each of the 600 extracted files and the
    // lists' refresh run many times slower, by how much depends on the
    // machine's load (50-500 ms seen): there the install's end is checked
    // for what it does, not for its time.
    EXPECT_LT(after.longest, kStallBound) << "the install's end held a tick of the host's loop";
    EXPECT_LT(host.longestCallback().seconds, kStallBound)
        << "a callback after the install's worker ended held the host's loop: " << host.longestCallback().what;
#endif
    EXPECT_EQ(filesBelow(ed.user.userPresets() + "/Ended").size(), members.size());
    // For the record: the longest callback of the host's loop from the
    // worker's end on.
    std::printf("install's end in a tick: %.1f ms; longest host callback: %.1f ms (%s) of %llu\n",
                after.longest * 1000.0, host.longestCallback().seconds * 1000.0,
                host.longestCallback().what.c_str(), static_cast<unsigned long long>(host.callbacksTimed()));
    destroy(ed.rig);
}


// A real GTK 3 program dragging one file (gtk_drag_source.py beside this
// test), run as a child process on the test's display. Skipped where
// python3 cannot load GTK 3.
class GtkDragSource {
public:
    GtkDragSource(const std::string& file, int x, int y) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        const std::string xs = std::to_string(x), ys = std::to_string(y);
        const char* argv[] = {"/usr/bin/python3", VELORIN_GTK_DRAG_SOURCE, file.c_str(), xs.c_str(), ys.c_str(),
                              "120", nullptr};
        if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = fds[0];
        ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) | O_NONBLOCK);
    }
    ~GtkDragSource() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    bool started() const { return pid > 0; }
    // The lines it printed so far; `ended` once its output closed.
    const std::vector<std::string>& lines() {
        char buffer[256];
        ssize_t n = 0;
        while (out >= 0 && (n = ::read(out, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        if (n == 0) ended = true;
        for (size_t end = 0; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
            seen.push_back(text.substr(0, end));
        return seen;
    }
    bool ended = false;

private:
    pid_t pid = -1;
    int out = -1;
    std::string text;
    std::vector<std::string> seen;
};

// A set dragged from a real GTK program, dropped where the editor's window
// shows the screen's point (dropX, dropY): GTK finds the editor through the
// host's top-level window only; the set lands and installs. Skipped where
// python3 cannot load GTK 3.
void X11Desktop::expectDraggedFromGtkInstalls(ProductEditor& ed, int dropX, int dropY) {
    const std::string set = soundSet("FromGtk", {{"Presets/Velorin/FromGtk/Gtk.vxp", presetText("Gtk")}});
    GtkDragSource source(set, 1700, 100);  // beside the editor (1600 x 978)
    if (!source.started()) GTEST_SKIP() << "no /usr/bin/python3";
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return !source.lines().empty() || source.ended; }));
    ASSERT_FALSE(source.lines().empty()) << "the GTK program said nothing";
    if (source.lines()[0].rfind("no GTK", 0) == 0) GTEST_SKIP() << source.lines()[0];
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(source.lines()[0].c_str(), "ready %d %d", &x, &y), 2) << source.lines()[0];

    // The user's hand: press on the GTK window, pull past GTK's threshold,
    // cross to the editor in steps (each lets both sides answer), release.
    const auto to = [&](int px, int py) {
        XTestFakeMotionEvent(display, DefaultScreen(display), px, py, CurrentTime);
        settle(ed.rig, 0.15);
    };
    to(x + 60, y + 60);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    settle(ed.rig, 0.15);
    for (const auto& [px, py] : std::initializer_list<std::pair<int, int>>{{x + 50, y + 70},
                                                                            {x + 30, y + 80},
                                                                            {x - 100, y + 150},
                                                                            {dropX + 400, dropY - 50},
                                                                            {dropX, dropY},
                                                                            {dropX + 2, dropY + 1}})
        to(px, py);
    settle(ed.rig, 0.3);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return source.lines().size() >= 2 || source.ended; }));
    ASSERT_GE(source.lines().size(), 2u);
    EXPECT_EQ(source.lines()[1], "dropped") << "GTK's drag ended on a target that took it";
    const std::string installed = ed.user.userPresets() + "/FromGtk/Gtk.vxp";
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return fs::exists(installed); })) << "the set installs";
    ASSERT_TRUE(finishInstall(ed.rig));
    EXPECT_EQ(readFile(installed), presetText("Gtk"));
}

TEST_F(X11Desktop, ASetDraggedFromARealGtkProgramInstalls) {
    ProductEditor ed;
    ASSERT_NO_FATAL_FAILURE(embed(ed.rig));
    finishScan(ed.rig);
    expectDraggedFromGtkInstalls(ed, 800, 400);
    destroy(ed.rig);
}

// The desktop's own window manager (openbox) on the test's display: it
// frames the host's top-level and places it, so the editor's window
// coordinates are no longer the screen's, and the window the desktop's
// programs meet at the top is the manager's frame, not the host's window.
// Skipped where openbox is not installed.
class X11UnderAWindowManager : public X11Desktop {
protected:
    void SetUp() override {
        X11Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string program = x11_test::findOnPath("openbox");
        if (program.empty()) GTEST_SKIP() << "openbox is not installed";
        // The desktop's own folders (its theme, its configuration) and a
        // home of its own: the tests' environment points the data folders at
        // private copies.
        std::vector<std::string> settings;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_", 4) != 0 && std::strncmp(*e, "HOME=", 5) != 0) settings.emplace_back(*e);
        settings.push_back("HOME=" + velorin::test::makeTempDir("window-manager"));
        settings.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
        settings.push_back("XDG_CONFIG_DIRS=/etc/xdg");
        std::vector<char*> envp;
        for (std::string& e : settings) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {program.c_str(), "--sm-disable", nullptr};
        if (posix_spawn(&manager, argv[0], &actions, nullptr, const_cast<char* const*>(argv), envp.data()) != 0)
            manager = -1;
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_GT(manager, 0) << "openbox did not start";
        // A window manager owns the screen's WM_S0 selection once it manages.
        const Atom selection = XInternAtom(display, "WM_S0", False);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kBound);
        while (XGetSelectionOwner(display, selection) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(XGetSelectionOwner(display, selection), 0u) << "openbox manages no screen";
    }
    void TearDown() override {
        if (manager > 0) {
            ::kill(manager, SIGTERM);
            ::waitpid(manager, nullptr, 0);
        }
        X11Desktop::TearDown();
    }

    // The window manager has taken the top-level: its state is set and
    // its frame holds it.
    bool framed(Window top) {
        const Atom wmState = XInternAtom(display, "WM_STATE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, top, wmState, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                           &data);
        if (data) XFree(data);
        Window root = 0, up = 0, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(display, top, &root, &up, &children, &n);
        if (children) XFree(children);
        return count > 0 && up != root;
    }
    // Pumps until the window manager framed the top-level and `also` holds;
    // fails when openbox ended meanwhile.
    void awaitFrame(Rig& rig, Window top, const std::function<bool()>& also) {
        bool ended = false;
        const bool done = rig.host->pumpUntil(
            [&] {
                if (::waitpid(manager, nullptr, WNOHANG) == manager) return ended = true;
                return framed(top) && also();
            },
            kBound);
        if (ended) manager = -1;
        ASSERT_FALSE(ended) << "openbox ended";
        ASSERT_TRUE(done) << "the window manager frames the host's window";
    }
    void topLevelShown(Rig& rig, Window top) override { awaitFrame(rig, top, [] { return true; }); }
    // As a host opens its editor window, mapping its top-level before or
    // after the editor goes in; the manager frames it and the editor shows.
    void embedManaged(Rig& rig, Map map) {
        ASSERT_NO_FATAL_FAILURE(openInTopLevel(rig, 0, 1.0, &parent, map));
        ASSERT_NO_FATAL_FAILURE(awaitFrame(rig, parent, [&] { return editorViewable(); }));
    }
    // The mapped override-redirect windows on the screen (the window
    // manager may have its own among them).
    std::vector<Window> popups() {
        XSync(display, False);
        std::vector<Window> out;
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, RootWindow(display, DefaultScreen(display)), &root, &up, &children, &count))
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes a{};
                if (XGetWindowAttributes(display, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
                    out.push_back(children[i]);
            }
        if (children) XFree(children);
        return out;
    }

    pid_t manager = -1;
};

// The "?" button's menu under a window manager: clicked where the screen
// shows the button, it opens at the pointer, and its last entry clicked
// there ("Install Soundset...": no file chooser exists, so the box saying
// so opens) is the one chosen.
TEST_F(X11UnderAWindowManager, AMenuOpensAtThePointerAndTheEntryClickedThereIsChosen) {
    ScopedEnv env;
    env.set("PATH", velorin::test::makeTempDir("no-choosers"));
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velorin-no-bus");
    ProductEditor ed;
    ASSERT_NO_FATAL_FAILURE(embedManaged(ed.rig, Map::after));
    finishScan(ed.rig);
    settle(ed.rig, 0.5);
    claphost::Host& host = *ed.rig.host;
    host.setStallThreshold(kStallBound);
    host.resetTimings();
    const vec2 origin = onScreen(editorWindow());
    EXPECT_GT(origin.y, 0) << "the frame's title bar sits above the editor";
    OX_ViewControl* help = control(ed.rig, "HelpButton");
    ASSERT_NE(help, nullptr);
    const vec2 button = centre(help);
    const int px = static_cast<int>(origin.x + button.x), py = static_cast<int>(origin.y + button.y);
    const std::vector<Window> before = popups();
    click(ed.rig, px, py);
    ASSERT_TRUE(pumpUntil(ed.rig, [] { return platform::x11::modal::isParked(); })) << "the menu is open";
    std::vector<Window> open;
    for (Window w : popups())
        if (std::find(before.begin(), before.end(), w) == before.end()) open.push_back(w);
    ASSERT_EQ(open.size(), 1u) << "one menu window";
    XWindowAttributes menu{};
    ASSERT_TRUE(XGetWindowAttributes(display, open[0], &menu));
    const int screen = DefaultScreen(display);
    // At the pointer, as far as the screen leaves room.
    EXPECT_EQ(menu.x, std::min(px, DisplayWidth(display, screen) - menu.width));
    EXPECT_EQ(menu.y, std::min(py, DisplayHeight(display, screen) - menu.height));

    // The middle of its last row (rows of 20 pixels inside a 4-pixel pad at
    // scale 1), pressed and released there.
    const int rowY = menu.y + menu.height - OX_X11MenuPresenter::kPadding - OX_X11MenuPresenter::kRowHeight / 2;
    XTestFakeMotionEvent(display, screen, menu.x + menu.width / 2, rowY, CurrentTime);
    settle(ed.rig, 0.1);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    settle(ed.rig, 0.05);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil(ed.rig, [&] { return !boxesInEditor().empty() && platform::x11::modal::isParked(); }))
        << "the entry under the pointer was chosen: its box opens in the editor's window";
    EXPECT_EQ(popups(), before) << "the menu closed";
    const KeyCode enter = XKeysymToKeycode(display, XStringToKeysym("Return"));
    XTestFakeKeyEvent(display, enter, True, CurrentTime);
    XTestFakeKeyEvent(display, enter, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil(ed.rig, [] { return !platform::x11::modal::isParked(); })) << "the box takes the keys";
    for (const claphost::Host::Stall& stall : host.stalls())
        ADD_FAILURE() << stall.what << " held the host's loop " << stall.seconds * 1000.0 << " ms";
    destroy(ed.rig);
}

// GTK under a window manager looks below the frame for the managed window
// and asks it: a set dragged from a GTK program onto the editor of a window
// the manager framed before the editor went in installs.
TEST_F(X11UnderAWindowManager, ASetDraggedFromARealGtkProgramOntoTheFramedEditorInstalls) {
    ProductEditor ed;
    ASSERT_NO_FATAL_FAILURE(embedManaged(ed.rig, Map::before));
    finishScan(ed.rig);
    const vec2 origin = onScreen(editorWindow());
    expectDraggedFromGtkInstalls(ed, static_cast<int>(origin.x) + 800, static_cast<int>(origin.y) + 400);
    destroy(ed.rig);
}

}  // namespace
}  // namespace x11_desktop
