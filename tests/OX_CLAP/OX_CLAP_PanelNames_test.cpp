// The product panel's names and values as a player reads them: the header
// and the readout name a control by its panel's title and its caption while
// hosts keep the engine's names; switches read "Off"/"On"; the envelopes'
// TRIGGER offers what the panel shows; value menus are grey only where the
// value switches something off; no panel repeats a caption; the "?" menu
// opens the installed documentation.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/Controls/tables/OX_View_MidiAssignMenu.h"
#include "OX_View/OX_ViewMenu.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ProductEditor.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/displays/OX_View_Display.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "platform/os/Workspace.h"

namespace panel_names_test {
namespace {

using clap_test::kTick;
using clap_test::MachineFolder;
using Editor = clap_test::ProductEditor;

// Resting on a control, the header (status record) and the readout give
// the panel's title, the control's caption and the value's name.
TEST(ClapPanelNames, TheHeaderAndTheReadoutNameControlsAsThePanelDoes) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    const struct {
        const char* control;
        const char* title;
        const char* caption;
        const char* value;        // null: not checked
        const char* engineName;   // the host's and the patch file's name stays
    } cases[] = {
        {"Osc1TMode", "OSCILLATOR 1", "TUNE MODE", "Semitone", "TuneModus"},
        {"Osc1PDWv1", "OSCILLATOR 1", "WAVE 1", "Saw", "PDWave1"},
        {"CordxMap1", "OSCILLATOR 1", "TABLE", "Cosine", "TapTheMap1"},
        {"CordxFiltHP", "FILTER SETUP", "DC CUT", "50 Hz", "FilterHP"},
        {"ENV1Snappy", "ENVELOPE 1", "SNAP", "Off", "SnappyMode"},
        {"VCCDrft", "VOICES", "DRIFT", "On", "Drift"},
        {"Multi3Gain12", "MULTIPLES", "3A GAIN", nullptr, nullptr},
        {"Lag2Attack", "LAGS", "2 RISE", nullptr, nullptr},
        {"MMap1Num", "MOD MAP 1", "STEPS", "128", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        OX_ViewControl* control = ed.control(c.control);
        ASSERT_NE(control, nullptr);
        ed.hover("Wire@Osc1");
        ed.hover(c.control);
        const OX_ViewStatusInfo* status = ed.vm()->getStatusInfo(0);
        EXPECT_EQ(status->title, c.title);
        EXPECT_EQ(status->label, c.caption);
        if (c.value) {
            EXPECT_EQ(status->text, c.value);
            EXPECT_EQ(ed.vm()->getValueReadoutText(), c.value);
        }
        if (c.engineName) {
            EXPECT_STREQ(control->getParamInfo(0)->longName, c.engineName);
        }
    }
}

// TRIGGER offers the sources by the names of their panels and sockets; the
// sequencer's rows are its "1-4" and "5-8" outputs. The engine keeps its
// names (the patch and the trigger logic read them).
TEST(ClapPanelNames, TheEnvelopesTriggerNamesWhatThePanelShows) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    const int32_t trigger = ed.parameter("ENV2", "Trig");
    const struct {
        const char* entry;
        float value;
        const char* engineName;
    } cases[] = {{"SEQ 1-4", 4, "ModSeq1"}, {"SEQ 5-8", 5, "ModSeq2"}, {"LFO 2", 3, "LFO2"}, {"Gate", 0, "Gate"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_TRUE(ed.hook->answer(ed.p, VELORIN_TEST_EDITOR_MENU, c.entry));
        ed.click("ENV2Trig");
        ed.advance(0.5);
        ed.flush();
        EXPECT_EQ(ed.value(trigger), c.value);
        const OX_ValueString text =
            ed.vm()->getViewInterface()->valueToText(trigger, OX_ParamValue::fromFloat(c.value), 0);
        EXPECT_STREQ(text.value, c.engineName);
        ed.hover("ENV2Trig");
        EXPECT_EQ(ed.vm()->getStatusInfo(0)->text, c.entry);
    }
    // The engine's names are no entries of the menu.
    ASSERT_TRUE(ed.hook->answer(ed.p, VELORIN_TEST_EDITOR_MENU, "ModSeq1"));
    ed.click("ENV2Trig");
    ed.advance(0.5);
    ed.flush();
    EXPECT_EQ(ed.value(trigger), 0.0f);
}

// The value menus: drawn in the inactive colour only at a value named
// "off"; every value menu with such a value has it.
TEST(ClapPanelNames, ValueMenusAreGreyOnlyWhereTheValueSwitchesOff) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    OX_View_Interface* vi = ed.vm()->getViewInterface();
    int32_t menus = 0, greyed = 0;
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        const char* type = c->getTypeName();
        if (!type || std::strcmp(type, "Display") != 0 || c->getNumPorts() < 1 || !c->getParamInfo(0)) return;
        const OX_parameter* p = c->getParamInfo(0);
        if (p->baseKind() != ParamInfo::kInteger) return;
        ++menus;
        int32_t inactive = 0;
        OX_PropertyDescriptor d[64];
        const int32_t n = c->getPropertyDescriptors(d);
        for (int32_t i = 0; i < n; ++i)
            if (std::strcmp(d[i].name, "inactiveValue") == 0) inactive = *static_cast<int32_t*>(d[i].value);
        const OX_String32List names = OX_ValueToString::buildValueNameList(vi, *p, 0);
        const int32_t at = inactive - static_cast<int32_t>(p->minValue);
        const bool off = at >= 0 && at < static_cast<int32_t>(names.size()) && std::strcmp(names[at].data(), "off") == 0;
        bool anyOff = false;
        for (const auto& name : names) anyOff = anyOff || std::strcmp(name.data(), "off") == 0;
        const bool grey = c->getColour(3) != nullptr;
        greyed += grey;
        EXPECT_EQ(grey, off) << c->getName() << " is grey at " << (at >= 0 && at < int32_t(names.size()) ? names[at].data() : "?");
        EXPECT_EQ(grey, anyOff) << c->getName();
    });
    EXPECT_GT(menus, 40);
    EXPECT_EQ(greyed, 4) << "the four oscillators' FRACTAL";
}

// No two controls of one panel share a caption: the repeated modules of a
// panel (the four multiples, the two lags) are numbered.
TEST(ClapPanelNames, NoPanelRepeatsACaption) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    std::map<std::string, std::set<std::string>> seen;
    int32_t named = 0;
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        if (c->getCaption().empty() || c->isContainer()) return;
        ++named;
        const std::string panel = c->panelTitle();
        EXPECT_TRUE(seen[panel].insert(c->getCaption()).second) << panel << " / " << c->getCaption() << " twice";
    });
    EXPECT_GT(named, 400);
    EXPECT_EQ(seen["MULTIPLES"].count("4B GAIN"), 1u);
    EXPECT_EQ(seen["LAGS"].count("2B OUT"), 1u);
}

// The "?" menu opens the installed user guide and documentation folder
// and offers no web link; closed without a choice, the button is not lit.
// Whether `word` stands in `text` as a word of its own (not inside a longer
// name: "Env1" is not in "Env10").
bool hasWord(const std::string& text, const std::string& word) {
    const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || !alnum(text[at - 1]);
        const bool after = at + word.size() >= text.size() || !alnum(text[at + word.size()]);
        if (before && after) return true;
    }
    return false;
}

// Every menu of the panel's sockets and of one control of each kind, every
// refusal a socket can give, and the MIDI table's texts for every
// parameter it can learn are in the panel's words: no engine short name
// ("Env1" where the panel says "ENVELOPE 1 / OUT"), no "Module:Parameter",
// no command words of the engine ("MidiLearn", "Continuous7bit").
TEST(ClapPanelNames, MenusRefusalsAndTheMidiTableUseThePanelsNames) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    auto* menus = dynamic_cast<platform::x11::ScriptedMenuPresenter*>(ed.vm()->getMenuPresenter());
    ASSERT_NE(menus, nullptr);
    std::vector<std::pair<std::string, std::string>> texts;  // where, what
    std::set<std::string> forbiddenWords;

    std::vector<OX_View_WireIn*> inputs;
    std::vector<OX_View_WireOut*> outputs;
    std::map<std::string, OX_ViewControl*> oneOfEachKind;
    std::string captions;  // every caption and title the panel shows
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        captions += c->getCaption() + "\n";
        if (!c->isShown(true)) return;
        if (auto* in = dynamic_cast<OX_View_WireIn*>(c)) inputs.push_back(in);
        if (auto* out = dynamic_cast<OX_View_WireOut*>(c)) outputs.push_back(out);
        if (!c->getCaption().empty() && c->getNumPorts() > 0 && c->getParamInfo(0))
            oneOfEachKind.emplace(c->getTypeName(), c);
    });
    ASSERT_GT(inputs.size(), 50u);
    ASSERT_GE(oneOfEachKind.size(), 4u);

    for (OX_View_WireIn* in : inputs) {
        // The engine's names of what it takes that the panel shows by others.
        const auto& names = in->getSourceNames();
        for (size_t k = 0; k < names.size(); ++k) {
            const std::string name = names[k].data();
            if (name != "none" && in->panelSourceName(in->getParamMinimum() + static_cast<int32_t>(k)) != name)
                forbiddenWords.insert(name);
        }
        ed.click(in->getName(), 2);
        texts.emplace_back(std::string("menu of ") + in->getName(), menus->lastMenuText());
        for (OX_View_WireOut* out : outputs)
            if (!OX_Wires::accepts(in, out))
                texts.emplace_back(std::string("refusal of ") + in->getName(), OX_Wires::refusal(in, out));
        if (!in->isRemovable()) texts.emplace_back(std::string("kept cord of ") + in->getName(), in->keepsCordText());
    }
    // What a refusal says an input with a long list takes, by colour, is
    // what it takes: the outputs drawn in its colour, whole or half.
    for (OX_View_WireIn* in : inputs) {
        if (in->getSourceNames().size() <= 8) continue;
        const bool mod = in->getParamInfo(0)->flags & ParamInfo::kFlagModSource;
        for (OX_View_WireOut* out : outputs) {
            OX_Graphic* g = out->getGraphic(0);
            const std::string look = g && g->getName() ? g->getName() : "";
            const bool inColour = look == "SocketOutBoth" || look == (mod ? "SocketOutMod" : "SocketOutBus");
            EXPECT_EQ(OX_Wires::accepts(in, out), inColour) << in->getName() << " and " << out->getName() << " (" << look << ")";
        }
    }
    for (const auto& [kind, control] : oneOfEachKind) {
        ed.click(control->getName(), 2);
        texts.emplace_back("menu of a " + kind, menus->lastMenuText());
    }

    auto* table = dynamic_cast<OX_View_MidiAssignMenu*>(ed.control("MidiAssignMenu"));
    ASSERT_NE(table, nullptr);
    for (const ParamInfo* p : table->getLearnableParameters()) {
        MidiAssignEntry record{};
        record.parameter = p->ParamID;
        record.mode = 1;
        texts.emplace_back("MIDI table", table->parameterText(record));
    }

    std::vector<std::string> forbidden{"MidiLearn", "MidiUnLearn", "MouseWheel", "Continuous7bit", "Continuous14bit",
                                       "Encoder127", "Encoder64", "is not a modulation source", "audio signals"};
    OX_View_Interface* vi = ed.vm()->getViewInterface();
    for (int32_t m = 0; m < vi->getNumModules(); ++m)
        if (const OX_ModuleTableEntry* e = vi->getModuleInfo(m)) {
            forbidden.push_back(std::string(e->shortId, strnlen(e->shortId, sizeof e->shortId)) + ":");
            forbidden.push_back(std::string(e->longName, strnlen(e->longName, sizeof e->longName)) + ":");
        }
    // A name the panel itself writes ("CV1 IN") is the panel's word.
    for (auto w = forbiddenWords.begin(); w != forbiddenWords.end();)
        w = hasWord(captions, *w) ? forbiddenWords.erase(w) : std::next(w);
    EXPECT_TRUE(forbiddenWords.count("Env1")) << "the VCAs' list names ENVELOPE 1 so";
    for (const auto& [where, text] : texts) {
        for (const std::string& f : forbidden) EXPECT_EQ(text.find(f), std::string::npos) << where << ": " << text;
        for (const std::string& w : forbiddenWords) EXPECT_FALSE(hasWord(text, w)) << where << " says " << w << ": " << text;
    }
}

// Every value a value menu can show fits inside its box, at the size the
// panel draws it ("Map Quantise" in MOD MAP's MODE once ran over).
TEST(ClapPanelNames, EveryValueOfAValueMenuFitsItsBox) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    OX_Context* context = ed.vm()->getContext();
    ASSERT_NE(context, nullptr);
    int menus = 0;
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        auto* display = dynamic_cast<OX_View_Display*>(c);
        const OX_parameter* p = display && c->isShown(true) ? c->getParamInfo(0) : nullptr;
        if (!p || p->baseKind() != ParamInfo::kInteger || p->maxValue - p->minValue > 64) return;
        ++menus;
        const float before = display->getValue();
        context->saveState();
        context->setFontSize(9.0f);
        for (float v = p->minValue; v <= p->maxValue; v += 1.0f) {
            display->setParameterValue(0, &v);
            const std::string text = display->valueText();
            EXPECT_LE(context->getTextWidth(text) + 4.0f, c->getRect()->w) << c->getName() << ": " << text;
        }
        context->restoreState();
        display->setParameterValue(0, &before);
    });
    EXPECT_GT(menus, 20);
}

TEST(ClapHelpMenu, OpensTheInstalledDocumentationAndIsNotLeftLit) {
    MachineFolder machine;
    const boost::filesystem::path docs = boost::filesystem::path(machine.root) / "doc" / "z-ka" / "Velorin";
    boost::filesystem::create_directories(docs);
    for (const char* file : {"README.md", "Velorin user guide.md"})
        boost::filesystem::copy_file(boost::filesystem::path(VELORIN_DOCS_STAGE) / file, docs / file);
    std::vector<std::vector<std::string>> launched;
    setenv("DISPLAY", ":99", 1);
    platform::os::setLauncherForTesting([&launched](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    {
        Editor ed;
        ASSERT_TRUE(ed.opened);
        auto* help = dynamic_cast<OX_View_Button*>(ed.control("HelpButton"));
        ASSERT_NE(help, nullptr);
        ed.click("HelpButton");
        EXPECT_FALSE(help->isOn()) << "the button stays lit after its menu closed";
        for (const char* entry : {"User Guide", "Docs Folder"}) {
            ASSERT_TRUE(ed.hook->answer(ed.p, VELORIN_TEST_EDITOR_MENU, entry));
            ed.advance(0.5);
            ed.click("HelpButton");
            EXPECT_FALSE(help->isOn());
        }
        ASSERT_TRUE(ed.hook->answer(ed.p, VELORIN_TEST_EDITOR_MENU, "Website"));
        ed.advance(0.5);
        ed.click("HelpButton");
    }
    platform::os::setLauncherForTesting(nullptr);
    unsetenv("DISPLAY");
    ASSERT_EQ(launched.size(), 2u) << "a web link was offered";
    EXPECT_EQ(launched[0].back(), (docs / "Velorin user guide.md").string());
    EXPECT_EQ(launched[1].back(), docs.string());
}

}  // namespace
}  // namespace panel_names_test
