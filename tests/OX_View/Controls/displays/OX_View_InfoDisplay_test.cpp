// The info display: what it shows and for how long (status records, drag
// texts, job progress, preset names, the mode watermark), its bound ports,
// the hit area, script properties, its menus and the plug-in reset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/OX_View_InfoDisplay.h"
#include "OX_View/OX_DisplayInfo.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "guihost/AlertPresenter.h"

using namespace controltest;

namespace {

// The core parameters the info display binds and its menus read.
class InfoInterface : public ControlInterface {
public:
    // The arguments are module, short name, long name, type, minimum, maximum and default. Most
    // parameters belong to module 0, the core; "Vers" is put on module 1, so the version port must
    // find it through its module's name. Several defaults are picked to be visible in a menu, such
    // as type 1, which checks the second controller type.
    InfoInterface() {
        midiL = addParameter(0, "MidiL", "MIDI Learn Mode", ParamInfo::kInteger, 0, 2, 0);
        midiT = addParameter(0, "MidiT", "MIDI Controller Type", ParamInfo::kInteger, 0, 3, 1);
        pages = addParameter(0, "PagesOn", "Pages", ParamInfo::kInteger, 0, 1, 0);
        chLay = addParameter(0, "ChLay", "Channel Layout", ParamInfo::kInteger, 0, 8, 0);
        chOC = addParameter(0, "ChOC", "Outputs", ParamInfo::kInteger, 0, 16, 8);
        monoIn = addParameter(0, "MonoIn", "Mono", ParamInfo::kInteger, 0, 1, 0);
        surrO = addParameter(0, "SurrO", "Surround", ParamInfo::kInteger, 0, 2, 0);
        lfe = addParameter(0, "LFE", "LFE", ParamInfo::kInteger, 0, 1, 1);
        cen = addParameter(0, "Cen", "Centre", ParamInfo::kInteger, 0, 1, 1);
        pFile = addParameter(0, "PFile", "Preset File", 1540, 0, 64, 0);
        pFold = addParameter(0, "PFold", "Preset Folder", 1540, 0, 64, 0);
        vers = addParameter(1, "Vers", "Version", ParamInfo::kInteger, 0, 2, 0);
        // The preset file and folder hold text, which is kept in texts and not in values. They
        // start empty, so the reset test can see them filled.
        texts[pFile] = "";
        texts[pFold] = "";
        // Module and parameter names that run together, for the test that shows them in words.
        filter = addModule("Filt1", "Filter1");
        freqMod = addParameter(filter, "FMDpt", "FreqModDepth1", ParamInfo::kContinuous, -150, 150, 40);
        names[midiL] = {"Off", "Learn", "Auto"};
        // The display adds " mode" to these names for its menu but draws them bare as a watermark.
        names[vers] = {"Classic", "Modern", "Native"};
    }
    // The data is copied by its given size and not up to the first zero byte, so a closing zero in
    // a state is kept and can be compared.
    void setStateInfo(const void* data, int32_t size, const char* module) override {
        states.emplace_back(std::string(static_cast<const char*>(data), static_cast<size_t>(size)), module);
    }
    // The engine's state of a module: the last one handed to it.
    std::vector<uint8_t> getStateInfo(const char*) override {
        // Before any state was handed over there is still one byte to return, so the caller gets a
        // state that is not empty.
        if (states.empty()) return {'s'};
        return {states.back().first.begin(), states.back().first.end()};
    }
    // Joins the three parts with "|" so that a test can compare a message as one string. A null
    // text becomes an empty last part.
    void sendInterComMessage(const char* addressee, const char* subject, const char* text) override {
        messages.push_back(std::string(addressee) + "|" + subject + "|" + (text ? text : ""));
    }
    void refreshAllControls() override { ++refreshes; }
    int32_t midiL, midiT, pages, chLay, chOC, monoIn, surrO, lfe, cen, pFile, pFold, vers;
    int32_t filter, freqMod;
    std::vector<std::pair<std::string, std::string>> states;
    std::vector<std::string> messages;
    int32_t refreshes = 0;
};

struct InfoBench {
    // Runs after all members are built, so the presenters can be handed over by address. The
    // process description comes before any display is made, because a display looks up its version
    // port through the module named there.
    explicit InfoBench(const char* versionModule = "") : vm(&vi, 240, 60) {
        OX_ProcessDescription d{};
        // The description is zeroed and one byte less than the field is copied, so the text stays
        // terminated even if it is cut.
        std::strncpy(d.productTitle, "Velorin 1.0", sizeof d.productTitle - 1);
        std::strncpy(d.versionModuleName, versionModule, sizeof d.versionModuleName - 1);
        vm.setProcessDescription(&d);
        vm.setMenuPresenter(&menus);
        vm.setAlertPresenter(&alerts);
        vm.registerControls();
        root = viewtest::makeRoot(vm, 240, 60);
    }
    // Builds a display the way a finished panel holds it: attached to the root, out of edit mode
    // and shown. The two rebuilds at the end enter it in the timer chain and among the status
    // displays; without them it would get neither ticks nor status records.
    OX_View_InfoDisplay* display(OX_Rect r = {10, 10, 200, 24}) {
        auto* d = static_cast<OX_View_InfoDisplay*>(OX_View_InfoDisplay::create(&vm, r));
        root->addSubControl(d, OX_ViewControl::kAllLayers, false);
        d->setEditMode(false);
        d->setShown(true, OX_ViewControl::kAllLayers, false);
        // The clock reads the bench's now on each call, so a test moves time by setting that
        // field.
        d->setClock([this] { return now; });
        vm.requestTimerChainRebuild();
        vm.rebuildStatusDisplays();
        return d;
    }
    // Calls the display directly, without the root's search for a control; the point is still in
    // editor coordinates. Modifier 2 stands for Control.
    void press(OX_View_InfoDisplay* d, float x, float y, uint32_t modifiers) {
        const vec2 p{x, y};
        d->mouseDown(&p, modifiers);
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) vm.timerTick();
    }
    // Fills the record first and sets its state last, because the state change is what tells the
    // displays to read it. With no owner there is no module name to draw, so only label and text
    // appear.
    void status(int32_t kind, const char* label, const char* text) {
        OX_ViewStatusInfo* s = vm.getStatusInfo(kind);
        s->owner = nullptr;
        s->setLabel(label);
        s->setText(text);
        vm.setStatusInfoState(kind, 1);
    }
    void infoText(OX_View_InfoDisplay* d, const char* text) {
        // The message argument is an untyped pointer that is not const, hence the cast.
        d->receive(nullptr, OX_View_InfoDisplay::kMsgInfoText, 0, const_cast<char*>(text));
    }
    // Draws into a fresh context each time, so the result holds only the texts of this one
    // drawing, in the order they were drawn.
    std::vector<TextContext::Drawn> paint(OX_View_InfoDisplay* d) {
        TextContext ctx;
        ctx.setSurfaceSize(240, 60);
        d->draw(&ctx);
        return ctx.drawn;
    }
    // Joins the drawn texts with "|", so a label "Cutoff" with the value "50" reads "Cutoff|50".
    std::string shown(OX_View_InfoDisplay* d) {
        std::string out;
        for (const auto& t : paint(d)) out += (out.empty() ? "" : "|") + t.text;
        return out;
    }

    // The interface stands before the view manager, which is built from its address and is
    // destroyed before it.
    InfoInterface vi;
    viewtest::TestViewMan vm;
    OX_ScriptedMenuPresenter menus;
    platform::x11::HeadlessAlertPresenter alerts;
    viewtest::TestControl* root = nullptr;
    // Microseconds: the job test takes 6000000 of them for 6 s.
    int64_t now = 0;
};

// A job whose fields a test can change directly while the display holds on to it. It starts as
// step 1 of 1, so its title is shown without a count.
class Job : public OX_DisplayInfo::Progress {
public:
    void pushText(const std::string& text) override { title = text; }
    void setProgress(float p) override { percent = p; }
    void markDone() override { finished = true; }
    void setCurrent(int current) override { step = current; }
    void setTotal(int total) override { steps = total; }
    const char* getText() const override { return title.c_str(); }
    float getProgress() const override { return percent; }
    bool isDone() const override { return finished; }
    int getCurrent() const override { return step; }
    int getTotal() const override { return steps; }
    std::string title = "T";
    float percent = 0;
    bool finished = false;
    int32_t step = 1, steps = 1;
};

}  // namespace

TEST(InfoDisplay, StatusRecordsTheirMaskAndTiming) {
    Quiet quiet;
    InfoBench b;
    auto* d = b.display();
    // A new display shows the edit record for its first ticks.
    EXPECT_EQ(d->getStatusKind(), 1);
    EXPECT_GT(d->getStatusTicks(), 0);
    // Ten ticks use up the first showing of the edit record. With no preset name yet, the product
    // title takes its place; other tests tick ten times for the same reason.
    b.tick(10);
    EXPECT_EQ(d->getStatusTicks(), 0);
    EXPECT_EQ(b.shown(d), "Velorin 1.0");

    b.infoText(d, "Warm Pad");
    // A preset load changes many parameters, and their records would cover the new name. Ten ticks
    // later the same record is accepted.
    b.status(0, "Cutoff", "50");  // within the hold-off after a preset change
    EXPECT_EQ(d->getStatusTicks(), 0);
    b.tick(10);
    b.status(0, "Cutoff", "50");
    EXPECT_EQ(d->getStatusKind(), 0);
    // A record stays for 100 ticks. After exactly that many the display goes back to the preset
    // name.
    EXPECT_EQ(d->getStatusTicks(), 100);
    EXPECT_EQ(b.shown(d), "Cutoff|50");
    b.tick(100);
    EXPECT_EQ(b.shown(d), "Warm Pad");

    // The mask: "infodisplaytype" 2 shows only edit records; kinds beyond
    // the two records are ignored.
    d->setProperty("infodisplaytype", 0, "2");
    // Kind n is shown when bit n of the mask is set. 2 has only bit 1 set, so kind 0 is held back
    // here and kind 1 is let through below.
    b.status(0, "Cutoff", "51");
    EXPECT_EQ(d->getStatusTicks(), 0);
    d->receive(nullptr, OX_View_InfoDisplay::kMsgStatusChanged, 7, nullptr);
    d->receive(nullptr, OX_View_InfoDisplay::kMsgStatusChanged, 40, nullptr);
    EXPECT_EQ(d->getStatusTicks(), 0);
    b.status(1, "Bounds", "x/y 1/2");
    EXPECT_EQ(d->getStatusTicks(), 100);
    // The pointer entering ends the status display.
    d->wantsMouseMoved();
    EXPECT_EQ(d->getStatusTicks(), 0);
}

TEST(InfoDisplay, StatusChainPassesMessagesOn) {
    Quiet quiet;
    InfoBench b;
    auto* first = b.display({10, 10, 200, 24});
    auto* second = b.display({10, 34, 200, 24});
    b.tick(10);
    // The name is sent to the first display alone; the second gets it because each passes such
    // messages along the chain.
    b.infoText(first, "Bass");
    EXPECT_EQ(second->getInfoText(), "Bass");
    // Waits out the hold-off that follows a preset name, or the status record below would be
    // ignored by both.
    b.tick(10);
    b.status(0, "Level", "3");
    EXPECT_EQ(first->getStatusTicks(), 100);
    EXPECT_EQ(second->getStatusTicks(), 100);
}

TEST(InfoDisplay, PresetNamesAndTitles) {
    Quiet quiet;
    InfoBench b;
    auto* d = b.display();
    b.tick(10);
    // These names stand for no real preset, so the product title is drawn in their place.
    for (const char* placeholder : {"...", "initialize", "-- INIT --", ""}) {
        b.infoText(d, placeholder);
        EXPECT_EQ(b.shown(d), "Velorin 1.0") << placeholder;
    }
    b.infoText(d, "Short");
    const auto drawn = b.paint(d);
    // A real name is drawn alone, without the product title next to it.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "Short");
}

TEST(InfoDisplay, JobProgress) {
    Quiet quiet;
    InfoBench b;
    auto* d = b.display();
    auto job = std::make_shared<Job>();
    job->steps = 3;
    job->step = 2;
    job->percent = 42.4f;
    // The message carries the address of a shared pointer as an untyped pointer, so its type must
    // be exactly the one the receiver casts to. The address of job, a pointer to the derived
    // class, would not do. Both share the same object, so later changes to job reach the display.
    std::shared_ptr<OX_DisplayInfo::Progress> shared = job;
    d->receive(nullptr, OX_View_InfoDisplay::kMsgProgress, 0, &shared);
    b.tick();
    EXPECT_EQ(d->progressTitleLine(), "2/3:T");
    // 42.4 is rounded to 42 and padded to three places, which keeps the width steady from 0 to
    // 100.
    EXPECT_EQ(d->progressPercentText(), " 42%");
    EXPECT_EQ(b.shown(d), "2/3:T| 42%");
    // With a single step the "2/3:" in front of the title is dropped.
    job->steps = 1;
    b.tick();
    EXPECT_EQ(d->progressTitleLine(), "T");
    // Dropped on the first tick at least 6 s after it was seen finished.
    job->finished = true;
    b.now = 1000;
    // This tick is the first to see the job finished and starts the wait at 1000. One microsecond
    // short of 6 s the job is still there; at 1000 + 6000000 the tick drops it.
    b.tick();
    b.now = 1000 + 5999999;
    b.tick();
    EXPECT_TRUE(d->hasProgress());
    b.now = 1000 + 6000000;
    b.tick();
    EXPECT_FALSE(d->hasProgress());
}

TEST(InfoDisplay, DragTextAndHitArea) {
    Quiet quiet;
    InfoBench b;
    auto* d = b.display();
    b.tick(10);
    // Hands over a provider and not a text, so the display can ask for the current wording
    // whenever it draws.
    struct Provider : OX_StringProvider {
        std::string getString() override { return "Copy 2 presets"; }
    } provider;
    // The cast to the base class comes before the pointer loses its type, as the receiver casts it
    // back to exactly that class.
    d->receive(nullptr, OX_View_InfoDisplay::kMsgDragStatus, 0, static_cast<OX_StringProvider*>(&provider));
    EXPECT_EQ(b.shown(d), "Copy 2 presets");
    // A null provider ends the drag text, and what was shown before returns.
    d->receive(nullptr, OX_View_InfoDisplay::kMsgDragStatus, 0, nullptr);
    EXPECT_EQ(b.shown(d), "Velorin 1.0");
    // The display ends at y 34, so y 40 is 6 pixels below it. The root finds the display there
    // only once "channel" has extended its hit area.
    const vec2 below{50, 10 + 24 + 6};
    EXPECT_NE(b.root->getControlInPoint(&below, false, nullptr), d);
    d->setProperty("channel", 0, "NO");  // any value switches it on
    EXPECT_EQ(b.root->getControlInPoint(&below, false, nullptr), d);
}

TEST(InfoDisplay, PortsModesAndWatermark) {
    Quiet quiet;
    InfoBench b;
    auto* d = b.display();
    // Shown: the core's MIDI learn and pages parameters are bound.
    EXPECT_EQ(d->getParamInfo(OX_View_InfoDisplay::kPortMidiLearnMode)->ParamID, b.vi.midiL);
    EXPECT_EQ(d->getParamInfo(OX_View_InfoDisplay::kPortMidiLearnType)->ParamID, b.vi.midiT);
    EXPECT_EQ(d->getParamInfo(OX_View_InfoDisplay::kPortPages)->ParamID, b.vi.pages);
    // The bench names no version module, so the mode port is still unbound and is connected by
    // hand.
    d->connectParameterPort(OX_View_InfoDisplay::kPortMode, b.vi.getParamInfo(b.vi.vers, false));
    ASSERT_EQ(d->getModeNames().size(), 3u);
    EXPECT_STREQ(d->getModeNames()[0].data(), "Classic mode");
    // The last mode counts as the native one and gets an extra mark in its name.
    EXPECT_STREQ(d->getModeNames()[2].data(), "Native mode (native)");
    b.tick(10);
    // The value is written straight into the engine; the preset name sent next is followed by a
    // display that knows the new mode.
    b.vi.values[static_cast<size_t>(b.vi.vers)] = 1;
    b.infoText(d, "Pad");
    EXPECT_EQ(d->getModeValue(), 1);
    // The watermark is drawn first, so the preset name lies on top of it.
    EXPECT_EQ(b.shown(d), "Modern|Pad");
    // The native mode (the last value) draws no watermark.
    b.vi.values[static_cast<size_t>(b.vi.vers)] = 2;
    b.infoText(d, "Pad");
    EXPECT_EQ(b.shown(d), "Pad");
}

// Port 0 binds itself to "Vers" of the module the process description names,
// and stays unbound when none is named or the module has no such parameter.
TEST(InfoDisplay, VersionPortBindsToTheNamedModule) {
    Quiet quiet;
    {
        // "Osc1" is module 1, the one that "Vers" was added to.
        InfoBench b("Osc1");
        auto* d = b.display();
        ASSERT_NE(d->getParamInfo(OX_View_InfoDisplay::kPortMode), nullptr);
        EXPECT_EQ(d->getParamInfo(OX_View_InfoDisplay::kPortMode)->ParamID, b.vi.vers);
        EXPECT_EQ(d->getModeNames().size(), 3u);
    }
    // None of these leads to a "Vers" parameter, so the port has to stay empty and must not pick
    // up the one from another module.
    for (const char* module : {"", "PCore", "Nope"}) {
        InfoBench b(module);
        auto* d = b.display();
        EXPECT_EQ(d->getParamInfo(OX_View_InfoDisplay::kPortMode), nullptr) << module;
    }
}

TEST(InfoDisplay, ScriptProperties) {
    InfoBench b;
    auto* d = b.display();
    d->setName("Info");
    d->setProperty("infodisplaytype", 0, "ff");
    d->setProperty("channel", 0, "YES");
    char* buffer = nullptr;
    size_t size = 0;
    // The properties are written to a stream in memory. Buffer and size are valid only once the
    // stream is closed, and the buffer then belongs to the caller, so it is copied and freed.
    FILE* f = open_memstream(&buffer, &size);
    d->outputProperties(f);
    std::fclose(f);
    const std::string text(buffer, size);
    std::free(buffer);
    // The mask is read and written as hexadecimal, and small letters come back as capitals: "ff"
    // becomes "FF".
    EXPECT_NE(text.find("name='infodisplaytype' id='0' value='FF'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='channel' id='0' value='YES'"), std::string::npos);
    // Left as built, the four offsets write nothing.
    EXPECT_EQ(text.find("bigFontScale"), std::string::npos) << text;
    EXPECT_EQ(text.find("bottomOffset"), std::string::npos);
}

TEST(InfoDisplay, ClickMenus) {
    Quiet quiet;
    InfoBench b;
    auto* d = b.display();
    b.menus.dismiss();
    // A plain click offers the reset alone; the longer menu needs Control.
    b.press(d, 50, 20, 0);
    EXPECT_EQ(b.menus.lastMenuText(), "init\n");

    // Control: the MIDI controllers, "init", the layouts and surround, and
    // the engine modes after a separator.
    d->setProperty("channel", 0, "YES");
    // Without a bound mode port there would be no engine modes at the end of the menu.
    d->connectParameterPort(OX_View_InfoDisplay::kPortMode, b.vi.getParamInfo(b.vi.vers, false));
    b.menus.choose("MIDI Controllers/Learn");
    b.press(d, 50, 20, 2);
    const std::string& menu = b.menus.lastMenuText();
    // The checks follow the engine: learn mode 0 is "Off" and controller type 1 is "Encoder64".
    // The text was built before the choice, so "Off" is still checked although Learn is picked.
    EXPECT_EQ(menu.find("MIDI Controllers\n  Off [x]\n  Learn\n  Auto\n  -\n  Encoder127\n  Encoder64 [x]\n"), 0u)
        << menu;
    EXPECT_NE(menu.find("-\ninit\n-\nauto/surround [x]\nmultichannel\n"), std::string::npos) << menu;
    EXPECT_NE(menu.find("mono-surround\n-\nall channels [x]\nno lfe\ndry c + lfe\n-\nClassic mode [x]\n"),
              std::string::npos)
        << menu;
    // The index of the chosen name is stored: "Learn" is the second, so 1.
    EXPECT_EQ(b.vi.values[static_cast<size_t>(b.vi.midiL)], 1);

    // Outputs decide which stereo pairs can be chosen.
    b.vi.values[static_cast<size_t>(b.vi.chOC)] = 4;
    // A pair needs as many outputs as its higher channel number. With 4 outputs "stereo 3+4" can
    // be chosen, while 5+6 and 7+8 would need 6 and 8.
    for (auto [title, allowed] : {std::pair{"stereo 3+4", true}, {"stereo 5+6", false}, {"stereo 7+8", false}}) {
        // Back to 0 before each try, so a layout other than 0 can only come from the item just
        // chosen.
        b.vi.values[static_cast<size_t>(b.vi.chLay)] = 0;
        b.menus.choose(title);
        b.press(d, 50, 20, 2);
        EXPECT_EQ(b.vi.values[static_cast<size_t>(b.vi.chLay)] != 0, allowed) << title;
    }
    // A mono layout leaves only "all channels".
    b.vi.values[static_cast<size_t>(b.vi.chLay)] = 6;
    // Choosing an item that is not available must leave the surround value at 0.
    for (const char* title : {"no lfe", "dry c + lfe"}) {
        b.menus.choose(title);
        b.press(d, 50, 20, 2);
        EXPECT_EQ(b.vi.values[static_cast<size_t>(b.vi.surrO)], 0) << title;
    }
    b.menus.choose("Modern mode");
    b.press(d, 50, 20, 2);
    EXPECT_EQ(b.vi.values[static_cast<size_t>(b.vi.vers)], 1);
}

TEST(InfoDisplay, ResetAndItsActions) {
    Quiet quiet;
    InfoBench b;
    auto* d = b.display();
    d->initPluginState();
    ASSERT_EQ(b.vi.states.size(), 1u);
    // The text has 24 characters; the length of 25 takes in the closing zero byte, which is part
    // of the state handed over.
    EXPECT_EQ(b.vi.states[0].first, std::string("\n#cm=main\nCcOp=100.00\n \n", 25));
    EXPECT_EQ(b.vi.states[0].second, "Presets");
    EXPECT_EQ(b.vi.messages, std::vector<std::string>{"AudioMan|SET_PLUGIN_INIT_STATE|"});
    EXPECT_EQ(b.vi.texts[b.vi.pFile], "initialize.vxp");
    EXPECT_EQ(b.vi.texts[b.vi.pFold], "/");
    std::vector<std::string> undo;
    // Walks the undo records by their links. There is exactly one, so a single undo takes back the
    // whole reset.
    for (OX_UndoObject* u = b.vm.getUndoHistory(); u; u = u->nextRecord()) undo.push_back(u->getName());
    EXPECT_EQ(undo, std::vector<std::string>{"preset"});

    // The author cannot leave the meta block.
    EXPECT_EQ(OX_View_InfoDisplay::initStateText("Ann 'X' */\nY"),
              "\n/*@meta\nAuthor:\n'Ann  X  * / Y'\n*/\n#cm=main\nCcOp=100.00\n \n");

    // The actions, by their full ids; the confirming one does nothing on Cancel.
    View_ButtonAction* now = d->findAction("InfoDisplay:init plugin state");
    View_ButtonAction* confirm = d->findAction("InfoDisplay:init plugin state confirm");
    ASSERT_NE(now, nullptr);
    ASSERT_NE(confirm, nullptr);
    // The answer is set before the action runs, because the alert is answered as soon as it opens.
    // The number of states then tells whether the reset ran: it stays at 1 after Cancel and goes
    // to 2 after OK.
    b.alerts.answer("Cancel");
    confirm->executeAction(nullptr);
    EXPECT_EQ(b.vi.states.size(), 1u);
    b.alerts.answer("OK");
    confirm->executeAction(nullptr);
    EXPECT_EQ(b.vi.states.size(), 2u);
    // The plain action asks nothing and adds the third state at once.
    now->executeAction(nullptr);
    EXPECT_EQ(b.vi.states.size(), 3u);
}

TEST(InfoDisplay, Golden) {
    Quiet quiet;
    InfoBench b;
    b.root->setColour(b.vm.findColour("grey40"), 0);
    auto* d = b.display({10, 10, 200, 40});
    d->setColour(b.vm.findColour("grey20"), 0);
    d->setColour(b.vm.findColour("greyA0"), 1);
    d->setColour(b.vm.findColour("orange"), 2);
    auto job = std::make_shared<Job>();
    job->percent = 42.4f;
    job->title = "Factory Library";
    job->steps = 3;
    job->step = 2;
    // As in the job test, the message needs the address of a pointer to the base type.
    std::shared_ptr<OX_DisplayInfo::Progress> shared = job;
    d->receive(nullptr, OX_View_InfoDisplay::kMsgProgress, 0, &shared);
    // The tick lets the display take up the job before it is drawn.
    b.tick();
    b.vm.context.clearSurface();
    b.vm.drawRegion(b.root->getRect());
    // The row length is passed beside the width, since a row in memory may be longer than the
    // picture.
    const velorin::test::SurfaceView s{reinterpret_cast<const uint8_t*>(b.vm.context.getPixels()),
                                       b.vm.context.getWidth(), b.vm.context.getHeight(),
                                       b.vm.context.getRowLength()};
    EXPECT_TRUE(velorin::test::matchesGolden(s, "view/controls/info_display.png"));
}

// A value's module and parameter are named in words (the engine's names run
// together), on two lines that do not overlap at any size of the box.
TEST(InfoDisplay, NamesModuleAndParameterInWordsOnLinesThatDoNotOverlap) {
    Quiet quiet;
    // A space goes in where a small letter meets a capital or a letter meets a digit. In a run of
    // capitals the last one starts the next word, so "ADSRMode" gives "ADSR Mode", but a single
    // capital in front stays, as in "MMap2". Names that already have a space, dash or slash are
    // kept.
    const struct {
        const char* engine;
        const char* shown;
    } names[] = {
        {"FreqModDepth1", "Freq Mod Depth 1"}, {"Oscillator1", "Oscillator 1"}, {"LFO1", "LFO 1"},
        {"ADSRMode", "ADSR Mode"},             {"MMap2", "MMap 2"},             {"Fall-Rise", "Fall-Rise"},
        {"Main Output", "Main Output"},        {"Pan/Mod", "Pan/Mod"},          {"", ""},
    };
    for (const auto& n : names) EXPECT_EQ(OX_View_InfoDisplay::readableName(n.engine), n.shown);

    // At font size 11 a line needs 13 pixels. The smallest box, 28 high, has room for two such
    // lines, 26 pixels, so they have to move closer together but must not overlap. Half a pixel
    // past the lower edge is allowed.
    for (const float h : {28.0f, 32.0f, 40.0f}) {
        float top = 0, bottom = 0;
        OX_View_InfoDisplay::statusLines(6, h, 11, 0.26f, 0.5f, &top, &bottom);
        EXPECT_GE(bottom - top, 13.0f) << h;
        EXPECT_GE(top, 6.0f) << h;
        EXPECT_LE(bottom + 13.0f, 6.0f + h + 0.5f) << h;
    }

    InfoBench b;
    auto* d = b.display({10, 6, 260, 32});
    d->setProperty("FontSize", 0, "11");
    b.tick(10);
    OX_ViewStatusInfo* s = b.vm.getStatusInfo(0);
    // The helper status() leaves the owner empty, so the record is filled by hand here: the owner
    // gives the first line, the label the second.
    s->owner = b.vi.getModuleInfo(b.vi.filter);
    s->setLabel(b.vi.param(b.vi.freqMod)->longName);
    s->setValueTextString("40.00 %");
    b.vm.setStatusInfoState(0, 1);
    const auto drawn = b.paint(d);
    // Module, parameter and value are drawn as three separate texts, in that order.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].text, "Filter 1");
    EXPECT_EQ(drawn[1].text, "Freq Mod Depth 1");
    EXPECT_EQ(drawn[2].text, "40.00 %");
    EXPECT_GE(drawn[1].rect.y - drawn[0].rect.y, 13.0f) << "the second line clears the first";
}

// The preset name is marked while the patch differs from the preset: an
// edit of a parameter of the sound marks it, one of the core's settings does
// not, and a new preset name (a load or a save) clears it.
TEST(InfoDisplay, MarksThePresetNameWhileThePatchDiffersFromIt) {
    Quiet quiet;
    InfoBench b;
    auto* d = b.display();
    b.tick(10);
    b.infoText(d, "Warm Pad");
    // Long enough to end the hold-off after the name, so that nothing but the edits below decides
    // what is drawn.
    b.tick(20);
    EXPECT_EQ(b.shown(d), "Warm Pad");

    // Makes an edit as a control would: the undo record is created before the value changes, so it
    // can hold the old one, and is committed after. The tick gives the view manager the chance to
    // act on it.
    const auto edit = [&](int32_t id, float value) {
        b.vm.addUndo(new OX_ViewControl_ParameterUndo(&b.vm, "Change Parameter", b.vi.param(id), nullptr));
        const float v = value;
        b.vi.view_setParameter(id, &v);
        b.vm.commitUndo();
        b.tick();
    };
    edit(b.vi.pages, 1);  // a core setting
    EXPECT_FALSE(b.vm.isPatchEdited());
    // Writes the value the parameter already has. The undo record alone must not count as an edit.
    edit(b.vi.level, b.vi.values[static_cast<size_t>(b.vi.level)]);  // no change
    EXPECT_FALSE(b.vm.isPatchEdited());
    edit(b.vi.level, 77);
    EXPECT_TRUE(b.vm.isPatchEdited());
    // Outlasts the 100 ticks of a status record, so the preset name is on show again, now with its
    // mark.
    b.tick(200);
    EXPECT_EQ(b.shown(d), "Warm Pad *");

    b.infoText(d, "Warm Pad");  // saved (or loaded again)
    EXPECT_FALSE(b.vm.isPatchEdited());
    EXPECT_EQ(b.shown(d), "Warm Pad");
}
