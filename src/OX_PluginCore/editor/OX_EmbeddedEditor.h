#pragma once
// OX_EmbeddedEditor: the editor the formats that open inside the host's
// window show (VST 2 and VST 3): the platform's editor view and view
// manager, set up like every format's, shown in an X11 window inside the
// host's. install() makes it the editor factory of OX_EditorBridge; the
// plug-in's entry points call it, so tests keep the bare default unless
// they install it themselves.
//
// The view manager owns its view and its window. Each view-timer tick (the
// hosts drive the main run loop: VST 2 from the editor's idle, VST 3 from
// the host's run-loop timer) reads the window's events and puts what was
// painted on screen.
//
// Threads: [main thread] throughout.
#include <memory>

#include "OX_PluginCore/editor/OX_EditorBridge.h"
#include "platform/x11/view/OX_X11ViewMan.h"

class OX_X11Window;

class OX_EmbeddedEditor : public OX_X11ViewMan {
public:
    // The default size when the plug-in definition names none.
    static constexpr float kDefaultWidth = 1220.0f;
    static constexpr float kDefaultHeight = 720.0f;

    OX_EmbeddedEditor(OX_View_Interface* viewInterface, std::unique_ptr<OX_X11EditorView> view);
    ~OX_EmbeddedEditor() override;

    // The editor factory (see OX_EditorBridge::EditorFactory): the GUI set
    // up, `rect` given its size, the window opened under `parent` (none for
    // a null parent or without a display; the editor then runs unseen).
    static std::unique_ptr<OX_ViewMan> make(OX_View_Interface* view, void* parent,
                                            const OX_ProcessDescription& description, OX_Rect* rect);
    static void install();

    void timerTick() override;
    // Idle, the window's events are still read at the full rate.
    void skippedTick() override;
    OX_X11Window* getWindow() const { return window.get(); }
    // Opens the window under `parent` through the display's connection.
    bool openWindow(unsigned long parent);

protected:
    // The window follows the view's new size.
    void windowResized() override;

private:
    std::unique_ptr<OX_X11EditorView> ownedView;
    std::unique_ptr<OX_X11Window> window;
};
