#pragma once
// The desktop's clipboard (the CLIPBOARD selection of X) meeting the
// process's pasteboard, for an editor shown in a real X window.
//
// Owner: when an editor of the process has copied (the pasteboard's change
// count moved since this window last looked), the window claims CLIPBOARD
// and answers other clients' requests: TARGETS (what it offers),
// UTF8_STRING (and the MIME text type) with the first item's text,
// "text/uri-list" with every item's file URL, and each of the product's own
// identifiers with the first item's content. Internal identifiers (promises)
// are not offered. Answers larger than kMaxTransferBytes are refused (no
// incremental transfers).
//
// Requestor: when the window gains the focus or loses the selection to
// another client, it asks that client for TARGETS and then, one at a time,
// for every target it can read; the answers become one pasteboard item (one
// per URL of a URI list), written to the process's pasteboard only when they
// differ from what was taken in last. The editors' next paste then reads
// them, as any change of the pasteboard. Nothing blocks: answers arrive as
// events.
//
// The pasteboard itself never needs X: without a window, copy and paste stay
// inside the process.
//
// Threads: the main thread only.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/view/X11Window.h"

class OX_X11Clipboard {
public:
    static constexpr size_t kMaxTransferBytes = size_t(4) << 20;

    OX_X11Clipboard(platform::x11::Connection& connection, unsigned long window);
    ~OX_X11Clipboard();
    OX_X11Clipboard(const OX_X11Clipboard&) = delete;
    OX_X11Clipboard& operator=(const OX_X11Clipboard&) = delete;

    // Claims CLIPBOARD when the process's pasteboard changed since the last
    // look and holds something.
    void claimIfChanged(unsigned long time);
    // Asks another client that owns CLIPBOARD for its content.
    void requestFromOwner(unsigned long time);
    // A selection event: answered here (true), or not one (false).
    bool handle(const platform::x11::Event& event);

    bool ownsSelection() const { return owner; }
    bool isFetching() const { return fetching; }

private:
    void answer(const platform::x11::Event& request);
    bool contentFor(const std::string& target, platform::x11::Property& value);
    void received(const platform::x11::Event& notify);
    void requestNext();
    void finishFetch();

    platform::x11::Connection& connection;
    unsigned long window;
    unsigned long clipboardAtom, targetsAtom, utf8Atom, atomAtom, incrAtom, transferAtom;
    uint64_t seenCount;
    bool owner = false;
    unsigned long ownedSince = 0;
    // The fetch under way: the targets still to ask for, the one asked, the
    // answers so far (identifier, bytes), and the last content taken in.
    bool fetching = false;
    unsigned long fetchTime = 0;
    std::vector<std::string> pending;
    std::string asked;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> fetched;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> lastImported;
};
