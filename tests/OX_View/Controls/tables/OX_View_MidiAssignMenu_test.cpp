// The MIDI assignment table against the real engine-side preferences: the
// table's messages are handed to that object, which rewrites a temporary
// MIDI assign file and advances the revision; the table reloads from it.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OX_View/Controls/tables/OX_View_MidiAssignMenu.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/OX_ProductInfo.h"
#include "OrvexFrame/params/OX_MidiControllerNames.h"
#include "TestEnv.h"

using controltest::TextContext;
using viewtest::Quiet;

namespace {

struct Sent {
    std::string subject, text;
};

// Hands the editor's messages to the engine-side preferences at once.
class MidiInterface : public controltest::ControlInterface {
public:
    MidiInterface() {
        ctrlA = addParameter(0, "CtrlA", "Control A", ParamInfo::kInteger, 0, 119, 1);
        ctrlB = addParameter(0, "CtrlB", "Control B", ParamInfo::kInteger, 0, 119, 2);
    }
    void sendInterComMessage(const char* addressee, const char* subject, const char* text) override {
        ASSERT_STREQ(addressee, "Preferences");
        sent.push_back({subject, text});
        if (engine) engine->receiveCom(subject, text, nullptr, this);
    }
    OX_PreferencesAudio* engine = nullptr;
    std::vector<Sent> sent;
    int32_t ctrlA, ctrlB;
};

struct MidiRig {
    explicit MidiRig(const char* product, const std::string& lines, bool instrument = true) : b(560, 320) {
        OX_ProcessDescription d{};
        OX_STD::Strcpy32(d.makerName, "TableMaker");
        OX_STD::Strcpy32(d.productName, product);
        d.isInstrument = instrument ? 1 : 0;
        b.vm.setProcessDescription(&d);
        const OX_ProductInfo info = makeProductInfo(product, "TableMaker", product, product);
        path = MidiAssignMap::getFilePath(info.maker, info.product, info.subProduct)->string();
        velorin::test::writeFile(path, lines);
        engine = OX_PreferencesAudio::getInstance(&info);
        engine->readMidiAssignFile(path.c_str(), &b.vi);
        b.vi.engine = engine;
        b.vm.reloadMidiAssignments();
        table = static_cast<OX_View_MidiAssignMenu*>(OX_View_MidiAssignMenu::create(&b.vm, OX_Rect{10, 10, 430, 12}));
        b.root->addSubControl(table, OX_ViewControl::kAllLayers, false);
        table->setEditMode(false);
        table->setShown(true, OX_ViewControl::kAllLayers, false);
        table->setProperty("maxDisplayedRows", 0, "6");
        table->setProperty("FontSize", 0, "11");
        table->setProperty("headerOffsetY", 0, "18");
        table->setProperty("offsetXRowIndex", 0, "48");
        table->setProperty("widthParamName", 0, "150");
        table->setProperty("widthChannel", 0, "40");
        table->setProperty("widthControllerNr", 0, "60");
        table->setProperty("widthMode", 0, "80");
        table->setProperty("widthResolution", 0, "110");
        b.vm.requestTimerChainRebuild();
    }
    ~MidiRig() {
        b.vi.engine = nullptr;
        OX_PreferencesAudio::destroy(engine);
    }
    MidiAssignMap* map() { return table->getMap(); }
    MidiAssignEntry& record(int32_t i) { return map()->getAssignments()[i]; }
    float rowY(int32_t row) { return 10 + table->getHeaderOffsetY() + table->getRowPitch() * static_cast<float>(row) + 3; }
    float columnX(int32_t c) { return 10 + table->getColumns()[static_cast<size_t>(c)]->getOffsetX() + 3; }
    void click(int32_t column, int32_t row) {
        b.press(columnX(column), rowY(row));
        b.release(columnX(column), rowY(row));
    }
    void clickButton(int32_t i) {
        TableToolbarButton* button = table->getButtons()[static_cast<size_t>(i)];
        const float x = 10 + button->getX() + 2, y = 10 + table->getHeaderOffsetY() + button->getY() + 2;
        b.press(x, y);
        b.release(x, y);
    }
    std::vector<std::string> drawnTexts() {
        TextContext c;
        table->draw(&c);
        std::vector<std::string> out;
        for (const auto& d : c.drawn) out.push_back(d.text);
        return out;
    }
    bool drew(const std::string& text) {
        const std::vector<std::string> all = drawnTexts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    Quiet quiet;
    controltest::BenchOf<MidiInterface> b;
    std::string path;
    OX_PreferencesAudio* engine = nullptr;
    OX_View_MidiAssignMenu* table = nullptr;
};

const char kThree[] =
    "1:10=Osc1:Level, normal, 0, Continuous7bit, No\n"
    "2:7=Osc1:Cut, fine, 0, Continuous14bit, No\n"
    "3:7=Osc1:Pitch, normal, 0, Continuous7bit, No\n";

}  // namespace

TEST(MidiAssignMenu, CellsShowTheRecords) {
    MidiRig rig("TblCells",
                std::string(kThree) + "0:5=none, integer, 0, Encoder64, No\n" +
                    "4:9=Osc1:Level, selected, 0, Encoder127, No\n");
    ASSERT_EQ(rig.table->getNumRows(), 5);
    // Parameters no control shows by the engine's long names; the types in
    // the player's words; 14-bit controllers below 32 name their pair.
    for (const char* text : {"Oscillator 1 / Level", "Oscillator 1 / Cutoff", "07+39", "7", "fine", "14-bit",
                             "Last Clicked Control", "encoder (64 centre)", "integer"})
        EXPECT_TRUE(rig.drew(text)) << text;
    // A parameter a captioned control shows: by the panel's names.
    auto* knob = rig.b.add<viewtest::TestControl>(OX_Rect{300, 250, 20, 20}, "LevelKnob");
    knob->setCaption("LEVEL");
    rig.b.root->setCaption("OSC ONE");
    rig.b.bind(knob, 0, rig.b.vi.level);
    EXPECT_TRUE(rig.drew("OSC ONE / LEVEL"));
    // Channel 0 (any) has no name; a record without parameter shows "-".
    EXPECT_TRUE(rig.drew("?"));
    EXPECT_TRUE(rig.drew("-"));
    // A revision announcement that names the revision already shown does
    // nothing; text that is no number is refused.
    rig.table->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "x");
    EXPECT_NE(Quiet::take().find("format error.. will not do anything"), std::string::npos);

    rig.clickButton(0);
    ASSERT_TRUE(rig.table->hasExtraRow());
    EXPECT_TRUE(rig.drew(" -not assigned- "));
    // Delete on the extra row only hides it.
    rig.click(5, 5);
    EXPECT_FALSE(rig.table->hasExtraRow());
    EXPECT_TRUE(rig.b.vi.sent.empty());
}

TEST(MidiAssignMenu, ChannelDragSendsOneChangeAtMouseUpAndTheTableReloads) {
    MidiRig rig("TblDrag", kThree);
    const int32_t before = MidiAssignMap::getGlobalRevision();
    rig.b.press(rig.columnX(1), rig.rowY(0));
    rig.b.drag(rig.columnX(1), rig.rowY(0) - 17);
    EXPECT_EQ(rig.record(0).channel, 3);
    rig.b.drag(rig.columnX(1), rig.rowY(0) - 25);  // 8 pixels past the last step
    EXPECT_EQ(rig.record(0).channel, 3);
    rig.b.drag(rig.columnX(1), rig.rowY(0) - 400);
    EXPECT_EQ(rig.record(0).channel, 16);
    EXPECT_TRUE(rig.b.vi.sent.empty());
    rig.b.release(rig.columnX(1), rig.rowY(0) - 400);
    ASSERT_EQ(rig.b.vi.sent.size(), 1u);
    EXPECT_EQ(rig.b.vi.sent[0].subject, "SINGLE_MIDI_ASSIGN_CHANGED");
    EXPECT_EQ(rig.b.vi.sent[0].text,
              "0->16:10=Osc1:Level, normal, 0, Continuous7bit, No //Oscillator 1:Level\n");
    // The engine side rewrote the file and advanced the revision.
    EXPECT_EQ(MidiAssignMap::getGlobalRevision(), before + 1);
    EXPECT_NE(velorin::test::readFile(rig.path).find("16:10=Osc1:Level"), std::string::npos);

    // The poll sees the revision on its 25th tick (the press ran one) and
    // reloads from the file.
    rig.record(0).channel = 9;
    rig.b.tick(23);
    EXPECT_EQ(rig.record(0).channel, 9);
    rig.b.tick(1);
    EXPECT_EQ(rig.record(0).channel, 16);
    EXPECT_EQ(rig.table->getLastRevision(), MidiAssignMap::getGlobalRevision());
    // The same revision announced again does not reload.
    rig.record(0).channel = 9;
    rig.table->receiveCom("MIDI_ASSIGN_MAP_CHANGED", std::to_string(rig.table->getLastRevision()).c_str());
    EXPECT_EQ(rig.record(0).channel, 9);
}

TEST(MidiAssignMenu, DeleteRemovesThatRecordAndTheEngineAgrees) {
    MidiRig rig("TblDelete", kThree);
    rig.click(5, 0);
    ASSERT_EQ(rig.table->getNumRows(), 2);
    // The record itself went: the next rows moved up.
    EXPECT_EQ(rig.record(0).controller, 7);
    EXPECT_EQ(rig.record(0).channel, 2);
    ASSERT_EQ(rig.b.vi.sent.size(), 1u);
    EXPECT_EQ(rig.b.vi.sent[0].subject, "SINGLE_MIDI_ASSIGN_DELETED");
    EXPECT_EQ(rig.b.vi.sent[0].text, "0");
    EXPECT_EQ(rig.table->getSelectedRow(), -1);
    rig.table->receiveCom("MIDI_ASSIGN_MAP_CHANGED", std::to_string(MidiAssignMap::getGlobalRevision()).c_str());
    ASSERT_EQ(rig.table->getNumRows(), 2);
    EXPECT_EQ(rig.record(1).channel, 3);
    EXPECT_EQ(velorin::test::readFile(rig.path).find("Osc1:Level"), std::string::npos);

    // "Delete All" without a pane shows nothing; with one it shows the pane
    // and looks inactive until the pane is closed again.
    rig.clickButton(1);
    EXPECT_NE(Quiet::take().find("deleteAllMidiAssigns -> no pane attached!"), std::string::npos);
    auto* pane = rig.b.add<OX_View_Pane>(OX_Rect{300, 200, 100, 60}, "ConfirmDelete");
    pane->setShown(false, OX_ViewControl::kAllLayers, false);
    rig.table->setProperty("deleteAllPane", 0, "ConfirmDelete");
    rig.clickButton(1);
    EXPECT_TRUE(pane->isShown(true));
    rig.drawnTexts();
    EXPECT_TRUE(rig.table->isDeleteAllPaneShown());
    pane->setShown(false, OX_ViewControl::kAllLayers, false);
    rig.b.tick();
    EXPECT_FALSE(rig.table->isDeleteAllPaneShown());
}

TEST(MidiAssignMenu, ParameterModeAndTypeMenus) {
    MidiRig rig("TblMenus", std::string(kThree) + "4:9=Osc1:Level, selected, 0, Encoder127, No\n", false);
    // A normal row: its parameter ticked in the module's submenu.
    rig.b.menus.dismiss();
    rig.click(0, 0);
    const std::string normal = rig.b.menus.lastMenuText();
    EXPECT_NE(normal.find("Oscillator 1"), std::string::npos) << normal;
    EXPECT_NE(normal.find("Last Clicked Control Fine"), std::string::npos);
    // Choosing a parameter changes the record and sends it.
    rig.b.menus.choose("Oscillator 1/Pitch");
    rig.click(0, 0);
    EXPECT_EQ(rig.record(0).parameter, rig.b.vi.bipolar);
    ASSERT_EQ(rig.b.vi.sent.size(), 1u);
    EXPECT_EQ(rig.b.vi.sent[0].text.substr(0, 17), "0->1:10=Osc1:Pitc");

    // An effect offers three modes.
    rig.b.menus.choose("fine");
    rig.click(3, 1);
    EXPECT_EQ(rig.b.menus.lastMenuText().find("octaves"), std::string::npos);
    rig.b.menus.choose("integer");
    rig.click(3, 0);
    EXPECT_EQ(rig.record(0).mode, 2);
    rig.b.menus.choose("encoder (64 centre)");
    rig.click(4, 0);
    EXPECT_EQ(rig.record(0).type, 1);
    EXPECT_EQ(rig.b.vi.sent.size(), 4u);

    // A row following the last clicked control: only its own mode, no
    // parameter ticked; choosing a parameter makes it normal again.
    rig.b.menus.choose("selected");
    rig.click(3, 3);
    EXPECT_EQ(rig.record(3).mode, 6);
    rig.b.menus.choose("Oscillator 1/Level");
    rig.click(0, 3);
    EXPECT_EQ(rig.record(3).mode, 1);
}

TEST(MidiAssignMenu, AddingSendsThePendingAssignment) {
    MidiRig rig("TblAdd", kThree);
    rig.clickButton(0);
    ASSERT_TRUE(rig.table->hasExtraRow());
    // The extra row's channel and mode are set before its parameter.
    rig.b.press(rig.columnX(1), rig.rowY(3));
    rig.b.drag(rig.columnX(1), rig.rowY(3) - 17);
    rig.b.release(rig.columnX(1), rig.rowY(3) - 17);
    EXPECT_TRUE(rig.b.vi.sent.empty());
    rig.b.menus.choose("octaves");
    rig.click(3, 3);
    rig.b.menus.choose("Oscillator 1/Cutoff");
    rig.click(0, 3);
    ASSERT_EQ(rig.b.vi.sent.size(), 1u);
    EXPECT_EQ(rig.b.vi.sent[0].subject, "ADD_MIDI_ASSIGN");
    EXPECT_EQ(rig.b.vi.sent[0].text, "3:1=Osc1:Cut, octaves, 0, Continuous7bit, No //Oscillator 1:Cutoff\n");
    EXPECT_FALSE(rig.table->hasExtraRow());
    rig.b.tick(25);
    EXPECT_EQ(rig.table->getNumRows(), 4);

    // "Last Clicked Control" adds at once; the next "Add" starts normal.
    rig.clickButton(0);
    rig.b.menus.choose("Last Clicked Control");
    rig.click(0, 4);
    ASSERT_EQ(rig.b.vi.sent.size(), 2u);
    EXPECT_EQ(rig.b.vi.sent[1].text.substr(0, 26), "3:1=PCore:Master, selected");
    EXPECT_EQ(rig.table->getPending().mode, 1);
}

TEST(MidiAssignMenu, ControlDefaultsAndOverlayPanes) {
    MidiRig rig("TblDefaults", kThree);
    rig.b.vi.values[static_cast<size_t>(rig.b.vi.ctrlA)] = 0;
    rig.b.vi.values[static_cast<size_t>(rig.b.vi.ctrlB)] = 7;
    View_ButtonAction* action = rig.table->findAction("MidiAssignMenu:Control A/B make default");
    ASSERT_NE(action, nullptr);
    action->executeAction(nullptr);
    EXPECT_STREQ(rig.b.vm.getPreferenceValue("AudioPrefs", "Control A Default", 0), "None");
    EXPECT_STREQ(rig.b.vm.getPreferenceValue("AudioPrefs", "Control B Default", 0),
                 buildMidiControllerMenuNames()[7].data());

    // Shown overlay panes hide while the table is shown; exactly those return.
    rig.table->setShown(false, OX_ViewControl::kAllLayers, false);
    std::vector<OX_View_Pane*> panes;
    for (const char* n : {"PresetBrowserOVL", "TagPane", "GeneralLinkOVL"}) {
        auto* p = new OX_View_Pane(&rig.b.vm, OX_Rect{0, 0, 20, 20});
        p->setName(n);
        rig.b.root->addSubControl(p, OX_ViewControl::kAllLayers, false);
        p->setShown(std::string(n) != "GeneralLinkOVL", OX_ViewControl::kAllLayers, false);
        panes.push_back(p);
    }
    rig.table->setShown(true, OX_ViewControl::kAllLayers, false);
    for (OX_View_Pane* p : panes) EXPECT_FALSE(p->isShown(true)) << p->getName();
    rig.table->setShown(false, OX_ViewControl::kAllLayers, false);
    EXPECT_TRUE(panes[0]->isShown(true));
    EXPECT_TRUE(panes[1]->isShown(true));
    EXPECT_FALSE(panes[2]->isShown(true));
}

TEST(MidiAssignMenu, ModuleNamesSortNumbersByLength) {
    std::vector<std::string> names{"name10", "name9", "LFO2", "Amp", "name1", "LFO10", "Zeta", "LFO1"};
    OX_View_MidiAssignMenu::sortModuleNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Amp", "LFO1", "LFO2", "LFO10", "Zeta", "name1", "name9", "name10"}));
}
