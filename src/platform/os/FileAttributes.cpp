/*
 * Turns a path's stat result into permission bits and the owner and group names behind its numeric
 * ids.
 */
#include "platform/os/FileAttributes.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform::os {

std::optional<FileAttributes> fileAttributes(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileAttributes a;
    a.posixPermissions = static_cast<int>(st.st_mode & 07777);
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* pwr = nullptr;
    if (getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &pwr) == 0 && pwr && pwr->pw_name)
        a.owner = pwr->pw_name;
    group gr{};
    group* grr = nullptr;
    // The buffer can be reused because the owner's name, which points into it, has already been
    // copied into a string.
    if (getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &grr) == 0 && grr && grr->gr_name)
        a.group = grr->gr_name;
    return a;
}

}  // namespace platform::os
