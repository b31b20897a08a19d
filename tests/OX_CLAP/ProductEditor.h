#pragma once
// The product's editor opened headless on one instance through the plug-in's
// test hook, driven as a user drives it (pointer, keys, virtual clock), with
// what the host hears at a flush. For test programs that stage the product
// data (see MachineFolder).
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "platform/x11/view/OX_X11ViewMan.h"

namespace clap_test {

constexpr double kTick = 1.0 / 60.0;
constexpr uint32_t kCtrl = 2;
constexpr uint32_t kShift = 1;

// One instance with its headless editor open on the product skin.
struct ProductEditor {
    explicit ProductEditor(double scale = 1.0, const std::function<void(Rig&)>& beforeOpen = {}) : scale(scale) {
        rig = std::make_unique<Rig>();
        if (!rig->plugin) return;
        if (beforeOpen) beforeOpen(*rig);
        hook = rig->ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        p = rig->host->plugin();
        opened = hook && hook->open(p, scale, &width, &height);
        if (opened) advance(0.4);
    }

    void advance(double seconds) {
        for (double left = seconds; left > 1e-9; left -= kTick) {
            hook->advance(p, std::min(left, kTick));
            rig->host->pumpOnce();
        }
    }
    OX_X11ViewMan* vm() const { return rig->plugin->getEditorViewMan(); }
    OX_ViewControl* control(const char* name) const {
        return dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm()->getRootControl(), name));
    }
    OX_View_WireIn* input(const char* name) const { return dynamic_cast<OX_View_WireIn*>(control(name)); }
    std::pair<double, double> centre(const char* name) const {
        const OX_Rect& r = *control(name)->getRect();
        return {(r.x + r.w / 2) * scale, (r.y + r.h / 2) * scale};
    }
    // Steps in the undo history.
    size_t undoSteps() const {
        size_t n = 0;
        for (OX_UndoObject* u = vm()->getUndoHistory(); u; u = u->nextRecord()) ++n;
        return n;
    }
    void mouse(uint32_t kind, double x, double y, uint32_t button = 1, uint32_t modifiers = 0) {
        hook->mouse(p, kind, x, y, button, modifiers);
    }
    // A press at one point, eight drag steps and a release at another.
    void drag(std::pair<double, double> from, std::pair<double, double> to, uint32_t modifiers = 0) {
        const auto [x0, y0] = from;
        const auto [x1, y1] = to;
        mouse(VELORIN_TEST_EDITOR_PRESS, x0, y0, 1, modifiers);
        for (int step = 1; step <= 8; ++step) {
            mouse(VELORIN_TEST_EDITOR_DRAG, x0 + (x1 - x0) * step / 8, y0 + (y1 - y0) * step / 8, 1, modifiers);
            advance(kTick);
        }
        mouse(VELORIN_TEST_EDITOR_RELEASE, x1, y1, 1, modifiers);
        advance(2 * kTick);
    }
    void drag(const char* from, const char* to) { drag(centre(from), centre(to)); }
    // The pointer comes to rest on a control (from outside the editor).
    void hover(const char* name) {
        const auto [x, y] = centre(name);
        mouse(VELORIN_TEST_EDITOR_MOVE, 1, 1);
        mouse(VELORIN_TEST_EDITOR_MOVE, x, y);
        advance(kTick);
    }
    void click(const char* name, uint32_t button = 1) {
        const auto [x, y] = centre(name);
        mouse(VELORIN_TEST_EDITOR_PRESS, x, y, button);
        mouse(VELORIN_TEST_EDITOR_RELEASE, x, y, button);
        advance(2 * kTick);
    }
    // Undo and redo are Ctrl+Z and Shift+Ctrl+Z.
    void undo() {
        EXPECT_TRUE(hook->key(p, 'z', kCtrl));
        advance(2 * kTick);
    }
    void redo() {
        EXPECT_TRUE(hook->key(p, 'z', kCtrl | kShift));
        advance(2 * kTick);
    }

    int32_t parameter(const char* module, const char* name) const {
        return rig->engine().findParameterIndex(module, name);
    }
    float value(int32_t index) const { return rig->engine().getParameterValue(index, false); }
    // The last value the host received for each parameter (by its host id)
    // at one flush, which also applies them to the engine.
    std::map<clap_id, double> flush() {
        rig->host->flushParams(claphost::EventList());
        std::map<clap_id, double> found;
        const claphost::OutputEvents& out = rig->host->outputEvents();
        for (uint32_t i = 0; i < out.size(); ++i) {
            const clap_event_header_t* e = out.get(i);
            if (e->type != CLAP_EVENT_PARAM_VALUE) continue;
            const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
            found[v->param_id] = v->value;
        }
        return found;
    }
    clap_id hostId(int32_t index) const {
        return static_cast<clap_id>(rig->engine().getParamInfo(index, false)->automationIndex);
    }
    std::optional<double> sent(int32_t index) {
        const std::map<clap_id, double> values = flush();
        const auto it = values.find(hostId(index));
        return it == values.end() ? std::nullopt : std::optional<double>(it->second);
    }

    double scale;
    std::unique_ptr<Rig> rig;
    const velorin_test_editor_t* hook = nullptr;
    const clap_plugin_t* p = nullptr;
    bool opened = false;
    uint32_t width = 0, height = 0;
};

}  // namespace clap_test
