#pragma once
// The favourite-mark folders: "Favourites" with one folder per mark 1..n-1,
// and the junk folder (mark 0) beside it. A mark folder lists the presets
// of its mark below the displayed root, marks dropped presets (moving them
// from another mark: a preset carries one), removes its mark from all its
// presets, and imports and exports favourites files (".zka-fav").
//
// Threads: the editor's main thread.
#include <optional>
#include <string>
#include <vector>

#include "guihost/OX_ModifierFlags.h"
#include "presets/OX_PresetFolder.h"
#include "presets/OX_PresetQueryFolder.h"

class OX_PresetListHost;

class PresetFavouriteFolder : public PresetQueryCountFolder {
public:
    // Named favouriteMarkName(mark).
    explicit PresetFavouriteFolder(int mark);

    OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session* session) override;
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override;
    // Mode 1 a favourites file, mode 2 a packed folder (both promised), mode 0 the base folder.
    void writeToClipboard(OX_Clipboard::Clipboard* clipboard, OX_Clipboard::Promiser* promiser, int dragMode) override;
    // Mode 18 writes the favourites file of the mark; mode 2 copies the presets.
    void exportContents(OX_Clipboard::Item* item, int mode, const Path& target) override;
    int getDragOperations(int dragMode) override { return dragMode != 0 ? 5 : 52; }
    void setHidden(bool hide) override;
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    bool canMoveToTrash() const override { return true; }
    // "Remove All {FavouriteType} Marks", translated; also kept for performMenuEntry.
    std::string getRecycleLabel() override;
    void addRecycleMenuItem(OX_Menu::Menu* menu, vecT<float>* position, unsigned flags) override;
    int32_t countPresets() override;
    std::vector<PresetListItem> getPresets() override;
    void performMenuEntry(const std::string& text, const std::vector<std::string>& values) override;
    std::optional<int64_t> getTagID() const override { return mark; }
    std::string getTypeName() const override { return "Favourite"; }
    bool isHidden() const override;

    int getMark() const { return mark; }
    // Removes the mark from every preset the folder shows.
    void removeMarks();

    // The graphic of favouriteMarkIconName(mark) (".svg", ".SVG", bare); null when none.
    static OX_Graphic* getMarkIcon(int mark, OX_PresetListHost* host);
    // Whether the dragged favourites file may be imported here: with a
    // target mark only a file of exactly one mark; without (the parent)
    // anything but a file of Junk alone.
    static void checkFavouritesFileDrop(OX_DragDrop::Session* session, OX_Clipboard::Item* item,
                                        OX_DragDrop::DropStatus& status, std::optional<int> targetMark,
                                        OX_PresetListHost* host);
    // Imports the dragged file, asking what to do with the old marks unless
    // nothing is marked (`markedCount` 0, then it merges).
    static void importFavouritesFile(OX_Clipboard::Item* item, std::optional<int> targetMark, ModulePresetList* list,
                                     int markedCount, const std::optional<std::vector<int>>& marksInUse);

private:
    int mark;
    std::string recycleLabel;
};

class PresetFavouriteParentFolder : public PresetFolder {
public:
    explicit PresetFavouriteParentFolder(std::string name);

    OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session* session) override;
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override;
    void writeToClipboard(OX_Clipboard::Clipboard* clipboard, OX_Clipboard::Promiser* promiser, int dragMode) override;
    // Mode 18 writes a favourites file of every favourite mark.
    void exportContents(OX_Clipboard::Item* item, int mode, const Path& target) override;
    int getDragOperations(int) override { return 5; }
    void setHidden(bool hide) override;
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    // Only while Shift (bit 0) is held.
    bool isDraggable(int modifierFlags) const override { return (modifierFlags & kModShift) != 0; }
    std::string getTypeName() const override { return "Favourites"; }
    bool isHidden() const override;
};
