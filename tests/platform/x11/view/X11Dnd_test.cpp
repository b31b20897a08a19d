// Drag and drop with other programs over XDND, on the stand-in display: the
// dropped list checked as outside input, the target's messages (status
// only over a receiver that takes the files, finished with the outcome) and
// the source's (enter, position, drop, the files' URIs with a promised file
// written first). The real display is the real-window tests' part.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include <memory>
#include <string>
#include <vector>

#include "FakeX11.h"
#include "HeadlessEditor.h"
#include "OX_View/OX_ViewControl.h"
#include "TestEnv.h"
#include "clipboard/OX_DragDrop.h"
#include "platform/os/FileURL.h"
#include "platform/x11/view/OX_X11PasteboardBridge.h"
#include "platform/x11/view/OX_X11SessionCore.h"
#include "platform/x11/view/X11Dnd.h"

namespace xdnd_test {
namespace {

using velorin::test::FakeConnection;
using velorin::test::Screen;
using velorin::test::trueColor24;
using platform::x11::Event;
using platform::x11::Property;
namespace M = DragOperationMask;

// Holds back stderr for as long as the object lives and throws the text away, unless NOQUIET is
// set in the environment. GoogleTest allows one stderr capture at a time, so a test that builds a
// DndEditor, which has a Quiet of its own, must not declare a second one. Both ends read the
// variable, so it has to stay the same in between.
struct Quiet {
    Quiet() { if (!std::getenv("NOQUIET")) testing::internal::CaptureStderr(); }
    ~Quiet() { if (!std::getenv("NOQUIET")) testing::internal::GetCapturedStderr(); }
};

std::string url(const std::string& path) { return platform::os::fileURLFromPath(path).absoluteString; }

// ---------------------------------------------------------------------------
// The dropped list

TEST(XdndDroppedList, OnlyExistingLocalFilesWithPlainPathsAreTaken) {
    Quiet quiet;
    const std::string dir = velorin::test::makeTempDir("dropped");
    // The space and the '#' have to be percent-escaped in a URI; a bare '#' would begin a fragment
    // and cut the path short.
    const std::string good = dir + "/My Preset #1.vxp", folder = dir + "/Set";
    velorin::test::writeFile(good, "x");
    boost::filesystem::create_directories(folder);
    ::mkfifo((dir + "/pipe.vxp").c_str(), 0600);
    // One line of a dropped list and whether it yields a path when parsed alone. The same entries
    // are then joined into one list, where repeats count as well.
    struct Case {
        const char* what;
        std::string entry;
        bool taken;
    };
    const Case cases[] = {
        {"a file, percent-escaped", "file://" + platform::os::percentEncodePath(good), true},
        {"a folder", url(folder), true},
        {"the same file again", url(good), false},
        {"localhost", "file://localhost" + platform::os::percentEncodePath(good), true},
        {"another scheme", "http://example.invalid/x.vxp", false},
        {"smb share", "smb://server/share/x.vxp", false},
        {"another machine", "file://server" + good, false},
        {"a relative path", "file:x.vxp", false},
        {"a '..' element", "file://" + dir + "/Set/../My%20Preset%20%231.vxp", false},
        {"a '.' element", "file://" + dir + "/./Set", false},
        {"an escaped '..'", "file://" + dir + "/Set/%2E%2E/x.vxp", false},
        {"invalid UTF-8", "file://" + dir + "/%FF%FE.vxp", false},
        {"an escaped line break", "file://" + dir + "/a%0Ab.vxp", false},
        {"an escaped NUL", "file://" + dir + "/a%00.vxp", false},
        {"a missing file", url(dir + "/missing.vxp"), false},
        {"a pipe", url(dir + "/pipe.vxp"), false},
        {"a path too long", "file:///" + std::string(5000, 'a'), false},
    };
    std::string list = "# a comment line\r\n";
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        list += c.entry + "\r\n";
        // Each entry is also parsed alone and without a line ending, so a wrong verdict is
        // reported under that entry's name instead of being lost in the totals.
        const OX_X11Dnd::DroppedFiles one = OX_X11Dnd::filesOfURIList(c.entry);
        if (std::string(c.what) == "the same file again") continue;  // only twice in the list
        EXPECT_EQ(one.paths.size(), c.taken ? 1u : 0u) << c.what;
    }
    const OX_X11Dnd::DroppedFiles all = OX_X11Dnd::filesOfURIList(list);
    // The "localhost" entry is taken when alone but names the same file as the first entry, so the
    // joined list still gives two paths, in the order they were listed.
    EXPECT_EQ(all.paths, (std::vector<std::string>{good, folder})) << "each file once";
    // With 17 entries and two paths taken, 15 are refused: the 13 that are bad in themselves and
    // the two repeats of the first file. The leading comment line is not counted.
    EXPECT_EQ(all.refused, std::size(cases) - 2) << "the same file twice counts as refused";
    EXPECT_FALSE(all.tooMany);

    // A list too long is refused whole, however good its entries.
    std::string huge;
    // The entries end in a bare line feed here, where the list above used CR and LF; both endings
    // occur in the lists these tests pass in.
    for (int i = 0; i < 10000; ++i) huge += url(good) + "\n";
    const OX_X11Dnd::DroppedFiles many = OX_X11Dnd::filesOfURIList(huge);
    EXPECT_TRUE(many.tooMany);
    EXPECT_TRUE(many.paths.empty());
    // The second argument lowers the limit to one entry. Two good entries then give no path at
    // all, not the first one alone.
    EXPECT_EQ(OX_X11Dnd::filesOfURIList(url(good) + "\n" + url(folder), 1).paths.size(), 0u);
}

// ---------------------------------------------------------------------------
// The editor under a drag, on the stand-in display

class Root : public OX_ViewControl {
public:
    Root(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {}
    const char* getTypeName() override { return "Root"; }
};

// Takes ".wav" files.
class SampleTarget : public OX_ViewControl, public OX_DragDrop::Receiver {
public:
    SampleTarget(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {}
    const char* getTypeName() override { return "SampleTarget"; }
    void dragEntered(OX_DragDrop::Session&) override {}
    // Hands back the untouched status when the session holds no WAV path. The operation is
    // recorded only past that check, so operations.back() is the choice made for the latest files
    // this control could take.
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override {
        OX_DragDrop::DropStatus status;
        if (!session.clipboard().getPath(OX_Clipboard::WavAudio)) return status;
        status.validItemCount = 1;
        status.text = "Load Sample";
        // Move first, when offered: an outside drag must not offer it.
        status.chooseOperation(session, OX_DragDrop::Copy | OX_DragDrop::Move, true);
        operations.push_back(status.operation);
        return status;
    }
    void dragExited(OX_DragDrop::Session&) override {}
    // Keeps the path for the test to compare. An empty string in dropped stands for no drop
    // performed, which is why the tests of refused drops check for empty.
    bool performDrop(OX_DragDrop::Session& session) override {
        dropped = session.clipboard().getPath(OX_Clipboard::WavAudio).value_or("");
        return true;
    }
    std::string dropped;
    std::vector<int> operations;
};

// Offers a drag of a file it has and of one it only promises.
class FileSource : public OX_ViewControl, public OX_Clipboard::Initiator {
public:
    FileSource(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {}
    const char* getTypeName() override { return "FileSource"; }
    // Asks for the drag at the press itself. The tests follow it with a mouseDragged 20 points to
    // the side before they expect the system drag to be active.
    bool mouseDown(const vec2* point, uint32_t) override {
        getViewMan()->startDrag(this, *point);
        return true;
    }
    // Adds the existing file first and the promised one second; the source test relies on that
    // order when it reads urls[0] and urls[1].
    void writeItems(OX_Clipboard::Clipboard& clipboard) override {
        OX_Clipboard::Item plain;
        plain.addFile(file, OX_Clipboard::ZKaPreset);
        clipboard.addItem(std::move(plain));
        OX_Clipboard::Item promised;
        promised.addPromisedFile(
            [](const OX_Clipboard::Item&, const std::string& folder) -> std::optional<std::string> {
                // The file goes into the folder the caller passes in, and its full path is
                // returned. The 100000 bytes let the test tell a complete file from one handed
                // over while still being written.
                const std::string written = folder + "/Promised Preset.vxp";
                velorin::test::writeFile(written, std::string(100000, 'p'));
                return written;
            },
            OX_Clipboard::ZKaPreset);
        promised.setUserData(OX_Clipboard::kDropName, std::string("Promised Preset.vxp"));
        clipboard.addItem(std::move(promised));
    }
    int dragOperations() override { return OX_DragDrop::Copy | OX_DragDrop::Move; }
    // Every ending is appended, so comparing the whole vector also shows that the source was told
    // exactly once.
    void dragSourceEnded(int32_t operation, vec2) override { endings.push_back(operation); }
    std::string file;
    std::vector<int32_t> endings;
};

constexpr unsigned long kWindow = 900;  // the stand-in's editor window
// Plays the drag's source in the XdndTarget tests and the window dropped on in the XdndSource
// tests.
constexpr unsigned long kOther = 600;   // another program's window

// An editor whose drag and drop object talks to a simulated screen. Tests feed events in through
// dnd->handle and read what was sent from screen.messages, screen.conversions and
// screen.properties. The screen is declared before the connection because the connection is built
// on it.
struct DndEditor : HeadlessEditor {
    Quiet quiet;
    Screen screen;
    FakeConnection connection{screen, trueColor24()};
    OX_ViewControl* root = nullptr;
    SampleTarget* graph = nullptr;
    FileSource* source = nullptr;
    std::unique_ptr<OX_X11Dnd> dnd;

    // The root covers 300 by 100 points, the receiver x 10 to 90 and the source x 110 to 190, both
    // y 10 to 90. So (50, 50) lies on the receiver, (150, 50) on the source and (250, 50) on the
    // root alone, which takes no files.
    DndEditor() : HeadlessEditor(300, 100) {
        root = new Root(vm.get(), OX_Rect{0, 0, 300, 100});
        vm->addControl(root, nullptr);
        graph = new SampleTarget(vm.get(), OX_Rect{10, 10, 80, 80});
        source = new FileSource(vm.get(), OX_Rect{110, 10, 80, 80});
        for (OX_ViewControl* c : std::initializer_list<OX_ViewControl*>{graph, source}) {
            root->addSubControl(c, OX_ViewControl::kAllLayers, false);
            c->setEditMode(false);
        }
        root->setEditMode(false);
        root->setShown(true, OX_ViewControl::kAllLayers, false);
        // The editor's window sits at (1000, 500) on the screen.
        screen.origins[kWindow] = {1000, 500};
        dnd = std::make_unique<OX_X11Dnd>(connection, kWindow, view.get());
    }
    // The drag and drop object was given the connection and the view, so it goes before either of
    // them.
    ~DndEditor() { dnd.reset(); }

    unsigned long atom(const char* name) { return screen.atom(name); }
    // Builds a client message addressed to the editor's window. In XDND the first value is the
    // sender's window: the source for enter, position, leave and drop, the target for status and
    // finished.
    Event message(const char* type, long d0, long d1, long d2 = 0, long d3 = 0, long d4 = 0) {
        Event e;
        e.type = Event::kClientMessage;
        e.window = kWindow;
        e.messageType = atom(type);
        const long data[5] = {d0, d1, d2, d3, d4};
        std::copy(data, data + 5, e.data);
        return e;
    }
    // A position in the view's points.
    void position(int x, int y, const char* action = "XdndActionCopy") {
        // XDND packs the pointer's screen position into one value, x in the upper 16 bits and y in
        // the lower. For position(50, 50) the window's origin makes that (1050, 550), or 1050 *
        // 65536 + 550. The 77 is the event's time.
        dnd->handle(message("XdndPosition", kOther, 0, ((1000L + x) << 16) | (500 + y), 77,
                            static_cast<long>(atom(action))));
    }
    // The list the source hands over when the editor asks for it.
    void deliver(const std::string& list) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with its own checks.
        ASSERT_FALSE(screen.conversions.empty());
        const auto asked = screen.conversions.back();
        Property value;
        value.type = asked.target;
        value.format = 8;
        value.bytes.assign(list.begin(), list.end());
        // The data has to be on the editor's window before the notify is handled, since the notify
        // only names the property to read. Answering the latest conversion keeps selection, target
        // and property as the editor asked for them.
        screen.properties[{kWindow, asked.property}] = value;
        Event notify;
        notify.type = Event::kSelectionNotify;
        notify.requestor = kWindow, notify.selection = asked.selection, notify.target = asked.target;
        notify.property = asked.property;
        dnd->handle(notify);
    }
    // Needs at least one message sent; back() on an empty vector is undefined.
    const Screen::Message& last() const { return screen.messages.back(); }
};

// Follows one drop from start to end: enter, a first position that makes the editor ask for the
// list, the list, further positions on and off the receiver, then the drop and its finished
// message.
TEST(XdndTarget, StatusAcceptsOnlyOverAReceiverThatTakesTheFilesAndFinishedTellsTheOutcome) {
    DndEditor e;
    // Read before any message is handled, so the property must come from constructing the drag and
    // drop object. A missing property would be inserted empty here and fail the comparison.
    const Property& aware = e.screen.properties[{kWindow, e.atom("XdndAware")}];
    EXPECT_EQ(aware.atoms, std::vector<unsigned long>{5}) << "XdndAware, version 5";
    const std::string dir = velorin::test::makeTempDir("xdnd-target");
    velorin::test::writeFile(dir + "/Kick.wav", "RIFF");

    // The protocol version sits in the top byte of the second value. Its lowest bit is clear,
    // which says that the offered types, here a single one, are in the message itself.
    ASSERT_TRUE(e.dnd->handle(e.message("XdndEnter", kOther, 5L << 24, static_cast<long>(e.atom("text/uri-list")))));
    EXPECT_TRUE(e.dnd->isTargetActive());
    e.position(50, 50);
    // The list is asked for first; the position's status waits for it.
    ASSERT_EQ(e.screen.conversions.size(), 1u);
    EXPECT_EQ(e.screen.nameOf(e.screen.conversions[0].selection), "XdndSelection");
    EXPECT_EQ(e.screen.nameOf(e.screen.conversions[0].target), "text/uri-list");
    EXPECT_EQ(e.screen.conversions[0].requestor, kWindow);
    EXPECT_TRUE(e.screen.messages.empty()) << "no status before the list came";

    e.deliver(url(dir + "/Kick.wav") + "\r\n");
    ASSERT_EQ(e.screen.messages.size(), 1u) << "the first position gets exactly one status";
    EXPECT_EQ(e.last().type, "XdndStatus") << "answered as soon as the list came";
    EXPECT_EQ(e.last().destination, kOther);
    EXPECT_EQ(e.last().data[0], static_cast<long>(kWindow));
    EXPECT_EQ(e.last().data[1], 3) << "accepted, positions wanted everywhere";
    EXPECT_EQ(e.last().data[4], static_cast<long>(e.atom("XdndActionCopy")));
    ASSERT_FALSE(e.graph->operations.empty());
    EXPECT_EQ(e.graph->operations.back(), OX_DragDrop::Copy) << "the source's files are never moved";

    e.position(250, 50);  // over nothing that takes the files
    // Bit 0 means accepted and bit 1 asks for further positions. 3 therefore turns into 2 off the
    // receiver: refused, but the source should keep reporting, as the pointer may come back.
    EXPECT_EQ(e.last().data[1], 2);
    EXPECT_EQ(e.last().data[4], 0);
    e.position(60, 40);
    EXPECT_EQ(e.last().data[1], 3);
    EXPECT_EQ(e.screen.conversions.size(), 1u) << "the list is read once";

    e.dnd->handle(e.message("XdndDrop", kOther, 0, 78));
    EXPECT_EQ(e.last().type, "XdndFinished");
    // Bit 0 of a finished message's second value says the drop was performed, and the value after
    // it names the action that was carried out.
    EXPECT_EQ(e.last().data[1], 1);
    EXPECT_EQ(e.last().data[2], static_cast<long>(e.atom("XdndActionCopy")));
    EXPECT_EQ(e.graph->dropped, dir + "/Kick.wav");
    EXPECT_FALSE(e.dnd->isTargetActive());
    EXPECT_EQ(e.view->getSessionCore().state, 0);
}

// GTK's sources look for XdndAware (or XdndProxy) on the top-level window
// only: the host's top-level names the editor's window as its proxy while
// the editor is shown, answers name the top-level the source addressed,
// and positions over the rest of the host's window are refused.
TEST(XdndTarget, TheHostsTopLevelLeadsToTheEditorWhileItIsShown) {
    constexpr unsigned long kTop = 700, kAwareTop = 701;
    DndEditor e;
    // Looks the property up with find, since operator[] would insert an empty one. A property that
    // is absent and one without atoms both come back as an empty vector.
    const auto property = [&](unsigned long window, const char* name) -> std::vector<unsigned long> {
        auto it = e.screen.properties.find({window, e.atom(name)});
        return it == e.screen.properties.end() ? std::vector<unsigned long>{} : it->second.atoms;
    };
    e.dnd->proxyTopLevel(kTop);
    EXPECT_EQ(property(kTop, "XdndAware"), std::vector<unsigned long>{5});
    EXPECT_EQ(property(kTop, "XdndProxy"), std::vector<unsigned long>{kWindow});
    // A source checks that the proxy names itself before trusting it, so that a stale XdndProxy
    // left pointing at a dead or reused window is ignored.
    EXPECT_EQ(property(kWindow, "XdndProxy"), std::vector<unsigned long>{kWindow}) << "a proxy names itself";

    const std::string dir = velorin::test::makeTempDir("xdnd-proxy");
    velorin::test::writeFile(dir + "/Kick.wav", "RIFF");
    const auto to = [&](Event m) {
        m.window = kTop;  // the source writes to the proxy about the top-level
        return m;
    };
    e.dnd->handle(to(e.message("XdndEnter", kOther, 5L << 24, static_cast<long>(e.atom("text/uri-list")))));
    // Over the host's own part of its window (the editor is 300 wide).
    e.dnd->handle(to(e.message("XdndPosition", kOther, 0, ((1000L + 400) << 16) | 550, 77,
                               static_cast<long>(e.atom("XdndActionCopy")))));
    // View x 400 is past the editor's 300, and the refusal comes although no list has been
    // delivered yet. A position over the editor has to wait for the list.
    ASSERT_EQ(e.screen.messages.size(), 1u);
    EXPECT_EQ(e.last().data[0], static_cast<long>(kTop)) << "named as the source knows it";
    EXPECT_EQ(e.last().data[1], 2) << "refused outside the editor";
    e.dnd->handle(to(e.message("XdndPosition", kOther, 0, ((1000L + 50) << 16) | 550, 78,
                               static_cast<long>(e.atom("XdndActionCopy")))));
    e.deliver(url(dir + "/Kick.wav") + "\r\n");
    ASSERT_EQ(e.screen.messages.size(), 2u);
    EXPECT_EQ(e.last().data[0], static_cast<long>(kTop));
    EXPECT_EQ(e.last().data[1], 3) << "accepted over the editor";
    e.dnd->handle(to(e.message("XdndDrop", kOther, 0, 79)));
    EXPECT_EQ(e.last().type, "XdndFinished");
    EXPECT_EQ(e.last().data[0], static_cast<long>(kTop));
    EXPECT_EQ(e.last().data[1], 1);
    EXPECT_EQ(e.graph->dropped, dir + "/Kick.wav");

    // Hidden: both go again.
    e.dnd->proxyTopLevel(0);
    EXPECT_TRUE(property(kTop, "XdndAware").empty());
    EXPECT_TRUE(property(kTop, "XdndProxy").empty());
    // A top-level that takes drops itself is left as it is.
    Property own;
    own.format = 32;
    own.atoms = {4};
    e.screen.properties[{kAwareTop, e.atom("XdndAware")}] = own;
    e.dnd->proxyTopLevel(kAwareTop);
    // Still version 4 as the window set it, not 5, and no proxy beside it: existing drop support
    // must not be redirected to the editor.
    EXPECT_EQ(property(kAwareTop, "XdndAware"), std::vector<unsigned long>{4});
    EXPECT_TRUE(property(kAwareTop, "XdndProxy").empty());
    // One another editor took over is not taken back from it.
    e.dnd->proxyTopLevel(kTop);
    Property other;
    other.format = 32;
    other.atoms = {950};
    e.screen.properties[{kTop, e.atom("XdndProxy")}] = other;
    // The proxy now names window 950 instead of this editor's 900. Removing it would cut off the
    // other editor, so withdrawing has to compare the value first.
    e.dnd->proxyTopLevel(0);
    EXPECT_EQ(property(kTop, "XdndProxy"), std::vector<unsigned long>{950});
}

TEST(XdndTarget, DropsOverNothingBeforeTheListOrOfNothingUsableFinishAsRefusedOrWait) {
    DndEditor e;
    const std::string dir = velorin::test::makeTempDir("xdnd-refused");
    velorin::test::writeFile(dir + "/Kick.wav", "RIFF");
    // Starts a drag that offers these types. The list must be on the source's window before the
    // enter message, whose lowest bit, set in (5 << 24) | 1, tells the target to read it there.
    const auto enter = [&](std::vector<const char*> types) {
        // More than three types come as the source's XdndTypeList.
        Property list;
        list.format = 32;
        for (const char* t : types) list.atoms.push_back(e.atom(t));
        e.screen.properties[{kOther, e.atom("XdndTypeList")}] = list;
        e.dnd->handle(e.message("XdndEnter", kOther, (5L << 24) | 1));
    };

    // Dropped over a place that takes nothing.
    enter({"TARGETS", "image/png", "text/html", "text/uri-list"});
    e.position(250, 50);
    e.deliver(url(dir + "/Kick.wav"));
    EXPECT_EQ(e.last().data[1], 2);
    e.dnd->handle(e.message("XdndDrop", kOther, 0, 78));
    EXPECT_EQ(e.last().type, "XdndFinished");
    // A refused drop is still answered with a finished message, its success bit clear, so the
    // source learns that the exchange is over.
    EXPECT_EQ(e.last().data[1], 0);
    EXPECT_TRUE(e.graph->dropped.empty());

    // Dropped before the list came: performed once it has.
    enter({"TARGETS", "image/png", "text/html", "text/plain;charset=utf-8"});
    e.position(50, 50);
    // With no text/uri-list on offer, the editor falls back to plain text and reads the paths from
    // that.
    EXPECT_EQ(e.screen.nameOf(e.screen.conversions.back().target), "text/plain;charset=utf-8");
    const size_t before = e.screen.messages.size();
    e.dnd->handle(e.message("XdndDrop", kOther, 0, 78));
    EXPECT_EQ(e.screen.messages.size(), before) << "the drop waits for the list";
    e.deliver(url(dir + "/Kick.wav") + "\n");
    EXPECT_EQ(e.last().type, "XdndFinished");
    EXPECT_EQ(e.last().data[1], 1);
    EXPECT_EQ(e.graph->dropped, dir + "/Kick.wav");

    // A list of nothing usable, and a source offering no list at all.
    e.graph->dropped.clear();
    enter({"a", "b", "c", "text/uri-list"});
    e.position(50, 50);
    // One line has another scheme and the other a '..' in its path, so nothing is left to offer
    // and even a position over the receiver is refused.
    e.deliver("http://example.invalid/Kick.wav\r\nfile://" + dir + "/../Kick.wav\r\n");
    EXPECT_EQ(e.last().data[1], 2);
    e.dnd->handle(e.message("XdndDrop", kOther, 0, 78));
    EXPECT_EQ(e.last().data[1], 0);
    enter({"a", "b", "image/png", "text/html"});
    const size_t asked = e.screen.conversions.size();
    e.position(50, 50);
    EXPECT_EQ(e.screen.conversions.size(), asked) << "nothing readable is asked for";
    // With no list to wait for, the refusal goes out at once.
    EXPECT_EQ(e.last().data[1], 2);
    e.dnd->handle(e.message("XdndLeave", kOther, 0));
    EXPECT_FALSE(e.dnd->isTargetActive());
    EXPECT_TRUE(e.graph->dropped.empty());
    EXPECT_EQ(e.view->getSessionCore().state, 0);
}

// Takes a drag out of the editor and plays the other program's part by hand: its status replies,
// its request for the data and its finished message. A second drag then shows what is cleaned up.
TEST(XdndSource, ADragOutEntersTheWindowUnderThePointerAndDropsTheFilesURIs) {
    DndEditor e;
    const std::string dir = velorin::test::makeTempDir("xdnd-source");
    e.source->file = dir + "/Plain Preset.vxp";
    velorin::test::writeFile(e.source->file, "plain");
    // Another program's top-level window (a frame holding an XdndAware client).
    e.screen.childAtPoint[1] = 590;
    // The search for a target goes down from the root, window 1, through the frame 590 to window
    // 600. Only 600 carries XdndAware, so stopping at the frame would find no target.
    e.screen.childAtPoint[590] = kOther;
    Property aware;
    aware.format = 32;
    aware.atoms = {5};
    e.screen.properties[{kOther, e.atom("XdndAware")}] = aware;

    e.view->mouseDown(150, 50, OX_X11EditorView::kLeft, 0, 1.0);
    e.view->mouseDragged(170, 50, 1.5);
    ASSERT_TRUE(e.view->isSystemDragActive());
    e.dnd->sourceMoved(1400, 520, 900);
    ASSERT_GE(e.screen.messages.size(), 2u);
    // A single move sends both messages, enter and then position, so the enter is the one before
    // the last.
    const Screen::Message enter = e.screen.messages[e.screen.messages.size() - 2];
    EXPECT_EQ(enter.type, "XdndEnter");
    EXPECT_EQ(enter.destination, kOther);
    EXPECT_EQ(enter.data[1], 5L << 24);
    EXPECT_EQ(e.screen.nameOf(static_cast<unsigned long>(enter.data[2])), "text/uri-list");
    EXPECT_EQ(e.last().type, "XdndPosition");
    // Positions go out in screen coordinates, exactly as sourceMoved received them, not in the
    // view's points.
    EXPECT_EQ(e.last().data[2], (1400L << 16) | 520);
    // The target fetches the URIs through this selection, so the editor has to own it by the time
    // the target hears of the drag.
    EXPECT_EQ(e.screen.owners[e.atom("XdndSelection")], kWindow);
    // No new position before the status of the last.
    e.dnd->sourceMoved(1410, 520, 901);
    EXPECT_EQ(e.last().type, "XdndPosition");
    // Still the first position: the move to x 1410 is held back while the target owes a status.
    EXPECT_EQ(e.last().data[2], (1400L << 16) | 520);
    Event status = e.message("XdndStatus", kOther, 1, 0, 0, static_cast<long>(e.atom("XdndActionCopy")));
    e.dnd->handle(status);
    EXPECT_EQ(e.last().data[2], (1410L << 16) | 520) << "the held position goes with the status";
    e.dnd->handle(status);
    EXPECT_TRUE(e.dnd->sourceAccepted());

    // Released over it: the promise is written, then the drop is sent.
    e.view->setOutsideDropOperation(e.dnd->sourceReleased(902));
    EXPECT_EQ(e.last().type, "XdndDrop");
    // The drop carries the time passed to sourceReleased.
    EXPECT_EQ(e.last().data[2], 902);
    e.view->mouseUp(500, 20, 2.0);
    e.dnd->sourceDragEnded();
    // The source offers copy and move, yet it hears of one ending, a copy, which is the action the
    // target's status named. The result of sourceReleased was handed to the view before mouseUp so
    // that the ending could report it.
    EXPECT_EQ(e.source->endings, std::vector<int32_t>{OX_DragDrop::Copy});

    // The other program asks for the URIs after the drag has ended here.
    Event request;
    request.type = Event::kSelectionRequest;
    request.requestor = kOther, request.selection = e.atom("XdndSelection"), request.target = e.atom("text/uri-list");
    request.property = e.atom("XdndData");
    e.dnd->handle(request);
    // The notify repeats the requested property when the data was stored; a refused request would
    // carry none.
    ASSERT_EQ(e.screen.notified.back().property, request.property);
    const Property& given = e.screen.properties[{kOther, request.property}];
    const std::vector<std::string> urls =
        OX_X11::Clipboard::urlsOfURIList(std::string(given.bytes.begin(), given.bytes.end()));
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(platform::os::pathFromURL(urls[0]), e.source->file);
    const std::optional<std::string> promised = platform::os::pathFromURL(urls[1]);
    ASSERT_TRUE(promised);
    EXPECT_EQ(boost::filesystem::path(*promised).filename(), "Promised Preset.vxp");
    EXPECT_EQ(velorin::test::readFile(*promised), std::string(100000, 'p')) << "written whole first";
    // The octal mask 077 covers the group's and others' permission bits; none of them may be set
    // on the folder holding the promised file.
    EXPECT_EQ((boost::filesystem::status(boost::filesystem::path(*promised).parent_path()).permissions() & 077), 0)
        << "a private folder";

    e.dnd->handle(e.message("XdndFinished", kOther, 1, static_cast<long>(e.atom("XdndActionCopy"))));
    // The finished message releases the target, and no window is left as the drag's destination.
    EXPECT_EQ(e.dnd->sourceTarget(), 0u);
    // The next drag out starts afresh and takes the last one's files away.
    e.view->mouseDown(150, 50, OX_X11EditorView::kLeft, 0, 3.0);
    e.view->mouseDragged(170, 50, 3.5);
    e.dnd->sourceMoved(1400, 520, 950);
    // The promised file was still readable after the first drag had ended, because the target
    // fetches it late. It is gone once the next drag has moved out of the editor.
    EXPECT_FALSE(boost::filesystem::exists(*promised));
    e.dnd->sourceReturned();
    EXPECT_EQ(e.last().type, "XdndLeave");
    e.view->mouseUp(150, 50, 4.0);
    e.dnd->sourceDragEnded();
}

TEST(XdndSource, ReleasedOverAWindowThatRefusedOrOverNoneNothingIsDropped) {
    DndEditor e;
    e.source->file = velorin::test::makeTempDir("xdnd-none") + "/p.vxp";
    velorin::test::writeFile(e.source->file, "plain");
    e.screen.childAtPoint[1] = kOther;
    Property aware;
    aware.format = 32;
    aware.atoms = {4};
    e.screen.properties[{kOther, e.atom("XdndAware")}] = aware;

    e.view->mouseDown(150, 50, OX_X11EditorView::kLeft, 0, 1.0);
    e.view->mouseDragged(170, 50, 1.5);
    e.dnd->sourceMoved(1400, 520, 900);
    // The enter message speaks the lower of the two versions: the window announces 4, so the top
    // byte is 4 and not 5.
    EXPECT_EQ(e.screen.messages.front().data[1], 4L << 24) << "the target's older version is spoken";
    e.dnd->handle(e.message("XdndStatus", kOther, 0));
    e.view->setOutsideDropOperation(e.dnd->sourceReleased(901));
    // The status had its accept bit clear, so the release sends a leave in place of a drop, and
    // the source is told operation 0.
    EXPECT_EQ(e.last().type, "XdndLeave");
    e.view->mouseUp(500, 20, 2.0);
    e.dnd->sourceDragEnded();
    EXPECT_EQ(e.source->endings, std::vector<int32_t>{0});

    // No window takes drops there: nothing is sent at all.
    e.screen.properties.erase({kOther, e.atom("XdndAware")});
    const size_t sent = e.screen.messages.size();
    e.view->mouseDown(150, 50, OX_X11EditorView::kLeft, 0, 3.0);
    e.view->mouseDragged(170, 50, 3.5);
    e.dnd->sourceMoved(1400, 520, 950);
    // The session is still running inside the editor although no window outside takes the drag.
    EXPECT_EQ(e.view->getSessionCore().state, 1);
    EXPECT_EQ(e.dnd->sourceReleased(951), M::kNone);
    e.view->mouseUp(500, 20, 4.0);
    e.dnd->sourceDragEnded();
    // Without an XdndAware window under the pointer there is nobody to address, so the whole drag,
    // release included, leaves the message count as it was.
    EXPECT_EQ(e.screen.messages.size(), sent);
}

}  // namespace
}  // namespace xdnd_test
