// The preset saver: its two roles, the save dialogs and their meta texts,
// quick save and stepping, the format and module menus, the process-wide
// module settings clipboard, names cut to the parameter, drops, the client
// pane and its drawing.
#include "OX_View/Controls/buttons/OX_View_PresetSaver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/buttons/OX_PresetSaverList.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/graphics/OX_Colour.h"
#include "clipboard/OX_Clipboard.h"

using controltest::BenchOf;
using viewtest::Quiet;

namespace {

// A preset list that records what the saver asks of it.
struct FakeList : OX_ViewPresetList,
                  OX_PresetListOperations,
                  OX_PresetSaverList,
                  OX_Clipboard::PresetList {
    // The fourth value becomes the answer of maxNameLength(). For module lists it arrives as the
    // options argument of createModulePresetList, so a test can check which limit the saver passed
    // on.
    FakeList(std::string m, std::string t, int32_t k, uint64_t maxName)
        : module(std::move(m)), type(std::move(t)), kind(k), maxName(maxName) {}

    const std::string& getModuleName() const override { return module; }
    const std::string& getPresetType() const override { return type; }
    int32_t getPresetKind() const override { return kind; }
    const std::string& getCurrentPresetName() const override { return current; }
    const std::string& getCurrentPresetExtension() const override { return extension; }
    void setPendingPresetFromHost(const std::string&, const std::string&) override {}
    void refreshFolderListEntry() override {}
    void bindParameter(int32_t) override {}

    // Calls are logged in the order they arrive and several tests compare the whole vector, so
    // logging one more kind of call here changes what those tests must expect.
    void selectNextPreset() override { calls.push_back("next"); }
    void selectPreviousPreset() override { calls.push_back("previous"); }
    void toggleShowJunk() override {}
    void hideEmptyFolders() override {}
    void toggleTagInspector() override {}

    bool isDatabaseReady() override { return ready; }
    uint64_t maxNameLength() override { return maxName; }
    // Numbering is reduced to a fixed suffix, so "Current" becomes "Current 2". A dialog that
    // shows the suffix proves that the saver asked for a numbered name.
    std::string makeSaveName(bool numbering, const std::string& name) override {
        return numbering ? name + " 2" : name;
    }
    // The two flags are appended as digits, overwrite first: "savePatch Lead 00" means neither was
    // set. The call is logged even when saveResult makes it report failure, so a refused save
    // still leaves a trace.
    bool savePatch(const std::string& name, bool overwrite, bool keep) override {
        calls.push_back("savePatch " + name + " " + std::to_string(overwrite) + std::to_string(keep));
        return saveResult;
    }
    bool saveNativePreset(const std::string& name, bool overwrite, bool keep) override {
        calls.push_back("saveNative " + name + " " + std::to_string(overwrite) + std::to_string(keep));
        return true;
    }
    bool saveModulePreset(const std::string& name) override {
        calls.push_back("saveModule " + name);
        return true;
    }
    void setNameParameter(int32_t id) override { nameParameter = id; }
    std::vector<Row> refreshedRows() override {
        calls.push_back("refresh");
        return rows;
    }
    // The hook runs while the load is still in progress, which lets a test alter the engine state
    // just as a real load would.
    bool loadRow(const Row& row) override {
        calls.push_back("load " + row.filePath);
        if (onLoad) onLoad();
        return true;
    }
    bool loadPresetByPath(const std::string& path) override {
        calls.push_back("loadPath " + path);
        return true;
    }
    // The list plays both roles, so the reference stays good for as long as the list itself lives.
    const OX_Clipboard::PresetList& clipboardList() const override { return *this; }
    // Modules of one kind share a folder: trailing digits and blanks go,
    // both envelopes are "Envelope".
    std::string presetFolderName() const override {
        // "Osc 1" loses the digit, then the blank, and gives "Osc", the same as "Osc 2", while
        // "LFO 1" gives "LFO". The cast keeps bytes above 0x7f from reaching isdigit as negative
        // values, which would be undefined behaviour.
        std::string n = module;
        while (!n.empty() && (std::isdigit(static_cast<unsigned char>(n.back())) || n.back() == ' ')) n.pop_back();
        return n == "Amp Envelope" || n == "Mod Envelope" ? "Envelope" : n;
    }
    std::optional<std::string> userPresetFolder() override { return std::nullopt; }

    std::string productName() const override { return "Velorin"; }
    std::string subProductName() const override { return ""; }
    std::string moduleTypeName() const override { return type; }
    OX_Clipboard::Type getClipboardFileType() const override {
        // Kind 2 gives the module type, kind 4 the tuning type, and other kinds, such as the 0 of
        // "Presets", the patch type. The same answer labels dragged files and fills the accepted
        // types, so a list accepts files made from its own kind.
        return kind == 2 ? OX_Clipboard::ModulePreset : kind == 4 ? OX_Clipboard::Tuning : OX_Clipboard::Patch;
    }
    std::vector<OX_Clipboard::Type> getAcceptedFileTypes() const override { return {getClipboardFileType()}; }
    int compareProductModule(const std::string&, const std::string&, const std::string& expectedModule,
                             const std::string& foundModule) const override {
        // The module name alone decides: 0 for the same module, 2 for a different one. Both
        // product names are ignored, so a test cannot provoke a product mismatch through this
        // list.
        return expectedModule == foundModule ? 0 : 2;
    }

    std::string module, type;
    int32_t kind;
    uint64_t maxName;
    std::string current = "Current", extension = "vxp";
    bool ready = true;
    bool saveResult = true;
    // Stays at -1 until the saver hands over the parameter that holds the preset name.
    int32_t nameParameter = -1;
    std::vector<Row> rows;
    std::vector<std::string> calls;
    std::function<void()> onLoad;
};

// The control bench's engine with the preset texts, the patch format, a few
// modules with preset-name texts, a tuning module and the preset lists.
class SaverInterface : public controltest::ControlInterface {
public:
    SaverInterface() {
        metaH = addParameter(0, "MetaH", "MetaH", 1540, 0, 256, 0);
        pform = addParameter(0, "PForm", "Patch Format", ParamInfo::kInteger, 0, 3, 1);
        names[pform] = {"native", "vxp", "vxp extended", "nksf"};
        // Text parameters get an empty entry here because textOf() reads with at(), which throws
        // for an id that has no text yet.
        texts[metaH] = "";
        for (const char* n : {"Osc 1", "Osc 2", "Amp Envelope", "Mod Envelope", "LFO 1"}) {
            // The map grows by one entry per pass, after the module is added, so the short names
            // run from "M0" to "M4". A display name listed twice would not grow the map, and the
            // next module would repeat a short name.
            const int32_t m = addModule(("M" + std::to_string(moduleNames.size())).c_str(), n);
            moduleNames[n] = addParameter(m, "MPre", n, 1540, 0, 32, 0);
            texts[moduleNames[n]] = "";
        }
        const int32_t tuningModule = addModule("Tun", "Tuning Module");
        tuning = addParameter(tuningModule, "TName", "Tuning", 1540, 0, 32, 0);
        texts[tuning] = "";
        // It sits in the same module as the tuning name. The tuning test binds just the name and
        // expects the saver to find this parameter by itself.
        tuneLock = addParameter(tuningModule, "MTunT", "Tune Lock", 260, 0, 4, 0);
        blocks[tuneLock].assign(4, 0);
        lists["Presets"] = std::make_unique<FakeList>("Presets", "main", 0, 64);
        states["Presets"] = {0};  // the whole state, as state undo records read it
        // Index 1 is "vxp" in the format names above, so a fresh bench opens the dialog with the
        // meta texts. Tests of the native dialog switch to 0.
        setIntSetting(1);
    }
    OX_ViewPresetList* createModulePresetList(const std::string& module, const std::string& type, int32_t kind,
                                              uint32_t options) override {
        // Asking again for the same module replaces the list and destroys the old one. A FakeList
        // reference must therefore be taken after the saver is bound, or a later bind could leave
        // it dangling.
        auto& list = lists[module];
        list = std::make_unique<FakeList>(module, type, kind, options);
        return list.get();
    }
    OX_ViewPresetList* getModulePresetList(const std::string& module) override {
        // Looking up with find() keeps an unknown module from gaining an empty map entry, and
        // returns null for it.
        auto it = lists.find(module);
        return it == lists.end() ? nullptr : it->second.get();
    }
    // Throws when no list exists for the module, so a saver that never created its list fails the
    // test at once.
    FakeList& list(const std::string& module) { return *lists.at(module); }
    // A module without a stored state reads as an empty vector, and the lookup creates that entry.
    std::vector<uint8_t> getStateInfo(const char* moduleName) override { return states[moduleName]; }
    void setStateInfo(const void* data, int32_t size, const char* moduleName) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        states[moduleName].assign(bytes, bytes + size);
    }
    void refreshAllControls() override { ++refreshes; }
    // The pointer refers to the string's own buffer, so assigning hostExtension makes an earlier
    // result unusable.
    const char* getPresetFileExtension() override { return hostExtension.c_str(); }

    int32_t metaH = 0, pform = 0, tuning = 0, tuneLock = 0;
    std::map<std::string, int32_t> moduleNames;
    std::map<std::string, std::unique_ptr<FakeList>> lists;
    std::map<std::string, std::vector<uint8_t>> states;
    int32_t refreshes = 0;
    std::string hostExtension = "vstpreset";
};

// A browser view a module saver points at its list.
struct FakeTarget : viewtest::TestControl, OX_PresetListTarget {
    using TestControl::TestControl;
    // Both values are merely stored. The stored owner is what lets a saver tell a second click on
    // itself, which closes the pane, from a click on another saver, which retargets it.
    void setTargetPresetList(const std::string& name, OX_ViewControl* owner) override {
        listName = name;
        ownerSaver = owner;
    }
    OX_ViewControl* getTargetOwnerSaver() const override { return ownerSaver; }
    std::string listName;
    OX_ViewControl* ownerSaver = nullptr;
};

struct SaverBench : BenchOf<SaverInterface> {
    SaverBench() : BenchOf<SaverInterface>(200, 60) {
        vm.setDialogPresenter(&dialogs);
        // The settings clipboard is shared by the whole process, so a copy left by an earlier test
        // would make canPaste() true here. It is reset on the way in and again in the destructor,
        // which also means that a second SaverBench wipes what the first one copied.
        ModuleSettingsClipboard::reset();
    }
    ~SaverBench() { ModuleSettingsClipboard::reset(); }
    // With no parameter bound the saver takes its patch role and works on the "Presets" list.
    // Tests click it at (20, 15).
    OX_View_PresetSaver* patchSaver() { return add<OX_View_PresetSaver>(OX_Rect{10, 10, 60, 16}, "Save"); }
    OX_View_PresetSaver* moduleSaver(const std::string& module, float y = 30) {
        auto* s = add<OX_View_PresetSaver>(OX_Rect{80, y, 60, 16});
        // Binding the module's name text at index 0 gives the saver its module role and makes it
        // create its list. With the default y of 30 the tests click at (100, 35); with y 10 they
        // click at (100, 15).
        bind(s, 0, vi.moduleNames.at(module));
        return s;
    }
    OX_Clipboard::Item fileItem(const std::string& path, const FakeList& list) {
        OX_Clipboard::Item item;
        item.addFile(path, list.getClipboardFileType());
        // The list's identity travels with the file, so a drop can be refused by module without
        // opening the file. The paths in these tests need not exist.
        item.addPresetListInfo(list);
        return item;
    }
    OX_ScriptedDialogPresenter dialogs;
};

// The reference points into the map, so it shows later changes to the same text.
const std::string& textOf(SaverBench& b, int32_t id) { return b.vi.texts.at(id); }

TEST(PresetSaver, PatchDialogShowsTheMetaTextsAndRestoresThemWhenNothingWasSaved) {
    Quiet quiet;
    // Both passes type the same answers. The result of savePatch alone decides whether the typed
    // meta texts stay or the earlier ones come back.
    for (const bool saved : {false, true}) {
        SaverBench b;
        OX_View_PresetSaver* saver = b.patchSaver();
        b.vi.texts[b.vi.meta[0]] = "Ann";
        b.vi.texts[b.vi.meta[1]] = "Warm pad";
        b.vi.texts[b.vi.metaH] = "Wheel opens";
        FakeList& presets = b.vi.list("Presets");
        presets.saveResult = saved;  // false: the overwrite question was cancelled
        // The typed name carries a control character and outer blanks. It must reach the list as
        // "New Pad", which the logged call below confirms.
        b.dialogs.answer("Save", {{"NameText", "  New\x01 Pad \n"},
                                  {"AuthorText", "Bob"},
                                  {"DescriptionText", "Bright"},
                                  {"UsageText", "Aftertouch"}});
        const vec2 at{20, 15};
        saver->mouseDown(&at, 0);
        EXPECT_EQ(b.dialogs.lastDialog(), "OX_View_PresetSaver.saveVXPPatch");
        const auto& shown = b.dialogs.lastValues();
        EXPECT_EQ(shown.at("NameText"), "Current 2");
        // The name limit comes from the list, 64 for "Presets", while the usage limit of 256 is
        // the maximum of the MetaH parameter.
        EXPECT_EQ(shown.at("NameSize"), "64");
        EXPECT_EQ(shown.at("AuthorText"), "Ann");
        EXPECT_EQ(shown.at("AuthorSize"), "1024");
        EXPECT_EQ(shown.at("DescriptionText"), "Warm pad");
        EXPECT_EQ(shown.at("UsageText"), "Wheel opens");
        EXPECT_EQ(shown.at("UsageSize"), "256");
        // Logged in both passes: the saver does ask the list to save, and restores the texts only
        // after hearing that nothing was saved.
        EXPECT_EQ(presets.calls, std::vector<std::string>{"savePatch New Pad 00"});
        EXPECT_EQ(textOf(b, b.vi.meta[0]), saved ? "Bob" : "Ann");
        EXPECT_EQ(textOf(b, b.vi.meta[1]), saved ? "Bright" : "Warm pad");
        EXPECT_EQ(textOf(b, b.vi.metaH), saved ? "Aftertouch" : "Wheel opens");
        EXPECT_STREQ(OX_ViewMan::getAuthor(), saved ? "Bob" : "Ann");
    }
}

TEST(PresetSaver, NativeFormatAsksOnlyTheNameAndEmptyNamesSaveNothing) {
    Quiet quiet;
    SaverBench b;
    OX_View_PresetSaver* saver = b.patchSaver();
    b.vi.setIntSetting(0);
    FakeList& presets = b.vi.list("Presets");
    const vec2 at{20, 15};
    // A blank, a tab, the delete character and a blank leave nothing after cleaning, so pressing
    // Save must not reach the list.
    b.dialogs.answer("Save", {{"NameText", " \t\x7f "}});
    saver->mouseDown(&at, 0);
    EXPECT_EQ(b.dialogs.lastDialog(), "OX_View_PresetSaver.saveNativePatch");
    EXPECT_EQ(b.dialogs.lastValues().count("AuthorText"), 0u);
    // The opposite case: the name is usable but the dialog is cancelled. The single check after
    // both clicks covers the two of them.
    b.dialogs.answer("Cancel", {{"NameText", "Kept"}});
    saver->mouseDown(&at, 0);
    EXPECT_TRUE(presets.calls.empty());
    b.dialogs.answer("Save", {{"NameText", "Lead"}});
    saver->mouseDown(&at, 0);
    EXPECT_EQ(presets.calls, std::vector<std::string>{"savePatch Lead 00"});
    // Without a ready database no dialog opens.
    presets.ready = false;
    b.dialogs.answer("Save", {{"NameText", "Other"}});
    saver->mouseDown(&at, 0);
    // The count is still the one from "Lead", so the unready database added no call.
    EXPECT_EQ(presets.calls.size(), 1u);
}

TEST(PresetSaver, CommandClickResavesTheCurrentPresetAndMayStep) {
    Quiet quiet;
    // Modifier 8 saves the current preset again, adding 4 steps back and adding 1 steps forward.
    // The digits "10" mean overwrite without the keep flag. In the last case the database is not
    // ready: the save is skipped but the step still happens.
    struct Case {
        uint32_t modifiers;
        bool ready;
        std::vector<std::string> calls;
    } cases[] = {
        {8, true, {"saveNative Current 10"}},
        {8 | 4, true, {"saveNative Current 10", "previous"}},
        {8 | 1, true, {"saveNative Current 10", "next"}},
        {8 | 1, false, {"next"}},
    };
    for (const Case& c : cases) {
        SaverBench b;
        OX_View_PresetSaver* saver = b.patchSaver();
        b.vi.list("Presets").ready = c.ready;
        b.press(20, 15, c.modifiers);
        EXPECT_EQ(b.vi.list("Presets").calls, c.calls) << c.modifiers;
        // Saving again over the same name must not ask anything.
        EXPECT_TRUE(b.dialogs.lastDialog().empty());
        (void)saver;
    }
}

TEST(PresetSaver, FormatMenuListsTheParameterTextsWithoutNksfAndSetsTheFormat) {
    Quiet quiet;
    SaverBench b;
    OX_View_PresetSaver* saver = b.patchSaver();
    auto* tags = b.add<viewtest::TestControl>(OX_Rect{0, 40, 50, 10}, "TagPane");
    // The pane starts hidden so that the menu offers "Tag this Patch". Once it is shown, the same
    // entry reads "Close Tags".
    tags->setShown(false, OX_ViewControl::kAllLayers, false);
    b.menus.choose("vxp extended");
    b.press(20, 15, 2);
    // The format parameter has four texts, yet the menu shows three: "nksf" is left out. The mark
    // still sits on the old format because the text is captured before the choice takes effect.
    EXPECT_EQ(b.menus.lastMenuText(), "native\nvxp [x]\nvxp extended\n-\nTag this Patch\n");
    // The setting and the bound parameter have to agree, since the dialog choice and the display
    // read the format from different places.
    EXPECT_EQ(b.vi.getIntSetting(), 2);
    EXPECT_EQ(b.value(b.vi.pform), 2.0f);
    b.menus.choose("Tag this Patch");
    b.press(20, 15, 2);
    EXPECT_TRUE(tags->isShown(false));
    b.menus.dismiss();
    b.press(20, 15, 2);
    EXPECT_EQ(b.menus.lastMenuText(), "native\nvxp\nvxp extended [x]\n-\nClose Tags\n");
    // A host whose own format is the patch format offers no "native"; an
    // unready database offers no tagging.
    b.vi.hostExtension = "vxp";
    b.vi.list("Presets").ready = false;
    tags->setShown(false, OX_ViewControl::kAllLayers, false);
    b.menus.choose("native");
    b.menus.choose("Tag this Patch");
    b.press(20, 15, 2);
    b.press(20, 15, 2);
    // Neither choice was on offer, so format 2 and the hidden pane remain as they were.
    EXPECT_EQ(b.vi.getIntSetting(), 2);
    EXPECT_FALSE(tags->isShown(false));
    (void)saver;
}

TEST(PresetSaver, ModuleSaverWorksOnItsModulesListAndOffersItsMenu) {
    Quiet quiet;
    SaverBench b;
    auto* label = b.add<OX_View_Label>(OX_Rect{0, 50, 60, 10}, "_PresetType");
    OX_View_PresetSaver* saver = b.moduleSaver("Osc 1");
    EXPECT_EQ(saver->getListName(), "Osc 1");
    FakeList& osc = b.vi.list("Osc 1");
    EXPECT_EQ(osc.kind, 2);
    // The 32 is the maximum of the "Osc 1" name parameter, passed on by the saver when it created
    // the list.
    EXPECT_EQ(osc.maxName, 32u);
    EXPECT_STREQ(label->getText(), "Osc 1");
    // A row holds the preset name, the menu text and the path. In the second row they differ, so
    // choosing "Fat *" must load by path and store plain "Fat" as the name.
    osc.rows = {{"Init", "Init", "/p/Init.vxp"}, {"Fat", "Fat *", "/p/Fat.vxp"}};
    // Moves the whole state from {0} to {1} during the load, so the state before and after differs
    // and the "preset" undo step has a real change to record.
    osc.onLoad = [&b] { b.vi.states["Presets"] = {1}; };
    // No browser panes: a click opens the module menu.
    b.menus.choose("Fat *");
    b.press(100, 35);
    b.release(100, 35);
    EXPECT_EQ(b.menus.lastMenuText(),
              "Copy\nPaste\nSave Osc 1 settings\nShow in File Manager\n-\nInit\nFat *\n");
    // The rows are refreshed before the menu is built, and one load follows. Loading does not
    // refresh a second time.
    EXPECT_EQ(osc.calls, (std::vector<std::string>{"refresh", "load /p/Fat.vxp"}));
    EXPECT_EQ(textOf(b, b.vi.moduleNames["Osc 1"]), "Fat");
    EXPECT_EQ(saver->getShownName(), "Fat");
    EXPECT_EQ(b.undoNames(), std::vector<std::string>{"preset"});
}

TEST(PresetSaver, SaveModuleDialogTitlesTheModuleAndTeachesTheListItsNameText) {
    Quiet quiet;
    SaverBench b;
    OX_View_PresetSaver* saver = b.moduleSaver("Osc 1");
    b.vi.texts[b.vi.moduleNames["Osc 1"]] = "Init";
    b.dialogs.answer("Save", {{"NameText", "\tBass\r"}});
    b.menus.choose("Save Osc 1 settings");
    b.press(100, 35, 2);
    EXPECT_EQ(b.dialogs.lastDialog(), "OX_View_PresetSaver.saveModule");
    EXPECT_EQ(b.dialogs.lastValues().at("TitleText"), "Osc 1 settings");
    EXPECT_EQ(b.dialogs.lastValues().at("NameText"), "Init 2");
    EXPECT_EQ(b.dialogs.lastValues().at("NameSize"), "32");
    FakeList& osc = b.vi.list("Osc 1");
    // The list must know the name parameter by the time it saves; it started at -1.
    EXPECT_EQ(osc.nameParameter, b.vi.moduleNames["Osc 1"]);
    EXPECT_EQ(osc.calls.back(), "saveModule Bass");
    (void)saver;
}

TEST(PresetSaver, SettingsPasteBetweenModulesOfOneKindOnly) {
    Quiet quiet;
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {"Osc 1", "Osc 2", true},
        {"Amp Envelope", "Mod Envelope", true},
        {"Osc 1", "LFO 1", false},
    };
    for (const Case& c : cases) {
        SaverBench b;
        OX_View_PresetSaver* from = b.moduleSaver(c.from, 10);
        OX_View_PresetSaver* to = b.moduleSaver(c.to, 30);
        b.vi.states[c.from] = {1, 2, 3};
        b.vi.texts[b.vi.moduleNames[c.from]] = "Copied";
        // The name is given to the control as well as to the engine text, because the bench does
        // not carry a direct write to the texts map over to the control.
        from->setParameterValue(0, "Copied");
        // Nothing has been copied since the bench reset the clipboard, so even a module of the
        // same kind cannot paste yet.
        EXPECT_FALSE(to->canPaste());
        b.menus.choose("Copy");
        b.press(100, 15);
        b.menus.choose("Paste");
        b.press(100, 35);
        // Permission follows the folder name: "Osc 1" and "Osc 2" both give "Osc", both envelopes
        // give "Envelope", but "Osc" and "LFO" differ.
        EXPECT_EQ(to->canPaste(), c.allowed) << c.to;
        EXPECT_EQ(b.vi.states[c.to], c.allowed ? std::vector<uint8_t>({1, 2, 3}) : std::vector<uint8_t>())
            << c.to;
        EXPECT_EQ(textOf(b, b.vi.moduleNames[c.to]), c.allowed ? "Copied" : "") << c.to;
        // One refresh for a paste that went through and none for a refused one, which also shows
        // that copying does not refresh.
        EXPECT_EQ(b.vi.refreshes, c.allowed ? 1 : 0);
    }
}

TEST(PresetSaver, SettingsCopiedInOneEditorPasteInAnother) {
    Quiet quiet;
    SaverBench first;
    OX_View_PresetSaver* from = first.moduleSaver("Osc 1");
    first.vi.states["Osc 1"] = {7, 8, 9, 10};
    from->setParameterValue(0, "Shared");
    from->copy();
    // The second editor's bench must not reset the process-wide record.
    auto second = std::make_unique<BenchOf<SaverInterface>>(200, 60);
    auto* to = second->add<OX_View_PresetSaver>(OX_Rect{80, 30, 60, 16});
    second->bind(to, 0, second->vi.moduleNames.at("Osc 2"));
    ASSERT_TRUE(to->canPaste());
    to->paste();
    // The undo names are read after the commit, which closes the step the paste left open.
    second->vm.commitUndo();
    EXPECT_EQ(second->vi.states["Osc 2"], (std::vector<uint8_t>{7, 8, 9, 10}));
    EXPECT_EQ(second->vi.texts[second->vi.moduleNames["Osc 2"]], "Shared");
    EXPECT_EQ(second->undoNames(), std::vector<std::string>{"preset"});
}

TEST(PresetSaver, NamesAreCutOnCharacterBoundariesToFitTheParameter) {
    Quiet quiet;
    SaverBench b;
    OX_View_PresetSaver* saver = b.moduleSaver("Osc 1");  // maximum 32
    const int32_t id = b.vi.moduleNames["Osc 1"];
    struct Case {
        std::string name;
        std::string expected;
    } cases[] = {
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(32, 'b'), std::string(31, 'b')},
        {std::string(33, 'c'), std::string(31, 'c')},
        // 16 two-byte letters are 32 bytes: 15 fit, the 16th is not split.
        {[] { std::string s; for (int i = 0; i < 16; ++i) s += "\xC3\xA4"; return s; }(),
         [] { std::string s; for (int i = 0; i < 15; ++i) s += "\xC3\xA4"; return s; }()},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(saver->setPresetName(0, c.name));
        EXPECT_EQ(textOf(b, id), c.expected);
        EXPECT_EQ(saver->getShownName(), c.expected);
    }
    EXPECT_FALSE(saver->setPresetName(1, "x"));  // no "Format" parameter bound
}

TEST(PresetSaver, SanitizedNamesDropControlCharactersAndTrimBlanks) {
    Quiet quiet;
    // The delete case is written as two joined literals, since a "B" directly after \x7f would be
    // read as another hex digit. A newline inside the name survives while those at the ends are
    // trimmed, and a name made of control characters alone becomes empty.
    struct Case {
        std::string typed, saved;
    } cases[] = {
        {"  Pad  ", "Pad"},
        {"A\x01\x1f\x7f" "B", "AB"},
        {"\tLine\nTwo\r", "Line\nTwo"},
        {"Caf\xC3\xA9 ", "Caf\xC3\xA9"},
        {"\x02\x03", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(OX_View_PresetSaver::sanitizeSaveName(c.typed), c.saved) << c.typed;
}

TEST(PresetSaver, TuningSaverUsesTheTuningListAndBindsTheLock) {
    Quiet quiet;
    SaverBench b;
    auto* saver = b.add<OX_View_PresetSaver>(OX_Rect{80, 30, 60, 16});
    b.bind(saver, 0, b.vi.tuning);
    EXPECT_EQ(saver->getListName(), "Tuning");
    EXPECT_EQ(b.vi.list("Tuning").kind, 4);
    // The test bound index 0 only, so a parameter at index 2 proves that the saver found the lock
    // in the tuning module.
    ASSERT_NE(saver->getParamInfo(2), nullptr);
    EXPECT_EQ(saver->getParamInfo(2)->ParamID, b.vi.tuneLock);
    b.menus.dismiss();
    b.press(100, 35, 2);
    const std::string menu = b.menus.lastMenuText();
    EXPECT_EQ(menu.find("settings"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Show in File Manager"), std::string::npos) << menu;

    // The session holds a pointer to the core, so the core is declared first and outlives it.
    OX_DragDrop::SessionCore core;
    OX_DragDrop::Session session{&core};
    core.clipboard.setDragOperations(OX_DragDrop::Generic);
    core.clipboard.addItem(b.fileItem("/t/Just Fifths.tun", b.vi.list("Tuning")));
    const OX_DragDrop::DropStatus status = saver->validateDrop(session);
    EXPECT_EQ(status.operation, 1);
    // The text keeps its {name} placeholder and the file stem travels separately in argument. The
    // module drop below puts the stem straight into the text.
    EXPECT_EQ(status.text, "Load Tune File '{name}'");
    EXPECT_EQ(status.argument, "Just Fifths");
}

TEST(PresetSaver, DropsLoadOneCompatibleFileAndShowItsStemShortened) {
    Quiet quiet;
    SaverBench b;
    OX_View_PresetSaver* saver = b.moduleSaver("Osc 1");
    FakeList& osc = b.vi.list("Osc 1");
    OX_DragDrop::SessionCore core;
    OX_DragDrop::Session session{&core};
    core.clipboard.setDragOperations(OX_DragDrop::Generic);
    // A stem of 20 two-byte letters: 40 bytes for a name of at most 31.
    std::string stem;
    for (int i = 0; i < 20; ++i) stem += "\xC3\xB6";
    core.clipboard.addItem(b.fileItem("/p/" + stem + ".vxp", osc));
    OX_DragDrop::DropStatus status = saver->validateDrop(session);
    EXPECT_EQ(status.text, "Load Osc 1 Preset '" + stem + "'");
    ASSERT_TRUE(saver->performDrop(session));
    EXPECT_EQ(osc.calls.back(), "loadPath /p/" + stem + ".vxp");
    // At most 31 bytes fit, and 30 bytes are 15 whole letters; a 31st byte would split the next
    // letter. The path that was loaded keeps the full stem, as only the shown name is shortened.
    EXPECT_EQ(saver->getShownName(), stem.substr(0, 30));

    struct Case {
        const char* what;
        std::vector<OX_Clipboard::Item> items;
        // Cases that leave this out use an allowed operation, so they are refused for their items
        // and not for the operation.
        int operations = OX_DragDrop::Generic;
    };
    std::vector<Case> refused;
    refused.push_back({"an operation the source does not allow", {}, OX_DragDrop::Copy});
    refused.back().items.push_back(b.fileItem("/p/a.vxp", osc));
    refused.push_back({"two files", {}});
    refused.back().items.push_back(b.fileItem("/p/a.vxp", osc));
    refused.back().items.push_back(b.fileItem("/p/b.vxp", osc));
    refused.push_back({"another module's preset", {}});
    refused.back().items.push_back(b.fileItem("/p/c.vxp", b.vi.list("Presets")));
    refused.push_back({"no file", {}});
    refused.back().items.emplace_back().addText("text", OX_Clipboard::Text);
    for (Case& c : refused) {
        // Each case gets its own clipboard, so items from an earlier case cannot cause the
        // refusal.
        OX_DragDrop::SessionCore other;
        OX_DragDrop::Session s{&other};
        other.clipboard.setDragOperations(c.operations);
        for (OX_Clipboard::Item& item : c.items) other.clipboard.addItem(std::move(item));
        EXPECT_EQ(saver->validateDrop(s).text, "Not Allowed") << c.what;
        EXPECT_EQ(saver->validateDrop(s).operation, 0) << c.what;
    }
}

TEST(PresetSaver, ClicksPointTheBrowserPanesAtTheModuleAndToggleTheClientPane) {
    Quiet quiet;
    SaverBench b;
    auto* folders = b.add<FakeTarget>(OX_Rect{0, 0, 5, 5}, "_PresetFolders");
    auto* selector = b.add<FakeTarget>(OX_Rect{5, 0, 5, 5}, "_ModulePresets");
    auto* pane = b.add<viewtest::TestControl>(OX_Rect{0, 50, 20, 10}, "Browser");
    pane->setShown(false, OX_ViewControl::kAllLayers, false);
    OX_View_PresetSaver* osc1 = b.moduleSaver("Osc 1", 10);
    OX_View_PresetSaver* osc2 = b.moduleSaver("Osc 2", 30);
    // Both savers name the same pane, which is why a click on the second one has to check who owns
    // the browser before it toggles anything.
    for (OX_View_PresetSaver* s : {osc1, osc2}) s->setProperty("clientpane", 0, "Browser");
    EXPECT_EQ(osc1->getClientPane(), pane);

    b.press(100, 15);  // shows the pane
    EXPECT_EQ(folders->listName, "Osc 1");
    EXPECT_EQ(selector->listName, "Osc 1");
    EXPECT_EQ(selector->ownerSaver, osc1);
    EXPECT_TRUE(pane->isShown(false));
    b.press(100, 35);  // another saver: only retargets
    EXPECT_EQ(selector->listName, "Osc 2");
    EXPECT_TRUE(pane->isShown(false));
    b.press(100, 35);  // the owner again: hides
    EXPECT_FALSE(pane->isShown(false));
    // With browser panes present, a plain click must not open the module menu that it opens when
    // there are none.
    EXPECT_EQ(b.menus.shownCount(), 0);

    // The pane is written with the script and forgotten when deleted.
    EXPECT_NE(b.writePanel().find("name='clientpane' id='1' value='Browser'"), std::string::npos);
    pane->destroyControl();
    EXPECT_EQ(osc1->getClientPane(), nullptr);
}

TEST(PresetSaver, DrawsItsFaceAndTheModulesPresetName) {
    Quiet quiet;
    SaverBench b;
    auto* bg = new OX_Colour(&b.vm, "SaverBg", 0x2a3038ff);
    auto* border = new OX_Colour(&b.vm, "SaverBorder", 0x8fa0b4ff);
    auto* text = new OX_Colour(&b.vm, "SaverText", 0xf0e6c8ff);
    for (OX_Colour* c : {bg, border, text}) b.vm.addColour(c);
    std::vector<OX_View_PresetSaver*> savers;
    const char* modules[] = {nullptr, "Osc 1", "Osc 2", "LFO 1"};
    for (int i = 0; i < 4; ++i) {
        // The patch saver takes x 6 to 34. The module savers start at 40, 92 and 144 and are 48
        // wide, so the last one ends at 192, inside the 200 wide bench.
        const float x = i == 0 ? 6.0f : 40.0f + 52.0f * static_cast<float>(i - 1);
        auto* s = b.add<OX_View_PresetSaver>(OX_Rect{x, 20, i == 0 ? 28.0f : 48.0f, 16});
        if (modules[i]) b.bind(s, 0, b.vi.moduleNames[modules[i]]);
        s->setColourByName(bg, "Background");
        s->setColourByName(border, "Border");
        s->setColourByName(text, "Text");
        savers.push_back(s);
    }
    savers[1]->setParameterValue(0, "Saw Lead");
    savers[2]->setParameterValue(0, "");  // an empty name shows "none"
    savers[3]->setParameterValue(0, "Slow Sine");
    b.root->setColour(b.vm.findColour("grey20"), 0);
    EXPECT_TRUE(b.golden("preset_saver.png"));
}

}  // namespace

namespace {

// Reads the dialog files themselves, because the scripted presenter answers by field name and
// would not notice a tag missing from the real layout. Tag "Name" is the counterpart of the
// NameText and NameSize values used above.
TEST(PresetSaver, DialogDescriptionsTagTheFieldsTheSaverExchanges) {
    struct Case {
        const char* dialog;
        std::vector<std::string> tags;
    } cases[] = {
        {"saveNativePatch", {"Name"}},
        {"saveModule", {"Title", "Name"}},
        {"saveVXPPatch", {"Name", "Author", "Description", "Usage"}},
    };
    for (const Case& c : cases) {
        const std::string path =
            std::string(VELORIN_FIXTURES) + "/../../data/dialogs/OX_View_PresetSaver." + c.dialog + ".json";
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        // Parsing and dumping again removes the file's own spacing, so the searches below can
        // match exact text such as "Tag":"Name" however the file is laid out.
        const std::string text = nlohmann::json::parse(in).dump();
        for (const std::string& tag : c.tags)
            EXPECT_NE(text.find("\"Tag\":\"" + tag + "\""), std::string::npos) << c.dialog << " " << tag;
        EXPECT_NE(text.find(R"("Action":"Save")"), std::string::npos) << c.dialog;
    }
}

}  // namespace
