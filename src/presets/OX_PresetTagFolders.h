#pragma once
// The folder "Tags" with one folder per category tag (grouped by tag
// group), the folder "[no Tags]" of presets without a tag of ID 20000 or
// above, and "Duplicate Names" (presets whose name occurs more than once).
// Tag folders count and list their presets below the displayed root, take
// dropped presets to add their tag (or, with the change operation, to
// replace the other tags of the same group by it) and remove their tag from
// selected rows; "[no Tags]" removes every category tag from dropped presets.
//
// Threads: the editor's main thread.
#include <string>
#include <vector>

#include "presets/OX_PresetFolder.h"
#include "presets/OX_PresetQueryFolder.h"

namespace OX_Tags {
struct Tag;
}

class TagsParentFolder : public PresetVirtualFolder {
public:
    TagsParentFolder();
    void setHidden(bool hide) override;
    bool isHidden() const override;
};

class PresetTagFolder : public PresetQueryCountFolder {
public:
    // Named by the tag's display name (first alternative name) or its name.
    PresetTagFolder(const OX_Tags::Tag& tag, bool useDisplayName);
    // A tag group shown as a tag folder.
    static std::unique_ptr<PresetTagFolder> constructWithTagId(int64_t tagID, std::string name);

    OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session* session) override;
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override;
    // "Remove Tag '{tagName}'", translated.
    std::string getRemoveLabel() override;
    void removePresets(const std::vector<PresetListItem*>& selection) override;
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    // Children without presets are not shown.
    std::vector<PresetFolder*> getChildFolders() const override;
    int32_t countPresets() override;
    std::vector<PresetListItem> getPresets() override;
    std::optional<int64_t> getTagID() const override { return tagID; }
    std::string getTypeName() const override { return "Tag"; }

private:
    PresetTagFolder(int64_t id, std::string name);
    int64_t tagID;
};

class PresetUntaggedFolder : public PresetQueryCountFolder {
public:
    PresetUntaggedFolder();

    OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session* session) override;
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override;
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    int32_t countPresets() override;
    std::vector<PresetListItem> getPresets() override;
    std::string getTypeName() const override { return "Untagged"; }
};

class PresetDoubleNameFolder : public PresetFolderWithCountInName {
public:
    PresetDoubleNameFolder();

    void setHidden(bool hide) override;
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    int32_t countPresets() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePathAndDepth() override;
    void onDatabaseReady() override { markCountPending(); }
    void onDisplayRootChanged() override { markCountPending(); }
    void onPresetListChanged() override { markCountPending(); }
    void onPresetNamesChanged() override { markCountPending(); }
    // Only name changes touch it.
    void onPresetMetaDataChanged(int type) override;
    std::string getTypeName() const override { return "Double Names"; }
    bool isHidden() const override;
};
