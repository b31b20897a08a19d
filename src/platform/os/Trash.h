#pragma once
// Moving items to the user's trash, laid out as the freedesktop.org trash:
// the item goes to $XDG_DATA_HOME/Trash/files/<name> and a record
// $XDG_DATA_HOME/Trash/info/<name>.trashinfo says where it came from, so the
// desktop's trash can restore it. Items on another file system are copied
// into the home trash and then removed.
#include <string>

#include "platform/os/PlatformError.h"

namespace platform::os {

// True when the item (file, folder or link; links are not followed) was moved
// to the trash. On failure nothing is moved and `error`, when given, says why.
bool moveToTrash(const std::string& path, PlatformError* error = nullptr,
                 std::string* trashedPath = nullptr);

// The trash folder of the user: $XDG_DATA_HOME/Trash.
std::string userTrashFolder();

}  // namespace platform::os
