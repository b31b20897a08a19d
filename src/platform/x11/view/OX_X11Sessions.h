#pragma once
// The platform's copy and paste sessions and the editor's data provider.
// A copy also goes to the system pasteboard (as pasteboard items, see
// OX_X11PasteboardBridge.h); a paste first takes in what another editor or
// application put there since this editor last wrote or read it, judged by
// the pasteboard's change count the view manager recorded.
//
// Threads: the main thread only.
#include <memory>
#include <string>
#include <vector>

#include "clipboard/OX_CopyPaste.h"
#include "platform/x11/Pasteboard.h"

class OX_X11ViewMan;
class OX_ViewMan;

namespace OX_X11 {

class CopySession : public OX::Copy::Session {
public:
    CopySession(OX_X11ViewMan* viewMan, OX_Clipboard::Clipboard* target) : Session(target), viewMan_(viewMan) {}
    // Commits while this class's writeToSystemClipboard is still reachable;
    // never throws.
    ~CopySession() override;
    // Clears the general pasteboard, writes the committed items to it
    // (logging a failure) and has the view manager record the new count.
    void writeToSystemClipboard() override;

private:
    OX_X11ViewMan* viewMan_;
};

class PasteSession : public OX::Paste::Session {
public:
    // Refills `clipboard` from the general pasteboard when its count differs
    // from the one the view manager recorded, then records the count.
    PasteSession(OX_X11ViewMan* viewMan, OX_Clipboard::Clipboard* clipboard);
    // Clears the clipboard and fills it from the general pasteboard.
    void readFromSystemClipboard() override;

private:
    OX_X11ViewMan* viewMan_;
};

// Answers the promises of the pasteboard items an editor wrote: texts from
// the editor's clipboard (or its current drag's), promised files written into
// the folder the pasteboard's paste location names. The view manager owns it;
// pasteboards hold it weakly, so an editor that closed answers nothing.
class DataProvider : public platform::x11::PasteboardDataProvider {
public:
    explicit DataProvider(OX_X11ViewMan* viewMan) : viewMan_(viewMan) {}
    void provideDataForType(platform::x11::Pasteboard& pasteboard, platform::x11::PasteboardItem& item,
                            const std::string& type) override;

private:
    OX_X11ViewMan* viewMan_;
};

}  // namespace OX_X11
