// The skin editor's cursor editor: the detail view's preview mapping, hot
// spot, size rules, fields and menu; the list's rows, scrolling, selection,
// refreshes and menu; zero-size graphics; how both look.
#include "OX_View/Controls/skinedit/OX_Edit_Cursors.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/skinedit/OX_View_EditMenus.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/OX_Cursor.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Graphic.h"

using controltest::Bench;
using controltest::Quiet;
using controltest::TextContext;
using OX_Edit_Cursors::DetailView;
using OX_Edit_Cursors::ListView;

namespace {

// A cursor graphic of a fixed size in the "Cursors" image folder, drawn as
// a filled box with a dark corner mark; remembers where it was drawn.
class CursorGraphic : public OX_Graphic {
public:
    CursorGraphic(OX_ViewMan* vm, const char* graphicName, float w, float h, uint32_t rgba)
        : OX_Graphic(vm, 0), colour(rgba) {
        setName(graphicName);
        width = w;
        height = h;
        setPathIndex(9);
    }
    void draw(OX_Context* c, OX_Rect r, int32_t, int32_t, float, float, float) override {
        drawnIn = r;
        c->setColourComponents(colour);
        c->fillRect(r);
        c->setColourComponents(0x202020ffu);
        c->fillRect(OX_Rect{r.x, r.y, r.w / 3, r.h / 3});
    }
    uint32_t colour;
    OX_Rect drawnIn{};
};

// A control that asks for the cursors it is given.
class CursorUser : public viewtest::TestControl, public OX_CursorProtocol {
public:
    using TestControl::TestControl;
    std::vector<std::string> getCursorNames() override { return wanted; }
    std::vector<std::string> wanted;
};

// The panel: the list (200 x 120) and the detail view (110 x 110) beside
// it, the name and graphic labels and the four value fields below.
struct CursorBench : Bench {
    CursorBench() : Bench(340, 200) {
        user = add<CursorUser>(OX_Rect{330, 190, 4, 4}, "User");
        user->wanted = {"Arrow32", "Tall", "Wide", "System.Crosshair", "Undefined"};
        list = add<ListView>(OX_Rect{0, 0, 200, 120}, "editCursorListView");
        detail = add<DetailView>(OX_Rect{210, 0, 110, 110}, "editCursorDetailView");
        nameLabel = add<OX_View_Label>(OX_Rect{0, 130, 100, 14}, "editCursorNameContent");
        gfxLabel = add<OX_View_Label>(OX_Rect{0, 150, 100, 14}, "editCursorGfxContent");
        const char* fieldNames[] = {"editCursorHotspotX", "editCursorHotspotY", "editCursorCustomWidth",
                                    "editCursorCustomHeight"};
        for (size_t i = 0; i < std::size(fieldNames); ++i)
            fields[i] = add<OX_View_EditMenus>(OX_Rect{110.0f + 50.0f * static_cast<float>(i % 2),
                                                       130.0f + 20.0f * static_cast<float>(i / 2), 45, 14},
                                               fieldNames[i]);
        arrow = graphic("arrow32", 32, 16, 0xe0a030ffu);
        tall = graphic("tall", 8, 24, 0x30a0e0ffu);
        square = graphic("square", 32, 32, 0x60c060ffu);
        flat = graphic("flat", 0, 16, 0xff00ffffu);
        vm.addCursor(OX_Cursor::create("Arrow32", arrow, vec2{5, 12}, vec2{0, 0}, false));
        vm.addCursor(OX_Cursor::create("Tall", tall, vec2{4, 20}, vec2{0, 0}, false));
        vm.addCursor(OX_Cursor::create("Wide", square, vec2{16, 16}, vec2{0, 0}, false));
        vm.addCursor(OX_Cursor::create("Flat", flat, vec2{3, 3}, vec2{0, 0}, false));
        vm.addCursor(OX_Cursor::initSystem(8));  // System.Crosshair
        detail->receive(nullptr, DetailView::kMsgBindFields, 0, nullptr);
        list->refreshList();
    }
    CursorGraphic* graphic(const char* graphicName, float w, float h, uint32_t rgba) {
        auto* g = new CursorGraphic(&vm, graphicName, w, h, rgba);
        vm.addGraphic(g);
        return g;
    }
    OX_Cursor* cursor(const char* cursorName) { return vm.findCursor(cursorName); }
    // The designer types `value` into field `i` (0..3: hot spot x and y,
    // width, height): the field clamps it to its range, writes it and tells
    // the detail view.
    void type(int i, int32_t value) {
        OX_View_EditMenus* f = fields[static_cast<size_t>(i)];
        f->timer();  // the field shows the bound value
        f->mouseWheel(value - f->getFieldValue(), 0);
    }
    void drawAll() {
        vm.context.clearSurface();
        vm.drawRegion(root->getRect());
    }
    std::vector<int32_t> fieldValues() {
        std::vector<int32_t> out;
        for (OX_View_EditMenus* f : fields) {
            f->timer();
            out.push_back(f->getFieldValue());
        }
        return out;
    }
    void colourBoth() {
        const struct {
            const char* name;
            uint32_t rgba;
        } colours[] = {{"cur back", 0xe8eaeeffu},   {"cur border", 0x707880ffu}, {"cur text", 0x202020ffu},
                       {"cur unset", 0xd04040ffu},  {"cur gfx", 0xffffffffu},    {"cur inner", 0xffffffffu},
                       {"cur outer", 0x2050d0ffu},  {"cur sel", 0xb8d0f0ffu},   {"cur bar", 0xd0d4d8ffu},
                       {"cur knob", 0x8090a0ffu}};
        for (const auto& c : colours) vm.addColour(new OX_Colour(&vm, c.name, c.rgba));
        const char* detailColours[] = {"cur back", "cur border", "cur text", "cur unset", "cur gfx", "cur inner",
                                       "cur outer"};
        for (int32_t i = 0; i < 7; ++i) detail->setColour(vm.findColour(detailColours[i]), i);
        const char* listColours[] = {"cur back", "cur sel",   "cur border", "cur outer", "cur text", "cur text",
                                     "cur unset", "cur unset", "cur gfx",    "cur gfx",   "cur bar",  "cur knob"};
        for (int32_t i = 0; i < 12; ++i) list->setColour(vm.findColour(listColours[i]), i);
    }

    CursorUser* user = nullptr;
    ListView* list = nullptr;
    DetailView* detail = nullptr;
    OX_View_Label* nameLabel = nullptr;
    OX_View_Label* gfxLabel = nullptr;
    OX_View_EditMenus* fields[4] = {};
    CursorGraphic *arrow = nullptr, *tall = nullptr, *square = nullptr, *flat = nullptr;
};

// Rectangles compare as their four numbers.
std::array<float, 4> box(const OX_Rect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

TEST(CursorsDetailView, PreviewMapsTheCursorAndCornerClicksClampTheHotspot) {
    Quiet quiet;
    CursorBench b;
    b.list->selectEntry("Arrow32");
    ASSERT_EQ(b.detail->getShownCursor(), b.cursor("Arrow32"));
    EXPECT_STREQ(b.nameLabel->getText(), "Arrow32");
    EXPECT_STREQ(b.gfxLabel->getText(), "arrow32 (32,16)");
    EXPECT_EQ(b.fieldValues(), (std::vector<int32_t>{5, 12, 32, 16}));
    // A 32 x 16 graphic fills the 96-pixel square's width, 48 high, centred.
    b.drawAll();
    const OX_Rect p{214, 4, 96, 96};
    EXPECT_EQ(box(b.arrow->drawnIn), box(OX_Rect{p.x, p.y + 24, 96, 48}));
    // Corner clicks: the hot spot runs from 1 to the size, not from 0.
    b.press(p.x, p.y + 24);
    b.release(p.x, p.y + 24);
    EXPECT_EQ(b.cursor("Arrow32")->getHotSpot(), (vec2{1, 1}));
    b.press(p.x + p.w, p.y + 72);
    b.release(p.x + p.w, p.y + 72);
    EXPECT_EQ(b.cursor("Arrow32")->getHotSpot(), (vec2{32, 16}));
    // A drag keeps following, clamped, and the release sets the last step.
    b.press(p.x + 48, p.y + 48);
    EXPECT_EQ(b.cursor("Arrow32")->getHotSpot(), (vec2{16, 8}));
    b.drag(p.x - 50, p.y - 50);
    EXPECT_EQ(b.cursor("Arrow32")->getHotSpot(), (vec2{1, 1}));
    b.release(p.x + 24, p.y + 36);
    EXPECT_EQ(b.cursor("Arrow32")->getHotSpot(), (vec2{8, 4}));
    EXPECT_EQ(b.fieldValues(), (std::vector<int32_t>{8, 4, 32, 16}));
    // The mapping both ways for a tall graphic: 8 x 24 shows 32 x 96, centred.
    b.list->selectEntry("Tall");
    const vec2 corner = b.detail->toViewPoint(vec2{8, 24});
    EXPECT_EQ(corner, (vec2{p.x + 32 + 32, p.y + 96}));
    EXPECT_EQ(b.detail->toCursorPoint(corner), (vec2{8, 24}));
    // A press beside the preview is not the view's.
    const vec2 beside{p.x + 98, p.y + 50};
    EXPECT_FALSE(b.detail->mouseDown(&beside, 0));
}

TEST(CursorsDetailView, TypedHotspotAndSizeFollowTheRules) {
    Quiet quiet;
    CursorBench b;
    b.list->selectEntry("Arrow32");
    OX_Cursor* arrow = b.cursor("Arrow32");
    // Typing 0 (the field allows it) stores 1.
    b.type(0, 0);
    EXPECT_EQ(arrow->getHotSpot(), (vec2{1, 12}));
    EXPECT_EQ(b.fieldValues()[0], 1);
    // The hot spot fields' range follows the graphic.
    EXPECT_EQ(b.fields[0]->getMaximum(), 32);
    EXPECT_EQ(b.fields[1]->getMaximum(), 16);
    // Proportional: width 64 makes 64 x 32; width 32 again removes the size.
    b.type(2, 64);
    EXPECT_TRUE(arrow->hasExplicitSize());
    EXPECT_EQ(arrow->getSize(), (vec2{64, 32}));
    EXPECT_EQ(b.fieldValues(), (std::vector<int32_t>{2, 24, 64, 32})) << "the hot spot keeps its relative place";
    EXPECT_EQ(b.fields[0]->getMaximum(), 32) << "the hot spot range stays the graphic's";
    b.type(2, 32);
    EXPECT_FALSE(arrow->hasExplicitSize());
    EXPECT_EQ(b.fieldValues(), (std::vector<int32_t>{1, 12, 32, 16}));
    // Editing the height scales the width.
    b.type(3, 8);
    EXPECT_EQ(arrow->getSize(), (vec2{16, 8}));

    // Not proportional: a 32 x 32 graphic typed 48 wide is 48 x 32 and the
    // hot spot (16, 16) moves to (24, 16).
    b.list->selectEntry("Wide");
    b.detail->scaleProportional = false;
    b.type(2, 48);
    EXPECT_EQ(b.cursor("Wide")->getSize(), (vec2{48, 32}));
    EXPECT_EQ(b.cursor("Wide")->getHotSpot(), (vec2{24, 16}));

    // "Reset Size" removes a custom size; the fields show the graphic's.
    b.list->selectEntry("Arrow32");
    b.type(2, 64);
    b.menus.choose("Reset Size");
    b.press(250, 50, 2);
    EXPECT_FALSE(arrow->hasExplicitSize());
    EXPECT_EQ(b.fieldValues()[2], 32);
    EXPECT_EQ(b.fieldValues()[3], 16);
}

TEST(CursorsDetailView, SystemMissingAndZeroSizeCursorsChangeNothing) {
    Quiet quiet;
    for (const char* name : {"System.Crosshair", "Flat", "Undefined"}) {
        CursorBench b;
        b.list->selectEntry(name);
        OX_Cursor* c = b.cursor(name);
        const vec2 before = c ? c->getHotSpot() : vec2{};
        b.detail->setHotspot(vec2{2, 2});
        b.detail->setCustomSize(64, 64);
        b.press(214 + 48, 4 + 48);
        b.release(214 + 48, 4 + 48);
        b.drawAll();  // no division by a zero size
        if (c) {
            EXPECT_EQ(c->getHotSpot(), before) << name;
            EXPECT_FALSE(c->hasExplicitSize()) << name;
        }
        EXPECT_EQ(b.detail->getShownCursor(), c) << name;
        EXPECT_EQ(b.detail->toCursorPoint(vec2{214 + 96, 4 + 96}), (vec2{96, 96})) << name << ": the plain square";
        EXPECT_STREQ(b.gfxLabel->getText(), "") << name;
        EXPECT_EQ(box(b.flat->drawnIn), box(OX_Rect{})) << "a zero-size graphic is never drawn";
    }
}

TEST(CursorsDetailView, ChoosingAGraphicDefinesTheCursorAndTheListShowsIt) {
    Quiet quiet;
    CursorBench b;
    b.list->selectEntry("Undefined");
    EXPECT_EQ(b.detail->getShownCursor(), nullptr);
    // The view's menu offers the graphics of the image folders.
    b.menus.choose("Cursors/square");
    b.press(250, 50, 2);
    OX_Cursor* defined = b.cursor("Undefined");
    ASSERT_NE(defined, nullptr);
    EXPECT_EQ(b.detail->getShownCursor(), defined);
    EXPECT_EQ(defined->getGraphic(), b.square);
    EXPECT_EQ(defined->getHotSpot(), (vec2{1, 1})) << "a new cursor's hot spot starts in range";
    EXPECT_EQ(b.fieldValues(), (std::vector<int32_t>{1, 1, 32, 32}));
    EXPECT_STREQ(b.gfxLabel->getText(), "square (32,32)");
    // The list's row reads its hot spot at once.
    b.colourBoth();
    TextContext text;
    b.list->draw(&text);
    bool found = false;
    for (const auto& d : text.drawn) found = found || d.text == "x:001 y:001";
    EXPECT_TRUE(found);
    // Another graphic keeps the hot spot, clamped to the new size.
    defined->setHotSpot(vec2{30, 30});
    b.detail->setGraphic(b.tall);
    EXPECT_EQ(defined->getHotSpot(), (vec2{8, 24}));
    // The menu marks the current graphic; without a name there is no "none".
    b.menus.dismiss();
    b.press(250, 50, 2);
    EXPECT_NE(b.menus.lastMenuText().find("tall [x]"), std::string::npos) << b.menus.lastMenuText();
    EXPECT_NE(b.menus.lastMenuText().find("none"), std::string::npos);
    CursorBench fresh;
    fresh.menus.dismiss();
    fresh.press(250, 50, 2);
    EXPECT_EQ(fresh.menus.lastMenuText().find("none"), std::string::npos) << fresh.menus.lastMenuText();
}

TEST(CursorsDetailView, FieldsLetGoOfADeletedView) {
    Quiet quiet;
    CursorBench b;
    b.list->selectEntry("Arrow32");
    EXPECT_EQ(b.fields[2]->getMaximum(), 999);
    b.detail->destroyControl();
    // The fields no longer write into the deleted view.
    for (OX_View_EditMenus* f : b.fields) {
        f->mouseWheel(3, 0);
        f->timer();
    }
    b.list->selectEntry("Tall");  // the list forgot its detail view
    EXPECT_EQ(b.list->findDetail(), nullptr);
}

TEST(CursorsListView, RowsScrollWithinTheListAndHitWhereTheyAreDrawn) {
    Quiet quiet;
    CursorBench b;
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("c" + std::to_string(100 + i));
    b.user->wanted = many;
    *b.list->getRect() = OX_Rect{0, 0, 200, 200};
    b.list->refreshList();
    ASSERT_EQ(b.list->getNames().size(), 40u);
    EXPECT_EQ(b.list->maxScroll(), 440);
    b.list->mouseWheel(-1000, 0);
    EXPECT_EQ(b.list->getScrollOffset(), 440);
    b.list->mouseWheel(1000, 0);
    EXPECT_EQ(b.list->getScrollOffset(), 0);
    // Part way into a row, the rows move up with the scroll.
    b.list->mouseWheel(-20, 0);
    b.colourBoth();
    EXPECT_EQ(b.list->firstRow(), 1);
    EXPECT_EQ(b.list->rowOffset(), 4);
    EXPECT_EQ(b.list->rowAt(0), 1);
    EXPECT_EQ(b.list->rowAt(11.9f), 1);
    EXPECT_EQ(b.list->rowAt(12), 2);
    TextContext text;
    b.list->draw(&text);
    ASSERT_FALSE(text.drawn.empty());
    EXPECT_EQ(text.drawn[0].text, "c101");
    EXPECT_FLOAT_EQ(text.drawn[0].rect.y, -4 + 1);
    EXPECT_EQ(text.drawn.back().text, "c113") << "13 rows, the last one cut";
    b.press(50, 12);
    EXPECT_EQ(b.list->getSelectedName(), "c102");
    // The knob: 200 - 8 = 192 inner pixels for 640 of content.
    const OX_Rect knob = b.list->getKnobRect();
    EXPECT_FLOAT_EQ(knob.h, 12.0f * 192 / 40);
    EXPECT_FLOAT_EQ(knob.y, 4 + 20.0f * 192 / 640);
    b.press(190, knob.y + 1);
    b.drag(190, knob.y + 1 + 96);
    EXPECT_EQ(b.list->getScrollOffset(), 20 + 320);
    b.release(190, knob.y + 1 + 1000);
    EXPECT_EQ(b.list->getScrollOffset(), 440);
    // The bar beside the knob does nothing.
    b.press(190, 5);
    EXPECT_EQ(b.list->getScrollOffset(), 440);
    // Large icons: rows of 32, an icon square of 28, names from x + 32.
    b.list->setScrollOffset(0);
    b.list->setLargeIcons(true);
    TextContext large;
    b.list->draw(&large);
    EXPECT_EQ(b.list->getRowHeight(), 32);
    EXPECT_FLOAT_EQ(large.drawn[0].rect.x, 32);
    EXPECT_FLOAT_EQ(large.drawn[0].rect.h, 28);
}

TEST(CursorsListView, ShortAndFlatListsNeitherScrollNorDivide) {
    Quiet quiet;
    CursorBench b;  // five names
    *b.list->getRect() = OX_Rect{0, 0, 200, 200};
    b.list->refreshList();
    EXPECT_EQ(b.list->maxScroll(), 0);
    TextContext text;
    b.list->draw(&text);
    EXPECT_EQ(box(b.list->getKnobRect()), box(OX_Rect{188, 4, 8, 192})) << "the knob covers the whole inset bar";
    // A list 8 high has no room for a knob drag.
    std::vector<std::string> many(30, "x");
    for (size_t i = 0; i < many.size(); ++i) many[i] += std::to_string(i);
    b.user->wanted = many;
    *b.list->getRect() = OX_Rect{0, 0, 200, 8};
    b.list->refreshList();
    b.list->draw(&text);
    const OX_Rect knob = b.list->getKnobRect();
    const vec2 grab{knob.x + 1, knob.y}, pulled{knob.x + 1, knob.y + 50};
    EXPECT_TRUE(b.list->mouseDown(&grab, 0));
    b.list->mouseDrag(&pulled);
    b.list->mouseUp(&pulled);
    EXPECT_EQ(b.list->getScrollOffset(), 0);
    // An empty list selects nothing.
    b.user->wanted.clear();
    b.list->refreshList();
    b.press(50, 4);
    EXPECT_EQ(b.list->getSelectedName(), "");
}

TEST(CursorsListView, RefreshesOnShowDefinedNewControlsAndBecomingVisible) {
    Quiet quiet;
    CursorBench b;
    EXPECT_EQ(b.list->getNames(),
              (std::vector<std::string>{"Arrow32", "System.Crosshair", "Tall", "Undefined", "Wide"}));
    // "Show Defined" lists the view manager's cursors and drops a selection
    // that is only asked for.
    b.list->selectEntry("Undefined");
    b.menus.choose("Show Defined");
    b.press(50, 100, 2);
    EXPECT_TRUE(b.list->isShowingDefined());
    const std::vector<std::string>& defined = b.list->getNames();
    EXPECT_EQ(std::count(defined.begin(), defined.end(), "Flat"), 1);
    EXPECT_EQ(std::count(defined.begin(), defined.end(), "System.Arrow"), 1) << "the system cursors are defined";
    EXPECT_EQ(std::count(defined.begin(), defined.end(), "Undefined"), 0);
    EXPECT_EQ(b.list->getSelectedName(), "");
    b.list->setShowDefined(false);
    // A control created in edit mode (message 202) refreshes the list.
    b.user->wanted.push_back("Zoom");
    b.root->send(0, ListView::kMsgControlCreated, 0, nullptr);
    EXPECT_EQ(b.list->getNames().back(), "Zoom");
    // So does becoming visible, and only that.
    b.user->wanted.push_back("Zz");
    b.list->setShown(true, OX_ViewControl::kAllLayers, false);
    EXPECT_EQ(b.list->getNames().back(), "Zoom");
    b.list->setShown(false, OX_ViewControl::kAllLayers, false);
    b.list->setShown(true, OX_ViewControl::kAllLayers, false);
    EXPECT_EQ(b.list->getNames().back(), "Zz");
}

TEST(CursorsListView, RowsShowHotspotsAndMissingCursorsLogNothingWhenDrawn) {
    CursorBench b;
    b.colourBoth();
    TextContext text;
    ::testing::internal::CaptureStderr();
    b.list->draw(&text);
    b.list->draw(&text);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("cursor not found"), std::string::npos) << log;
    std::vector<std::string> shown;
    for (const auto& d : text.drawn) shown.push_back(d.text);
    shown.resize(shown.size() / 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"Arrow32", "x:005 y:012", "System.Crosshair", "x:000 y:000", "Tall",
                                                "x:004 y:020", "Undefined", "Wide", "x:016 y:016"}));
    // The list's menu chooses the hit row's graphic through the detail view.
    b.menus.choose("Cursors/tall");
    b.press(50, 8, 2);
    EXPECT_EQ(b.list->getSelectedName(), "Arrow32");
    EXPECT_EQ(b.cursor("Arrow32")->getGraphic(), b.tall);
    // Below the rows: no row, no "none" entry.
    b.menus.dismiss();
    b.press(50, 110, 2);
    EXPECT_EQ(b.menus.lastMenuText().find("none"), std::string::npos) << b.menus.lastMenuText();
    EXPECT_EQ(b.list->getSelectedName(), "Arrow32");
}

TEST(CursorsViews, LookAsDrawn) {
    Quiet quiet;
    CursorBench b;
    b.colourBoth();
    b.list->selectEntry("Arrow32");
    b.detail->setHotspot(vec2{8, 4});
    b.fieldValues();  // the fields show the bound values
    EXPECT_TRUE(b.golden("cursors_editor.png"));
    // A system cursor has no picture: the crossed square, no hot spot.
    b.list->selectEntry("System.Crosshair");
    b.fieldValues();
    EXPECT_TRUE(b.golden("cursors_editor_unset.png"));
}

