// Editing the product skin in the built plug-in, the way a designer does it
// through the test host: skin editing on, a knob moved on the grid, resized
// by its handle and recoloured from its menu, the skin saved from the root
// menu, the editor closed and opened again.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "Commands.h"
#include "GoldenImage.h"
#include "TestEnv.h"
#include "platform/cairo/PngCodec.h"

namespace {

namespace fs = boost::filesystem;
using clap_test::MachineFolder;

struct Opened {
    int code = -1;
    std::string report, errors;
    claphost::EditorResult result;
    platform::cairo::RGBAImage image;
};

Opened openEditor(double scale, bool skinEdit, const std::string& events) {
    Opened o;
    claphost::EditorSettings settings;
    settings.out = velorin::test::makeTempDir("skin-edit-png") + "/editor.png";
    settings.scale = scale;
    settings.skinEdit = skinEdit;
    settings.events = events;
    std::ostringstream out, err;
    o.code = claphost::runEditor(VELORIN_CLAP_PATH, settings, out, err, &o.result);
    o.report = out.str();
    o.errors = err.str();
    if (o.code == 0) {
        EXPECT_TRUE(platform::cairo::readPngFile(settings.out, o.image));
    }
    return o;
}

// A part of the picture, in points, against a golden. The parts compared
// lie where no patch cord runs: the cords' colours are picked afresh by each
// editor session.
struct Part {
    int x, y, w, h;
};
::testing::AssertionResult matches(const Opened& o, double scale, Part part, const std::string& golden) {
    const int x0 = static_cast<int>(part.x * scale), y0 = static_cast<int>(part.y * scale);
    const int w = static_cast<int>(part.w * scale), h = static_cast<int>(part.h * scale);
    if (x0 + w > static_cast<int>(o.image.width) || y0 + h > static_cast<int>(o.image.height))
        return ::testing::AssertionFailure() << "the part lies outside the picture";
    std::vector<uint8_t> crop;
    crop.reserve(static_cast<size_t>(w) * h * 4);
    for (int row = y0; row < y0 + h; ++row) {
        const uint8_t* from = &o.image.pixels[(static_cast<size_t>(row) * o.image.width + x0) * 4];
        crop.insert(crop.end(), from, from + static_cast<size_t>(w) * 4);
    }
    platform::cairo::premultiplyPixels(crop.data(), crop.size() / 4);
    return velorin::test::matchesGolden({crop.data(), w, h, w}, golden, 1);
}

// A point of the editor in surface pixels.
std::string at(double x, double y, double scale) {
    std::ostringstream s;
    s << x * scale << ' ' << y * scale;
    return s.str();
}

// The saved copy of the main script in the user's skin folder.
std::string savedScriptPath() {
    const char* home = std::getenv("XDG_DATA_HOME");
    if (!home || !fs::exists(home)) return {};
    for (fs::recursive_directory_iterator it(home), end; it != end; ++it)
        if (it->path().filename() == "Velorin.txt" && it->path().parent_path().filename() == "Scripts")
            return it->path().string();
    return {};
}
std::string savedScript() {
    const std::string path = savedScriptPath();
    return path.empty() ? std::string() : velorin::test::readFile(path);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

TEST(ClapSkinEdit, TheEditorOpensAtTheSkinsSizeWithSkinEditingOn) {
    MachineFolder machine;
    for (const double scale : {1.0, 1.5}) {
        for (const bool skinEdit : {false, true}) {
            // Each is an editor session: the sanitizer trees take each scale
            // and each mode once (the fractional scale with skin editing),
            // the optimised tree every pair.
            if (velorin::test::kSanitizerTree && skinEdit != (scale != 1.0)) continue;
            const Opened o = openEditor(scale, skinEdit, "");
            ASSERT_EQ(o.code, 0) << o.errors;
            EXPECT_EQ(o.result.width, static_cast<uint32_t>(1600 * scale)) << scale << " " << skinEdit;
            EXPECT_EQ(o.result.height, static_cast<uint32_t>(978 * scale)) << scale << " " << skinEdit;
        }
    }
}

// The share of the pixels of (x, y, w, h) that differ between two pictures.
double changedShare(const Opened& a, const Opened& b, int x, int y, int w, int h) {
    if (a.image.width != b.image.width || a.image.height != b.image.height || y + h > int(a.image.height) ||
        x + w > int(a.image.width))
        return 1.0;
    int changed = 0;
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) {
            const size_t at = (static_cast<size_t>(row) * a.image.width + col) * 4;
            if (!std::equal(&a.image.pixels[at], &a.image.pixels[at] + 4, &b.image.pixels[at])) ++changed;
        }
    return static_cast<double>(changed) / (w * h);
}

TEST(ClapSkinEdit, EachPanelKeyShowsItsPanelOverTheSkin) {
    MachineFolder machine;
    const Opened shut = openEditor(1.0, true, "advance 1");
    ASSERT_EQ(shut.code, 0) << shut.errors;
    struct Case {
        int key;
        const char* panel;
        int x, y, w, h;  // where the editor setup puts it, in points
    };
    const Case cases[] = {
        {'c', "colour lab", 960, 56, 300, 300}, {'s', "shape lab", 960, 56, 300, 420},
        {'i', "inspector", 960, 56, 300, 120},  {'d', "info", 960, 56, 300, 80},
        {'x', "transform", 960, 56, 300, 150},  {'t', "tree", 960, 56, 300, 460},
        {'k', "cursors", 840, 56, 420, 260},    {'p', "graphics lab", 660, 56, 600, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        const Opened open = openEditor(1.0, true, "key " + std::to_string(c.key) + ";advance 1");
        ASSERT_EQ(open.code, 0) << open.errors;
        // Most of the panel's area shows the panel; the skin beside it (the
        // panels of the bottom left, which no cord crosses) is untouched.
        EXPECT_GT(changedShare(shut, open, c.x, c.y, c.w, c.h), 0.5);
        EXPECT_EQ(changedShare(shut, open, 16, 870, 440, 96), 0.0);
        if (c.key == 'c') {
            // Its right and lower edges let a cord below show through.
            EXPECT_TRUE(matches(open, 1.0, {c.x, c.y, c.w - 20, c.h - 16}, "editor/skin_edit_colour_lab_1x.png"));
        }
    }
    // The key again hides the panel: the skin is whole again (where the
    // colour lab was, but for its lower right corner, which cords cross).
    const Opened closed = openEditor(1.0, true, "key 99;advance 1;key 99;advance 1");
    ASSERT_EQ(closed.code, 0) << closed.errors;
    EXPECT_EQ(changedShare(shut, closed, 960, 56, 240, 220), 0.0);
}

// The root's menu, opened on the skin's background between two panels.
std::string saveFromRootMenu(double s) {
    return "answer menu save changes;rpress " + at(324, 149, s) + ";rrelease " + at(324, 149, s);
}

// The designer's session on the knob "mainCcOp" (24 x 24 points at 1430,
// 753; the space right of it in its panel is free), in points.
std::string editSession(double s) {
    const std::string knob = at(1442, 765, s);
    const std::string steps[] = {
        "key 103",  // grid on, 20 points
        // A first click selects; the next press drags it 52 points right and
        // 9 down, where the grid takes its corner to the line before: x 1480
        // and y 760.
        "press " + knob, "release " + knob, "advance 1", "press " + knob, "drag " + at(1468, 770, s),
        "drag " + at(1494, 774, s), "release " + at(1494, 774, s), "advance 1",
        // Its lower right handle, 17 points out: the grid takes it to 40 x 40.
        "press " + at(1501, 781, s), "drag " + at(1510, 790, s), "drag " + at(1518, 798, s),
        "release " + at(1518, 798, s), "advance 1",
        // Its edit menu: the value arc drawn with the pointer's graphic and colour.
        "answer menu Graphics/KnobForeGround/Shapes/KnobTick", "rpress " + at(1500, 780, s), "rrelease " + at(1500, 780, s),
        saveFromRootMenu(s),
        // Grid off and out of edit mode, so the picture shows the skin.
        "key 103", "key -8", "advance 1"};
    std::string events;
    for (const std::string& step : steps) events += step + ";";
    return events;
}

TEST(ClapSkinEdit, AKnobMovedResizedAndRecolouredIsSavedAndComesBack) {
    struct Case {
        double scale;
        const char* golden;
    };
    // The knob's end of the output panel and the panels below it.
    const Part part{1380, 734, 208, 232};
    for (const Case& c : {Case{1.0, "editor/skin_edit_1x.png"}, Case{1.5, "editor/skin_edit_1_5x.png"}}) {
        // Each scale is five editor sessions. The sanitizer trees take the
        // fractional one, whose rounding reaches the most pixel edges; the
        // optimised tree takes both.
        if (velorin::test::kSanitizerTree && c.scale == 1.0) continue;
        SCOPED_TRACE(c.scale);
        MachineFolder machine;
        // The user's saved skin would be read by every later editor of this process.
        struct ForgetSaved {
            ForgetSaved() { forget(); }
            ~ForgetSaved() { forget(); }
            static void forget() {
                if (const std::string saved = savedScriptPath(); !saved.empty()) fs::remove(saved);
            }
        } forgetSaved;
        const std::string installed = velorin::test::readFile(machine.product + "/Scripts/Velorin.txt");
        // The skin as the writer writes it, saved without an edit.
        const Opened plain = openEditor(c.scale, true, saveFromRootMenu(c.scale));
        ASSERT_EQ(plain.code, 0) << plain.errors;
        const std::string original = savedScript();
        ASSERT_FALSE(original.empty()) << "nothing saved";
        fs::remove(savedScriptPath());

        const Opened edited = openEditor(c.scale, true, editSession(c.scale));
        ASSERT_EQ(edited.code, 0) << edited.errors;
        EXPECT_TRUE(matches(edited, c.scale, part, c.golden)) << "before the save";

        // The save went to the user's skin folder; the installed skin is untouched.
        const std::string saved = savedScript();
        ASSERT_FALSE(saved.empty()) << "nothing saved";
        EXPECT_EQ(velorin::test::readFile(machine.product + "/Scripts/Velorin.txt"), installed);
        const std::vector<std::string> before = lines(original), after = lines(saved);
        const std::multiset<std::string> a(before.begin(), before.end()), b(after.begin(), after.end());
        std::vector<std::string> changed;
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(changed));
        EXPECT_FALSE(changed.empty());
        for (const std::string& line : changed) {
            // The instance counter counts every view object the session made,
            // also content built later (the tag filter's and the inspector's
            // rows once the preset database is open), so sessions differ in it.
            if (line.rfind("V_PROPERTY name='ObjectInstance'", 0) == 0) continue;
            // A socket's cord colour belongs to the patch, not to the skin;
            // the writer still saves it, so it may differ between sessions.
            if (line.find("name='colours'") != std::string::npos && line.find("value='WireC") != std::string::npos)
                continue;
            EXPECT_NE(line.find("'mainCcOp'"), std::string::npos) << "a line of another control changed: " << line;
        }
        EXPECT_NE(saved.find("CONTROL type='Knob' name='mainCcOp' bounds='457.00 26.00 40.00 40.00' parent='OutputPanel'"),
                  std::string::npos);
        EXPECT_NE(saved.find("PROPERTY control='mainCcOp' name='graphics' id='1' value='KnobTick'"), std::string::npos);

        // Opened again, the editor reads the saved skin and looks the same.
        // The root's menu is opened and left alone first: its press shows
        // the skin's bounds in the info display, as the save's press did.
        const Opened reopened = openEditor(c.scale, true,
                                           "rpress " + at(324, 149, c.scale) + ";rrelease " + at(324, 149, c.scale) +
                                               ";key -8;advance 1");
        ASSERT_EQ(reopened.code, 0) << reopened.errors;
        EXPECT_TRUE(matches(reopened, c.scale, part, c.golden)) << "after the reload";

        // The knob still works where it went, and nothing is left where it was.
        const Opened turned = openEditor(c.scale, false,
                                         "press " + at(1500, 780, c.scale) + ";drag " + at(1500, 756, c.scale) +
                                             ";drag " + at(1500, 732, c.scale) + ";release " + at(1500, 732, c.scale));
        ASSERT_EQ(turned.code, 0) << turned.errors;
        EXPECT_FALSE(turned.result.parameterEvents.empty()) << "the moved knob changed nothing";
        const Opened old = openEditor(c.scale, false,
                                      "press " + at(1442, 765, c.scale) + ";drag " + at(1442, 713, c.scale) +
                                          ";release " + at(1442, 713, c.scale));
        ASSERT_EQ(old.code, 0) << old.errors;
        EXPECT_TRUE(old.result.parameterEvents.empty()) << old.report;
    }
}

}  // namespace
