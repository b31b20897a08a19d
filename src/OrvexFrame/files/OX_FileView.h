#pragma once
// Read-only byte views with one interface over three sources: a memory-mapped
// file, a byte vector handed over by the caller, or a text handed over by the
// caller. Loading never throws: a view that could not be loaded is empty and
// the reason is logged. A view never reaches past the end of its source.
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace OX_FileView {

// The view itself; every kind below derives from it and adds only loading.
// Movable, not copyable; data stays valid until the view is destroyed or
// moved from. Plain value without locks: a loaded view may be read from
// several threads at once.
class Buffer {
public:
    class Impl {
    public:
        virtual ~Impl() = default;
        virtual const uint8_t* data() const = 0;
        virtual uint64_t size() const = 0;
    };

    Buffer() = default;
    Buffer(Buffer&&) noexcept = default;
    Buffer& operator=(Buffer&&) noexcept = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() = default;

    // The window's first byte; null for an empty view (also one of length 0).
    const uint8_t* data() const { return impl_ && impl_->size() ? impl_->data() : nullptr; }
    const char* chars() const { return reinterpret_cast<const char*>(data()); }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() ? data() + size() : nullptr; }
    uint64_t size() const { return impl_ ? impl_->size() : 0; }
    bool empty() const { return size() == 0; }
    std::string_view text() const { return data() ? std::string_view(chars(), size()) : std::string_view(); }

    // The standard (zlib) CRC-32 of the window; 0 for an empty view.
    uint32_t crc32() const;

protected:
    // Installs a loaded implementation, or empties the view with null.
    void install(std::unique_ptr<Impl> impl) { impl_ = std::move(impl); }

private:
    std::unique_ptr<Impl> impl_;
};

// A read-only memory mapping of a file, or of the window from `offset`:
// size 0 means "to the end"; a window asked to reach past the end ends there;
// an offset at or past the end fails. An empty file gives an empty view.
class FileMap : public Buffer {
public:
    FileMap() = default;
    explicit FileMap(const boost::filesystem::path& path, uint64_t offset = 0, uint64_t size = 0) {
        load(path, offset, size);
    }
    // Replaces the view; false (with a log line) when the file cannot be mapped.
    bool load(const boost::filesystem::path& path, uint64_t offset = 0, uint64_t size = 0);
};

// A byte vector taken over by move (never copied). Window: offset 0 and size 0
// is the whole vector; otherwise `size` bytes (0: all) from `offset`, cut at
// the end. An offset past the end fails and leaves the caller's vector alone.
class Buffered : public Buffer {
public:
    Buffered() = default;
    explicit Buffered(std::vector<uint8_t>&& bytes, uint64_t offset = 0, uint64_t size = 0) {
        load(std::move(bytes), offset, size);
    }
    explicit Buffered(std::vector<char>&& bytes, uint64_t offset = 0, uint64_t size = 0) {
        load(std::move(bytes), offset, size);
    }
    bool load(std::vector<uint8_t>&& bytes, uint64_t offset = 0, uint64_t size = 0);
    bool load(std::vector<char>&& bytes, uint64_t offset = 0, uint64_t size = 0);
};

// A text taken over by move, with the window rules of Buffered; the
// terminating zero never belongs to the window.
class String : public Buffer {
public:
    String() = default;
    explicit String(std::string&& text, uint64_t offset = 0, uint64_t size = 0) {
        load(std::move(text), offset, size);
    }
    bool load(std::string&& text, uint64_t offset = 0, uint64_t size = 0);
};

}  // namespace OX_FileView
