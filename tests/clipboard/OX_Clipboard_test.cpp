/*
 * Exercises clipboard items and the clipboard that holds them, using a preset list and a promising
 * view made for the tests. An item is an ordered list of entries (text, data, files or promises),
 * and most lookups walk that order, so the order of the add calls decides many results here.
 * Promises are answered by a view when they are asked for, and must yield nothing once that view
 * is destroyed. The clipboard adds a change count and searches across its items, which can be
 * narrowed by a filter and by compatibility with a preset list.
 */
#include "clipboard/OX_Clipboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ClipboardTestKit.h"
#include "OrvexFrame/files/LogCapture.h"
#include "TestEnv.h"

using namespace OX_Clipboard;
using velorin::test::FakePresetList;

namespace {

// Keeps nullopt apart from empty bytes, so a missing answer can't pass for an empty string.
std::optional<std::string> text(const std::optional<Bytes>& bytes) {
    return bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt;
}

// A view that promises; counts what it was asked.
class Promising : public Promiser {
public:
    std::optional<std::string> promise(const Item&, Type, const std::string& folder) override {
        ++asked;
        return folder + "/promised.vxp";
    }
    std::optional<Bytes> promiseData(const Item&, Type) override {
        ++asked;
        return Bytes{'d'};
    }
    std::optional<std::string> promiseText(const Item&, Type) override {
        ++asked;
        return answer;
    }
    // Resetting it makes promiseText come back empty, as from a view that declines; the other two
    // promises don't look at it.
    std::optional<std::string> answer = "promised text";
    int asked = 0;
};

}  // namespace

TEST(ClipboardItem, LookupsTakeTheFirstMatch) {
    Item item;
    item.addText("Velorin", Product).addText("Osc", ShortModuleType);
    // A filter holds a flavour, a list of types and whether the entry is promised. A nullopt or an
    // empty type list puts no condition on that part.
    const Entry* e = item.findEntry(Filter{std::nullopt, {ShortModuleType, Product}, std::nullopt});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, Product);  // entry order decides, not the filter's list
    EXPECT_EQ(item.getText(std::nullopt, false), "Velorin");  // no type: the first entry's
    EXPECT_FALSE(item.findEntry(Filter{FileFlavour, {}, std::nullopt}));
    EXPECT_TRUE(item.findEntry(Filter{TextFlavour, {}, false}));
    EXPECT_FALSE(item.findEntry(Filter{TextFlavour, {}, true}));

    // With no entries, lookups come back empty and refining the type does nothing, so callers
    // needn't check first.
    Item empty;
    EXPECT_FALSE(empty.getText(std::nullopt, true));
    EXPECT_FALSE(empty.getData(std::nullopt, true));
    EXPECT_FALSE(empty.getPath(std::nullopt));
    EXPECT_FALSE(empty.fulfilPromise("/tmp", std::nullopt));
    EXPECT_TRUE(empty.types().empty());
    empty.refineFileType(ModulePreset);
    EXPECT_TRUE(empty.entries().empty());

    Item file;
    file.addFile("/a/b.vxp", File).addFile("/a/c", Folder);
    // Refining turns a general File into the given type but leaves a Folder alone; the folder in
    // second place keeps its type too, as the getPath after the removal shows.
    file.refineFileType(ModulePreset);
    EXPECT_EQ(file.entries()[0].type, ModulePreset);
    Item folder;
    folder.addFile("/a/c", Folder);
    folder.refineFileType(ModulePreset);
    EXPECT_EQ(folder.entries()[0].type, Folder);
    file.removeEntry(0);
    EXPECT_EQ(file.getPath(Folder), "/a/c");
}

TEST(ClipboardItem, TextAndDataFromEntriesPromisesAndFiles) {
    const std::string dir = velorin::test::makeTempDir("cliptext");
    velorin::test::writeFile(dir + "/notes.txt", "file contents");
    Item textFile;
    textFile.addFile(dir + "/notes.txt", Text);
    // The flag says whether file contents may be read. With false, a file entry has no text to
    // offer.
    EXPECT_FALSE(textFile.getText(Text, false));
    EXPECT_EQ(textFile.getText(Text, true), "file contents");
    EXPECT_EQ(text(textFile.getData(Text, true)), "file contents");

    Item wav;
    wav.addData(Bytes{'R', 'I', 'F', 'F'}, WavAudio);
    EXPECT_FALSE(wav.getText(WavAudio, true));  // no text type
    EXPECT_EQ(text(wav.getData(WavAudio, false)), "RIFF");

    Promising view;
    // The declined promise stands first and plain text second, which brings out how the two
    // lookups differ.
    view.answer.reset();
    Item promises;
    promises.addPointer(&view, TextFlavour, Text).addText("plain", Text);
    EXPECT_FALSE(promises.getText(Text, true));               // the first text entry alone decides
    EXPECT_EQ(text(promises.getData(Text, false)), "plain");  // data goes on to the next entry

    // A file too large to be read as text is refused, with a line.
    const std::string big = dir + "/big.txt";
    velorin::test::writeFile(big, "x");
    // Extends the one-byte file to one byte over the limit, 16777216 + 1 = 16777217, without
    // writing that much data.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxReadFileBytes + 1)), 0);
    Item bigFile;
    bigFile.addFile(big, Text);
    velorin::test::LogCapture log;
    EXPECT_FALSE(bigFile.getText(Text, true));
    EXPECT_FALSE(bigFile.getData(Text, true));
    EXPECT_TRUE(log.hasPart("ERROR: clipboard file '" + big + "' has 16777217 bytes"));
}

TEST(ClipboardItem, APromiseOfAViewThatIsGoneYieldsNothing) {
    Item item;
    Clipboard editor;
    {
        Promising view;
        item.addPointer(&view, TextFlavour, Text).addPointer(&view, FileFlavour, ModulePreset);
        EXPECT_EQ(item.getText(Text, false), "promised text");
        EXPECT_EQ(item.fulfilPromise("/tmp/x", ModulePreset), "/tmp/x/promised.vxp");
        // The clipboard gets a copy, so that the item and the stored copy can both be asked after
        // the view has gone.
        Item copy = item;
        editor.addItem(std::move(copy));
    }  // the view is deleted (a GUI reload) while the clipboard still names it
    EXPECT_FALSE(item.getText(Text, false));
    EXPECT_FALSE(item.getData(Text, false));
    EXPECT_FALSE(item.fulfilPromise("/tmp/x", ModulePreset));
    EXPECT_FALSE(editor.getText(Text));

    class Dragging : public Initiator {
    public:
        void writeItems(Clipboard&) override {}
        int dragOperations() override { return 4; }
    };
    auto source = std::make_unique<Dragging>();
    editor.setInitiator(source.get());
    EXPECT_EQ(editor.getInitiator(), source.get());
    // The clipboard doesn't own its initiator. Once the source is destroyed it must answer null
    // rather than an address that no longer holds an object.
    source.reset();
    EXPECT_EQ(editor.getInitiator(), nullptr);
}

TEST(ClipboardItem, PresetListInfoAndCompatibility) {
    const FakePresetList patches(0, "Velorin", "Velorin", "main");
    const FakePresetList tunings(4, "Velorin", "Velorin", "Tuning");
    const FakePresetList filters(2, "Velorin", "Velorin", "Filter");
    const FakePresetList odd(7, "Velorin", "Velorin", "odd");

    Item patch;
    patch.addFile("/p/a.vxp", ZKaPreset).addPresetListInfo(patches);
    // The file entry plus three texts: product, subproduct and module type, in that order.
    ASSERT_EQ(patch.entries().size(), 4u);
    EXPECT_EQ(patch.entries()[1].type, Product);
    EXPECT_EQ(patch.entries()[2].type, SubProduct);
    EXPECT_EQ(patch.entries()[3].type, ShortModuleType);
    // The results tell the cases apart: 0 fits, 1 is another product, 2 is the same product with
    // another module, and 3 further down is an item without a module type.
    EXPECT_EQ(patch.checkPresetListCompatibility(patches), 0);
    EXPECT_EQ(patch.checkPresetListCompatibility(filters), 2);
    EXPECT_EQ(patch.checkPresetListCompatibility(FakePresetList(0, "Other", "Other", "main")), 1);

    Item tuning;
    tuning.addPresetListInfo(tunings);
    EXPECT_EQ(tuning.entries().size(), 1u);  // no product texts for a tuning
    // Tunings can be shared between products, so a different product name still gives 0.
    EXPECT_EQ(tuning.checkPresetListCompatibility(FakePresetList(4, "Strion2", "Strion2", "Tuning")), 0);
    EXPECT_THROW(Item().addPresetListInfo(odd), std::runtime_error);

    Item bare;
    bare.addFile("/p/a.vxp", ZKaPreset);
    EXPECT_EQ(bare.checkPresetListCompatibility(patches), 3);  // no module type
    Item noSub;
    noSub.addText("main", ShortModuleType);
    EXPECT_EQ(noSub.checkPresetListCompatibility(patches), 1);  // "" against "Velorin"
}

TEST(Clipboard, ItemsCountsAndSearches) {
    Clipboard clipboard;
    EXPECT_EQ(clipboard.changeCount(), 0u);
    Item item;
    item.addText("a", Text);
    item.setUserData(kDropName, std::string("Bass.zip"));
    Item& stored = clipboard.addItem(std::move(item));
    EXPECT_TRUE(item.entries().empty());  // entries moved in...
    EXPECT_EQ(item.getUserData<std::string>(kDropName), "Bass.zip");  // ...user data copied
    EXPECT_EQ(stored.getUserData<std::string>(kDropName), "Bass.zip");
    EXPECT_EQ(clipboard.changeCount(), 1u);
    // Drag operations are not content, so setting them leaves the count at 1. The two clears then
    // take it to 3, and the first one already resets the operations from 6 to 0.
    clipboard.setDragOperations(6);
    EXPECT_EQ(clipboard.changeCount(), 1u);
    clipboard.clear();
    clipboard.clear();
    EXPECT_EQ(clipboard.changeCount(), 3u);  // also for an empty clipboard
    EXPECT_EQ(clipboard.getDragOperations(), 0);

    const FakePresetList patches(0, "Velorin", "Velorin", "main");
    // Has a file entry of the right type and matching product texts, but no path until someone
    // asks for the promise.
    Item promisedOnly;
    promisedOnly.addPromisedFile([](const Item&, const std::string& f) { return std::optional<std::string>(f + "/p"); },
                                 ModulePreset);
    promisedOnly.addPresetListInfo(patches);
    Item plain;
    plain.addFile("/x/b.vxp", ModulePreset).addPresetListInfo(patches);
    Item foreign;
    foreign.addFile("/x/c.vxp", ModulePreset).addPresetListInfo(FakePresetList(0, "Other", "Other", "main"));
    Item noInfo;
    noInfo.addFile("/x/d.vxp", ModulePreset);
    // The order matters below: the promised item comes first, so it is the one that getPath meets.
    for (Item* i : {&promisedOnly, &plain, &foreign, &noInfo}) clipboard.addItem(std::move(*i));

    EXPECT_FALSE(clipboard.getPath(ModulePreset));  // the first item with a file of the type is promised
    // One of four remains: the first has no path yet, the third belongs to another product, and
    // the last lacks a module type.
    EXPECT_EQ(clipboard.collectCompatibleItems(patches, std::vector<Type>{ModulePreset}),
              (std::vector<std::string>{"/x/b.vxp"}));
    const Filter plainFiles{FileFlavour, {ModulePreset}, false};
    // A null list skips the compatibility check, so the foreign file and the one without product
    // texts stay in. The filter's false still leaves out the promised file.
    EXPECT_EQ(clipboard.collectCompatiblePaths(plainFiles, nullptr),
              (std::vector<std::string>{"/x/b.vxp", "/x/c.vxp", "/x/d.vxp"}));
    EXPECT_EQ(clipboard.collectCompatiblePaths(plainFiles, &patches), (std::vector<std::string>{"/x/b.vxp"}));
    // The item without preset list information has no Product entry, hence three of the four.
    EXPECT_EQ(clipboard.countItems(Filter{std::nullopt, {Product}, std::nullopt}), 3u);
    EXPECT_EQ(clipboard.findEntries(plainFiles).size(), 3u);
    EXPECT_EQ(clipboard.getText(Product), "Velorin");
    EXPECT_EQ(clipboard.types().count(ModulePreset), 1u);
}
