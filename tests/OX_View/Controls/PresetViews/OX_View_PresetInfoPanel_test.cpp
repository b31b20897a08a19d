// The preset inspector over a real main list and database: building on the
// platform context only, the rows for a host preset, a database preset and
// marked presets, the tag sections, the tag menus with what they change in
// database, file and engine, the search from the preset's tags, and the
// picture.
#include <gtest/gtest.h>

#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetInfoPanel.h"
#include "OX_View/OX_LayoutLineFlow.h"
#include "OX_View/OX_LayoutStack.h"
#include "OX_View/graphics/OX_Colour.h"
#include "TagBenchKit.h"
#include "presets/OX_SearchLists.h"

using tagbench::TagBench;

namespace {

// Pairs of a path in the library and the text of the preset file. Bass and Pad carry no category
// tags, so tests that add tags start from none.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"Local/Bass.vxp", "Author:\n'Jo'\n"},
    {"Local/Pad.vxp", "Author:\n'Ann'\n"},
    // Eleven category tags, one more than a preset may be given.
    {"Local/Full.vxp", "Categories:\n'Pads:Pads, Bass:Sub, Bass:Acid, Keys:Piano, Lead:Saw, Brass:Horn, Strings:Solo, "
                       "Drums:Kick, FX:Rise, Vox:Choir, Organ:Pipe'\n"},
};

// Relies on the shape of a section: the header's first child is a line flow, and the tag buttons
// are children of that flow. Children of another type are skipped, and a null section or one
// without a flow gives an empty list.
std::vector<std::string> buttonTexts(OX_View_Header* section) {
    std::vector<std::string> texts;
    OX_ViewControl* flow = section ? section->getFirstChildControl() : nullptr;
    for (OX_ViewControl* c = flow ? flow->getFirstChildControl() : nullptr; c; c = c->getNextControl())
        if (auto* b = dynamic_cast<OX_StateButton::Control*>(c)) texts.push_back(b->text);
    return texts;
}

// Looks at the flow's first child and no further, so the result is null if that child is not a
// button, even if a button follows it.
OX_StateButton::Control* firstButton(OX_View_Header* section) {
    OX_ViewControl* flow = section ? section->getFirstChildControl() : nullptr;
    return flow ? dynamic_cast<OX_StateButton::Control*>(flow->getFirstChildControl()) : nullptr;
}

// inspector is null until make() creates it, and the helpers below read through it without a
// check. The picture test creates its own inspector and stores it here.
struct Inspector : ::testing::Test {
    TagBench b{300, 320, kFiles};
    presetviewtest::DumpingMenus menus;
    OX_View_PresetInspector* inspector = nullptr;

    Inspector() {
        // The inspector builds its rows on the platform context only, so the fixture turns it on.
        // The test of the deferred build turns it off again before make().
        b.vm.platform = true;
        b.vm.setMenuPresenter(&menus);
    }
    OX_View_PresetInspector* make(OX_Rect rect = OX_Rect{0, 0, 240, 320}) {
        inspector = b.add<OX_View_PresetInspector>(rect);
        // Ports 5, 6 and 7 carry the engine's texts for categories, features and character. They
        // are bound before handleGuiLoaded() so that the first build has them, and later tag
        // changes can be read back from these parameters.
        for (auto [port, parameter] : {std::pair{5, "MetaCat"}, std::pair{6, "MetaF"}, std::pair{7, "MetaCha"}})
            b.bind(inspector, port, b.vi.id(parameter));
        inspector->handleGuiLoaded();
        return inspector;
    }
    std::string name() { return inspector->getNameLabel()->getText(); }
    std::string path() { return inspector->getPathLabel()->getText(); }
    // The view manager's call before a repaint, as often as there is work.
    void settle() {
        for (int i = 0; i < 4 && (inspector->getNeedsUpdate() || inspector->getNeedsRebuild()); ++i)
            inspector->updateLayout();
    }
    void draw() {
        b.vm.platformContext.clearSurface();
        b.vm.drawRegion(b.root->getRect());
    }
    // A context click on a control, answered with the menu path.
    void contextClick(OX_ViewControl* c, const std::string& answer) {
        ASSERT_NE(c, nullptr);
        // Painting comes before the rect is read, so that a layout done by the paint is already in
        // it. The answer must be set before the press, which opens the menu.
        draw();
        menus.choose(answer);
        const OX_Rect& r = *c->getRect();
        // The press lands half way across the control but at most 20 from its left edge: 20 for a
        // header 240 wide, 15 for a button 30 wide. The last argument makes it a context click.
        b.press(r.x + std::min(r.w / 2, 20.0f), r.y + r.h / 2, 2);
        b.release(r.x + std::min(r.w / 2, 20.0f), r.y + r.h / 2);
    }
};

}  // namespace

TEST_F(Inspector, TheSoftwareContextDefersTheContentToTheFirstPlatformLayout) {
    b.vm.platform = false;
    make();
    EXPECT_EQ(inspector->getContent(), nullptr);
    EXPECT_TRUE(inspector->getNeedsRebuild());
    // A layout pass without the platform context builds nothing and leaves the rebuild request
    // standing, so the first pass after the switch can still act on it.
    inspector->updateLayout();
    EXPECT_EQ(inspector->getContent(), nullptr) << "still no platform context";
    b.vm.platform = true;
    inspector->updateLayout();
    ASSERT_NE(inspector->getContent(), nullptr);
    EXPECT_FALSE(inspector->getNeedsRebuild());
    for (OX_View_Header* h : {inspector->getDescriptionHeader(), inspector->getUsageHeader(),
                              inspector->getCategoriesHeader(), inspector->getFeaturesHeader(),
                              inspector->getCharacterHeader()})
        ASSERT_NE(h, nullptr);
    EXPECT_EQ(inspector->getCategoriesHeader()->getText(), "CATEGORIES");
    // This flow is the child through which buttonTexts() and firstButton() reach the tags.
    EXPECT_EQ(inspector->getFeaturesHeader()->getFirstChildControl()->getName(), std::string("Features-LineFlow"));
}

TEST_F(Inspector, AHostPresetOutsideTheDatabaseShowsTheEngineTexts) {
    b.vi.meta("MetaA") = "Ann";
    b.vi.meta("MetaCat") = "Bass:Sub, Pads";
    b.vi.meta("MetaF") = "F02";
    b.vi.meta("MetaCha") = "Dark";
    b.vi.meta("MetaD") = "Warm and wide";
    // Setting the preset by name leaves it without a database ID, as the next line asserts, so the
    // rows have to come from the engine texts set above. The bank text was not set, which gives
    // "[no Bank]".
    b.list->setCurrentPreset("Host Pad", "fxp", 0, false);
    ASSERT_FALSE(b.list->getCurrentPresetID());
    make();
    EXPECT_EQ(name(), "Host Pad");
    EXPECT_EQ(path(), "[Loaded]");
    EXPECT_EQ(std::string(inspector->getAuthorLabel()->getText()), "by Ann");
    EXPECT_EQ(std::string(inspector->getBankLabel()->getText()), "in [no Bank]");
    EXPECT_TRUE(inspector->getAuthorLabel()->isShown(false));
    // A comma separates the tags. An entry keeps its text as it stands, whether it names group and
    // tag, as "Bass:Sub" does, or just "Pads".
    EXPECT_EQ(buttonTexts(inspector->getCategoriesHeader()), (std::vector<std::string>{"Bass:Sub", "Pads"}));
    EXPECT_EQ(buttonTexts(inspector->getFeaturesHeader()), std::vector<std::string>{"F02"});
    EXPECT_EQ(buttonTexts(inspector->getCharacterHeader()), std::vector<std::string>{"Dark"});
    // Not a native preset of the database: its tags wear the header colour.
    OX_StateButton::Control* tag = firstButton(inspector->getFeaturesHeader());
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->getStateRecord(0)->colours[OX_StateButton::State::kBackground],
              inspector->getColour(OX_View_PresetInspector::kHeaderBackground));
    EXPECT_FALSE(inspector->getIsNativePreset());
    // The button carries the ID of the tag with that name in the tag list, although the preset
    // itself is not in the database.
    EXPECT_EQ(tag->getUserData<int64_t>("TagID"), b.tag("Features", "F02"));
}

TEST_F(Inspector, MarkedPresetsAndADatabasePreset) {
    ASSERT_TRUE(b.load("Bass"));
    // The preset file names 'Jo' as author, but the row shows what the engine holds. With that
    // emptied the placeholder appears.
    b.vi.meta("MetaA") = "";
    make();
    EXPECT_EQ(name(), "Bass");
    EXPECT_EQ(path(), "/Local");
    EXPECT_TRUE(inspector->getIsNativePreset());
    EXPECT_EQ(std::string(inspector->getAuthorLabel()->getText()), "by [no Author]");

    const PresetListItem* pad = nullptr;
    for (const PresetListItem& r : b.list->getItems())
        if (r.getName() == "Pad") pad = &r;
    ASSERT_NE(pad, nullptr);
    // Marking Pad gives two marked paths, since the loaded Bass counts too. From two on the
    // inspector shows no single preset, so path, author and bank go away.
    b.list->markPreset(pad, true);
    ASSERT_EQ(b.list->getMarkedPaths().size(), 2u);
    inspector->updateContent();
    EXPECT_EQ(name(), "[Multiple Selection]");
    EXPECT_EQ(path(), "");
    EXPECT_FALSE(inspector->getAuthorLabel()->isShown(false));
    EXPECT_FALSE(inspector->getBankLabel()->isShown(false));

    b.list->unmarkPreset(pad, true);
    inspector->updateContent();
    EXPECT_EQ(name(), "Bass");
    EXPECT_TRUE(inspector->getAuthorLabel()->isShown(false));
}

TEST_F(Inspector, SwitchingTheTagInspectorOffHidesOnlyTheCategories) {
    ASSERT_TRUE(b.load("Bass"));
    make();
    ASSERT_TRUE(inspector->getCategoriesHeader()->isShown(false));
    // The list announces the change itself, so the section has to disappear without a call to
    // updateContent().
    b.list->toggleTagInspector();  // message 119
    EXPECT_FALSE(inspector->getCategoriesHeader()->isShown(false));
    EXPECT_TRUE(inspector->getFeaturesHeader()->isShown(false));
    EXPECT_TRUE(inspector->getCharacterHeader()->isShown(false));
    b.list->toggleTagInspector();
    EXPECT_TRUE(inspector->getCategoriesHeader()->isShown(false));
}

TEST_F(Inspector, TheHeaderMenuAddsTagsAndTheGroupGoesBackToTheEngine) {
    ASSERT_TRUE(b.load("Bass"));
    make();
    // The number after the group name is part of the menu path. It counts the preset's tags in
    // that group, so it is 0 here, while the preset with a Pads tag in a later test has "Pads
    // (1)".
    contextClick(inspector->getCategoriesHeader(), "Bass (0)/Sub");
    EXPECT_NE(menus.dump.find("Create Search from Tags\n-\nBass (0)\n  Bass\n  Sub\n  Acid\nPads (0)\n"),
              std::string::npos)
        << menus.dump;
    EXPECT_EQ(menus.dump.find("Remove Tag"), std::string::npos) << "a header's menu has no tag to remove";
    EXPECT_TRUE(b.db->hasTag(b.currentID(), b.tag("Bass", "Sub")));
    EXPECT_FALSE(inspector->isBusy());
    EXPECT_EQ(inspector->getPendingTagID(), b.tag("Bass", "Sub"));
    // The database has the tag at once, but the rows and the engine's text are checked only after
    // the outstanding layout passes have run.
    settle();
    contextClick(inspector->getCategoriesHeader(), "Pads (0)/Warm");
    settle();
    // Every category tag of the preset, named group:tag, through "Category".
    EXPECT_EQ(b.vi.meta("MetaCat"), "Bass:Sub, Pads:Warm");
    EXPECT_EQ(buttonTexts(inspector->getCategoriesHeader()), (std::vector<std::string>{"Bass:Sub", "Pads:Warm"}));
    EXPECT_NE(b.file("Bass").find("Warm"), std::string::npos) << b.file("Bass");

    // Choosing a feature works as a switch: the first click on F07 sets it, and the second, with
    // the entry now checked, takes it off in the database and in the engine's text.
    contextClick(inspector->getFeaturesHeader(), "F07");
    settle();
    EXPECT_EQ(b.vi.meta("MetaF"), "F07");
    contextClick(inspector->getFeaturesHeader(), "F07");  // checked now: removes it
    settle();
    EXPECT_FALSE(b.db->hasTag(b.currentID(), b.tag("Features", "F07")));
    EXPECT_EQ(b.vi.meta("MetaF"), "");
}

TEST_F(Inspector, RemoveTagOnATagButtonRemovesExactlyThatTag) {
    ASSERT_TRUE(b.load("Bass"));
    ASSERT_TRUE(b.list->setPresetCategoryTag(b.currentID(), b.tag("Features", "F01"), 2));
    ASSERT_TRUE(b.list->setPresetCategoryTag(b.currentID(), b.tag("Features", "F02"), 2));
    make();
    settle();
    ASSERT_EQ(buttonTexts(inspector->getFeaturesHeader()), (std::vector<std::string>{"F01", "F02"}));
    // The menu of a tag button has an entry that names its own tag, quotes included. The first
    // button is F01, so F02 must survive.
    contextClick(firstButton(inspector->getFeaturesHeader()), "Remove Tag 'F01'");
    settle();
    EXPECT_FALSE(b.db->hasTag(b.currentID(), b.tag("Features", "F01")));
    EXPECT_TRUE(b.db->hasTag(b.currentID(), b.tag("Features", "F02")));
    EXPECT_EQ(buttonTexts(inspector->getFeaturesHeader()), std::vector<std::string>{"F02"});
}

TEST_F(Inspector, ARefusedCategoryLeavesDatabaseAndFileAgreeing) {
    ASSERT_TRUE(b.load("Full"));
    make();
    // Warm makes room by taking Pads off, then the eleventh tag is refused.
    contextClick(inspector->getCategoriesHeader(), "Pads (1)/Warm");
    EXPECT_FALSE(b.db->hasTag(b.currentID(), b.tag("Pads", "Warm")));
    EXPECT_FALSE(b.db->hasTag(b.currentID(), b.tag("Pads", "Pads")));
    EXPECT_EQ(b.file("Full").find("Pads"), std::string::npos) << b.file("Full");
    EXPECT_NE(b.file("Full").find("Pipe"), std::string::npos);
    EXPECT_FALSE(inspector->isBusy());
}

TEST_F(Inspector, ASearchFromThePresetsTags) {
    // Sits in a corner of the root, outside the inspector's 240 width, and records the messages
    // that ask for a tag group to be shown.
    auto* listener = new tagbench::MessageRecorder(&b.vm, OX_Rect{290, 310, 5, 5},
                                                   OX_View_PresetInspector::kMsgShowTagGroup);
    b.root->addSubControl(listener, OX_ViewControl::kAllLayers, false);
    ASSERT_TRUE(b.load("Bass"));
    make();
    const auto history = b.db->getSearchHistory();
    const size_t before = history->items().size();
    // Without tags a search is still added to the history, but no message goes out.
    inspector->handleCreateSearchFromTags();
    ASSERT_EQ(history->items().size(), before + 1);
    EXPECT_TRUE(listener->heard.empty()) << "no tags, no group to show";

    ASSERT_TRUE(b.list->setPresetCategoryTag(b.currentID(), b.tag("Bass", "Acid"), 2));
    ASSERT_TRUE(b.list->setPresetCategoryTag(b.currentID(), b.tag("Features", "F03"), 2));
    inspector->handleCreateSearchFromTags();
    const int64_t bassGroup = b.tags().findGroupOfTag(b.tag("Bass", "Acid"))->tagGroupID;
    // Two tags give a single message, and it names the group of the Bass tag rather than that of
    // the Features tag.
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].first, bassGroup);
    EXPECT_STREQ(static_cast<const char*>(listener->heard[0].second), "Presets") << "the module's name";
    bool found = false;
    // The whole history is searched, so the test does not depend on where a new entry is placed.
    // The order of the tags does count: the Bass tag first, then the Features tag.
    for (const auto& item : history->items())
        found = found || item->criteria.tagsIncluded == std::vector<int64_t>{b.tag("Bass", "Acid"), b.tag("Features", "F03")};
    EXPECT_TRUE(found) << "the preset's tags become the search's";
}

TEST_F(Inspector, Picture) {
    auto colour = [this](const char* colourName, uint32_t rgba) {
        auto* c = new OX_Colour(&b.vm, colourName, rgba);
        b.vm.addColour(c);
        return c;
    };
    b.vi.meta("MetaA") = "Jo";
    b.vi.meta("MetaB") = "Factory";
    b.vi.meta("MetaD") = "A round sub bass with a slow filter sweep that opens with the mod wheel.";
    b.vi.meta("MetaH") = "Mod wheel: filter";
    b.vi.meta("MetaCat") = "Bass:Sub, Pads:Warm";
    b.vi.meta("MetaF") = "F02, F11";
    b.vi.meta("MetaCha") = "Dark";
    ASSERT_TRUE(b.load("Bass"));
    auto* i = b.add<OX_View_PresetInspector>(OX_Rect{10, 10, 240, 300});
    const std::pair<int32_t, uint32_t> colours[] = {
        {OX_View_PresetInspector::kBackground, 0x1e2226ffu},   {OX_View_PresetInspector::kHeaderBackground, 0x2c3238ffu},
        {OX_View_PresetInspector::kHeaderText, 0xd8dce0ffu},   {OX_View_PresetInspector::kHeaderLine, 0x4a525affu},
        {OX_View_PresetInspector::kTagBackground, 0x3c6e8cffu}, {OX_View_PresetInspector::kTagFrame, 0x5a8eaeffu},
        {OX_View_PresetInspector::kTagText, 0xf0f2f4ffu},      {OX_View_PresetInspector::kNameBackground, 0x1e2226ffu},
        {OX_View_PresetInspector::kNameText, 0xffffffffu},     {OX_View_PresetInspector::kPathText, 0x9aa2aaffu},
        {OX_View_PresetInspector::kAuthorText, 0xc0c6ccffu},   {OX_View_PresetInspector::kScrollbarBackground, 0x16191cffu},
        {OX_View_PresetInspector::kScrollbarHandle, 0x4a525affu},
    };
    // The colours must be in place before handleGuiLoaded() builds the rows. The name of a colour
    // is "C" followed by its slot number, which keeps the names distinct.
    for (const auto& [slot, rgba] : colours) i->setColour(colour(("C" + std::to_string(slot)).c_str(), rgba), slot);
    inspector = i;
    i->handleGuiLoaded();
    EXPECT_TRUE(b.platformGolden("presetinfopanel.png"));
}

// The browser closed, the inspector keeps its rows while preset lists change
// (an install changes them several times); the paint that shows it again
// builds them once, with what the list holds then.
TEST_F(Inspector, HiddenItWaitsToRebuildUntilItIsShown) {
    ASSERT_TRUE(b.load("Bass"));
    make();
    settle();
    // Kept to show that the same content is still there after settle() has run its passes on the
    // hidden inspector.
    OX_ViewControl* rows = inspector->getContent();
    ASSERT_NE(rows, nullptr);
    inspector->setShown(false, OX_ViewControl::kAllLayers, false);
    ASSERT_TRUE(b.load("Pad"));
    inspector->receive(nullptr, OX_ViewMessage::kPresetDisplayChanged, 0, nullptr);
    settle();
    EXPECT_EQ(inspector->getContent(), rows) << "no rebuild while hidden";
    EXPECT_TRUE(inspector->getNeedsRebuild());
    inspector->setShown(true, OX_ViewControl::kAllLayers, false);
    settle();
    // Asks for content rather than for a different pointer, since a new control may be given the
    // address of the old one. The preset name below proves that the rows are new.
    EXPECT_NE(inspector->getContent(), nullptr);
    EXPECT_FALSE(inspector->getNeedsRebuild());
    EXPECT_EQ(name(), "Pad");
}
