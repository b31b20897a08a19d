#pragma once
// The file chooser of a desktop session, for an editor shown in a window:
//
// 1. The desktop portal's chooser (org.freedesktop.portal.FileChooser,
//    OpenFile) on the session bus, through sd-bus: the editor's top-level
//    window as parent ("x11:" and its id in hexadecimal), the panel's message
//    as title, its extensions as the one filter (current_filter), its start
//    folder as current_folder, one file, no folders. The answer is the
//    Response signal of the request object the portal names.
// 2. Where no portal answers the call (no bus, no portal, no file chooser
//    in it): zenity or kdialog (kdialog first under KDE), found on PATH and
//    run as a child process with the arguments as a list (no shell), its
//    standard output read through a pipe, attached to the editor's window.
// 3. Where neither exists: one message (through the alert presenter, and
//    the log) that says what to install.
//
// One chooser is open at a time: a request while one is open brings that
// one forward (a helper's window is raised; the portal's dialog cannot be
// reached) and ends with nothing chosen.
//
// Nothing here waits for the user: the bus connection and the child's pipe
// are sources of the run loop of the thread that made the chooser (the
// host's main thread), and every answer reaches the caller from that loop,
// never from inside open(). Cancelling a request (or destroying the chooser,
// which cancels all) closes the portal's dialog through the request's Close
// method, or kills the child; the answer then never comes.
//
// The answer is checked as the panel would: an existing file, not a folder,
// of an allowed extension; anything else answers nothing (logged).
//
// Threads: the thread that made it (the main thread) only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "guihost/FileChooserPresenter.h"

namespace platform::x11 {

class AlertPresenter;

class DesktopFileChooser : public FileChooserPresenter {
public:
    // The message shown when no chooser can be shown.
    static constexpr const char* kNoChooserTitle = "No File Chooser";
    static constexpr const char* kNoChooserMessage =
        "No file chooser could be shown. Install the desktop portal (xdg-desktop-portal with "
        "xdg-desktop-portal-gtk or xdg-desktop-portal-kde), or zenity or kdialog.";
    // The most a helper may write before its answer is cut off.
    static constexpr size_t kMaxHelperOutput = 64 * 1024;

    // `parentWindow`: the editor's window (0: none); `alerts`: where the
    // message that no chooser exists goes (null: the log only). Neither is
    // owned; the alerts outlive the chooser.
    DesktopFileChooser(unsigned long parentWindow, AlertPresenter* alerts);
    ~DesktopFileChooser() override;
    DesktopFileChooser(const DesktopFileChooser&) = delete;
    DesktopFileChooser& operator=(const DesktopFileChooser&) = delete;

    // The modal form cannot be served without waiting for the user: logged,
    // nothing chosen.
    std::optional<std::string> present(const OpenPanel& panel) override;
    std::shared_ptr<FileChooserRequest> open(const OpenPanel& panel, FileChooserAnswer answer) override;

    // The window named as the chooser's parent: "x11:" and the id.
    void setParentWindow(unsigned long window) { parent_ = window; }
    // Brings a helper's windows (by its process id) above the others: a
    // second request while one is open shows the open one instead of
    // another. Without it the second request only ends.
    void setRaiser(std::function<void(int)> raise) { raise_ = std::move(raise); }
    static std::string parentHandle(unsigned long window);
    // What the last request went through: "portal", "zenity", "kdialog" or
    // "none" ("" before the first).
    const std::string& lastChooser() const { return last_; }
    // Requests whose answer has not come yet.
    size_t openCount() const;

    // The helpers' argument lists (the program's path first).
    static std::vector<std::string> zenityArguments(const std::string& program, const OpenPanel& panel,
                                                    unsigned long parent);
    static std::vector<std::string> kdialogArguments(const std::string& program, const OpenPanel& panel,
                                                     unsigned long parent);
    // The glob patterns of the panel's extensions ("*.wav", and "*.WAV" when
    // that differs); empty: every file.
    static std::vector<std::string> patterns(const OpenPanel& panel);
    // The path a chooser answered with, when the panel allows it.
    static std::optional<std::string> checkedAnswer(const OpenPanel& panel, const std::string& path);

    class Request;
    class Bus;

private:
    friend class Request;
    bool startPortal(Request& request);
    bool startHelper(Request& request);
    void serviceRequests();
    void serviceHelper(Request& request);
    void finishHelper(Request& request);
    // Closes the request's chooser and queues its answer on the run loop.
    void finish(Request& request, std::optional<std::string> path, bool noChooser);
    void forget(const Request* request);
    void closeBus();

    unsigned long parent_;
    AlertPresenter* alerts_;
    std::function<void(int)> raise_;
    std::string last_;
    uint64_t tokens_ = 0;
    std::unique_ptr<Bus> bus_;
    std::vector<std::shared_ptr<Request>> requests_;
    // Answers queued on the run loop check that the chooser still lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::x11
