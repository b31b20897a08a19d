#pragma once
// OX_ViewMan: the root object of one open editor. It owns the editor's object
// registry (every GUI object of the editor is registered there), hands out
// the instance ids of GUI objects and keeps the named colours of the GUI
// script.
//
// Threads: an editor and all its GUI objects live on its GUI thread; nothing
// here locks.
#include <cstdint>

#include "OrvexFrame/object/OX_Object.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"

class OX_Colour;

class OX_ViewMan : public OX_Object {
public:
    // Capacity and name of the editor's object registry.
    static constexpr int32_t kObjectHostCapacity = 10000;
    static constexpr const char* kObjectHostName = "ViewHost";
    // The message mask of the view manager itself.
    static constexpr uint32_t kViewManMask = 512;

    OX_ViewMan();
    OX_ViewMan(const OX_ViewMan&) = delete;
    OX_ViewMan& operator=(const OX_ViewMan&) = delete;
    // Destroys the colours (and every other owned GUI object list), then the
    // object registry.
    ~OX_ViewMan() override;

    // ---- Objects, lists and names ----------------------------------------

    // [GUI thread] The instance counter before this call (0 after
    // construction); every GUI object takes its instance id from it.
    int32_t nextInstanceId();
    // [GUI thread] The registry every GUI object of this editor joins.
    OX_ObjectHost* getObjectHost() const { return objectHost; }

    // [GUI thread] Gives the colour this editor's registry and appends it at
    // the end of the colour list, which owns it from then on.
    void addColour(OX_Colour* colour);
    // [GUI thread] The colour of that whole name, searching each colour, its
    // gradient elements and the following colours; null when none matches.
    // A null name gives the first colour.
    OX_Colour* findColour(const char* name);
    OX_Colour* getFirstColour() const { return colours; }

    // ---- Clipboard ----------------------------------------------------------

    // [GUI thread] The editor's clipboard: every copy lands here, every paste reads it.
    OX_Clipboard::Clipboard& getClipboard() { return clipboard; }
    // [GUI thread] A copy (paste) session over the editor's clipboard; while
    // the last one handed out is alive, further calls share it. The platform's
    // view manager makes its own sessions that also reach the system clipboard.
    virtual OX::Copy beginCopy() { return sessions.beginCopy(); }
    virtual OX::Paste beginPaste() { return sessions.beginPaste(); }
    // [GUI thread] The system clipboard's change count at the editor's last
    // own copy or paste; the platform's view manager remembers it.
    uint64_t getPasteboardChangeCount() const { return pasteboardChangeCount; }
    virtual void rememberPasteboardChangeCount() {}

protected:
    OX_Clipboard::Clipboard clipboard;
    OX::SessionSharing sessions{&clipboard};
    uint64_t pasteboardChangeCount = 0;
    OX_ObjectHost* objectHost = nullptr;  // owned
    OX_Colour* colours = nullptr;         // head of the colour list, owned through it
    int32_t instanceCounter = 0;
};
