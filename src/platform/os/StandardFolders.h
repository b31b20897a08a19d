#pragma once
// The platform's standard folders, laid out on the XDG base-directory
// conventions:
//   user domain     Library = Application Support = $XDG_DATA_HOME
//                   (default ~/.local/share)
//   machine domain  Library = Application Support = first entry of
//                   $XDG_DATA_DIRS (default /usr/local/share)
//   Documentation   <Library of the domain>/doc
//   Desktop         XDG user folder DESKTOP (default ~/Desktop), user domain only
//   Downloads       XDG user folder DOWNLOAD (default ~/Downloads), user domain only
// The network domain has no folders. Reads the environment on every call, so
// a test can re-root both domains through the variables.
#include <optional>
#include <string>

namespace platform::os {

enum class SearchFolder { Library, Documentation, Desktop, ApplicationSupport, Downloads };
enum class SearchDomain { User = 0, Local = 1, Network = 2 };

// The folder's path (it need not exist), or nothing when the domain has no
// such folder or the home folder is unknown.
std::optional<std::string> standardFolder(SearchFolder which, SearchDomain domain);

// $HOME, else the password database's entry; empty when neither is known.
std::string homeFolder();

// $XDG_DATA_HOME, default ~/.local/share; empty without a home.
std::string userDataHome();

}  // namespace platform::os
