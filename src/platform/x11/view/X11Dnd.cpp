/*
 * Speaks the XDND drag protocol for the editor's window, as the target of other programs' drags
 * and as the source of its own. Incoming, onEnter() picks a type, the first onPosition() over the
 * editor fetches the file list, onDataArrived() turns it into pasteboard items, and updateTarget()
 * and performTargetDrop() play the drag to the view. Outgoing, sourceMoved() finds the window
 * under the pointer and sends positions, sourceReleased() drops, and answerRequest() hands out the
 * list. The two directions keep separate state, in target (present only during an incoming drag)
 * and source. handle() is the entry for both, with refuseWhileBusy() as its substitute while drops
 * must be turned down.
 */
#include "platform/x11/view/X11Dnd.h"

#include <sys/stat.h>

#include <utf8cpp/utf8.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

#include "OrvexFrame/std/OX_STD.h"
#include "clipboard/OX_PathHelper.h"
#include "platform/os/FileURL.h"
#include "platform/x11/Pasteboard.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11PasteboardBridge.h"
#include "platform/x11/view/OX_X11SessionCore.h"
#include "platform/x11/view/OX_X11ViewMan.h"

using platform::x11::Event;
using platform::x11::Property;
namespace M = DragOperationMask;
namespace PT = platform::x11::PasteboardType;

namespace {

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kPlainUtf8 = "text/plain;charset=utf-8";
constexpr const char* kPlain = "text/plain";
constexpr const char* kUtf8String = "UTF8_STRING";
// What the editor reads, best first.
constexpr const char* kReadable[] = {kUriList, kPlainUtf8, kUtf8String, kPlain};
// What the editor offers when it drags out.
constexpr const char* kOffered[] = {kUriList, kPlainUtf8, kPlain};
// The property the dropped list arrives in.
constexpr const char* kTransfer = "VELORIN_XDND";

// A path the drop may name: absolute, bounded, valid UTF-8, no control
// characters, no "." or ".." elements. The reason when it is not.
const char* unsafePath(const std::string& path) {
    if (path.empty() || path[0] != '/') return "not absolute";
    if (path.size() > OX_X11Dnd::kMaxPathBytes) return "too long";
    if (!utf8::is_valid(path.begin(), path.end())) return "not UTF-8";
    // Read as unsigned: a UTF-8 byte such as 0xc3 would be negative in a signed char and count as
    // a control character.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) return "a control character";
    // Elements are compared whole, so "/a/../b" is refused and "/a/..b" is not. A trailing slash
    // gives one empty last element, which passes.
    size_t at = 1;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string_view element(path.data() + at, end - at);
        if (element == "." || element == "..") return "a '.' or '..' element";
        at = end + 1;
    }
    return nullptr;
}

}  // namespace

// One incoming drag, from its XdndEnter until it leaves, drops or is replaced by another enter.
struct OX_X11Dnd::Target {
    unsigned long source = 0;
    // The window the source talks to (ours, or the host's top-level we
    // proxy): every answer names it, as the source knows no other.
    unsigned long addressed = 0;
    bool over = true;  // the pointer is over the editor (not the rest of the host's window)
    int version = 0;
    std::string type;  // what is asked for; empty: nothing readable
    unsigned long requestedAction = 0;
    // Here fetched means the request was answered, even with nothing usable; entered means the
    // view was told of the drag and is owed draggingEnded(); dropPending means the drop came
    // before the list did.
    bool positioned = false, fetching = false, fetched = false, entered = false, dropPending = false;
    bool statusOwed = false;  // the position that asked for the list awaits its one status
    unsigned long dropTime = 0;
    // The drag has a pasteboard of its own, apart from Pasteboard::general(), which the clipboard
    // uses.
    platform::x11::Pasteboard pasteboard;
    std::vector<std::shared_ptr<platform::x11::PasteboardItem>> items;
    OX_X11EditorView::DraggingInfo info;
    bool accepted = false;
};

// The XdndAware property, holding the protocol version, is what sources look for; without it they
// pass the window by.
OX_X11Dnd::OX_X11Dnd(platform::x11::Connection& aConnection, unsigned long aWindow, OX_X11EditorView* aView)
    : connection(aConnection), window(aWindow), view(aView) {
    Property aware;
    aware.type = atom("ATOM");
    aware.format = 32;
    aware.atoms = {static_cast<unsigned long>(kVersion)};
    connection.changeProperty(window, atom("XdndAware"), aware);
    connection.flush();
}

// The view, if there is one, must still be alive here, since endTarget() may call it. A window the
// outgoing drag is over is told that the drag has left.
OX_X11Dnd::~OX_X11Dnd() {
    proxyTopLevel(0);
    if (target) endTarget();
    if (source.target) leaveTarget();
    removePromiseFolder();
}

unsigned long OX_X11Dnd::atom(const char* name) { return connection.internAtom(name); }

// Lets sources that see only the host's top-level window reach the editor: the top-level is marked
// as a drop target with this window as its proxy. Passing 0 takes the marks back, and another
// window moves them.
void OX_X11Dnd::proxyTopLevel(unsigned long topLevel) {
    if (topLevel == proxied) return;
    if (proxied) {
        // Given back only while it still names this window: another editor
        // (or the host) may have taken it since.
        Property proxy;
        if (connection.readProperty(proxied, atom("XdndProxy"), 64, proxy) && proxy.format == 32 &&
            proxy.atoms.size() == 1 && proxy.atoms[0] == window) {
            connection.deleteProperty(proxied, atom("XdndProxy"));
            connection.deleteProperty(proxied, atom("XdndAware"));
        }
        proxied = 0;
    }
    // The editor's own window was marked in the constructor and needs no proxy.
    if (!topLevel || topLevel == window) return;
    Property aware;
    if (connection.readProperty(topLevel, atom("XdndAware"), 64, aware)) {
        OX_STD::print("XDND: the host's window 0x%x takes drops itself; drags reach the editor from sources that "
                      "look into child windows only",
                      static_cast<int>(topLevel));
        return;
    }
    // A proxy names itself as its own proxy.
    Property self;
    self.type = atom("WINDOW");
    self.format = 32;
    self.atoms = {window};
    // Our window points to itself before the top-level points to it, because a source follows a
    // proxy only when it confirms itself this way, as findTarget() does too.
    connection.changeProperty(window, atom("XdndProxy"), self);
    Property version;
    version.type = atom("ATOM");
    version.format = 32;
    version.atoms = {static_cast<unsigned long>(kVersion)};
    connection.changeProperty(topLevel, atom("XdndAware"), version);
    connection.changeProperty(topLevel, atom("XdndProxy"), self);
    connection.flush();
    proxied = topLevel;
}

void OX_X11Dnd::send(unsigned long destination, unsigned long about, const char* type, long d1, long d2, long d3,
                     long d4, unsigned long from) {
    // The first value names the sender. An answer to a drag over the proxied top-level must carry
    // that window, passed as from, because the source does not know ours.
    const long data[5] = {static_cast<long>(from ? from : window), d1, d2, d3, d4};
    connection.sendClientMessage(destination, about, atom(type), data);
    connection.flush();
}

bool OX_X11Dnd::handle(const Event& e) {
    switch (e.type) {
        case Event::kClientMessage: {
            const std::string type = connection.atomName(e.messageType);
            if (type == "XdndEnter") onEnter(e);
            else if (type == "XdndPosition") onPosition(e);
            else if (type == "XdndLeave") onLeave(e);
            else if (type == "XdndDrop") onDrop(e);
            else if (type == "XdndStatus") onStatus(e);
            else if (type == "XdndFinished") onFinished(e);
            else return false;
            return true;
        }
        case Event::kSelectionRequest:
            if (e.selection != atom("XdndSelection")) return false;
            answerRequest(e);
            return true;
        case Event::kSelectionNotify:
            if (e.selection != atom("XdndSelection")) return false;
            onDataArrived(e);
            return true;
        default: return false;
    }
}

// The source waits for a reply to a position and to a drop, so both are answered with a refusal,
// while enter and leave are just taken. What is not caught here goes to handle(), so an outgoing
// drag keeps working.
bool OX_X11Dnd::refuseWhileBusy(const Event& e) {
    if (e.type == Event::kClientMessage) {
        const std::string type = connection.atomName(e.messageType);
        const auto from = static_cast<unsigned long>(e.data[0]);
        if (type == "XdndPosition") {
            send(from, from, "XdndStatus", 0, 0, 0, 0, e.window);
            return true;
        }
        if (type == "XdndDrop") {
            sendFinished(from, false, 0, e.window);
            return true;
        }
        if (type == "XdndEnter" || type == "XdndLeave") return true;
    }
    if (e.type == Event::kSelectionNotify && e.selection == atom("XdndSelection")) {
        // The list a drag asked for before: asked again at its next position.
        if (target) target->fetching = false;
        return true;
    }
    return handle(e);
}

// ---------------------------------------------------------------------------
// The dropped list

OX_X11Dnd::DroppedFiles OX_X11Dnd::filesOfURIList(const std::string& list, size_t maxFiles) {
    DroppedFiles out;
    const std::vector<std::string> urls = OX_X11::Clipboard::urlsOfURIList(list);
    // Too many entries refuse the whole drop; it is not cut down to the first maxFiles.
    if (urls.size() > maxFiles) {
        OX_STD::print("XDND: a drop of %d entries is more than %d; refused", static_cast<int>(urls.size()),
                      static_cast<int>(maxFiles));
        out.tooMany = true;
        out.refused = urls.size();
        return out;
    }
    for (const std::string& url : urls) {
        const std::optional<std::string> path = platform::os::pathFromURL(url);
        // The first reason found stands. The later checks run only while there is none, which also
        // keeps them from using a path that was not found.
        const char* why = !path ? "not a file of this machine" : unsafePath(*path);
        // Only regular files and folders pass, so a device or a pipe is left out; stat() follows
        // links, so a link is judged by what it points to.
        struct stat st {};
        if (!why && (::stat(path->c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))))
            why = "no such file or folder";
        if (!why && std::find(out.paths.begin(), out.paths.end(), *path) != out.paths.end()) why = "named twice";
        if (why) {
            // The entry is shown bounded and without its control characters.
            std::string shown = url.substr(0, 200);
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
            OX_STD::print("XDND: dropped '%s' left out: %s", shown.c_str(), why);
            ++out.refused;
            continue;
        }
        out.paths.push_back(*path);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Target

void OX_X11Dnd::onEnter(const Event& e) {
    // A source may enter without the last drag having left; the view then still gets the end of
    // the old one.
    if (target) endTarget();
    // The version is in the top byte and bit 0 says that there are more than three types:
    // 0x05000001 is version 5 with its types in XdndTypeList. With bit 0 clear the types are in
    // the message itself.
    const int version = static_cast<int>(static_cast<unsigned long>(e.data[1]) >> 24);
    if (version < 3) return;  // older sources speak another protocol
    target = std::make_unique<Target>();
    target->source = static_cast<unsigned long>(e.data[0]);
    target->addressed = e.window ? e.window : window;
    target->version = std::min(version, kVersion);
    std::vector<unsigned long> types;
    if (e.data[1] & 1) {
        Property list;
        if (connection.readProperty(target->source, atom("XdndTypeList"), 64 * 1024, list) && list.format == 32)
            types = list.atoms;
    } else {
        for (int i = 2; i < 5; ++i)
            if (e.data[i]) types.push_back(static_cast<unsigned long>(e.data[i]));
    }
    std::vector<std::string> names;
    for (unsigned long t : types) names.push_back(connection.atomName(t));
    // Our order decides, not the source's: text/uri-list wins even when the source names plain
    // text first. With no match the type stays empty and positions are refused.
    for (const char* readable : kReadable)
        if (std::find(names.begin(), names.end(), readable) != names.end()) {
            target->type = readable;
            break;
        }
}

void OX_X11Dnd::onPosition(const Event& e) {
    const auto from = static_cast<unsigned long>(e.data[0]);
    if (!target || target->source != from) {
        // A source that did not enter first is told no.
        send(from, from, "XdndStatus", 0, 0, 0, 0, e.window);
        return;
    }
    // Both root coordinates share one value: 0x0190012c is x 400 and y 300.
    const int rootX = static_cast<int>((static_cast<unsigned long>(e.data[2]) >> 16) & 0xffff);
    const int rootY = static_cast<int>(static_cast<unsigned long>(e.data[2]) & 0xffff);
    int x = 0, y = 0;
    connection.translateFromRoot(window, rootX, rootY, x, y);
    // The view works in units, not pixels: at scale 2 the pixel (300, 120) is the location (150,
    // 60).
    const float s = view && view->getBackingScale() > 0.0f ? view->getBackingScale() : 1.0f;
    target->info.location = vec2{static_cast<float>(x) / s, static_cast<float>(y) / s};
    target->requestedAction = static_cast<unsigned long>(e.data[4]);
    target->positioned = true;
    // Over the host's own part of the window we proxy: not ours to take.
    const bool over = !view || (x >= 0 && y >= 0 && x < view->getSurfaceWidth() && y < view->getSurfaceHeight());
    if (!over) {
        // The flag still holds the last position's state, so the view hears of the exit once, at
        // the crossing, and not at each further position outside.
        if (target->entered && target->over && view) view->draggingExited(target->info);
        target->over = false;
        target->accepted = false;
        sendStatus(false, 0);
        return;
    }
    const bool cameBack = !target->over;
    target->over = true;
    // Nothing the editor can read is offered, so the list is not even asked for.
    if (target->type.empty()) {
        sendStatus(false, 0);
        return;
    }
    if (!target->fetched) {
        // The receivers choose by the files: the list is read first, and
        // this position's one status follows when it has come.
        if (!target->fetching) {
            target->fetching = true;
            target->statusOwed = true;
            connection.convertSelection(atom("XdndSelection"), atom(target->type.c_str()), atom(kTransfer), window,
                                        static_cast<unsigned long>(e.data[3]));
            connection.flush();
        }
        return;
    }
    // Back over the editor from the rest of the host's window.
    if (cameBack && target->entered && view) view->draggingEntered(target->info);
    updateTarget(true);
}

void OX_X11Dnd::onDataArrived(const Event& e) {
    if (!target || !target->fetching || e.requestor != window) return;
    target->fetching = false;
    // Set for a failed answer as well, so the source is not asked again at each move; with no
    // items the drag is then refused.
    target->fetched = true;
    Property value;
    if (e.property == 0) {
        OX_STD::print("XDND: the source gave no '%s'", target->type.c_str());
    } else if (!connection.takeProperty(window, e.property, kMaxTransferBytes, value) || value.format != 8 ||
               value.type == atom("INCR")) {
        OX_STD::print("XDND: the dropped '%s' is missing, too large or comes in parts; refused", target->type.c_str());
    } else {
        // Whichever type was chosen, its text is read as a URI list.
        const DroppedFiles files = filesOfURIList(std::string(value.bytes.begin(), value.bytes.end()));
        for (const std::string& path : files.paths) {
            auto item = std::make_shared<platform::x11::PasteboardItem>();
            item->setString(platform::os::fileURLFromPath(path).absoluteString, PT::kFileURL);
            target->items.push_back(std::move(item));
        }
        OX_STD::print("XDND: a drag of %d files from window 0x%x%s", static_cast<int>(files.paths.size()),
                      static_cast<int>(target->source), files.refused ? " (some left out)" : "");
    }
    // The source has already dropped and now waits for XdndFinished, not for a status. The target
    // is gone after this call, so nothing below may use it.
    if (target->dropPending) {
        performTargetDrop();
        return;
    }
    // The answer to the position that asked for the list, now that the
    // receivers can judge it (a position over the rest of the host's window
    // was answered at once).
    if (target->positioned && std::exchange(target->statusOwed, false)) {
        if (target->over)
            updateTarget(true);
        else
            sendStatus(false, 0);
    }
}

// Plays the current position to the view and keeps its verdict in accepted. It needs a target. The
// caller passes false when a drop is being performed, where the reply is XdndFinished and not a
// status.
void OX_X11Dnd::updateTarget(bool answer) {
    Target& t = *target;
    bool accept = false;
    unsigned long action = 0;
    if (view && !t.items.empty()) {
        const bool link = t.requestedAction == atom("XdndActionLink");
        t.info.pasteboard = &t.pasteboard;
        // Copy and generic are offered for any source; link is added only when the source asks for
        // it.
        t.info.sourceOperationMask = M::kCopy | M::kGeneric | (link ? M::kLink : M::kNone);
        if (!t.entered) {
            t.entered = true;
            // Filled before draggingEntered(), so the view can judge the files at its first call.
            t.pasteboard.clearContents();
            t.pasteboard.writeObjects(t.items);
            t.info.numberOfValidItemsForDrop = static_cast<int32_t>(t.items.size());
            // The keys held belong to the other program now.
            view->flagsChanged(0);
            view->draggingEntered(t.info);
        }
        // The private bit is taken out, so a view that answers with nothing else counts as
        // refusing.
        const uint32_t mask = view->draggingUpdated(t.info) & ~static_cast<uint32_t>(M::kPrivate);
        accept = mask != 0;
        // Link is reported only when the source asked for it and the view chose it without copy or
        // generic; a mask with both link and copy is reported as copy.
        action = link && (mask & M::kLink) && !(mask & (M::kCopy | M::kGeneric)) ? atom("XdndActionLink")
                                                                                  : atom("XdndActionCopy");
    }
    t.accepted = accept;
    if (answer) sendStatus(accept, accept ? action : 0);
}

void OX_X11Dnd::onLeave(const Event& e) {
    // A leave from a window other than the current source changes nothing.
    if (target && target->source == static_cast<unsigned long>(e.data[0])) endTarget();
}

void OX_X11Dnd::onDrop(const Event& e) {
    const auto from = static_cast<unsigned long>(e.data[0]);
    if (!target || target->source != from) {
        // A source that is not the current one still gets its XdndFinished, as it would otherwise
        // go on waiting.
        sendFinished(from, false, 0, e.window);
        return;
    }
    target->dropTime = static_cast<unsigned long>(e.data[2]);
    if (target->fetching) {
        target->dropPending = true;  // performed when the list has come
        return;
    }
    performTargetDrop();
}

void OX_X11Dnd::performTargetDrop() {
    Target& t = *target;
    bool performed = false;
    if (view && !t.items.empty() && t.over) {
        // The view is asked once more at the last position, without a status, so the drop follows
        // its current answer and not an earlier one.
        updateTarget(false);
        if (t.accepted && view->prepareForDragOperation(t.info)) {
            performed = view->performDragOperation(t.info);
            if (performed) view->concludeDragOperation(t.info);
        }
    }
    const unsigned long action = performed ? atom("XdndActionCopy") : 0;
    // Copied out because endTarget() frees what t refers to, and the source is told only after the
    // view has finished.
    const unsigned long to = t.source, as = t.addressed;
    OX_STD::print("XDND: the drop of %d files from window 0x%x was %s", static_cast<int>(t.items.size()),
                  static_cast<int>(to),
                  performed ? "performed" : "refused");
    endTarget();
    sendFinished(to, performed, action, as);
}

void OX_X11Dnd::endTarget() {
    // Moved out first, so target is already empty while the view is being called.
    std::unique_ptr<Target> t = std::move(target);
    if (t && t->entered && view) view->draggingEnded(t->info);
}

void OX_X11Dnd::sendStatus(bool accept, unsigned long action) {
    // Bit 1: positions keep coming wherever the pointer moves in the window,
    // since receivers differ from place to place.
    send(target->source, target->source, "XdndStatus", (accept ? 1 : 0) | 2, 0, 0, static_cast<long>(action),
         target->addressed);
}

void OX_X11Dnd::sendFinished(unsigned long to, bool performed, unsigned long action, unsigned long as) {
    send(to, to, "XdndFinished", performed ? 1 : 0, static_cast<long>(action), 0, 0, as);
}

// ---------------------------------------------------------------------------
// Source

void OX_X11Dnd::findTarget(int rootX, int rootY, unsigned long& found, unsigned long& destination, int& version) {
    // Walks down from the root window through the children under the pointer to the first that
    // takes XDND version 3 or later. It finds nothing when the path ends or meets the editor's own
    // window. The depth limit bounds the walk if the window tree changes meanwhile.
    found = destination = 0;
    version = 0;
    unsigned long at = connection.rootWindow();
    for (int depth = 0; at && depth < 64; ++depth) {
        const unsigned long child = connection.childAt(at, rootX, rootY);
        if (!child || child == window) return;
        Property aware;
        if (connection.readProperty(child, atom("XdndAware"), 64, aware) && aware.format == 32 &&
            !aware.atoms.empty() && aware.atoms[0] >= 3) {
            found = destination = child;
            // Both sides must speak the same version, so the lower of the two is used.
            version = static_cast<int>(std::min<unsigned long>(aware.atoms[0], kVersion));
            // A proxy names itself as its own proxy.
            Property proxy, back;
            // Messages go to the proxy only if it confirms itself. Then destination is the proxy,
            // while found stays the window the messages are about.
            if (connection.readProperty(child, atom("XdndProxy"), 64, proxy) && proxy.format == 32 &&
                proxy.atoms.size() == 1 &&
                connection.readProperty(proxy.atoms[0], atom("XdndProxy"), 64, back) && back.format == 32 &&
                back.atoms.size() == 1 && back.atoms[0] == proxy.atoms[0])
                destination = proxy.atoms[0];
            return;
        }
        at = child;
    }
}

void OX_X11Dnd::sourceMoved(int rootX, int rootY, unsigned long time) {
    if (!source.active) {
        // A new drag out: the last one's files and answers go.
        removePromiseFolder();
        source = Source{};
        source.active = true;
        // The selection is owned before a target hears of the drag, since targets ask for the list
        // through it.
        connection.setSelectionOwner(atom("XdndSelection"), window, time);
    }
    source.rootX = rootX, source.rootY = rootY, source.time = time;
    unsigned long found = 0, destination = 0;
    int version = 0;
    findTarget(rootX, rootY, found, destination, version);
    // The old window is told of the leave before the new one hears of the enter. Moving within one
    // window sends neither.
    if (found != source.target) {
        if (source.target) leaveTarget();
        source.target = found;
        source.destination = destination;
        source.version = version;
        if (found) {
            // The three offered types fit into the message, so bit 0 stays clear and no
            // XdndTypeList is needed.
            send(destination, found, "XdndEnter", static_cast<long>(version) << 24, static_cast<long>(atom(kOffered[0])),
                 static_cast<long>(atom(kOffered[1])), static_cast<long>(atom(kOffered[2])));
        }
    }
    if (!source.target) return;
    // Only one position is unanswered at a time. Moves made meanwhile just overwrite the stored
    // coordinates, so a slow target gets the latest place and no backlog.
    if (source.awaitingStatus)
        source.pending = true;  // sent when the status of the last one comes
    else
        sendPosition();
}

void OX_X11Dnd::sendPosition() {
    source.pending = false;
    source.awaitingStatus = true;
    // The mask keeps a negative y from spilling into the half that holds x.
    send(source.destination, source.target, "XdndPosition", 0,
         static_cast<long>((static_cast<unsigned long>(source.rootX & 0xffff) << 16) |
                           static_cast<unsigned long>(source.rootY & 0xffff)),
         static_cast<long>(source.time), static_cast<long>(atom("XdndActionCopy")));
}

// The drag itself stays active, so the next sourceMoved() can enter another window without
// claiming the selection again.
void OX_X11Dnd::leaveTarget() {
    send(source.destination, source.target, "XdndLeave", 0, 0, 0, 0);
    source.target = source.destination = 0;
    source.awaitingStatus = source.pending = source.accepted = false;
}

void OX_X11Dnd::sourceReturned() {
    // After a drop no leave is sent, since the target is still at work on it until XdndFinished.
    if (source.target && !source.dropped) leaveTarget();
}

uint32_t OX_X11Dnd::sourceReleased(unsigned long time) {
    if (!source.active || !source.target || source.dropped) return M::kNone;
    // The list is built here at the latest, so promised files are written before the target hears
    // of the drop. A target that has not accepted, or an empty list, ends the drag with a leave.
    if (!source.accepted || !uriList() || uriList()->empty()) {
        leaveTarget();
        source.active = false;
        return M::kNone;
    }
    // Keeps the target in place for onFinished(). The copy returned below means the drop was sent,
    // not that the other program has taken it.
    source.dropped = true;
    send(source.destination, source.target, "XdndDrop", 0, static_cast<long>(time), 0, 0);
    OX_STD::print("XDND: dropped on window 0x%x: %s", static_cast<int>(source.target), uriList()->c_str());
    return M::kCopy;
}

void OX_X11Dnd::onStatus(const Event& e) {
    // A late status from a window already left must not count for the present one.
    if (!source.target || static_cast<unsigned long>(e.data[0]) != source.target) return;
    source.awaitingStatus = false;
    source.accepted = (e.data[1] & 1) != 0;
    // A move that came in the meantime is sent now, unless the drop has gone out already.
    if (source.pending && !source.dropped) sendPosition();
}

void OX_X11Dnd::onFinished(const Event& e) {
    if (!source.target || static_cast<unsigned long>(e.data[0]) != source.target) return;
    OX_STD::print("XDND: window 0x%x finished the drop (%s)", static_cast<int>(source.target),
                  (e.data[1] & 1) ? "taken" : "not taken");
    // The list and the promise folder are kept, so a target that reads after finishing still finds
    // them; the next drag out clears both.
    source.target = source.destination = 0;
    source.active = source.dropped = false;
}

// Builds the list once per drag and keeps it. Without a session or an active system drag it
// answers no value and keeps nothing, so a later call tries again.
const std::optional<std::string>& OX_X11Dnd::uriList() {
    if (source.uriList) return source.uriList;
    OX_X11ViewMan* viewMan = view ? view->getViewMan() : nullptr;
    OX_DragDrop::Session* session = viewMan ? viewMan->getDragSession() : nullptr;
    if (!session || !view->isSystemDragActive()) return source.uriList;
    std::string list;
    for (OX_Clipboard::Item& item : session->clipboard().items()) {
        // Only an item's first entry counts: an item that does not lead with a file is passed
        // over.
        if (item.entries().empty()) continue;
        const OX_Clipboard::Entry& first = item.entries().front();
        if (first.flavour != OX_Clipboard::FileFlavour) continue;
        std::optional<std::string> path;
        if (first.promised) {
            // Written now, whole, before the other program is told where.
            if (!promiseFolder) promiseFolder = OX_Clipboard::makePromiseFolder();
            if (promiseFolder) path = item.fulfilPromise(*promiseFolder, std::nullopt);
        } else {
            path = item.getPath(first.type);
        }
        // Passing an error code keeps the existence check from throwing; a file that cannot be
        // found is left out of the list.
        boost::system::error_code error;
        if (!path || path->empty() || !boost::filesystem::exists(*path, error)) continue;
        list += platform::os::fileURLFromPath(*path).absoluteString + "\r\n";
    }
    // An empty list is kept as well, so promises are not fulfilled a second time in the same drag.
    source.uriList = list;
    return source.uriList;
}

void OX_X11Dnd::answerRequest(const Event& request) {
    const unsigned long property = request.property ? request.property : request.target;
    const std::string asked = connection.atomName(request.target);
    Property value;
    // Requests are served during the drag, after the drop, and later for as long as a list is
    // kept.
    bool ok = source.active || source.dropped || source.uriList;
    if (ok && asked == "TARGETS") {
        value.type = atom("ATOM");
        value.format = 32;
        value.atoms.push_back(atom("TARGETS"));
        for (const char* offered : kOffered) value.atoms.push_back(atom(offered));
    } else if (ok && std::find_if(std::begin(kOffered), std::end(kOffered),
                                  [&](const char* o) { return asked == o; }) != std::end(kOffered)) {
        const std::optional<std::string>& list = uriList();
        // A list that is too long is refused whole, as a shortened one would silently lose files.
        ok = list && !list->empty() && list->size() <= kMaxTransferBytes;
        if (ok) {
            value.type = request.target;
            value.format = 8;
            value.bytes.assign(list->begin(), list->end());
        }
    } else {
        ok = false;
    }
    // The data must be in place before the notification, which makes the requestor read it. A
    // refusal is notified too, with property 0.
    if (ok) connection.changeProperty(request.requestor, property, value);
    connection.sendSelectionNotify(request.requestor, request.selection, request.target, ok ? property : 0,
                                   request.serverTime);
    connection.flush();
}

void OX_X11Dnd::removePromiseFolder() {
    if (!promiseFolder) return;
    boost::system::error_code error;
    // Deletes the folder with the files written for the drag. Errors are ignored and the folder is
    // forgotten either way, so the next drag makes a new one.
    boost::filesystem::remove_all(*promiseFolder, error);
    promiseFolder.reset();
}
