#pragma once
// OX_VST3_ViewInterface: the VST 3 plug-in's editor. One object is the
// host's plug-in view (with content-scale support) and the editor's view
// interface at once. The processor creates it on the host's first view
// request and keeps it; the host attaches it to a parent window, sizes it,
// passes keys and removes it again. Attach builds the editor stack (a view
// manager embedded in the parent, made by OX_EditorBridge's editor
// factory); remove tears it down. Through its view-interface face the
// editor's controls reach the processor's engine and editor parameter core
// (OX_EditorBridge's shared steps), and the host's component handler hears
// of the user's edits (tellHostValue, tellHostGesture).
//
// On this platform the parent is an X11 window id ("X11EmbedWindowID").
//
// How a value travels between the editor, the engine and the VST 3 host,
// every step by the function that takes it:
//   an edit in the editor: a control (src/OX_View) calls its view
//     interface's view_setParameter, OX_EditorBridge's (src/OX_PluginCore/editor) ->
//     OX_EditorParamCore::editValue queues it for the engine (the audio
//     thread drains it, or the processor's main-thread service when the host
//     does not process) -> tellHostValue below -> the component handler's
//     performEdit, normalised by ZkaParameter::toNormalized (ZkaParameter.cpp;
//     the same object converts every value this adapter exchanges).
//     Gestures: OX_EditorBridge::setParameterGesture -> tellHostGesture below.
//   a learned MIDI controller: the engine moves the value on the audio
//     thread -> OX_VST3_Processor::tellHostControllerEdits (main thread,
//     OX_VST3_Processor.cpp) -> begin/perform/endEdit.
//   the host's values: automation in process ->
//     OX_VST3_Processor::applyInputParameters (OX_VST3_Process.cpp); the
//     controller's setParamNormalized (OX_VST3_Params.cpp); both through
//     ZkaParameter::toPlain.
//
// Threads: the host calls the view on its main thread; references may be
// added and released from any thread. Engine values reach the view from
// the processor's main-thread service, never from the audio thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>

#include "OX_VST3/OX_Base_View_Interface.h"
#include "OrvexFrame/files/OX_Geometry.h"
#include "platform/vst3/Vst3Abi.h"

class OX_VST3_Processor;
class OX_ViewMan;

class OX_VST3_ViewInterface : public vst3::IPlugView,
                              public vst3::IPlugViewContentScaleSupport,
                              public OX_Base_View_Interface {
public:
    static constexpr float kDefaultWidth = 1220.0f;
    static constexpr float kDefaultHeight = 720.0f;
    static constexpr int32_t kKeyTableSize = 75;


    // [main thread] One reference, closed, at (0, 0, 1220, 720).
    explicit OX_VST3_ViewInterface(OX_VST3_Processor* processor);

    // --- FUnknown [any thread] ----------------------------------------------------------
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override;
    vst3::uint32 release() override;

    // --- IPlugView [main thread] --------------------------------------------------------
    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult attached(void* parent, vst3::FIDString type) override;
    vst3::tresult removed() override;
    vst3::tresult onWheel(float distance) override;
    vst3::tresult onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult getSize(vst3::ViewRect* size) override;
    vst3::tresult onSize(vst3::ViewRect* newSize) override;
    vst3::tresult onFocus(vst3::TBool state) override;
    vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult canResize() override;
    vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;

    // --- IPlugViewContentScaleSupport: the host's pixels per view point -------------------
    vst3::tresult setContentScaleFactor(vst3::ScaleFactor factor) override;

    // --- the view-interface face [main thread] ----------------------------------------------
    OX_AudioMan* getAudioMan() override;
    void* getNativeView() override { return open ? parentWindow : nullptr; }
    // Asks the host's frame for the size (view points in, host pixels out);
    // the stored rect and the editor's view follow its onSize.
    void resize(float width, float height) override;
    // Engine values reach the controls only while the view is open.
    void extern_setParameter(int32_t index, const void* value, int32_t automatable) override;
    void setStateInfo(const void* data, int32_t size, const char* moduleName) override;
    void nativePresetChanged(const char* name) override;

    // A host key code as the view manager's key (0: none), and the host's
    // modifier bits as the view manager's.
    static int32_t mapKey(int32_t keyCode);
    static uint32_t mapModifiers(int32_t modifiers);

    bool isOpen() const { return open; }
    const OX_Rect& getRect() const { return rect; }
    float getContentScale() const { return contentScale; }
    OX_ViewMan* getEditor() const { return editor.get(); }
    vst3::IPlugFrame* getFrame() const { return frame; }

protected:
    // --- how the VST 3 host hears of the editor (OX_EditorBridge) -------------------------
    OX_EditorParamCore* editorParams() override;
    // The processor takes the queued values itself while the host does not
    // process, and hands the host's values and preset changes over.
    void serviceInstance() override;
    // The component handler's performEdit, from the editor's thread as the
    // host asks (the engine takes the value from the ring on the audio side).
    void tellHostValue(const ParamInfo& info, float value) override;
    // The component handler's beginEdit and endEdit.
    void tellHostGesture(const ParamInfo& info, bool begin) override;
    // The host re-reads the values (restartComponent with kParamValuesChanged).
    void tellHostStateChanged() override;

private:
    ~OX_VST3_ViewInterface() override;

    std::atomic<int32_t> refCount{1};
    OX_VST3_Processor* processor;
    vst3::IPlugFrame* frame = nullptr;
    OX_Rect rect{0.0f, 0.0f, kDefaultWidth, kDefaultHeight};  // host pixels
    float contentScale = 1.0f;
    bool open = false;
    std::set<int32_t> heldKeys;
    void* parentWindow = nullptr;
    std::unique_ptr<OX_ViewMan> editor;
};
