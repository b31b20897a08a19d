// The wavetable selector: the record it sends, stepping through the tree by
// file and by folder, its menus (normal and large-tree), unloading, the
// display texts, the load progress and its drawing.
#include "OX_View/Controls/buttons/OX_View_WavetableSelector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "TestEnv.h"

using controltest::BenchOf;
using viewtest::Quiet;

namespace {

namespace fs = boost::filesystem;

// The oscillator's record (624 bytes) and its load progress.
class WaveInterface : public controltest::ControlInterface {
public:
    // The maximum of a data parameter is its size in bytes, and the bench copies that many on a
    // send. Both parameters are added in the constructor because the view manager sizes its port
    // table once.
    WaveInterface() {
        file = addParameter(1, "WTF", "Wavetable File", ParamInfo::kComplex, 0, 624, 0);
        blocks[file].assign(624, 0);
        status = addParameter(1, "WTS", "Wavetable Status", ParamInfo::kMeter, 0, 1, 0);
    }
    int32_t file = 0, status = 0;
};

// The folder tree is shared by all selectors, so it is dropped before a bench starts and again
// when it ends; otherwise one test would see the files of another.
struct WaveBench : BenchOf<WaveInterface> {
    // `files` below the product's wavetable folder (none: no folder at all).
    explicit WaveBench(const std::vector<std::string>& files) : BenchOf<WaveInterface>(200, 60) {
        OX_View_WavetableSelector::resetWaveTableTree();
        // Each bench gets a product name of its own, "WaveSel1", "WaveSel2" and so on, and with it
        // a separate folder, so files written by an earlier bench never show up.
        static int products = 0;
        const std::string product = "WaveSel" + std::to_string(++products);
        OX_ProcessDescription d{};
        std::strcpy(d.makerName, "z-ka");
        std::strcpy(d.productName, product.c_str());
        // The product name decides which folder is searched, so it is set before the selector is
        // created.
        vm.setProcessDescription(&d);
        if (!files.empty()) {
            const OX_OptionalPath dir = SFindDirectory(OX_FolderKind::Wavetables, OX_FolderDomain::Local, "z-ka",
                                                       product, product, OX_FolderCreate::CreateMissing);
            folder = dir ? dir->string() : std::string();
            for (const std::string& f : files) EXPECT_TRUE(velorin::test::writeFile(folder + "/" + f, "x"));
        }
        selector = add<OX_View_WavetableSelector>(OX_Rect{10, 10, 120, 28}, "Wave");
        bind(selector, 0, vi.file);
    }
    ~WaveBench() { OX_View_WavetableSelector::resetWaveTableTree(); }

    const std::vector<uint8_t>& sent() { return vi.blocks[vi.file]; }
    std::string sentPath() {
        const auto& b = sent();
        // The path fills the first 512 bytes of the record and other fields follow, so the scan
        // stops there even if no zero is found.
        return std::string(reinterpret_cast<const char*>(b.data()), strnlen(reinterpret_cast<const char*>(b.data()), 512));
    }
    // The engine reports a record.
    void engineSends(const std::string& path, int32_t status, int32_t kind) {
        // The record goes straight to the control and leaves the bench's block alone, so sent()
        // still shows only what the control itself sent. A failed assertion leaves this helper,
        // not the calling test.
        WavetableFileRecord r;
        ASSERT_TRUE(WavetableFileRecord::make(path, status, kind, r));
        selector->setParameterValue(0, &r);
    }
    void step(int32_t slot) {
        // A value of 1 is a button going down. Committing afterwards closes the undo group, so two
        // steps in a row give two records.
        const float on = 1.0f;
        selector->listenerValueChanged(slot, &on);
        vm.commitUndo();
    }

    std::string folder;
    OX_View_WavetableSelector* selector = nullptr;
};

// Two files at the top and two folders of two: walked file by file, the order is a, b, c, d, e, f.
const std::vector<std::string> kTree = {"a.wav", "b.wav", "F1/c.wav", "F1/d.wav", "F2/e.wav", "F2/f.wav"};

TEST(WavetableSelector, StepsByFileAndByFolderWrappingAround) {
    Quiet quiet;
    using S = OX_View_WavetableSelector;
    // A folder step forward lands on the first file of the next folder, a step back on the last
    // file of the one before; the top level counts as a folder, so F1/c.wav steps back to b.wav.
    // Both ends wrap. With nothing current, forward starts at the first file and back at the last.
    struct Case {
        const char* from;  // "" nothing current
        int32_t slot;
        const char* to;
    } cases[] = {
        {"F1/c.wav", S::kPrevFolder, "b.wav"},  {"F1/c.wav", S::kNextFolder, "F2/e.wav"},
        {"F1/c.wav", S::kNextTable, "F1/d.wav"}, {"F2/e.wav", S::kPrevFolder, "F1/d.wav"},
        {"F2/e.wav", S::kPrevTable, "F1/d.wav"}, {"F2/f.wav", S::kNextTable, "a.wav"},
        {"F2/f.wav", S::kNextFolder, "a.wav"},   {"a.wav", S::kPrevTable, "F2/f.wav"},
        {"", S::kNextTable, "a.wav"},            {"", S::kPrevTable, "F2/f.wav"},
    };
    for (const Case& c : cases) {
        WaveBench b(kTree);
        if (*c.from) b.engineSends(c.from, 1, WavetableFileRecord::kFile);
        b.step(c.slot);
        EXPECT_EQ(b.sentPath(), c.to) << c.from << " slot " << c.slot;
        // The record holds the path relative to the wavetable folder; the full path is joined from
        // the two.
        EXPECT_EQ(b.selector->getFullPathText(), b.folder + "/" + c.to);
    }
}

TEST(WavetableSelector, EachStepSendsAChosenFileRecordAndOneUndoRecord) {
    Quiet quiet;
    WaveBench b(kTree);
    b.engineSends("F1/c.wav", 1, WavetableFileRecord::kFile);
    const float off = 0.0f;
    b.selector->listenerValueChanged(OX_View_WavetableSelector::kNextTable, &off);  // a release: nothing
    b.vm.commitUndo();
    EXPECT_TRUE(b.undoNames().empty());
    b.step(OX_View_WavetableSelector::kNextTable);
    b.step(OX_View_WavetableSelector::kNextFolder);
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"Change Wave Table", "Change Wave Table"}));
    const auto& bytes = b.sent();
    // The steps go from c.wav to d.wav and on to F2/e.wav, so the block holds the second step's
    // record.
    ASSERT_EQ(bytes.size(), 624u);
    EXPECT_EQ(b.sentPath(), "F2/e.wav");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[512]), 4), "rDFS");
    EXPECT_EQ(bytes[524], 2);
    EXPECT_EQ(bytes[528], 0);
    // Undo goes back one step.
    b.vm.undo();
    // Undo must reach the engine too, since this reads the bench's block and not the control's
    // state.
    EXPECT_EQ(b.sentPath(), "F1/d.wav");
}

TEST(WavetableSelector, OnlyWavetableFilesThatFitTheRecordAreSelected) {
    Quiet quiet;
    WaveBench b(kTree);
    // An extension counts in all lower or all upper case, not mixed. The path field needs room for
    // a closing zero: 507 + 4 = 511 characters fit into 512 bytes, 508 + 4 = 512 do not. The files
    // need not exist, as x.wav is not in the tree.
    struct Case {
        std::string path;
        bool taken;
    } cases[] = {
        {"x.wav", true}, {"x.WAV", true}, {"s.zkm", true}, {"s.ZKM", true}, {"x.Wav", false},
        {"x.aiff", false}, {"", false}, {std::string(507, 'p') + ".wav", true},
        {std::string(508, 'p') + ".wav", false},  // 512 bytes: refused, never cut
    };
    for (const Case& c : cases) {
        // Each case starts from a known record, so a refused path shows as "before.wav" still
        // being current.
        b.engineSends("before.wav", 1, 0);
        EXPECT_EQ(b.selector->selectWavetableFile(c.path), c.taken) << c.path.size();
        EXPECT_EQ(b.selector->getCurrentRecord().pathText(), c.taken ? c.path : "before.wav");
    }
}

TEST(WavetableSelector, MenuListsTheTreeChecksTheCurrentFileAndUnloads) {
    Quiet quiet;
    WaveBench b(kTree);
    b.engineSends("F1/d.wav", 1, WavetableFileRecord::kFile);
    b.menus.choose("F2/e.wav");
    b.press(20, 20);
    // The text is the menu as it opened, so the mark is still on d.wav although e.wav was chosen
    // from it.
    EXPECT_EQ(b.menus.lastMenuText(),
              "a.wav\nb.wav\nF1\n  c.wav\n  d.wav [x]\nF2\n  e.wav\n  f.wav\n-\nRefresh Wavetables\n"
              "Show in File Manager\nUnload Current\n");
    EXPECT_EQ(b.sentPath(), "F2/e.wav");

    b.menus.choose("Unload Current");
    b.press(20, 20);
    // Unloading sends a record too, with an empty path and a 4 in the byte that was 0 for a chosen
    // file.
    EXPECT_EQ(b.sent()[528], 4);
    EXPECT_EQ(b.sentPath(), "");
    b.selector->updateDisplayTexts();
    EXPECT_EQ(b.selector->getNameLine(), "Browse Wavetables");
    EXPECT_EQ(b.selector->getStatusLine(), "Click here to");
    b.menus.dismiss();
    b.press(20, 20);
    // With nothing loaded there is nothing to unload, so the entry is gone.
    EXPECT_EQ(b.menus.lastMenuText().find("Unload Current"), std::string::npos);

    // New files appear after a sound-set installation.
    ASSERT_TRUE(velorin::test::writeFile(b.folder + "/F2/g.wav", "x"));
    // The tree was read before g.wav was written. The message, sent from the root down to the
    // controls, is what makes the selector read the folder again.
    b.root->send(OX_ViewControl::kControlMask, OX_View_WavetableSelector::kMsgInstallCompleted, 0, nullptr);
    b.menus.dismiss();
    b.press(20, 20);
    EXPECT_NE(b.menus.lastMenuText().find("  g.wav"), std::string::npos);
}

TEST(WavetableSelector, MenuStartsBelowSingleFoldersAndWorksWithoutAFolder) {
    Quiet quiet;
    {
        // "Only" and "Inner" offer no choice, so the menu begins with the files inside them. The
        // record still needs the whole relative path.
        WaveBench b({"Only/Inner/x.wav", "Only/Inner/y.wav"});
        b.menus.choose("y.wav");
        b.press(20, 20);
        EXPECT_EQ(b.menus.lastMenuText().substr(0, 12), "x.wav\ny.wav\n");
        EXPECT_EQ(b.sentPath(), "Only/Inner/y.wav");
    }
    {
        WaveBench b({});
        b.selector->updateDisplayTexts();  // as the first drawing does: "Factory"
        EXPECT_EQ(b.selector->getNameLine(), "Factory");
        b.menus.choose("Wavetables");
        b.press(20, 20);
        EXPECT_EQ(b.menus.lastMenuText().substr(0, 11), "Wavetables\n");
        EXPECT_EQ(b.vi.engineSets, 0) << "the empty tree's entry selects nothing";
        // Stepping through an empty tree has no file to land on and must send nothing.
        b.step(OX_View_WavetableSelector::kNextTable);
        EXPECT_EQ(b.vi.engineSets, 0);
    }
}

TEST(WavetableSelector, LargeTreesListFoldersAboveAndOneFoldersFilesBelow) {
    Quiet quiet;
    std::vector<std::string> files;
    // Numbering from 1000 gives all 121 names the same width, so sorting by name keeps them in
    // numeric order and Set1000 comes first.
    for (int i = 0; i < 121; ++i) files.push_back("Set" + std::to_string(1000 + i) + "/t.wav");
    files.push_back("Set1005/u.wav");
    WaveBench b(files);
    b.engineSends("Set1000/t.wav", 1, 0);
    EXPECT_TRUE(OX_View_WavetableSelector::isLargeTreeMode());
    b.menus.choose("Set1005");
    // The control covers y from 10 to 38, so its middle is at 24: a press at 12 opens the folder
    // menu and one at 35 the file menu.
    b.press(20, 12);  // upper half
    EXPECT_EQ(b.menus.lastMenuText().substr(0, 28), "Wavetables\nSet1000 [x]\nSet10");
    // Choosing a folder only remembers it for the lower menu; the choice is dropped once a file is
    // taken from it.
    EXPECT_TRUE(b.selector->isFolderChosen());
    EXPECT_EQ(b.selector->getChosenFolderName(), "Set1005");
    b.menus.choose("u.wav");
    b.press(20, 35);  // lower half: the chosen folder's files
    EXPECT_EQ(b.menus.lastMenuText().substr(0, 12), "t.wav\nu.wav\n");
    EXPECT_EQ(b.sentPath(), "Set1005/u.wav");
    EXPECT_FALSE(b.selector->isFolderChosen());
    // Hiding forgets a chosen folder.
    b.menus.choose("Set1007");
    b.press(20, 12);
    b.selector->setShown(false, OX_ViewControl::kAllLayers, false);
    EXPECT_FALSE(b.selector->isFolderChosen());
}

TEST(WavetableSelector, DisplayTextsFollowTheRecord) {
    Quiet quiet;
    // The kind is looked at before the status: a formula with status 0 reads "<formula>" and not
    // "File Not Found". Its 28 characters are cut to 20 plus three dots. With status 1 the line is
    // the file's folder, or "<empty>" when the tree has no such file, as for gone.wav.
    struct Case {
        std::string path;
        int32_t status, kind;
        const char* name;
        const char* statusLine;
    } cases[] = {
        {"sin(pi*2*phase)*cos(phase*4)", 0, 3, "sin(pi*2*phase)*cos(...", "<formula>"},
        {"F1/c.wav", 0, 0, "c.wav", "File Not Found"},
        {"F1/c.wav", 3, 0, "c.wav", "Preset Directory"},
        {"F1/c.wav", 6, 0, "c.wav", "Embedded in Preset"},
        {"F1/c.wav", 1, 0, "c.wav", "F1"},
        {"F1/gone.wav", 1, 0, "gone.wav", "<empty>"},
        {"", 0, 4, "Browse Wavetables", "Click here to"},
    };
    for (const Case& c : cases) {
        WaveBench b(kTree);
        b.engineSends(c.path, c.status, c.kind);
        b.selector->updateDisplayTexts();
        EXPECT_EQ(b.selector->getNameLine(), c.name) << c.path;
        EXPECT_EQ(b.selector->getStatusLine(), c.statusLine) << c.path;
    }
}

// Sound sets install wavetables into the user's folder; the product's own
// lie in the machine's. The selector offers both as one tree and finds each
// record's file where it really is, the user's copy first.
TEST(WavetableSelector, TheUsersWavetablesJoinTheMachines) {
    Quiet quiet;
    WaveBench b(kTree);  // the machine's folder
    // The product name is taken from the bench, so this is the user's counterpart of the machine
    // folder that the bench has just filled.
    const std::string user = SFindDirectory(OX_FolderKind::Wavetables, OX_FolderDomain::User, "z-ka",
                                            b.vm.getProcessDescription()->productName,
                                            b.vm.getProcessDescription()->productName, OX_FolderCreate::CreateMissing)
                                 ->string();
    for (const char* f : {"F1/set.wav", "Kit/k.wav", "a.wav"}) ASSERT_TRUE(velorin::test::writeFile(user + "/" + f, "x"));
    // The user's files were written after the bench was set up, so the tree is built again to take
    // them in.
    OX_View_WavetableSelector::buildWaveTableTree(&b.vm, true);
    struct Case {
        const char* path;
        const char* statusLine;  // the folder the file really lies in
    } cases[] = {{"F1/c.wav", "F1"}, {"F1/set.wav", "F1"}, {"Kit/k.wav", "Kit"}, {"F2/e.wav", "F2"}};
    for (const Case& c : cases) {
        b.engineSends(c.path, 1, WavetableFileRecord::kFile);
        b.selector->updateDisplayTexts();
        EXPECT_EQ(b.selector->getStatusLine(), c.statusLine) << c.path;
    }
    // Stepping walks the merged tree: the user's "Kit" among the machine's folders.
    b.engineSends("F2/f.wav", 1, WavetableFileRecord::kFile);
    // The folders of both places sort together as F1, F2, Kit, so the step after the last file of
    // F2 reaches Kit, and a step back returns to f.wav.
    b.step(OX_View_WavetableSelector::kNextFolder);
    EXPECT_EQ(b.sentPath(), "Kit/k.wav");
    b.step(OX_View_WavetableSelector::kPrevTable);
    EXPECT_EQ(b.sentPath(), "F2/f.wav");
    boost::system::error_code ec;
    // The user's folder is removed with an error code, so a failed removal does not throw out of
    // the test.
    fs::remove_all(user, ec);
}

TEST(WavetableSelector, FinishedLoadsRefreshTheTextsFromTheEngine) {
    Quiet quiet;
    WaveBench b(kTree);
    b.bind(b.selector, 1, b.vi.status);
    b.engineSends("F1/c.wav", 2, 0);
    // The engine's record changes behind the control's back.
    WavetableFileRecord loaded;
    ASSERT_TRUE(WavetableFileRecord::make("F2/f.wav", 6, 0, loaded));
    // Writing into the bench's block directly tells the control nothing, so it keeps F1/c.wav
    // until it has a reason to ask the engine.
    std::memcpy(b.vi.blocks[b.vi.file].data(), &loaded, sizeof loaded);
    b.vi.values[static_cast<size_t>(b.vi.status)] = 0.5f;
    // At 0.5 the load is still running and the tick must leave the record alone; only the tick
    // that sees 1.0 fetches it.
    b.tick();
    EXPECT_EQ(b.selector->getCurrentRecord().pathText(), "F1/c.wav");
    b.vi.values[static_cast<size_t>(b.vi.status)] = 1.0f;
    b.tick();
    EXPECT_EQ(b.selector->getCurrentRecord().pathText(), "F2/f.wav");
    b.selector->updateDisplayTexts();
    EXPECT_EQ(b.selector->getStatusLine(), "Embedded in Preset");
}

TEST(WavetableSelector, DrawsTheFolderAboveTheName) {
    Quiet quiet;
    WaveBench b(kTree);
    // The colours are added to the view manager and then given to the selector by role name, so
    // the picture does not depend on its default colours.
    auto* bg = new OX_Colour(&b.vm, "WaveBg", 0x1e2630ff);
    auto* border = new OX_Colour(&b.vm, "WaveBorder", 0x7f95abff);
    auto* text = new OX_Colour(&b.vm, "WaveText", 0xe8f0f8ff);
    for (OX_Colour* c : {bg, border, text}) b.vm.addColour(c);
    b.selector->setColourByName(bg, "Background");
    b.selector->setColourByName(border, "Border");
    b.selector->setColourByName(text, "Text");
    // Size and offset are fixed because they decide where the two lines of text fall in the golden
    // image.
    b.selector->setFontSize(10);
    b.selector->setFontVOffset(0);
    b.engineSends("F1/c.wav", 1, 0);
    b.root->setColour(b.vm.findColour("grey20"), 0);
    EXPECT_TRUE(b.golden("wavetable_selector.png"));
}

}  // namespace
