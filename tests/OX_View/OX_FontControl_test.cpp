// Fonts and font controls: the scan of the fonts folder, the process-wide
// font list's life, the font line and the font properties in the GUI
// script, the "Font" and "Font Size" edit submenus, the default glyph table
// and the platform loader hook.
#include <gtest/gtest.h>

#include "OX_View/OX_Font.h"
#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_ViewMenu.h"
#include "PropertyRoundTrip.h"
#include "TestEnv.h"
#include "ViewTestKit.h"

using namespace viewtest;
using velorin::test::makeTempDir;
using velorin::test::writeFile;

namespace {

// The smallest control that can be created from OX_FontControl. It counts the calls of the virtual
// setFont and passes them on, so a test can tell a copy made through the setter from one that
// writes the values directly.
class TextControl : public OX_FontControl {
public:
    TextControl(OX_ViewMan* vm, const OX_Rect& r) : OX_FontControl(vm, r) {
        initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "TextControl"; }
    void setFont(OX_Font* f) override {
        ++fontCalls;
        OX_FontControl::setFont(f);
    }
    int32_t fontCalls = 0;
};

// A fonts folder: A.ttf, B.TTF (wrong case), notes.txt, sub/C.ttf, a folder
// named like a font, and fonts eight and nine folders deep.
std::string makeFontsFolder() {
    const std::string root = makeTempDir("fonts");
    // The font files are empty: the scan goes by file names and does not need a readable font.
    writeFile(root + "/A.ttf", "");
    writeFile(root + "/B.TTF", "");
    writeFile(root + "/notes.txt", "");
    writeFile(root + "/sub/C.ttf", "");
    // The file inside only serves to create the folder; the scan must not take "Folder.ttf" itself
    // for a font.
    writeFile(root + "/Folder.ttf/inside.txt", "");
    std::string deep = root;
    // Builds one chain root/d1/d2/.../d9, with a font in d8, the deepest folder still scanned, and
    // one in d9, just past it.
    for (int level = 1; level <= 9; ++level) {
        deep += "/d" + std::to_string(level);
        if (level == 8) writeFile(deep + "/Eight.ttf", "");
        if (level == 9) writeFile(deep + "/Nine.ttf", "");
    }
    return root;
}

// Follows the sibling links from the head, so comparing the result checks the order of the list as
// well as its content.
std::vector<std::string> fontNames() {
    std::vector<std::string> names;
    for (OX_Tree* t = OX_FontControl::getFontList(); t; t = t->getNext()) names.emplace_back(t->getName());
    return names;
}

// One editor: a view manager, its root control and the font controls made under it. Deleting it
// destroys those controls too, which lowers the process-wide control count that keeps the font
// list alive.
struct FontEditor {
    explicit FontEditor(const std::string& fonts) {
        // Must happen before the first make(), because the constructor of the first font control
        // builds the list from this path. The root already exists by then, which does no harm
        // since it is no font control. An empty argument leaves the path unset.
        if (!fonts.empty()) vm.setPath(OX_FontControl::kFontsPathIndex, fonts);
    }
    TextControl* make(OX_Rect r = OX_Rect{0, 0, 50, 20}) {
        auto* c = new TextControl(&vm, r);
        root->addSubControl(c, OX_ViewControl::kAllLayers, false);
        return c;
    }
    TestViewMan vm;
    TestControl* root = makeRoot(vm);
};

}  // namespace

TEST(OX_FontControl, ScanFindsTtfFilesEightLevelsDeep) {
    ::testing::internal::CaptureStderr();
    const std::string folder = makeFontsFolder();
    {
        FontEditor editor(folder);
        editor.make();
        // Entries sorted by path: A.ttf, then d1/.../Eight.ttf, then sub/C.ttf.
        EXPECT_EQ(fontNames(), (std::vector<std::string>{"A", "Eight", "C"}));
        // The name is the file name without its extension, while the path keeps the whole file
        // name.
        OX_Font* a = OX_FontControl::findFont("A");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getPath(), folder + "/A.ttf");
        EXPECT_EQ(OX_FontControl::findFont("Nine"), nullptr) << "nine folders deep is too deep";
        EXPECT_EQ(OX_FontControl::findFont("B"), nullptr) << "the extension is case-sensitive";
    }
    // The editor went out of scope above and took the only font control with it, so the list is
    // gone.
    EXPECT_EQ(OX_FontControl::getFontList(), nullptr);
    // A folder that cannot be read leaves the list empty.
    OX_FontControl::scanFontFolder(folder + "/missing", 0, 8);
    EXPECT_EQ(OX_FontControl::getFontList(), nullptr);
    ::testing::internal::GetCapturedStderr();
}

TEST(OX_FontControl, TheListIsBuiltByTheFirstControlAndFreedByTheLast) {
    ::testing::internal::CaptureStderr();
    const std::string folder = makeFontsFolder();
    // On the heap, so that the test can choose when each editor dies, independent of scope.
    auto* first = new FontEditor(folder);
    auto* second = new FontEditor(folder);
    first->make();
    OX_Font* list = OX_FontControl::getFontList();
    // Written after the list was built: if a later control scanned again, "Added" would turn up in
    // findFont below.
    writeFile(folder + "/Added.ttf", "");
    second->make();
    second->make();
    EXPECT_EQ(OX_FontControl::getFontList(), list) << "the second editor shares the list";
    // One control in the first editor and two in the second; the count spans view managers.
    EXPECT_EQ(OX_FontControl::getFontControlCount(), 3);
    EXPECT_EQ(OX_FontControl::findFont("Added"), nullptr);
    // Two controls remain, so the list must outlive the editor whose control built it.
    delete first;
    EXPECT_EQ(OX_FontControl::getFontList(), list);
    delete second;
    EXPECT_EQ(OX_FontControl::getFontList(), nullptr);
    EXPECT_EQ(OX_FontControl::getFontControlCount(), 0);
    {
        FontEditor third(folder);
        third.make();
        EXPECT_NE(OX_FontControl::findFont("Added"), nullptr) << "a new editor rebuilds the list";
    }
    {
        // A missing path is logged as an error, but the control is still created and simply has no
        // fonts to offer.
        FontEditor noPath("");
        noPath.make();
        EXPECT_EQ(OX_FontControl::getFontList(), nullptr);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR(OX_FontControl::OX_FontControl): Could not create font list, no font path set."),
              std::string::npos);
}

TEST(OX_FontControl, FontAndPropertiesInTheScript) {
    ::testing::internal::CaptureStderr();
    FontEditor editor(makeFontsFolder());
    TextControl* text = editor.make();
    // The name ends up in the control='...' part of the script lines and at the start of the log
    // message checked at the end.
    text->setName("Title");
    EXPECT_EQ(text->getFont(), nullptr);
    EXPECT_EQ(propertyLines(*text), "") << "size 9, offset -2 and centred alignments are not written";

    // The script names a font by its list name, and the control looks it up there.
    text->setProperty("font", 0, "C");
    ASSERT_NE(text->getFont(), nullptr);
    EXPECT_STREQ(text->getFont()->getName(), "C");
    text->setFontSize(10);
    EXPECT_EQ(propertyLines(*text),
              "\nPROPERTY control='Title' name='font' id='0' value='C'"
              "\nPROPERTY control='Title' name='FontSize' id='0' value='10.00'");

    // These three values differ from the defaults, so they are written too and the round trip
    // really carries them.
    text->setFontVOffset(3);
    text->setFontAlignment(OX_FontControl::kAlignLeft);
    text->setFontVAlignment(OX_FontControl::kAlignBottom);
    TextControl* copy = editor.make();
    const auto [first, second] = roundTrip(*text, *copy);
    EXPECT_EQ(first, second);
    // The same pointer, not just an equal name: both controls refer to the one entry in the shared
    // list.
    EXPECT_EQ(copy->getFont(), text->getFont());
    EXPECT_EQ(copy->getFontVAlignment(), OX_FontControl::kAlignBottom);

    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    // The copy still has font C here. A name that is not in the list clears the font instead of
    // keeping the old one, and the log names the control and the missing font.
    copy->setProperty("font", 0, "Nowhere");
    EXPECT_EQ(copy->getFont(), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Title - Font unavailable: Nowhere"), std::string::npos);
}

TEST(OX_FontControl, PreferencesGiveTheStartingValues) {
    ::testing::internal::CaptureStderr();
    FontEditor editor("");
    // Preferences are read while a control is constructed, so they have to be set before make().
    editor.vm.setPreference("Font", "FontSize", "12", 0, 1, false);
    editor.vm.setPreference("Font", "FontAlignment", "2", 0, 1, false);
    TextControl* text = editor.make();
    EXPECT_EQ(text->getFontSize(), 12.0f);
    EXPECT_EQ(text->getFontAlignment(), OX_FontControl::kAlignRight);
    EXPECT_EQ(text->getFontVOffset(), -2.0f);
    // Reading a missing preference stores the built-in default as text, so -2 becomes "-2.000000".
    EXPECT_STREQ(editor.vm.getPreferenceValue("Font", "FontVOffset", 0), "-2.000000") << "missing ones are created";
    ::testing::internal::GetCapturedStderr();
}

TEST(OX_FontControl, EditMenuSetsFontAndSizeOnTheSelection) {
    ::testing::internal::CaptureStderr();
    FontEditor editor(makeFontsFolder());
    OX_ScriptedMenuPresenter menus;
    editor.vm.setMenuPresenter(&menus);
    TextControl* a = editor.make();
    TextControl* b = editor.make();
    TextControl* other = editor.make();
    // A selection has three parts that must agree: the flag on each control, the link from one to
    // the next, and the head known to the view manager. The third control gets none of them.
    for (TextControl* c : {a, b}) c->setEditFlags(c->getEditFlags() | OX_ViewControl::kEditSelected);
    a->setNextSelected(b);
    editor.vm.setSelection(a);

    // The choice is a path of submenu and item, scripted before the menu opens because
    // performEditMenu acts on it before returning.
    menus.choose("Font Size/48px");
    const vec2 at{5, 5};
    a->performEditMenu(&at, true);
    EXPECT_EQ(a->getFontSize(), 48.0f);
    EXPECT_EQ(b->getFontSize(), 48.0f);
    EXPECT_EQ(other->getFontSize(), 9.0f);
    const std::string shown = menus.lastMenuText();
    EXPECT_NE(shown.find("Font"), std::string::npos) << shown;
    EXPECT_NE(shown.find("72px"), std::string::npos) << shown;

    // Opened from b this time, yet a changes as well: the choice goes to the whole selection and
    // not just to the control under the menu.
    menus.choose("Font/C");
    b->performEditMenu(&at, true);
    ASSERT_NE(a->getFont(), nullptr);
    EXPECT_STREQ(a->getFont()->getName(), "C");
    EXPECT_EQ(b->getFont(), a->getFont());
    EXPECT_EQ(other->getFont(), nullptr);
    ::testing::internal::GetCapturedStderr();
}

TEST(OX_FontControl, CopyingStyleAndSettings) {
    ::testing::internal::CaptureStderr();
    FontEditor editor(makeFontsFolder());
    TextControl* source = editor.make();
    source->setFont(OX_FontControl::findFont("A"));
    source->setFontSize(14);
    source->setFontAlignment(OX_FontControl::kAlignRight);
    source->setFontVOffset(1);
    TextControl* styled = editor.make();
    // Remembered first, so calls made while the control was set up do not count.
    const int32_t callsBefore = styled->fontCalls;
    source->copyStyleTo(styled);
    EXPECT_EQ(styled->fontCalls, callsBefore + 1) << "copyStyleTo applies the font through setFont";
    EXPECT_EQ(styled->getFont(), source->getFont());
    EXPECT_EQ(styled->getFontSize(), 14.0f);
    TextControl* copied = editor.make();
    const int32_t copiedCalls = copied->fontCalls;
    source->copyFontSettings(copied);
    EXPECT_EQ(copied->fontCalls, copiedCalls) << "copyFontSettings calls nothing";
    EXPECT_EQ(copied->getFont(), source->getFont());
    EXPECT_EQ(copied->getFontAlignment(), OX_FontControl::kAlignRight);
    EXPECT_EQ(copied->getFontVOffset(), 1.0f);
    // A control that is no font control is left alone.
    TestControl* plain = addChildControl(editor.root, OX_Rect{});
    // There is no expectation here; it is enough that the call returns without a crash.
    source->copyStyleTo(plain);
    ::testing::internal::GetCapturedStderr();
}

namespace {
// At namespace scope so that the loader and its captureless release lambda can both reach them.
int gLoads = 0;
int gReleases = 0;
int gHandle = 0;
// Stands in for a platform: it hands over a handle with its release function and replaces one
// glyph of the default table.
bool loadForTest(OX_Font* font) {
    ++gLoads;
    font->setPlatformFont(&gHandle, [](OX_Font*) { ++gReleases; });
    font->setGlyph('A', 99);
    return true;
}
}  // namespace

TEST(OX_FontControl, GlyphTableAndLazyPlatformLoad) {
    {
        // Names hold 31 characters, so this one ends after the "c" of "characters".
        OX_Font font("A name longer than thirty-one characters", "/nowhere/A.ttf");
        EXPECT_EQ(std::string(font.getName()), "A name longer than thirty-one c");
        // The default table is the character code minus 29: 32 gives 3, 65 gives 36, 29 gives 0
        // and 255 gives 226.
        EXPECT_EQ(font.getGlyph(32), 3);
        EXPECT_EQ(font.getGlyph(65), 36);
        EXPECT_EQ(font.getGlyph(29), 0);
        EXPECT_EQ(font.getGlyph(255), 226);
        EXPECT_EQ(font.getPlatformFont(), nullptr) << "no loader: the font stays unloaded";
    }
    OX_Font::setPlatformLoader(&loadForTest);
    {
        OX_Font font("A", "/nowhere/A.ttf");
        // Peeking never triggers the loader, whereas getPlatformFont loads on its first call and
        // hands out the same handle on the second.
        EXPECT_EQ(font.peekPlatformFont(), nullptr);
        EXPECT_EQ(gLoads, 0) << "nothing loads before first use";
        EXPECT_EQ(font.getPlatformFont(), &gHandle);
        EXPECT_EQ(font.getPlatformFont(), &gHandle);
        EXPECT_EQ(gLoads, 1);
        // The loader's own glyph has replaced the default 36.
        EXPECT_EQ(font.getGlyph('A'), 99);
    }
    EXPECT_EQ(gReleases, 1) << "the handle is released with the font";
    // The loader is shared by the whole process, so it is removed to keep later tests from loading
    // through it.
    OX_Font::setPlatformLoader(nullptr);
}
