#pragma once
// Drag and drop between the editor's X window and other programs, by the
// XDND protocol (version 5), on the window's own display connection.
//
// Target. The window is XdndAware. Sources that look at top-level windows
// only (GTK's) would never find it: where the host's top-level takes no
// drops itself, it carries XdndAware and an XdndProxy naming this window
// while the editor is shown, so their messages come here; positions over
// the rest of the host's window are refused. A drag that enters it from another
// window offering "text/uri-list" (or a plain text of file URIs) has its
// list fetched at its first position; the files become the items of a drag
// from outside on the view's session core, so the receivers of the drop
// routing answer it exactly as they answer the tests' drags: XdndStatus
// accepts, with the copy action, only over a receiver that takes the files,
// and XdndFinished tells whether the drop was performed. The source's files
// are never moved: only copy (or a link the source asks for) is offered to
// the receivers.
//
// A dropped list is outside input: only "file:" URLs of this machine with
// absolute paths are taken, each must name an existing file or folder, be
// valid UTF-8, hold no control character and no "." or ".." element, and
// a list of more than kMaxDroppedFiles entries is refused whole. Entries
// that fail are left out (logged); a list of none is refused.
//
// Source. While a drag of the editor is outside the view (the button's
// grab keeps the pointer's events coming), the window under the pointer
// that is XdndAware (or its XdndProxy) hears XdndEnter, XdndPosition and
// XdndLeave; releasing over one that accepted sends XdndDrop, and the
// window owns XdndSelection, answering "text/uri-list" (and plain text)
// with the URLs of the dragged files: a file that is only promised is
// written first into a fresh private folder ("com.z-ka.clipboard-promises.*"),
// which stays until the next drag or the window closes, so the other
// program can copy it whole.
//
// Threads: the main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"
#include "platform/x11/view/X11Window.h"

class OX_X11EditorView;

class OX_X11Dnd {
public:
    static constexpr int kVersion = 5;
    static constexpr size_t kMaxDroppedFiles = 4096;
    static constexpr size_t kMaxPathBytes = 4096;
    static constexpr size_t kMaxTransferBytes = size_t(4) << 20;

    OX_X11Dnd(platform::x11::Connection& connection, unsigned long window, OX_X11EditorView* view);
    ~OX_X11Dnd();
    OX_X11Dnd(const OX_X11Dnd&) = delete;
    OX_X11Dnd& operator=(const OX_X11Dnd&) = delete;

    // XDND client messages and the selection events of XdndSelection:
    // handled here (true), or not one of them (false).
    bool handle(const platform::x11::Event& event);
    // The same while the editor is modal behind a popup: drags from other
    // programs are refused at every position and drop (the editor's
    // receivers wait), the editor's own drag out is served.
    bool refuseWhileBusy(const platform::x11::Event& event);

    // ---- source ---------------------------------------------------------------
    // The editor's drag is outside the view at the screen point.
    void sourceMoved(int rootX, int rootY, unsigned long time);
    // The drag is back over the view: the window it was over is left.
    void sourceReturned();
    // Released outside the view: dropped on the window under the pointer
    // when it accepted; the operation for the drag's source (a
    // DragOperationMask: copy, or none).
    uint32_t sourceReleased(unsigned long time);
    // The editor's drag is over (after the release): the next one starts
    // afresh. A drop's files stay offered until then.
    void sourceDragEnded() { source.active = false; }
    // The window the drag is over (0: none) and whether it accepts.
    unsigned long sourceTarget() const { return source.target; }
    bool sourceAccepted() const { return source.accepted; }
    // The URI list offered for the current (or last) drag out.
    const std::optional<std::string>& offeredList() const { return source.uriList; }

    // ---- target ---------------------------------------------------------------
    // Proxies the host's top-level window (see above); 0 gives it back. A
    // top-level that is XdndAware of its own is left alone.
    void proxyTopLevel(unsigned long topLevel);
    unsigned long proxiedTopLevel() const { return proxied; }
    // A drag from another program is over the window.
    bool isTargetActive() const { return target != nullptr; }

    // The files a dropped list names, checked as above.
    struct DroppedFiles {
        std::vector<std::string> paths;
        size_t refused = 0;    // entries left out
        bool tooMany = false;  // the whole list refused for its length
    };
    static DroppedFiles filesOfURIList(const std::string& list, size_t maxFiles = kMaxDroppedFiles);

private:
    struct Target;
    struct Source {
        bool active = false;
        unsigned long target = 0, destination = 0;  // destination: its proxy, or itself
        int version = 0;
        bool awaitingStatus = false, pending = false, accepted = false, dropped = false;
        int rootX = 0, rootY = 0;
        unsigned long time = 0;
        std::optional<std::string> uriList;
    };

    unsigned long atom(const char* name);
    // `from`: the window named as the sender (0: this one).
    void send(unsigned long destination, unsigned long about, const char* type, long d1, long d2, long d3, long d4,
              unsigned long from = 0);

    // Target side.
    void onEnter(const platform::x11::Event& e);
    void onPosition(const platform::x11::Event& e);
    void onLeave(const platform::x11::Event& e);
    void onDrop(const platform::x11::Event& e);
    void onDataArrived(const platform::x11::Event& e);
    void updateTarget(bool answer);
    void performTargetDrop();
    void endTarget();
    void sendStatus(bool accept, unsigned long action);
    void sendFinished(unsigned long to, bool performed, unsigned long action, unsigned long as = 0);

    // Source side.
    void findTarget(int rootX, int rootY, unsigned long& found, unsigned long& destination, int& version);
    void sendPosition();
    void leaveTarget();
    void onStatus(const platform::x11::Event& e);
    void onFinished(const platform::x11::Event& e);
    void answerRequest(const platform::x11::Event& request);
    const std::optional<std::string>& uriList();
    void removePromiseFolder();

    platform::x11::Connection& connection;
    unsigned long window;
    OX_X11EditorView* view;
    std::unique_ptr<Target> target;
    Source source;
    unsigned long proxied = 0;  // the host's top-level carrying our XdndProxy
    std::optional<std::string> promiseFolder;
};
