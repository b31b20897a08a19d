#pragma once
// A view interface over one engine module "TCrv" whose parameters are plain
// blocks of bytes: tests add the parameters a curve module serves and read
// back what the controls sent to the engine.
#include <cstring>
#include <string>
#include <vector>

#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "spline/UnoSpline_Array.h"
#include "spline/editor/UNO_CurveSelectModel.h"

namespace curvekit {

class ModuleInterface : public OX_View_Interface {
public:
    ModuleInterface() {
        OX_ModuleTableEntry e{};
        std::strncpy(e.shortId, "TCrv", sizeof e.shortId - 1);
        std::strncpy(e.longName, "Test Curves", sizeof e.longName - 1);
        e.objectId = 0;
        e.hasParameters = 1;
        modules.push_back(e);
    }

    // A parameter whose maximum is its size in bytes (what complex data has).
    int32_t add(const char* name, int32_t kind, size_t bytes) {
        ParamInfo p(name, name, kind, 0, 0, float(bytes), 0);
        p.ParamID = int32_t(params.size());
        p.moduleId = 0;
        params.push_back(p);
        blocks.emplace_back(bytes < 4 ? 4 : bytes, 0);
        return p.ParamID;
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

    const ParamInfo* getParamInfo(int32_t index, bool) override {
        return index >= 0 && index < int32_t(params.size()) ? &params[size_t(index)] : nullptr;
    }
    int32_t getNumParameters() override { return int32_t(params.size()); }
    int32_t countParameters(bool) override { return getNumParameters(); }
    int32_t getNumModules() override { return int32_t(modules.size()); }
    const OX_ModuleTableEntry* getModuleInfo(int32_t index) override {
        return index >= 0 && index < int32_t(modules.size()) ? &modules[size_t(index)] : nullptr;
    }
    const OX_ModuleTableEntry* findModuleInfo(const char* name) override {
        for (auto& m : modules)
            if (std::strcmp(m.shortId, name) == 0) return &m;
        return nullptr;
    }
    bool hasBypassParameter() override { return false; }
    float getParameterValue(int32_t index, bool) override {
        float v;
        std::memcpy(&v, blocks[size_t(index)].data(), 4);
        return v;
    }
    using OX_View_Interface::getParameterValue;
    const void* getParameterValue(int32_t id) override {
        return id >= 0 && id < int32_t(blocks.size()) ? blocks[size_t(id)].data() : nullptr;
    }
    void setParameterValue(int32_t index, bool, float value) override {
        std::memcpy(blocks[size_t(index)].data(), &value, 4);
    }
    OX_ValueString getParameterValueText(int32_t, int32_t) override { return {}; }
    OX_ValueString valueToText(int32_t, OX_ParamValue, int32_t) override { return {}; }
    OX_ValueString getParameterValueTextInUnit(int32_t, int32_t, int32_t) override { return {}; }
    OX_ValueString valueToTextInUnit(int32_t, OX_ParamValue, int32_t, int32_t) override { return {}; }
    using OX_View_Interface::getParameterValueText;
    using OX_View_Interface::getParameterValueTextInUnit;
    bool isReady() override { return true; }

    // Parameter ids in the order the controls sent them.
    std::vector<int32_t> engineSets;
    std::vector<ParamInfo> params;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<OX_ModuleTableEntry> modules;

protected:
    void sendToEngine(int32_t id, const void* value) override {
        engineSets.push_back(id);
        if (value) std::memcpy(blocks[size_t(id)].data(), value, blocks[size_t(id)].size());
    }
};

}  // namespace curvekit
