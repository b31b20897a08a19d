#pragma once
// Text input drawn in the editor's own window, where no native text field
// exists: the in-place field over its control and the text panels, painted
// over the GUI after each paint of the view, with the typed text, a caret
// and the panel's buttons (the focused one ringed). Keys reach the field
// through the view manager's modal key handling; each change repaints it.
//
// Threads: the main thread only.
#include "platform/cocoa/TextInput.h"

class OX_Velorin_CocoaViewVST3;
typedef struct _cairo cairo_t;

class DrawnTextInputPresenter : public platform::cocoa::TextInputPresenter {
public:
    explicit DrawnTextInputPresenter(OX_Velorin_CocoaViewVST3* view);
    ~DrawnTextInputPresenter() override;

    void open(const platform::cocoa::TextInputRequest& request, platform::cocoa::TextInputSession& session) override;
    void close() override;
    void changed() override { repaint(); }
    bool isOpen() const { return session != nullptr; }

    // The panel's parts in view points, from its box (the request's frame).
    static OX_Rect panelField(const OX_Rect& box, bool multiLine);
    static OX_Rect panelButton(const OX_Rect& box, bool multiLine, bool apply);

private:
    void repaint();
    void draw(cairo_t* cr);

    OX_Velorin_CocoaViewVST3* view;
    platform::cocoa::TextInputRequest request;
    platform::cocoa::TextInputSession* session = nullptr;
};
