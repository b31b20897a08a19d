// The CLIPBOARD selection over the stand-in display: the window owning it
// after a copy of the process and answering TARGETS, text, file lists and
// the product's identifiers; taking another client's clipboard in, one
// target at a time, into the process's pasteboard; and leaving alone what
// the process's own windows own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HeadlessEditor.h"
#include "clipboard/OX_CopyPaste.h"
#include "platform/x11/Pasteboard.h"
#include "platform/x11/view/FakeX11.h"
#include "platform/x11/view/X11Clipboard.h"
#include "platform/x11/view/X11Window.h"

namespace {

using namespace platform::x11;
using platform::x11::Pasteboard;
using platform::x11::PasteboardItem;
using velorin::test::FakeConnection;
using velorin::test::Screen;
using velorin::test::trueColor24;
namespace PT = platform::x11::PasteboardType;

// The window id the tested clipboard acts for. kOtherClient belongs to no clipboard object here,
// so a selection it owns counts as foreign.
constexpr unsigned long kWindow = 900;
constexpr unsigned long kOtherClient = 777;

// Captures stderr for the lifetime of the object and throws the text away. GoogleTest allows one
// stderr capture at a time, so two of these must not overlap.
struct Quiet {
    Quiet() { testing::internal::CaptureStderr(); }
    ~Quiet() { testing::internal::GetCapturedStderr(); }
};

// Member order matters: the connection keeps working on the screen, so the screen is built first,
// and the clipboard, which is given the connection, is destroyed before both.
struct Selection : ::testing::Test {
    Quiet quiet;
    Screen screen;
    FakeConnection connection{screen, trueColor24()};
    std::unique_ptr<OX_X11Clipboard> clipboard;
    // The atom's number is known only once the screen has interned the name, so SetUp fills it in.
    unsigned long CLIPBOARD = 0;

    void SetUp() override {
        // The general pasteboard is shared by the whole process, so it is emptied before the
        // clipboard is built and again in TearDown; otherwise one test's items would show up in
        // the next.
        Pasteboard::general().clearContents();
        clipboard = std::make_unique<OX_X11Clipboard>(connection, kWindow);
        CLIPBOARD = screen.atom("CLIPBOARD");
    }
    void TearDown() override {
        clipboard.reset();
        Pasteboard::general().clearContents();
    }
    // Another client asks for the selection as `target`.
    Event request(const std::string& target, unsigned long property, unsigned long selection = 0) {
        Event e;
        e.type = Event::kSelectionRequest;
        // Answers to this requestor are read back from the properties of window 555. A selection
        // of 0 stands for CLIPBOARD.
        e.requestor = 555, e.selection = selection ? selection : CLIPBOARD;
        e.target = screen.atom(target), e.property = property;
        return e;
    }
    std::vector<std::string> names(const std::vector<unsigned long>& atoms) {
        std::vector<std::string> out;
        for (unsigned long a : atoms) out.push_back(screen.nameOf(a));
        return out;
    }
    std::string bytesOn(unsigned long window, unsigned long property) {
        // at() throws when the property was never written, so a missing answer fails the test
        // instead of passing as an empty string.
        const Property& p = screen.properties.at({window, property});
        return std::string(p.bytes.begin(), p.bytes.end());
    }
    // The other client answers the last conversion with `value` (none: refuses).
    void answerLast(const std::optional<Property>& value) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(screen.conversions.empty());
        // A copy, not a reference: handle() below may start the next conversion, and growing the
        // vector would leave a reference dangling.
        const auto c = screen.conversions.back();
        // The data must be on the requestor's window before the notification arrives, because the
        // notification carries only the property's name.
        if (value) screen.properties[{c.requestor, c.property}] = *value;
        Event e;
        e.type = Event::kSelectionNotify;
        e.requestor = c.requestor, e.selection = c.selection, e.target = c.target;
        // Property 0 is how the protocol reports a refused conversion.
        e.property = value ? c.property : 0;
        EXPECT_TRUE(clipboard->handle(e));
    }
    // Valid only after at least one conversion was recorded, since back() on an empty vector is
    // undefined.
    std::string lastAsked() { return screen.nameOf(screen.conversions.back().target); }
    Property text(const std::string& t) {
        Property p;
        p.type = screen.atom("UTF8_STRING");
        p.bytes.assign(t.begin(), t.end());
        return p;
    }
    // A target list travels as 32-bit atoms rather than bytes, so it fills atoms and sets the
    // format.
    Property targets(const std::vector<std::string>& list) {
        Property p;
        p.type = screen.atom("ATOM");
        p.format = 32;
        for (const std::string& n : list) p.atoms.push_back(screen.atom(n));
        return p;
    }
};

}  // namespace

TEST_F(Selection, AfterACopyTheWindowOwnsTheClipboardAndAnswersItsForms) {
    clipboard->claimIfChanged(5);
    EXPECT_FALSE(clipboard->ownsSelection()) << "nothing copied yet";

    // The two items share only the file URL type; the text is on the first and the module type on
    // the second, so the answers below show how types are gathered across items.
    auto first = std::make_shared<PasteboardItem>();
    first->setString("file:///a/Bass.vxp", PT::kFileURL);
    first->setString("Bass", PT::kUTF8PlainText);
    first->setString("com.z-ka.favourites", PT::kPromisedFileContentType);
    auto second = std::make_shared<PasteboardItem>();
    second->setString("file:///a/Lead.vxp", PT::kFileURL);
    second->setString("main", "com.z-ka.short-module-type");
    Pasteboard::general().clearContents();
    Pasteboard::general().writeObjects({first, second});
    clipboard->claimIfChanged(6);
    EXPECT_TRUE(clipboard->ownsSelection());
    EXPECT_EQ(screen.owners[CLIPBOARD], kWindow);

    const unsigned long P = screen.atom("P");
    clipboard->handle(request("TARGETS", P));
    // The list starts with TARGETS itself, then gives each offered type once in the order the
    // items first bring it. The file URL is on both items but appears once, and plain text is
    // offered under two names.
    EXPECT_EQ(names(screen.properties.at({555, P}).atoms),
              (std::vector<std::string>{"TARGETS", PT::kFileURL, "UTF8_STRING", PT::kUTF8PlainText,
                                        "com.z-ka.short-module-type"}))
        << "internal identifiers are not offered";
    EXPECT_EQ(screen.notified.back().property, P);

    struct Case {
        std::string target;
        std::optional<std::string> answer;
    };
    // Both items' file URLs are joined, each ended by CRLF, while a type held by a single item
    // gives just that string. No answer means a refusal, whether the type is held back, like the
    // promised one, or absent, like image/png.
    const Case cases[] = {
        {"UTF8_STRING", "Bass"},
        {PT::kUTF8PlainText, "Bass"},
        {PT::kFileURL, "file:///a/Bass.vxp\r\nfile:///a/Lead.vxp\r\n"},
        {"com.z-ka.short-module-type", "main"},
        {PT::kPromisedFileContentType, std::nullopt},
        {"image/png", std::nullopt},
    };
    for (const Case& c : cases) {
        // Without this, the answer to an earlier case could satisfy the checks of a later one.
        screen.properties.clear();
        clipboard->handle(request(c.target, P));
        if (c.answer) {
            EXPECT_EQ(screen.notified.back().property, P) << c.target;
            EXPECT_EQ(bytesOn(555, P), *c.answer) << c.target;
            EXPECT_EQ(screen.properties.at({555, P}).type, screen.atom(c.target));
        } else {
            EXPECT_EQ(screen.notified.back().property, 0u) << c.target << " is refused";
        }
    }
    // An old client that names no property gets the target's name as one.
    clipboard->handle(request("UTF8_STRING", 0));
    EXPECT_EQ(screen.notified.back().property, screen.atom("UTF8_STRING"));
    // Another selection is not this window's.
    clipboard->handle(request("UTF8_STRING", P, screen.atom("PRIMARY")));
    EXPECT_EQ(screen.notified.back().property, 0u);

    // Another client takes the clipboard over: the window stops answering.
    Event clear;
    clear.type = Event::kSelectionClear;
    clear.selection = CLIPBOARD;
    // The owner changes before the event is handled, because handling it goes on to ask the
    // current owner for its targets.
    screen.owners[CLIPBOARD] = kOtherClient;
    clipboard->handle(clear);
    EXPECT_FALSE(clipboard->ownsSelection());
    EXPECT_EQ(lastAsked(), "TARGETS") << "and asks for what the other client holds";
    // The copied items were not cleared from the pasteboard; it is the lost ownership that makes
    // this request fail.
    clipboard->handle(request("UTF8_STRING", P));
    EXPECT_EQ(screen.notified.back().property, 0u);
}

TEST_F(Selection, AnotherClientsClipboardIsTakenInOneTargetAtATime) {
    screen.owners[CLIPBOARD] = kOtherClient;
    clipboard->requestFromOwner(7);
    ASSERT_EQ(screen.conversions.size(), 1u);
    EXPECT_EQ(screen.conversions[0].requestor, kWindow);
    EXPECT_EQ(lastAsked(), "TARGETS");
    // From six targets only two are fetched: the file URL first, then one of the two text forms.
    // With TARGETS itself that makes the three conversions counted below.
    answerLast(targets({"TARGETS", "TIMESTAMP", PT::kFileURL, "UTF8_STRING", PT::kUTF8PlainText, "image/png"}));
    EXPECT_EQ(lastAsked(), PT::kFileURL);
    // The line starting with # is skipped, so three lines give two files. The %20 stays in the URL
    // and is decoded only when a path is read from it.
    answerLast(text("file:///tmp/a%20b\r\n# a comment\r\nfile:///tmp/c\r\n"));
    EXPECT_EQ(lastAsked(), "UTF8_STRING") << "one text form is enough";
    // Read while one answer is still outstanding, so the later comparison shows that the
    // pasteboard changes with the last answer.
    const uint64_t before = Pasteboard::general().changeCount();
    answerLast(text("a b"));
    EXPECT_FALSE(clipboard->isFetching());
    EXPECT_EQ(screen.conversions.size(), 3u);

    Pasteboard& board = Pasteboard::general();
    EXPECT_GT(board.changeCount(), before);
    ASSERT_EQ(board.pasteboardItems().size(), 2u) << "one item per file";
    // The text joins the first file's item instead of becoming a third item.
    EXPECT_EQ(board.pasteboardItems()[0]->types(), (std::vector<std::string>{PT::kFileURL, PT::kUTF8PlainText}));
    EXPECT_EQ(board.pasteboardItems()[1]->stringForType(PT::kFileURL), "file:///tmp/c");

    // An editor's next paste reads it: a file with its name is one entry.
    {
        HeadlessEditor editor(100, 50);
        OX::Paste paste = editor.vm->beginPaste();
        ASSERT_EQ(paste.clipboard().items().size(), 2u);
        EXPECT_EQ(paste.clipboard().items()[0].getPath(std::nullopt), "/tmp/a b");
        EXPECT_EQ(paste.clipboard().items()[0].entries().size(), 1u);
    }

    // Taken in, it is not claimed back; the same content again changes nothing.
    clipboard->claimIfChanged(8);
    EXPECT_FALSE(clipboard->ownsSelection());
    const uint64_t imported = board.changeCount();
    clipboard->requestFromOwner(9);
    answerLast(targets({PT::kFileURL, "UTF8_STRING"}));
    answerLast(text("file:///tmp/a%20b\r\n# a comment\r\nfile:///tmp/c\r\n"));
    answerLast(text("a b"));
    EXPECT_EQ(board.changeCount(), imported);

    // A fetch started anew ignores a late answer to the one it replaced.
    clipboard->requestFromOwner(10);
    answerLast(targets({PT::kFileURL}));
    const auto abandoned = screen.conversions.back();
    clipboard->requestFromOwner(11);
    // This refusal names the file URL target, while the new fetch is waiting for TARGETS. Had it
    // been taken as the answer to TARGETS, the clipboard would have fallen back to asking for
    // UTF8_STRING, so lastAsked() tells the two apart.
    Event late;
    late.type = Event::kSelectionNotify;
    late.requestor = kWindow, late.selection = CLIPBOARD, late.target = abandoned.target, late.property = 0;
    clipboard->handle(late);
    EXPECT_TRUE(clipboard->isFetching());
    EXPECT_EQ(lastAsked(), "TARGETS");
}

TEST_F(Selection, RefusalsOversizedAnswersAndOwnWindows) {
    screen.owners[CLIPBOARD] = kOtherClient;
    // A client that lists no targets is asked for text.
    clipboard->requestFromOwner(1);
    answerLast(std::nullopt);
    EXPECT_EQ(lastAsked(), "UTF8_STRING");
    // One byte over the limit, the smallest answer that must be dropped.
    Property huge = text(std::string(OX_X11Clipboard::kMaxTransferBytes + 1, 'x'));
    answerLast(huge);
    EXPECT_FALSE(clipboard->isFetching());
    EXPECT_TRUE(Pasteboard::general().pasteboardItems().empty()) << "too large: nothing taken";

    // Parts of an incremental transfer are not taken either.
    clipboard->requestFromOwner(2);
    answerLast(targets({"UTF8_STRING"}));
    // An INCR property only announces a transfer in pieces; its bytes are not the text and must
    // not reach the pasteboard.
    Property incr;
    incr.type = screen.atom("INCR");
    incr.bytes = {0, 0, 0, 1};
    answerLast(incr);
    EXPECT_TRUE(Pasteboard::general().pasteboardItems().empty());

    // Another editor window of this process owns the clipboard: nothing to fetch.
    OX_X11Clipboard other(connection, 901);
    screen.owners[CLIPBOARD] = 901;
    // Earlier fetches left conversions behind, so the check compares the count instead of
    // expecting none.
    const size_t asked = screen.conversions.size();
    clipboard->requestFromOwner(3);
    EXPECT_EQ(screen.conversions.size(), asked);
}

TEST(X11WindowClipboard, ACopyClaimsTheSelectionAndFocusAsksTheOwner) {
    Quiet quiet;
    Screen screen;
    HeadlessEditor editor(40, 30);
    editor.view->embed(77, OX_Rect{0, 0, 40, 30});
    auto fake = std::make_unique<FakeConnection>(screen, trueColor24());
    // The window takes ownership of the connection, so this plain pointer, kept for queueing
    // events, is good only until window.reset().
    FakeConnection* connection = fake.get();
    auto window = std::make_unique<OX_X11Window>(std::move(fake), editor.view.get());
    ASSERT_TRUE(window->attach(77));
    ASSERT_NE(window->getClipboard(), nullptr);

    {
        // The inner block ends the copy before dispatch() runs, so the window meets a finished
        // one.
        OX::Copy copy = editor.vm->beginCopy();
        OX_Clipboard::Item item;
        item.addText("from the editor", OX_Clipboard::Text);
        copy.clipboard().addItem(std::move(item));
    }
    // The test has queued no event at this point; dispatch() itself notices the changed pasteboard
    // and claims the selection.
    window->dispatch();
    EXPECT_EQ(screen.owners[screen.atom("CLIPBOARD")], window->getWindow());

    screen.owners[screen.atom("CLIPBOARD")] = kOtherClient;
    Event focus;
    focus.type = Event::kFocusIn;
    // Gaining focus is what makes the window ask, and by now the selection belongs to another
    // client.
    connection->events.push_back(focus);
    window->dispatch();
    ASSERT_FALSE(screen.conversions.empty());
    EXPECT_EQ(screen.nameOf(screen.conversions.back().target), "TARGETS");
    // The window holds a pointer to the editor's view and uses the screen, so it goes before
    // either of them.
    window.reset();
    Pasteboard::general().clearContents();
}
