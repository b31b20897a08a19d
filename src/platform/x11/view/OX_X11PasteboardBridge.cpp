/*
 * Converts clipboard items to pasteboard items and back. Writing walks an item's entries, stores
 * each as a string, as bytes or as a provider's promise, and leaves a weak handle to the result on
 * the item, so that a later request naming the pasteboard item can be traced to its source.
 * Reading maps the offered identifiers to Types, lets the reader of each Type add an entry, and
 * then tidies the item: a name repeated as text is dropped, a promised database folder is added,
 * or a plain file gets a more exact type. Writing and reading use separate tables, so a Type need
 * not come back as it went out.
 */
#include "platform/x11/view/OX_X11PasteboardBridge.h"

#include <boost/filesystem/operations.hpp>

#include <map>
#include <utility>

#include "OrvexFrame/files/OX_FilesLog.h"
#include "platform/os/FileURL.h"
#include "presets/OX_PresetFileType.h"

namespace OX_X11::Clipboard {

namespace PT = platform::x11::PasteboardType;
using OX_Clipboard::Type;

namespace {

// File has no row because createPasteboardItem writes a plain file's path under kFileURL, whatever
// its Type. PackedFolder goes out under the zip identifier, which the reading table turns into
// ZipArchive, so that pair does not round-trip.
const std::map<Type, std::string>& writingTable() {
    static const std::map<Type, std::string> table = {
        {OX_Clipboard::Folder, PT::kFolder},
        {OX_Clipboard::PackedFolder, PT::kZipArchive},
        {OX_Clipboard::MIDIFile, PT::kMIDIAudio},
        {OX_Clipboard::Favourites, kFavouritesType},
        {OX_Clipboard::Soundset, kSoundsetType},
        {OX_Clipboard::ZKMScript, kZKMType},
        {OX_Clipboard::SVGImage, PT::kScalableVectorGraphics},
        {OX_Clipboard::WavAudio, PT::kWaveformAudio},
        {OX_Clipboard::Text, PT::kUTF8PlainText},
        {OX_Clipboard::XML, PT::kXML},
        {OX_Clipboard::JSON, PT::kJSON},
        {OX_Clipboard::Product, kProductType},
        {OX_Clipboard::SubProduct, kSubProductType},
        {OX_Clipboard::ShortModuleType, kShortModuleTypeType},
        {OX_Clipboard::FolderDBPath, kFolderDBPathType},
        {OX_Clipboard::ShortModuleName, kShortModuleNameType},
    };
    return table;
}

// In the order identifiers are compared; the first match wins.
const std::vector<std::pair<std::string, Type>>& readingTable() {
    // A new identifier needs a row here as well as in the writing table: without it pastes skip
    // the content, and stringForPasteboardItem cannot answer a request for it.
    static const std::vector<std::pair<std::string, Type>> table = {
        {PT::kFileURL, OX_Clipboard::File},
        {PT::kFolder, OX_Clipboard::Folder},
        {PT::kZipArchive, OX_Clipboard::ZipArchive},
        {PT::kMIDIAudio, OX_Clipboard::MIDIFile},
        {kFavouritesType, OX_Clipboard::Favourites},
        {kSoundsetType, OX_Clipboard::Soundset},
        {kZKMType, OX_Clipboard::ZKMScript},
        {PT::kScalableVectorGraphics, OX_Clipboard::SVGImage},
        {PT::kWaveformAudio, OX_Clipboard::WavAudio},
        {PT::kUTF8PlainText, OX_Clipboard::Text},
        {PT::kJSON, OX_Clipboard::JSON},
        {PT::kXML, OX_Clipboard::XML},
        {kProductType, OX_Clipboard::Product},
        {kSubProductType, OX_Clipboard::SubProduct},
        {kShortModuleTypeType, OX_Clipboard::ShortModuleType},
        {kFolderDBPathType, OX_Clipboard::FolderDBPath},
        {kShortModuleNameType, OX_Clipboard::ShortModuleName},
    };
    return table;
}

// The choice of reader fixes how content is fetched: text readers ask the source for a string,
// data readers for bytes. SVG is read as bytes although it is a text format.
const std::map<Type, Reader>& readerTable() {
    static const std::map<Type, Reader> table = {
        {OX_Clipboard::File, &readFileEntry},
        {OX_Clipboard::Favourites, &readTextEntry},
        {OX_Clipboard::ZKMScript, &readTextEntry},
        {OX_Clipboard::Text, &readTextEntry},
        {OX_Clipboard::XML, &readTextEntry},
        {OX_Clipboard::JSON, &readTextEntry},
        {OX_Clipboard::Product, &readTextEntry},
        {OX_Clipboard::SubProduct, &readTextEntry},
        {OX_Clipboard::ShortModuleType, &readTextEntry},
        {OX_Clipboard::FolderDBPath, &readTextEntry},
        {OX_Clipboard::ShortModuleName, &readTextEntry},
        {OX_Clipboard::SVGImage, &readDataEntry},
        {OX_Clipboard::WavAudio, &readDataEntry},
    };
    return table;
}

// The error_code overload reports failure instead of throwing, so a path that is missing or cannot
// be examined counts as no directory.
bool isDirectory(const std::string& path) {
    boost::system::error_code ec;
    return boost::filesystem::is_directory(path, ec) && !ec;
}

// Looks for an entry of the Type first, so the result is empty when the item has none; callers use
// this as a presence test too.
std::optional<std::string> textOf(const OX_Clipboard::Item& item, Type type) {
    const OX_Clipboard::Entry* entry = item.findEntry(OX_Clipboard::Filter{std::nullopt, {type}, std::nullopt});
    if (!entry) return std::nullopt;
    return item.getText(type, false);
}

// The refinement of a read item whose first entry is a plain File.
void refineFile(OX_Clipboard::Item& item) {
    std::optional<std::string> path = item.getPath(OX_Clipboard::File);
    if (!path) return;
    // These two texts travel with a file dragged or copied as a preset. When both are present the
    // path alone settles the type and the file is not scanned; with only one of them the scan
    // below still runs.
    const std::optional<std::string> moduleType = textOf(item, OX_Clipboard::ShortModuleType);
    const bool hasSubProduct = textOf(item, OX_Clipboard::SubProduct).has_value();
    if (moduleType && hasSubProduct) {
        std::optional<Type> type = OX_Clipboard::typeForPath(*path);
        if (!type) return;
        // A module preset of the main list is a preset of the product itself.
        if (*type == OX_Clipboard::ModulePreset && *moduleType == "main") type = OX_Clipboard::ZKaPreset;
        item.refineFileType(*type);
        return;
    }
    // Without both texts the type has to come from the file itself. The scan may also name a
    // module and a product, which are added as the same two text entries that a fully described
    // item would have brought along.
    const OX_Parser::TypeScanResult found = OX_Parser::determinteTypeFromFile(*path, std::nullopt);
    // A scan result of 0 means no type was found, and the entry keeps the type it has.
    if (found.type != 0) item.refineFileType(static_cast<Type>(found.type));
    if (!found.module.empty()) item.addText(found.module, OX_Clipboard::ShortModuleType);
    if (!found.product.empty()) item.addText(found.product, OX_Clipboard::SubProduct);
}

}  // namespace

std::vector<std::string> urlsOfURIList(const std::string& list) {
    std::vector<std::string> urls;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        // A last line without a newline runs to the end of the list.
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // The empty test must come first, since it guards the look at line[0].
        if (!line.empty() && line[0] != '#') urls.push_back(std::move(line));
        at = end + 1;
    }
    return urls;
}

// The result is a reference, so the value for a missing Type has to be a static that outlives the
// call.
const std::string& pasteboardTypeForType(Type type) {
    static const std::string none;
    const auto& table = writingTable();
    auto found = table.find(type);
    return found == table.end() ? none : found->second;
}

// A linear scan keeps the table's order meaningful; a map keyed by identifier would lose the
// first-match rule.
std::optional<Type> typeForPasteboardType(const std::string& identifier) {
    for (const auto& [id, type] : readingTable())
        if (id == identifier) return type;
    return std::nullopt;
}

// Callers must test the result before calling through it, because several Types in the reading
// table have no reader.
Reader readerForType(Type type) {
    const auto& table = readerTable();
    auto found = table.find(type);
    return found == table.end() ? nullptr : found->second;
}

// Adds one entry at most, for the first URL of the list; further URLs are ignored. An absent
// string, a list of nothing but comments, or a URL that gives no local path leaves the item
// unchanged.
void readFileEntry(PasteboardItem& source, const std::string& identifier, OX_Clipboard::Item& item, Type type) {
    std::optional<std::string> list = source.stringForType(identifier);
    if (!list) return;
    const std::vector<std::string> urls = urlsOfURIList(*list);
    if (urls.empty()) return;
    std::optional<std::string> path = platform::os::pathFromURL(urls.front());
    if (!path) return;
    item.addFileMove(std::move(*path), isDirectory(*path) ? OX_Clipboard::Folder : type);
}

// An absent string adds no entry, whereas a string that is present but empty is still passed on.
void readTextEntry(PasteboardItem& source, const std::string& identifier, OX_Clipboard::Item& item, Type type) {
    if (std::optional<std::string> text = source.stringForType(identifier)) item.addTextMove(std::move(*text), type);
}

void readDataEntry(PasteboardItem& source, const std::string& identifier, OX_Clipboard::Item& item, Type type) {
    if (std::optional<OX_Clipboard::Bytes> bytes = source.dataForType(identifier)) item.addData(std::move(*bytes), type);
}

// Takes the item by non-const reference because the handle to the result is stored on it. The
// caller gets the owning pointer; the provider is handed on as a weak one, so a promise does not
// keep the provider alive.
PasteboardItemRef createPasteboardItem(OX_Clipboard::Item& item, const std::weak_ptr<PasteboardDataProvider>& provider) {
    auto out = std::make_shared<PasteboardItem>();
    for (const OX_Clipboard::Entry& entry : item.entries()) {
        const Type type = entry.type;
        const std::string& id = pasteboardTypeForType(type);
        switch (entry.flavour) {
            case OX_Clipboard::FileFlavour:
                // A promised file takes two records: the provider is registered for the URL, and
                // the identifier of the entry's Type is stored as a string that tells the receiver
                // what kind of file to expect.
                if (entry.promised) {
                    out->setDataProvider(provider, PT::kPromisedFileURL);
                    out->setString(id, PT::kPromisedFileContentType);
                } else if (std::optional<std::string> path = item.getPath(type)) {
                    out->setString(platform::os::fileURLFromPath(*path).absoluteString, PT::kFileURL);
                } else {
                    OX_FilesLog::format("ERROR[createPasteboardItem]: Could not get path for type <{}>.",
                                        static_cast<int>(type));
                }
                break;
            case OX_Clipboard::DataFlavour:
                if (entry.promised) {
                    // No content is produced here; the provider is registered under the same
                    // identifier the bytes would have used.
                    out->setDataProvider(provider, id);
                } else if (std::optional<OX_Clipboard::Bytes> bytes = item.getData(type, false)) {
                    out->setData(*bytes, id);
                } else {
                    OX_FilesLog::format("ERROR[createPasteboardItem]: Could not get data for type <{}>.",
                                        static_cast<int>(type));
                }
                break;
            case OX_Clipboard::TextFlavour:
                if (entry.promised) {
                    out->setDataProvider(provider, id);
                } else if (std::optional<std::string> text = item.getText(type, false)) {
                    out->setString(*text, id);
                } else {
                    OX_FilesLog::format("ERROR[createPasteboardItem]: Could not get string for type {}.",
                                        static_cast<int>(type));
                }
                break;
            // Entries of other flavours are left out without a log line.
            default: break;
        }
    }
    // A weak handle, so the clipboard item does not keep the pasteboard item alive.
    // findItemForPasteboardItem depends on it: once the owners let go, the handle expires and
    // matches nothing.
    item.setUserData(kPasteboardItemKey, std::weak_ptr<PasteboardItem>(out));
    return out;
}

std::vector<PasteboardItemRef> createPasteboardItems(OX_Clipboard::Clipboard& clipboard,
                                                     const std::weak_ptr<PasteboardDataProvider>& provider) {
    std::vector<PasteboardItemRef> out;
    out.reserve(clipboard.items().size());
    for (OX_Clipboard::Item& item : clipboard.items()) out.push_back(createPasteboardItem(item, provider));
    return out;
}

// Each source item gives at most one clipboard item. Its entries follow the order of the source's
// types, and the clean-up after the loop relies on that order because it looks at the first two
// entries.
void addItemsFromPasteboardItems(OX_Clipboard::Clipboard& clipboard, const std::vector<PasteboardItemRef>& items) {
    for (const PasteboardItemRef& source : items) {
        if (!source) continue;
        OX_Clipboard::Item item;
        bool offersPromise = false;
        for (const std::string& id : source->types()) {
            if (id == PT::kPromisedFileURL) {
                offersPromise = true;
                // The promise is only noted here, since whether it matters depends on a folder
                // path that may be listed later.
                continue;
            }
            std::optional<Type> type = typeForPasteboardType(id);
            if (!type) continue;
            // Types without a reader (folders, archives, MIDI files, sound
            // sets named by identifier only) add nothing; the next goes on.
            if (Reader reader = readerForType(*type)) reader(*source, id, item, *type);
        }
        auto& entries = item.entries();
        // An item with no readable entry is dropped, even if it offered a promise. This also makes
        // the later front() calls valid; removeEntry below runs with two or more entries, so one
        // still remains.
        if (entries.empty()) continue;
        // A file offered together with its name as text is one thing.
        if (entries.size() >= 2 && (entries[0].type == OX_Clipboard::File || entries[0].type == OX_Clipboard::Folder) &&
            entries[1].type == OX_Clipboard::Text)
            item.removeEntry(1);
        // A promise counts only together with a FolderDBPath text. The callback added here returns
        // nothing, so asking it for a file yields no written path.
        if (offersPromise && textOf(item, OX_Clipboard::FolderDBPath)) {
            // A folder of another editor's preset database: nothing to write
            // here, the path entry says which one.
            item.addPromisedFile([](const OX_Clipboard::Item&, const std::string&) { return std::optional<std::string>(); },
                                 OX_Clipboard::Folder);
        } else if (item.entries().front().type == OX_Clipboard::File) {
            // Reached only when the first entry is a File, so items that start with a Folder or
            // with text are not refined.
            refineFile(item);
        }
        clipboard.addItem(std::move(item));
    }
}

void addItemsFromPasteboard(OX_Clipboard::Clipboard& clipboard, Pasteboard& pasteboard) {
    // A copy: a provider asked while reading may not change the list under us.
    const std::vector<PasteboardItemRef> items = pasteboard.pasteboardItems();
    addItemsFromPasteboardItems(clipboard, items);
}

// Reads the general pasteboard, whereas addItemsFromPasteboard reads whichever one it is given.
uint64_t getChangeCount() { return Pasteboard::general().changeCount(); }

OX_Clipboard::Item* findItemForPasteboardItem(OX_Clipboard::Clipboard& clipboard, const PasteboardItem* pasteboardItem) {
    // Needed for correctness too: an expired handle locks to null, and without this test a null
    // argument would match the first item whose pasteboard item is gone.
    if (!pasteboardItem) return nullptr;
    for (OX_Clipboard::Item& item : clipboard.items()) {
        const auto* written = item.findUserData<std::weak_ptr<PasteboardItem>>(kPasteboardItemKey);
        if (written && written->lock().get() == pasteboardItem) return &item;
    }
    return nullptr;
}

// Works back from a pasteboard item to its text, relying on the handle left by
// createPasteboardItem. Gives nothing if no item in this clipboard wrote it or if the identifier
// is not in the reading table.
std::optional<std::string> stringForPasteboardItem(OX_Clipboard::Clipboard& clipboard,
                                                   const PasteboardItem* pasteboardItem, const std::string& identifier) {
    OX_Clipboard::Item* item = findItemForPasteboardItem(clipboard, pasteboardItem);
    std::optional<Type> type = typeForPasteboardType(identifier);
    if (!item || !type) return std::nullopt;
    return item->getText(*type, false);
}

}  // namespace OX_X11::Clipboard
