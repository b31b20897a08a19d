/*
 * Checks which of a pad's eight path ports receives a sample path, and when a path is refused, for
 * drops, menu choices and direct calls of handOver. A fake engine keeps the text of each path
 * parameter; the benches bind ports to those parameters and add a clipboard or a drag session. The
 * tests then read the texts back and compare the engine's set counter to show that a refusal sent
 * nothing. Each test builds its own bench, but the product's "Samples" folder on disk is shared,
 * so the test that fills it also removes it.
 */
#include "OX_View/Controls/value/OX_FilePad.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/files/OX_ProductInfo.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_DragDrop.h"
#include "clipboard/OX_CopyPaste.h"

namespace {

using controltest::BenchOf;

// Eight path parameters of 64 bytes, one of 16, and a preset list that can
// be taken away (the preset system is busy without it).
class PadInterface : public controltest::ControlInterface {
public:
    PadInterface() {
        for (int i = 0; i < 8; ++i) {
            paths[i] = addParameter(1, ("Path" + std::to_string(i + 1)).c_str(), "Path", 0x604, 0, 64, 0);
            // Every path starts as an empty text, so a port that a test connects without a path
            // counts as free.
            texts[paths[i]] = "";
        }
        shortPath = addParameter(1, "PShort", "Short Path", 0x604, 0, 16, 0);
        texts[shortPath] = "";
    }
    // Any other module name also gives null. Clearing presetsReady is how a test makes the pad see
    // a busy preset system.
    OX_ViewPresetList* getModulePresetList(const std::string& module) override {
        return module == "Presets" && presetsReady ? &presets : nullptr;
    }
    controltest::ReadyPresetList presets;
    bool presetsReady = true;
    // Parameter ids indexed by port: port n is bound to paths[n], named "Path" followed by n + 1.
    int32_t paths[8] = {};
    int32_t shortPath = 0;
};

// The pad covers 10..50 in both directions, so the presses at (30, 30) in the tests hit its
// centre.
struct PadBench : BenchOf<PadInterface> {
    PadBench() { pad = add<OX_FilePad>(OX_Rect{10, 10, 40, 40}); }
    // Connects the ports in `ports`, each with its text.
    void connect(const std::vector<std::pair<int32_t, std::string>>& ports) {
        for (const auto& [port, text] : ports) {
            // The text is stored before the port is bound, so the port is already full or empty
            // when the pad first sees it.
            vi.texts[vi.paths[port]] = text;
            bind(pad, port, vi.paths[port]);
        }
    }
    // Reads the engine's text, not the pad's, so it shows what really arrived. It also works for a
    // port that was not connected.
    std::string text(int32_t port) { return vi.texts[vi.paths[port]]; }
    // Each wave becomes an item of its own and the plain text a further one, so a clipboard can
    // hold waves, text or both.
    void copyToClipboard(const std::vector<std::string>& waves, const std::string& plainText = "") {
        OX::Copy copy = vm.beginCopy();
        for (const std::string& w : waves) {
            OX_Clipboard::Item item;
            item.addFile(w, OX_Clipboard::WavAudio);
            copy.clipboard().addItem(std::move(item));
        }
        if (!plainText.empty()) {
            OX_Clipboard::Item item;
            item.addText(plainText, OX_Clipboard::Text);
            copy.clipboard().addItem(std::move(item));
        }
    }
    OX_FilePad* pad = nullptr;
};

struct DragBench : PadBench {
    // Fills the drag's own clipboard, which is separate from the one that copyToClipboard fills
    // for "Paste".
    void addWave(const std::string& path) {
        OX_Clipboard::Item item;
        item.addFile(path, OX_Clipboard::WavAudio);
        core.clipboard.addItem(std::move(item));
    }
    // Declared before the session that is built from its address, so it is constructed first and
    // destroyed last.
    OX_DragDrop::SessionCore core;
    OX_DragDrop::Session session{&core};
};

// The rule behind the table: the lowest connected port with an empty text wins. If all connected
// ports are full it is the highest connected one, and with nothing connected it is 0.
TEST(FilePad, TargetPortFillsInOrderThenReplacesTheLast) {
    const std::string full = "/s/a.wav";
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, std::string>> ports;
        int32_t expected;
    } cases[] = {
        {"nothing connected", {}, 0},
        {"0 and 1 full", {{0, full}, {1, full}}, 1},
        {"0 empty", {{0, ""}, {1, full}}, 0},
        {"1 empty", {{0, full}, {1, ""}, {2, full}}, 1},
        {"unconnected ports passed over", {{3, full}, {5, ""}}, 5},
        {"all full", {{0, full}, {1, full}, {2, full}, {3, full}, {4, full}, {5, full}, {6, full}, {7, full}}, 7},
        {"only 0 connected, full", {{0, full}}, 0},
    };
    for (const Case& c : cases) {
        // A new bench for each case, since the connections of one case would change the target of
        // the next.
        PadBench b;
        b.connect(c.ports);
        EXPECT_EQ(b.pad->targetPort(), c.expected) << c.what;
    }
}

TEST(FilePad, DropsGoToTheFirstEmptyPorts) {
    DragBench b;
    b.connect({{0, ""}, {1, ""}, {2, "/old/c.wav"}});
    b.addWave("/samples/kick.wav");
    b.addWave("/samples/snare.wav");
    const OX_DragDrop::DropStatus status = b.pad->validateDrop(b.session);
    EXPECT_EQ(status.text, "Load Sample");
    EXPECT_TRUE(b.pad->isDragHover() && b.pad->isDragAccepted());

    testing::internal::CaptureStderr();
    // The target is chosen anew for each wave: "kick" fills port 0, which makes port 1 the first
    // empty one for "snare". Port 2 is not reached and keeps its old path.
    EXPECT_TRUE(b.pad->performDrop(b.session));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Drop: /samples/kick.wav"), std::string::npos);
    EXPECT_EQ(b.text(0), "/samples/kick.wav");
    EXPECT_EQ(b.text(1), "/samples/snare.wav");
    EXPECT_EQ(b.text(2), "/old/c.wav");
    // The pad remembers the path handed over last, not the first of the drop.
    EXPECT_EQ(b.pad->getLastPath(), "/samples/snare.wav");
    EXPECT_FALSE(b.pad->isDragHover());
}

TEST(FilePad, NonWaveDragsAndBusyPresetsAreRefused) {
    DragBench b;
    b.connect({{0, ""}});
    OX_Clipboard::Item item;
    item.addText("hello", OX_Clipboard::Text);
    b.core.clipboard.addItem(std::move(item));
    // A refused drag still counts as hovering. Hover and accepted are separate states, and the pad
    // draws them differently.
    EXPECT_EQ(b.pad->validateDrop(b.session).text, "Not Allowed");
    EXPECT_TRUE(b.pad->isDragHover());
    EXPECT_FALSE(b.pad->isDragAccepted());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(b.pad->performDrop(b.session));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No Wav files in clipboard..."), std::string::npos);
    b.pad->dragExited(b.session);
    EXPECT_FALSE(b.pad->isDragHover());

    // The wave joins the text item already there, so this time the missing preset list is what the
    // refusal is about.
    b.addWave("/samples/kick.wav");
    b.vi.presetsReady = false;
    const int32_t before = b.vi.engineSets;
    EXPECT_FALSE(b.pad->performDrop(b.session));
    EXPECT_EQ(b.vi.engineSets, before);
    EXPECT_EQ(b.text(0), "");
}

// A path that does not fit is refused whole: a cut path would load another file.
TEST(FilePad, PathsThatDoNotFitAreRefusedNotCut) {
    PadBench b;
    b.bind(b.pad, 0, b.vi.shortPath);  // 16 bytes: 15 characters
    const int32_t before = b.vi.engineSets;
    testing::internal::CaptureStderr();
    // "/samples/long.wav" has 17 characters, two more than fit beside the terminating zero. The
    // log counts ports from 1, so port 0 is "File Path 1".
    EXPECT_FALSE(b.pad->handOver("/samples/long.wav"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not fit File Path 1"), std::string::npos);
    EXPECT_EQ(b.vi.engineSets, before);
    // 11 characters fit, which shows that the refusal before did not leave the port blocked.
    EXPECT_TRUE(b.pad->handOver("/s/fits.wav"));
    EXPECT_EQ(b.vi.texts[b.vi.shortPath], "/s/fits.wav");

    // Past the pad's own 510 characters, even for a port without a parameter.
    PadBench unbound;
    testing::internal::CaptureStderr();
    // 1 + 599 = 600 characters are refused and the last path stays empty; 1 + 509 = 510 below is
    // exactly the limit and is taken.
    EXPECT_FALSE(unbound.pad->handOver("/" + std::string(599, 'x')));
    // The text is not needed, but the capture has to be ended: GoogleTest allows one stderr
    // capture at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(unbound.pad->getLastPath(), "");
    EXPECT_TRUE(unbound.pad->handOver("/" + std::string(509, 'x')));
    EXPECT_EQ(unbound.pad->getLastPath().size(), 510u);
}

TEST(FilePad, MenuPastesClearsAndListsOnlyWhatApplies) {
    PadBench b;
    b.connect({{0, "/old/a.wav"}, {1, ""}, {7, "/old/h.wav"}});
    // No wave on the clipboard: no "Paste".
    b.copyToClipboard({}, "just text");
    // The menu is closed without a choice, so this press only records its text and leaves the
    // ports alone.
    b.menus.dismiss();
    b.press(30, 30);
    std::string menu = b.menus.lastMenuText();
    EXPECT_EQ(menu.find("Paste"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Clear"), std::string::npos);
    EXPECT_NE(menu.find("Pick File"), std::string::npos);

    b.copyToClipboard({"/clip/one.wav"});
    b.menus.choose("Paste");
    b.press(30, 30);
    EXPECT_NE(b.menus.lastMenuText().find("Paste"), std::string::npos);
    // Port 1 is the only empty connected port, so the pasted path goes there and the full ports 0
    // and 7 are kept.
    EXPECT_EQ(b.text(1), "/clip/one.wav");

    // "Clear" sends the empty text to all eight ports, connected or not.
    const int32_t before = b.vi.engineSets;
    b.menus.choose("Clear");
    b.press(30, 30);
    for (int32_t port : {0, 1, 7}) EXPECT_EQ(b.text(port), "") << port;
    // Three of the eight ports have a parameter, so clearing all of them reaches the engine three
    // times.
    EXPECT_EQ(b.vi.engineSets - before, 3);
    EXPECT_EQ(b.pad->getLastPath(), "");
}

TEST(FilePad, FlatSampleFolderMissingAddsNoEntries) {
    PadBench b;
    b.pad->setProperty("Use Sampefolder", 0, "Flat");
    EXPECT_EQ(b.pad->getUseSampleFolder(), OX_FilePad::kFlat);
    // Without the folder the list is empty and nothing fails, and the menu still offers "Pick
    // File". Sample files left in that folder by another test would break this.
    EXPECT_TRUE(b.pad->sampleFiles().empty());
    b.menus.dismiss();
    b.press(30, 30);
    EXPECT_NE(b.menus.lastMenuText().find("Pick File"), std::string::npos);
    OX_ViewControl* made = b.vm.createControl("FilePad", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getTypeName(), "FilePad");
    // The control was created without being added to a panel, so the test deletes it itself.
    delete made;
}

// Black (nothing loaded), grey (a path set), green (a wave over it), red
// (anything else over it).
TEST(FilePad, DrawsItsState) {
    BenchOf<PadInterface> b(200, 60);
    OX_FilePad* pads[4];
    // The pads start at x = 10, 58, 106 and 154. The last one ends at 194, inside the 200 pixels
    // of the bench.
    for (int i = 0; i < 4; ++i) pads[i] = b.add<OX_FilePad>(OX_Rect{10.0f + 48.0f * static_cast<float>(i), 10, 40, 40});
    b.bind(pads[1], 0, b.vi.paths[0]);
    pads[1]->handOver("/samples/kick.wav");
    OX_DragDrop::SessionCore wave, text;
    OX_Clipboard::Item w;
    w.addFile("/samples/kick.wav", OX_Clipboard::WavAudio);
    wave.clipboard.addItem(std::move(w));
    OX_Clipboard::Item t;
    t.addText("text", OX_Clipboard::Text);
    text.clipboard.addItem(std::move(t));
    OX_DragDrop::Session waveSession(&wave), textSession(&text);
    // The drags are validated but neither dropped nor ended, so both pads are still in their hover
    // state when the picture is taken.
    pads[2]->validateDrop(waveSession);
    pads[3]->validateDrop(textSession);
    EXPECT_TRUE(b.golden("file_pad.png"));
}

}  // namespace

namespace {

// The "Flat" menu lists the regular files of the product's "Samples"
// folder, sorted, without hidden files, folders and archive leftovers.
TEST(FilePad, FlatMenuListsTheSampleFolder) {
    PadBench b;
    b.connect({{0, ""}});
    const OX_ProcessDescription* d = b.vm.getProcessDescription();
    ASSERT_NE(d, nullptr);
    // The length is limited to the size of the field, so a name that fills it without a
    // terminating zero is not read past its end.
    const std::string product(d->productName, strnlen(d->productName, sizeof d->productName));
    // Built from the bench's own process description, because the files must land in the folder
    // where the pad will look.
    const OX_ProductInfo info = makeProductInfo(d->productTitle, d->makerName, product.c_str(), product.c_str());
    const OX_OptionalPath folder =
        SFindDirectoryForProduct(OX_FolderKind::Samples, OX_FolderDomain::Local, &info, OX_FolderCreate::CreateMissing);
    ASSERT_TRUE(folder);
    // "zeta" comes before "alpha" so that the sorting shows. "__MACOSX" is made as a folder, the
    // other three as files.
    for (const char* leaf : {"zeta.wav", "alpha.wav", ".hidden.wav", "__MACOSX"}) {
        if (std::string(leaf) == "__MACOSX") {
            boost::filesystem::create_directories(*folder / leaf);
            continue;
        }
        // The files stay empty: they are listed by name and kind, not by content.
        std::FILE* f = std::fopen((*folder / leaf).string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    b.pad->setProperty("Use Sampefolder", 0, "Flat");
    const std::vector<std::string> files = b.pad->sampleFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], (*folder / "alpha.wav").string());
    EXPECT_EQ(files[1], (*folder / "zeta.wav").string());

    // The entry is chosen without its extension, but the port receives the full path with it.
    b.menus.choose("zeta");
    b.press(30, 30);
    EXPECT_EQ(b.text(0), (*folder / "zeta.wav").string());
    const std::string menu = b.menus.lastMenuText();
    EXPECT_NE(menu.find("alpha"), std::string::npos);
    EXPECT_EQ(menu.find("hidden"), std::string::npos);
    boost::system::error_code ignored;
    // Removes the whole folder, so that a test expecting no sample files still finds none. With
    // the error code passed in, a failure to remove does not throw.
    boost::filesystem::remove_all(*folder, ignored);
}

}  // namespace
