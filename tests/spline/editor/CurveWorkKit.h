#pragma once
// An editor bound to a module of two curves, for the tests of its long work
// (imports and simplification on a worker): module "TCrv" with "Crv1",
// "Crv2" and the positions "Pos", the editor inside a root control beside
// an info display, which shows the progress of background work.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CurveModuleKit.h"
#include "EditorKit.h"
#include "OX_View/Controls/displays/OX_View_InfoDisplay.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/script/OX_WavFile.h"
#include "TestEnv.h"
#include "guihost/AlertPresenter.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"

namespace curvework {

class TwoCurves : public curvekit::ModuleInterface {
public:
    int32_t descriptorId, positionsId, firstCurveId;

    TwoCurves() {
        namespace sel = UNO_CurveSelect;
        descriptorId = add("CurveMD", 4, sel::kDescriptorSize);
        firstCurveId = int32_t(params.size());
        for (int32_t i = 0; i < 2; ++i)
            put(add(("Crv" + std::to_string(i + 1)).c_str(), 0x204, sizeof(UnoSpline::Array)),
                *editorkit::curveOf({0.5f, 0.5f}));
        positionsId = add("Pos", 0xA04, 2 * 8);
        uint8_t d[sel::kDescriptorSize];
        sel::initialDescriptor(d);
        const int32_t n = 2;
        std::memcpy(d + 8, &n, 4);
        std::memcpy(d + 28, "TCrv", 5);
        std::memcpy(d + 36, "Crv%d", 6);
        std::memcpy(d + 68, "Pos", 4);
        std::memcpy(blocks[size_t(descriptorId)].data(), d, sizeof d);
        positionsAt(positionsId)[0] = {0, UnoSpline::CP_PRESENT | UnoSpline::CP_SELECTED};
        positionsAt(positionsId)[1] = {100, UnoSpline::CP_PRESENT};
    }
    const UnoSpline::Array& first() { return curveAt(firstCurveId); }
};

class Root : public OX_ViewControl {
public:
    explicit Root(OX_ViewMan* vm) : OX_ViewControl(vm, OX_Rect{0, 0, 800, 400}) {
        initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Root"; }
};

struct EditorRig {
    TwoCurves vi;
    std::unique_ptr<OX_ViewMan> vm;
    platform::x11::HeadlessAlertPresenter alerts;
    OX_UnorderedSplineEditor* editor = nullptr;
    OX_View_InfoDisplay* info = nullptr;

    EditorRig() {
        using Editor = OX_UnorderedSplineEditor;
        vm = std::make_unique<OX_ViewMan>(&vi);
        vm->registerControls();
        vm->setAlertPresenter(&alerts);
        auto* root = new Root(vm.get());
        vm->addControl(root, nullptr);
        editor = new Editor(vm.get(), OX_Rect{0, 0, 420, 120});
        root->addSubControl(editor, OX_ViewControl::kAllLayers, false);
        info = static_cast<OX_View_InfoDisplay*>(OX_View_InfoDisplay::create(vm.get(), OX_Rect{0, 130, 280, 36}));
        root->addSubControl(info, OX_ViewControl::kAllLayers, false);
        editor->connectParameterPort(Editor::SplinePort_ModuleDescriptor, vi.param(vi.descriptorId));
        editor->bindPorts();
        editor->setParameterValue(Editor::SplinePort_Positions, vi.positionsAt(vi.positionsId));
        editor->timer();
    }
    // The editor goes with the view manager (closing the editor).
    void close() { vm.reset(); }
};

// A wave of `seconds` at 44.1 kHz, gliding from 110 Hz to 220 Hz, in a file.
inline std::string glidingWave(double seconds) {
    const int64_t n = int64_t(seconds * 44100);
    std::vector<float> s(static_cast<size_t>(n));
    double phase = 0;
    for (int64_t i = 0; i < n; ++i) {
        phase += (110.0 + 110.0 * double(i) / double(n)) / 44100.0;
        s[size_t(i)] = 0.7f * float(std::sin(2 * M_PI * phase));
    }
    const std::string path = velorin::test::makeTempDir("glide") + "/glide.wav";
    writeAudioWavFile(path.c_str(), s.data(), uint64_t(n), 1, 44100);
    return path;
}

}  // namespace curvework
