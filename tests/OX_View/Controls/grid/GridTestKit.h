#pragma once
// The bench of the module grid tests: a small fixture engine object "Grd"
// with the grid blob (1284, 780 bytes), a groups blob (kind 4, 1024 bytes)
// and the selector's section text, plus modules to fill the cells (with
// display groups) and source-select parameters for the modulator walk; a
// view manager painting into a software surface, and helpers to build blobs
// and to listen to the selection messages.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/grid/OX_GridClients.h"
#include "OX_View/Controls/grid/OX_GridModel.h"
#include "OX_View/Controls/grid/OX_View_Grid.h"
#include "OX_View/Controls/grid/OX_View_Groups.h"
#include "OX_View/Controls/grid/OX_View_ModuleSelector.h"
#include "OrvexFrame/object/OX_Object.h"

namespace gridtest {

using controltest::ControlInterface;

class GridInterface : public ControlInterface {
public:
    GridInterface() {
        const int32_t fixture = addModule("Grd", "Grid Fixture");
        grid = addParameter(fixture, "Grid", "Grid", 1284, 0, GridStructure::kBytes, 0);
        groups = addParameter(fixture, "Groups", "Groups", 4, 0, 1024, 0);
        sections = addParameter(fixture, "Secs", "Sections", 0x604, 0, 64, 0);
        texts[sections] = "";
        // Display groups: 0 oscillators, 1 filters, -1 none.
        for (auto [shortName, longName, group] : std::initializer_list<std::tuple<const char*, const char*, int>>{
                 {"Osc2", "Oscillator 2", 0}, {"Filt1", "Filter 1", 1}, {"Filt2", "Filter 2", 1},
                 {"Env1", "Envelope 1", -1}, {"VCA1", "Amplifier", -1}, {"LFO1", "LFO 1", -1},
                 {"LFO2", "LFO 2", -1}, {"Dly1", "Delay", 2}}) {
            const int32_t id = addModule(shortName, longName);
            modules[static_cast<size_t>(id)].displayGroup = static_cast<int8_t>(group);
            moduleIds[shortName] = id;
        }
        modules[1].displayGroup = 0;  // Osc1
        moduleIds["Osc1"] = 1;
        // Source selectors for the modulator walk: Osc1 -> LFO1 -> LFO2 -> LFO1
        // (a loop), Filt1 -> Env1, VCA1's lane-2 selector -> LFO2. Made here:
        // the view manager keeps pointers into the parameter table.
        addSelector("Filt1", "FMSrc", 1, {"none", "Env1"});
        addSelector("Osc1", "PMSrc", 1, {"none", "LFO1"});
        addSelector("LFO1", "RtSrc", 1, {"none", "LFO2"});
        addSelector("LFO2", "RtSrc", 1, {"none", "LFO1"});
        addSelector("VCA1", "Mod2", 1, {"none", "LFO2"});
        blobs[grid].assign(GridStructure::kBytes, 0);
        blobs[groups].assign(1024, 0);
    }

    // A source-select parameter (flag 0x10) of `module` whose value names a module.
    int32_t addSelector(const char* module, const char* shortName, int32_t value, std::vector<std::string> choices) {
        const int32_t id = addParameter(moduleIds.at(module), shortName, shortName, ParamInfo::kInteger, 0,
                                        static_cast<float>(choices.size() - 1), static_cast<float>(value));
        params[static_cast<size_t>(id)].flags |= 0x10u;
        names[id] = std::move(choices);
        return id;
    }

    using ControlInterface::getParameterValue;
    const void* getParameterValue(int32_t id) override {
        auto it = blobs.find(id);
        return it != blobs.end() ? it->second.data() : ControlInterface::getParameterValue(id);
    }
    const OX_ModuleTableEntry* findModuleByName(const char* name) override { return findModuleInfo(name); }
    const OX_ModuleTableEntry* setModuleFlag(const char* name, bool active) override {
        moduleFlags[name] = active;
        return findModuleInfo(name);
    }
    std::map<std::string, bool> moduleFlags;
    // Module preset lists by the module's long name (owned by the test).
    OX_ViewPresetList* getModulePresetList(const std::string& module) override {
        const auto it = lists.find(module);
        return it == lists.end() ? nullptr : it->second;
    }
    std::map<std::string, OX_ViewPresetList*> lists;

    int32_t grid, groups, sections;
    std::map<int32_t, std::vector<uint8_t>> blobs;  // the engine's copies
    std::map<std::string, int32_t> moduleIds;
    std::map<int32_t, int32_t> blobSends;

protected:
    void sendToEngine(int32_t id, const void* value) override {
        auto it = blobs.find(id);
        if (it == blobs.end()) return ControlInterface::sendToEngine(id, value);
        ++blobSends[id];
        std::memcpy(it->second.data(), value, it->second.size());
    }
};

// Cells: {row, lane, name, flags}.
struct CellSpec {
    int32_t row, lane;
    const char* name;
    uint32_t flags;
};

inline GridStructure makeGrid(int32_t lanes, int32_t rows, std::initializer_list<CellSpec> cells) {
    GridStructure g{};
    g.reset(lanes, rows);
    for (const CellSpec& c : cells) {
        g.at(c.row, c.lane).setName(c.name);
        g.at(c.row, c.lane).flags = c.flags;
    }
    return g;
}

// An active one-in one-out module fed from its own lane.
inline uint32_t plain(int32_t lane) { return OX_Grid_Active | OX_Grid_InputSame | (0x100u << lane); }

// Hears the selection messages (79) the grid broadcasts.
class SelectionListener : public OX_Object {
public:
    explicit SelectionListener(OX_Object* control) {
        messageMask = 2048;
        takeHostOf(control);
    }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == 79 && data) heard.push_back((argument ? "+" : "-") + std::string(static_cast<char*>(data)));
        return OX_Object::receive(sender, message, argument, data);
    }
    std::vector<std::string> heard;
};

// A rack of module units and a stacked rack of panels, recording what the grid asks.
class FakeRack : public viewtest::TestControl, public OX_GridModuleRack {
public:
    FakeRack(OX_ViewMan* vm, const OX_Rect& r) : TestControl(vm, r) {}
    const char* getTypeName() override { return "Rack"; }
    void unitCommand(int32_t command, const char* unit) override {
        commands.push_back(std::to_string(command) + " " + unit);
    }
    std::vector<std::string> commands;
};

class FakeStackedRack : public viewtest::TestControl, public OX_GridStackedRack {
public:
    FakeStackedRack(OX_ViewMan* vm, const OX_Rect& r) : TestControl(vm, r) {}
    const char* getTypeName() override { return "StackedRack"; }
    void setItems(const std::vector<std::string>& names, int32_t hint) override {
        items = names;
        hints.push_back(hint);
    }
    void checkLayout() override { ++checks; }
    std::vector<std::string> items;
    std::vector<int32_t> hints;
    int32_t checks = 0;
};

struct GridBench {
    explicit GridBench(float w = 200, float h = 120) : vm(&vi, static_cast<int32_t>(w), static_cast<int32_t>(h)) {
        vm.setMenuPresenter(&menus);
        vm.setDialogPresenter(&dialogs);
        vm.registerControls();
        root = viewtest::makeRoot(vm, w, h);
        root->setName("Main");
    }

    template <class T>
    T* add(OX_Rect rect, const char* controlName = nullptr) {
        auto* c = new T(&vm, rect);
        if (controlName) c->setName(controlName);
        root->addSubControl(c, OX_ViewControl::kAllLayers, false);
        c->setEditMode(false);
        c->setShown(true, OX_ViewControl::kAllLayers, false);
        return c;
    }
    void bind(OX_ViewControl* c, int32_t port, int32_t id) { c->connectParameterPort(port, vi.getParamInfo(id, false)); }
    // The engine sends a grid blob to the bound controls.
    void sendGrid(const GridStructure& g) {
        std::memcpy(vi.blobs[vi.grid].data(), &g, sizeof g);
        vi.extern_setParameter(vi.grid, vi.blobs[vi.grid].data(), 0);
    }
    // The script lines of one control's properties.
    std::string writePanelOf(OX_ViewControl* c) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buffer, &size);
        c->outputProperties(f);
        std::fclose(f);
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    }
    GridStructure engineGrid() {
        GridStructure g{};
        std::memcpy(&g, vi.blobs[vi.grid].data(), sizeof g);
        return g;
    }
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
    void click(float x, float y, uint32_t modifiers = 0) {
        press(x, y, modifiers);
        release(x, y);
    }
    ::testing::AssertionResult golden(const std::string& file) {
        vm.context.clearSurface();
        vm.drawRegion(root->getRect());
        const velorin::test::SurfaceView s{reinterpret_cast<const uint8_t*>(vm.context.getPixels()),
                                           vm.context.getWidth(), vm.context.getHeight(),
                                           vm.context.getRowLength()};
        return velorin::test::matchesGolden(s, "view/controls/" + file);
    }
    OX_Colour* colour(const char* name, uint32_t rgba) {
        auto* c = new OX_Colour(&vm, name, rgba);
        vm.addColour(c);
        return c;
    }

    GridInterface vi;
    viewtest::TestViewMan vm;
    OX_ScriptedMenuPresenter menus;
    OX_ScriptedDialogPresenter dialogs;
    viewtest::TestControl* root = nullptr;
};

}  // namespace gridtest
