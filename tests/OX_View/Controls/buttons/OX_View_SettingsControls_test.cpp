// The GUI settings switch, the hotspot and the scale editor: the settings
// menu and what its entries store, the hotspot's image map, and the scale
// editor's points, dragging, status texts, block size checks and script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OX_View/Controls/displays/LevelTestKit.h"
#include "OX_View/Controls/buttons/OX_View_GSwitch.h"
#include "OX_View/Controls/displays/OX_View_Hotspot.h"
#include "OX_View/Controls/editors/OX_View_Scale4.h"
#include "OX_View/OX_ViewStatusInfo.h"

using namespace controltest;
using namespace leveltest;

namespace {

// The bench's sendToEngine fills this text and keeps at most as many bytes as the parameter's
// maximum, so it shows what a theme choice really stored.
std::string fileName(Bench& b) { return b.vi.texts[b.vi.gfile]; }

}  // namespace

// The size entries follow from the 800 x 500 bench: 120% of it reads 960 x 600. Each choice is
// scripted before the press, because the press both opens the menu and takes the answer.
TEST(GSwitch, SizeMenuAndChoices) {
    Quiet quiet;
    Bench b(800, 500);
    auto* g = b.add<OX_View_GSwitch>({10, 10, 16, 16});
    ASSERT_EQ(g->getParamInfo(OX_View_GSwitch::kPortFile)->ParamID, b.vi.gfile);
    ASSERT_EQ(g->getParamInfo(OX_View_GSwitch::kPortScale)->ParamID, b.vi.gscale);
    b.menus.choose("120% - 960 x 600");
    b.press(15, 15);
    const std::string& menu = b.menus.lastMenuText();
    // No themes: the sizes come first, without "make default".
    EXPECT_EQ(menu.find("50% - 400 x 250\n60% - 480 x 300\n"), 0u) << menu;
    EXPECT_NE(menu.find("100% - 800 x 500 [x]\n"), std::string::npos) << menu;
    EXPECT_NE(menu.find("180% - 1440 x 900\n-\nText Antialiasing [x]\nGamma\n"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Gamma\n  brighter\n  bright\n  neutral [x]\n  dark\n  darker\n"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("make default"), std::string::npos);
    // The stored scale counts steps of ten percent from 100%, so 120% is kept as 2 while the view
    // manager works with the factor 1.2.
    EXPECT_EQ(b.value(b.vi.gscale), 2);
    EXPECT_FLOAT_EQ(b.vm.getScale(), 1.2f);

    b.menus.choose("Gamma/dark");
    b.press(15, 15);
    // The gamma is the entry's place in its submenu counted from zero: brighter 0, bright 1,
    // neutral 2, dark 3.
    EXPECT_EQ(b.vm.getGraphicsGamma(), 3);
    // The preference was created as "YES" when the menu opened.
    b.menus.choose("Text Antialiasing");
    b.press(15, 15);
    EXPECT_STREQ(b.vm.getPreferenceString("AllViews", "Text Antialiasing", 0, "YES", 0), "NO");
}

TEST(GSwitch, ThemesStoreTheirNameWithinTheParameter) {
    Quiet quiet;
    Bench b(200, 120);
    b.vm.addTheme("/themes/a/Setup.txt", "Dark", 1, 0);
    b.vm.addTheme("/themes/b/Setup.txt", std::string(40, 'L'), 2, 0);
    // The bench declares 64 bytes for this text, so the limit is lowered to make a 40-letter name
    // too long.
    b.vi.param(b.vi.gfile)->maxValue = 16;
    auto* g = b.add<OX_View_GSwitch>({10, 10, 16, 16});
    // A name longer than the parameter is cut to fit, never read past.
    b.menus.choose(std::string(40, 'L'));
    b.press(15, 15);
    const std::string& menu = b.menus.lastMenuText();
    // With themes present the menu starts with their names and "make default", each group closed
    // by a separator, and the sizes come after them. Half of 200 x 120 is 100 x 60.
    EXPECT_EQ(menu.find("Dark\n" + std::string(40, 'L') + "\n-\nmake default\n-\n50% - 100 x 60\n"), 0u) << menu;
    // Fifteen letters and the closing zero fill the 16 bytes. The bench would keep 16 letters if
    // no zero came within the limit, so the count also checks that the control terminates the
    // text.
    EXPECT_EQ(fileName(b), std::string(15, 'L'));
    // A theme number without an entry selects nothing.
    OX_ViewMan::MenuEntry entry{};
    // The entry id carries the kind in its low 16 bits and the index above them, so this is theme
    // 7 while only two were added. The call still reports the entry as handled but must leave the
    // stored name alone.
    entry.id = OX_View_GSwitch::kKindTheme + (7 << 16);
    const vec2 at{15, 15};
    EXPECT_TRUE(g->handleMenuItem(&at, 0, 1, &entry));
    EXPECT_EQ(fileName(b), std::string(15, 'L'));
}

TEST(Hotspot, ImageMapOfEveryHotspot) {
    Bench b(300, 200);
    auto* panel = b.add<viewtest::TestControl>({100, 20, 180, 120}, "Panel");
    auto* spot = new OX_View_Hotspot(&b.vm, OX_Rect{130, 40, 24, 24});
    // The angle brackets check that the name is escaped in the markup. Positions are written
    // relative to the panel: 130 - 100 gives left 30 and 40 - 20 gives top 20.
    spot->setName("Osc<1>");
    panel->addSubControl(spot, OX_ViewControl::kAllLayers, false);
    auto* other = new OX_View_Hotspot(&b.vm, OX_Rect{200, 100, 24, 24});
    other->setName("Filter");
    panel->addSubControl(other, OX_ViewControl::kAllLayers, false);
    // The map goes to the log, so the capture has to be in place before the click.
    Quiet quiet;
    const vec2 at{140, 50};
    EXPECT_TRUE(spot->mouseDown(&at, 0));
    const std::string log = Quiet::take();
    for (const char* line : {
             // The panel has no image: the map is named after the clicked hotspot.
             "DIV.image_map {display:block; width:180px; height:120px; background:url(images/Osc&lt;1&gt;.jpg);",
             "#hotspot_Osc&lt;1&gt; { display:block; left: 30px; top: 20px; width: 24px; height: 24px;",
             "#hotspot_Filter { display:block; left: 100px; top: 80px;",
             "\t<DIV id=\"hotspot_Filter\"><a class=\"HotSpot\" rel=\"{content:'tipContainer_Filter',position:-1}\"></a></DIV>",
             "\t\t<H3>Osc&lt;1&gt;</H3>",
             "background:url(HotSpot.png);",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("http"), std::string::npos);
    // The style sheet must close before the first hotspot element, and a hotspot element must
    // close before the Filter tip container starts.
    EXPECT_LT(log.find("</style>"), log.find("\t<DIV id=\"hotspot_Osc"));
    EXPECT_LT(log.find("</DIV>\n"), log.find("tipContainer_Filter\" class"));
}

namespace {

struct ScaleBench : Bench {
    // The engine holds the default block in a 64-byte parameter.
    ScaleBench() : Bench(200, 120) {
        // A block is two curves of two words each, positions and then values: words 0 and 1 are
        // the key curve, words 2 and 3 the velocity curve.
        const uint32_t defaults[4] = {OX_View_Scale4::kDefaultPositions, OX_View_Scale4::kDefaultValues,
                                      OX_View_Scale4::kDefaultPositions, OX_View_Scale4::kDefaultValues};
        std::vector<uint8_t>& block = vi.blocks[vi.block772];
        // An entry in `blocks` makes the bench treat the parameter as raw data: each send copies
        // the full 64 bytes from the given pointer, so the control must pass a buffer that long
        // although the curves take only 16. It is filled before editor() binds the port.
        block.assign(64, 0);
        std::memcpy(block.data(), defaults, sizeof defaults);
    }
    // A 132 x 68 editor at (10, 10): the plot is (15, 15, 122, 58).
    OX_View_Scale4* editor(int32_t id = -1) {
        auto* s = add<OX_View_Scale4>({10, 10, 132, 68}, "S");
        bind(s, OX_View_Scale4::kPortScale, id < 0 ? vi.block772 : id);
        return s;
    }
    std::vector<uint8_t> sent() { return vi.blocks[vi.block772]; }
};

}  // namespace

TEST(Scale4, DefaultCurveAndDraggingKeepsOrder) {
    ScaleBench b;
    auto* s = b.editor();
    // The default block: points at 48, 64, 80, 96, all at the top.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(OX_View_Scale4::pointOf(s->getBlock()[0], i), 48 + 16 * i);
        EXPECT_EQ(OX_View_Scale4::pointOf(s->getBlock()[1], i), 127);
    }
    // Point 1 (note 64) dragged right past point 2 (note 80) becomes point 2.
    const vec2 p1 = s->pointPosition(1);
    b.press(p1.x, p1.y);
    EXPECT_EQ(s->getDragIndex(), 1);
    // If notes 21 to 109 spread evenly over the plot's 122 units, 30 units are about 22 notes, so
    // 64 lands near 86, beyond point 2 at 80. The two points then swap places and the drag index
    // follows the moving one. The 29 units down are half the plot's height, which lowers the
    // value.
    b.drag(p1.x + 30, p1.y + 29);
    b.release(p1.x + 30, p1.y + 29);
    EXPECT_EQ(s->getDragIndex(), 2);
    const uint32_t positions = s->getBlock()[0];
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_LT(OX_View_Scale4::pointOf(positions, i), OX_View_Scale4::pointOf(positions, i + 1));
    EXPECT_EQ(OX_View_Scale4::pointOf(positions, 1), 80);
    EXPECT_LT(OX_View_Scale4::pointOf(s->getBlock()[1], 2), 127);
    // The velocity curve is untouched; ranges are kept while dragging.
    EXPECT_EQ(s->getBlock()[2], OX_View_Scale4::kDefaultPositions);
    b.press(s->pointPosition(3).x, s->pointPosition(3).y);
    // Both drags belong to one press. The first leaves the plot at the upper right and stops at
    // note 109 and value 127; the second carries the same point past the other three, so it ends
    // as point 0 at note 21 and value 0.
    b.drag(500, -300);
    EXPECT_EQ(OX_View_Scale4::pointOf(s->getBlock()[0], 3), 109);
    EXPECT_EQ(OX_View_Scale4::pointOf(s->getBlock()[1], 3), 127);
    b.drag(-500, 500);
    EXPECT_EQ(OX_View_Scale4::pointOf(s->getBlock()[0], 0), 21);
    EXPECT_EQ(OX_View_Scale4::pointOf(s->getBlock()[1], 0), 0);
    b.release(-500, 500);
    // What the engine got: the block, in a buffer of the parameter's size.
    std::vector<uint8_t> engine = b.sent();
    ASSERT_EQ(engine.size(), 64u);
    EXPECT_EQ(std::memcmp(engine.data(), s->getBlock(), 16), 0);

    // Far from every point: not handled.
    const vec2 far{140, 75};
    EXPECT_FALSE(s->mouseDown(&far, 0));
    EXPECT_EQ(s->getDragIndex(), -1);
}

TEST(Scale4, StatusTexts) {
    ScaleBench b;
    auto* s = b.editor();
    struct Case {
        int32_t secondary, position, value;
        const char* label;
        const char* text;
    } cases[] = {
        {0, 60, 100, "Key Scale", "C2 -> 100"},
        {0, 61, 5, "Key Scale", "C#2 -> 5"},
        {0, 21, 0, "Key Scale", "A-2 -> 0"},
        {1, 64, 90, "Velocity Scale", "Vel64 -> 90"},
    };
    for (const Case& c : cases) {
        // The switch is never set back, so key curve cases must stand before the velocity case.
        if (c.secondary) s->setProperty("scaleVal", 0, "YES");
        std::string label, text;
        // The octave is the note divided by 12, less 3: 60 gives C2, and 21 gives 1 - 3 = -2 with
        // remainder 9, the A.
        s->statusTexts(c.position, c.value, &label, &text);
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(text, c.text);
    }
    // Hovering a point shows it in status record 0.
    ScaleBench h;
    // The first editor now shows the velocity curve, so hovering needs a fresh one to read "Key
    // Scale".
    auto* e = h.editor();
    const vec2 p = e->pointPosition(0);
    e->mouseMoved(&p, &p);
    EXPECT_EQ(e->getHoverIndex(), 0);
    EXPECT_EQ(h.vm.getStatusInfo(0)->getLabel(), "Key Scale");
    EXPECT_EQ(h.vm.getStatusInfo(0)->getText(), "C1 -> 127");
    e->mouseExited();
    EXPECT_EQ(e->getHoverIndex(), -1);
}

TEST(Scale4, ShortBlocksAreNeverSent) {
    Quiet quiet;
    ScaleBench b;
    // The parameter is reshaped before the editor binds it: a curve block by kind, but with 8
    // bytes where the four words need 16.
    b.vi.param(b.vi.text16)->kind = 772;
    b.vi.param(b.vi.text16)->maxValue = 8;
    auto* s = b.editor(b.vi.text16);
    // Counted after binding, so only a send caused by the press could change it.
    const int32_t before = b.vi.engineSets;
    const vec2 p = s->pointPosition(0);
    b.press(p.x, p.y);
    EXPECT_EQ(b.vi.engineSets, before);
    EXPECT_NE(Quiet::take().find("the scale block needs 16"), std::string::npos);
}

TEST(Scale4, ScriptAndSecondaryCurve) {
    ScaleBench b;
    auto* s = b.editor();
    s->setProperty("scaleVal", 0, "NO");
    EXPECT_EQ(s->getSecondary(), 0);
    // The first curve is the default, so the script leaves the property out; it is written once
    // the secondary curve is chosen.
    EXPECT_EQ(b.writePanel().find("scaleVal"), std::string::npos);
    s->setEditMode(true);
    const vec2 at{20, 20};
    b.menus.choose("secondary");
    s->performEditMenu(&at, true);
    EXPECT_EQ(s->getSecondary(), 1);
    EXPECT_NE(b.writePanel().find("name='scaleVal' id='0' value='YES'"), std::string::npos);
}

TEST(Scale4, Golden) {
    ScaleBench b;
    b.root->setColour(b.vm.findColour("grey40"), 0);
    auto* s = b.editor();
    s->setColour(b.vm.findColour("grey20"), 0);
    s->setColour(b.vm.findColour("greyA0"), 1);
    s->setColour(b.vm.findColour("white"), 2);
    s->setColour(b.vm.findColour("orange"), 3);
    s->setColour(b.vm.findColour("trans white"), 7);
    s->setProperty("dot shape", 0, "circle");
    uint32_t block[4] = {0x28405c6cu, 0x7f503c64u, OX_View_Scale4::kDefaultPositions, OX_View_Scale4::kDefaultValues};
    // The block enters through the parameter port, as an engine value would. Only the first curve
    // differs from the defaults, so the picture shows uneven points on the curve being edited.
    s->setParameterValue(0, block);
    EXPECT_TRUE(b.golden("scale_editor.png"));
}
