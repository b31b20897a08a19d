// The folder tree: attaching branches, database paths and depths, pre-order
// navigation, searching, walking, counting, hidden and displayed folders and
// the counts shown in names.
#include <gtest/gtest.h>

#include "presets/OX_PresetFolder.h"

namespace {

class Plain : public PresetFolder {
public:
    using PresetFolder::PresetFolder;
    std::string getTypeName() const override { return "Plain"; }
};

class Counting : public PresetFolderWithCountInName {
public:
    using PresetFolderWithCountInName::PresetFolderWithCountInName;
    std::string getTypeName() const override { return "Counting"; }
    int32_t countPresets() override { return presets; }
    void onPresetTagChanged() override { markCountPending(); }
    int32_t presets = 0;
};

PresetFolder* add(PresetFolder* parent, const char* name) { return parent->addChild(std::make_unique<Plain>(name)); }

// root
//   A            (expanded)
//     A1         (expanded)
//       A1a
//     A2
//       A2a
//   B
//     B1
//   C
struct Tree {
    PresetRootFolder root{nullptr};
    PresetFolder *a, *a1, *a1a, *a2, *a2a, *b, *b1, *c;
    Tree() {
        a = add(&root, "A");
        a1 = add(a, "A1");
        a1a = add(a1, "A1a");
        a2 = add(a, "A2");
        a2a = add(a2, "A2a");
        b = add(&root, "B");
        b1 = add(b, "B1");
        c = add(&root, "C");
        a->setExpanded(true);
        a1->setExpanded(true);
    }
};

std::vector<std::string> walk(PresetFolder* start, bool ignoreExpansion) {
    std::vector<std::string> names;
    for (PresetFolder* f = start; f; f = f->next(ignoreExpansion)) names.push_back(f->getName());
    return names;
}

}  // namespace

TEST(PresetFolder, PathsAndDepthsFollowTheBranchOnceItHangsBelowARoot) {
    PresetRootFolder root(nullptr);
    EXPECT_EQ(root.getDBPath(), "/");
    EXPECT_TRUE(root.isExpanded());

    auto branch = std::make_unique<Plain>("Patches");
    PresetFolder* leads = add(branch.get(), "Leads");
    PresetFolder* soft = add(leads, "Soft");
    EXPECT_EQ(leads->getDBPath(), "");  // no root above yet
    EXPECT_EQ(soft->getDepth(), 0);
    EXPECT_EQ(soft->computeDBPath(), "Patches/Leads/Soft");

    root.addChild(std::move(branch));
    EXPECT_EQ(leads->getDBPath(), "/Patches/Leads");
    EXPECT_EQ(soft->getDBPath(), "/Patches/Leads/Soft");
    EXPECT_EQ(soft->getDepth(), 3);
    EXPECT_EQ(soft->ancestorAtDepth(1)->getName(), "Patches");
    EXPECT_EQ(soft->ancestorAtDepth(5), soft);
    EXPECT_TRUE(leads->isSelfOrAncestorOf(soft));
    EXPECT_FALSE(soft->isSelfOrAncestorOf(leads));

    soft->expandAncestors();
    EXPECT_TRUE(leads->isExpanded());
    EXPECT_FALSE(soft->isExpanded());
}

TEST(PresetFolder, NavigationInDisplayOrder) {
    Tree t;
    EXPECT_EQ(walk(t.root.next(false), false), (std::vector<std::string>{"A", "A1", "A1a", "A2", "B", "C"}));
    EXPECT_EQ(walk(t.root.next(true), true),
              (std::vector<std::string>{"A", "A1", "A1a", "A2", "A2a", "B", "B1", "C"}));
    EXPECT_EQ(t.c->next(false), nullptr);

    EXPECT_EQ(t.b->previous(false), t.a2);  // A2 is collapsed
    EXPECT_EQ(t.b->previous(true), t.a2a);
    EXPECT_EQ(t.a1->previous(false), t.a);  // first child of a root's child: its parent
    EXPECT_EQ(t.a->previous(false), nullptr);  // first child of the root
    EXPECT_EQ(t.a2->previous(false), t.a1a);

    EXPECT_EQ(t.a->firstChild(), t.a1);
    EXPECT_EQ(t.a->lastChild(), t.a2);
    EXPECT_DEBUG_DEATH(t.c->firstChild(), "without children");
    EXPECT_DEBUG_DEATH(t.c->lastChild(), "without children");
    EXPECT_DEBUG_DEATH(t.root.previous(false), "without parent");

    EXPECT_EQ(t.root.countDescendants(true), 8u);
    EXPECT_EQ(t.root.countDescendants(false), 8u - 2u);  // A2a and B1 lie below collapsed folders
    EXPECT_EQ(t.a->countDescendants(false), 3u);
}

TEST(PresetFolder, SearchAndWalkOrder) {
    Tree t;
    add(t.a1a, "B1");  // deeper than B's B1
    add(t.a, "A");     // same name as the start
    EXPECT_EQ(t.a->find("A", false)->getParent(), t.a);  // never the start itself
    EXPECT_EQ(t.b->find("B1", false), t.b1);
    // The start's own children come first; below them, A's branch is searched
    // whole before B's.
    EXPECT_EQ(t.root.find("B1", false)->getParent(), t.a1a);
    EXPECT_EQ(t.root.find("b1", false), nullptr);       // byte for byte
    EXPECT_EQ(t.root.find("B1", true), nullptr);        // no file folders here
    EXPECT_EQ(t.root.findDBPathInPresets("/A/A2/A2a", false), t.a2a);
    EXPECT_EQ(t.root.findDBPathInPresets("/A/A2/A2a/", false), nullptr);

    std::vector<std::string> order;
    t.b->forEachInTree([&](PresetFolder* f) { order.push_back(f->getName()); });
    EXPECT_EQ(order, (std::vector<std::string>{"B", "B1"}));
    order.clear();
    t.a->forEachInTree([&](PresetFolder* f) { order.push_back(f->getName()); });
    // Each before its descendants, the last child's subtree first.
    EXPECT_EQ(order, (std::vector<std::string>{"A", "A", "A2", "A2a", "A1", "A1a", "B1"}));

    t.a->removeChild(t.a2);
    EXPECT_EQ(t.root.find("A2a", false), nullptr);
    t.a->removeChild(t.c);  // not a child: nothing happens
    EXPECT_NE(t.root.find("C", false), nullptr);
}

TEST(PresetFolder, HiddenAndDisplayed) {
    Tree t;
    EXPECT_TRUE(t.a1a->isDisplayed());
    EXPECT_FALSE(t.b1->isDisplayed());  // below collapsed B
    t.b->setExpanded(true);
    EXPECT_TRUE(t.b1->isDisplayed());
    t.b->setHidden(true);
    t.b1->setExpanded(true);
    EXPECT_FALSE(t.b1->isDisplayed());  // below hidden B, although expanded and not hidden itself
    EXPECT_TRUE(t.b1->isHiddenInTree());
    EXPECT_FALSE(t.a1->isHiddenInTree());
}

TEST(PresetFolder, CountsInNames) {
    PresetRootFolder root(nullptr);
    auto* leads = root.adoptChild(std::make_unique<Counting>("Leads"));
    EXPECT_EQ(leads->getDisplayName(), "Leads (*)");
    EXPECT_FALSE(leads->hasShownCount());
    EXPECT_FALSE(leads->hasContent());
    leads->presets = 12;
    leads->updateCount();
    EXPECT_EQ(leads->getDisplayName(), "Leads (12)");
    EXPECT_FALSE(leads->isCountDirty());
    EXPECT_TRUE(leads->hasContent());
    // Pending again, the last count stays in the name until the next one.
    leads->onPresetTagChanged();
    EXPECT_TRUE(leads->isCountDirty());
    EXPECT_TRUE(leads->hasShownCount());
    EXPECT_EQ(leads->getDisplayName(), "Leads (12)");
    leads->presets = 0;
    leads->updateCount();
    EXPECT_EQ(leads->getDisplayName(), "Leads (0)");  // a zero is shown, not left out

    PresetFolder* plain = add(&root, "Plain");
    EXPECT_TRUE(plain->isCountDirty());
    plain->updateCount();
    EXPECT_FALSE(plain->isCountDirty());
    EXPECT_EQ(plain->getDisplayName(), "Plain");
    EXPECT_EQ(plain->getDragOperations(0), 52);
    EXPECT_EQ(OX_DragDrop::DropStatus{}.text, plain->checkDrop(nullptr).text);
}
