#pragma once
// One row of a preset list: the preset a folder produced, the text the
// browser shows for it and the folder it came from. Rows are moved, never
// copied; the list keeps them in a vector and hands out pointers.
//
// Threads: the editor's main thread, like the list that owns the rows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "presets/OX_PresetDatabase.h"

class PresetFolder;

class PresetListItem {
public:
    // A row for a file found in a directory: `number` stands in for the
    // database ID (its position in the listing), the mark is -1.
    PresetListItem(int64_t number, const std::string& filePath, const std::string& dbFolderPath,
                   PresetFolder* sourceFolder);
    // Takes over a database row.
    PresetListItem(std::unique_ptr<OX_Presets::PresetInfo> info, PresetFolder* sourceFolder);
    PresetListItem(PresetListItem&& other) noexcept;
    PresetListItem& operator=(PresetListItem&& other) noexcept;
    PresetListItem(const PresetListItem&) = delete;
    PresetListItem& operator=(const PresetListItem&) = delete;
    virtual ~PresetListItem();

    const std::string& getName() const;
    const std::string& getExtension() const;
    const std::string& getDirectory() const;
    const std::string& getDBFolderPath() const;
    int64_t getPresetID() const;
    int32_t getFavouriteMark() const;
    // Changes the row only; the list writes the database.
    void setFavouriteMark(int32_t mark);
    PresetFolder* getSourceFolder() const { return sourceFolder; }
    // directory / (name + extension).
    std::string getFilePath() const;
    // The display name when there is one, else the name.
    const std::string& getDisplayName() const;

    // By extension: ".vxp" and ".tun" show the plain name (an empty display
    // name), the other preset formats their format in parentheses
    // ("Lead (VST)"), anything else name + extension ("Lead.wav").
    static std::string makeDisplayName(const std::string& name, const std::string& extension);

private:
    std::unique_ptr<OX_Presets::PresetInfo> info;  // null only in a moved-from row
    std::string displayName;
    PresetFolder* sourceFolder = nullptr;
};

// A comparison of two rows: true when the first goes before the second.
using PresetListItemOrder = std::function<bool(const PresetListItem&, const PresetListItem&)>;

// Rows for database records, in the records' order, sorted with `order` when
// one is given.
std::vector<PresetListItem> makePresetListItems(std::vector<std::unique_ptr<OX_Presets::PresetInfo>> records,
                                                PresetFolder* sourceFolder, const PresetListItemOrder& order = {});

// The order by display name in the natural name order (OX_PlatformConvert::compareNaturally).
bool presetListItemNaturalOrder(const PresetListItem& a, const PresetListItem& b);
