/*
 * Keeps the registered alert and file chooser presenters and supplies the parts of file choosing
 * that need no desktop. Alert presenters are looked up by the run loop's current owner, while one
 * file chooser serves everyone. The default open answers through present, and the headless
 * presenter passes scripted paths through panelAllows before returning them.
 */
#include "guihost/FileChooserPresenter.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cctype>
#include <vector>

#include "guihost/AlertPresenter.h"
#include "platform/runloop/RunLoop.h"

namespace platform::x11 {

namespace {
// The message boxes' presenters, one per plug-in instance (the run loop's
// owner current when it was set), the latest last.
struct OwnedAlerts {
    const void* owner;
    AlertPresenter* presenter;
};
std::vector<OwnedAlerts> gAlerts;
FileChooserPresenter* gChooser = nullptr;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 may be as plain char.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
}  // namespace

void setAlertPresenter(AlertPresenter* presenter) {
    const void* owner = platform::runloop::currentOwner();
    // Removing the old entry first keeps one per owner and puts the newest registration last,
    // where the fallback in currentAlertPresenter looks.
    std::erase_if(gAlerts, [owner](const OwnedAlerts& a) { return a.owner == owner; });
    if (presenter) gAlerts.push_back({owner, presenter});
}
// Matches by presenter, whichever owner is current. The list holds plain pointers, so this has to
// run before the presenter is destroyed.
void forgetAlertPresenter(AlertPresenter* presenter) {
    std::erase_if(gAlerts, [presenter](const OwnedAlerts& a) { return a.presenter == presenter; });
}
AlertPresenter* currentAlertPresenter() {
    const void* owner = platform::runloop::currentOwner();
    for (auto it = gAlerts.rbegin(); it != gAlerts.rend(); ++it)
        if (it->owner == owner) return it->presenter;
    return gAlerts.empty() ? nullptr : gAlerts.back().presenter;
}
void setFileChooserPresenter(FileChooserPresenter* presenter) { gChooser = presenter; }
FileChooserPresenter* currentFileChooserPresenter() { return gChooser; }

namespace {
// A request that was answered before open() returned.
class AnsweredRequest : public FileChooserRequest {
public:
    void cancel() override {}
    bool isOpen() const override { return false; }
};
}  // namespace

std::shared_ptr<FileChooserRequest> FileChooserPresenter::open(const OpenPanel& panel, FileChooserAnswer answer) {
    std::optional<std::string> chosen = present(panel);
    // The answer runs before the caller has received the request, so a callback cannot rely on
    // having it yet.
    if (answer) answer(std::move(chosen));
    return std::make_shared<AnsweredRequest>();
}

bool panelAllows(const OpenPanel& panel, const std::string& path) {
    boost::system::error_code error;
    // With the error code, a path that cannot be examined gives false here instead of throwing.
    if (path.empty() || boost::filesystem::is_directory(path, error)) return false;
    if (panel.allowedFileTypes.empty()) return true;
    std::string extension = boost::filesystem::path(path).extension().string();
    // The extension comes with its dot, so fewer than two characters means there is none to
    // compare. "Kick.WAV" gives ".WAV", then "wav", and matches an allowed "wav" or "WAV".
    if (extension.size() < 2) return false;
    extension = lower(extension.substr(1));
    return std::any_of(panel.allowedFileTypes.begin(), panel.allowedFileTypes.end(),
                       [&](const std::string& type) { return lower(type) == extension; });
}

std::optional<std::string> HeadlessFileChooserPresenter::present(const OpenPanel& panel) {
    shown_.push_back(panel);
    if (script_.empty()) {
        unanswered_.push_back(panel);
        return std::nullopt;
    }
    const std::optional<std::string> answer = script_.front();
    script_.pop_front();
    // A scripted cancel is a proper answer, so it is not recorded as unanswered.
    if (!answer) return std::nullopt;
    if (!panelAllows(panel, *answer)) {
        unanswered_.push_back(panel);
        return std::nullopt;
    }
    // A relative scripted path is completed from the current working directory, as callers are
    // promised an absolute one.
    return boost::filesystem::absolute(*answer).string();
}

}  // namespace platform::x11
