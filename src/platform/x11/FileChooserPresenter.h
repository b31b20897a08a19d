#pragma once
// The platform's open panel behind one small interface: one existing file
// chosen, or nothing. Headless hosts and tests answer from a script.
//
// Threads: the main thread only (the panel is modal on it).
#include <deque>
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
};

class FileChooserPresenter {
public:
    virtual ~FileChooserPresenter() = default;
    // The absolute path of the chosen file; nothing when cancelled.
    virtual std::optional<std::string> present(const OpenPanel& panel) = 0;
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
void setAlertPresenter(class AlertPresenter* presenter);
class AlertPresenter* currentAlertPresenter();
void setFileChooserPresenter(FileChooserPresenter* presenter);
FileChooserPresenter* currentFileChooserPresenter();

}  // namespace platform::x11
