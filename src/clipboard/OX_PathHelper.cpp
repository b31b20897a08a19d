/*
 * Turns a clipboard entry into a path on disk, creating a temporary folder only when the entry
 * needs one. The first successful unpacking or promise fills made_ and result_, and later calls
 * answer from them. Whichever helper holds made_ owns the folder, so moving a helper hands over
 * the duty to delete it.
 */
#include "clipboard/OX_PathHelper.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <boost/filesystem/operations.hpp>

#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "archives/OX_ArchiveWorkers.h"

namespace bfs = boost::filesystem;

namespace OX_Clipboard {

std::optional<std::string> makePromiseFolder() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : getTempDirectory();
    // mkdtemp replaces the six X characters inside this string, so name holds the real folder
    // afterwards.
    std::string name = (bfs::path(base) / "com.z-ka.clipboard-promises.XXXXXX").string();
    if (!::mkdtemp(name.data())) {
        OX_FilesLog::format("ERROR: could not create a folder for promised files in '{}' - {}", base,
                            std::strerror(errno));
        return std::nullopt;
    }
    return name;
}

}  // namespace OX_Clipboard

PathHelper::PathHelper(PathHelper&& other) noexcept
    : item_(other.item_), type_(other.type_), mode_(other.mode_), made_(std::move(other.made_)),
      result_(std::move(other.result_)) {
    // A moved-from optional still holds a value, so without the reset the other helper's
    // destructor would try to delete a path too.
    other.made_.reset();
    other.result_.reset();
}

PathHelper& PathHelper::operator=(PathHelper&& other) noexcept {
    if (this != &other) {
        // The folder held so far must go before made_ is overwritten, or nothing would remember to
        // delete it.
        removeMade();
        item_ = other.item_;
        type_ = other.type_;
        mode_ = other.mode_;
        made_ = std::move(other.made_);
        result_ = std::move(other.result_);
        other.made_.reset();
        other.result_.reset();
    }
    return *this;
}

PathHelper::~PathHelper() { removeMade(); }

void PathHelper::removeMade() {
    if (!made_) return;
    // Runs from the destructor and the noexcept move assignment, where an escaping exception would
    // end the process.
    try {
        bfs::remove_all(*made_);
    } catch (const std::exception& e) {
        OX_FilesLog::format("PathHelper could not delete path '{}' - {}", made_, e.what());
    }
    made_.reset();
    result_.reset();
}

std::optional<std::string> PathHelper::path() {
    using namespace OX_Clipboard;
    if (!item_) return std::nullopt;
    if (made_) return result_;
    if (type_ == PackedFolder && mode_ == 1) {
        const auto archive = item_->getPath(PackedFolder);
        if (!archive) return std::nullopt;
        made_ = makePromiseFolder();
        if (!made_) return std::nullopt;
        // The folder takes the archive's name without its last extension: "Bass.zip" unpacks into
        // "Bass" inside the made folder.
        const std::string target = (bfs::path(*made_) / bfs::path(*archive).stem()).string();
        OX_FileArchive::unpackSynced(*archive, target, false);  // reports its own failures
        result_ = target;
        return result_;
    }
    if (auto plain = item_->getPath(type_)) return plain;
    const auto folder = makePromiseFolder();
    if (!folder) return std::nullopt;
    auto answer = item_->fulfilPromise(*folder, type_);
    if (!answer) {
        // A folder that received nothing goes at once.
        boost::system::error_code ec;
        bfs::remove_all(*folder, ec);
        return std::nullopt;
    }
    // Recorded only once the promise is fulfilled, so after a failure the next call tries again
    // with a new folder.
    made_ = folder;
    result_ = std::move(answer);
    return result_;
}
