/*
 * Turns message box and file chooser calls into requests to a presenter and maps the answer back
 * to what the caller asked with. The showMessageBox overloads meet in messageBox and the
 * label-list ones in withButtons; both run the alert through runAlert, which answers only a button
 * position. That position is then looked up in the caller's own list of results or labels, so
 * translation never reaches the answer. The file chooser has a blocking and a callback form, which
 * share panelFor and both treat an empty path as a cancel.
 */
#include "OX_View/OX_Dialog.h"

#include <fmt/format.h>

#include <boost/filesystem/operations.hpp>

#include "OX_View/OX_DialogDescription.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "guihost/AlertPresenter.h"
#include "guihost/FileChooserPresenter.h"
#include "platform/os/StandardFolders.h"

namespace OX_Dialog {

namespace {

std::string textFor(const Text& text, OX_Locale* locale) { return localeTranslateIfFlagged(text, locale); }

// The view manager's own presenter wins; a null view manager or one without a presenter falls back
// to the process's, which may be null too.
platform::x11::AlertPresenter* alertsOf(OX_ViewMan* viewMan) {
    platform::x11::AlertPresenter* own = viewMan ? viewMan->getAlertPresenter() : nullptr;
    return own ? own : platform::x11::currentAlertPresenter();
}

// Runs the alert: labels translated when a locale is given; answers the
// position of the button pressed, -1 for none.
int runAlert(OX_Locale* locale, platform::x11::AlertPresenter* alerts, const std::string& title,
             const std::string& message, const std::vector<std::string>& labels, int32_t style) {
    // Overloads that know only a locale pass null here, so the process's presenter is looked up at
    // this point.
    if (!alerts) alerts = platform::x11::currentAlertPresenter();
    if (!alerts) {
        logLine(fmt::format("ERROR: no alert can be shown for '{}'.", title));
        return -1;
    }
    platform::x11::Alert alert;
    alert.title = title;
    alert.message = message;
    // Only the copies in the alert are translated, and their order is kept, so the position that
    // comes back still fits the caller's untranslated list.
    for (const std::string& label : labels) alert.buttons.push_back(locale ? localeTranslate(locale, label) : label);
    alert.style = style;
    return alerts->present(alert);
}

std::optional<int32_t> messageBox(OX_Locale* locale, platform::x11::AlertPresenter* alerts, const Text& title,
                                  const Text& message, int32_t buttons, int32_t style) {
    const ButtonSet set = buttonSet(buttons);
    const int chosen = runAlert(locale, alerts, textFor(title, locale), textFor(message, locale), set.labels, style);
    // A position outside the set counts as no answer, which covers the -1 of a missing presenter.
    // For set 14 the buttons are Yes, No, Cancel, so position 2 gives ResultCancel (2).
    if (chosen < 0 || chosen >= static_cast<int>(set.results.size())) return std::nullopt;
    return set.results[static_cast<size_t>(chosen)];
}

// Title and message must arrive already translated, as only the labels are still translated
// further down. The answer comes from the untranslated list, so callers can compare it with the
// labels they passed.
std::string withButtons(OX_Locale* locale, platform::x11::AlertPresenter* alerts, const std::string& title,
                        const std::string& message, const std::vector<std::string>& labels, int32_t style) {
    std::vector<std::string> shown = labels;
    // An alert without buttons could not be answered, so OK is put in; the caller may then get
    // "OK" back although it passed no such label.
    if (shown.empty()) {
        logLine(fmt::format("ERROR: message box '{}' has no buttons; it is shown with OK.", title));
        shown = {"OK"};
    }
    const int chosen = runAlert(locale, alerts, title, message, shown, style);
    if (chosen < 0 || chosen >= static_cast<int>(shown.size())) return {};
    return shown[static_cast<size_t>(chosen)];
}

}  // namespace

// Labels and results must stay the same length and in the same order, because messageBox uses one
// position for both. Set 12 is Yes (4) plus No (8).
ButtonSet buttonSet(int32_t buttons) {
    switch (buttons) {
        case ButtonsOK: return {{"OK"}, {ResultOK}};
        case ButtonsOKCancel: return {{"OK", "Cancel"}, {ResultOK, ResultCancel}};
        case ButtonsYesNo: return {{"Yes", "No"}, {ResultYes, ResultNo}};
        case ButtonsYesNoCancel: return {{"Yes", "No", "Cancel"}, {ResultYes, ResultNo, ResultCancel}};
        default:
            logLine(fmt::format("ERROR: unknown message box button set {}; shown with OK.", buttons));
            return {{"OK"}, {ResultOK}};
    }
}

std::optional<int32_t> showMessageBox(OX_ViewMan* viewMan, const Text& title, const Text& message, int32_t buttons,
                                      int32_t style) {
    return messageBox(viewMan ? viewMan->getLocale() : nullptr, alertsOf(viewMan), title, message, buttons, style);
}

std::optional<int32_t> showMessageBox(OX_Locale* locale, const Text& title, const Text& message, int32_t buttons,
                                      int32_t style) {
    return messageBox(locale, nullptr, title, message, buttons, style);
}

std::optional<int32_t> showMessageBox(const std::string& title, const std::string& message, int32_t buttons,
                                      int32_t style) {
    // Both translate flags are off and the locale is null, so neither the texts nor the button
    // labels are translated.
    return messageBox(nullptr, nullptr, Text{title, false}, Text{message, false}, buttons, style);
}

std::string showMessageBoxWithButtons(OX_ViewMan* viewMan, const Text& title, const Text& message,
                                      const std::vector<std::string>& labels, int32_t style) {
    OX_Locale* locale = viewMan ? viewMan->getLocale() : nullptr;
    return withButtons(locale, alertsOf(viewMan), textFor(title, locale), textFor(message, locale), labels, style);
}

std::string showMessageBoxWithButtons(OX_Locale* locale, const Text& title, const Text& message,
                                      const std::vector<std::string>& labels, int32_t style) {
    return withButtons(locale, nullptr, textFor(title, locale), textFor(message, locale), labels, style);
}

std::string showMessageBoxWithButtons(OX_Locale* locale, platform::x11::AlertPresenter* alerts,
                                      const std::string& title, const std::string& message,
                                      const std::vector<std::string>& labels, int style) {
    return withButtons(locale, alerts, localeTranslate(locale, title), localeTranslate(locale, message), labels,
                       style);
}

std::string PresenterHost::translate(const std::string& text) { return localeTranslate(locale_, text); }

namespace {

// An absent or empty start folder leaves the panel's directory at its default. With a filter,
// ".wav" and "wav" both become the type "wav", while ".tar.gz" becomes "tar.gz" since just the
// first dot is cut.
platform::x11::OpenPanel panelFor(const std::string& message, const std::optional<FileFilter>& filter,
                                  const std::optional<std::string>& startFolder) {
    platform::x11::OpenPanel panel;
    panel.message = message;
    if (startFolder && !startFolder->empty()) panel.directory = *startFolder;
    if (filter) {
        panel.filterName = filter->name;
        // Only a leading dot goes: an extension written without one stays whole.
        for (const std::string& extension : filter->extensions)
            panel.allowedFileTypes.push_back(extension.rfind('.', 0) == 0 ? extension.substr(1) : extension);
    }
    return panel;
}

}  // namespace

std::optional<std::string> chooseFileToOpen(const std::string& message, const std::optional<FileFilter>& filter,
                                            const std::optional<std::string>& startFolder) {
    platform::x11::FileChooserPresenter* chooser = platform::x11::currentFileChooserPresenter();
    if (!chooser) {
        logLine(fmt::format("ERROR: no file chooser can be shown for '{}'.", message));
        return std::nullopt;
    }
    std::optional<std::string> chosen = chooser->present(panelFor(message, filter, startFolder));
    // Callers need to test only for a missing value, since an empty path is turned into one here.
    if (chosen && chosen->empty()) return std::nullopt;
    return chosen;
}

std::shared_ptr<platform::x11::FileChooserRequest> chooseFileToOpen(
    OX_ViewMan* viewMan, const std::string& message, const std::optional<FileFilter>& filter,
    const std::optional<std::string>& startFolder, std::function<void(std::optional<std::string>)> then) {
    // The view manager's chooser comes first, as for alerts; the blocking overload above has no
    // view manager and uses the process's chooser alone.
    platform::x11::FileChooserPresenter* chooser = viewMan ? viewMan->getFileChooserPresenter() : nullptr;
    if (!chooser) chooser = platform::x11::currentFileChooserPresenter();
    if (!chooser) {
        logLine(fmt::format("ERROR: no file chooser can be shown for '{}'.", message));
        // This runs before the function returns, so the callback must not rely on the caller
        // already holding the request; the null returned afterwards means there is nothing to
        // cancel.
        if (then) then(std::nullopt);
        return nullptr;
    }
    // The callback is moved into the lambda, so whatever it captures must stay valid until the
    // answer comes or the request is dropped.
    return chooser->open(panelFor(message, filter, startFolder),
                         [then = std::move(then)](std::optional<std::string> chosen) {
                             if (chosen && chosen->empty()) chosen.reset();
                             if (then) then(std::move(chosen));
                         });
}

std::optional<std::string> downloadsFolder() {
    const auto folder =
        platform::os::standardFolder(platform::os::SearchFolder::Downloads,
                                             platform::os::SearchDomain::User);
    boost::system::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreadable or missing folder ends as no folder.
    if (!folder || !boost::filesystem::is_directory(*folder, error)) return std::nullopt;
    return folder;
}

}  // namespace OX_Dialog
