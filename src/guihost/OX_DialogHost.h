#pragma once
// What a dialog needs of the editor that shows it: its texts translated and
// its alerts shown. The view manager is one; background jobs hand it to every
// question they run on the main thread (OX_Dialog::PresenterHost is the plain
// implementation over a locale and an alert presenter).
//
// Threads: the main thread only.
#include <string>
#include <vector>

class OX_DialogHost {
public:
    virtual ~OX_DialogHost() = default;
    // The text's translation (the text itself when there is none).
    virtual std::string translate(const std::string& text) = 0;
    // A modal alert with one button per label, in order; the label of the
    // button chosen, "" when the alert was dismissed or could not be shown.
    // `style`: 4 critical, 3 the system's default, others informational.
    virtual std::string showMessageBoxWithButtons(const std::string& title, const std::string& message,
                                                  const std::vector<std::string>& labels, int style) = 0;
};
