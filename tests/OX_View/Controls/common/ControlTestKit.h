#pragma once
// The shared bench of the control tests: a parameter table with one
// parameter of each shape the controls take (plain and curved floats, an
// integer list with value names, a meter, data blocks) and three modulation
// matrix slot modules "MM1".."MM3"; a view manager painting into a software
// surface with a scripted menu presenter; helpers to place controls, drive
// the mouse through the view manager, tick the view timer, capture the log,
// compare with golden images and write a panel as script text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "OX_View/InitTestKit.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/ViewTestKit.h"

namespace controltest {

using viewtest::Quiet;

// Modules: PCore 0, Osc1 1, MM1..MM3 2..4. Parameter ids are members.
class ControlInterface : public viewtest::TestViewInterface {
public:
    ControlInterface() {
        // Id 0 is taken by a core parameter: a Dest value of 0 means "free".
        addParameter(0, "Master", "Master", ParamInfo::kContinuous, 0, 1, 1);
        level = addParameter(1, "Level", "Level", ParamInfo::kContinuous, 0, 100, 50);
        curved = addParameter(1, "Cut", "Cutoff", ParamInfo::kContinuous, 0, 100, 25, 0.8f);
        wide = addParameter(1, "Wide", "Wide", ParamInfo::kContinuous, 0, 5000, 0);
        bipolar = addParameter(1, "Pitch", "Pitch", ParamInfo::kContinuous, -48, 48, 0);
        select = addParameter(1, "Src", "Source Select", ParamInfo::kInteger, 0, 3, 1);
        names[select] = {"none", "LFO1", "LFO2", "#hidden"};
        for (int32_t count : {4, 40, 41}) {
            const int32_t id = addParameter(1, ("L" + std::to_string(count)).c_str(), "List", ParamInfo::kInteger, 0,
                                            static_cast<float>(count - 1), 0);
            for (int32_t i = 0; i < count; ++i) names[id].push_back("v" + std::to_string(i));
            lists[count] = id;
        }
        for (int i = 0; i < 3; ++i)
            spare[i] = addParameter(1, ("F" + std::to_string(i)).c_str(), "Spare", ParamInfo::kContinuous, 0, 100, 0);
        meter = addParameter(1, "Mtr", "Meter", ParamInfo::kMeter, 0, 1, 0);
        block260 = addParameter(1, "Blk", "Block", 260, 0, 16, 0);
        block772 = addParameter(1, "Crv", "Curve Block", 772, 0, 64, 0);
        text1540 = addParameter(1, "Txt", "Text", 1540, 0, 64, 0);
        text16 = addParameter(1, "Nm", "Name", 1540, 0, 16, 0);
        for (const char* n : {"MetaA", "MetaD", "MetaU", "MetaCat", "MetaF", "MetaC"})
            meta.push_back(addParameter(0, n, n, 1540, 0, 1024, 0));
        for (int32_t id : {text1540, text16}) texts[id] = "";
        for (int32_t id : meta) texts[id] = "";
        for (int m = 1; m <= 3; ++m) {
            const std::string module = "MM" + std::to_string(m);
            const int32_t id = addModule(module.c_str(), ("Matrix " + std::to_string(m)).c_str());
            slotSource[m] = addParameter(id, "Source", "Source", ParamInfo::kInteger, 0, 8, 0);
            addParameter(id, "Via", "Via", ParamInfo::kInteger, 0, 8, 0);
            for (int d = 1; d <= 2; ++d) {
                for (const char* base : {"Dest", "Depth", "Curve", "Qntze", "Rect", "Slew", "SH"}) {
                    const std::string n = base + std::to_string(d);
                    const bool depth = std::strcmp(base, "Depth") == 0;
                    const int32_t p = addParameter(id, n.c_str(), n.c_str(),
                                                   depth ? ParamInfo::kContinuous : ParamInfo::kInteger,
                                                   depth ? -100.0f : 0.0f, depth ? 100.0f : 400.0f, 0);
                    slotParams[m][n] = p;
                }
            }
        }
        // Integers 0..max for bit groups.
        for (int32_t max : {1, 5, 7})
            bits[max] = addParameter(1, ("Bit" + std::to_string(max)).c_str(), "Bits", ParamInfo::kInteger, 0,
                                     static_cast<float>(max), 0);
        // A slot of the target form: target (module-parameter index), source,
        // depth, via source, via, then the next slot's target. Level and
        // Cutoff are modulation targets offered on page 0.
        const int32_t mx = addModule("MX1", "Matrix Targets");
        for (int32_t slot = 0; slot < 2; ++slot) {
            const std::string n = std::to_string(slot + 1);
            target[slot] = addParameter(mx, ("Tgt" + n).c_str(), ("Target " + n).c_str(), ParamInfo::kParamReference,
                                        -1, 4096, -1);
            param(target[slot])->flags |= 0x10000u;
            if (slot == 1) break;
            targetSource = addParameter(mx, "Src", "Source", ParamInfo::kInteger, 0, 4, 2);
            addParameter(mx, "Dpt", "Depth", ParamInfo::kContinuous, -1, 1, 0);
            targetVia = addParameter(mx, "ViaS", "Mod#1 Via Source", ParamInfo::kInteger, 0, 3, 1);
            addParameter(mx, "Via", "Via", ParamInfo::kContinuous, 0, 1, 0);
        }
        for (int32_t id : {level, curved}) param(id)->flags |= ParamInfo::kFlagModTarget;
        // A row of 16 step parameters, then a 392-byte data block (snap points).
        for (int32_t i = 0; i < 16; ++i)
            steps[i] = addParameter(1, ("St" + std::to_string(i + 1)).c_str(), "Step", ParamInfo::kContinuous, 0,
                                    100, 0);
        snapBlock = addParameter(1, "Snap", "Snap Points", 260, 0, 392, 0);
        blocks[snapBlock].assign(392, 0);
        modules[1].menuFlags = 0x100;
        // Level and note-state ports: a bipolar meter, a short data block,
        // the keyboard's note, velocity, quantiser mask and mode.
        meterBipolar = addParameter(1, "MtrB", "Meter Bipolar", ParamInfo::kMeter, -1, 1, 0);
        block8 = addParameter(1, "Blk8", "Short Block", 260, 0, 8, 0);
        noteKey = addParameter(1, "Key", "Internal Key", ParamInfo::kInteger, 0, 127, 0);
        noteVel = addParameter(1, "Vel", "Internal Velocity", ParamInfo::kInteger, 0, 127, 0);
        quantize = addParameter(1, "QBits", "Quantize Bits", ParamInfo::kInteger, 0, 4095, 0xFF5);
        playMode = addParameter(1, "PMode", "Parameter Mode", ParamInfo::kInteger, 0, 2, 0);
        // The theme and size the settings switch keeps with the instance.
        gfile = addParameter(0, "GFile", "GUI File", 1540, 0, 64, 0);
        texts[gfile] = "";
        for (const char* n : {"none", "Env1", "LFO1", "LFO2", "ModWhl"}) {
            std::array<char, 32> e{};
            std::strncpy(e.data(), n, e.size() - 1);
            modulators.push_back(e);
        }
        // Integers for layer switching: 2..5, a layer index (-1 = none
        // chosen) and a range too long to name every value.
        fromTwo = addParameter(1, "Two", "From Two", ParamInfo::kInteger, 2, 5, 2);
        layerIndex = addParameter(1, "LIdx", "Layer Index", ParamInfo::kInteger, -1, 7, -1);
        huge = addParameter(1, "Huge", "Huge Range", ParamInfo::kInteger, 0, 100000, 0);
        // The interface size the pane menu writes.
        gScale = addParameter(0, "GScale", "GUI Scale", ParamInfo::kInteger, -5, 10, 0);
        gScSet = addParameter(0, "GScSet", "GUI Scale Set", ParamInfo::kContinuous, 0, 1, 0);
        gscale = gScale;  // the settings switch and the pane menus share the one "GScale"
    }

    // Routes source `source` through destination `d` (1-based) of slot MM`m`.
    void route(int m, int d, int32_t source, int32_t target, float depth) {
        values[static_cast<size_t>(slotSource[m])] = static_cast<float>(source);
        values[static_cast<size_t>(slotParams[m]["Dest" + std::to_string(d)])] = static_cast<float>(target);
        values[static_cast<size_t>(slotParams[m]["Depth" + std::to_string(d)])] = depth;
    }
    int32_t slotParam(int m, const std::string& n) { return slotParams[m][n]; }

    const std::vector<std::array<char, 32>>& getModulatorNames() override { return modulators; }
    using TestViewInterface::getParameterValue;
    const void* getParameterValue(int32_t id) override {
        if (auto block = blocks.find(id); block != blocks.end()) return block->second.data();
        auto it = texts.find(id);
        if (it == texts.end()) return TestViewInterface::getParameterValue(id);
        // As the engine holds it: a block of the parameter's full size.
        std::vector<char>& block = storage[id];
        block.assign(static_cast<size_t>(params[static_cast<size_t>(id)].maxValue) + 1, 0);
        std::memcpy(block.data(), it->second.data(), std::min(it->second.size(), block.size() - 1));
        return block.data();
    }
    OX_ValueString valueToText(int32_t id, OX_ParamValue value, int32_t option) override {
        auto it = names.find(id);
        const auto i = static_cast<size_t>(value.asFloat() - params[static_cast<size_t>(id)].minValue);
        if (it == names.end() || i >= it->second.size()) return TestViewInterface::valueToText(id, value, option);
        OX_ValueString s;
        std::snprintf(s.value, sizeof s.value, "%s", it->second[i].c_str());
        return s;
    }

    // The view manager sizes its port table once: every parameter a test
    // binds is made here.
    int32_t level, curved, wide, bipolar, select, meter, block260, block772, text1540, text16;
    int32_t fromTwo, layerIndex, huge, gScale, gScSet;
    int32_t meterBipolar, block8, noteKey, noteVel, quantize, playMode, gfile, gscale;
    std::map<int32_t, std::vector<uint8_t>> blocks;  // data-block values the engine publishes, by id
    std::vector<int32_t> meta;            // PCore MetaA, +1, +2, MetaCat, +1, +2
    std::map<int32_t, std::string> texts;  // values of the text parameters
    std::map<int32_t, std::vector<char>> storage;
    std::map<int32_t, int32_t> lists;  // integer lists of 4, 40 and 41 values "v0", "v1", ...
    int32_t spare[3] = {};             // floats 0..100 at 0
    std::map<int32_t, int32_t> bits;   // integers 0..1, 0..5 and 0..7 at 0, by maximum
    int32_t slotSource[4] = {};
    int32_t target[2] = {};             // MX1 "Tgt1", "Tgt2" (kind 5, -1 = none)
    int32_t targetSource = 0, targetVia = 0;  // Tgt1's integer options
    int32_t steps[16] = {};                   // "St1".."St16": floats 0..100 at 0, in a row
    int32_t snapBlock = 0;                    // 392 bytes, held in `blocks`
    std::map<std::string, int32_t> slotParams[4];
    std::map<int32_t, std::vector<std::string>> names;
    std::vector<std::array<char, 32>> modulators;

protected:
    void sendToEngine(int32_t id, const void* value) override {
        if (auto b = blocks.find(id); b != blocks.end()) {
            // A data block: the engine copies the parameter's whole size.
            ++engineSets;
            const auto* bytes = static_cast<const uint8_t*>(value);
            b->second.assign(bytes, bytes + static_cast<size_t>(params[static_cast<size_t>(id)].maxValue));
            return;
        }
        auto it = texts.find(id);
        if (it == texts.end()) return TestViewInterface::sendToEngine(id, value);
        ++engineSets;
        const auto limit = static_cast<size_t>(params[static_cast<size_t>(id)].maxValue);
        it->second.assign(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), limit));
    }
};

// A preset list that is always ready: the preset system is not busy while
// an interface hands it out for "Presets".
struct ReadyPresetList : OX_ViewPresetList {
    const std::string& getModuleName() const override { return text; }
    const std::string& getPresetType() const override { return text; }
    int32_t getPresetKind() const override { return 0; }
    const std::string& getCurrentPresetName() const override { return text; }
    const std::string& getCurrentPresetExtension() const override { return text; }
    void setPendingPresetFromHost(const std::string&, const std::string&) override {}
    void refreshFolderListEntry() override {}
    void bindParameter(int32_t) override {}
    std::string text = "Presets";
};

// Text measured as 6 pixels per byte; text drawing recorded.
class TextContext : public OX_SoftwareContext {
public:
    struct Drawn {
        std::string text;
        OX_Rect rect;
        bool wrapped;
    };
    float getTextWidth(const char* text) override { return text ? 6.0f * static_cast<float>(std::strlen(text)) : 0; }
    float getTextWidth(const std::string& text) override { return 6.0f * static_cast<float>(text.size()); }
    void drawText(const char* text, const OX_Rect& rect, int32_t, int32_t) override {
        drawn.push_back({text ? text : "", rect, false});
    }
    float drawTextWrapped(const char* text, const OX_Rect& rect, int32_t, float lineHeight) override {
        drawn.push_back({text ? text : "", rect, true});
        return wrappedHeight >= 0 ? wrappedHeight : lineHeight;
    }
    std::vector<Drawn> drawn;
    float wrappedHeight = -1;  // the height drawTextWrapped reports, else one line
};

// A graphic drawn as a filled circle (frames ignored), for knob faces.
class DiscGraphic : public OX_Graphic {
public:
    DiscGraphic(OX_ViewMan* vm, const char* graphicName, uint32_t rgba) : OX_Graphic(vm, 0), colour(rgba) {
        setName(graphicName);
    }
    void draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float position, float, float) override {
        positions.push_back(position);
        context->setColourComponents(colour);
        context->fillCircle(vec2{rect.x + rect.w / 2, rect.y + rect.h / 2}, rect.w / 2);
    }
    uint32_t colour;
    std::vector<float> positions;
};

// `Interface` lets a suite add parameters of its own (a ControlInterface);
// `ViewMan` a view manager of its own (a TestViewMan).
template <class Interface = ControlInterface, class ViewMan = viewtest::TestViewMan>
struct BenchOf {
    explicit BenchOf(float w = 200, float h = 120) : vi(), vm(&vi, static_cast<int32_t>(w), static_cast<int32_t>(h)) {
        vm.setMenuPresenter(&menus);
        // The built-in colours and control types, as an editor has them.
        vm.registerControls();
        root = viewtest::makeRoot(vm, w, h);
        root->setName("Main");
    }

    // A control of type T placed under the root, shown, outside edit mode.
    template <class T>
    T* add(OX_Rect rect, const char* controlName = nullptr) {
        auto* c = new T(&vm, rect);
        if (controlName) c->setName(controlName);
        root->addSubControl(c, OX_ViewControl::kAllLayers, false);
        c->setEditMode(false);
        c->setShown(true, OX_ViewControl::kAllLayers, false);
        // As after loading a script: controls taking timer calls join the walk.
        vm.requestTimerChainRebuild();
        return c;
    }
    void bind(OX_ViewControl* c, int32_t port, int32_t id) { c->connectParameterPort(port, vi.getParamInfo(id, false)); }
    float value(int32_t id) { return vi.values[static_cast<size_t>(id)]; }

    // Mouse through the view manager (window = view coordinates at scale 1).
    void press(float x, float y, uint32_t modifiers = 0) {
        vec2 p{x, y};
        vm.handleMouseDown(&p, modifiers);
    }
    void drag(float x, float y) {
        vec2 p{x, y};
        vm.handleMouseDrag(&p);
    }
    void release(float x, float y) {
        vec2 p{x, y};
        vm.handleMouseUp(&p);
    }
    void wheel(float x, float y, float delta, uint32_t modifiers = 0) {
        vec2 p{x, y};
        vm.handleMouseWheel(&p, modifiers, delta);
    }
    void doubleClick(float x, float y, uint32_t modifiers = 0) {
        vec2 p{x, y};
        vm.handleDoubleClick(&p, modifiers);
    }
    // The view clock: one view-timer tick per call.
    void tick(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) vm.timerTick();
    }
    // Names of the undo groups, newest first.
    std::vector<std::string> undoNames() {
        std::vector<std::string> out;
        for (OX_UndoObject* u = vm.getUndoHistory(); u; u = u->nextRecord()) out.push_back(u->getName());
        return {out.rbegin(), out.rend()};
    }

    // The surface compared with a golden under tests/fixtures/view/controls/.
    // The pointer has left: a value readout a press left would cover the
    // controls (its own tests look at it).
    ::testing::AssertionResult golden(const std::string& file) {
        vm.hideValueReadout();
        vm.context.clearSurface();
        vm.drawRegion(root->getRect());
        const velorin::test::SurfaceView s{reinterpret_cast<const uint8_t*>(vm.context.getPixels()),
                                           vm.context.getWidth(), vm.context.getHeight(),
                                           vm.context.getRowLength()};
        return velorin::test::matchesGolden(s, "view/controls/" + file);
    }

    // The script lines of the root's children (control blocks, then
    // properties), as the GUI writer emits them.
    std::string writePanel() {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buffer, &size);
        for (OX_ViewControl* c = root->getFirstChildControl(); c; c = c->getNextControl()) c->writeControl(f);
        for (OX_ViewControl* c = root->getFirstChildControl(); c; c = c->getNextControl()) c->outputProperties(f);
        std::fclose(f);
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    }

    OX_ViewControl* named(const char* controlName) {
        std::vector<OX_ViewControl*> all;
        OX_ViewControl* found = nullptr;
        for (OX_ViewControl* c = root->getFirstChildControl(); c; c = c->getNextControl())
            if (std::strcmp(c->getName(), controlName) == 0) found = c;
        return found;
    }

    Interface vi;
    ViewMan vm;
    OX_ScriptedMenuPresenter menus;
    viewtest::TestControl* root = nullptr;
};
using Bench = BenchOf<>;

}  // namespace controltest
