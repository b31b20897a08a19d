// The product's own editor skin, opened through the plug-in's test hook from
// a machine data folder laid out as the installer lays it out: its size and
// look, that every name it binds resolves in this engine, a knob edit and
// its undo as the host sees them, the scope following a note, a step edit
// reaching the sound, the MIDI overlays and the script surviving its writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "GoldenImage.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "TestEnv.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/cairo/PngCodec.h"
#include "OX_View/Controls/skinedit/OX_View_Palette.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/editor/UNO_ToolCode.h"

// Named, not anonymous: the test program is built in unity batches.
namespace clap_skin_test {

namespace {

namespace fs = boost::filesystem;
using clap_test::MachineFolder;
using clap_test::Rig;
using clap_test::activate;
using clap_test::heldNote;

constexpr double kTick = 1.0 / 60.0;

// One instance with its headless editor open on the skin.
struct SkinEditor {
    explicit SkinEditor(double scale = 1.0, const std::function<void(Rig&)>& beforeOpen = {}) : scale(scale) {
        rig = std::make_unique<Rig>();
        if (!rig->plugin) return;
        if (beforeOpen) beforeOpen(*rig);
        editor = rig->ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        p = rig->host->plugin();
        opened = editor && editor->open(p, scale, &width, &height);
        // The first tick paints the whole editor.
        if (opened) advance(0.4);
    }
    ~SkinEditor() { rig.reset(); }

    void advance(double seconds) {
        for (double left = seconds; left > 1e-9; left -= kTick) {
            editor->advance(p, std::min(left, kTick));
            rig->host->pumpOnce();
        }
    }
    OX_X11ViewMan* vm() const { return rig->plugin->getEditorViewMan(); }
    OX_ViewControl* control(const char* name) const {
        return dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm()->getRootControl(), name));
    }
    // The centre of a control in surface pixels.
    std::pair<double, double> centre(const char* name) const {
        const OX_Rect& r = *control(name)->getRect();
        return {(r.x + r.w / 2) * scale, (r.y + r.h / 2) * scale};
    }
    void click(const char* name) {
        const auto [x, y] = centre(name);
        editor->mouse(p, VELORIN_TEST_EDITOR_PRESS, x, y, 1, 0);
        editor->mouse(p, VELORIN_TEST_EDITOR_RELEASE, x, y, 1, 0);
        advance(2 * kTick);
    }
    platform::cairo::RGBAImage picture() const {
        const std::string png = velorin::test::makeTempDir("skin-png") + "/editor.png";
        platform::cairo::RGBAImage image;
        EXPECT_TRUE(editor->write_png(p, png.c_str()));
        EXPECT_TRUE(platform::cairo::readPngFile(png, image));
        return image;
    }
    int32_t parameter(const char* module, const char* name) const {
        return rig->engine().findParameterIndex(module, name);
    }
    float value(int32_t index) const { return rig->engine().getParameterValue(index, false); }
    // The parameter values the instance sent the host at one flush.
    std::vector<std::string> flush() {
        rig->host->flushParams(claphost::EventList());
        std::vector<std::string> events;
        const claphost::OutputEvents& out = rig->host->outputEvents();
        for (uint32_t i = 0; i < out.size(); ++i) {
            const clap_event_header_t* e = out.get(i);
            if (e->type != CLAP_EVENT_PARAM_VALUE) continue;
            const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
            events.push_back(std::to_string(v->param_id) + " " + std::to_string(v->value));
        }
        return events;
    }

    double scale;
    std::unique_ptr<Rig> rig;
    const velorin_test_editor_t* editor = nullptr;
    const clap_plugin_t* p = nullptr;
    bool opened = false;
    uint32_t width = 0, height = 0;
};

// Standard output and error go to a file while alive: the view's messages
// about names it cannot resolve are written to one or the other.
class OutputCapture {
public:
    OutputCapture() : path(velorin::test::makeTempDir("skin-log") + "/output.txt") {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut = ::dup(STDOUT_FILENO);
        savedErr = ::dup(STDERR_FILENO);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~OutputCapture() { restore(); }
    std::string text() {
        restore();
        return velorin::test::readFile(path);
    }

private:
    void restore() {
        if (savedOut < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut, STDOUT_FILENO);
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedOut);
        ::close(savedErr);
        savedOut = savedErr = -1;
    }
    std::string path;
    int savedOut = -1, savedErr = -1;
};

// The first control line of the skin names the pane that sizes the editor.
std::pair<float, float> scriptSize(const std::string& script) {
    const size_t at = script.find("CONTROL type='Pane' name='Main' bounds='");
    float x = 0, y = 0, w = 0, h = 0;
    if (at != std::string::npos)
        std::sscanf(script.c_str() + at, "CONTROL type='Pane' name='Main' bounds='%f %f %f %f'", &x, &y, &w, &h);
    return {w, h};
}

// Log texts of names a script could not resolve.
constexpr const char* kUnresolved[] = {
    "no target",              // a module or parameter this engine lacks
    "wrong parameter type",   // a port bound to a parameter of another kind
    "wrong port",             // a port the control lacks
    "unknown control type",   // a control type the registrar lacks
    "not found",              // a colour or graphic
    "Font unavailable",       // a face the fonts folder lacks
    "CONSISTENCY ERROR",      // a parent that does not exist
    "WOOOPS",                 // a button's pane or master that does not exist
    "Installation",           // no script, no locale
    "not in string table",    // a translated text the locale lacks
    "w/o UI Control",         // an automatable parameter the panel does not show
    "still no Wiresource",    // a selector value no output socket stands for
    "Crazy Bounds",           // a control off the whole-point grid
};

TEST(ClapSkin, OpensAtItsSizeFindsEverythingItNamesAndMatchesItsPictures) {
    MachineFolder machine;
    const auto [w, h] = scriptSize(velorin::test::readFile(machine.script()));
    ASSERT_GT(w, 1000.0f);
    struct Case {
        double scale;
        const char* golden;
    };
    for (const Case& c : {Case{1.0, "editor/skin_1x.png"}, Case{1.5, "editor/skin_1_5x.png"}}) {
        OutputCapture output;
        SkinEditor ed(c.scale);
        ASSERT_TRUE(ed.opened);
        EXPECT_EQ(ed.width, static_cast<uint32_t>(std::ceil(w * c.scale)));
        EXPECT_EQ(ed.height, static_cast<uint32_t>(std::ceil(h * c.scale)));
        // The preferences pane reads its script into the running editor.
        EXPECT_TRUE(ed.vm()->showPreferencesPane());
        ed.control("preferencesPane")->setShown(false, OX_ViewControl::kAllLayers, false);
        ed.advance(2 * kTick);
        const std::string log = output.text();
        ASSERT_NE(log.find("guiBounds"), std::string::npos) << "the view's messages were not caught";
        for (const char* text : kUnresolved) EXPECT_EQ(log.find(text), std::string::npos) << text;

        platform::cairo::RGBAImage image = ed.picture();
        platform::cairo::premultiplyPixels(image.pixels.data(), image.pixels.size() / 4);
        EXPECT_TRUE(velorin::test::matchesGolden({image.pixels.data(), image.width, image.height, image.width},
                                                 c.golden, 1))
            << "scale " << c.scale;
    }
}

// The relative luminance of a colour and the contrast of two.
double luminance(const OX_Colour& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}
double contrast(const OX_Colour& a, const OX_Colour& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ClapSkin, EveryTextIsLargeEnoughAndStandsOutFromWhatLiesBelowIt) {
    MachineFolder machine;
    // Text sizes, in points (pixels at scale 1): labels, menus, readouts and
    // the palette's rows.
    const std::string script = velorin::test::readFile(machine.script());
    for (const char* key : {"name='FontSize' id='0' value='", "name='Label Font Size' id='0' value='",
                            "name='Heading Font Size' id='0' value='", "name='Menu Font Size' id='0' value='",
                            "name='Integer Font Size' id='0' value='"})
        for (size_t at = script.find(key); at != std::string::npos; at = script.find(key, at + 1)) {
            const size_t line = script.rfind('\n', at) + 1;
            EXPECT_GE(std::atof(script.c_str() + at + std::strlen(key)), 9.0)
                << script.substr(line, script.find('\n', at) - line);
        }

    SkinEditor ed;
    ASSERT_TRUE(ed.opened);
    std::vector<OX_ViewControl*> order;  // the drawing order
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) { order.push_back(c); });
    const auto opaque = [](OX_Colour* c) { return c && c->alpha >= 1.0f; };
    const auto typeOf = [](OX_ViewControl* c) { return std::string(c->getTypeName() ? c->getTypeName() : ""); };
    // What fills its rectangle with its first colour.
    const auto fills = [&](OX_ViewControl* c) {
        const std::string type = typeOf(c);
        return (type == "Pane" || type == "Button On-Off" || type == "Display" || type == "Label" ||
                type == "PresetSaver") &&
               opaque(c->getColour(0));
    };
    int checked = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        OX_ViewControl* text = order[i];
        const std::string type = typeOf(text);
        const int32_t slot = type == "Label" ? 1 : (type == "Display" || type == "InfoDisplay") ? 2 : -1;
        // The overlays lay their rows out when they open: the panel as it
        // opens is what is checked.
        if (slot < 0 || !opaque(text->getColour(slot)) || !text->isShown(true)) continue;
        const OX_Rect& r = *text->getRect();
        const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
        // The last filled control below the text's centre, the text's own
        // face included; a button's text also on its lit face.
        std::vector<OX_Colour*> below;
        for (size_t j = i + 1; j-- > 0;) {
            OX_ViewControl* c = order[j];
            const OX_Rect& b = *c->getRect();
            if (cx < b.x || cy < b.y || cx >= b.x + b.w || cy >= b.y + b.h || !fills(c) || !c->isShown(true))
                continue;
            below.push_back(c->getColour(0));
            if (typeOf(c) == "Button On-Off" && opaque(c->getColour(3)))
                below.push_back(c->getColour(3));
            break;
        }
        ASSERT_FALSE(below.empty()) << text->getName() << " lies on nothing";
        for (OX_Colour* face : below)
            EXPECT_GE(contrast(*text->getColour(slot), *face), 4.5) << text->getName();
        ++checked;
    }
    EXPECT_GT(checked, 500);
}

TEST(ClapSkin, AKnobDragReachesTheHostAndCtrlZTakesItBack) {
    MachineFolder machine;
    SkinEditor ed(1.5);
    ASSERT_TRUE(ed.opened);
    const int32_t cutoff = ed.parameter("Filt1", "Cutoff");
    ASSERT_GE(cutoff, 0);
    const float before = ed.value(cutoff);
    const std::string id = std::to_string(ed.rig->engine().getParamInfo(cutoff, false)->automationIndex) + " ";
    ed.flush();

    const auto [x, y] = ed.centre("Filt1Cutoff");
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, x, y, 1, 0);
    for (int step = 1; step <= 6; ++step) {
        ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, x, y - 8.0 * step, 1, 0);
        ed.advance(kTick);
    }
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, x, y - 48.0, 1, 0);
    ed.advance(2 * kTick);
    // The host hears of the edit at its next flush, which also applies it.
    std::vector<std::string> sent = ed.flush();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().rfind(id, 0), 0u) << sent.back();
    const float dragged = ed.value(cutoff);
    EXPECT_GT(dragged, before) << "an upward drag raises the cutoff";
    EXPECT_NEAR(std::stod(sent.back().substr(id.size())), dragged, 1e-3);

    // Ctrl is the Command key of the editor's shortcuts.
    EXPECT_TRUE(ed.editor->key(ed.p, 'z', 2));
    ed.advance(2 * kTick);
    sent = ed.flush();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().rfind(id, 0), 0u) << sent.back();
    EXPECT_NEAR(std::stod(sent.back().substr(id.size())), before, 1e-3);
    EXPECT_FLOAT_EQ(ed.value(cutoff), before);
}

// A pointer gesture from the centre of one control to another, in steps.
void dragBetween(SkinEditor& ed, const char* from, const char* to, uint32_t modifiers = 0) {
    const auto [x0, y0] = ed.centre(from);
    const auto [x1, y1] = ed.centre(to);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, x0, y0, 1, modifiers);
    for (int step = 1; step <= 8; ++step) {
        ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, x0 + (x1 - x0) * step / 8, y0 + (y1 - y0) * step / 8, 1,
                         modifiers);
        ed.advance(kTick);
    }
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, x1, y1, 1, modifiers);
    ed.advance(2 * kTick);
}

// The value the host last received for a parameter at a flush, or none.
std::optional<double> sentValue(SkinEditor& ed, int32_t index) {
    const std::string id = std::to_string(ed.rig->engine().getParamInfo(index, false)->automationIndex) + " ";
    std::optional<double> found;
    for (const std::string& e : ed.flush())
        if (e.rfind(id, 0) == 0) found = std::stod(e.substr(id.size()));
    return found;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double d = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(double(a[i]) - b[i]));
    return d;
}

TEST(ClapSkin, EverySelectorValueOfTheFactoryPatchesHasItsCordDrawn) {
    // The default patch and each factory preset: every input socket whose
    // selector names a source is connected to the output socket of it.
    MachineFolder machine;
    std::vector<std::string> patches{""};
    for (boost::filesystem::directory_iterator it(VELORIN_PRESETS_STAGE), end; it != end; ++it)
        if (it->path().extension() == ".vxp") patches.push_back(it->path().string());
    ASSERT_GE(patches.size(), 13u);
    SkinEditor ed;
    ASSERT_TRUE(ed.opened);
    for (const std::string& patch : patches) {
        if (!patch.empty()) {
            ASSERT_TRUE(ed.rig->engine().loadPreset(patch.c_str())) << patch;
        }
        ed.advance(0.2);
        int32_t cords = 0;
        forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
            auto* in = dynamic_cast<OX_View_WireIn*>(c);
            if (!in || !in->isCordValue(in->getValueIndex())) return;
            ++cords;
            ASSERT_NE(in->getSource(), nullptr) << patch << ": " << in->getName();
            EXPECT_TRUE(in->getSource()->standsFor(in->getSourceNames()[size_t(in->getValueIndex() - in->getParamMinimum())].data()))
                << patch << ": " << in->getName();
        });
        EXPECT_GE(cords, 5) << patch;
    }
}

TEST(ClapSkin, ACordFromOsc1ToFilter2PatchesItAndComesBackWithTheState) {
    MachineFolder machine;
    // Filter 2 is heard on the right channel's second source in both.
    const auto hearFilter2 = [](Rig& rig) {
        activate(rig);
        Velorin_AudioMan& e = rig.engine();
        e.setParameterValue(e.findParameterIndex("Cordx", "Out2B"), false, 14.0f);  // "Lowpass2"
        e.setParameterValue(e.findParameterIndex("Filt2", "Cutoff"), false, 100.0f);
    };
    SkinEditor plain(1.0, hearFilter2), ed(1.0, hearFilter2);
    ASSERT_TRUE(plain.opened && ed.opened);
    const int32_t input = ed.parameter("Filt2", "FMSrc");
    ASSERT_GE(input, 0);
    ASSERT_EQ(ed.value(input), 0.0f);
    auto* socket = dynamic_cast<OX_View_WireIn*>(ed.control("Filt2FMSrc"));
    auto* osc1 = dynamic_cast<OX_View_WireOut*>(ed.control("Wire@Osc1"));
    ASSERT_TRUE(socket && osc1);
    ed.flush();

    dragBetween(ed, "Wire@Osc1", "Filt2FMSrc");
    const std::optional<double> sent = sentValue(ed, input);
    ASSERT_TRUE(sent.has_value()) << "the host heard nothing of the cord";
    EXPECT_EQ(*sent, 8.0) << "the selector names Osc1";
    EXPECT_EQ(ed.value(input), 8.0f);
    EXPECT_EQ(socket->getSource(), osc1) << "the cord is drawn from Osc1's socket";
    EXPECT_GE(ed.vm()->findOverlay(socket), 0) << "the cord is on the top layer";
    EXPECT_GT(largestDifference(heldNote(*plain.rig, 20), heldNote(*ed.rig, 20)), 1e-3)
        << "the patched filter changes nothing audible";

    // Dragging the cord's end off the socket removes it.
    const auto [sx, sy] = ed.centre("Filt2FMSrc");
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, sx, sy, 1, 0);
    for (int step = 1; step <= 6; ++step) {
        ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, sx + 6.0 * step, sy - 4.0 * step, 1, 0);
        ed.advance(kTick);
    }
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, sx + 36.0, sy - 24.0, 1, 0);
    ed.advance(2 * kTick);
    EXPECT_EQ(sentValue(ed, input), std::optional<double>(0.0));
    EXPECT_EQ(ed.value(input), 0.0f);
    EXPECT_EQ(socket->getSource(), nullptr);

    // The cord again, for the state.
    dragBetween(ed, "Wire@Osc1", "Filt2FMSrc");
    ASSERT_EQ(socket->getSource(), osc1);

    // The saved state opens with the same cords and the same picture.
    ed.flush();
    clap_test::MemoryOut saved;
    ASSERT_TRUE(ed.rig->ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(ed.p, &saved.stream));
    SkinEditor loaded(1.0, [&](Rig& rig) {
        clap_test::MemoryIn in;
        in.data = saved.data;
        ASSERT_TRUE(rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(rig.host->plugin(), &in.stream));
    });
    ASSERT_TRUE(loaded.opened);
    loaded.advance(0.3);
    auto* again = dynamic_cast<OX_View_WireIn*>(loaded.control("Filt2FMSrc"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getSource(), loaded.control("Wire@Osc1"));
    EXPECT_STREQ(again->getCordId(), socket->getCordId());
}

// The bytes of a control's rectangle in a straight R,G,B,A picture.
std::vector<uint8_t> region(const platform::cairo::RGBAImage& image, const OX_Rect& r, double scale) {
    std::vector<uint8_t> out;
    for (int32_t y = static_cast<int32_t>(r.y * scale); y < static_cast<int32_t>((r.y + r.h) * scale); ++y)
        for (int32_t x = static_cast<int32_t>(r.x * scale); x < static_cast<int32_t>((r.x + r.w) * scale); ++x)
            for (int32_t c = 0; c < 4; ++c) out.push_back(image.pixels[(static_cast<size_t>(y) * image.width + x) * 4 + c]);
    return out;
}

TEST(ClapSkin, APlayedNoteMovesTheScopeWithinAFewTicks) {
    MachineFolder machine;
    SkinEditor ed(1.0, [](Rig& rig) {
        ASSERT_TRUE(rig.host->activate(48000, 1, 256));
        rig.host->setBuffers(2, 0, 256);
    });
    ASSERT_TRUE(ed.opened);
    const OX_Rect scope = *ed.control("Scope")->getRect();
    const std::vector<uint8_t> silent = region(ed.picture(), scope, 1.0);

    claphost::EventList note;
    note.addNote(CLAP_EVENT_NOTE_ON, 0, 0, 48, 1.0);
    ed.rig->host->process(256, note);
    claphost::EventList none;
    int ticks = 0;
    bool moved = false;
    for (; ticks < 6 && !moved; ++ticks) {
        // About one tick of audio per tick of the view.
        for (int b = 0; b < 3; ++b) ed.rig->host->process(256, none);
        ed.advance(kTick);
        moved = region(ed.picture(), scope, 1.0) != silent;
    }
    EXPECT_TRUE(moved) << "the scope still shows silence after " << ticks << " ticks";
}

// The first oscillator's frequency follows the first mod mapper: the host
// sets the source and the depth with the first block, as it plays a note.
struct MappedNote {
    clap_id source = 0, depth = 0;
    double mapper = -1;

    explicit MappedNote(Rig& rig) {
        Velorin_AudioMan& engine = rig.engine();
        source = static_cast<clap_id>(engine.getParamInfo(engine.findParameterIndex("Osc1", "FMSrc"), false)->automationIndex);
        depth = static_cast<clap_id>(engine.getParamInfo(engine.findParameterIndex("Osc1", "FMDpt"), false)->automationIndex);
        const auto* params = rig.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
        clap_param_info_t info{};
        for (uint32_t i = 0; params && i < params->count(rig.host->plugin()); ++i) {
            if (!params->get_info(rig.host->plugin(), i, &info) || info.id != source) continue;
            for (double v = info.min_value; v <= info.max_value && mapper < 0; v += 1.0) {
                char text[64] = {};
                if (params->value_to_text(rig.host->plugin(), source, v, text, sizeof text) &&
                    std::string(text) == "Map1")
                    mapper = v;
            }
        }
    }
    // Renders the note for `blocks` blocks and answers the left channel.
    std::vector<float> play(Rig& rig, int blocks) const {
        std::vector<float> left;
        claphost::EventList first;
        first.addParamValue(0, source, mapper);
        first.addParamValue(0, depth, 100.0);
        first.addNote(CLAP_EVENT_NOTE_ON, 0, 0, 48, 1.0);
        claphost::EventList none;
        for (int b = 0; b < blocks; ++b) {
            rig.host->process(256, b == 0 ? first : none);
            left.insert(left.end(), rig.host->output(0), rig.host->output(0) + 256);
        }
        return left;
    }
};

TEST(ClapSkin, AStepEditOnTheFirstModMapperChangesTheSound) {
    MachineFolder machine;
    const auto activate = [](Rig& rig) {
        ASSERT_TRUE(rig.host->activate(48000, 1, 256));
        rig.host->setBuffers(2, 0, 256);
    };
    SkinEditor plain(1.0, activate), again(1.0, activate), edited(1.0, activate);
    ASSERT_TRUE(plain.opened && again.opened && edited.opened);
    const MappedNote note(*edited.rig);
    ASSERT_GE(note.mapper, 0.0) << "no source value names the first mod mapper";

    // The step row's menu fills it with a ramp.
    const auto [x, y] = edited.centre("MMap1Steps");
    ASSERT_TRUE(edited.editor->answer(edited.p, VELORIN_TEST_EDITOR_MENU, "Shapes/Ramp"));
    edited.editor->mouse(edited.p, VELORIN_TEST_EDITOR_PRESS, x, y, 2, 0);
    edited.editor->mouse(edited.p, VELORIN_TEST_EDITOR_RELEASE, x, y, 2, 0);
    edited.advance(2 * kTick);
    edited.flush();
    const int32_t steps = edited.parameter("MMap1", "Stps");
    const auto* row = static_cast<const float*>(edited.rig->engine().getParameterValueComplex(steps));
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row[0], -1.0f) << "the ramp starts at the bottom";

    const std::vector<float> a = note.play(*plain.rig, 40), b = note.play(*again.rig, 40),
                             c = note.play(*edited.rig, 40);
    ASSERT_EQ(a, b) << "two unedited instances play alike";
    double difference = 0.0;
    for (size_t i = 0; i < a.size(); ++i) difference = std::max(difference, std::fabs(double(a[i]) - c[i]));
    EXPECT_GT(difference, 0.01) << "the edited steps changed nothing audible";
}

// The sequencer's step values are no host parameters: an edit reaches the
// host as a state change, and the state it saves then holds the steps.
TEST(ClapSkin, ASequencerStepPaintedOnItsFaderRowIsSavedByTheHost) {
    MachineFolder machine;
    SkinEditor ed;
    ASSERT_TRUE(ed.opened);
    const int32_t first = ed.parameter("Seq1", "V3_1"), second = ed.parameter("Seq1", "V3_2"),
                  third = ed.parameter("Seq1", "V3_3");
    ASSERT_GE(first, 0);
    ASSERT_EQ(ed.value(first), 0.0f);
    ASSERT_EQ(ed.value(third), 0.0f);
    ed.flush();
    ed.advance(0.2);
    const int32_t dirtyBefore = ed.rig->host->markDirty.load();
    const platform::cairo::RGBAImage plain = ed.picture();

    // Press high on the first step, drag across the second at a quarter of
    // the height, let go there: two steps set, the third untouched.
    const OX_Rect r = *ed.control("Seq1Snap3")->getRect();
    const double cell = r.w / 16.0;
    const double x1 = r.x + cell * 0.5, x2 = r.x + cell * 1.5, top = r.y + r.h * 0.1, low = r.y + r.h * 0.25;
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, x1, top, 1, 0);
    ed.advance(kTick);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, x2, low, 1, 0);
    ed.advance(kTick);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, x2, low, 1, 0);
    ed.advance(2 * kTick);
    EXPECT_TRUE(ed.flush().empty()) << "the steps are no host parameters";
    EXPECT_GT(ed.value(first), 60.0f);
    EXPECT_GT(ed.value(second), 20.0f);
    EXPECT_LT(ed.value(second), ed.value(first));
    EXPECT_EQ(ed.value(third), 0.0f);
    // The instance tells the host at its next idle tick, which the host's
    // timer runs.
    EXPECT_TRUE(ed.rig->host->pumpUntil([&] { return ed.rig->host->markDirty.load() > dirtyBefore; }, 20.0))
        << "the host was not told its state changed";
    EXPECT_NE(region(ed.picture(), r, 1.0), region(plain, r, 1.0)) << "the painted steps show no bars";

    // The state the host saves now brings the steps back.
    clap_test::MemoryOut saved;
    ASSERT_TRUE(ed.rig->ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(ed.p, &saved.stream));
    Rig loaded;
    clap_test::MemoryIn in;
    in.data = saved.data;
    ASSERT_TRUE(loaded.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(loaded.host->plugin(), &in.stream));
    EXPECT_FLOAT_EQ(loaded.engine().getParameterValue(first, false), ed.value(first));
    EXPECT_FLOAT_EQ(loaded.engine().getParameterValue(second, false), ed.value(second));
    EXPECT_EQ(loaded.engine().getParameterValue(third, false), 0.0f);
}

TEST(ClapSkin, TheMidiOverlaysHideThePresetOverlayAndGiveItBack) {
    MachineFolder machine;
    SkinEditor ed;
    ASSERT_TRUE(ed.opened);
    OX_ViewControl* presets = ed.control("PresetBrowserOVL");
    OX_ViewControl* midi = ed.control("MidiOVL");
    OX_ViewControl* table = ed.control("MidiAssignMenu");
    OX_ViewControl* learn = ed.control("MidiLearnPane");
    ASSERT_TRUE(presets && midi && table && learn);
    for (const char* n : {"PresetBrowserOVL", "TagPane", "GeneralLinkOVL", "MidiOVL", "MidiLearnPane"})
        EXPECT_FALSE(ed.control(n)->isShown(true)) << n << " starts hidden";

    presets->setShown(true, OX_ViewControl::kAllLayers, false);
    ed.click("MidiButton");
    EXPECT_TRUE(midi->isShown(true));
    EXPECT_TRUE(table->isShown(true));
    EXPECT_FALSE(presets->isShown(true)) << "the table hides the preset overlay";
    ed.click("MidiButton");
    EXPECT_FALSE(midi->isShown(true));
    EXPECT_TRUE(presets->isShown(true)) << "and gives it back when it closes";

    ed.click("LearnButton");
    EXPECT_TRUE(learn->isShown(true));
    EXPECT_FALSE(presets->isShown(true));
    ed.click("LearnButton");
    EXPECT_FALSE(learn->isShown(true));
    EXPECT_TRUE(presets->isShown(true));
}

TEST(ClapSkin, TheScriptReadsAndWritesBackByteForByte) {
    // The skin editor's start: the installed main script read as editable,
    // then saved as the user's copy (in a user folder of its own: later
    // editors in the process would load that copy instead of their script).
    const auto editAndSave = [](const std::string& script) {
        MachineFolder machine(script);
        clap_test::FreshUser user("skin-user");
        SkinEditor ed(1.0, [](Rig& rig) { rig.engine().setPreferenceValue(0, 1); });
        EXPECT_TRUE(ed.opened);
        if (!ed.opened) return std::string();
        EXPECT_TRUE(ed.vm()->saveSetup());
        EXPECT_EQ(velorin::test::readFile(machine.script()), script) << "the installed script is never written";
        return velorin::test::readFile(user.home + "/z-ka/Velorin/Scripts/Velorin.txt");
    };
    // The instance counter at the end only grows: the objects an editor
    // makes after reading the script take ids above the stored ones.
    const auto withoutCounter = [](const std::string& text) {
        const size_t at = text.rfind("\nV_PROPERTY name='ObjectInstance'");
        return at == std::string::npos ? text : text.substr(0, at) + text.substr(std::min(text.find('\n', at + 1), text.size()));
    };
    const auto sortedLines = [](const std::string& text) {
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const std::string skin = velorin::test::readFile(std::string(VELORIN_DATA_STAGE) + "/Scripts/Velorin.txt");
    const std::string first = editAndSave(skin);
    const std::string second = editAndSave(first);
    const std::string third = editAndSave(second);
    ASSERT_FALSE(first.empty());
    // The first save may order the product script's properties its own
    // way; from then on the user's copy reads and writes back byte for byte.
    EXPECT_TRUE(sortedLines(withoutCounter(first)) == sortedLines(withoutCounter(second)))
        << "the second save holds other lines than the first";
    EXPECT_TRUE(withoutCounter(second) == withoutCounter(third)) << "the third save differs from the second";
    for (const char* line : {"CONTROL type='Knob' name='Osc1Tune'",
                             "PARAMETER control='Osc1Tune' port='Knob Value' module='Osc1' parameter='Tune'",
                             "CONTROL type='DataGraph' name='Scope'", "COLOUR name='skAccent' rgba='e8943aff'"})
        EXPECT_NE(first.find(line), std::string::npos) << line;
}


// Wave files named like the curve editor's exports below the test's home
// and data folders (the one may hold the other).
std::set<fs::path> curveExports() {
    std::set<fs::path> found;
    for (const char* root : {std::getenv("HOME"), std::getenv("XDG_DATA_HOME")}) {
        if (!root || !fs::exists(root)) continue;
        for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
            if (it->path().filename().string().rfind("CurveWavetable ", 0) == 0 && it->path().extension() == ".wav")
                found.insert(fs::canonical(it->path()));
    }
    return found;
}

TEST(ClapSkin, TheCurvesButtonOpensTheCurveEditorWhoseDragAndExportWork) {
    clap_test::CurvesMachineFolder machine;
    SkinEditor ed;
    ASSERT_TRUE(ed.opened);
    OX_ViewControl* overlay = ed.control("SplineEditorOVL");
    auto* editor = dynamic_cast<OX_UnorderedSplineEditor*>(ed.control("CurveEditor"));
    ASSERT_TRUE(overlay && editor);
    EXPECT_FALSE(overlay->isShown(true)) << "the overlay starts hidden";
    // Its palette and zoom slider found the editor through the script.
    ASSERT_NE(editor->getPaletteControl(), nullptr);
    ASSERT_NE(editor->getRangeSlider(), nullptr);
    EXPECT_EQ(editor->getPaletteControl()->getName(), std::string("CurvePalette"));
    ed.click("CurvesButton");
    ASSERT_TRUE(overlay->isShown(true));
    // The skin's twelve shapes replaced the built-in ones.
    const std::vector<UnoSpline::Array>& shapes = editor->getShapesController().shapes();
    ASSERT_EQ(shapes.size(), 12u);
    EXPECT_EQ(shapes[7].pointsInUse(), 3) << "shape 8 falls in two steps";

    // The palette's entries fade in and slide to their places: the picture
    // shows them settled.
    ed.advance(1.0);
    platform::cairo::RGBAImage image = ed.picture();
    const OX_Rect& r = *overlay->getRect();
    std::vector<uint8_t> crop = region(image, r, ed.scale);
    platform::cairo::premultiplyPixels(crop.data(), crop.size() / 4);
    EXPECT_TRUE(velorin::test::matchesGolden(
        {crop.data(), static_cast<int32_t>(r.w), static_cast<int32_t>(r.h), static_cast<int32_t>(r.w)},
        "editor/curves_overlay.png", 1));

    // A drag on the curve's top point (x 0, y 1) pulls it down.
    const OX_Rect plot = editor->plotRect();
    const UnoSpline::Array before = editor->getEditCurve();
    ASSERT_EQ(before.points[1].XY.y, 1.0f);
    const double x = plot.x, y = plot.y;
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, x, y, 1, 0);
    for (int step = 1; step <= 4; ++step) {
        ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, x, y + plot.h / 16 * step, 1, 0);
        ed.advance(kTick);
    }
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, x, y + plot.h / 4, 1, 0);
    ed.advance(2 * kTick);
    const UnoSpline::Array& after = editor->getEditCurve();
    EXPECT_TRUE(OX_UnorderedSplineEditor::curvesDiffer(before, after));
    for (int32_t i = 0; i < after.pointsInUse(); ++i)
        EXPECT_FALSE(after.points[i].XY.x == 0.0f && after.points[i].XY.y == 1.0f) << "the top point moved";

    // The export from the curve's context menu lands in the product's
    // wavetable "Export" folder, and its alert is answered.
    const std::set<fs::path> exportsBefore = curveExports();
    ASSERT_TRUE(ed.editor->answer(ed.p, VELORIN_TEST_EDITOR_MENU, "ExportWav"));
    ASSERT_TRUE(ed.editor->answer(ed.p, VELORIN_TEST_EDITOR_ALERT, "OK"));
    const double mx = plot.x + plot.w * 0.6, my = plot.y + plot.h * 0.9;
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, mx, my, 2, 0);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, mx, my, 2, 0);
    ed.advance(2 * kTick);
    std::vector<fs::path> added;
    for (const fs::path& f : curveExports())
        if (!exportsBefore.count(f)) added.push_back(f);
    ASSERT_EQ(added.size(), 1u);
    const fs::path& file = added.front();
    EXPECT_EQ(file.parent_path().filename(), "Export");
    EXPECT_EQ(file.parent_path().parent_path().filename(), "Wavetables");
    EXPECT_EQ(file.parent_path().parent_path().parent_path().filename(), "Velorin");
    EXPECT_GT(fs::file_size(file), 827392u) << "101 frames of 2048 samples";
}

}  // namespace

// A skin's curve shape drawn with a zero-radius arc (a straight line by the
// SVG rules): the editor opens and paints, the curve editor opens with the
// skin's twelve shapes and takes the line as shape 1.
TEST(ClapSkin, ACurveShapeWithAZeroRadiusArcIsAStraightLine) {
    clap_test::CurvesMachineFolder machine;
    ASSERT_TRUE(velorin::test::writeFile(
        machine.product + "/Images/Curve_Shape1.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>\n"
        "<path id='Shape' fill='none' stroke='#000000' stroke-width='2' d='M 20 6 A 0 3 0 0 1 20 14'/>\n</svg>\n"));
    OutputCapture output;
    SkinEditor ed;
    ASSERT_TRUE(ed.opened);
    ed.click("CurvesButton");
    auto* editor = dynamic_cast<OX_UnorderedSplineEditor*>(ed.control("CurveEditor"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(ed.control("SplineEditorOVL")->isShown(true));
    const std::vector<UnoSpline::Array>& shapes = editor->getShapesController().shapes();
    ASSERT_EQ(shapes.size(), 12u);
    // The line, fitted to the unit square: a vertical stroke from top to bottom.
    const UnoSpline::Array& line = shapes[0];
    ASSERT_EQ(line.pointsInUse(), 2);
    EXPECT_EQ(line.points[0].XY.x, line.points[1].XY.x);
    EXPECT_EQ(line.points[0].XY.y, 1.0f);
    EXPECT_EQ(line.points[1].XY.y, 0.0f);
    EXPECT_EQ(output.text().find("SVG not read"), std::string::npos);

    // With the shapes shown, the palette paints shape 1's icon: a vertical stroke.
    editor->onPaletteEntryChosen(ToolCode::Shapes, 1, 0);
    ed.advance(2.0);  // the palette's entries glide to their places
    const platform::cairo::RGBAImage image = ed.picture();
    const OX_Rect& r = *ed.control("SplineEditorOVL")->getRect();
    std::vector<uint8_t> crop = region(image, r, ed.scale);
    platform::cairo::premultiplyPixels(crop.data(), crop.size() / 4);
    EXPECT_TRUE(velorin::test::matchesGolden(
        {crop.data(), static_cast<int32_t>(r.w), static_cast<int32_t>(r.h), static_cast<int32_t>(r.w)},
        "editor/curves_overlay_line_shape.png", 1));
}

}  // namespace clap_skin_test
