#pragma once
// A view interface over one engine module "TCrv" whose parameters are plain
// blocks of bytes: tests add the parameters a curve module serves and read
// back what the controls sent to the engine.
#include <cstring>
#include <string>
#include <vector>

#include "OX_View/OX_View_TableInterface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "spline/UnoSpline_Array.h"
#include "spline/editor/UNO_CurveSelectModel.h"

namespace curvekit {

class ModuleInterface : public OX_View_TableInterface {
public:
    ModuleInterface() { addModule("TCrv", "Test Curves"); }

    // A parameter whose maximum is its size in bytes (what complex data has).
    int32_t add(const char* name, int32_t kind, size_t bytes) {
        return addParameter(ParamInfo(name, name, kind, 0, 0, float(bytes), 0), bytes < 4 ? 4 : bytes);
    }
    void put(int32_t id, const UnoSpline::Array& curve) {
        std::memcpy(blocks[size_t(id)].data(), &curve, sizeof curve);
    }
    const UnoSpline::Array& curveAt(int32_t id) {
        return *reinterpret_cast<const UnoSpline::Array*>(blocks[size_t(id)].data());
    }
    UnoSpline::CurvePosition* positionsAt(int32_t id) {
        return reinterpret_cast<UnoSpline::CurvePosition*>(blocks[size_t(id)].data());
    }
    const ParamInfo* param(int32_t id) { return &params[size_t(id)]; }

    // Parameter ids in the order the controls sent them.
    std::vector<int32_t> engineSets;

protected:
    void sendToEngine(int32_t id, const void* value) override {
        engineSets.push_back(id);
        if (value) std::memcpy(blocks[size_t(id)].data(), value, blocks[size_t(id)].size());
    }
};

}  // namespace curvekit
