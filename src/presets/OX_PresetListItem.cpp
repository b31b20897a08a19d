/*
 * Builds the rows of a preset list from file paths or database records, sorts them and answers
 * their names and paths. The constructors work out the display name once; an empty one makes
 * getDisplayName fall back to the preset's name. Each row owns its record, and moving a row hands
 * the record on, so the getters have to cope with a row that has none.
 */
#include "presets/OX_PresetListItem.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>

#include "OrvexFrame/files/OX_PlatformConvert.h"

namespace {

// Gives the getters something lasting to refer to when a row has no record.
const std::string kEmpty;

}  // namespace

// Splits the path so that getFilePath can join it again: "/p/Lead.fxp" gives folder "/p", name
// "Lead" and extension ".fxp" with its dot, and the display name "Lead (VST)".
PresetListItem::PresetListItem(int64_t number, const std::string& filePath, const std::string& dbFolderPath,
                               PresetFolder* source)
    : sourceFolder(source) {
    const boost::filesystem::path p(filePath);
    info = std::make_unique<OX_Presets::PresetInfo>(number, p.stem().string(), p.extension().string(),
                                                    p.parent_path().string(), dbFolderPath, -1);
    displayName = makeDisplayName(info->name, info->extension);
}

PresetListItem::PresetListItem(std::unique_ptr<OX_Presets::PresetInfo> record, PresetFolder* source)
    : info(std::move(record)), sourceFolder(source) {
    // A null record is replaced by an empty one with ID -1, so a newly built row has a record.
    if (!info) info = std::make_unique<OX_Presets::PresetInfo>(-1, "", "", "", "", -1);
    displayName = makeDisplayName(info->name, info->extension);
}

PresetListItem::PresetListItem(PresetListItem&& other) noexcept
    : info(std::move(other.info)), displayName(std::move(other.displayName)), sourceFolder(other.sourceFolder) {
    // A moved-from string may still hold text, so it is cleared to leave an empty row.
    other.displayName.clear();
    other.sourceFolder = nullptr;
}

PresetListItem& PresetListItem::operator=(PresetListItem&& other) noexcept {
    // Without this test a self-move would clear the row's own display name and folder.
    if (this != &other) {
        info = std::move(other.info);
        displayName = std::move(other.displayName);
        sourceFolder = other.sourceFolder;
        other.displayName.clear();
        other.sourceFolder = nullptr;
    }
    return *this;
}

PresetListItem::~PresetListItem() = default;

const std::string& PresetListItem::getName() const { return info ? info->name : kEmpty; }
const std::string& PresetListItem::getExtension() const { return info ? info->extension : kEmpty; }
const std::string& PresetListItem::getDirectory() const { return info ? info->folder : kEmpty; }
const std::string& PresetListItem::getDBFolderPath() const { return info ? info->dbPath : kEmpty; }
int64_t PresetListItem::getPresetID() const { return info ? info->presetID : -1; }
int32_t PresetListItem::getFavouriteMark() const { return info ? info->mark : -1; }

void PresetListItem::setFavouriteMark(int32_t mark) {
    if (info) info->mark = mark;
}

std::string PresetListItem::getFilePath() const {
    if (!info) return {};
    return (boost::filesystem::path(info->folder) / (info->name + info->extension)).string();
}

const std::string& PresetListItem::getDisplayName() const { return displayName.empty() ? getName() : displayName; }

std::string PresetListItem::makeDisplayName(const std::string& name, const std::string& extension) {
    struct Suffix {
        const char* extension;
        const char* suffix;
    };
    static const Suffix kSuffixes[] = {
        {".vxp", nullptr},          {".tun", nullptr},       {".aupreset", " (AU)"}, {".vstpreset", " (VST3)"},
        {".fxp", " (VST)"},         {".nksf", " (NKS)"},     {".nksfx", " (NKSFX)"}, {".tfx", " (TFX)"},
    };
    // The match is exact in case: "Lead" with ".fxp" gives "Lead (VST)", while ".FXP" misses the
    // table and gives "Lead.FXP".
    for (const Suffix& s : kSuffixes)
        if (extension == s.extension) return s.suffix ? name + s.suffix : std::string();
    return name + extension;
}

std::vector<PresetListItem> makePresetListItems(std::vector<std::unique_ptr<OX_Presets::PresetInfo>> records,
                                                PresetFolder* sourceFolder, const PresetListItemOrder& order) {
    std::vector<PresetListItem> rows;
    rows.reserve(records.size());
    for (auto& record : records) rows.emplace_back(std::move(record), sourceFolder);
    // A stable sort keeps rows that compare equal in the order their records arrived.
    if (order) std::stable_sort(rows.begin(), rows.end(), order);
    return rows;
}

bool presetListItemNaturalOrder(const PresetListItem& a, const PresetListItem& b) {
    return OX_PlatformConvert::compareNaturally(a.getDisplayName(), b.getDisplayName()) < 0;
}
