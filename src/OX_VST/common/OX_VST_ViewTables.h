#pragma once
// OX_VST_ViewTables: what the two VST editor bridges share (the VST 2
// OX_VST_View_Interface and the VST 3 OX_Base_View_Interface). At
// initialise each takes a copy of its engine's module table (every entry
// marked active) and parameter table, counts the published parameters,
// builds the published-index map and the modulation-source list, and from
// then on answers parameter and module questions from its copies. It also
// writes the fxp program record hosts and the preset manager store.
//
// The copies are taken once and not refreshed while the editor is open.
// Every index is checked against them: an unknown one answers null.
//
// Threads: [main thread] throughout.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/files/OX_Geometry.h"
#include "OrvexFrame/object/OX_Types.h"

class OX_VST_ViewTables : public OX_View_Interface {
public:
    // The bridge's live tag: the bytes 'I', 'V', 'u', 'a' in memory order
    // while the object lives, 0 after its destructor ran.
    static constexpr uint32_t kLiveTag =
        uint32_t{'I'} | uint32_t{'V'} << 8 | uint32_t{'u'} << 16 | uint32_t{'a'} << 24;
    // The fxp program record's fixed part and its name field.
    static constexpr size_t kProgramHeaderBytes = 60;
    static constexpr size_t kProgramNameBytes = 28;

    ~OX_VST_ViewTables() override;

    // Builds the editor stack of an open: a view manager bound to `view`,
    // embedded into the host's `parent` window, that writes the editor's
    // size into `rect` (its position is the input). Null when no editor
    // can be built.
    using EditorFactory = std::unique_ptr<OX_ViewMan> (*)(OX_View_Interface* view, void* parent,
                                                          const OX_ProcessDescription& description, OX_Rect* rect);
    // The platform's editor (or a test's), for both plug-in formats; null
    // restores the default, a bare view manager that draws nothing.
    static void setEditorFactory(EditorFactory factory);
    static std::unique_ptr<OX_ViewMan> buildEditor(OX_View_Interface* view, void* parent,
                                                   const OX_ProcessDescription& description, OX_Rect* rect);

    // --- parameters and modules, from the copies ---------------------------------
    const ParamInfo* getParamInfo(int32_t index, bool published) override;
    int32_t getNumParameters() override { return parameterCount; }
    int32_t countParameters(bool published) override { return published ? numAutomatable : parameterCount; }
    int32_t getNumModules() override { return numModules; }
    const OX_ModuleTableEntry* getModuleInfo(int32_t index) override;

    // The engine's value texts.
    OX_ValueString engineValueToText(int32_t index, OX_ParamValue value, int32_t option) override;
    OX_ValueString engineValueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t option) override;
    // The engine's whole process description.
    void getProcessDescription(OX_ProcessDescription* out) override;
    // The engine's bare patch as an fxp program record named after the
    // "Presets" list's current preset ("init" without one); empty without a
    // patch.
    std::vector<uint8_t> getNativePresetData(const char* presetName) override;

    // An fxp program record ("CcnK"/"FPCh", all numbers big-endian) around
    // `length` bytes of patch text; the name is cut to 27 characters.
    static std::vector<uint8_t> programRecord(const char* patch, size_t length, int32_t plugInID,
                                              int32_t numPublished, const std::string& name);

    uint32_t getLiveTag() const { return liveTag; }
    // The internal index of the modulation-source selector, or -1.
    int32_t getModulationSourceSelector() const { return modulationSelector; }

    // The data size of a complex parameter, as its maximum gives it.
    static int32_t complexSize(const ParamInfo& info);
    // A value record as the engine's text converters take it: a negative
    // type code c becomes -1 - c.
    static OX_ParamValue converterValue(OX_ParamValue value);

protected:
    OX_VST_ViewTables();
    // Initialise steps shared by both bridges: the engine's tables copied,
    // the base initialised, the published map and the modulation-source
    // list built.
    void initializeTables(OX_ViewMan* viewMan);

    int32_t parameterCount = 0;
    std::vector<ParamInfo> parameters;
    // The last value handed out by getParameterValue(index).
    float valueCell = 0.0f;
    int32_t modulationSelector = -1;
    uint32_t liveTag = kLiveTag;
};
