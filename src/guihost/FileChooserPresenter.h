#pragma once
// The platform's open panel behind one small interface: one existing file
// chosen, or nothing. Headless hosts and tests answer from a script; an
// editor in a desktop session shows the desktop's chooser
// (platform/x11/DesktopFileChooser.h), whose answer comes later through the
// main run loop while the editor goes on.
//
// Threads: the main thread only.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

struct OpenPanel {
    std::string message;
    // Extensions without their dot ("wav"); empty: every file may be chosen.
    std::vector<std::string> allowedFileTypes;
    // The folder the panel starts in, a plain path; none: the panel's own.
    std::optional<std::string> directory;
    // What the allowed files are called ("Sample"); empty: the extensions
    // stand for themselves. Choosers that list filters by name show it.
    std::string filterName;
};

// A chooser that is open. cancel() closes it: its answer never comes.
class FileChooserRequest {
public:
    virtual ~FileChooserRequest() = default;
    // Closes a chooser still open; nothing once it has answered.
    virtual void cancel() = 0;
    // True until the answer is given or the request is cancelled.
    virtual bool isOpen() const = 0;
};

// The absolute path of the chosen file; nothing when cancelled.
using FileChooserAnswer = std::function<void(std::optional<std::string>)>;

class FileChooserPresenter {
public:
    virtual ~FileChooserPresenter() = default;
    // Modal: the absolute path of the chosen file; nothing when cancelled.
    virtual std::optional<std::string> present(const OpenPanel& panel) = 0;
    // Opens the panel without waiting for the user: `answer` runs once with
    // the outcome, unless the request is cancelled first (or the presenter
    // goes, which cancels what it has open). This base answers through
    // present, before it returns.
    virtual std::shared_ptr<FileChooserRequest> open(const OpenPanel& panel, FileChooserAnswer answer);
};

// True when `path` names a file the panel lets the user choose: not a
// folder, and with one of the allowed extensions when there are any (case
// is ignored, as the platform's panels do).
bool panelAllows(const OpenPanel& panel, const std::string& path);

// Answers from a script, in order: a path, or a cancel. A scripted path the
// panel would not let the user choose, or a panel without a scripted
// answer, is recorded as unanswered and cancels.
class HeadlessFileChooserPresenter : public FileChooserPresenter {
public:
    void choose(const std::string& path) { script_.push_back(path); }
    void cancel() { script_.push_back(std::nullopt); }

    std::optional<std::string> present(const OpenPanel& panel) override;

    const std::vector<OpenPanel>& shown() const { return shown_; }
    const std::vector<OpenPanel>& unanswered() const { return unanswered_; }

private:
    std::deque<std::optional<std::string>> script_;
    std::vector<OpenPanel> shown_;
    std::vector<OpenPanel> unanswered_;
};

// The presenters used where no editor supplies one (the plain message box,
// the file chooser); null until a host or test sets them. Not owned.
// Message boxes: each plug-in instance (the run loop's current owner) sets
// its own, so that a box its work raises goes to its window; a box raised
// by an instance that set none goes to the latest set. null clears the
// current owner's; forgetAlertPresenter clears one wherever it was set, as
// the window that owns it goes. [main thread]
void setAlertPresenter(class AlertPresenter* presenter);
void forgetAlertPresenter(class AlertPresenter* presenter);
class AlertPresenter* currentAlertPresenter();
void setFileChooserPresenter(FileChooserPresenter* presenter);
FileChooserPresenter* currentFileChooserPresenter();

}  // namespace platform::x11
