#pragma once
// The bridge between the product's clipboard model and the system
// pasteboard: clipboard items become pasteboard items (for copies and for
// drags) and pasteboard items become clipboard items (for pastes and drops).
// Three tables drive it, built once and only read afterwards: clipboard Type
// to pasteboard identifier for writing, identifier to Type for reading
// (first match wins), and the reader of each Type (file, text or data).
//
// Entries produced only on request (promised files and texts) are written
// as promises of a data provider; the editor's provider answers them while
// its editor lives.
//
// Threads: the main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/OX_Clipboard.h"
#include "platform/x11/Pasteboard.h"

namespace OX_X11::Clipboard {

using platform::x11::Pasteboard;
using platform::x11::PasteboardDataProvider;
using platform::x11::PasteboardItem;
using PasteboardItemRef = std::shared_ptr<PasteboardItem>;

// The product's own identifiers.
inline constexpr const char* kPresetType = "com.z-ka.preset";
inline constexpr const char* kZKMType = "com.z-ka.zkm";
inline constexpr const char* kFavouritesType = "com.z-ka.favourites";
inline constexpr const char* kSoundsetType = "com.z-ka.soundset";
inline constexpr const char* kProductType = "com.z-ka.product";
inline constexpr const char* kSubProductType = "com.z-ka.sub-product";
inline constexpr const char* kShortModuleTypeType = "com.z-ka.short-module-type";
inline constexpr const char* kFolderDBPathType = "com.z-ka.folder-db-path";
inline constexpr const char* kShortModuleNameType = "com.z-ka.short-module-name";

// The user-data key under which a clipboard item keeps the pasteboard item
// written for it (a weak handle).
inline constexpr const char* kPasteboardItemKey = "kUD_NSPasteboardItem";

// Writing: the identifier of an entry Type; "" for Types without one.
const std::string& pasteboardTypeForType(OX_Clipboard::Type type);
// Reading: the Type an identifier reads as; nothing for unknown ones.
std::optional<OX_Clipboard::Type> typeForPasteboardType(const std::string& identifier);

// The URLs of a "text/uri-list" (one per line; "#" lines are comments).
std::vector<std::string> urlsOfURIList(const std::string& list);

// A reader adds the entry of `type` that the pasteboard item holds under
// `identifier` to `item` (nothing when the item has no such content).
using Reader = void (*)(PasteboardItem& source, const std::string& identifier, OX_Clipboard::Item& item,
                        OX_Clipboard::Type type);
// The reader of a Type; null for Types without one (their identifiers are
// skipped).
Reader readerForType(OX_Clipboard::Type type);
void readFileEntry(PasteboardItem& source, const std::string& identifier, OX_Clipboard::Item& item,
                   OX_Clipboard::Type type);
void readTextEntry(PasteboardItem& source, const std::string& identifier, OX_Clipboard::Item& item,
                   OX_Clipboard::Type type);
void readDataEntry(PasteboardItem& source, const std::string& identifier, OX_Clipboard::Item& item,
                   OX_Clipboard::Type type);

// A new pasteboard item for the clipboard item, entry by entry; the item
// remembers it. Entries that cannot be written are logged and left out.
PasteboardItemRef createPasteboardItem(OX_Clipboard::Item& item, const std::weak_ptr<PasteboardDataProvider>& provider);
// One pasteboard item per clipboard item, in order.
std::vector<PasteboardItemRef> createPasteboardItems(OX_Clipboard::Clipboard& clipboard,
                                                     const std::weak_ptr<PasteboardDataProvider>& provider);

// Appends the clipboard items read from the pasteboard items.
void addItemsFromPasteboardItems(OX_Clipboard::Clipboard& clipboard, const std::vector<PasteboardItemRef>& items);
void addItemsFromPasteboard(OX_Clipboard::Clipboard& clipboard, Pasteboard& pasteboard);

// The general pasteboard's change count.
uint64_t getChangeCount();

// The clipboard item that wrote `pasteboardItem`, or null.
OX_Clipboard::Item* findItemForPasteboardItem(OX_Clipboard::Clipboard& clipboard, const PasteboardItem* pasteboardItem);
// That item's text of the Type `identifier` reads as.
std::optional<std::string> stringForPasteboardItem(OX_Clipboard::Clipboard& clipboard,
                                                   const PasteboardItem* pasteboardItem, const std::string& identifier);

}  // namespace OX_X11::Clipboard
