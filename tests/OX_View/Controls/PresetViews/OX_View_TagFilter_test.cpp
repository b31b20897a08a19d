// The tag filter: its content built from the tags database of the main
// preset list, the selection rules of its buttons, the deferred update
// cycle, scrolling, keys and focus, and its picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/Controls/PresetViews/OX_View_TagFilter.h"
#include "OX_View/Controls/PresetViews/PresetViewControls.h"
#include "OX_View/OX_LayoutLineFlow.h"
#include "OX_View/OX_LayoutStack.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "PresetViewTestKit.h"
#include "platform/cairo/OX_CairoContext.h"
#include "presets/PresetDatabaseTestKit.h"

namespace {

using Type = OX_View_TagFilter::ItemType;
// Builds a tag filter over a small preset library and works it through real mouse, wheel and key
// events, then reads back its selection, its button states and what it reported to its delegate. A
// bench holds the library, the view manager, the preset list and the filter. Start sends the
// message that allows the content to be built, and each settle runs the deferred layout work and a
// redraw, so results that depend on that work are read after it. Buttons are found by the kind and
// ID stored on them, not by position.
constexpr uint32_t kCommand = 8;

// A tag list shaped like the product's: favourite marks, categories with
// sub-categories (one with an alternative name), features and the
// exclusive character pairs.
const char* kProductTags =
    "Favourites: 4\n\n"
    "Categories:\n'Bass:Sub, Synth, Acid, Lead:Mono, Poly, Pads/Pad Sounds:Warm, Cold, Evolving, Keys:Piano, Organ'\n\n"
    "Features:\n'Mono, Poly, Arpeggiated, Sequenced'\n\n"
    "Character:\n'Dark, Bright, Soft, Hard, Clean, Dirty'\n";

// A view manager whose drawing context is the platform (Cairo) one, or the
// plain software surface while `platform` is off.
class PlatformViewMan : public viewtest::TestViewMan {
public:
    // Both surfaces get the same size, so switching between them changes the kind of context and
    // nothing in the layout.
    PlatformViewMan(OX_View_Interface* vi, int32_t w, int32_t h) : TestViewMan(vi, w, h), cg(w, h) {}
    // The filter builds its content only when it sees the Cairo context. Turning the flag off lets
    // a test hold the build back and release it later.
    OX_Context* getContext() override { return platform ? &cg : TestViewMan::getContext(); }
    OX_CairoContext cg;
    bool platform = true;
};

// Keeps every report in order, so a test can check how many there were as well as what they said.
// Changes made through setSelection must leave it empty.
struct Recorder : OX_TagFilterDelegate {
    void tagFilterDelegate_selectionChanged(const std::vector<int64_t>& tags,
                                            const std::vector<int64_t>& groups) override {
        calls.push_back({tags, groups});
    }
    struct Call {
        std::vector<int64_t> tags, groups;
    };
    std::vector<Call> calls;
};

// Without a database the filter still exists but has nothing to build from. Tests that need
// colours, graphics or a late database set them up between construction and start.
struct FilterBench {
    static constexpr float kW = 300, kH = 320;

    explicit FilterBench(const char* tagList = kProductTags, bool withDatabase = true)
        : vm(&vi, static_cast<int32_t>(kW), static_cast<int32_t>(kH)) {
        PresetViewControls::registerControlClasses();
        vm.setMenuPresenter(&menus);
        vm.registerControls();
        root = viewtest::makeRoot(vm, kW, kH);
        root->setName("Main");
        auto host = std::make_unique<OX_ViewPresetListHost>(&vm);
        auto made = std::make_unique<ModulePresetList>(host.get(), "Velo", "Presets", "main", 0);
        // The raw pointer stays usable after the unique pointer is moved below, because the list
        // object itself doesn't move.
        list = made.get();
        PresetRootFolder* top = list->createRootFolder();
        top->addChild(std::make_unique<PresetDBFolder>("Local", lib.local));
        top->addChild(std::make_unique<PresetDBFolder>("User", lib.user));
        owned = std::make_unique<OX_ViewModulePresetList>(std::move(host), std::move(made));
        // The key is the same name the list was created with. It must be entered before the filter
        // is started, since the filter reads its tags through this list.
        vi.lists["Presets"] = owned.get();
        if (withDatabase) {
            // The tag list has to be on disk before the database is opened; the groups and tags
            // the tests look up come from it.
            velorin::test::writeFile(lib.tags, tagList);
            db = lib.make();
            EXPECT_TRUE(lib.open(*db));
            // Waiting for the scan and then calling the timer callback by hand leaves no work
            // pending when the list receives the database, so tests don't depend on timing.
            db->waitForScan();
            db->timerCallback();
            list->setDatabase(db);
        }
        filter = new OX_View_TagFilter(&vm, OX_Rect{0, 0, kW, kH});
        filter->setName("_TagFilterView");
        root->addSubControl(filter, OX_ViewControl::kAllLayers, false);
        filter->setEditMode(false);
        filter->setShown(true, OX_ViewControl::kAllLayers, false);
        // The recorder is a member of the bench, and the filter keeps using it until the
        // destructor deletes the root.
        filter->setDelegate(&recorder);
    }
    // The body runs before any member is destroyed, so the filter goes while its recorder, view
    // manager and list still exist. The list is then cut off from the database while its owner
    // still holds it.
    ~FilterBench() {
        delete root;  // the controls go before the lists they read
        root = nullptr;
        vi.lists.clear();
        if (list) list->setDatabase(nullptr);
    }

    // Message 75 as after the script, then one pass of layout and drawing.
    void start() {
        filter->receive(nullptr, OX_View_TagFilter::kMsgViewInitialized, 0, nullptr);
        settle();
    }
    // The view manager's layout pass and a full redraw.
    void settle() {
        vm.runLayoutClients();
        vm.getContext()->clearSurface();
        vm.drawRegion(root->getRect());
    }

    const OX_Tags::Description& tags() const { return *list->getTagDescription(); }
    // Compares with strcmp, so the case of the name matters. An unknown name gives -1 rather than
    // a crash, and the check that uses the ID then fails.
    int64_t group(const char* name) const {
        const OX_Tags::Group* g = tags().findGroupByName(name, &std::strcmp);
        return g ? g->tagGroupID : -1;
    }
    // Needs the group as well as the name because a tag name may occur in several groups: Mono is
    // both a Lead sub-category and a feature.
    int64_t tag(const char* groupName, const char* tagName) const {
        const OX_Tags::Group* g = tags().findGroup(group(groupName));
        const OX_Tags::Tag* t = g ? g->findTag(tagName, &std::strcmp) : nullptr;
        return t ? t->tagID : -1;
    }

    // The generated buttons of one kind standing for `id` (a tag, or a group
    // for categories), in walking order.
    std::vector<OX_StateButton::Control*> buttons(Type type, int64_t id) {
        std::vector<OX_StateButton::Control*> found;
        walk(filter, [&](OX_StateButton::Control* b) {
            // Kind and ID are both needed. Once Sub is included, its tag ID is carried by a
            // sub-category button and also by a remove button in the selected row.
            const int32_t* t = b->findUserData<int32_t>(OX_View_TagFilter::kTypeKey);
            const char* key = type == Type::Category ? OX_View_TagFilter::kSubGroupIDKey : OX_View_TagFilter::kTagIDKey;
            const int64_t* v = b->findUserData<int64_t>(key);
            if (t && *t == type && v && *v == id) found.push_back(b);
        });
        return found;
    }
    // Reports a failure unless exactly one button matches, but goes on with the first one, or null
    // if there is none. The pointer is good only until the row is rebuilt, so tests ask again
    // after a change.
    OX_StateButton::Control* button(Type type, int64_t id) {
        std::vector<OX_StateButton::Control*> all = buttons(type, id);
        EXPECT_EQ(all.size(), 1u) << "type " << type << " id " << id;
        return all.empty() ? nullptr : all.front();
    }
    // Visits a parent before its children and siblings in their order. The visitor must not add or
    // remove controls, because the loop still needs the current one to find the next.
    template <class F>
    static void walk(OX_ViewControl* node, F&& f) {
        for (OX_ViewControl* c = node->getFirstChildControl(); c; c = c->getNextControl()) {
            if (auto* b = dynamic_cast<OX_StateButton::Control*>(c)) f(b);
            walk(c, f);
        }
    }
    // A click through the view manager at the button's centre, then the layout pass.
    void click(OX_StateButton::Control* b, uint32_t modifiers = 0) {
        // A failed assertion leaves only this helper, so the test itself carries on and later
        // checks fail too.
        ASSERT_NE(b, nullptr);
        // A button in a closed section or a hidden row can't be hit by the mouse. This check names
        // the button instead of letting the click go astray.
        ASSERT_TRUE(b->isShown(true)) << b->text;
        vec2 p{b->getRect()->x + b->getRect()->w / 2, b->getRect()->y + b->getRect()->h / 2};
        vm.handleMouseDown(&p, modifiers);
        vm.handleMouseUp(&p);
        // A click changes the selection, but rows may be rebuilt in the next layout pass. Without
        // settling, the tests would read the old rows.
        settle();
    }
    // The point lies inside the filter, near its top left corner. Negative steps scroll down,
    // positive ones up.
    void wheel(float delta) {
        vec2 p{20, 20};
        vm.handleMouseWheel(&p, 0, delta);
        settle();
    }
    // A row that doesn't exist and a row without buttons both give an empty list. A hidden row
    // still gives its texts, so visibility is checked separately with rowShown.
    std::vector<std::string> texts(const std::string& rowName) {
        std::vector<std::string> out;
        OX_Layout::LineFlow* row = filter->getRow(rowName);
        if (!row) return out;
        for (OX_ViewControl* c = row->getFirstChildControl(); c; c = c->getNextControl())
            if (auto* b = dynamic_cast<OX_StateButton::Control*>(c)) out.push_back(b->text);
        return out;
    }
    // False covers both a hidden row and one that was never made; tests that care about the
    // difference ask getRow for null.
    bool rowShown(const std::string& rowName) {
        OX_Layout::LineFlow* row = filter->getRow(rowName);
        return row && row->isShown(true);
    }

    velorin::test::PresetLibrary lib;
    // Declared before the view manager, whose constructor takes its address. Members are destroyed
    // in reverse order, so it also outlives the view manager.
    presetviewtest::PresetInterface vi;
    PlatformViewMan vm;
    OX_ScriptedMenuPresenter menus;
    viewtest::TestControl* root = nullptr;
    std::shared_ptr<OX_Presets::Database> db;
    std::unique_ptr<OX_ViewModulePresetList> owned;
    ModulePresetList* list = nullptr;
    OX_View_TagFilter* filter = nullptr;
    Recorder recorder;
};

using IDs = std::vector<int64_t>;

}  // namespace

TEST(TagFilter, BuildsOneSectionPerKnownGroupWithTypedButtons) {
    FilterBench b;
    b.start();
    ASSERT_NE(b.filter->getContent(), nullptr);
    std::vector<std::string> headers;
    // The direct children of the content are the section headers, and each row of buttons hangs
    // below its header.
    for (OX_ViewControl* c = b.filter->getContent()->getFirstChildControl(); c; c = c->getNextControl())
        headers.push_back(dynamic_cast<OX_View_Header*>(c)->getText());
    EXPECT_EQ(headers, (std::vector<std::string>{"CATEGORIES", "FEATURES", "CHARACTER", "FAVOURITES"}));

    // Grouped categories: one button per sub-category, named after it.
    EXPECT_EQ(b.texts("Categories"), (std::vector<std::string>{"Bass", "Lead", "Pads", "Keys"}));
    // Category buttons have five states because being whole, holding chosen tags and being current
    // can combine. The states are worked out in the table test further down.
    EXPECT_EQ(b.button(Type::Category, b.group("Pads"))->getNumStates(), 5);
    // Both rows exist from the start and stay hidden until a category is current or one of its
    // tags is chosen.
    EXPECT_FALSE(b.rowShown("SubCategories"));
    EXPECT_FALSE(b.rowShown("SelectedCategoryTags"));
    EXPECT_EQ(b.filter->getRow("Features")->getName(), std::string("Features-LineFlow"));
    EXPECT_EQ(b.texts("Features"), (std::vector<std::string>{"Mono", "Poly", "Arpeggiated", "Sequenced"}));

    // Exclusive pairs name their partner; the odd one has the alternative look.
    const int64_t dark = b.tag("Character", "Dark"), bright = b.tag("Character", "Bright");
    ASSERT_EQ(b.filter->getRow("Character")->lineFlowMode, OX_Layout::LineFlow::kModePairs);
    EXPECT_EQ(b.button(Type::Tag, dark)->getUserData<int64_t>("PairTagID"), bright);
    EXPECT_EQ(b.button(Type::Tag, bright)->getUserData<int64_t>("PairTagID"), dark);
    const OX_Colour* alt = b.filter->getColour(OX_View_TagFilter::kTagBackgroundOffAlt);
    // Setting the lowest bit gives the odd ID of the pair whichever partner has it: 6 and 7 would
    // both give 7. This way the test doesn't depend on where the IDs of the group begin.
    EXPECT_EQ(b.button(Type::Tag, dark | 1)->getStateRecord(0)->colours[0], alt);

    // Junk (tag 0) is no filter: only the marks 1..3 get buttons.
    EXPECT_EQ(b.texts("Favourites").size(), 3u);
    EXPECT_TRUE(b.buttons(Type::Tag, 0).empty());
}

TEST(TagFilter, FavouriteMarksShowTheirIcons) {
    FilterBench b;
    // The number in the graphic's name is the mark it belongs to. It has to be registered before
    // start, because the build looks for it.
    auto* icon = new controltest::DiscGraphic(&b.vm, "FavIcon-2.svg", 0xe0c040ff);
    b.vm.addGraphic(icon);
    b.start();
    OX_StateButton::Control* two = b.button(Type::Tag, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->text, "2") << "the mark's alternative name";
    EXPECT_EQ(two->iconMode, 1);
    // The same icon serves the off and the on state, so choosing the mark doesn't make it vanish.
    EXPECT_EQ(two->getStateRecord(0)->graphics[0], icon);
    EXPECT_EQ(two->getStateRecord(1)->graphics[0], icon);
    EXPECT_EQ(b.button(Type::Tag, 1)->iconMode, 0) << "no icon for mark 1";
}

TEST(TagFilter, FlatCategoriesAndMissingGroups) {
    {
        // With hidden category groups the tags themselves fill the Categories row, without the
        // extra tag that stands for a whole category. Bass and Pads therefore don't appear.
        FilterBench b("Favourites: 2\n\nCategoriesHidden:\n'Bass:Sub, Acid, Pads/Pad Sounds:Warm'\n");
        b.start();
        ASSERT_FALSE(b.tags().displaysGroups);
        EXPECT_EQ(b.texts("Categories"), (std::vector<std::string>{"Sub", "Acid", "Warm"}));
        OX_StateButton::Control* sub = b.button(Type::Tag, b.tag("Bass", "Sub"));
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->getNumStates(), 5) << "the category look on a tag button";
        b.click(sub);
        EXPECT_EQ(b.filter->getIncludedTags(), IDs{b.tag("Bass", "Sub")});
        EXPECT_EQ(sub->getState(), 1);
        // Null means that the row was never made, unlike the grouped layout, where it exists and
        // is hidden.
        EXPECT_EQ(b.filter->getRow("SubCategories"), nullptr);
    }
    {
        FilterBench b("Favourites: 2\n\nFeatures:\n'Mono, Poly'\n");
        b.start();
        EXPECT_EQ(b.filter->getRow("Categories"), nullptr);
        EXPECT_EQ(b.texts("Features"), (std::vector<std::string>{"Mono", "Poly"}));
        // A selection may arrive even when the tag list has no categories. The category query must
        // then return nothing instead of relying on a group that isn't there.
        b.filter->setSelection({b.tag("Features", "Mono")}, {});
        EXPECT_TRUE(b.filter->selectedCategoryTags().empty());
    }
}

TEST(TagFilter, ContentWaitsForThePlatformContextAndTheDatabase) {
    {
        FilterBench b;
        b.vm.platform = false;
        b.start();
        EXPECT_EQ(b.filter->getContent(), nullptr) << "the software surface defers the build";
        EXPECT_TRUE(b.filter->isBuildPending());
        // Another pass on the software surface must neither build nor forget the pending build.
        b.settle();
        EXPECT_EQ(b.filter->getContent(), nullptr);
        b.vm.platform = true;
        // The pending build is picked up by an ordinary pass once the context is right; the start
        // message isn't sent a second time.
        b.settle();
        EXPECT_NE(b.filter->getContent(), nullptr);
        EXPECT_FALSE(b.filter->isBuildPending());
    }
    {
        FilterBench b(kProductTags, false);
        b.start();
        EXPECT_EQ(b.filter->getContent(), nullptr) << "no database: background and scroll bar only";
    }
}

TEST(TagFilter, ContentIsBuiltWhileTheFirstScanStillOwesTheRows) {
    FilterBench b(kProductTags, false);
    velorin::test::writeFile(b.lib.tags, kProductTags);
    b.db = b.lib.make();
    b.lib.open(*b.db, false, true);  // a new database, its scan held back
    b.list->setDatabase(b.db);
    // The list withholds the database while rows are owed, yet its tag description can already be
    // read. The filter must build from the description and not wait for this call to succeed.
    ASSERT_EQ(b.list->getDatabase(0), nullptr) << "the rows are still missing";
    b.start();
    ASSERT_NE(b.filter->getContent(), nullptr);
    const int64_t bass = b.group("Bass"), sub = b.tag("Bass", "Sub");
    b.click(b.button(Type::Category, bass));
    b.click(b.button(Type::SubCategoryTag, sub));
    EXPECT_EQ(b.filter->getIncludedTags(), IDs{sub});
    // Choosing tags needs no preset rows either, so both clicks take full effect during the held
    // scan.
    EXPECT_EQ(b.texts("SelectedCategoryTags"), (std::vector<std::string>{"Bass:Sub", "X"}));
}

TEST(TagFilter, CategoryClicksSelectWholeCategories) {
    FilterBench b;
    b.start();
    const int64_t bass = b.group("Bass"), pads = b.group("Pads");

    b.click(b.button(Type::Category, bass));
    EXPECT_EQ(b.filter->getAllInGroupGroups(), IDs{bass});
    EXPECT_TRUE(b.filter->hasCategory());
    // A click on an empty category does two things at once: it includes the whole category and
    // makes it the one whose tags are listed.
    EXPECT_EQ(b.button(Type::Category, bass)->getState(), 3) << "whole and current";
    EXPECT_TRUE(b.rowShown("SubCategories"));
    // The sub-category's own tag first (a preset tagged just "Bass").
    EXPECT_EQ(b.texts("SubCategories"), (std::vector<std::string>{"Bass", "Sub", "Synth", "Acid"}));

    b.click(b.button(Type::Category, bass));
    EXPECT_TRUE(b.filter->getAllInGroupGroups().empty()) << "a second click removes it";
    EXPECT_FALSE(b.filter->hasCategory());
    EXPECT_FALSE(b.rowShown("SubCategories"));
    EXPECT_EQ(b.button(Type::Category, bass)->getState(), 0);

    // Command-click keeps the other whole categories, a plain click drops them.
    b.click(b.button(Type::Category, bass));
    b.click(b.button(Type::Category, pads), kCommand);
    EXPECT_EQ(b.filter->getAllInGroupGroups(), (IDs{bass, pads}));
    // Pads became current with the last click, so Bass falls from state 3 to 1: still whole, no
    // longer current.
    EXPECT_EQ(b.button(Type::Category, bass)->getState(), 1);
    b.click(b.button(Type::Category, bass));
    b.click(b.button(Type::Category, pads));
    EXPECT_EQ(b.filter->getAllInGroupGroups(), IDs{pads});

    // With a tag of the category included, the category becomes current only.
    b.filter->clearSelection();
    // Acid is set from outside, so Bass holds a chosen tag but isn't current. Clicking it must not
    // throw that finer choice away by including the whole category.
    b.filter->setSelection({b.tag("Bass", "Acid")}, {});
    b.recorder.calls.clear();
    b.click(b.button(Type::Category, bass));
    EXPECT_TRUE(b.filter->getAllInGroupGroups().empty());
    EXPECT_EQ(b.filter->getCurrentCategory(), bass);
    // Making a category current is reported once, with the tags unchanged.
    ASSERT_EQ(b.recorder.calls.size(), 1u);
    EXPECT_EQ(b.recorder.calls[0].tags, IDs{b.tag("Bass", "Acid")});
    EXPECT_EQ(b.button(Type::Category, bass)->getState(), 4) << "some tags and current";
}

TEST(TagFilter, CategoryStatesStayInsideTheFiveStates) {
    // Flags: 1 whole category, 2 some of its tags, 4 current.
    const int32_t expected[8] = {0, 1, 2, 3, 2, 3, 4, 3};
    for (int32_t flags = 0; flags < 8; ++flags)
        EXPECT_EQ(OX_View_TagFilter::categoryState(flags), expected[flags]) << flags;

    // All three at once on a real button: whole, tags and current.
    FilterBench b;
    b.start();
    const int64_t bass = b.group("Bass");
    // Makes Bass current by message and not by a click, because a click would also change the
    // selection that the next line sets.
    b.filter->receive(nullptr, OX_View_TagFilter::kMsgShowTagGroup, static_cast<int32_t>(bass), nullptr);
    b.filter->setSelection({b.tag("Bass", "Sub")}, {bass});
    b.settle();
    EXPECT_EQ(b.button(Type::Category, bass)->getState(), 3);
}

TEST(TagFilter, TagsToggleAndExclusivePartnersGoByTagID) {
    FilterBench b;
    b.start();
    const int64_t mono = b.tag("Features", "Mono");
    b.click(b.button(Type::Tag, mono));
    EXPECT_EQ(b.filter->getIncludedTags(), IDs{mono});
    EXPECT_EQ(b.button(Type::Tag, mono)->getState(), 1);
    b.click(b.button(Type::Tag, mono));
    EXPECT_TRUE(b.filter->getIncludedTags().empty());
    EXPECT_EQ(b.button(Type::Tag, mono)->getState(), 0);

    // The partner is not where a position rule would look: Dark sits at the
    // row's end, after Dirty.
    const int64_t dark = b.tag("Character", "Dark"), bright = b.tag("Character", "Bright");
    OX_StateButton::Control* darkButton = b.button(Type::Tag, dark);
    // Moves the button alone; its tag ID and its stored partner stay the same. A rule that counts
    // places in the row would now pick the wrong partner for Bright.
    darkButton->moveToLast();
    b.click(darkButton);
    OX_StateButton::Control* clean = b.button(Type::Tag, b.tag("Character", "Clean"));
    b.click(clean);
    b.click(b.button(Type::Tag, bright));
    // Bright was clicked after Clean but comes first, so the list isn't in click order.
    EXPECT_EQ(b.filter->getIncludedTags(), (IDs{bright, b.tag("Character", "Clean")}));
    EXPECT_EQ(darkButton->getState(), 0);
    EXPECT_EQ(clean->getState(), 1) << "the neighbour by position is left alone";
    // Two clicks on Mono and one each on Dark, Clean and Bright make five reports. Dropping Dark
    // for Bright is part of Bright's single report, so the delegate never hears of a state between
    // the two.
    ASSERT_EQ(b.recorder.calls.size(), 5u);
    EXPECT_EQ(b.recorder.calls.back().tags, b.filter->getIncludedTags());
}

TEST(TagFilter, SubCategoryTagsAndTheSelectedRow) {
    FilterBench b;
    b.start();
    const int64_t bass = b.group("Bass"), sub = b.tag("Bass", "Sub");
    // Starts from the whole category, so the next click shows how a single tag takes its place.
    b.click(b.button(Type::Category, bass));
    b.click(b.button(Type::SubCategoryTag, sub));
    EXPECT_EQ(b.filter->getIncludedTags(), IDs{sub});
    EXPECT_TRUE(b.filter->getAllInGroupGroups().empty()) << "a tag replaces the whole category";
    EXPECT_EQ(b.button(Type::SubCategoryTag, sub)->getState(), 1);
    EXPECT_TRUE(b.rowShown("SelectedCategoryTags"));
    EXPECT_EQ(b.texts("SelectedCategoryTags"), (std::vector<std::string>{"Bass:Sub", "X"}));

    // Removing the last tag there wants the whole category again.
    b.click(b.button(Type::RemoveTag, sub));
    EXPECT_TRUE(b.filter->getIncludedTags().empty());
    // Going back to the whole category keeps a filter on Bass. Emptying the selection would
    // suddenly show presets of every category.
    EXPECT_EQ(b.filter->getAllInGroupGroups(), IDs{bass});
    EXPECT_EQ(b.button(Type::SubCategoryTag, sub)->getState(), 0);
    EXPECT_TRUE(b.buttons(Type::RemoveTag, sub).empty());

    // The same through the sub-category button.
    b.click(b.button(Type::SubCategoryTag, sub));
    b.click(b.button(Type::SubCategoryTag, sub));
    EXPECT_EQ(b.filter->getAllInGroupGroups(), IDs{bass});

    // Tags of other categories stay in the selected row, under their path names.
    b.filter->setSelection({b.tag("Keys", "Organ"), b.tag("Pads", "Warm")}, {});
    // Each tag is followed by its own remove button. Pads comes before Keys although the tags were
    // given the other way round, and neither category has to be current.
    EXPECT_EQ(b.texts("SelectedCategoryTags"), (std::vector<std::string>{"Pads:Warm", "X", "Keys:Organ", "X"}));
}

TEST(TagFilter, BrowserSelectionIsNotReportedBack) {
    FilterBench b;
    b.start();
    const int64_t mono = b.tag("Features", "Mono"), pads = b.group("Pads");
    // The button states are right as soon as this returns, without a layout pass; the rows need
    // the settle further down.
    b.filter->setSelection({mono}, {pads});
    EXPECT_EQ(b.button(Type::Tag, mono)->getState(), 1);
    EXPECT_EQ(b.button(Type::Category, pads)->getState(), 1);
    b.filter->receive(nullptr, OX_View_TagFilter::kMsgShowTagGroup, static_cast<int32_t>(pads), nullptr);
    // Showing a category's tags changes a row, so it takes effect in the layout pass.
    b.settle();
    EXPECT_EQ(b.texts("SubCategories"), (std::vector<std::string>{"Pads", "Warm", "Cold", "Evolving"}));
    b.filter->clearSelection();
    b.settle();
    EXPECT_EQ(b.button(Type::Tag, mono)->getState(), 0);
    EXPECT_FALSE(b.filter->hasCategory());
    EXPECT_FALSE(b.rowShown("SubCategories"));
    // Covers all the calls above. Reporting a selection that came from the browser would send it
    // straight back to where it started.
    EXPECT_TRUE(b.recorder.calls.empty());

    // A rebuild keeps the selection.
    b.filter->setSelection({mono}, {});
    // The rebuild makes new buttons, so their states must be set again from the stored selection.
    // The button is looked up afresh afterwards for the same reason.
    b.filter->buildContent();
    b.settle();
    EXPECT_EQ(b.button(Type::Tag, mono)->getState(), 1);
}

TEST(TagFilter, WheelAndScrollBar) {
    FilterBench b;
    b.start();
    const OX_Rect& track = b.filter->getScrollBar().getBarRect();
    EXPECT_EQ(track.x, FilterBench::kW - 16);
    EXPECT_EQ(track.w, 16);
    EXPECT_EQ(b.filter->getContentRect().w, FilterBench::kW - 16);
    // Open every category's tags: the content outgrows the pane.
    b.filter->setSelection({b.tag("Bass", "Sub"), b.tag("Lead", "Mono"), b.tag("Pads", "Warm"), b.tag("Keys", "Piano")},
                           {});
    b.filter->getRect()->h = 120;  // a short pane: the bounds are taken at the next drawing
    b.settle();
    const float content = b.filter->getContent()->getRect()->h;
    // The scroll checks below mean something only if the content is higher than the pane of 120.
    ASSERT_GT(content, 120);
    EXPECT_EQ(b.filter->getScrollBar().getBarRect().h, 120);
    // The position before scrolling is kept so that the shift can be compared with the scroll
    // bar's: the two must move by the same 16.
    const float headerY = b.filter->getContent()->getFirstChildControl()->getRect()->y;

    b.wheel(-1);
    EXPECT_EQ(b.filter->getScrollBar().getPosition(), 16.0f);
    EXPECT_EQ(b.filter->getContent()->getFirstChildControl()->getRect()->y, headerY - 16);
    // A large step must stop at the end. The position may not pass the content's height and must
    // reach at least the content's height less the pane, where the last line is in view.
    b.wheel(-100);
    EXPECT_LE(b.filter->getScrollBar().getPosition(), content);
    EXPECT_GE(b.filter->getScrollBar().getPosition(), content - 120);
    b.wheel(100);
    EXPECT_EQ(b.filter->getScrollBar().getPosition(), 0.0f);

    // Dragging the thumb down scrolls; the release ends the press.
    const OX_Rect thumb = b.filter->getScrollBar().getThumbRect();
    const float x = thumb.x + thumb.w / 2, y = thumb.y + 2;
    vec2 p{x, y};
    // The events go to the filter directly and skip the view manager. The press is 2 below the
    // thumb's top edge, so it takes hold of the thumb and not the track.
    EXPECT_TRUE(b.filter->mouseDown(&p, 0));
    p.y = y + 30;
    b.filter->mouseDrag(&p);
    b.filter->mouseUp(&p);
    EXPECT_GT(b.filter->getScrollBar().getPosition(), 0.0f);
    EXPECT_FALSE(b.filter->getScrollBar().isPressed());
}

TEST(TagFilter, KeysAndFocusSurviveTheSelectedRowRebuild) {
    FilterBench b;
    b.start();
    const int64_t bass = b.group("Bass"), sub = b.tag("Bass", "Sub"), acid = b.tag("Bass", "Acid");

    // Return on a focused button is its click.
    OX_StateButton::Control* bassButton = b.button(Type::Category, bass);
    // 13 is the character code of Return. The button takes the key and acts as if clicked, but the
    // rows still need the layout pass that follows.
    EXPECT_TRUE(bassButton->handleKeyEvent(13, 0));
    b.settle();
    EXPECT_EQ(b.filter->getAllInGroupGroups(), IDs{bass});
    // False tells the caller that the key wasn't used and may be offered elsewhere.
    EXPECT_FALSE(bassButton->handleKeyEvent('a', 0));

    b.click(b.button(Type::SubCategoryTag, sub));
    b.click(b.button(Type::SubCategoryTag, acid));
    // The focus on a sub-category button moves to its new copy.
    b.vm.setKeyFocusControlField(b.button(Type::SubCategoryTag, acid));
    b.filter->updateCategoryActiveTagsButtons();
    EXPECT_EQ(b.vm.getKeyFocusControl(), b.button(Type::SubCategoryTag, acid));
    // A focused remove button that goes away hands the focus to the first category.
    OX_StateButton::Control* remove = b.button(Type::RemoveTag, sub);
    b.vm.setKeyFocusControlField(remove);
    EXPECT_TRUE(remove->handleKeyEvent(13, 0));
    b.settle();
    EXPECT_EQ(b.filter->getIncludedTags(), IDs{acid});
    // The focus must not stay on a control that no longer exists. Acid still has a remove button,
    // yet the focus goes to the first category and not to that neighbour.
    EXPECT_EQ(b.vm.getKeyFocusControl(), b.button(Type::Category, bass));
    // A remaining remove button keeps it.
    b.vm.setKeyFocusControlField(b.button(Type::RemoveTag, acid));
    b.filter->updateCategoryActiveTagsButtons();
    EXPECT_EQ(b.vm.getKeyFocusControl(), b.button(Type::RemoveTag, acid));

    // Headers: '-' closes, '+' opens, Return toggles; others are not taken.
    auto* header = dynamic_cast<OX_View_Header*>(b.filter->getContent()->getFirstChildControl()->getNextControl());
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->getText(), "FEATURES");
    OX_ViewControl* row = header->getFirstChildControl();
    // A minus on a section that is already closed, two steps on, is still taken but changes
    // nothing, so only Return acts as a switch.
    EXPECT_TRUE(b.filter->keyDelegate_handleKey(header, '-', 0));
    EXPECT_TRUE(header->isCollapsed());
    // Closing the header hides its row along with it, while the row's buttons and their states are
    // kept.
    EXPECT_FALSE(row->isShown(true));
    EXPECT_TRUE(b.filter->keyDelegate_handleKey(header, '-', 0));
    EXPECT_TRUE(header->isCollapsed());
    EXPECT_TRUE(b.filter->keyDelegate_handleKey(header, 13, 0));
    EXPECT_FALSE(header->isCollapsed());
    EXPECT_TRUE(row->isShown(true));
    EXPECT_FALSE(b.filter->keyDelegate_handleKey(header, 'x', 0));
}

TEST(TagFilter, EditMenuLogsInsteadOfPrinting) {
    FilterBench b;
    OX_ViewMan::MenuEntry entry{};
    entry.id = 16;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The entry's ID decides what is added; the log line checked at the end names it together with
    // the filter.
    EXPECT_TRUE(b.filter->handleMenuItem(nullptr, 0x7fffffff, 3, &entry));
    EXPECT_TRUE(b.filter->handleMenuItem(nullptr, 5, 0, nullptr)) << "item 0 is taken and ignored";
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The text must be in the error stream, while the check before it requires that nothing went
    // to standard output.
    EXPECT_NE(log.find("adding clientPane to _TagFilterView"), std::string::npos) << log;
}

TEST(TagFilter, Golden) {
    FilterBench b;
    struct Slot {
        int32_t slot;
        uint32_t rgba;
    };
    using F = OX_View_TagFilter;
    const Slot colours[] = {{F::kBackground, 0x1c1f24ff},       {F::kHeaderBackground, 0x2b3038ff},
                            {F::kHeaderText, 0xd8dde6ff},       {F::kHeaderLine, 0x4a5260ff},
                            {F::kTagSeparatorLine, 0x3a414cff}, {F::kTagBackgroundOff, 0x2f353fff},
                            {F::kTagFrameOff, 0x48505cff},      {F::kTagTextOff, 0xaab2bfff},
                            {F::kTagBackgroundOn, 0x3d7fd1ff},  {F::kTagFrameOn, 0x6aa4ecff},
                            {F::kTagTextOn, 0xffffffff},        {F::kTagBackgroundDelete, 0x8a3434ff},
                            {F::kTagFrameDelete, 0xb85050ff},   {F::kTagTextDelete, 0xffffffff},
                            {F::kScrollbarBackground, 0x23272dff}, {F::kScrollbarFrame, 0x3a414cff},
                            {F::kScrollbarHandle, 0x6b7482ff},  {F::kTagBackgroundOffAlt, 0x363d48ff},
                            {F::kCategoryBackgroundOffVS, 0x27466cff}, {F::kCategoryFrameVS, 0x6aa4ecff}};
    for (const Slot& c : colours) {
        // The slot number makes each colour's name unique, so registering one can't replace
        // another.
        auto* colour = new OX_Colour(&b.vm, ("TF" + std::to_string(c.slot)).c_str(), c.rgba);
        b.vm.addColour(colour);
        // Colours are set before start, so the buttons take them up when the content is built.
        b.filter->setColour(colour, c.slot);
    }
    b.start();
    const int64_t bass = b.group("Bass");
    // The four clicks bring most looks into one picture: a current category with a chosen tag, its
    // sub-category row, the selected row with a remove button, and chosen tags in both other rows.
    b.click(b.button(Type::Category, bass));
    b.click(b.button(Type::SubCategoryTag, b.tag("Bass", "Acid")));
    b.click(b.button(Type::Tag, b.tag("Features", "Poly")));
    b.click(b.button(Type::Tag, b.tag("Character", "Bright")));
    b.settle();
    OX_Context* c = b.vm.getContext();
    // Describes the context's own pixels without copying them. The row length is passed along
    // because it may be more than the visible width, and the picture has to be compared before
    // anything draws again.
    const velorin::test::SurfaceView s{reinterpret_cast<const uint8_t*>(c->getPixels()), c->getWidth(),
                                       c->getHeight(), c->getRowLength()};
    EXPECT_TRUE(velorin::test::matchesGolden(s, "view/controls/tagfilter_product_tags.png"));
}
