/*
 * Offers bytes for reading through one kind of view, whether they lie in a mapped file or in a
 * container taken over by move. Each load settles an offset and a length, builds an implementation
 * that supplies data() and size(), and passes it to install; a load that fails passes a null one.
 * Offset 0 with size 0 means the whole source, and a size reaching past the end is shortened. File
 * problems are logged here, while a bad offset into a container only shows in the result.
 */
#include "OrvexFrame/files/OX_FileView.h"

#include <sys/stat.h>
#include <zlib.h>

#include <boost/iostreams/device/mapped_file.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "OrvexFrame/files/OX_FilesLog.h"

namespace OX_FileView {

uint32_t Buffer::crc32() const {
    const uint8_t* p = data();
    uint64_t n = size();
    uLong crc = ::crc32(0L, Z_NULL, 0);
    if (!p) return 0;
    while (n > 0) {
        // zlib takes the length as uInt, which may be narrower than the 64-bit size, so the data
        // goes through in pieces of at most 1 GiB. Passing the running value on gives the same
        // checksum as one pass.
        const uInt chunk = static_cast<uInt>(std::min<uint64_t>(n, 1u << 30));
        crc = ::crc32(crc, p, chunk);
        p += chunk;
        n -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

namespace {

class FileMapImpl : public Buffer::Impl {
public:
    // Maps [offset, offset + length); the mapping itself starts at the page
    // boundary below the offset, as the system requires.
    FileMapImpl(const boost::filesystem::path& path, uint64_t offset, uint64_t length) {
        const uint64_t align = static_cast<uint64_t>(boost::iostreams::mapped_file_source::alignment());
        // With an alignment of 4096, offset 5000 gives a skip of 904: the mapping starts at 4096
        // and is 904 bytes longer than asked. data() adds the skip back, and size() reports only
        // the requested length.
        skip_ = offset % align;
        boost::iostreams::mapped_file_params params(path.string());
        params.offset = static_cast<boost::iostreams::stream_offset>(offset - skip_);
        params.length = static_cast<size_t>(length + skip_);
        source_.open(params);
        length_ = length;
    }
    bool isOpen() const { return source_.is_open(); }
    const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(source_.data()) + skip_; }
    uint64_t size() const override { return length_; }

private:
    boost::iostreams::mapped_file_source source_;
    uint64_t skip_ = 0;
    uint64_t length_ = 0;
};

// Keeps the moved container alive for as long as the view's implementation exists and shows a
// window of it.
template <class Container>
class OwnedImpl : public Buffer::Impl {
public:
    OwnedImpl(Container&& c, uint64_t offset, uint64_t length)
        : owned_(std::move(c)), offset_(offset), length_(length) {}
    // The address is asked from owned_ on each call and not saved before the move: a short
    // std::string keeps its characters inside the object, so moving it changes their address.
    const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(owned_.data()) + offset_; }
    uint64_t size() const override { return length_; }

private:
    Container owned_;
    uint64_t offset_, length_;
};

// The window over a source of n units; nothing for an offset past the end.
std::optional<std::pair<uint64_t, uint64_t>> window(uint64_t n, uint64_t offset, uint64_t size) {
    if (offset == 0 && size == 0) return std::make_pair(uint64_t(0), n);
    if (offset > n) return std::nullopt;
    const uint64_t want = size != 0 ? size : n;
    // Comparing with n - offset avoids the overflow that offset + want could cause. For n = 10 and
    // offset 4, size 3 gives 3 units, while size 20 or 0 gives 6. An offset equal to n gives an
    // empty window.
    return std::make_pair(offset, std::min(want, n - offset));
}

template <class Container>
std::unique_ptr<Buffer::Impl> takeOver(Container& c, uint64_t offset, uint64_t size) {
    const auto w = window(c.size(), offset, size);
    // Returning before the move leaves the caller's container untouched when the offset is
    // refused.
    if (!w) return nullptr;
    return std::make_unique<OwnedImpl<Container>>(std::move(c), w->first, w->second);
}

}  // namespace

bool FileMap::load(const boost::filesystem::path& path, uint64_t offset, uint64_t size) {
    // Done first, so that no failure below leaves the previous content in view.
    install(nullptr);
    const std::string p = path.string();
    const bool whole = offset == 0 && size == 0;
    struct stat st {};
    std::string reason;
    if (::stat(p.c_str(), &st) != 0) reason = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) reason = "not a regular file";  // opening a pipe would block
    if (!reason.empty()) {
        if (whole) OX_FilesLog::format("ERROR: FileMap::Impl::load {} failed - {}.", p, reason);
        else
            OX_FilesLog::format("ERROR: load {} with offset {} and size {} failed while getting file size - {}.", p,
                                offset, size, reason);
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    uint64_t start = 0, length = fileSize;
    if (!whole) {
        // The offset must lie inside the file, unlike in window(), where it may equal the end. An
        // empty file therefore loads only as a whole: offset 0 with a non-zero size is refused.
        if (offset >= fileSize) {
            OX_FilesLog::format("ERROR: load {} with offset {} and file size {} failed - offset >= file size.", p,
                                offset, fileSize);
            return false;
        }
        start = offset;
        // A request past the end is shortened: offset 90 and size 50 in a file of 100 bytes map 10
        // bytes.
        length = size == 0 ? fileSize - offset : std::min(size, fileSize - offset);
    }
    // Only a whole load gets here with length 0, since the branch above guarantees at least one
    // byte.
    if (length == 0) return true;  // an empty file: an empty view, nothing to map
    try {
        auto impl = std::make_unique<FileMapImpl>(path, start, length);
        // Opening can fail in two ways, by leaving the source closed or by throwing; both end in a
        // log line and false.
        if (!impl->isOpen()) {
            if (whole) OX_FilesLog::format("ERROR: FileMap::Impl::load {} failed - is_open() returned false.", p);
            else
                OX_FilesLog::format("ERROR: load {} with offset {} and size {} failed - is_open() returned false.", p,
                                    offset, size);
            return false;
        }
        install(std::move(impl));
        return true;
    } catch (const std::exception& e) {
        if (whole) OX_FilesLog::format("ERROR: FileMap::Impl::load {} failed - {}.", p, e.what());
        else OX_FilesLog::format("ERROR: load {} with offset {} and size {} failed - {}.", p, offset, size, e.what());
    }
    return false;
}

bool Buffered::load(std::vector<uint8_t>&& bytes, uint64_t offset, uint64_t size) {
    auto impl = takeOver(bytes, offset, size);
    const bool ok = impl != nullptr;
    // Installed even when null, so a refused offset also drops the earlier content.
    install(std::move(impl));
    return ok;
}

bool Buffered::load(std::vector<char>&& bytes, uint64_t offset, uint64_t size) {
    auto impl = takeOver(bytes, offset, size);
    const bool ok = impl != nullptr;
    install(std::move(impl));
    return ok;
}

// Offset and size count bytes, not characters, so a window may begin or end inside a UTF-8
// sequence.
bool String::load(std::string&& text, uint64_t offset, uint64_t size) {
    auto impl = takeOver(text, offset, size);
    const bool ok = impl != nullptr;
    install(std::move(impl));
    return ok;
}

}  // namespace OX_FileView
