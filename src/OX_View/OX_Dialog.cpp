#include "OX_View/OX_Dialog.h"

#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_Locale.h"
#include "platform/cocoa/AlertPresenter.h"

namespace OX_Dialog {

std::string PresenterHost::translate(const std::string& text) { return localeTranslate(locale_, text); }

std::string showMessageBoxWithButtons(OX_Locale* locale, platform::cocoa::AlertPresenter* alerts,
                                      const std::string& title, const std::string& message,
                                      const std::vector<std::string>& labels, int style) {
    if (!alerts) {
        OX_FilesLog::format("ERROR: no alert can be shown for '{}'.", title);
        return {};
    }
    platform::cocoa::Alert alert;
    alert.title = localeTranslate(locale, title);
    alert.message = localeTranslate(locale, message);
    for (const std::string& label : labels) alert.buttons.push_back(localeTranslate(locale, label));
    alert.style = style;
    const int chosen = alerts->present(alert);
    if (chosen < 0 || chosen >= static_cast<int>(labels.size())) return {};
    return labels[static_cast<size_t>(chosen)];
}

}  // namespace OX_Dialog
