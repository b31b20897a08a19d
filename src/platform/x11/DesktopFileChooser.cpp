/*
 * Asks the desktop to let the user pick one file and turns the result into a single answer queued
 * on the run loop. open() puts a Request in requests_, then tries startPortal, startHelper and
 * finally finish with no chooser. On the portal path the bus callbacks store what came back in the
 * Request, and Bus::pump then has serviceRequests act on it. On the helper path the run loop calls
 * serviceHelper as output arrives, and finishHelper judges it. Both paths meet in finish, which
 * needs the Request to be owned by a shared_ptr already.
 */
#include "platform/x11/DesktopFileChooser.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "OrvexFrame/std/OX_STD.h"
#include "guihost/AlertPresenter.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/FileURL.h"
#include "platform/runloop/RunLoop.h"

namespace platform::x11 {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// While a helper's output has ended but it has not exited yet, it is looked
// at this often, and killed after this many looks.
constexpr double kReapInterval = 0.05;
// 200 looks at 0.05 s each give a helper about 10 seconds to exit after its output has ended.
constexpr int kReapLooks = 200;
// 10 seconds, in the microseconds sd-bus counts in.
constexpr uint64_t kCallMicroseconds = 10'000'000;

std::string upper(std::string text) {
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which a plain char can hold for bytes above 0x7f.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The filter's name as the choosers list it.
std::string filterLabel(const OpenPanel& panel, const std::vector<std::string>& globs) {
    if (!panel.filterName.empty()) return panel.filterName;
    // Without a name the patterns serve as one: "*.wav" and "*.WAV" give "*.wav *.WAV".
    std::string label;
    for (const std::string& g : globs) label += (label.empty() ? "" : " ") + g;
    return label;
}

// A path as the log shows it: at most a few hundred bytes (a helper may
// print 64 KiB on one line), control characters as '?'.
std::string shown(const std::string& path) {
    constexpr size_t kShown = 300;
    std::string out = path.substr(0, kShown);
    // The cast keeps bytes from 0x80 up, so UTF-8 text passes unchanged even where char is signed.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    // The count is that of the whole path: one of 70000 bytes shows its first 300 and then "...
    // (70000 bytes)".
    if (path.size() > kShown) out += "... (" + std::to_string(path.size()) + " bytes)";
    return out;
}

// The first line of a helper's output.
std::string firstLine(const std::string& output) {
    // With no newline, find gives npos and substr takes the whole output. Empty output gives an
    // empty line, which finishHelper takes as nothing chosen.
    std::string line = output.substr(0, output.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

// ---------------------------------------------------------------------------
// The session bus, served by the run loop

class DesktopFileChooser::Bus {
public:
    static std::unique_ptr<Bus> open(std::string& why) {
        sd_bus* bus = nullptr;
        const int r = sd_bus_open_user(&bus);
        // sd-bus reports failure as a negative errno, so the sign is turned before strerror.
        if (r < 0) {
            why = std::strerror(-r);
            return nullptr;
        }
        // The portal answers OpenFile at once (the dialog's outcome comes
        // as a signal); a portal that does not is taken for none.
        sd_bus_set_method_call_timeout(bus, kCallMicroseconds);
        // The constructor is private, so std::make_unique cannot reach it.
        return std::unique_ptr<Bus>(new Bus(bus));
    }
    ~Bus() {
        // The source and the timer call pump() through a raw pointer to this object, and the
        // source watches the connection's descriptor. Both are stopped before the connection goes.
        if (source_) source_->invalidate();
        if (timer_) timer_->invalidate();
        sd_bus_flush_close_unref(bus_);
    }
    sd_bus* get() const { return bus_; }
    bool broken() const { return broken_; }
    // Serves what has come in, sends what waits to go and sets the timer for
    // the next time-out sd-bus keeps (a call without an answer).
    void pump() {
        // One wake-up can bring several messages, and sd-bus may hold some already read in its own
        // queue, where the descriptor no longer announces them. The loop therefore runs until
        // sd_bus_process returns 0, meaning nothing is left to do.
        for (;;) {
            const int r = sd_bus_process(bus_, nullptr);
            if (r < 0) {
                OX_STD::print("file chooser: the session bus failed (%s)", std::strerror(-r));
                broken_ = true;
                break;
            }
            if (r == 0) break;
        }
        // The source watches for reading only, so queued messages have to be pushed out here.
        if (!broken_ && sd_bus_flush(bus_) < 0) broken_ = true;
        if (broken_) {
            // A failed connection's descriptor could keep waking the loop for nothing. The object
            // stays in place, marked broken, until closeBus takes it away.
            if (source_) source_->invalidate();
            if (timer_) timer_->invalidate();
        } else {
            // UINT64_MAX means that no call is waiting for a time-out. Otherwise the time is in
            // microseconds and the timer wants seconds: 25000000 becomes 25.0. When the timer
            // fires, sd_bus_process hands the overdue call an error reply, which reaches
            // onOpenFileReply.
            uint64_t due = UINT64_MAX;
            if (sd_bus_get_timeout(bus_, &due) >= 0 && due != UINT64_MAX && timer_)
                timer_->setNextFireDate(static_cast<double>(due) / 1e6);
        }
        // Runs after a failure too, as this is how requests waiting on a broken bus get moved to a
        // helper.
        if (afterPump) afterPump();
    }
    // Called at the end of each pump, outside sd_bus_process, so it may drop slots and start
    // helpers without disturbing a dispatch in progress.
    std::function<void()> afterPump;

private:
    explicit Bus(sd_bus* bus) : bus_(bus) {
        // Both sources join the loop of the calling thread, so a Bus has to be opened on the
        // thread that is to serve it.
        auto loop = runloop::RunLoop::current();
        source_ = runloop::FileDescriptorSource::create(sd_bus_get_fd(bus_), runloop::FileDescriptorSource::kRead,
                                                        [this](runloop::FileDescriptorSource&, short) { pump(); });
        loop->addSource(source_);
        // Fires only when a time-out is due; parked far away otherwise.
        timer_ = runloop::RunLoopTimer::create(runloop::absoluteTimeNow() + 1e9, 1e9,
                                               [this](runloop::RunLoopTimer&) { pump(); });
        loop->addTimer(timer_);
    }

    sd_bus* bus_;
    bool broken_ = false;
    std::shared_ptr<runloop::FileDescriptorSource> source_;
    std::shared_ptr<runloop::RunLoopTimer> timer_;
};

// ---------------------------------------------------------------------------
// One open chooser

class DesktopFileChooser::Request : public FileChooserRequest, public std::enable_shared_from_this<Request> {
public:
    Request(DesktopFileChooser* owner, OpenPanel panel, FileChooserAnswer answer)
        : owner(owner), panel(std::move(panel)), answer(std::move(answer)) {}
    ~Request() override { release(); }

    // Also works while the answer is queued: the queued delivery finds open false and returns.
    // closeChooser comes before release, which would drop the child it has to kill. forget comes
    // last because it may drop the last reference to this object.
    void cancel() override {
        if (!open) return;
        open = false;
        answer = nullptr;
        closeChooser();
        release();
        if (owner) owner->forget(this);
    }
    bool isOpen() const override { return open; }

    // Closes what is still open of the chooser: the portal's dialog, the child.
    void closeChooser() {
        if (portalWaiting && owner && owner->bus_ && !owner->bus_->broken()) {
            // The handle the portal gave, or the one it will give: a Close of
            // an object that does not exist yet is only an error answer.
            const std::string& path = handle;
            sd_bus_call_method_async(owner->bus_->get(), nullptr, kPortal, path.c_str(), kRequestInterface, "Close",
                                     nullptr, nullptr, "");
            // No pump follows here, so the Close is sent at once instead of waiting for the next
            // bus event.
            sd_bus_flush(owner->bus_->get());
            OX_STD::print("file chooser: the portal's dialog %s is closed", path.c_str());
        }
        portalWaiting = false;
        if (child && !child->hasEnded()) {
            OX_STD::print("file chooser: %s is ended", tool.c_str());
            child->kill();
        }
    }
    // Drops the bus slots, the child and its run-loop sources.
    void release() {
        // sd_bus_slot_unref returns null, so each pointer is cleared as it is dropped and a second
        // release does nothing. Once a slot is gone, its callback can no longer be called with
        // this request.
        for (sd_bus_slot** slot : {&call, &match, &replyMatch})
            if (*slot) *slot = sd_bus_slot_unref(*slot);
        // The source watches the child's output descriptor, so it is stopped before the child is
        // dropped.
        if (childSource) childSource->invalidate();
        childSource.reset();
        if (reapTimer) reapTimer->invalidate();
        reapTimer.reset();
        child.reset();
    }

    // Not owned. The caller may keep the request longer than the chooser lives, so the chooser's
    // destructor sets this to null, and cancel and closeChooser test it.
    DesktopFileChooser* owner;
    OpenPanel panel;
    FileChooserAnswer answer;
    // Stays true while the answer is queued and turns false at delivery, on cancel or when the
    // chooser is destroyed.
    bool open = true;
    bool delivering = false;  // the answer is queued on the run loop

    // The portal: the request's object path, the call, the signal matches,
    // and what came back (a failed call, or the response).
    std::string handle;
    sd_bus_slot* call = nullptr;
    sd_bus_slot* match = nullptr;
    sd_bus_slot* replyMatch = nullptr;
    // True from the moment the call is queued until the portal's part is over. onResponse,
    // serviceRequests and closeBus skip a request where it is false.
    bool portalWaiting = false;
    std::optional<std::string> portalError;
    bool responded = false;
    // Starts as a failure, so a response that cannot be read counts as nothing chosen; 0 is the
    // one code that lets a file through.
    uint32_t responseCode = 2;
    std::optional<std::string> responseUri;

    // A helper: its name, the process, its output's source and the timer
    // that reaps it.
    std::string tool;
    std::unique_ptr<os::ChildProcess> child;
    std::shared_ptr<runloop::FileDescriptorSource> childSource;
    std::shared_ptr<runloop::RunLoopTimer> reapTimer;
    int reapLooks = 0;
};

namespace {

using Request = DesktopFileChooser::Request;

// Records the response and leaves acting on it to serviceRequests, because finishing here would
// drop the very slot being dispatched. A second response, as could come when both matches are in
// place, is ignored through responded.
int onResponse(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* request = static_cast<Request*>(data);
    if (!request->portalWaiting || request->responded) return 0;
    uint32_t code = 2;
    std::optional<std::string> uri;
    // The body is a code and a dictionary, "ua{sv}". If the dictionary cannot be entered, the code
    // still counts and the URI stays empty.
    if (sd_bus_message_read(message, "u", &code) >= 0 && sd_bus_message_enter_container(message, 'a', "{sv}") > 0) {
        // Each turn enters one entry, reads its key, then reads or skips its value, and leaves the
        // entry. Every step must be undone in turn, or the next entry would be read from the wrong
        // place, so a failure ends the loop.
        while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char* key = nullptr;
            if (sd_bus_message_read(message, "s", &key) < 0) break;
            // A "uris" value that is not a list of strings fails to open here and goes to the skip
            // branch like any other key.
            if (key && std::strcmp(key, "uris") == 0 && sd_bus_message_enter_container(message, 'v', "as") > 0) {
                char** uris = nullptr;
                if (sd_bus_message_read_strv(message, &uris) >= 0 && uris) {
                    // The first URI is copied before the list is freed. sd_bus_message_read_strv
                    // leaves both the strings and the array to the caller. One is enough, since
                    // the call asks for a single file.
                    if (uris[0]) uri = uris[0];
                    for (char** u = uris; *u; ++u) std::free(*u);
                    std::free(uris);
                }
                sd_bus_message_exit_container(message);
            } else if (sd_bus_message_skip(message, "v") < 0) {
                break;
            }
            if (sd_bus_message_exit_container(message) < 0) break;
        }
    }
    request->responded = true;
    request->responseCode = code;
    request->responseUri = std::move(uri);
    return 0;
}

int onOpenFileReply(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* request = static_cast<Request*>(data);
    // A time-out arrives here as well, as an error reply made by sd-bus itself. Setting
    // portalError makes serviceRequests turn to a helper after the pump.
    if (const sd_bus_error* error = sd_bus_message_get_error(message)) {
        request->portalError = std::string(error->name ? error->name : "error") + ": " +
                               (error->message ? error->message : "");
        return 0;
    }
    const char* handle = nullptr;
    if (sd_bus_message_read(message, "o", &handle) < 0 || !handle) {
        request->portalError = "the portal answered without a request";
        return 0;
    }
    // Portals before the request token named their own path: listen there too.
    if (request->handle != handle) {
        // The handle points into the message, so it is copied into the request, where a later
        // Close finds it. The first match stays; this one gets its own slot so that release drops
        // both.
        request->handle = handle;
        sd_bus* bus = sd_bus_message_get_bus(message);
        sd_bus_match_signal_async(bus, &request->replyMatch, kPortal, handle, kRequestInterface, "Response",
                                  &onResponse, nullptr, request);
    }
    return 0;
}

// Appends one filter, (sa(us)), of the panel's patterns.
int appendFilter(sd_bus_message* m, const std::string& label, const std::vector<std::string>& globs) {
    // In the chain below, the first negative result skips all later steps and is returned. "Audio"
    // with "*.wav" and "*.WAV" becomes ("Audio", [(0, "*.wav"), (0, "*.WAV")]), where 0 marks a
    // glob pattern rather than a MIME type.
    int r = sd_bus_message_open_container(m, 'r', "sa(us)");
    if (r >= 0) r = sd_bus_message_append(m, "s", label.c_str());
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(us)");
    for (const std::string& g : globs)
        if (r >= 0) r = sd_bus_message_append(m, "(us)", 0u, g.c_str());
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// OpenFile's options, a{sv}.
int appendOptions(sd_bus_message* m, const OpenPanel& panel, const std::string& token) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str());
    // sd-bus takes a boolean as an int, hence 1 and 0 instead of true and false.
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "modal", "b", 1);
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "multiple", "b", 0);
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "directory", "b", 0);
    const std::vector<std::string> globs = DesktopFileChooser::patterns(panel);
    if (!globs.empty()) {
        const std::string label = filterLabel(panel, globs);
        // The same filter is sent twice: in the list of filters, and as the one selected at the
        // start. Both are built from the same label and patterns, because the portal expects the
        // selected one to match an entry of the list.
        for (const char* key : {"filters", "current_filter"}) {
            const bool list = std::strcmp(key, "filters") == 0;
            if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
            if (r >= 0) r = sd_bus_message_append(m, "s", key);
            if (r >= 0) r = sd_bus_message_open_container(m, 'v', list ? "a(sa(us))" : "(sa(us))");
            if (r >= 0 && list) r = sd_bus_message_open_container(m, 'a', "(sa(us))");
            if (r >= 0) r = appendFilter(m, label, globs);
            // Containers close in the reverse order of opening: the array, which exists just for
            // "filters", then the variant, then the dictionary entry.
            if (r >= 0 && list) r = sd_bus_message_close_container(m);
            if (r >= 0) r = sd_bus_message_close_container(m);
            if (r >= 0) r = sd_bus_message_close_container(m);
        }
    }
    if (panel.directory && !panel.directory->empty()) {
        // A byte string with its terminating NUL, as the portal reads paths.
        const std::string& folder = *panel.directory;
        if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
        if (r >= 0) r = sd_bus_message_append(m, "s", "current_folder");
        if (r >= 0) r = sd_bus_message_open_container(m, 'v', "ay");
        // "/home" is sent as 6 bytes, five characters and the NUL that c_str() guarantees.
        if (r >= 0) r = sd_bus_message_append_array(m, 'y', folder.c_str(), folder.size() + 1);
        if (r >= 0) r = sd_bus_message_close_container(m);
        if (r >= 0) r = sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// The chooser

DesktopFileChooser::DesktopFileChooser(unsigned long parentWindow, AlertPresenter* alerts)
    : parent_(parentWindow), alerts_(alerts) {}

// Clearing alive_ stops deliveries already queued. The list is emptied before closeBus, which
// would otherwise start helpers for requests still waiting. owner is cleared after closeChooser,
// which needs it to reach the bus.
DesktopFileChooser::~DesktopFileChooser() {
    *alive_ = false;
    const std::vector<std::shared_ptr<Request>> open = std::move(requests_);
    requests_.clear();
    for (const auto& request : open) {
        request->answer = nullptr;
        request->open = false;
        request->closeChooser();
        request->release();
        request->owner = nullptr;
    }
    closeBus();
}

void DesktopFileChooser::closeBus() {
    // bus_ is null from here on, while the connection itself lives until this function returns.
    // The slots released in the loop are therefore dropped before their connection closes.
    std::unique_ptr<Bus> closing = std::move(bus_);
    if (!closing) return;
    // What still waits for the portal on this connection is shown otherwise.
    const std::vector<std::shared_ptr<Request>> open = requests_;
    for (const auto& request : open) {
        // When startPortal calls this, the request it is opening is in the list too, but is not
        // waiting yet and is passed over.
        if (!request->open || request->delivering || !request->portalWaiting) continue;
        request->portalWaiting = false;
        // Must come before startHelper, since release would also drop the new child and its
        // source.
        request->release();
        if (!startHelper(*request)) finish(*request, std::nullopt, true);
    }
}

std::string DesktopFileChooser::parentHandle(unsigned long window) {
    if (!window) return std::string();
    char text[32];
    // Window 0x3a00007 gives "x11:3a00007". A 64-bit id needs at most 4 + 16 characters and the
    // NUL, which fits in 32.
    std::snprintf(text, sizeof text, "x11:%lx", window);
    return text;
}

size_t DesktopFileChooser::openCount() const {
    return static_cast<size_t>(
        std::count_if(requests_.begin(), requests_.end(), [](const auto& r) { return r->isOpen(); }));
}

std::vector<std::string> DesktopFileChooser::patterns(const OpenPanel& panel) {
    std::vector<std::string> globs;
    for (const std::string& type : panel.allowedFileTypes) {
        if (type.empty()) continue;
        // "wav" gives "*.wav" and "*.WAV"; "WAV" gives "*.WAV" once; "Wav" gives "*.Wav" and
        // "*.WAV". The search below also drops repeats between types, while the order of the
        // panel's types is kept.
        for (const std::string& glob : {"*." + type, "*." + upper(type)})
            if (std::find(globs.begin(), globs.end(), glob) == globs.end()) globs.push_back(glob);
    }
    return globs;
}

std::optional<std::string> DesktopFileChooser::checkedAnswer(const OpenPanel& panel, const std::string& path) {
    boost::system::error_code error;
    // The empty test has to come first, as path[0] is read next. With an error_code,
    // is_regular_file returns false for a missing or unreadable path instead of throwing.
    if (path.empty() || path[0] != '/' || !boost::filesystem::is_regular_file(path, error) || !panelAllows(panel, path)) {
        OX_STD::print("file chooser: '%s' is no file the panel lets the user choose; nothing chosen",
                      shown(path).c_str());
        return std::nullopt;
    }
    return path;
}

std::vector<std::string> DesktopFileChooser::zenityArguments(const std::string& program, const OpenPanel& panel,
                                                             unsigned long parent) {
    std::vector<std::string> args{program, "--file-selection", "--title=" + panel.message};
    // Transient for the host's window: it stays above it, and goes with it.
    if (parent) args.push_back("--attach=" + std::to_string(parent));
    if (panel.directory && !panel.directory->empty()) {
        std::string folder = *panel.directory;
        // The closing slash makes zenity open the folder itself: "/home/me" without it would be
        // read as the file "me" in "/home".
        if (folder.back() != '/') folder += '/';
        args.push_back("--filename=" + folder);
    }
    const std::vector<std::string> globs = patterns(panel);
    if (!globs.empty()) {
        // "NAME | PATTERN PATTERN": a bar in the name would end it early.
        std::string label = filterLabel(panel, globs);
        std::replace(label.begin(), label.end(), '|', ' ');
        // The name "Audio" with type "wav" gives "Audio | *.wav *.WAV".
        std::string filter = label + " |";
        for (const std::string& g : globs) filter += " " + g;
        args.push_back("--file-filter=" + filter);
    }
    return args;
}

std::vector<std::string> DesktopFileChooser::kdialogArguments(const std::string& program, const OpenPanel& panel,
                                                              unsigned long parent) {
    std::vector<std::string> args{program, "--title=" + panel.message};
    if (parent) args.push_back("--attach=" + std::to_string(parent));
    args.push_back("--getopenfilename");
    // Positional from here: an absolute folder cannot be taken for an option.
    std::string folder;
    if (panel.directory && !panel.directory->empty() && (*panel.directory)[0] == '/') folder = *panel.directory;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/') folder = home;
    else folder = "/";
    // A folder is passed even when the panel has none, because the filter is the next positional
    // argument and would otherwise be taken for the folder.
    args.push_back(folder);
    const std::vector<std::string> globs = patterns(panel);
    if (!globs.empty()) {
        std::string filter;
        for (const std::string& g : globs) filter += (filter.empty() ? "" : " ") + g;
        std::string label = filterLabel(panel, globs);
        std::replace(label.begin(), label.end(), '|', ' ');
        // Here the patterns come first: "*.wav *.WAV|Audio".
        args.push_back(filter + "|" + label);
    }
    return args;
}

std::optional<std::string> DesktopFileChooser::present(const OpenPanel& panel) {
    OX_STD::print("file chooser: '%s' asked to wait for the user; the desktop's chooser answers later",
                  panel.message.c_str());
    return std::nullopt;
}

std::shared_ptr<FileChooserRequest> DesktopFileChooser::open(const OpenPanel& panel, FileChooserAnswer answer) {
    // One chooser at a time: asked again, the open one comes forward and
    // the second request ends with nothing chosen.
    for (const auto& open : requests_)
        if (open->isOpen() && !open->delivering) {
            // A request whose answer is queued does not count as open here, so a new chooser may
            // start before that answer is delivered.
            OX_STD::print("file chooser: '%s' is open already (%s); brought forward", shown(open->panel.message).c_str(),
                          open->child ? open->tool.c_str() : "the portal");
            if (open->child && raise_) raise_(static_cast<int>(open->child->pid()));
            auto again = std::make_shared<Request>(this, panel, std::move(answer));
            // Adding to requests_ may invalidate the loop's iterators and its reference to the
            // open request, so nothing uses them after this and the function returns from inside
            // the loop.
            requests_.push_back(again);
            finish(*again, std::nullopt, false);
            return again;
        }
    auto request = std::make_shared<Request>(this, panel, std::move(answer));
    // Listed before anything starts, because startPortal pumps the bus and serviceRequests looks
    // for requests in this list.
    requests_.push_back(request);
    if (startPortal(*request)) return request;
    if (startHelper(*request)) return request;
    finish(*request, std::nullopt, true);
    return request;
}

bool DesktopFileChooser::startPortal(Request& request) {
    // A broken connection is kept until now; dropping it lets the next lines try a fresh one.
    if (bus_ && bus_->broken()) closeBus();
    if (!bus_) {
        std::string why;
        bus_ = Bus::open(why);
        if (!bus_) {
            OX_STD::print("file chooser: no session bus (%s)", why.c_str());
            return false;
        }
        bus_->afterPump = [this] { serviceRequests(); };
    }
    sd_bus* bus = bus_->get();
    const char* unique = nullptr;
    // A unique name looks like ":1.42". It is assigned when the bus accepts the connection, so
    // having one shows that the bus answers.
    if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique || unique[0] != ':') {
        OX_STD::print("file chooser: the session bus does not answer");
        closeBus();
        return false;
    }
    // The request's path follows from our name and the token, so its
    // Response is listened for before the call can make it.
    std::string sender = unique + 1;
    // An object path allows letters, digits and underscores between its slashes, so "1.42" becomes
    // "1_42". The request's path then ends in "/request/1_42/" and the token.
    std::replace(sender.begin(), sender.end(), '.', '_');
    // The counter keeps tokens of this chooser apart, so a late Response to an earlier request
    // does not match a new one.
    const std::string token = "velorin" + std::to_string(::getpid()) + "_" + std::to_string(++tokens_);
    request.handle = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    if (sd_bus_match_signal_async(bus, &request.match, kPortal, request.handle.c_str(), kRequestInterface, "Response",
                                  &onResponse, nullptr, &request) < 0) {
        OX_STD::print("file chooser: the portal's answer cannot be listened for");
        return false;
    }
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, kPortal, kPortalPath, kChooserInterface, "OpenFile") < 0) {
        request.release();
        return false;
    }
    const std::string parent = parentHandle(parent_);
    int r = sd_bus_message_append(raw, "ss", parent.c_str(), request.panel.message.c_str());
    if (r >= 0) r = appendOptions(raw, request.panel, token);
    // A time-out of 0 means the connection's default, which Bus::open has set.
    if (r >= 0) r = sd_bus_call_async(bus, &request.call, raw, &onOpenFileReply, &request, 0);
    // sd-bus keeps its own reference to a message it has queued, so ours is dropped on success and
    // failure alike.
    sd_bus_message_unref(raw);
    if (r < 0) {
        OX_STD::print("file chooser: the portal cannot be asked (%s)", std::strerror(-r));
        // Drops the match, so the request can go on to a helper without the portal's slots.
        request.release();
        return false;
    }
    // Set before the pump below, since onResponse and serviceRequests ignore a request that is not
    // waiting.
    request.portalWaiting = true;
    last_ = "portal";
    OX_STD::print("file chooser: '%s' asked of the desktop portal (parent %s)", request.panel.message.c_str(),
                  parent.empty() ? "none" : parent.c_str());
    // Sends the call. If the bus fails in here, serviceRequests has already moved the request to a
    // helper or finished it, and last_ has been replaced. The true returned means that the request
    // is taken care of, not that the portal has it.
    bus_->pump();
    return true;
}

void DesktopFileChooser::serviceRequests() {
    // A copy: finishing changes the list.
    const std::vector<std::shared_ptr<Request>> open = requests_;
    for (const auto& request : open) {
        if (!request->open || request->delivering || !request->portalWaiting) continue;
        // Tested before the errors, so a response that came in just before the bus failed still
        // counts.
        if (request->responded) {
            request->portalWaiting = false;
            std::optional<std::string> path;
            if (request->responseCode == 0 && request->responseUri) {
                if (std::optional<std::string> local = os::pathFromURL(*request->responseUri))
                    path = checkedAnswer(request->panel, *local);
                else
                    OX_STD::print("file chooser: the portal answered '%s', no local file; nothing chosen",
                                  shown(*request->responseUri).c_str());
            }
            OX_STD::print("file chooser: the portal answered %d%s%s", static_cast<int>(request->responseCode),
                          path ? ", chose " : " (nothing chosen)", path ? shown(*path).c_str() : "");
            finish(*request, std::move(path), false);
        } else if (request->portalError || (bus_ && bus_->broken())) {
            OX_STD::print("file chooser: no portal answers (%s)",
                          request->portalError ? request->portalError->c_str() : "the bus failed");
            request->portalWaiting = false;
            // Release first: it clears the child as well as the slots, and startHelper is about to
            // set a new one.
            request->release();
            if (!startHelper(*request)) finish(*request, std::nullopt, true);
        }
    }
}

bool DesktopFileChooser::startHelper(Request& request) {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // The variable may hold a list separated by colons, so KDE is looked for anywhere in it.
    const bool kde = desktop && std::strstr(desktop, "KDE");
    const std::vector<std::string> tools = kde ? std::vector<std::string>{"kdialog", "zenity"}
                                               : std::vector<std::string>{"zenity", "kdialog"};
    for (const std::string& tool : tools) {
        const std::string program = os::findExecutable(tool);
        // A tool that is not found or does not start gives way to the next; false is returned when
        // both have failed.
        if (program.empty()) continue;
        const std::vector<std::string> args = tool == "zenity" ? zenityArguments(program, request.panel, parent_)
                                                               : kdialogArguments(program, request.panel, parent_);
        std::string why;
        std::unique_ptr<os::ChildProcess> child = os::ChildProcess::start(args, why);
        if (!child) {
            OX_STD::print("file chooser: %s cannot be started (%s)", tool.c_str(), why.c_str());
            continue;
        }
        request.tool = tool;
        request.child = std::move(child);
        // The request owns the source, so a strong reference in the callback would form a cycle
        // and keep both alive. The raw chooser pointer holds because the destructor's release
        // stops the source.
        std::weak_ptr<Request> weak = request.shared_from_this();
        request.childSource = runloop::FileDescriptorSource::create(
            request.child->outputDescriptor(), runloop::FileDescriptorSource::kRead,
            [this, weak](runloop::FileDescriptorSource&, short) {
                if (auto r = weak.lock()) serviceHelper(*r);
            });
        runloop::RunLoop::current()->addSource(request.childSource);
        last_ = tool;
        OX_STD::print("file chooser: '%s' shown by %s (process %d)", request.panel.message.c_str(), tool.c_str(),
                      static_cast<int>(request.child->pid()));
        return true;
    }
    return false;
}

void DesktopFileChooser::serviceHelper(Request& request) {
    // True means that more output may follow, so the source stays and calls again.
    if (!request.child || request.child->readOutput(kMaxHelperOutput)) return;
    // The output has ended: the answer is complete once the helper exits.
    if (request.childSource) request.childSource->invalidate();
    request.childSource.reset();
    if (request.child->reap()) {
        finishHelper(request);
        return;
    }
    std::weak_ptr<Request> weak = request.shared_from_this();
    request.reapTimer = runloop::RunLoopTimer::createAfter(kReapInterval, kReapInterval,
                                                           [this, weak](runloop::RunLoopTimer&) {
                                                               auto r = weak.lock();
                                                               if (!r || !r->child) return;
                                                               // The counter rises only when the helper has not
                                                               // exited. Looks 1 to 199 return and wait; the 200th
                                                               // falls through to the kill.
                                                               if (!r->child->reap() && ++r->reapLooks < kReapLooks)
                                                                   return;
                                                               if (!r->child->hasEnded()) r->child->kill();
                                                               finishHelper(*r);
                                                           });
    runloop::RunLoop::current()->addTimer(request.reapTimer);
}

void DesktopFileChooser::finishHelper(Request& request) {
    if (request.reapTimer) request.reapTimer->invalidate();
    // The code and the line are copied out now, because finish releases the child that holds them.
    const std::optional<int> code = request.child ? request.child->exitCode() : std::nullopt;
    const std::string line = request.child ? firstLine(request.child->output()) : std::string();
    std::optional<std::string> path;
    // Exit code 1 is a cancel; a code the host took away leaves the output to tell.
    if ((!code || *code == 0) && !line.empty()) path = checkedAnswer(request.panel, line);
    OX_STD::print("file chooser: %s ended (%s)%s%s", request.tool.c_str(),
                  code ? ("exit code " + std::to_string(*code)).c_str() : "exit code unknown",
                  path ? ", chose " : ", nothing chosen", path ? shown(*path).c_str() : "");
    finish(request, std::move(path), false);
}

void DesktopFileChooser::finish(Request& request, std::optional<std::string> path, bool noChooser) {
    request.portalWaiting = false;
    // From here serviceRequests and closeBus pass the request over, and open() may start another
    // chooser. The request itself stays open and listed until the queued delivery runs, which
    // leaves cancel() time to stop it.
    request.delivering = true;
    request.release();
    if (noChooser) {
        last_ = "none";
        OX_STD::print("ERROR: %s", kNoChooserMessage);
    }
    // Weak references let the delivery notice that the request or the chooser is gone. The list
    // keeps the request alive meanwhile, even if the caller has dropped it.
    std::weak_ptr<Request> weak = request.shared_from_this();
    std::weak_ptr<bool> alive = alive_;
    runloop::RunLoop::current()->perform([this, weak, alive, path = std::move(path), noChooser]() mutable {
        const auto living = alive.lock();
        auto r = weak.lock();
        // The chooser is checked before any of its members is touched; a false open means that the
        // request was cancelled after finish.
        if (!living || !*living || !r || !r->open) return;
        r->open = false;
        // The answer is moved to a local and the request closed and forgotten before the call, so
        // the callback sees a finished request and may open a new chooser.
        FileChooserAnswer answer = std::move(r->answer);
        r->answer = nullptr;
        forget(r.get());
        if (noChooser && alerts_) {
            Alert alert;
            alert.title = kNoChooserTitle;
            alert.message = kNoChooserMessage;
            alert.buttons = {"OK"};
            alert.style = 4;
            alerts_->present(alert);
        }
        // Last on purpose: the callback may destroy the chooser, and no member is used after it.
        if (answer) answer(std::move(path));
    });
}

void DesktopFileChooser::forget(const Request* request) {
    // Compares addresses, so a request no longer listed is simply not found. Erasing may destroy
    // the request, so callers must hold a reference or not touch it afterwards.
    requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                   [&](const std::shared_ptr<Request>& r) { return r.get() == request; }),
                    requests_.end());
}

}  // namespace platform::x11
