/*
 * Keeps alternative forms of copied or dragged content and answers queries for them by type. An
 * item's add methods all end in append, so entries stay in the order added; that order matters,
 * because the first entry gives the default type and reads search from the front. Clipboard walks
 * its items in order and relies on Item for matching and compatibility. A read may call a promiser
 * or stored function, or load a file. Adding an item or clearing raises the change count that copy
 * sessions compare before publishing.
 */
#include "clipboard/OX_Clipboard.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

#include "OrvexFrame/files/OX_FileView.h"
#include "OrvexFrame/files/OX_FilesLog.h"

namespace OX_Clipboard {

namespace {

// The values must follow the order of EntryValue's alternatives. Access goes by index because
// std::string occurs twice, as path (0) and text (2), so std::get by type would not compile.
enum Tag : size_t { PathTag = 0, BytesTag = 1, TextTag = 2, PromiserTag = 3, FilePromiseTag = 4, TextPromiseTag = 5,
                    DataPromiseTag = 6 };

// isTypeOf can throw for a type without a row, such as NoType, so the row is checked first.
bool isTextType(Type type) { return hasTypeInfo(type) && isTypeOf(type, Text); }

// The whole file as bytes: empty when it cannot be mapped, nothing when it is
// too large to be read as a clipboard text or data.
std::optional<Bytes> readWholeFile(const std::string& path) {
    boost::system::error_code ec;
    const auto size = boost::filesystem::file_size(path, ec);
    // Checked before loading, so a file known to exceed the limit is not copied into memory;
    // exactly 16777216 bytes still pass. If the size cannot be read, load decides.
    if (!ec && size > kMaxReadFileBytes) {
        OX_FilesLog::format("ERROR: clipboard file '{}' has {} bytes, more than the {} read as text or data.", path,
                            static_cast<uint64_t>(size), kMaxReadFileBytes);
        return std::nullopt;
    }
    OX_FileView::FileMap view;
    if (!view.load(path)) return Bytes();
    return Bytes(view.begin(), view.end());
}

std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes asBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The first plain file entry of the type.
const Entry* plainFile(const std::vector<Entry>& entries, Type type) {
    for (const Entry& e : entries)
        if (e.type == type && e.flavour == FileFlavour && !e.promised && e.value.index() == PathTag) return &e;
    return nullptr;
}

}  // namespace

// Every criterion that is set must hold. Types are compared exactly, not by ancestry: {Patch} does
// not match a NativePatch entry.
bool Filter::matches(const Entry& entry) const {
    if (!types.empty() && std::find(types.begin(), types.end(), entry.type) == types.end()) return false;
    if (flavour && *flavour != entry.flavour) return false;
    if (promised && *promised != entry.promised) return false;
    return true;
}

Item& Item::append(Flavour flavour, Type type, bool promised, EntryValue&& value) {
    entries_.push_back(Entry{flavour, type, promised, std::move(value)});
    return *this;
}

Item& Item::addFile(const std::string& path, Type type) {
    return append(FileFlavour, type, false, EntryValue(std::in_place_index<PathTag>, path));
}
Item& Item::addFileMove(std::string&& path, Type type) {
    return append(FileFlavour, type, false, EntryValue(std::in_place_index<PathTag>, std::move(path)));
}
Item& Item::addData(Bytes&& bytes, Type type) {
    return append(DataFlavour, type, false, EntryValue(std::in_place_index<BytesTag>, std::move(bytes)));
}
Item& Item::addText(const std::string& text, Type type) {
    return append(TextFlavour, type, false, EntryValue(std::in_place_index<TextTag>, text));
}
Item& Item::addTextMove(std::string&& text, Type type) {
    return append(TextFlavour, type, false, EntryValue(std::in_place_index<TextTag>, std::move(text)));
}
Item& Item::addCString(const char* text, Type type) { return addText(text ? text : "", type); }
// The entry does not own the promiser. A null one is stored too, but its token counts as expired,
// so PromiserRef::get returns null.
Item& Item::addPointer(Promiser* promiser, Flavour flavour, Type type) {
    return append(flavour, type, true, EntryValue(std::in_place_index<PromiserTag>, PromiserRef(promiser)));
}
Item& Item::addPromisedFile(const FilePromise& promise, Type type) {
    return append(FileFlavour, type, true, EntryValue(std::in_place_index<FilePromiseTag>, promise));
}

// Add the content first: on an empty item, the first text added here would set the default type. A
// Patch or ModulePreset list adds three texts, a Tuning list only the module text.
Item& Item::addPresetListInfo(const PresetList& list) {
    const Type type = list.getClipboardFileType();
    if (typeInfo(type).productSpecific) {
        addText(list.productName(), Product);
        addText(list.subProductName(), SubProduct);
    }
    return addText(list.moduleTypeName(), ShortModuleType);
}

const Entry* Item::findEntry(const Filter& filter) const {
    for (const Entry& e : entries_)
        if (filter.matches(e)) return &e;
    return nullptr;
}

// An empty item gives no type even when the caller names one, which ends the read.
std::optional<Type> Item::resolve(std::optional<Type> type) const {
    if (entries_.empty()) return std::nullopt;
    return type ? *type : entries_.front().type;
}

// Text and data entries go before files. A Patch held as bytes gives no text, even if a text entry
// of Patch follows, because Patch is not below Text; JSON bytes are returned as text.
std::optional<std::string> Item::getText(std::optional<Type> type, bool readFiles) const {
    const auto t = resolve(type);
    if (!t) return std::nullopt;
    for (const Entry& e : entries_) {
        if (e.type != *t || (e.flavour != TextFlavour && e.flavour != DataFlavour)) continue;
        // The first text or data entry of the type alone decides.
        switch (e.value.index()) {
            case TextTag: return std::get<TextTag>(e.value);
            case BytesTag:
                if (e.flavour == DataFlavour && !isTextType(*t)) return std::nullopt;
                return asText(std::get<BytesTag>(e.value));
            case PromiserTag: {
                Promiser* p = std::get<PromiserTag>(e.value).get();
                if (!p) return std::nullopt;  // its view is gone
                if (e.flavour == DataFlavour && !isTextType(*t)) return std::nullopt;
                return p->promiseText(*this, *t);
            }
            case TextPromiseTag: return std::get<TextPromiseTag>(e.value)(*this);
            case DataPromiseTag: {
                if (!isTextType(*t)) return std::nullopt;
                const auto bytes = std::get<DataPromiseTag>(e.value)(*this);
                return bytes ? std::optional<std::string>(asText(*bytes)) : std::nullopt;
            }
            default: return std::nullopt;
        }
    }
    // Reached only when no text or data entry has the type. A file that cannot be mapped gives an
    // empty text.
    if (readFiles && isTextType(*t))
        if (const Entry* file = plainFile(entries_, *t)) {
            const auto bytes = readWholeFile(std::get<PathTag>(file->value));
            return bytes ? std::optional<std::string>(asText(*bytes)) : std::nullopt;
        }
    return std::nullopt;
}

// Text entries count as data too, copied without a terminator. A text promise without a result
// lets the search go on, while the first data entry reached ends it, even when it yields nothing.
std::optional<Bytes> Item::getData(std::optional<Type> type, bool readFiles) const {
    const auto t = resolve(type);
    if (!t) return std::nullopt;
    for (const Entry& e : entries_) {
        if (e.type != *t) continue;
        if (e.flavour == TextFlavour) {
            if (e.value.index() == TextTag) return asBytes(std::get<TextTag>(e.value));
            std::optional<std::string> text;
            if (e.value.index() == PromiserTag) {
                if (Promiser* p = std::get<PromiserTag>(e.value).get()) text = p->promiseText(*this, *t);
            } else if (e.value.index() == TextPromiseTag) {
                text = std::get<TextPromiseTag>(e.value)(*this);
            }
            if (text) return asBytes(*text);
            continue;  // a promise that yields nothing: the next entry may
        }
        if (e.flavour == DataFlavour) {
            switch (e.value.index()) {
                case BytesTag: return std::get<BytesTag>(e.value);
                case PromiserTag: {
                    Promiser* p = std::get<PromiserTag>(e.value).get();
                    return p ? p->promiseData(*this, *t) : std::nullopt;
                }
                case DataPromiseTag: return std::get<DataPromiseTag>(e.value)(*this);
                default: return std::nullopt;
            }
        }
    }
    if (readFiles)
        if (const Entry* file = plainFile(entries_, *t)) return readWholeFile(std::get<PathTag>(file->value));
    return std::nullopt;
}

std::optional<std::string> Item::getPath(std::optional<Type> type) const {
    const auto t = resolve(type);
    if (!t) return std::nullopt;
    if (const Entry* file = plainFile(entries_, *t)) return std::get<PathTag>(file->value);
    return std::nullopt;
}

// Plain files are passed over; the first promised file entry decides, even if it yields nothing. A
// stored function is not told the type.
std::optional<std::string> Item::fulfilPromise(const std::string& folder, std::optional<Type> type) const {
    const auto t = resolve(type);
    if (!t) return std::nullopt;
    for (const Entry& e : entries_) {
        if (e.type != *t || e.flavour != FileFlavour || !e.promised) continue;
        if (e.value.index() == PromiserTag) {
            Promiser* p = std::get<PromiserTag>(e.value).get();
            return p ? p->promise(*this, *t, folder) : std::nullopt;
        }
        if (e.value.index() == FilePromiseTag) return std::get<FilePromiseTag>(e.value)(*this, folder);
        return std::nullopt;
    }
    return std::nullopt;
}

std::unordered_set<int32_t> Item::types() const {
    std::unordered_set<int32_t> out;
    for (const Entry& e : entries_) out.insert(e.type);
    return out;
}

// Either text may also come from a plain file, as both types lie below Text. A missing sub-product
// is passed as an empty text for the list to judge.
int Item::checkPresetListCompatibility(const PresetList& list) const {
    const auto module = getText(ShortModuleType, true);
    if (!module) return 3;
    const std::string subProduct = getText(SubProduct, true).value_or("");
    return list.compareProductModule(list.subProductName(), subProduct, list.moduleTypeName(), *module);
}

// This also changes the default type: once File has become Patch, reads without a type look for
// Patch. Later entries keep theirs.
void Item::refineFileType(Type type) {
    if (!entries_.empty() && entries_.front().type == File) entries_.front().type = type;
}

void Item::removeEntry(size_t index) {
    if (index < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

Item& Clipboard::addItem(Item&& item) {
    Item stored;
    // Assigning through the base class copies the user data alone, and the const cast selects
    // copying over moving, so the caller keeps its own.
    static_cast<OX_UserDataMixIn&>(stored) = static_cast<const OX_UserDataMixIn&>(item);
    stored.entries() = std::move(item.entries());
    item.entries().clear();
    items_.push_back(std::move(stored));
    ++changeCount_;
    // The reference holds until the item vector next changes. Edits made through it do not raise
    // the change count.
    return items_.back();
}

void Clipboard::clear() {
    items_.clear();
    initiator_ = nullptr;
    initiatorAlive_.reset();
    dragOperations_ = 0;
    ++changeCount_;
}

// Pointer and token are set together, as getInitiator tests the token before handing out the
// pointer. The change count stays, so a new initiator alone does not make a copy session publish.
void Clipboard::setInitiator(Initiator* initiator) {
    initiator_ = initiator;
    initiatorAlive_ = initiator ? initiator->liveness() : std::weak_ptr<const void>();
}

// The count is taken over, not raised: a target at 9 that receives a source at 2 ends at 2.
void Clipboard::assignFrom(const Clipboard& source) {
    if (&source == this) return;
    items_ = source.items_;
    initiator_ = source.initiator_;
    initiatorAlive_ = source.initiatorAlive_;
    dragOperations_ = source.dragOperations_;
    changeCount_ = source.changeCount_;
}

// Gives one pair per matching item. The pointers lead into this clipboard and can dangle once its
// items change.
std::vector<std::pair<const Item*, const Entry*>> Clipboard::findEntries(const Filter& filter) const {
    std::vector<std::pair<const Item*, const Entry*>> out;
    for (const Item& item : items_)
        if (const Entry* e = item.findEntry(filter)) out.emplace_back(&item, e);
    return out;
}

const Item* Clipboard::findItem(const Filter& filter) const {
    for (const Item& item : items_)
        if (item.findEntry(filter)) return &item;
    return nullptr;
}

std::vector<const Item*> Clipboard::findItems(const Filter& filter) const {
    std::vector<const Item*> out;
    for (const Item& item : items_)
        if (item.findEntry(filter)) out.push_back(&item);
    return out;
}

size_t Clipboard::countItems(const Filter& filter) const { return findItems(filter).size(); }

// Only the first matching entry counts: if it is a promised file, the item is skipped. With a
// list, a result other than 0 excludes the item, including 3 for no module type.
std::vector<std::string> Clipboard::collectCompatiblePaths(const Filter& filter, const PresetList* list) const {
    std::vector<std::string> out;
    for (const Item& item : items_) {
        const Entry* e = item.findEntry(filter);
        if (!e || e->value.index() != PathTag) continue;
        if (list && item.checkPresetListCompatibility(*list) != 0) continue;
        out.push_back(std::get<PathTag>(e->value));
    }
    return out;
}

std::vector<std::string> Clipboard::collectCompatibleItems(const PresetList& list,
                                                           std::optional<std::vector<Type>> types) const {
    const std::vector<Type> wanted = types ? *types : list.getAcceptedFileTypes();
    std::vector<std::string> out;
    for (const Item& item : items_) {
        // With {Patch, ModulePreset}, an item holding both gives its Patch path, and the break
        // stops there. Types must be equal: a VST3Preset entry is not found under Patch.
        for (const Type t : wanted) {
            const Entry* file = plainFile(item.entries(), t);
            if (file && item.checkPresetListCompatibility(list) == 0) {
                out.push_back(std::get<PathTag>(file->value));
                break;
            }
        }
    }
    return out;
}

std::unordered_set<int32_t> Clipboard::types() const {
    std::unordered_set<int32_t> out;
    for (const Item& item : items_) {
        const auto t = item.types();
        out.insert(t.begin(), t.end());
    }
    return out;
}

std::optional<std::string> Clipboard::getText(Type type) const {
    // An item with a text entry wins over an earlier one holding the type otherwise: with a Text
    // file in item 0 and a text in item 1, item 1 answers.
    const Item* item = findItem(Filter{TextFlavour, {type}, std::nullopt});
    if (!item) item = findItem(Filter{std::nullopt, {type}, std::nullopt});
    return item ? item->getText(type, true) : std::nullopt;
}

std::optional<std::string> Clipboard::getPath(Type type) const {
    // Promised files match here too, but Item::getPath returns plain ones only, and just the first
    // matching item is asked.
    const Item* item = findItem(Filter{FileFlavour, {type}, std::nullopt});
    return item ? item->getPath(type) : std::nullopt;
}

}  // namespace OX_Clipboard
