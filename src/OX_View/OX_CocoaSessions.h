#pragma once
// The platform's copy and paste sessions: a copy also goes to the system's
// general pasteboard, and a paste first takes in what another application
// put there since the editor last wrote or read it.
//
// Threads: the main thread only.
#include "clipboard/OX_CopyPaste.h"

class OX_ViewMan;

namespace OX_Cocoa {

class CopySession : public OX::Copy::Session {
public:
    CopySession(OX_ViewMan* viewMan, OX_Clipboard::Clipboard* target) : Session(target), viewMan_(viewMan) {}
    // Commits while this class's writeToSystemClipboard is still reachable.
    ~CopySession() override;
    // Clears the general pasteboard, writes the committed items to it (logging
    // a failure) and has the view manager remember the pasteboard's count.
    void writeToSystemClipboard() override;

private:
    OX_ViewMan* viewMan_;
};

class PasteSession : public OX::Paste::Session {
public:
    // Reads the general pasteboard into `clipboard` when its count differs
    // from the one the view manager remembered.
    PasteSession(OX_ViewMan* viewMan, OX_Clipboard::Clipboard* clipboard);
    // Clears the clipboard and fills it from the general pasteboard.
    void readFromSystemClipboard() override;

private:
    OX_ViewMan* viewMan_;
};

}  // namespace OX_Cocoa
