#pragma once
// OX_VST_Editor: the VST 2 editor of one effect. The effect creates it once
// and deletes it at its end; the host asks for its size, opens it into a
// parent window (an X11 window on this platform), idles it, passes keys and
// closes it, any number of times. Each open builds a fresh editor stack (a
// VST 2 view interface and a view manager from the shared editor factory);
// each close takes it down. Only the rectangle survives a close.
//
// Threads: [main thread] throughout.
#include <cstdint>
#include <memory>

#include "OX_VST/common/OX_VST_View_Interface.h"
#include "platform/vst2/Vst2AudioEffect.h"

class OX_VST_base;
class OX_ViewMan;

class OX_VST_Editor : public vst2::AEffEditor, public OX_VST_ViewHost {
public:
    // Host virtual keys below this map through the key table.
    static constexpr int32_t kKeyTableSize = 58;

    // Registers itself as the effect's editor.
    explicit OX_VST_Editor(OX_VST_base* effect);
    ~OX_VST_Editor() override;

    // --- the host's editor calls ----------------------------------------------------------
    bool getRect(vst2::ERect** rect) override;
    bool open(void* parent) override;
    void close() override;
    bool isOpen() override { return opened; }
    // The instance's main-thread work and the engine's run loop.
    void idle() override;
    bool onKeyDown(vst2::VstKeyCode& key) override;
    bool onKeyUp(vst2::VstKeyCode&) override { return false; }
    bool setKnobMode(int32_t) override { return false; }

    // The editor's rectangle (truncated) as effEditGetRect answers it; the
    // host's window is asked through sizeWindow.
    void setSize(float width, float height);
    // A key for the view manager with the host's modifier bits (shift 9,
    // control 12, option 11, command 8); false without an editor.
    bool handleKeyEvent(int32_t key, uint32_t flags);
    // The view manager's key of a host virtual key, 0 for none.
    static int32_t mapVirtualKey(int32_t virtualKey);

    OX_VST_View_Interface* getViewInterface() const { return viewInterface.get(); }
    OX_ViewMan* getViewMan() const { return viewMan.get(); }
    OX_VST_base* getVstEffect() const;

    // --- OX_VST_ViewHost -------------------------------------------------------------------
    OX_AudioMan* getEngine() override;
    OX_EditorParamCore* getEditorParams() override;
    void serviceEditorTick() override;
    // The engine and the controls already hold the value: the host only.
    void setParameterAutomated(int32_t publishedIndex, float normalized) override;
    void beginEdit(int32_t publishedIndex) override;
    void endEdit(int32_t publishedIndex) override;
    void setEditorSize(float width, float height) override { setSize(width, height); }
    void sizeWindow(int32_t width, int32_t height) override;
    void updateDisplay() override;
    void storeProgramName(const char* name) override;

private:
    std::unique_ptr<OX_VST_View_Interface> viewInterface;
    vst2::ERect rect{0, 0, 0, 0};
    bool opened = false;
    std::unique_ptr<OX_ViewMan> viewMan;
};
