// The tag grid over a real main list and database: the three layouts and
// their cell geometry, binding by the meta parameter, clicks in flat, pairs
// and two-column groups with what reaches the database and the preset file,
// a refused tag, message 196 and the picture.
#include <gtest/gtest.h>

#include "OX_View/Controls/PresetViews/OX_View_PresetTagger.h"
#include "OX_View/graphics/OX_Colour.h"
#include "TagBenchKit.h"

using tagbench::TagBench;

namespace {

// Drives a real tag grid with mouse clicks and checks each result in up to three places: the
// tagger's own selection, the tags database and the text of the preset file. The files listed here
// become the preset library of the bench that each test builds afresh. A test that checks stored
// tags must load a preset first, then make the tagger for one group, then click cells by column
// and index. Cell positions come from the tagger itself, so the click tests hold for any layout,
// and one table test pins the geometry.
const std::vector<std::pair<std::string, std::string>> kTaggerFiles = {
    {"Local/Bass.vxp", "Author:\n'Jo'\n"},
    // Eleven category tags, one more than a preset may be given.
    {"Local/Full.vxp", "Categories:\n'Pads:Pads, Bass:Sub, Bass:Acid, Keys:Piano, Lead:Saw, Brass:Horn, Strings:Solo, "
                       "Drums:Kick, FX:Rise, Vox:Choir, Organ:Pipe'\n"},
};

struct Tagger : ::testing::Test {
    // Every test gets its own bench, so tags written by one test can't reach the next. The filter
    // works on the files of kTaggerFiles, which are set up again each time.
    TagBench b{420, 120, kTaggerFiles};

    // Gives a tagger for the named group with ten rows asked for. A group with more entries than
    // that can still raise the rows, as the Categories case in the layout test shows. A name no
    // group has leaves the tagger without a group and without cells.
    OX_View_PresetTagger* make(const char* group, OX_Rect rect = OX_Rect{0, 0, 200, 100}) {
        auto* t = b.add<OX_View_PresetTagger>(rect);
        // Built with "Categories", whose twelve entries raised the rows: as
        // a script would, the property comes before the group.
        t->setProperty("Rows", 0, "10");
        t->setTagGroup(group);
        return t;
    }
    // Presses and releases at the centre of the cell, asking the tagger for the rectangle just
    // before, so the click lands right even after a layout change. Column 0 is the flat list, the
    // pairs or the categories; column 1 holds the sub-tags of a two-column group. Indexes start at
    // 0.
    void click(OX_View_PresetTagger* t, int32_t column, int32_t index) {
        const OX_View_PresetTagger::CellRect r = t->tagCellRect(column, index);
        b.press(r.x + r.w / 2, r.y + r.h / 2);
        b.release(r.x + r.w / 2, r.y + r.h / 2);
    }
    // Asks the database about the preset that is current at the time of the call, so it has a
    // meaning only after a successful load.
    bool has(const char* group, const char* name) { return b.db->hasTag(b.currentID(), b.tag(group, name)); }
    // Looks at the tagger's own list, which can differ from the database: without a current preset
    // the cells change and nothing is stored.
    bool selected(OX_View_PresetTagger* t, const char* group, const char* name) {
        const auto& s = t->getSelectedTags();
        return std::find(s.begin(), s.end(), b.tag(group, name)) != s.end();
    }
};

}  // namespace

TEST_F(Tagger, LayoutsAndCellRectangles) {
    ASSERT_TRUE(b.ready);
    // The column and index name one cell whose rectangle is checked. The cell count and the
    // two-column flag belong to the whole group.
    struct Case {
        const char* group;
        int32_t column, index;
        OX_View_PresetTagger::CellRect expected;
        int32_t cells;
        bool twoColumn;
    };
    // The numbers follow from a control of 200 by 100. Features index 13 with ten rows is column
    // 1, row 3, so x is one column width and y is 3 * 10 = 30. In Character index 3 is the right
    // cell of the second pair, giving x 100 and y 10.
    const Case cases[] = {
        // 25 flat tags, 10 rows: three columns.
        {"Features", 0, 13, {66.65f, 30, 66.65f, 10}, 25, false},
        // 20 tags fill two columns exactly and still get an empty third.
        {"Moods", 0, 19, {66.65f, 90, 66.65f, 10}, 20, false},
        // Pairs: two cells a row.
        {"Character", 0, 3, {100, 10, 100, 10}, 4, false},
        // Twelve categories raise the rows to 12; the right column sits
        // behind the arrow.
        {"Categories", 1, 1, {110, 8.3f, 90, 8.3f}, 12, true},
    };
    for (const Case& c : cases) {
        OX_View_PresetTagger* t = make(c.group);
        ASSERT_NE(t->getGroup(), nullptr) << c.group;
        EXPECT_EQ(t->cellCount(), c.cells) << c.group;
        EXPECT_EQ(t->isTwoColumn(), c.twoColumn) << c.group;
        const OX_View_PresetTagger::CellRect r = t->tagCellRect(c.column, c.index);
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.group;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.group;
        EXPECT_FLOAT_EQ(r.w, c.expected.w) << c.group;
        EXPECT_FLOAT_EQ(r.h, c.expected.h) << c.group;
    }
    // An unknown name must also drop the Categories group the tagger was built with; otherwise the
    // twelve categories would still be counted here.
    OX_View_PresetTagger* unknown = make("Nope");
    EXPECT_EQ(unknown->getGroup(), nullptr);
    EXPECT_EQ(unknown->cellCount(), 0);
}

TEST(TaggerGroups, HiddenCategoryGroupsAreListedFlatUnderTheirAlternativeNames) {
    // The last argument selects the tag list with hidden category groups. The fixture isn't used
    // here because its bench is built without that argument.
    TagBench b(220, 120, kTaggerFiles, false);
    auto* t = b.add<OX_View_PresetTagger>(OX_Rect{0, 0, 200, 100});
    ASSERT_NE(t->getGroup(), nullptr) << "Categories at construction";
    EXPECT_FALSE(t->isTwoColumn());
    // Without the groups' own tags: Sub, Acid, Warm, Cold, then one tag of
    // each of the other ten.
    EXPECT_EQ(t->cellCount(), 14);
    // Flat indexes run on across the groups: 0 and 1 are the tags of Bass, 2 and 3 those of Pads.
    EXPECT_EQ(t->tagText(1), "Acid");
    EXPECT_EQ(t->cellTag(2), b.tag("Pads", "Warm"));
}

TEST_F(Tagger, TheBoundMetaTextChoosesTheGroupAndSelectsItsTags) {
    auto* t = b.add<OX_View_PresetTagger>(OX_Rect{0, 0, 200, 100});
    EXPECT_TRUE(t->isTwoColumn()) << "Categories at construction";
    struct Case {
        const char* parameter;
        const char* group;
        const char* text;
        std::vector<int64_t> expected;
    };
    // Names no tag has are dropped, and a missing space after the comma does no harm. The expected
    // lists are not in the order of the text: "Hard,Dark" gives Dark before Hard. The last row
    // shows that an empty text leaves nothing selected.
    const Case cases[] = {
        {"MetaF", "Features", "F02, nonsense, F01", {b.tag("Features", "F01"), b.tag("Features", "F02")}},
        {"MetaCha", "Character", "Hard,Dark", {b.tag("Character", "Dark"), b.tag("Character", "Hard")}},
        {"MetaCat", "Categories", "Pads, Bass:Acid", {b.tag("Bass", "Acid"), b.tag("Pads", "Pads")}},
        {"MetaF", "Features", "", {}},
    };
    for (const Case& c : cases) {
        // One tagger is bound again for each case, so the group must follow the new parameter and
        // not stay with the first.
        b.bind(t, 0, b.vi.id(c.parameter));
        ASSERT_NE(t->getGroup(), nullptr);
        EXPECT_EQ(t->getGroup()->name, c.group);
        t->setParameterValue(0, c.text);
        EXPECT_EQ(t->getSelectedTags(), c.expected) << c.text;
    }
}

TEST_F(Tagger, AFlatClickWritesTheTagIntoDatabaseAndFile) {
    ASSERT_TRUE(b.load("Bass"));
    OX_View_PresetTagger* t = make("Features");
    // Index 13 is the fourteenth tag, F14. The second click on the same cell below must undo all
    // that this one wrote.
    click(t, 0, 13);
    EXPECT_TRUE(has("Features", "F14"));
    EXPECT_TRUE(selected(t, "Features", "F14"));
    EXPECT_NE(b.file("Bass").find("F14"), std::string::npos) << b.file("Bass");
    EXPECT_EQ(b.vi.meta("MetaF"), "F14") << "the engine's meta text follows";
    click(t, 0, 13);
    EXPECT_FALSE(has("Features", "F14"));
    EXPECT_TRUE(t->getSelectedTags().empty());
    EXPECT_EQ(b.file("Bass").find("F14"), std::string::npos);
}

TEST_F(Tagger, APairPartnerMakesWay) {
    ASSERT_TRUE(b.load("Bass"));
    OX_View_PresetTagger* t = make("Character");
    // Dark and Bright share the first row of the pairs. The second click both removes Dark and
    // sets Bright, so the database and the file must show the two changes together.
    click(t, 0, 0);
    click(t, 0, 1);
    EXPECT_FALSE(has("Character", "Dark"));
    EXPECT_TRUE(has("Character", "Bright"));
    EXPECT_EQ(t->getSelectedTags(), std::vector<int64_t>{b.tag("Character", "Bright")});
    EXPECT_EQ(b.file("Bass").find("Dark"), std::string::npos) << b.file("Bass");
    EXPECT_NE(b.file("Bass").find("Bright"), std::string::npos);
}

TEST_F(Tagger, SubTagsReplaceTheirCategoryAndGiveItBack) {
    ASSERT_TRUE(b.load("Bass"));
    OX_View_PresetTagger* t = make("Categories");
    // Index 1 of the left column is Pads, which isn't the chosen category yet.
    click(t, 0, 1);
    EXPECT_EQ(t->getChosenChild(), 1) << "the first click on a category only chooses it";
    EXPECT_TRUE(t->getSelectedTags().empty());
    // The first of these two clicks moves the choice back to Bass, the second sets the category's
    // own tag. With a single click the next check would fail.
    click(t, 0, 0);
    click(t, 0, 0);
    ASSERT_TRUE(has("Bass", "Bass"));

    click(t, 1, 0);  // Sub
    EXPECT_TRUE(has("Bass", "Sub"));
    EXPECT_FALSE(has("Bass", "Bass")) << "a sub-tag replaces its category";
    click(t, 1, 0);
    EXPECT_FALSE(has("Bass", "Sub"));
    EXPECT_TRUE(has("Bass", "Bass")) << "the last sub-tag gone, the category is back";

    // The category's own tag is set again at this point, so Acid replaces it as Sub did before.
    click(t, 1, 1);  // Acid
    ASSERT_TRUE(has("Bass", "Acid"));
    // Bass is already the chosen category, so this click takes its tags away. Unlike the removal
    // of the last sub-tag in the right column, it doesn't bring the category's own tag back.
    click(t, 0, 0);  // shown selected only through Acid
    EXPECT_FALSE(has("Bass", "Acid"));
    EXPECT_FALSE(has("Bass", "Bass"));
    EXPECT_TRUE(t->getSelectedTags().empty());
    EXPECT_EQ(b.file("Bass").find("Acid"), std::string::npos) << b.file("Bass");
}

TEST_F(Tagger, ARefusedTagIsShownAndTheRemovalsBeforeItReachTheFile) {
    ASSERT_TRUE(b.load("Full"));
    const auto meta = b.db->getMetaData(b.currentID());
    ASSERT_TRUE(meta);
    // Makes sure that loading kept all eleven tags. The limit is met when a tag is added, not when
    // a file is read, and the refusal below depends on starting above it.
    size_t count = 0;
    for (const auto& [group, ids] : meta->tags) count += ids.size();
    ASSERT_EQ(count, 11u);
    OX_View_PresetTagger* t = make("Categories");
    std::vector<long long> ids;
    for (const auto& [group, tags] : meta->tags) ids.insert(ids.end(), tags.begin(), tags.end());
    const std::string text = b.tags().joinTagNames(ids);
    // This tagger isn't bound to a meta parameter, so the preset's tags are handed to it as text.
    // Without this step it would not know that Pads is selected and would have nothing to remove
    // first.
    t->setParameterValue(0, text.c_str());
    ASSERT_TRUE(selected(t, "Pads", "Pads"));

    click(t, 0, 1);  // choose Pads
    // Eleven tags less Pads leaves ten, which is the limit, so Warm would be the eleventh again
    // and is refused.
    click(t, 1, 0);  // Warm: Pads goes from the database first, then Warm is refused
    EXPECT_EQ(b.vm.boxes, std::vector<std::string>{"Tag could not be set!: Preset exceeded maximum number of category tags."});
    EXPECT_FALSE(selected(t, "Pads", "Warm"));
    EXPECT_FALSE(selected(t, "Pads", "Pads"));
    EXPECT_FALSE(has("Pads", "Warm"));
    EXPECT_FALSE(has("Pads", "Pads")) << "the removal stays";
    EXPECT_EQ(b.file("Full").find("Pads"), std::string::npos) << "file and database agree:\n" << b.file("Full");
    // The other tags must survive: the file is written with the remaining ten, not emptied by the
    // refusal.
    EXPECT_NE(b.file("Full").find("Pipe"), std::string::npos);
}

TEST_F(Tagger, WithoutACurrentPresetOnlyTheCellsChange) {
    OX_View_PresetTagger* t = make("Features");
    // No preset was loaded, so there is no ID to store the tag under. The cell still toggles and
    // no message box appears.
    click(t, 0, 2);
    EXPECT_EQ(t->getSelectedTags(), std::vector<int64_t>{b.tag("Features", "F03")});
    EXPECT_TRUE(b.vm.boxes.empty());
}

TEST_F(Tagger, ATwoColumnTaggerAnnouncesItsVisibility) {
    auto* listener = new tagbench::MessageRecorder(&b.vm, OX_Rect{400, 100, 10, 10},
                                                   OX_View_PresetTagger::kMsgTwoColumnShown);
    b.root->addSubControl(listener, OX_ViewControl::kAllLayers, false);
    OX_View_PresetTagger* flat = make("Features");
    OX_View_PresetTagger* twoColumn = make("Categories");
    // Making the taggers may already have sent messages, so the record starts empty here.
    listener->heard.clear();
    flat->setShown(false, OX_ViewControl::kAllLayers, false);
    EXPECT_TRUE(listener->heard.empty());
    twoColumn->setShown(false, OX_ViewControl::kAllLayers, false);
    twoColumn->setShown(true, OX_ViewControl::kAllLayers, false);
    // The message carries 0 for hidden and 1 for shown, along with the tagger it comes from, so a
    // listener can tell several taggers apart.
    EXPECT_EQ(listener->heard, (std::vector<std::pair<int32_t, void*>>{{0, twoColumn}, {1, twoColumn}}));
}

TEST_F(Tagger, Picture) {
    auto colour = [this](const char* name, uint32_t rgba) {
        auto* c = new OX_Colour(&b.vm, name, rgba);
        b.vm.addColour(c);
        return c;
    };
    // The position in this array is the colour slot of the tagger, so the array needs an entry for
    // each slot up to kNumColours and its order matters.
    OX_Colour* slots[] = {colour("Cell", 0x30363effu), colour("Edge", 0x14181cffu), colour("Ink", 0xc8ccd2ffu),
                          colour("Lit", 0xd08a2cffu), colour("LitInk", 0x101214ffu)};
    b.root->setColour(b.vm.findColour("black"), 0);
    OX_View_PresetTagger* categories = make("Categories", OX_Rect{10, 10, 200, 100});
    OX_View_PresetTagger* features = make("Features", OX_Rect{220, 10, 190, 100});
    for (OX_View_PresetTagger* t : {categories, features})
        for (int32_t i = 0; i < OX_View_PresetTagger::kNumColours; ++i) t->setColour(slots[i], i);
    categories->setParameterValue(0, "Keys, Bass:Sub, Bass:Acid");
    features->setParameterValue(0, "F03, F12, F25");
    EXPECT_TRUE(b.golden("presettagger.png"));
    // Keys stands first in the text, yet Bass is chosen: the order of the categories in the group
    // decides, not that of the text.
    EXPECT_EQ(categories->getChosenChild(), 0) << "the first selected category is chosen";
}
