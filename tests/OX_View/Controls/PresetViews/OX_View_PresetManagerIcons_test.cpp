// The product's folder and mark icons: every folder kind of the preset tree
// and every favourite mark finds its image among the skin's images, and the
// folder tree draws them.
#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/graphics/OX_Colour.h"
#include "PresetViewTestKit.h"
#include "platform/cairo/OX_CairoGraphic.h"
#include "presets/OX_FavouriteMarks.h"
#include "presets/OX_PresetFavouriteFolders.h"
#include "presets/OX_PresetMetaDataFolders.h"
#include "presets/OX_PresetTagFolders.h"

namespace fs = boost::filesystem;
using presetviewtest::PresetBench;

namespace {

// The skin's images, loaded as the editor loads them (named by their stem).
void loadSkinImages(OX_ViewMan& vm) {
    const fs::path images = fs::path(velorin::test::fixturePath("")) / ".." / ".." / "data" / "Images";
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(images))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    // No owner: the bench keeps no gamma preference for the images to read.
    for (const fs::path& f : files) vm.addGraphic(new OX_CairoGraphic(nullptr, f.string(), 0));
}

std::string nameOf(OX_Graphic* g) { return g ? g->getName() : "(none)"; }

// The fixed folders of the main tree, without a database: what the tree
// shows before the first scan.
struct IconTree {
    PresetBench b{220, 300};
    ModulePresetList* list = nullptr;

    IconTree() {
        loadSkinImages(b.vm);
        list = &b.makeList("Presets", {"Local", "User"});
        fs::create_directories(b.dir(*list, "Local") + "/Pads");
        fs::create_directories(b.dir(*list, "Local") + "/Leads");
        list->rebuildFolderTree();
        PresetFolder* root = list->getRoot();
        // The search folders need a database; stand-ins show their icons.
        root->addChild(std::make_unique<PresetVirtualFolder>("Search History", std::string("BrowserIcon-SearchFolder")));
        root->addChild(std::make_unique<PresetVirtualFolder>("Saved Searches", std::string("BrowserIcon-SavedSearch")));
        root->addChild(std::make_unique<PresetBankParentFolder>("Bank"));
        auto favourites = std::make_unique<PresetFavouriteParentFolder>("Favourites");
        for (int mark : {1, 2, 3, 12, 98}) favourites->addChild(std::make_unique<PresetFavouriteFolder>(mark));
        root->addChild(std::move(favourites));
        root->addChild(std::make_unique<PresetFavouriteFolder>(0));
        auto tags = std::make_unique<TagsParentFolder>();
        tags->addChild(std::make_unique<PresetVirtualFolder>("Categories", std::string("BrowserIcon-TagsFolder")));
        tags->addChild(std::make_unique<PresetUntaggedFolder>());
        root->addChild(std::move(tags));
        root->addChild(std::make_unique<PresetAuthorParentFolder>("Author"));
        root->addChild(std::make_unique<PresetDoubleNameFolder>());
        for (const char* path : {"/Local", "/Favourites", "/Tags"}) list->findFolderByDBPath(path)->setExpanded(true);
    }
    OX_Graphic* icon(const std::string& path) {
        PresetFolder* f = list->findFolderByDBPath(path);
        EXPECT_NE(f, nullptr) << path;
        return f ? f->getIcon(list->getHost(), true) : nullptr;
    }
};

}  // namespace

TEST(PresetManagerIcons, EveryFolderKindAndMarkFindsItsImage) {
    IconTree t;
    const std::vector<std::pair<std::string, std::string>> folders{
        {"/Local/Pads", "BrowserIcon-FileFolder"},     {"/Search History", "BrowserIcon-SearchFolder"},
        {"/Saved Searches", "BrowserIcon-SavedSearch"}, {"/Bank", "BrowserIcon-BankFolder"},
        {"/Favourites", "BrowserIcon-FavFolder"},       {"/Favourites/Favourite 12", "FavIcon-12"},
        {"/Junk", "JunkIcon"},                          {"/Tags", "BrowserIcon-TagsFolder"},
        {"/Tags/[no Tags]", "BrowserIcon-UntaggedFolder"}, {"/Author", "BrowserIcon-AuthorFolder"},
        {"/Duplicate Names", "BrowserIcon-SearchFolder"},
    };
    for (const auto& [path, icon] : folders) EXPECT_EQ(nameOf(t.icon(path)), icon) << path;

    // Every mark a preset can carry, and "no mark"; nothing past the last.
    OX_PresetListHost* host = t.list->getHost();
    for (int mark = -1; mark <= 98; ++mark)
        EXPECT_EQ(nameOf(PresetFavouriteFolder::getMarkIcon(mark, host)), favouriteMarkIconName(mark)) << mark;
    EXPECT_EQ(PresetFavouriteFolder::getMarkIcon(99, host), nullptr);

    // The marks are 16-point icons drawn at twice the size.
    OX_Graphic* mark = PresetFavouriteFolder::getMarkIcon(7, host);
    EXPECT_EQ(mark->getWidth(), 32.0f);
    EXPECT_EQ(mark->getHeight(), 32.0f);
}

TEST(PresetManagerIcons, Golden) {
    IconTree t;
    auto colour = [&](const char* name, uint32_t rgba) {
        auto* c = new OX_Colour(&t.b.vm, name, rgba);
        t.b.vm.addColour(c);  // owned by the view manager
        return c;
    };
    auto* m = t.b.add<OX_View_PresetManager>(OX_Rect{4, 4, 212, 292});
    m->setPresetListName("Presets");
    m->setColour(colour("bg", 0x20242aff), OX_View_PresetManager::kBackground);
    m->setColour(colour("fg", 0xd8dce0ff), OX_View_PresetManager::kText);
    m->setColour(colour("hb", 0x3d6fb0ff), OX_View_PresetManager::kHiliteBack);
    m->setColour(colour("ht", 0xffffffff), OX_View_PresetManager::kHiliteText);
    t.list->setSelectedFolder(t.list->findFolderByDBPath("/Favourites/Favourite 2"), false);
    EXPECT_TRUE(t.b.golden("presetmanager/icons.png"));
}
