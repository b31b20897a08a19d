// ModulePresetList: the bank and author a saved patch carries. The factory
// presets are the product's and stay read-only to it; a patch the user
// saves from one of them into the user's folders is the user's own preset,
// filed in the user's bank under the user's name.
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ObjectLibrary/OX_PreferencesView.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetListItem.h"
#include "presets/OX_PresetManager.h"

namespace {

// The bank of the product's own presets, as the factory files name it, and
// the bank the user's presets go to.
const char* const kFactoryBank = "Factory";
const char* const kUserBank = "User";

// The account's full name (the first field of its comment), else its login
// name.
std::string accountName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    std::string full = found->pw_gecos ? found->pw_gecos : "";
    full = full.substr(0, full.find(','));
    if (!full.empty()) return full;
    return found->pw_name ? found->pw_name : "";
}

}  // namespace

std::string ModulePresetList::userAuthorName() {
    const std::string chosen(OX_PreferencesView::authorText,
                             strnlen(OX_PreferencesView::authorText, sizeof OX_PreferencesView::authorText));
    return chosen.empty() ? accountName() : chosen;
}

std::optional<std::string> ModulePresetList::factoryOriginAuthor() {
    if (!host) return std::nullopt;
    const std::optional<std::string> bank = host->getCoreStringParameter("MetaB");
    if (!bank) return std::nullopt;
    // The factory preset the patch was loaded from, when the current preset
    // lies in the machine's folder: its bank and author as filed. Otherwise
    // the author the patch was first saved by, which the engine keeps.
    std::string originBank, originAuthor;
    if (const auto [row, index] = findCurrentPreset(); row && hasCurrentPresetID) {
        (void)index;
        const std::string& path = row->getDBFolderPath();
        const std::string local = std::string("/") + OX_PresetManagerImpl::kLocalFolderName;
        OX_Presets::Database* db = getDatabase(0);
        if (db && (path == local || path.rfind(local + "/", 0) == 0))
            if (const std::unique_ptr<OX_Presets::MetaData> meta = db->getMetaData(currentPresetID)) {
                originBank = meta->bank;
                originAuthor = meta->author;
            }
    }
    if (originAuthor.empty()) originAuthor = host->getCoreStringParameter("MidiA").value_or(std::string());
    if (*bank != kFactoryBank && (originBank.empty() || *bank != originBank)) return std::nullopt;
    return originAuthor;
}

std::string ModulePresetList::authorForSave() {
    const std::string author = host ? host->getCoreStringParameter("MetaA").value_or(std::string()) : std::string();
    const std::optional<std::string> origin = factoryOriginAuthor();
    return origin && (author.empty() || author == *origin) ? userAuthorName() : author;
}

ModulePresetList::SavedMetaRecord ModulePresetList::adoptMetaForUserSave(const PresetFileFolder* folder,
                                                                         int32_t formatCode) {
    SavedMetaRecord record;
    // Only the whole patch carries meta texts; the host's own format none.
    if (!host || !root || moduleName != "Presets" || formatCode == 0) return record;
    const std::optional<std::string> bank = host->getCoreStringParameter("MetaB");
    const std::optional<std::string> author = host->getCoreStringParameter("MetaA");
    if (!bank || !author) return record;
    // An NKS file goes to the user's NKS folder; a patch only counts when
    // its folder lies in the user's.
    const PresetFolder* user = root->find(OX_PresetManagerImpl::kUserFolderName, false);
    if (formatCode != 3 && (!folder || !user || !user->isSelfOrAncestorOf(folder))) return record;
    const std::optional<std::string> origin = factoryOriginAuthor();
    if (!origin) return record;

    record.changed = true;
    record.bank = *bank;
    record.author = *author;
    host->setCoreStringParameter("MetaB", kUserBank);
    // An author the user gave in the saver stays; the factory preset's
    // gives way to the user's name.
    if (author->empty() || *author == *origin) host->setCoreStringParameter("MetaA", userAuthorName());
    return record;
}

void ModulePresetList::restoreSavedMeta(const SavedMetaRecord& record) {
    if (!record.changed || !host) return;
    host->setCoreStringParameter("MetaB", record.bank);
    host->setCoreStringParameter("MetaA", record.author);
}
