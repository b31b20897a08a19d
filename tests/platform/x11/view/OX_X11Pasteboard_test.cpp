// The pasteboard bridge and the copy and paste sessions of the X11 view
// manager: the identifier tables, writing clipboard items as pasteboard
// items, reading them back (file refinement, folder URLs, file-and-name
// pairs, promised folders), two editors of one process sharing the system
// pasteboard, and promised files answered only while their editor lives.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "HeadlessEditor.h"
#include "TestEnv.h"
#include "clipboard/OX_CopyPaste.h"
#include "platform/x11/Pasteboard.h"
#include "platform/x11/view/OX_X11PasteboardBridge.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/os/FileURL.h"

namespace {

using namespace OX_Clipboard;
using platform::x11::Pasteboard;
using platform::x11::PasteboardItem;
namespace PT = platform::x11::PasteboardType;
namespace CB = OX_X11::Clipboard;
using velorin::test::makeTempDir;
using velorin::test::writeFile;

// The fixture owns this capture, not the editors, so a test can have two editors alive although
// GoogleTest allows only one stderr capture at a time.
struct PasteboardQuiet {
    PasteboardQuiet() { testing::internal::CaptureStderr(); }
    ~PasteboardQuiet() { testing::internal::GetCapturedStderr(); }
};

// Lines of the file log while alive.
struct LogLines {
    std::vector<std::string> lines;
    // The sink keeps a pointer to this object and is shared by the whole process, so the object
    // must stay where it is and a second one would take the lines over.
    LogLines() {
        OX_FilesLog::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    // Takes the sink away before the list it writes to is destroyed.
    ~LogLines() { OX_FilesLog::setSink({}); }
};

// An editor of the process with its copy and paste.
struct PasteboardEditor : HeadlessEditor {
    PasteboardEditor() : HeadlessEditor(200, 100) {}
    // The Copy session lives until this method returns, so callers look at the system pasteboard
    // only after it has ended. The items are taken by value, which leaves the caller's own ones
    // usable after the moves.
    void copy(std::vector<Item> items) {
        OX::Copy copy = vm->beginCopy();
        for (Item& item : items) copy.clipboard().addItem(std::move(item));
    }
    // Returns its own vector of items, which stays valid after the Paste session has ended.
    std::vector<Item> paste() {
        OX::Paste paste = vm->beginPaste();
        return paste.clipboard().items();
    }
};

// A view that answers promised texts.
struct TextPromiser : Promiser {
    std::optional<std::string> promise(const Item&, Type, const std::string&) override { return std::nullopt; }
    std::optional<Bytes> promiseData(const Item&, Type) override { return std::nullopt; }
    std::optional<std::string> promiseText(const Item&, Type) override { return std::string("promised text"); }
};

Item textItem(const std::string& text) {
    Item item;
    item.addText(text, Text);
    return item;
}

// The order of the pairs matters: they are set one after another, and the reader treats a file
// followed by its name differently from a name followed by a file.
std::shared_ptr<PasteboardItem> offered(std::vector<std::pair<std::string, std::string>> typesAndTexts) {
    auto item = std::make_shared<PasteboardItem>();
    for (const auto& [type, text] : typesAndTexts) item->setString(text, type);
    return item;
}

// Goes through the bridge alone, without an editor or a pasteboard, so change counts and sessions
// play no part.
std::vector<Item> read(std::vector<std::shared_ptr<PasteboardItem>> items) {
    Clipboard clipboard;
    CB::addItemsFromPasteboardItems(clipboard, items);
    return clipboard.items();
}

std::string url(const std::string& path) { return platform::os::fileURLFromPath(path).absoluteString; }

class CocoaPasteboard : public ::testing::Test {
protected:
    // The general pasteboard belongs to the whole process. Without clearing it on both sides of a
    // test, one test's items would turn up in the next one's paste.
    void SetUp() override { Pasteboard::general().clearContents(); }
    void TearDown() override { Pasteboard::general().clearContents(); }
    PasteboardQuiet quiet;
};

}  // namespace

// Most rows return to the type they started from, but a packed folder is written as a zip archive
// and can't be told from other archives afterwards, so it comes back as ZipArchive.
TEST_F(CocoaPasteboard, TypesMapBothWaysAndPackedFoldersReadBackAsArchives) {
    struct Case {
        Type type;
        std::string written;
        std::optional<Type> readBack;
    };
    const Case cases[] = {
        {Folder, PT::kFolder, Folder},
        {PackedFolder, PT::kZipArchive, ZipArchive},
        {MIDIFile, "audio/midi", MIDIFile},
        {Favourites, "com.z-ka.favourites", Favourites},
        {WavAudio, "audio/x-wav", WavAudio},
        {Text, "text/plain;charset=utf-8", Text},
        {JSON, "application/json", JSON},
        {ShortModuleName, "com.z-ka.short-module-name", ShortModuleName},
        {File, "", std::nullopt},
        {ModulePreset, "", std::nullopt},
        {Private, "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CB::pasteboardTypeForType(c.type), c.written) << c.type;
        EXPECT_EQ(CB::typeForPasteboardType(c.written), c.readBack) << c.type;
    }
    // Checked apart from the table, because File is reached from the file URL type although its
    // row there writes something else.
    EXPECT_EQ(CB::typeForPasteboardType(PT::kFileURL), File);
    EXPECT_EQ(CB::typeForPasteboardType("com.z-ka.preset"), std::nullopt);
    // Having an identifier doesn't mean having a reader: Folder maps both ways in the table above
    // and still has none. Such entries are skipped on reading.
    EXPECT_EQ(CB::readerForType(Folder), nullptr);
    EXPECT_EQ(CB::readerForType(Soundset), nullptr);
    EXPECT_NE(CB::readerForType(SVGImage), nullptr);
}

TEST_F(CocoaPasteboard, ItemsAreWrittenEntryByEntryAndUnwritableEntriesAreLogged) {
    const std::string dir = makeTempDir("pbwrite");
    TextPromiser promiser;
    Item item;
    // Only the file URL is written for this entry; that the file is a preset isn't, so the reader
    // has to find it out again.
    item.addFile(dir + "/Bass 1.vxp", ZKaPreset);
    item.addText("Velorin", Product);
    item.addData(Bytes{1, 2, 3}, WavAudio);
    item.addPointer(&promiser, TextFlavour, Text);
    // One promised file becomes two pasteboard types, the promised URL and its content type.
    item.addPromisedFile([](const Item&, const std::string&) { return std::optional<std::string>(); }, Favourites);
    // A file entry that holds no path.
    item.entries().push_back(Entry{FileFlavour, ZipArchive, false, EntryValue(std::in_place_index<4>, FilePromise())});
    // Installed just before the call, so the exact comparison of the list below covers this one
    // conversion.
    LogLines log;
    // Six entries give six types, but not one each: the promised file adds two and the entry
    // without a path none. The others keep their places, so one bad entry doesn't spoil the item.
    auto written = CB::createPasteboardItem(item, {});
    EXPECT_EQ(written->types(),
              (std::vector<std::string>{PT::kFileURL, "com.z-ka.product", "audio/x-wav", PT::kUTF8PlainText,
                                        PT::kPromisedFileURL, PT::kPromisedFileContentType}));
    EXPECT_EQ(written->stringForType(PT::kFileURL), url(dir + "/Bass 1.vxp"));
    EXPECT_EQ(written->dataForType("audio/x-wav"), (Bytes{1, 2, 3}));
    EXPECT_EQ(written->stringForType(PT::kPromisedFileContentType), "com.z-ka.favourites");
    EXPECT_EQ(written->stringForType(PT::kUTF8PlainText), std::nullopt) << "no provider: the promise gives nothing";
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR[createPasteboardItem]: Could not get path for type <4>."});
    // An item is found only through the clipboard it was written from; a fresh clipboard gives
    // null.
    EXPECT_EQ(CB::findItemForPasteboardItem(*std::make_unique<Clipboard>(), written.get()), nullptr);
}

TEST_F(CocoaPasteboard, ReadingRefinesFilesAndPairsFilesWithTheirNames) {
    const std::string dir = makeTempDir("pbread");
    boost::filesystem::create_directories(dir + "/Folder A");
    // The headers decide the kind of preset: cm=main makes Lead.vxp a whole preset, while
    // cm=Filter 2 makes Cut.vxp a module preset. Any.vxp has no header, so its cases show the kind
    // being taken from the module type offered next to the file.
    writeFile(dir + "/Lead.vxp", "#OX=Velorin\n#Vers=1\n#cm=main\nvalue=1\n");
    writeFile(dir + "/Cut.vxp", "#OX=Velorin\n#Vers=1\n#cm=Filter 2\nvalue=1\n");
    writeFile(dir + "/Any.vxp", "x");

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> offered;
        std::vector<Type> entries;
    };
    const std::string lead = url(dir + "/Lead.vxp");
    // A name counts as the file's name only when it comes after the file. "Lead" following the URL
    // is absorbed and the file refined to ZKaPreset with its module type and product; "Lead"
    // before the URL stays a Text, and the file stays a plain File.
    const std::vector<Case> cases = {
        {"a folder URL", {{PT::kFileURL, url(dir + "/Folder A")}}, {Folder}},
        {"file then its name", {{PT::kFileURL, lead}, {PT::kUTF8PlainText, "Lead"}}, {ZKaPreset, ShortModuleType, SubProduct}},
        {"name then file", {{PT::kUTF8PlainText, "Lead"}, {PT::kFileURL, lead}}, {Text, File}},
        {"main with sub-product",
         {{PT::kFileURL, url(dir + "/Any.vxp")}, {"com.z-ka.short-module-type", "main"}, {"com.z-ka.sub-product", "V"}},
         {ZKaPreset, ShortModuleType, SubProduct}},
        {"module with sub-product",
         {{PT::kFileURL, url(dir + "/Any.vxp")}, {"com.z-ka.short-module-type", "Filter"}, {"com.z-ka.sub-product", "V"}},
         {ModulePreset, ShortModuleType, SubProduct}},
        {"a module preset judged by its header", {{PT::kFileURL, url(dir + "/Cut.vxp")}}, {ModulePreset, ShortModuleType, SubProduct}},
        {"identifiers without reader are skipped",
         {{"audio/midi", "MThd"}, {"com.z-ka.soundset", "s"}, {"x-other", "?"}, {PT::kJSON, "{}"}}, {JSON}},
        {"a remote URL gives nothing", {{PT::kFileURL, "http://host/x.vxp"}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Item> items = read({offered(c.offered)});
        std::vector<Type> types;
        // The remote URL yields no item at all, so items[0] may not be touched unchecked.
        if (!items.empty())
            for (const Entry& e : items[0].entries()) types.push_back(e.type);
        EXPECT_EQ(types, c.entries) << c.what;
        // An item left without entries isn't added to the clipboard: four identifiers with one
        // reader among them still give one item, a lone remote URL gives none.
        EXPECT_EQ(items.size(), c.entries.empty() ? 0u : 1u) << c.what;
    }
    // The header's module and product travel with the refined file.
    std::vector<Item> cut = read({offered({{PT::kFileURL, url(dir + "/Cut.vxp")}})});
    // The number after the module's name is cut off: "Filter 2" in the header arrives as "Filter".
    EXPECT_EQ(cut[0].getText(ShortModuleType, false), "Filter");
    EXPECT_EQ(cut[0].getText(SubProduct, false), "Velorin");

    // A promised folder of another editor's preset database: a promise that writes nothing.
    auto promised = offered({{"com.z-ka.folder-db-path", "/Presets/Bass"}});
    // The type is announced with an empty provider, so the item claims a promised file that nobody
    // will write.
    promised->setDataProvider({}, PT::kPromisedFileURL);
    std::vector<Item> folder = read({promised});
    ASSERT_EQ(folder.size(), 1u);
    // One entry for the database path and one for the promised folder, in this order.
    ASSERT_EQ(folder[0].entries().size(), 2u);
    EXPECT_EQ(folder[0].entries()[1].type, Folder);
    EXPECT_TRUE(folder[0].entries()[1].promised);
    EXPECT_EQ(folder[0].fulfilPromise(dir, Folder), std::nullopt);
}

TEST_F(CocoaPasteboard, TwoEditorsShareTheSystemPasteboard) {
    PasteboardEditor a, b;
    TextPromiser promiser;
    Item own;
    own.addText("Velorin", Product);
    own.addPointer(&promiser, TextFlavour, Text);

    a.copy({own});
    // The editor remembers the change count of its own writing. While it equals the board's, a
    // paste takes the editor's own clipboard; once it differs, the pasteboard is read anew.
    const uint64_t afterCopy = a.vm->getClipboardChangeCount();
    EXPECT_EQ(afterCopy, Pasteboard::general().changeCount());
    // A's paste reads A's own clipboard: the pointer entry is still there.
    std::vector<Item> inA = a.paste();
    ASSERT_EQ(inA.size(), 1u);
    EXPECT_EQ(inA[0].entries().size(), 2u);
    // Index 3 of the value is the pointer, index 2 a text. A pointer can't travel over the
    // pasteboard, so finding it here proves that A's own clipboard was used.
    EXPECT_EQ(inA[0].entries()[1].value.index(), 3u);
    // Pasting one's own items leaves the count alone, so the next paste takes the same way.
    EXPECT_EQ(a.vm->getClipboardChangeCount(), afterCopy);

    // B reads the pasteboard: the pointer's promised text arrives as a text,
    // even after a drag over A that left its (empty) drag session behind.
    a.vm->adoptDropSession(&a.view->getSessionCore());
    a.view->getSessionCore().reset();
    std::vector<Item> inB = b.paste();
    ASSERT_EQ(inB.size(), 1u);
    EXPECT_EQ(inB[0].getText(Product, false), "Velorin");
    EXPECT_EQ(inB[0].getText(Text, false), "promised text");
    EXPECT_EQ(inB[0].entries()[1].value.index(), 2u) << "a text now, no pointer";

    // B copies: A's next paste takes B's items in.
    b.copy({textItem("copied in B")});
    // B's copy has moved the board's count past the one A remembered, which is what makes A drop
    // its old items.
    std::vector<Item> again = a.paste();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].getText(Text, false), "copied in B");
    EXPECT_EQ(a.vm->getClipboardChangeCount(), Pasteboard::general().changeCount());

    // A text copied by a text field reaches both editors' pastes.
    Pasteboard::general().writeText("typed");
    EXPECT_EQ(b.paste()[0].getText(Text, false), "typed");
    // An empty set asks for all types; a set with types in it filters, so asking for JSON finds
    // nothing beside a text.
    EXPECT_EQ(a.vm->getClipboardEntryTypes({}), (std::unordered_set<int32_t>{Text}));
    EXPECT_TRUE(a.vm->getClipboardEntryTypes({JSON}).empty());
}

TEST_F(CocoaPasteboard, PromisedFilesAreWrittenOnlyWhileTheirEditorLives) {
    const std::string destination = makeTempDir("pbpromise");
    int written = 0;
    // Held by pointer so that the editor can be closed while the pasteboard item lives on.
    auto editor = std::make_unique<PasteboardEditor>();
    Item favourites;
    favourites.addPromisedFile(
        [&written](const Item&, const std::string& folder) {
            // Counts the calls, so the test can tell a file that was written from a URL that was
            // merely returned.
            ++written;
            const std::string path = folder + "/My Favourites.txt";
            writeFile(path, "favourites");
            return std::optional<std::string>(path);
        },
        Favourites);
    favourites.setUserData(kDropName, std::string("My Favourites"));
    // Copying announces the promise without calling the writer; the file is made when someone asks
    // for its URL.
    editor->copy({favourites});

    Pasteboard& board = Pasteboard::general();
    ASSERT_EQ(board.pasteboardItems().size(), 1u);
    std::shared_ptr<PasteboardItem> item = board.pasteboardItems()[0];
    EXPECT_EQ(item->types(), (std::vector<std::string>{PT::kPromisedFileURL, PT::kPromisedFileContentType}));
    EXPECT_EQ(item->stringForType(PT::kPromisedFileContentType), "com.z-ka.favourites");

    // Without a destination nothing is written.
    EXPECT_EQ(item->stringForType(PT::kPromisedFileURL), std::nullopt);
    // The receiver names its folder on the board itself, and the promise reads it from there when
    // asked.
    board.setString(url(destination), PT::kPasteLocation);
    // The name is appended without a separator, so the folder's URL has to end in a slash; the
    // space in the name is encoded as %20.
    EXPECT_EQ(item->stringForType(PT::kPromisedFileURL), url(destination) + "My%20Favourites.txt");
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(boost::filesystem::exists(destination + "/My Favourites.txt"));
    // Asking for the names fulfils the promise once more rather than reusing the first file, hence
    // the second writing.
    EXPECT_EQ(namesOfPromisedFilesDroppedAtDestination(editor->vm->getClipboard(), destination),
              std::vector<std::string>{"My Favourites.txt"});
    EXPECT_EQ(written, 2);

    // The item outlives the editor, on the board and in this test, but its provider must not.
    // Asking again gives nothing and doesn't reach the writer, whose count stays at 2.
    editor->close();
    EXPECT_EQ(item->stringForType(PT::kPromisedFileURL), std::nullopt);
    EXPECT_EQ(written, 2);
}

TEST_F(CocoaPasteboard, TheGeneralPasteboardCountsClearsAndKeepsItemsToOneBoard) {
    Pasteboard& board = Pasteboard::general();
    // Compared with a starting value because the count runs on through all tests of the process.
    const uint64_t before = board.changeCount();
    EXPECT_EQ(board.clearContents(), before + 1);
    auto item = offered({{PT::kUTF8PlainText, "x"}});
    EXPECT_TRUE(board.writeObjects({item}));
    Pasteboard other;
    // The item stays tied to the board that took it first, so a second board refuses it.
    EXPECT_FALSE(other.writeObjects({item})) << "an item belongs to one pasteboard";
    // An empty list is refused and, as the text read next shows, doesn't clear what the board
    // holds.
    EXPECT_FALSE(board.writeObjects({}));
    EXPECT_EQ(board.readText(), "x");
    EXPECT_EQ(board.types(), std::vector<std::string>{PT::kUTF8PlainText});
}
