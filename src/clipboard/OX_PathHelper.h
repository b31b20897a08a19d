#pragma once
// Real paths on disk for clipboard entries that are no plain files: a packed
// folder (a zip archive) unpacked into a fresh folder, a promised file
// fulfilled into one. The helper deletes the folder it made when it is
// destroyed, and never anything else: a promise that answers with a path of
// its own (the source preset itself) costs the user nothing.
//
// Threads: the thread that pastes; unpacking and fulfilling run on it.
#include <optional>
#include <string>

#include "clipboard/OX_Clipboard.h"

namespace OX_Clipboard {

// A fresh, empty folder "com.z-ka.clipboard-promises.XXXXXX" (mode 0700) in
// $TMPDIR or "/tmp", made with mkdtemp so no other user can plant or predict
// it; nothing (logged) when it cannot be made.
std::optional<std::string> makePromiseFolder();

}  // namespace OX_Clipboard

class PathHelper {
public:
    // Mode 1 unpacks a packed folder (type 3); other modes take its archive as it is.
    PathHelper(const OX_Clipboard::Item* item, OX_Clipboard::Type type, int mode)
        : item_(item), type_(type), mode_(mode) {}
    PathHelper(PathHelper&& other) noexcept;
    PathHelper& operator=(PathHelper&& other) noexcept;
    PathHelper(const PathHelper&) = delete;
    PathHelper& operator=(const PathHelper&) = delete;
    // Deletes the folder the helper made, with everything in it.
    ~PathHelper();

    // A path on disk for the item's entry of the helper's type: the plain
    // file, the unpacked folder or the fulfilled promise. Once something was
    // made, the same path again.
    std::optional<std::string> path();

private:
    void removeMade();

    const OX_Clipboard::Item* item_;
    OX_Clipboard::Type type_;
    int mode_;
    std::optional<std::string> made_;    // the folder this helper created
    std::optional<std::string> result_;  // what it answered for it
};
