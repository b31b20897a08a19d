#pragma once
// Message boxes and the file chooser of the editor: one-call modal questions
// that block until the user answers. Titles, messages and labels are
// translated through the locale before they are shown; the answer of
// showMessageBoxWithButtons is the caller's own, untranslated label.
//
// Alerts go through the view manager's alert presenter, else the process's
// (guihost/FileChooserPresenter.h); the file chooser through the view
// manager's chooser presenter, else the process's. Without a presenter
// nothing can be shown: the call logs and answers as if dismissed.
//
// The file chooser also opens without blocking: the answer then comes later
// (from the main run loop, where the desktop's chooser answers), and the
// editor keeps running meanwhile.
//
// Threads: the main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "guihost/OX_DialogHost.h"
#include "OrvexFrame/files/OX_Locale.h"

class OX_ViewMan;
namespace platform::x11 {
class AlertPresenter;
class FileChooserRequest;
}

namespace OX_Dialog {

// A text with its translate flag.
using Text = OX_DialogText;

// Button sets: the sum of the result codes of their buttons.
enum MessageBoxButtons : int32_t { ButtonsOK = 1, ButtonsOKCancel = 3, ButtonsYesNo = 12, ButtonsYesNoCancel = 14 };
enum MessageBoxResult : int32_t { ResultOK = 1, ResultCancel = 2, ResultYes = 4, ResultNo = 8 };
// 4 critical, 3 the alert's default style, anything else informational.
enum MessageBoxStyle : int32_t { StyleInformational = 0, StyleDefault = 3, StyleCritical = 4 };

// The labels and result codes of a button set, in the order shown. An
// unknown set is logged and taken as set 1.
struct ButtonSet {
    std::vector<std::string> labels;
    std::vector<int32_t> results;
};
ButtonSet buttonSet(int32_t buttons);

// The result code of the button pressed; nothing when no alert could be
// shown or it was dismissed without a button.
std::optional<int32_t> showMessageBox(OX_ViewMan* viewMan, const Text& title, const Text& message, int32_t buttons,
                                      int32_t style);
std::optional<int32_t> showMessageBox(OX_Locale* locale, const Text& title, const Text& message, int32_t buttons,
                                      int32_t style);
// Without a locale: texts and labels are shown unchanged.
std::optional<int32_t> showMessageBox(const std::string& title, const std::string& message, int32_t buttons,
                                      int32_t style);

// The caller's label of the button pressed ("" when none); an empty label
// list is logged and shown as {"OK"}.
std::string showMessageBoxWithButtons(OX_ViewMan* viewMan, const Text& title, const Text& message,
                                      const std::vector<std::string>& labels, int32_t style);
std::string showMessageBoxWithButtons(OX_Locale* locale, const Text& title, const Text& message,
                                      const std::vector<std::string>& labels, int32_t style);
// The same through a given presenter (null: the process's); every text is
// translated when a locale is given.
std::string showMessageBoxWithButtons(OX_Locale* locale, platform::x11::AlertPresenter* alerts,
                                      const std::string& title, const std::string& message,
                                      const std::vector<std::string>& labels, int style);

struct FileFilter {
    std::string name;                     // display name; the panel does not show it
    std::vector<std::string> extensions;  // with their leading dot (".wav")
};

// One existing file chosen by the user: its absolute path, or nothing when
// cancelled. The start folder is a plain path.
std::optional<std::string> chooseFileToOpen(const std::string& message, const std::optional<FileFilter>& filter,
                                            const std::optional<std::string>& startFolder);
// The same without blocking: `then` runs once with the answer, unless the
// returned request is cancelled first or the editor's window closes (which
// cancels its chooser). A scripted chooser answers before this returns;
// without a presenter `then` gets nothing at once (logged).
std::shared_ptr<platform::x11::FileChooserRequest> chooseFileToOpen(
    OX_ViewMan* viewMan, const std::string& message, const std::optional<FileFilter>& filter,
    const std::optional<std::string>& startFolder, std::function<void(std::optional<std::string>)> then);

// The user's Downloads folder: XDG_DOWNLOAD_DIR, else ~/Downloads; nothing
// when it does not exist.
std::optional<std::string> downloadsFolder();

// The dialog host of an editor: its locale and its alert presenter (either
// may be null).
class PresenterHost : public OX_DialogHost {
public:
    PresenterHost(OX_Locale* locale, platform::x11::AlertPresenter* alerts) : locale_(locale), alerts_(alerts) {}
    std::string translate(const std::string& text) override;
    std::string showMessageBoxWithButtons(const std::string& title, const std::string& message,
                                          const std::vector<std::string>& labels, int style) override {
        return OX_Dialog::showMessageBoxWithButtons(locale_, alerts_, title, message, labels, style);
    }

private:
    OX_Locale* locale_;
    platform::x11::AlertPresenter* alerts_;
};

}  // namespace OX_Dialog
