/*
 * Carries content both ways between the X CLIPBOARD selection and the process's pasteboard, driven
 * by events. claimIfChanged() takes the selection once the pasteboard's change count has moved,
 * and answer() then serves other clients from the pasteboard. The other way, requestFromOwner()
 * asks for TARGETS, received() stores each answer and requestNext() asks for the next target until
 * finishFetch() writes the result. The counts seenCount (per window) and gImportedCount (per
 * process) keep imported content from being claimed back.
 */
#include "platform/x11/view/X11Clipboard.h"

#include <algorithm>

#include "OrvexFrame/std/OX_STD.h"
#include "platform/x11/Pasteboard.h"
#include "platform/x11/view/OX_X11PasteboardBridge.h"

using platform::x11::Pasteboard;
using platform::x11::Event;
using platform::x11::Property;
namespace PT = platform::x11::PasteboardType;

namespace {

constexpr const char* kTargets = "TARGETS";
constexpr const char* kUTF8String = "UTF8_STRING";
constexpr const char* kInternalPrefix = "x-velorin/";

// The windows of this process's editors (main thread only): a selection one
// of them owns holds the process's own pasteboard already.
std::vector<unsigned long> gOwnWindows;
// The change count of the pasteboard right after the last import from
// another client: that content is not claimed back.
uint64_t gImportedCount = ~uint64_t(0);

// Matches at position 0 only, so the prefix further inside an identifier does not make it
// internal.
bool isInternal(const std::string& identifier) { return identifier.rfind(kInternalPrefix, 0) == 0; }

// The identifier a target's answer is kept under.
std::string identifierFor(const std::string& target) {
    return target == kUTF8String ? std::string(PT::kUTF8PlainText) : target;
}

// Whether the pasteboard reading takes content of this target.
bool readable(const std::string& target) {
    if (target == kUTF8String) return true;
    return OX_X11::Clipboard::typeForPasteboardType(target).has_value();
}

}  // namespace

OX_X11Clipboard::OX_X11Clipboard(platform::x11::Connection& aConnection, unsigned long aWindow)
    : connection(aConnection), window(aWindow) {
    clipboardAtom = connection.internAtom("CLIPBOARD");
    targetsAtom = connection.internAtom(kTargets);
    utf8Atom = connection.internAtom(kUTF8String);
    atomAtom = connection.internAtom("ATOM");
    incrAtom = connection.internAtom("INCR");
    transferAtom = connection.internAtom("VELORIN_CLIPBOARD");
    // Content already on the pasteboard when the window opens is not claimed; a later change is.
    seenCount = Pasteboard::general().changeCount();
    gOwnWindows.push_back(window);
}

OX_X11Clipboard::~OX_X11Clipboard() {
    gOwnWindows.erase(std::remove(gOwnWindows.begin(), gOwnWindows.end(), window), gOwnWindows.end());
}

void OX_X11Clipboard::claimIfChanged(unsigned long time) {
    Pasteboard& pasteboard = Pasteboard::general();
    const uint64_t count = pasteboard.changeCount();
    if (count == seenCount) return;
    // Noted before the next check, so imported or empty content is looked at once and not at every
    // call.
    seenCount = count;
    if (count == gImportedCount || pasteboard.pasteboardItems().empty()) return;
    connection.setSelectionOwner(clipboardAtom, window, time);
    // The server ignores a claim whose time is older than the last change of owner and reports
    // nothing, so the owner is asked for again.
    owner = connection.getSelectionOwner(clipboardAtom) == window;
    ownedSince = time;
    if (!owner) OX_STD::print("X11 clipboard: could not take the CLIPBOARD selection");
}

void OX_X11Clipboard::requestFromOwner(unsigned long time) {
    const unsigned long current = connection.getSelectionOwner(clipboardAtom);
    // Without an owner there is nothing to ask, and content of the process's own windows is in the
    // pasteboard already.
    if (current == 0 || std::find(gOwnWindows.begin(), gOwnWindows.end(), current) != gOwnWindows.end()) return;
    // A fetch still waiting for answers is given up: answers to it no
    // longer match what is asked.
    fetching = true;
    fetchTime = time;
    fetched.clear();
    pending.clear();
    asked = kTargets;
    connection.convertSelection(clipboardAtom, targetsAtom, transferAtom, window, time);
    connection.flush();
}

bool OX_X11Clipboard::handle(const Event& event) {
    switch (event.type) {
        case Event::kSelectionRequest: answer(event); return true;
        case Event::kSelectionNotify:
            // A notification that fits no running fetch is still taken, just not used.
            if (fetching && event.requestor == window && event.selection == clipboardAtom) received(event);
            return true;
        case Event::kSelectionClear:
            if (event.selection == clipboardAtom) {
                // The selection has a new owner now, so its content is fetched straight away.
                owner = false;
                requestFromOwner(event.serverTime);
            }
            return true;
        default: return false;
    }
}

bool OX_X11Clipboard::contentFor(const std::string& target, Property& value) {
    if (isInternal(target)) return false;
    // A copy: a provider answering a promise may not change the list under us.
    const std::vector<Pasteboard::ItemRef> items = Pasteboard::general().pasteboardItems();
    value.format = 8;
    // Files are the one type gathered from all items: two copied files give two lines, each ended
    // by CR LF.
    if (target == PT::kFileURL) {
        std::string list;
        for (const auto& item : items)
            if (std::optional<std::string> url = item->stringForType(PT::kFileURL)) list += *url + "\r\n";
        if (list.empty()) return false;
        value.bytes.assign(list.begin(), list.end());
        return true;
    }
    const std::string identifier = identifierFor(target);
    for (const auto& item : items) {
        if (!item->hasType(identifier)) continue;
        std::optional<std::vector<uint8_t>> bytes = item->dataForType(identifier);
        // The first item that has the type decides; later ones are not tried when its data cannot
        // be had.
        if (!bytes) return false;
        value.bytes = std::move(*bytes);
        return true;
    }
    return false;
}

void OX_X11Clipboard::answer(const Event& request) {
    // Old clients name no property: the target's name serves.
    const unsigned long property = request.property ? request.property : request.target;
    Property value;
    // Requests that cannot be met still get a notification below, with property 0, so the
    // requestor is not left waiting.
    bool ok = request.selection == clipboardAtom && owner;
    if (ok && request.target == targetsAtom) {
        value.type = atomAtom;
        value.format = 32;
        value.atoms.push_back(targetsAtom);
        for (const std::string& identifier : Pasteboard::general().types()) {
            if (isInternal(identifier)) continue;
            // Text is listed under both names; identifierFor() leads them back to the same
            // content.
            if (identifier == PT::kUTF8PlainText) value.atoms.push_back(utf8Atom);
            value.atoms.push_back(connection.internAtom(identifier));
        }
    } else if (ok) {
        value.type = request.target;
        ok = contentFor(connection.atomName(request.target), value);
        if (ok && value.bytes.size() > kMaxTransferBytes) {
            OX_STD::print("X11 clipboard: %d bytes of '%s' are more than one transfer carries; refused",
                          static_cast<int32_t>(value.bytes.size()), connection.atomName(request.target).c_str());
            ok = false;
        }
    }
    // The property is written before the notification, as the requestor reads it on being
    // notified.
    if (ok) connection.changeProperty(request.requestor, property, value);
    connection.sendSelectionNotify(request.requestor, request.selection, request.target, ok ? property : 0,
                                   request.serverTime);
    connection.flush();
}

void OX_X11Clipboard::received(const Event& notify) {
    if (notify.target != connection.internAtom(asked)) return;  // an answer to an abandoned fetch
    const bool askedTargets = asked == kTargets;
    Property value;
    if (notify.property == 0) {
        // A client that lists no targets may still give text.
        if (askedTargets) pending = {kUTF8String};
    } else if (!connection.takeProperty(window, notify.property, kMaxTransferBytes, value)) {
        OX_STD::print("X11 clipboard: the answer for '%s' is missing or too large", asked.c_str());
    } else if (value.type == incrAtom) {
        OX_STD::print("X11 clipboard: '%s' comes in parts, which is not taken", asked.c_str());
    } else if (askedTargets) {
        // Targets that end in the same identifier are asked for once: if UTF8_STRING is listed
        // before the UTF-8 plain text type, only UTF8_STRING is fetched.
        for (unsigned long atom : value.atoms) {
            const std::string target = connection.atomName(atom);
            if (!readable(target)) continue;
            const std::string identifier = identifierFor(target);
            const bool known = std::any_of(pending.begin(), pending.end(),
                                           [&](const std::string& p) { return identifierFor(p) == identifier; });
            if (!known) pending.push_back(target);
        }
    } else {
        fetched.emplace_back(identifierFor(asked), std::move(value.bytes));
    }
    // Reached after failures too: a target that gave nothing is skipped and the fetch still comes
    // to its end.
    requestNext();
}

// One conversion at a time, since the answers all arrive in the same property, transferAtom. The
// fetch keeps its first time stamp throughout.
void OX_X11Clipboard::requestNext() {
    if (pending.empty()) {
        finishFetch();
        return;
    }
    asked = pending.front();
    pending.erase(pending.begin());
    connection.convertSelection(clipboardAtom, connection.internAtom(asked), transferAtom, window, fetchTime);
    connection.flush();
}

void OX_X11Clipboard::finishFetch() {
    fetching = false;
    // Unchanged content is not written again, so regaining the focus does not move the change
    // count.
    if (fetched.empty() || fetched == lastImported) return;
    lastImported = fetched;
    // There is one item from the start, so text without files has a place. Three URLs and a text
    // give three items, the first holding the text and the first URL.
    std::vector<Pasteboard::ItemRef> items(1, std::make_shared<platform::x11::PasteboardItem>());
    for (const auto& [identifier, bytes] : fetched) {
        if (identifier != PT::kFileURL) {
            items.front()->setData(bytes, identifier);
            continue;
        }
        // One item per file: the first takes the other content as well.
        const std::vector<std::string> urls = OX_X11::Clipboard::urlsOfURIList(std::string(bytes.begin(), bytes.end()));
        for (size_t i = 0; i < urls.size(); ++i) {
            if (i >= items.size()) items.push_back(std::make_shared<platform::x11::PasteboardItem>());
            items[i]->setString(urls[i], PT::kFileURL);
        }
    }
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.writeObjects(items);
    // Taken after writing: seenCount stops this window from claiming the content, gImportedCount
    // the other windows of the process.
    gImportedCount = seenCount = pasteboard.changeCount();
}
