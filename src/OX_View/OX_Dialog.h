#pragma once
// Message boxes of the editor. Texts are translated through the host's locale
// before they are shown; the answer is the caller's own, untranslated label.
//
// Threads: the main thread only.
#include <string>
#include <vector>

#include "OX_View/OX_DialogHost.h"

namespace OX_Dialog {

// A modal alert with one button per label, in order; returns the label of the
// button chosen, "" when the alert was dismissed or could not be shown.
// `style`: 4 critical, 3 the system's default, others informational.
std::string showMessageBoxWithButtons(const OX_DialogHost& host, const std::string& title, const std::string& message,
                                      const std::vector<std::string>& labels, int style);

// The text's translation in the host's locale (the text itself without one).
std::string translate(const OX_DialogHost& host, const std::string& text);

}  // namespace OX_Dialog
