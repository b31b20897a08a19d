// A GUI script with every shape type, a filter stage and a graphic stack:
// it reads into the right classes, writes back byte for byte, and draws as
// its golden sheets show at the values 0, 0.5 and 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "GoldenImage.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/LogCapture.h"
#include "ShapeTestKit.h"
#include "TestEnv.h"
#include "TextMutation.h"
#include "skin/OX_ShapeFactory.h"
#include "skin/OX_View_StackGraphic.h"

namespace {

// What the script writer writes for the graphics: every opening block, then
// every closing one.
std::string writeGraphics(OX_ViewMan& vm) {
    // Each graphic writes itself to the file on receiving a message, in list order. Two full
    // passes are needed because no closing block may come before the last opening one.
    FILE* f = std::tmpfile();
    for (OX_Tree* g = vm.getGraphics(); g; g = g->getNext()) g->receive(nullptr, OX_Graphic::kMsgWriteScript, 0, f);
    for (OX_Tree* g = vm.getGraphics(); g; g = g->getNext()) g->receive(nullptr, OX_Graphic::kMsgEndWriteScript, 0, f);
    return takeText(f);
}

// The colour lines of the fixture (the writer's colour section is not the
// subject here).
std::string colourLines(const std::string& script) {
    // A second manager needs these lines ahead of the written graphics, or the colour names used
    // there would match nothing. Each line gets its newline back after the split.
    std::string out;
    for (const std::string& line : velorin::test::splitLines(script))
        if (line.rfind("COL", 0) == 0) out += line + "\n";
    return out;
}

// The position in this list decides the cell on the sheet, so reordering or inserting a name
// changes the golden images. Eleven names fill three rows of four with one cell left over.
constexpr const char* kSheet[] = {"knob", "pointer", "panel", "box",   "star",  "scale",
                                  "joins", "ring",   "bevel", "cells", "swatch"};

}  // namespace

// The script is read and its classes checked, then it is written, read into a second manager and
// written again, and lastly drawn. The byte comparison is between the two written texts, not with
// the fixture, whose own layout may differ.
TEST(SkinScript, EveryTypeReadsWritesBackAndDraws) {
    registerSkinGraphicTypes();
    const std::string script = velorin::test::readFile(velorin::test::fixturePath("fuzz/skinscript/shapes.txt"));
    ASSERT_FALSE(script.empty());

    velorin::test::StderrFile quiet;
    OX_ViewMan vm;
    vm.readScriptText(script.c_str(), 1, nullptr);
    const struct {
        const char* name;
        const char* type;
    } expected[] = {{"knob", "circ"},         {"pointer", "rotate tri"}, {"panel", "rounded rect"},
                    {"box", "captioned rect"}, {"star", "star shape"},    {"scale", "tick ring"},
                    {"joins", "miter test"},   {"ring", "ring test"},     {"bevel", "hexarect"},
                    {"cells", "Cell Shape"},   {"swatch", "colour swatch"}, {"Blur", "blur"},
                    {"Stack 1", "stack"}};
    for (const auto& e : expected) {
        OX_Graphic* g = vm.findGraphic(e.name);
        ASSERT_NE(g, nullptr) << e.name;
        EXPECT_STREQ(g->getTypeName(), e.type);
    }
    auto* stack = dynamic_cast<OX_View_StackGraphic*>(vm.findGraphic("Stack 1"));
    ASSERT_NE(stack, nullptr);
    ASSERT_NE(stack->getRoot(), nullptr);
    EXPECT_EQ(stack->getRoot()->countChildren(), 3);

    // Save, load, save: the same bytes.
    const std::string first = writeGraphics(vm);
    OX_ViewMan again;
    again.readScriptText((colourLines(script) + first).c_str(), 1, nullptr);
    const std::string second = writeGraphics(again);
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("GRAPHIC name='Blur' path='0' type='blur'"), std::string::npos);
    EXPECT_NE(first.find("name='Image' id='3' value='Blur'"), std::string::npos);
    quiet.text();

    // One sheet per value: the shapes in 64 x 64 cells, the stack below.
    stack->setBounds(OX_Rect{0, 0, 120, 80});
    const struct {
        float value;
        const char* golden;
    } sheets[] = {{0.0f, "skin/shapes_0.png"}, {0.5f, "skin/shapes_05.png"}, {1.0f, "skin/shapes_1.png"}};
    for (const auto& sheet : sheets) {
        OX_SoftwareContext c;
        // Four cells of 64 px make the width of 256. Three rows end at y = 192, where the 80 px
        // high stack begins, which makes 272.
        c.setSurfaceSize(256, 272);
        c.setColourComponents(0xE8E4DAFFu);
        c.fillRect(OX_Rect{0, 0, 256, 272});
        for (size_t i = 0; i < std::size(kSheet); ++i) {
            // The divisions are done on integers before the cast: "joins" at index 6 goes to
            // column 2, row 1, so its cell starts at (128, 64).
            const OX_Rect cell{static_cast<float>(i % 4) * 64.0f, static_cast<float>(i / 4) * 64.0f, 64, 64};
            vm.findGraphic(kSheet[i])->draw(&c, cell, 0, 0, sheet.value, 0, 1.0f);
        }
        stack->draw(&c, OX_Rect{0, 192, 120, 80}, 0, 0, sheet.value, 0, 1.0f);
        const velorin::test::SurfaceView view{reinterpret_cast<const uint8_t*>(c.getPixels()), c.getWidth(),
                                              c.getHeight(), c.getRowLength()};
        EXPECT_TRUE(velorin::test::matchesGolden(view, sheet.golden)) << sheet.value;
    }
}

// Apart from the check on the fixture nothing is asserted: a round passes when reading, writing
// and drawing run to their end.
TEST(SkinScript, MutatedScriptsReadWriteAndDrawWithoutHarm) {
    registerSkinGraphicTypes();
    const std::string seed = velorin::test::readFile(velorin::test::fixturePath("fuzz/skinscript/shapes.txt"));
    ASSERT_FALSE(seed.empty());
    velorin::test::StderrFile quiet;
    // The fixed seed gives the same random sequence on each run, so a failing round can be
    // repeated.
    std::mt19937 random(2024);
    for (int i = 0; i < 200; ++i) {
        // Each round changes the original script, not the previous result, so damage does not pile
        // up. The characters offered are those of quoting, assignment, numbers and line ends.
        const std::string text = velorin::test::mutateText(seed, random, "'=0123456789-. \n", 48);
        OX_ViewMan vm;
        vm.readScriptText(text.c_str(), 1, nullptr);
        writeGraphics(vm);
        OX_SoftwareContext c;
        c.setSurfaceSize(24, 24);
        for (OX_Tree* node = vm.getGraphics(); node; node = node->getNext()) {
            auto* g = static_cast<OX_Graphic*>(node);
            // These shapes have still been read and written above; only their drawing is left out.
            if (std::strcmp(g->getTypeName(), "Cell Shape") == 0) continue;  // a step is slow by design
            if (auto* stack = dynamic_cast<OX_View_StackGraphic*>(g)) stack->setBounds(OX_Rect{0, 0, 24, 24});
            g->draw(&c, OX_Rect{0, 0, 24, 24}, 0, 0, 0.5f, 0, 1.0f);
        }
    }
}
