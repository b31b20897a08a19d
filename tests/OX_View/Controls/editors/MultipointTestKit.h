#pragma once
// The bench of the multipoint editor and the multi-order strip: a curve
// block (8196 bytes), a wave-table block (8192 bytes), a "Select" float
// 0..15 and a "Mode" integer 0..3, and helpers that map curve units to the
// pixels of an editor at (10, 10, 200, 100), whose plot is (15, 15, 190, 90).
#include <cstring>
#include <string>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/editors/OX_View_MultiOrder.h"
#include "OX_View/Controls/editors/OX_View_Multipoint.h"
#include "OX_View/graphics/OX_Colour.h"

namespace controltest {

class WaveInterface : public ControlInterface {
public:
    WaveInterface() {
        curveId = addParameter(1, "MPC", "Wave Curve", 0x204, 0, 8196, 0);
        waveId = addParameter(1, "MPW", "Wave Table", 0x404, 0, 8192, 0);
        selectId = addParameter(1, "MPS", "Wave Select", ParamInfo::kContinuous, 0, 15, 0);
        modeId = addParameter(1, "MPM", "Wave Mode", ParamInfo::kInteger, 0, 3, 0);
        // A wave-table parameter that declares the wrong size.
        shortWaveId = addParameter(1, "MPX", "Short Table", 0x404, 0, 100, 0);
        blocks[curveId].assign(8196, 0);
        blocks[waveId].assign(8192, 0);
        blocks[shortWaveId].assign(100, 0);
        // The engine starts with the editor's own default waves.
        OX_MultipointCurve& c = curve();
        c.numPoints = 4;
        const float xs[] = {0, 0.1f, 0.5f, 0.9f}, ys[] = {0, 0.5f, 0, -0.5f};
        for (int w = 0; w < 16; ++w)
            for (int i = 0; i < 4; ++i) {
                c.x[w][i] = xs[i];
                c.y[w][i] = ys[i];
            }
    }
    OX_MultipointCurve& curve() { return *reinterpret_cast<OX_MultipointCurve*>(blocks[curveId].data()); }
    OX_MultipointWavevalues& waves() { return *reinterpret_cast<OX_MultipointWavevalues*>(blocks[waveId].data()); }
    // The engine publishes a block again, or a new number.
    void publish(int32_t id) { extern_setParameter(id, blocks[id].data(), 0); }
    void set(int32_t id, float v) {
        values[static_cast<size_t>(id)] = v;
        extern_setParameter(id, &values[static_cast<size_t>(id)], 0);
    }
    int32_t curveId = 0, waveId = 0, selectId = 0, modeId = 0, shortWaveId = 0;
};

struct WaveBench : BenchOf<WaveInterface> {
    WaveBench() : BenchOf<WaveInterface>(220, 140) {}
    using MP = OX_View_Multipoint;
    // The editor with all four ports bound.
    MP* editor(const char* controlName = "Waves") {
        auto* m = add<MP>(OX_Rect{10, 10, 200, 100}, controlName);
        bind(m, MP::kCurvePort, vi.curveId);
        bind(m, MP::kWavePort, vi.waveId);
        bind(m, MP::kSelectPort, vi.selectId);
        bind(m, MP::kModePort, vi.modeId);
        return m;
    }
    // Pixels of curve positions; y = -1 is the plot's top edge.
    static float px(float x) { return 15 + 190 * x; }
    static float py(float y) { return 60 + 45 * y; }
    void colour(OX_ViewControl* c, const char* slot, uint32_t rgba) {
        auto* colour = new OX_Colour(&vm, (std::string(c->getName()) + " " + slot).c_str(), rgba);
        vm.addColour(colour);
        c->setColourByName(colour, slot);
    }
};

}  // namespace controltest
