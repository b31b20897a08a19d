#pragma once
// The folders "Author" and "Bank" of the main tree and their children. Each
// child is a PresetMetaDataFolder: the presets below the displayed root whose
// author (bank) is one name, or, for "[no Author]" / "[no Bank]", empty.
// The parents rebuild their children from the names the database holds
// below the displayed root, keeping the child objects of names still there
// (so expansion and counts survive), and take drops that write a new author
// or bank into the dropped presets after asking for its name.
//
// Every change to presets goes through the list (assignAuthorOrBank,
// renameAuthorOrBank, setPresetsMetaField); the folders decide and ask.
//
// Threads: the editor's main thread.
#include <string>
#include <vector>

#include "presets/OX_PresetFolder.h"
#include "presets/OX_PresetQueryFolder.h"

class OX_PresetListHost;

class PresetMetaDataFolder : public PresetQueryCountFolder {
public:
    // `condition` is fixed text over p with one "?" per parameter. An empty
    // name becomes the empty-value name of the kind ("[no Bank]" for 7,
    // "[no Author]" otherwise).
    PresetMetaDataFolder(std::string name, std::string condition, std::vector<std::string> parameters, int kind);

    static const char* emptyValueName(int kind);
    // "Author" (1), "Description", "Usage", "Name", "Path", "Tag", "Bank" (7); "" otherwise.
    static std::string typeNameOfKind(int kind);

    OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session* session) override;
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override;
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    bool canRename() const override { return !isEmptyValueFolder(); }
    bool canMoveToTrash() const override { return !isEmptyValueFolder(); }
    // "Remove Presets from Bank" (7), "Remove Author from Presets" (1), "" otherwise; translated.
    std::string getRecycleLabel() override;
    // The remove action, enabled unless this is the empty-value folder.
    void addRecycleMenuItem(OX_Menu::Menu* menu, vecT<float>* position, unsigned flags) override;
    int32_t countPresets() override;
    std::vector<PresetListItem> getPresets() override;
    // Renames the value in every preset (a name with '/' or '\' is refused).
    void rename(OX_PresetListHost* host, const std::string& newName) override;
    // The recycle label clears the value in the folder's presets.
    void performMenuEntry(const std::string& text, const std::vector<std::string>& values) override;
    std::string getTypeName() const override { return typeNameOfKind(kind); }

    bool isEmptyValueFolder() const { return name == emptyValueName(kind); }
    int getKind() const { return kind; }
    // Clears the author (bank) of the folder's presets, in the database and the files.
    void removeValueFromPresets();

private:
    OX_PresetQueryFolder::Build query(bool count) const;

    std::string condition;
    std::vector<std::string> parameters;
    int kind;
};

// What the author and bank parents share: rebuilding the value folders, the
// name check and the text-input action over the paths of the last drop.
class PresetMetaDataParentFolder : public PresetFolder {
public:
    PresetMetaDataParentFolder(std::string name, int kind);

    // The value folders again from the names the database holds below the
    // displayed root (case-insensitive order), then the empty-value folder;
    // a child whose name is still listed stays the same object. Nothing
    // changes without list or database.
    void rebuildValueFolders();

    void updatePathAndDepth() override;
    void onDatabaseReady() override { rebuildValueFolders(); }
    void onPresetListChanged() override { rebuildValueFolders(); }
    // A preset whose value is empty or listed already leaves the names as
    // they are (a row added takes no name away): the folders are not built
    // again. Every list of the editor hears each preset a save or an
    // install adds.
    void onPresetAdded(int64_t presetID) override;
    void onPresetNamesChanged() override { rebuildValueFolders(); }
    void onDisplayRootChanged() override;
    bool hasContent() override { return true; }
    // The text-input action with exactly one valid name assigns it to the
    // presets of the last drop (asking first when the name is in use).
    void performMenuEntry(const std::string& text, const std::vector<std::string>& values) override;
    std::vector<std::string> getDroppedPaths() const override { return droppedPaths; }

    // False, after the box "Invalid Characters", for a name with '/' or '\'.
    static bool isValidName(const std::string& name, OX_PresetListHost* host);

protected:
    // Collects the patch files of the drop into droppedPaths and asks for
    // the name through the dialog; the dialog's "Create" assigns it.
    std::vector<std::string> dropAndAskForName(OX_DragDrop::Session* session, const char* dialogName,
                                               const std::string& initialName, const char* nameSize);
    virtual const char* textInputLabel() const = 0;

    int kind;
    std::vector<std::string> droppedPaths;
    // The names of the last rebuild (the database's values, then "").
    std::vector<std::string> valueNames;
};

class PresetAuthorParentFolder : public PresetMetaDataParentFolder {
public:
    explicit PresetAuthorParentFolder(std::string name);

    OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session* session) override;
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override;
    void setHidden(bool hide) override;
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    // Author changes also refresh the engine's author text of the current preset.
    void onPresetMetaDataChanged(int type) override;
    std::optional<std::string> getTextInputAction() const override { return std::string(textInputLabel()); }
    std::string getTypeName() const override { return "Author"; }
    bool isHidden() const override;
    void rebuildAuthorFolders() { rebuildValueFolders(); }

protected:
    const char* textInputLabel() const override { return "New Author..."; }
};

class PresetBankParentFolder : public PresetMetaDataParentFolder {
public:
    explicit PresetBankParentFolder(std::string name);

    OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session* session) override;
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override;
    void setHidden(bool hide) override;
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    void onPresetMetaDataChanged(int type) override;
    std::optional<std::string> getTextInputAction() const override { return std::string(textInputLabel()); }
    std::string getTypeName() const override { return "Bank"; }
    bool isHidden() const override;
    void rebuildBankFolders() { rebuildValueFolders(); }
    // The name the last drop check proposed for the new bank.
    const std::string& suggestedBankName() const { return suggestedName; }

protected:
    const char* textInputLabel() const override { return "New Bank..."; }

private:
    std::string suggestedName;
};
