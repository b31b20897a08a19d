#pragma once
// The in-memory form of everything copied, pasted or dragged: a Clipboard
// holds Items; an Item holds typed Entries, each an alternative form of the
// same thing (the file itself, its product and module texts, the view that
// can write it on demand). Readers ask for the first item or entry that
// matches a Filter, or for the text, bytes or path of an item for one type.
//
// Views that promise content (Promiser) or start drags (Initiator) may be
// deleted while a clipboard still names them (a GUI reload, skin editing):
// entries and clipboards hold them through a liveness token, so a promise of
// a view that is gone yields nothing instead of calling into freed memory.
//
// Threads: the editor's main thread only; nothing is locked.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "OrvexFrame/object/OX_UserDataMixIn.h"
#include "clipboard/OX_ClipboardTypes.h"

class OX_Graphic;

namespace OX_Clipboard {

enum Flavour : int32_t { FileFlavour = 1, DataFlavour = 2, TextFlavour = 3 };

using Bytes = std::vector<uint8_t>;

class Item;
class Clipboard;

// A token that expires when its owner is destroyed; a copy gets a token of
// its own. Clipboards hold the views they name through it.
class Liveness {
public:
    Liveness() = default;
    Liveness(const Liveness&) {}
    Liveness& operator=(const Liveness&) { return *this; }
    std::weak_ptr<const void> liveness() const { return alive_; }

private:
    std::shared_ptr<const char> alive_ = std::make_shared<const char>(0);
};

// A view that writes content on demand. Mixed into views.
class Promiser : public Liveness {
public:
    virtual ~Promiser() = default;
    // Writes the file for `item` into `folder`; its path.
    virtual std::optional<std::string> promise(const Item& item, Type type, const std::string& folder) = 0;
    virtual std::optional<Bytes> promiseData(const Item& item, Type type) = 0;
    virtual std::optional<std::string> promiseText(const Item& item, Type type) = 0;
};

// A promiser as entries hold it: null once the promiser is gone.
struct PromiserRef {
    Promiser* promiser = nullptr;
    std::weak_ptr<const void> alive;

    PromiserRef() = default;
    explicit PromiserRef(Promiser* p) : promiser(p), alive(p ? p->liveness() : std::weak_ptr<const void>()) {}
    Promiser* get() const { return alive.expired() ? nullptr : promiser; }
};

using FilePromise = std::function<std::optional<std::string>(const Item&, const std::string& folder)>;
using TextPromise = std::function<std::optional<std::string>(const Item&)>;
using DataPromise = std::function<std::optional<Bytes>(const Item&)>;

// 0 a path, 1 bytes, 2 a text, 3 a promiser, 4-6 the promise callables.
using EntryValue = std::variant<std::string, Bytes, std::string, PromiserRef, FilePromise, TextPromise, DataPromise>;

struct Entry {
    Flavour flavour = FileFlavour;
    Type type = NoType;
    bool promised = false;
    EntryValue value;
};

struct Filter {
    std::optional<Flavour> flavour;  // absent: any
    std::vector<Type> types;         // empty: any
    std::optional<bool> promised;    // absent: both

    bool matches(const Entry& entry) const;
};

// What the clipboard asks of a preset list (the module preset lists answer).
class PresetList {
public:
    virtual ~PresetList() = default;
    virtual std::string productName() const = 0;
    virtual std::string subProductName() const = 0;
    // "main" for the patch list.
    virtual std::string moduleTypeName() const = 0;
    // 6 Patch, 8 Module Preset or 16 Tuning; throws std::runtime_error
    // "unsupported type" for any other list.
    virtual Type getClipboardFileType() const = 0;
    // The types the list takes in drops and pastes, in order of preference.
    virtual std::vector<Type> getAcceptedFileTypes() const = 0;
    // 0 when a preset of the found product and module fits where the
    // expected ones are wanted, 1 another product, 2 another module.
    virtual int compareProductModule(const std::string& expectedProduct, const std::string& foundProduct,
                                     const std::string& expectedModule, const std::string& foundModule) const = 0;
};

// User-data keys of items.
inline constexpr const char* kDropSource = "DropSource";
inline constexpr const char* kDropName = "DropName";
inline constexpr const char* kPathItemPosition = "PathItemPosition";
inline constexpr const char* kPromisedPath = "PromisedPath";
inline constexpr const char* kClipboardError = "ClipboardError";
// Why an item cannot be used by the list it was pasted or dropped on; stored
// under kClipboardError. 0 (usable) is never stored.
enum Error : int32_t { ErrorOtherProduct = 1, ErrorOtherModule = 2, ErrorIncompatibleFiles = 3 };

// Files larger than this are not read as an item's text or data.
constexpr uint64_t kMaxReadFileBytes = uint64_t(16) << 20;

class Item : public OX_UserDataMixIn {
public:
    Item() = default;
    Item(const Item&) = default;
    Item(Item&&) noexcept = default;
    Item& operator=(const Item&) = default;
    Item& operator=(Item&&) noexcept = default;
    ~Item() override = default;

    Item& addFile(const std::string& path, Type type);
    Item& addFileMove(std::string&& path, Type type);
    Item& addData(Bytes&& bytes, Type type);
    Item& addText(const std::string& text, Type type);
    Item& addTextMove(std::string&& text, Type type);
    Item& addCString(const char* text, Type type);
    Item& addPointer(Promiser* promiser, Flavour flavour, Type type);
    Item& addPromisedFile(const FilePromise& promise, Type type);
    // "Product" and "Sub-Product" texts for a product-specific list type, then
    // the "Short-Module-Type" text.
    Item& addPresetListInfo(const PresetList& list);

    const Entry* findEntry(const Filter& filter) const;
    // An absent type means the type of the first entry.
    std::optional<std::string> getText(std::optional<Type> type, bool readFiles) const;
    std::optional<Bytes> getData(std::optional<Type> type, bool readFiles) const;
    std::optional<std::string> getPath(std::optional<Type> type) const;
    std::optional<std::string> fulfilPromise(const std::string& folder, std::optional<Type> type) const;
    std::unordered_set<int32_t> types() const;
    // 0 compatible, 3 without a module type, else the list's comparison.
    int checkPresetListCompatibility(const PresetList& list) const;
    // A first entry of type File takes the given, more precise type.
    void refineFileType(Type type);
    void removeEntry(size_t index);

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>& entries() { return entries_; }

private:
    Item& append(Flavour flavour, Type type, bool promised, EntryValue&& value);
    std::optional<Type> resolve(std::optional<Type> type) const;

    std::vector<Entry> entries_;
};

// What a drag shows of one item: an icon (a graphic of the view library,
// drawn at the image size) and a label.
struct DragPreview {
    OX_Graphic* graphic = nullptr;  // not owned; null: no icon
    float width = 0.0f, height = 0.0f;
    std::string label;
    float fontSize = 12.0f;
};

// A drag source: a view that writes its own dragged items. Mixed into views.
class Initiator : public Liveness {
public:
    virtual ~Initiator() = default;
    virtual void writeItems(Clipboard& clipboard) = 0;
    // The drag operations (OX_DragDrop::Operation bits) the view allows.
    virtual int dragOperations() = 0;
    // The text a drag of the view shows; none by default.
    virtual std::string getDragLabel() { return std::string(); }
    // The icon and label of a dragged item shown at `x`, `y`: by default no
    // icon and the drag's label.
    virtual DragPreview getDragPreview(const Item& item, float x, float y) {
        (void)item, (void)x, (void)y;
        DragPreview preview;
        preview.label = getDragLabel();
        return preview;
    }
};

class Clipboard {
public:
    Clipboard() = default;
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;
    virtual ~Clipboard() = default;

    // Moves the item's entries in (the caller's item keeps its user data,
    // which is copied) and counts a change.
    Item& addItem(Item&& item);
    // Removes every item, the initiator and the drag operations; counts a change.
    void clear();

    // Null once the initiator is destroyed.
    Initiator* getInitiator() const { return initiatorAlive_.expired() ? nullptr : initiator_; }
    void setInitiator(Initiator* initiator);
    int getDragOperations() const { return dragOperations_; }
    void setDragOperations(int operations) { dragOperations_ = operations; }
    uint64_t changeCount() const { return changeCount_; }

    // Replaces the whole content by a copy of `source`'s: items, initiator,
    // drag operations and change count (a copy session's publication).
    void assignFrom(const Clipboard& source);

    std::vector<std::pair<const Item*, const Entry*>> findEntries(const Filter& filter) const;
    const Item* findItem(const Filter& filter) const;
    std::vector<const Item*> findItems(const Filter& filter) const;
    size_t countItems(const Filter& filter) const;
    // The path of each item's first matching entry, from items the list takes
    // (every item without a list).
    std::vector<std::string> collectCompatiblePaths(const Filter& filter, const PresetList* list) const;
    // At most one path per item: the first plain file of the first of
    // `types` (default: the list's accepted types) the item holds and the list takes.
    std::vector<std::string> collectCompatibleItems(const PresetList& list,
                                                    std::optional<std::vector<Type>> types = std::nullopt) const;
    std::unordered_set<int32_t> types() const;
    std::optional<std::string> getText(Type type) const;
    std::optional<std::string> getPath(Type type) const;

    const std::vector<Item>& items() const { return items_; }
    std::vector<Item>& items() { return items_; }

private:
    std::vector<Item> items_;
    Initiator* initiator_ = nullptr;
    std::weak_ptr<const void> initiatorAlive_;
    int dragOperations_ = 0;
    uint64_t changeCount_ = 0;
};

}  // namespace OX_Clipboard
