#pragma once
// Text input drawn in the editor's own window, where no native text field
// exists: the in-place field over its control and the text panels, painted
// over the GUI after each paint of the view, with the typed text, a caret
// and the panel's buttons (the focused one ringed). Keys reach the field
// through the view manager's modal key handling; each change repaints it.
//
// Threads: the main thread only.
#include "platform/x11/TextInput.h"

class OX_X11EditorView;
typedef struct _cairo cairo_t;

class DrawnTextInputPresenter : public platform::x11::TextInputPresenter {
public:
    explicit DrawnTextInputPresenter(OX_X11EditorView* view);
    ~DrawnTextInputPresenter() override;

    void open(const platform::x11::TextInputRequest& request, platform::x11::TextInputSession& session) override;
    void close() override;
    void changed() override { repaint(); }
    bool isOpen() const { return session != nullptr; }

    // The panel's parts in view points, from its box (the request's frame).
    static OX_Rect panelField(const OX_Rect& box, bool multiLine);
    static OX_Rect panelButton(const OX_Rect& box, bool multiLine, bool apply);

private:
    void repaint();
    void draw(cairo_t* cr);

    OX_X11EditorView* view;
    platform::x11::TextInputRequest request;
    platform::x11::TextInputSession* session = nullptr;
};
