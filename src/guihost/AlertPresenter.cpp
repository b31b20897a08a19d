/*
 * Plays scripted answers back to alerts; each alert uses up one answer, even one that fits none of
 * its buttons.
 */
#include "guihost/AlertPresenter.h"

#include <algorithm>

namespace platform::x11 {

int HeadlessAlertPresenter::present(const Alert& alert) {
    shown_.push_back(alert);
    if (script_.empty()) {
        unanswered_.push_back(alert);
        return -1;
    }
    const Answer answer = script_.front();
    script_.pop_front();
    // A negative index marks an answer by label, matched exactly: "Cancel" among "OK", "Cancel"
    // gives 1.
    if (answer.index >= 0) {
        if (answer.index < static_cast<int>(alert.buttons.size())) return answer.index;
    } else {
        const auto it = std::find(alert.buttons.begin(), alert.buttons.end(), answer.label);
        if (it != alert.buttons.end()) return static_cast<int>(it - alert.buttons.begin());
    }
    unanswered_.push_back(alert);
    return -1;
}

}  // namespace platform::x11
