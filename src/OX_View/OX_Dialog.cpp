#include "OX_View/OX_Dialog.h"

#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_Locale.h"
#include "platform/cocoa/AlertPresenter.h"

namespace OX_Dialog {

std::string translate(const OX_DialogHost& host, const std::string& text) {
    return host.locale ? localeTranslate(host.locale, text) : text;
}

std::string showMessageBoxWithButtons(const OX_DialogHost& host, const std::string& title, const std::string& message,
                                      const std::vector<std::string>& labels, int style) {
    if (!host.alerts) {
        OX_FilesLog::format("ERROR: no alert can be shown for '{}'.", title);
        return {};
    }
    platform::cocoa::Alert alert;
    alert.title = translate(host, title);
    alert.message = translate(host, message);
    for (const std::string& label : labels) alert.buttons.push_back(translate(host, label));
    alert.style = style;
    const int chosen = host.alerts->present(alert);
    if (chosen < 0 || chosen >= static_cast<int>(labels.size())) return {};
    return labels[static_cast<size_t>(chosen)];
}

}  // namespace OX_Dialog
