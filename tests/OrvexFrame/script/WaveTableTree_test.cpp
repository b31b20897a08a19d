/*
 * Scans folders made for each test into a WaveTableTree and checks what is built on that tree:
 * child order, counters, menus, paths of nodes and the merge of several folders. The usual course
 * is to create files, scan, then walk the nodes with firstChildNode and nextNode. Nodes are often
 * compared by address, so the tree must outlive the pointers taken from it. The name order, the
 * limits of the menu and the fixed layout of WavetableFileRecord are also tested without a scan.
 */
#include "OrvexFrame/script/WaveTableTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "OrvexFrame/std/LogCapture.h"
#include "OrvexFrame/std/OX_STD.h"
#include "TestEnv.h"

namespace {

namespace fs = boost::filesystem;

// The content is one letter and no wave data, which is enough because the scan lists files by
// their names. A failed write marks the test as failed but returns only from here, so the calling
// test runs on.
void touch(const std::string& path) { ASSERT_TRUE(velorin::test::writeFile(path, "x")); }

// Collects the direct children in sibling order, so one comparison checks both completeness and
// order.
std::vector<std::string> childNames(WaveTableTree* node) {
    std::vector<std::string> names;
    for (WaveTableTree* c = node->firstChildNode(); c; c = c->nextNode()) names.push_back(c->name);
    return names;
}

// Looks at direct children only, so a deeper node takes one call per level. The result is null
// when no child has the name.
WaveTableTree* child(WaveTableTree* node, const std::string& name) {
    for (WaveTableTree* c = node->firstChildNode(); c; c = c->nextNode())
        if (c->name == name) return c;
    return nullptr;
}

// The scan runs in the constructor body, after the counters have got their -1, so a count of 0 was
// really written by the scan. Scan owns the root, and node pointers taken from it end with it.
struct Scan {
    explicit Scan(const std::string& folder) : root(std::make_unique<WaveTableTree>()) {
        scanWavetableFolder(root.get(), folder, true, &folders, &files);
    }
    std::unique_ptr<WaveTableTree> root;
    int32_t folders = -1, files = -1;
};

// The example folder: three wavetables, a file in the wrong letter case, a
// text file, a folder of wavetables and folders without any.
std::string makeExample() {
    const std::string dir = velorin::test::makeTempDir("wavetables");
    for (const char* f : {"Saw.wav", "alpha.WAV", "Beta.zkm", "sine.Wav", "notes.txt", "Pads/one.wav",
                          "Other/sound.aiff", "Other/read.txt", "Deep/er/est/x.txt"})
        touch(dir + "/" + f);
    // Neither this branch nor Deep/er/est has a wavetable at any depth, so a scan has to go all
    // the way down before it can leave out the top folder.
    fs::create_directories(dir + "/Empty/Inner");
    return dir;
}

TEST(WaveTableTree, FilesComeFirstThenFoldersEachInNameOrder) {
    const std::string dir = makeExample();
    Scan scan(dir);
    EXPECT_EQ(scan.root->name, dir);
    EXPECT_TRUE(scan.root->isFolder);
    // For the root, name holds the full path while getName gives this title; for a folder below,
    // such as Pads, both give the folder's name.
    EXPECT_STREQ(scan.root->getName(), "Wavetables");
    // Upper and lower case sort together, so alpha comes before Beta and Saw. sine.Wav is left out
    // for its mixed-case extension, and Other, Deep and Empty for having no wavetable below them.
    EXPECT_EQ(childNames(scan.root.get()), (std::vector<std::string>{"alpha.WAV", "Beta.zkm", "Saw.wav", "Pads"}));
    // The root is not counted, nor are the folders left out. The 4 files are the three at the top
    // and Pads/one.wav.
    EXPECT_EQ(scan.folders, 1);
    EXPECT_EQ(scan.files, 4);
    WaveTableTree* pads = child(scan.root.get(), "Pads");
    ASSERT_NE(pads, nullptr);
    EXPECT_TRUE(pads->isFolder);
    EXPECT_STREQ(pads->getName(), "Pads");
    EXPECT_EQ(childNames(pads), (std::vector<std::string>{"one.wav"}));
    EXPECT_FALSE(pads->firstChildNode()->isFolder);
    EXPECT_EQ(pads->firstChildNode()->parentNode(), pads);
}

TEST(WaveTableTree, CountersAddUpEveryLevel) {
    const std::string dir = velorin::test::makeTempDir("counts");
    for (const char* f : {"a.wav", "b.wav", "c.zkm", "One/1.wav", "One/2.wav", "One/3.wav", "One/4.ZKM", "Two/1.wav",
                          "Two/2.wav", "Two/3.wav", "Two/Sub/4.wav", ".hidden.wav"})
        touch(dir + "/" + f);
    Scan scan(dir);
    EXPECT_EQ(scan.folders, 3);  // One, Two and Two/Sub
    // Four at the top with the hidden one, four in One, three in Two and one in Two/Sub.
    EXPECT_EQ(scan.files, 12);  // hidden entries count
    EXPECT_EQ(childNames(scan.root.get()).front(), ".hidden.wav");

    // Without the root flag the counters are added to, not reset.
    int32_t folders = 10, files = 100;
    WaveTableTree* node = new WaveTableTree;  // owned by the tree below
    auto owner = std::make_unique<WaveTableTree>();
    owner->addChild(node);
    scanWavetableFolder(node, dir + "/Two", false, &folders, &files);
    // 10 plus 1 for Sub: the scanned folder itself is not counted. The files go from 100 to 104
    // with the three in Two and the one in Sub.
    EXPECT_EQ(folders, 11);
    EXPECT_EQ(files, 104);
    EXPECT_EQ(node->name, "Two");
    scanWavetableFolder(node, dir + "/One", false, nullptr, nullptr);  // counters may be absent
}

TEST(WaveTableTree, LinkCyclesEndAndEachFolderShowsOnce) {
    const std::string dir = velorin::test::makeTempDir("links");
    touch(dir + "/a/x.wav");
    touch(dir + "/a/deeper/y.wav");
    fs::create_symlink(dir, dir + "/a/deeper/up");  // back to the root
    fs::create_symlink(dir + "/a", dir + "/b");     // a second way into a
    fs::create_symlink("self", dir + "/self");      // a link to itself
    fs::create_symlink("gone", dir + "/dangling.wav");
    velorin::test::StderrFile log;
    Scan scan(dir);
    // dangling.wav is listed although its target does not exist, so a node is no proof that its
    // file can be opened. Of a and b, two ways into one folder, a stays; self leads nowhere and is
    // left out.
    EXPECT_EQ(childNames(scan.root.get()), (std::vector<std::string>{"dangling.wav", "a"}));
    WaveTableTree* a = child(scan.root.get(), "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(childNames(a), (std::vector<std::string>{"x.wav", "deeper"}));
    EXPECT_EQ(childNames(child(a, "deeper")), (std::vector<std::string>{"y.wav"}));
    // The folders are a and deeper; the files are x.wav, y.wav and the dangling link.
    EXPECT_EQ(scan.folders, 2);
    EXPECT_EQ(scan.files, 3);
    EXPECT_NE(log.text().find("leads to a folder scanned already"), std::string::npos);
}

TEST(WaveTableTree, UnreadableFoldersCountAsEmpty) {
    const std::string dir = velorin::test::makeTempDir("unreadable");
    touch(dir + "/file.wav");
    // A path that does not exist and one that names a file end alike: no children, both counters
    // at 0 and a logged error.
    for (const std::string& path : {dir + "/missing", dir + "/file.wav"}) {
        // This has to stand before the Scan, whose constructor does the logging.
        velorin::test::StderrFile log;
        Scan scan(path);
        EXPECT_EQ(scan.root->getFirstChild(), nullptr);
        EXPECT_EQ(scan.folders, 0);
        EXPECT_EQ(scan.files, 0);
        EXPECT_NE(log.text().find("ERROR: cannot list the wavetable folder"), std::string::npos);
    }
}

TEST(WaveTableTree, NameOrderIsAStrictWeakOrderEvenForInvalidText) {
    // The list mixes names that differ only in case, an empty name, names starting with digits and
    // byte sequences that are not valid UTF-8.
    const std::vector<std::string> names = {"A.wav",  "a.wav",        "b.wav",          "B.wav",  "\xff\xfe.wav",
                                            "\xc3\x28.wav", "Zeta.wav", "\xc3\xa9t\xc3\xa9.wav", "e\xcc\x81t.wav", "",
                                            "10.wav", "9.wav",        "\x80"};
    // The loops try every triple of the 13 names: no name is less than itself, no two names are
    // each less than the other, and a < b with b < c gives a < c. Sorting with an order that
    // breaks these rules is undefined behaviour in the standard library.
    for (const std::string& a : names) {
        EXPECT_FALSE(lessWavetableName(a, a)) << a;
        for (const std::string& b : names) {
            if (lessWavetableName(a, b)) {
                EXPECT_FALSE(lessWavetableName(b, a)) << a << " / " << b;
            }
            for (const std::string& c : names) {
                if (lessWavetableName(a, b) && lessWavetableName(b, c)) {
                    EXPECT_TRUE(lessWavetableName(a, c));
                }
            }
        }
    }
    // Letter case does not decide, except as the last resort.
    EXPECT_TRUE(lessWavetableName("alpha", "Beta"));
    // Without regard to case the two are equal, so the tie goes to the bytes: 'B' is 0x42 and 'b'
    // is 0x62.
    EXPECT_TRUE(lessWavetableName("B.wav", "b.wav"));
    // Names that are not UTF-8 follow the others, in byte order.
    EXPECT_TRUE(lessWavetableName("Zeta.wav", "\xc3\x28.wav"));
    EXPECT_TRUE(lessWavetableName("\xc3\x28.wav", "\xff\xfe.wav"));

    const std::string dir = velorin::test::makeTempDir("invalid");
    // Created out of order, so the order found below comes from the scan. The file system must
    // accept names that are not UTF-8.
    for (const char* f : {"\xff.wav", "b.wav", "\xc3\x28.wav", "A.wav"}) touch(dir + "/" + f);
    Scan scan(dir);
    EXPECT_EQ(childNames(scan.root.get()), (std::vector<std::string>{"A.wav", "b.wav", "\xc3\x28.wav", "\xff.wav"}));
}

TEST(WaveTableTree, MenusShowTheTreeTheFoldersAndTheFiles) {
    const std::string dir = makeExample();
    Scan scan(dir);
    WaveTableTree* root = scan.root.get();
    WaveTableTree* pads = child(root, "Pads");
    WaveTableTree* one = pads->firstChildNode();
    WaveTableTree* saw = child(root, "Saw.wav");
    using M = OX_MenuEntries;

    // The fields of a menu entry that the comparisons need. node is the entry's userData: the tree
    // node it stands for, or null where the entry opens a submenu.
    struct Item {
        int32_t parent;
        std::string title;
        int32_t flags;
        int32_t subMenu;
        void* node;
    };
    auto itemsOf = [](const M& menu) {
        std::vector<Item> items;
        for (const M::Entry& e : menu.entries) {
            // itemId is checked here and not in the tables: 0 for an entry that opens a submenu, 5
            // for one that does not.
            EXPECT_EQ(e.itemId, e.subMenu < 0 ? 5 : 0);
            items.push_back({e.parentMenu, e.title, e.flags, e.subMenu, e.userData});
        }
        return items;
    };
    // The size check leaves the lambda on a mismatch, so the loop never reads past the shorter
    // list. ASSERT_EQ needs a function returning void, which this lambda is.
    auto same = [](const std::vector<Item>& got, const std::vector<Item>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].parent, want[i].parent) << i;
            EXPECT_EQ(got[i].title, want[i].title) << i;
            EXPECT_EQ(got[i].flags, want[i].flags) << i;
            EXPECT_EQ(got[i].subMenu, want[i].subMenu) << i;
            EXPECT_EQ(got[i].node, want[i].node) << i;
        }
    };
    const int32_t plain = M::kCheckable, checked = M::kCheckable | M::kChecked;
    ASSERT_EQ(checked, 0x60000);

    M nested;
    // Starting at the first child leaves the root out. Pads becomes an entry opening submenu 1,
    // and its file carries 1 as parent; only the chosen node, one.wav, gets the check mark.
    appendWavetableMenu(root->firstChildNode(), M::kTopMenu, nested, one, true);
    same(itemsOf(nested), {{0, "alpha.WAV", plain, -1, child(root, "alpha.WAV")},
                           {0, "Beta.zkm", plain, -1, child(root, "Beta.zkm")},
                           {0, "Saw.wav", plain, -1, saw},
                           {0, "Pads", 0, 1, nullptr},
                           {1, "one.wav", checked, -1, one}});

    M folders;
    // Folders are listed flat in one menu, the root included. The check mark goes to the folder
    // holding the chosen file: Pads for one.wav, and the root for Saw.wav further down.
    appendFolderMenu(root, M::kTopMenu, folders, one, false);
    same(itemsOf(folders), {{0, "Wavetables", plain, -1, root}, {0, "Pads", checked, -1, pads}});
    M foldersForSaw;
    appendFolderMenu(root, M::kTopMenu, foldersForSaw, saw, false);
    same(itemsOf(foldersForSaw), {{0, "Wavetables", checked, -1, root}, {0, "Pads", plain, -1, pads}});

    M files;
    // The parent number 3 shows that entries go into the menu asked for. Pads is skipped, as only
    // files belong in this list.
    appendFileMenu(root->firstChildNode(), 3, files, saw, true);
    same(itemsOf(files), {{3, "alpha.WAV", plain, -1, child(root, "alpha.WAV")},
                          {3, "Beta.zkm", plain, -1, child(root, "Beta.zkm")},
                          {3, "Saw.wav", checked, -1, saw}});
    M single;
    // With false as the last argument only the given node is added and not its siblings; with null
    // as the choice nothing is checked.
    appendFileMenu(root->firstChildNode(), 0, single, nullptr, false);
    same(itemsOf(single), {{0, "alpha.WAV", plain, -1, child(root, "alpha.WAV")}});
}

TEST(MenuEntries, LimitsOfThePendingMenu) {
    OX_MenuEntries menu;
    EXPECT_EQ(menu.addMenuItem(0, 1, "a", 0, OX_MenuEntries::kSeparator, nullptr), 0);
    // The return value is 0 as for the first separator, so it does not tell whether an entry was
    // added.
    EXPECT_EQ(menu.addMenuItem(0, 1, "b", 0, OX_MenuEntries::kSeparator, nullptr), 0);  // dropped
    EXPECT_EQ(menu.entries.size(), 1u);

    // logMuted is shared by the whole program, so it must be back at 0 before the log is captured
    // further down.
    OX_STD::logMuted = 1;
    // The separator takes one place, so items 1 to kMaxItems - 1 fill the menu. The remaining ten,
    // up to kMaxItems + 9, each overwrite the last entry.
    for (int i = 1; i < OX_MenuEntries::kMaxItems + 10; ++i) menu.addMenuItem(0, i, "item", i, 0, nullptr);
    OX_STD::logMuted = 0;
    EXPECT_EQ(int(menu.entries.size()), OX_MenuEntries::kMaxItems);
    EXPECT_EQ(menu.entries.back().value, OX_MenuEntries::kMaxItems + 9);  // the last entry is reused

    OX_MenuEntries subs;
    // Submenu numbers count up from 1, because 0 is the top menu.
    for (int i = 1; i <= OX_MenuEntries::kMaxSubMenus; ++i) ASSERT_EQ(subs.addSubMenu(0, "s", nullptr, true), i);
    velorin::test::StderrFile log;
    EXPECT_EQ(subs.addSubMenu(0, "one too many", nullptr, true), -1);
    EXPECT_NE(log.text().find("WARNING: more than max SubMenus!"), std::string::npos);
    // The refused submenu leaves no entry behind in its parent.
    EXPECT_EQ(subs.entriesOf(0).size(), size_t(OX_MenuEntries::kMaxSubMenus));
}

}  // namespace

namespace {

TEST(WaveTableTree, PathsOfNodesAndFindingThemAgain) {
    const std::string dir = velorin::test::makeTempDir("wtpaths");
    for (const char* f : {"a.wav", "F1/c.wav", "F1/Deep/g.zkm"}) touch(dir + "/" + f);
    Scan s(dir);
    WaveTableTree* f1 = child(s.root.get(), "F1");
    ASSERT_NE(f1, nullptr);
    WaveTableTree* deep = child(f1, "Deep");
    ASSERT_NE(deep, nullptr);
    WaveTableTree* g = child(deep, "g.zkm");
    ASSERT_NE(g, nullptr);
    // Each row is checked in both directions: the node yields its paths, and the full path leads
    // back to the same node. The root's relative path is empty.
    struct Case {
        WaveTableTree* node;
        std::string full, relative;
    } cases[] = {
        {s.root.get(), dir, ""},
        {child(s.root.get(), "a.wav"), dir + "/a.wav", "a.wav"},
        {f1, dir + "/F1", "F1"},
        {g, dir + "/F1/Deep/g.zkm", "F1/Deep/g.zkm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaveTableTree::fullPath(c.node), c.full);
        EXPECT_EQ(WaveTableTree::relativePath(c.node), c.relative);
        EXPECT_EQ(WaveTableTree::findByPath(s.root.get(), c.full), c.node) << c.full;
    }
    // Paths compare as paths: a doubled separator still finds the node.
    EXPECT_EQ(WaveTableTree::findByPath(s.root.get(), dir + "/F1//Deep/g.zkm"), g);
    EXPECT_EQ(WaveTableTree::findByPath(s.root.get(), dir + "/F1/missing.wav"), nullptr);
    // The search starts at the given node and never climbs to its parent.
    EXPECT_EQ(WaveTableTree::findByPath(deep, dir + "/a.wav"), nullptr);
    // The path stays a full one even when the search starts lower; it is not taken relative to f1.
    EXPECT_EQ(WaveTableTree::findByPath(f1, dir + "/F1/Deep/g.zkm"), g);
}

TEST(WavetableFileRecord, LayoutAndPathsThatDoNotFitAreRefused) {
    WavetableFileRecord r = WavetableFileRecord::empty();
    // The record is read as raw bytes because its offsets are fixed: the path fills bytes 0 to
    // 511, a four-letter tag follows at 512, and the two numbers given to make are expected at 524
    // and 528.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 512), 4), "rDFS");
    ASSERT_TRUE(WavetableFileRecord::make("F1/c.wav", WavetableFileRecord::kChosen, WavetableFileRecord::kFile, r));
    EXPECT_EQ(r.pathText(), "F1/c.wav");
    EXPECT_EQ(bytes[524], 2);
    EXPECT_EQ(bytes[528], 0);
    // The rest of the record has to be zero, so no stray memory ends up in it.
    for (size_t i = 532; i < sizeof r; ++i) ASSERT_EQ(bytes[i], 0) << i;
    // 511 bytes and the closing zero fit; 512 would need cutting and are refused.
    EXPECT_TRUE(WavetableFileRecord::make(std::string(511, 'p'), 2, 0, r));
    EXPECT_EQ(r.pathText().size(), 511u);
    WavetableFileRecord kept = r;
    EXPECT_FALSE(WavetableFileRecord::make(std::string(512, 'q'), 2, 0, r));
    // The explicit length 7 keeps the zero inside the string; a plain literal would end after "a".
    // Such a path is refused because a zero-terminated field would give back only its first part.
    EXPECT_FALSE(WavetableFileRecord::make(std::string("a\0b.wav", 7), 2, 0, r));
    // memcmp covers the whole record, so a changed tag or number would show as well as a changed
    // path.
    EXPECT_EQ(std::memcmp(&kept, &r, sizeof r), 0) << "a refused path leaves the record as it was";
    // A record from outside without a closing zero is read within its field.
    std::memset(r.path, 'z', sizeof r.path);
    EXPECT_EQ(r.pathText(), std::string(512, 'z'));
}

}  // namespace

// The user's wavetables and the machine's as one tree: a folder of one name
// is one node, of two files with one path the first folder's is kept, and
// each file is found where it really lies.
TEST(WaveTableTree, SeveralFoldersMergeIntoOneTree) {
    const std::string user = velorin::test::makeTempDir("user-tables");
    const std::string machine = velorin::test::makeTempDir("machine-tables");
    for (const char* f : {"Saw.wav", "Pads/one.wav", "Only/u.wav"}) touch(user + "/" + f);
    for (const char* f : {"Saw.wav", "Pads/two.wav", "Keys/k.zkm", "notes.txt"}) touch(machine + "/" + f);
    auto root = std::make_unique<WaveTableTree>();
    int32_t folders = -1, files = -1;
    // The order of the list is the order of precedence: user comes before machine.
    scanWavetableFolders(root.get(), {user, machine}, &folders, &files);
    // The merged root carries the first folder's path only, so the place of a file from the second
    // has to be looked up with findWavetableFile.
    EXPECT_EQ(root->name, user);
    EXPECT_EQ(childNames(root.get()), (std::vector<std::string>{"Saw.wav", "Keys", "Only", "Pads"}));
    EXPECT_EQ(childNames(child(root.get(), "Pads")), (std::vector<std::string>{"one.wav", "two.wav"}));
    EXPECT_EQ(folders, 3);
    // Saw.wav counts once although both folders have it; the others are the two in Pads, u.wav and
    // k.zkm.
    EXPECT_EQ(files, 5);
    const std::vector<fs::path> both = {user, machine};
    EXPECT_EQ(findWavetableFile(both, "Saw.wav"), user + "/Saw.wav");
    // The user's Pads folder exists but lacks this file, so the search moves on to the next folder
    // instead of stopping there.
    EXPECT_EQ(findWavetableFile(both, "Pads/two.wav"), machine + "/Pads/two.wav");
    EXPECT_EQ(findWavetableFile(both, "Pads/none.wav"), "");
    // An empty relative path yields nothing, not the folder itself.
    EXPECT_EQ(findWavetableFile(both, ""), "");

    // One folder alone is the plain scan; a second way into a folder shows it once.
    auto single = std::make_unique<WaveTableTree>();
    // The counters still hold 3 and 5 from the merge above, so the 3 files found below show that
    // they are reset.
    scanWavetableFolders(single.get(), {machine, machine}, &folders, &files);
    EXPECT_EQ(childNames(single.get()), (std::vector<std::string>{"Saw.wav", "Keys", "Pads"}));
    EXPECT_EQ(files, 3);
    auto none = std::make_unique<WaveTableTree>();
    scanWavetableFolders(none.get(), {}, nullptr, nullptr);
    EXPECT_EQ(none->getFirstChild(), nullptr);
}
