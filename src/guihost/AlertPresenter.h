#pragma once
// Modal alerts as the editor's dialogs show them, behind one small interface:
// the platform shows the alert and answers with the button chosen. Headless
// hosts and tests answer from a script instead.
//
// Threads: the main thread only (alerts are modal on it).
#include <deque>
#include <string>
#include <vector>

namespace platform::x11 {

struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // in order, already translated
    int style = 0;                     // 4 critical, 3 the system's default, others informational
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert and returns the index of the button chosen, -1 when the
    // alert was dismissed without one.
    virtual int present(const Alert& alert) = 0;
};

// Answers alerts from a script, in order: a button label, or an index. An
// alert without a scripted answer is recorded as unanswered and gets -1.
class HeadlessAlertPresenter : public AlertPresenter {
public:
    void answer(const std::string& label) { script_.push_back({label, -1}); }
    void answerIndex(int index) { script_.push_back({{}, index}); }
    bool hasPendingAnswers() const { return !script_.empty(); }

    int present(const Alert& alert) override;

    const std::vector<Alert>& shown() const { return shown_; }
    // Alerts that found no scripted answer (or whose label they lacked).
    const std::vector<Alert>& unanswered() const { return unanswered_; }

private:
    struct Answer {
        std::string label;
        int index;
    };
    std::deque<Answer> script_;
    std::vector<Alert> shown_;
    std::vector<Alert> unanswered_;
};

}  // namespace platform::x11
