#pragma once
// Message boxes of the editor. Texts are translated through the locale before
// they are shown; the answer is the caller's own, untranslated label.
//
// Threads: the main thread only.
#include <string>
#include <vector>

#include "OX_View/OX_DialogHost.h"

class OX_Locale;
namespace platform::cocoa {
class AlertPresenter;
}

namespace OX_Dialog {

// A modal alert with one button per label (see OX_DialogHost); without a
// presenter nothing can be shown and the answer is "". A null locale leaves
// the texts as they are.
std::string showMessageBoxWithButtons(OX_Locale* locale, platform::cocoa::AlertPresenter* alerts,
                                      const std::string& title, const std::string& message,
                                      const std::vector<std::string>& labels, int style);

// The dialog host of an editor: its locale and its alert presenter (either
// may be null).
class PresenterHost : public OX_DialogHost {
public:
    PresenterHost(OX_Locale* locale, platform::cocoa::AlertPresenter* alerts) : locale_(locale), alerts_(alerts) {}
    std::string translate(const std::string& text) override;
    std::string showMessageBoxWithButtons(const std::string& title, const std::string& message,
                                          const std::vector<std::string>& labels, int style) override {
        return OX_Dialog::showMessageBoxWithButtons(locale_, alerts_, title, message, labels, style);
    }

private:
    OX_Locale* locale_;
    platform::cocoa::AlertPresenter* alerts_;
};

}  // namespace OX_Dialog
