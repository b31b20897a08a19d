#pragma once
// OX_EditorBridge: the editor bridge every plug-in format derives from (the
// CLAP OX_CLAP_View_Interface, the VST 2 OX_VST_View_Interface, the VST 3
// OX_Base_View_Interface under OX_VST3_ViewInterface). It holds the steps
// that are the same in every format, written once:
//
// 1. table copy: at initialise a copy of the engine's module table (every
//    entry marked active) and parameter table, the count of published
//    parameters, the published-index map and the modulation-source list;
//    parameter and module questions are answered from the copies;
// 2. value: a control's value goes to the instance's OX_EditorParamCore
//    (numbers queued for the audio side, data blocks into the engine at
//    once), a number the host knows goes to the host, then every bound
//    control shows it;
// 3. gesture: the start and end of a user's edit, to the core and, for a
//    parameter the host knows, to the host;
// 4. timer: at each view-timer tick the modulators' activity, the core's
//    tick, the instance's own main-thread share, the values the host or the
//    engine changed shown, and the state notice passed on.
//
// A format implements only how it reaches its instance (editorParams,
// getAudioMan, serviceInstance) and how it tells its host: tellHostValue,
// tellHostGesture, tellHostStateChanged. Its host's own operations (sizes,
// preset names, state loads) stay in the format.
//
// Threads: [main thread] throughout, except getParameterValue [any thread;
// no allocation; with a core, the cell stays valid for 999 further calls].
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/files/OX_Geometry.h"
#include "OrvexFrame/object/OX_Types.h"

class OX_EditorParamCore;

class OX_EditorBridge : public OX_View_Interface {
public:
    // The bridge's live tag: the bytes 'I', 'V', 'u', 'a' in memory order
    // while the object lives, 0 after its destructor ran.
    static constexpr uint32_t kLiveTag =
        uint32_t{'I'} | uint32_t{'V'} << 8 | uint32_t{'u'} << 16 | uint32_t{'a'} << 24;
    // The fxp program record's fixed part and its name field.
    static constexpr size_t kProgramHeaderBytes = 60;
    static constexpr size_t kProgramNameBytes = 28;

    ~OX_EditorBridge() override;

    // Builds the editor stack of a format that embeds its editor into the
    // host's window: a view manager bound to `view`, embedded into the
    // host's `parent` window, that writes the editor's size into `rect` (its
    // position is the input). Null when no editor can be built.
    using EditorFactory = std::unique_ptr<OX_ViewMan> (*)(OX_View_Interface* view, void* parent,
                                                          const OX_ProcessDescription& description, OX_Rect* rect);
    // The platform's editor (OX_EmbeddedEditor) or a test's; null restores
    // the default, a bare view manager that draws nothing.
    static void setEditorFactory(EditorFactory factory);
    static std::unique_ptr<OX_ViewMan> buildEditor(OX_View_Interface* view, void* parent,
                                                   const OX_ProcessDescription& description, OX_Rect* rect);

    // ---- 1. the tables, from the copies ---------------------------------------------
    // The copies, then the base's initialise; formats add their own end.
    void initialize(OX_ViewMan* viewMan) override;
    const ParamInfo* getParamInfo(int32_t index, bool published) override;
    int32_t getNumParameters() override { return parameterCount; }
    int32_t countParameters(bool published) override { return published ? numAutomatable : parameterCount; }
    int32_t getNumModules() override { return numModules; }
    const OX_ModuleTableEntry* getModuleInfo(int32_t index) override;

    // ---- 2. value ---------------------------------------------------------------------
    // To the core (an unknown parameter is logged and dropped), a number of
    // a parameter the host knows to tellHostValue, then the other controls.
    void view_setParameter(int32_t index, const void* value) override;
    using OX_View_Interface::getParameterValue;
    // The engine's value, or the one the user set while the engine has not
    // taken it; a data block's own memory for complex parameters. [any thread]
    const void* getParameterValue(int32_t index) override;
    // A whole copy of a data block from the engine's published copy.
    bool readParameterData(int32_t index, void* out, size_t size) override;

    // ---- 3. gesture --------------------------------------------------------------------
    // To the core, and to tellHostGesture for a parameter the host knows.
    // Controls may nest gestures of one parameter (a value a context menu
    // sets inside the press that opened it): the host hears the outermost
    // begin and its end, once each; an end with nothing open is dropped.
    void setParameterGesture(int32_t index, bool begin) override;
    // The editor closes: every gesture still open ends.
    void beforeDelete() override;
    // Gestures open now (nested ones count once).
    size_t openGestureCount() const { return openGestures.size(); }

    // ---- 4. timer ----------------------------------------------------------------------
    // The modulators' activity, the core's tick, serviceInstance, the host's
    // values shown, the state notice to tellHostStateChanged.
    void onViewTimer() override;
    // Shows every value the core announced (the host automated it, or the
    // engine changed it itself) in the bound controls. Instances that take
    // the announcements on their own ticks call it too.
    void showHostValues();
    // Shows the engine's value of one parameter in its bound controls.
    void showHostValue(int32_t index);

    // ---- engine texts, description, presets ----------------------------------------------
    OX_ValueString engineValueToText(int32_t index, OX_ParamValue value, int32_t option) override;
    OX_ValueString engineValueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t option) override;
    // The engine's whole process description.
    void getProcessDescription(OX_ProcessDescription* out) override;
    // The engine's bare patch as an fxp program record named after the
    // "Presets" list's current preset ("init" without one); empty without a
    // patch.
    std::vector<uint8_t> getNativePresetData(const char* presetName) override;
    // The host loaded a preset: the "Presets" list shows the stored name
    // ("PCore"/"PFile" cut by splitPresetFileName); texts of 4 characters
    // or fewer change nothing.
    void presentPresetChanged() override;

    // An fxp program record ("CcnK"/"FPCh", all numbers big-endian) around
    // `length` bytes of patch text; the name is cut to 27 characters.
    static std::vector<uint8_t> programRecord(const char* patch, size_t length, int32_t plugInID,
                                              int32_t numPublished, const std::string& name);
    // A "PFile" text as (name, extension with its dot): the extension is
    // the part from the last '.' when at least three characters follow it
    // and a name stands before it (".abcdef" is a name).
    static std::pair<std::string, std::string> splitPresetFileName(const std::string& text);
    // The data size of a complex parameter, as its maximum gives it.
    static int32_t complexSize(const ParamInfo& info);
    // A value record as the engine's text converters take it: a negative
    // type code c becomes -1 - c.
    static OX_ParamValue converterValue(OX_ParamValue value);

    uint32_t getLiveTag() const { return liveTag; }
    // The internal index of the modulation-source selector, or -1.
    int32_t getModulationSourceSelector() const { return modulationSelector; }

protected:
    OX_EditorBridge();

    // ---- what each format supplies --------------------------------------------------------
    // The instance's editor parameter core; null when there is none.
    virtual OX_EditorParamCore* editorParams() = 0;
    // The instance's share of the view-timer tick, after the core's: the
    // engine taking the queued values itself while the host does not
    // process, and whatever else the instance does on its main thread.
    virtual void serviceInstance() {}
    // The user set `value` on a published number parameter (the engine and
    // the controls get it here). Formats that tell their host from the
    // editor's thread do it now; others leave it to their audio side.
    virtual void tellHostValue(const ParamInfo& info, float value) { (void)info, (void)value; }
    // The user's edit of a published number parameter begins or ends.
    virtual void tellHostGesture(const ParamInfo& info, bool begin) { (void)info, (void)begin; }
    // The patch changed where the host has no parameter to see it (an
    // unpublished value, a data block): the host should re-read or mark
    // its project changed.
    virtual void tellHostStateChanged() {}

    // Step 1 alone: the engine's tables copied, the base initialised, the
    // published map and the modulation-source list built.
    void copyEngineTables(OX_ViewMan* viewMan);

    int32_t parameterCount = 0;
    std::vector<ParamInfo> parameters;
    // The value handed out by getParameterValue without a core.
    float valueCell = 0.0f;
    int32_t modulationSelector = -1;
    uint32_t liveTag = kLiveTag;

private:
    void sendGesture(int32_t index, bool begin);
    // Open gestures by internal index: how deeply the controls nested them.
    std::map<int32_t, int32_t> openGestures;
};
