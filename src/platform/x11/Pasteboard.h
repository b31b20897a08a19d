#pragma once
// The system pasteboard of this platform: one in-process pasteboard shared by
// every editor of the process (copy in one editor, paste in another), and
// private pasteboards that carry one drag each. A pasteboard holds items;
// an item offers its content under type identifiers (MIME strings for the
// desktop's types, the product's own "com.z-ka.*" names, internal names for
// promises), each as a text or as bytes, or as a promise that a data
// provider fulfils when a reader asks for that type.
//
// Items are shared: the writer keeps a handle to the item it wrote (to find
// its own entry again when the provider is asked), readers get the same
// item. Providers are held through weak handles: a promise asked for after
// its editor closed answers nothing.
//
// Threads: the main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

class Pasteboard;
class PasteboardItem;

// The desktop's type identifiers.
namespace PasteboardType {
inline constexpr const char* kFileURL = "text/uri-list";
inline constexpr const char* kFolder = "inode/directory";
inline constexpr const char* kZipArchive = "application/zip";
inline constexpr const char* kWaveformAudio = "audio/x-wav";
inline constexpr const char* kMIDIAudio = "audio/midi";
inline constexpr const char* kUTF8PlainText = "text/plain;charset=utf-8";
inline constexpr const char* kScalableVectorGraphics = "image/svg+xml";
inline constexpr const char* kXML = "application/xml";
inline constexpr const char* kJSON = "application/json";
// The plain string type text fields read and write.
inline constexpr const char* kString = kUTF8PlainText;
// Internal: an item that promises a file offers this type; asking for it
// writes the file into the folder the pasteboard's paste location names and
// answers the file's URL.
inline constexpr const char* kPromisedFileURL = "x-velorin/promised-file-url";
// Internal: the type identifier of the promised file.
inline constexpr const char* kPromisedFileContentType = "x-velorin/promised-file-content-type";
// Internal, set on the pasteboard by the reader of a promise: the
// destination folder's URL.
inline constexpr const char* kPasteLocation = "x-velorin/paste-location";
}  // namespace PasteboardType

// Produces promised content on request.
class PasteboardDataProvider {
public:
    virtual ~PasteboardDataProvider() = default;
    // Sets the content of `type` on `item` (or nothing).
    virtual void provideDataForType(Pasteboard& pasteboard, PasteboardItem& item, const std::string& type) = 0;
    // The pasteboard no longer needs this provider (cleared or replaced).
    virtual void finishedWithDataProvider(Pasteboard& pasteboard) { (void)pasteboard; }
};

class PasteboardItem {
public:
    using Bytes = std::vector<uint8_t>;

    // Replace the content of `type` (keeping its place in the order).
    void setString(const std::string& text, const std::string& type);
    void setData(const Bytes& bytes, const std::string& type);
    // The content of `type` is asked of the provider when a reader wants it.
    void setDataProvider(std::weak_ptr<PasteboardDataProvider> provider, const std::string& type);

    // The types the item offers, in the order they were first set.
    std::vector<std::string> types() const;
    bool hasType(const std::string& type) const;
    // The content of `type`: the stored one, else the provider's (asked
    // once per read; nothing when it is gone or gives nothing).
    std::optional<std::string> stringForType(const std::string& type);
    std::optional<Bytes> dataForType(const std::string& type);

    // The pasteboard the item was written to (null before writing).
    Pasteboard* pasteboard() const { return owner_; }

private:
    friend class Pasteboard;
    struct Slot {
        std::string type;
        std::optional<Bytes> value;  // texts are kept as their bytes
        std::weak_ptr<PasteboardDataProvider> provider;
        bool promised = false;
    };
    Slot* find(const std::string& type);
    Slot& slot(const std::string& type);
    std::optional<Bytes> read(const std::string& type);

    std::vector<Slot> slots_;
    Pasteboard* owner_ = nullptr;
};

class Pasteboard {
public:
    using ItemRef = std::shared_ptr<PasteboardItem>;

    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;
    ~Pasteboard();

    // The general pasteboard of the process.
    static Pasteboard& general();

    // Advances with every clear; answers the new count.
    uint64_t changeCount() const { return changeCount_; }
    uint64_t clearContents();
    // Appends the items (after a clear); false when one of them was written
    // to another pasteboard already or none is given.
    bool writeObjects(const std::vector<ItemRef>& items);
    const std::vector<ItemRef>& pasteboardItems() const { return items_; }
    // Every type of every item, first occurrence first.
    std::vector<std::string> types() const;

    // Pasteboard-wide values (the paste location of a promise).
    void setString(const std::string& text, const std::string& type) { values_[type] = text; }
    std::optional<std::string> stringForType(const std::string& type) const;

    // A text as the desktop's text fields copy it: one item with the UTF-8
    // text, after a clear.
    void writeText(const std::string& text);
    // The first item's UTF-8 text, if any.
    std::optional<std::string> readText();

private:
    void finishProviders();

    uint64_t changeCount_ = 0;
    std::vector<ItemRef> items_;
    std::map<std::string, std::string> values_;
};

}  // namespace platform::x11
