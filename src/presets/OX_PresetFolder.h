#pragma once
// The folder tree of a preset list. Every node is a PresetFolder: folders
// over directories of preset files (OX_PresetFileFolder.h), folders that
// stand for a database query (authors, banks, tags, favourite marks,
// searches) and plain grouping folders. A folder owns its children; the list
// owns the root. A folder reaches its list through the root.
//
// Database paths: the root is "/", every other attached folder the path of
// its parent followed by its own name ("/Local/Leads"). A folder gets its
// path and depth when its branch is attached below a root.
//
// Threads: the editor's main thread (the list's thread); no locks.
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/OX_DragDrop.h"
#include "presets/OX_PresetListItem.h"

class ModulePresetList;
class OX_Graphic;
class OX_PresetListHost;
namespace OX_FileArchive {
class Writer;
}
namespace OX_Menu {
class Menu;
}
namespace OX_Clipboard {
class Clipboard;
class Item;
class Promiser;
}  // namespace OX_Clipboard

class PresetFolder {
public:
    using Path = boost::filesystem::path;

    explicit PresetFolder(std::string name);
    PresetFolder(const PresetFolder&) = delete;
    PresetFolder& operator=(const PresetFolder&) = delete;
    // Destroys the children, last first.
    virtual ~PresetFolder();

    // ---- Drag, drop and export -------------------------------------------
    // The bases: nothing may be dropped; a dragged folder writes a promised
    // folder (or zip, drag mode 2) that a drop in this list finds again by
    // its database path. The folder classes that take drops override them.
    virtual OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session* session);
    virtual std::vector<std::string> handleDrop(OX_DragDrop::Session* session);
    virtual void writeToClipboard(OX_Clipboard::Clipboard* clipboard, OX_Clipboard::Promiser* promiser, int dragMode);
    // Keeps a drag's promise in `targetFolder` (mode 3 a zip, 2 a folder,
    // others a file, see exportContents): the written path, empty when
    // nothing was written (the user stopped, or writing failed).
    virtual Path exportTo(OX_Clipboard::Item* item, int mode, const Path& targetFolder);
    // The base copies the presets of the subtree into the directory `target`.
    virtual void exportContents(OX_Clipboard::Item* item, int mode, const Path& target);
    // 52: copy, generic and private drags. `dragMode` is what the tree view
    // made of the modifier keys when the drag began (0, 1 or 2).
    virtual int getDragOperations(int dragMode);
    virtual std::string getRemoveLabel();
    virtual void removePresets(const std::vector<PresetListItem*>& selection);

    // ---- Log -----------------------------------------------------------------
    virtual void dumpTree();
    // "<depth> - <name>".
    virtual void dump();

    // ---- State and names -------------------------------------------------------
    virtual void setExpanded(bool expand);
    virtual void setHidden(bool hide);
    // Every ancestor below the first root is expanded, and neither the folder
    // nor any ancestor is hidden.
    virtual bool isDisplayed() const;
    virtual const std::string& getName() const;
    virtual bool isRoot() const;
    virtual std::string getDisplayName();
    virtual OX_Graphic* getIcon(OX_PresetListHost* host, bool load);
    virtual bool canRename() const;
    virtual bool canModify() const;
    virtual bool isReserved() const;
    virtual bool canCreateSubfolder() const;
    virtual bool canMoveToTrash() const;
    // "Move to Trash", translated by the list's editor.
    virtual std::string getRecycleLabel();
    virtual const std::string& getDBPath() const;

    // ---- Tree -------------------------------------------------------------------
    virtual std::vector<PresetFolder*> getChildFolders() const;
    // Stores the parent; when the folder then hangs below a root (or is one),
    // its branch gets its database paths and depths.
    virtual void setParent(PresetFolder* newParent);
    // Pre-order neighbours; `ignoreExpansion` also enters collapsed folders.
    // Null past either end; previous never answers the root and must not be
    // asked of a folder without parent.
    virtual PresetFolder* next(bool ignoreExpansion);
    virtual PresetFolder* previous(bool ignoreExpansion);
    // Must not be asked of a folder without children (asserts; null in release).
    virtual PresetFolder* firstChild();
    virtual PresetFolder* lastChild();
    // The folder itself when its depth is not above `atDepth`, else its
    // ancestor at that depth.
    virtual PresetFolder* ancestorAtDepth(int atDepth);
    // Searches below this folder (never the folder itself), children before
    // grandchildren (see findIf). The name compares byte for byte.
    virtual PresetFolder* find(const char* folderName, bool fileFoldersOnly) const;
    virtual PresetFolder* findDBPathInPresets(const Path& path, bool fileFoldersOnly) const;
    virtual PresetFolder* findFSPathInPresets(const Path& path) const;
    // Every descendant with `all`, else those below expanded folders only.
    virtual unsigned countDescendants(bool all) const;

    // ---- Presets ---------------------------------------------------------------
    virtual int32_t countPresets();
    virtual std::vector<PresetListItem> getPresets();
    // Brings `rows` (what getPresets gave, in its order) up to date after the
    // row of preset `presetID` alone was added or written again: that row
    // leaves them and, when the folder shows it, comes back in its sorted
    // place. False when the folder cannot tell without reading all its rows
    // again; `rows` are then to be read again.
    virtual bool takePresetRow(std::vector<PresetListItem>& rows, int64_t presetID);
    virtual std::vector<std::string> getPresetFilePaths();
    virtual bool hasPresets();
    virtual void updatePathAndDepth();

    // ---- Events the list forwards to every folder ------------------------------
    virtual void onDatabaseReady() {}
    virtual void onPresetTagChanged() {}
    virtual void onPresetMetaDataChanged(int /*type*/) {}
    virtual void onDisplayRootChanged() {}
    virtual void onPresetListChanged() {}
    // One preset came in (saved, installed, found): as a change of the list
    // unless the folder can tell more from the preset alone.
    virtual void onPresetAdded(int64_t /*presetID*/) { onPresetListChanged(); }
    virtual void onPresetNamesChanged() {}
    virtual void onSearchListChanged() {}
    virtual void onSearchItemChanged() {}

    virtual ModulePresetList* getPresetList() const;
    // True when a child has content.
    virtual bool hasContent();
    virtual void rename(OX_PresetListHost* host, const std::string& newName);
    // The context menu of the folder tree: the remove action (the base adds
    // a disabled "Move to Trash") and the folder's own actions (false when
    // it has none). Nothing is added without a menu.
    virtual void addRecycleMenuItem(OX_Menu::Menu* menu, vecT<float>* position, unsigned flags);
    virtual bool addFolderMenuItems(OX_Menu::Menu* menu, vecT<float>* position, unsigned flags);
    // The folder's actions offered by text, and performing one of them.
    virtual const std::vector<std::string>& getMenuEntries() const;
    virtual void performMenuEntry(const std::string& text, const std::vector<std::string>& values);
    virtual bool isSelectable() const;
    virtual bool canBeDisplayRoot() const;
    // The name exported files and folders and drops use.
    virtual const std::string& getFileName() const;
    virtual std::optional<int64_t> getTagID() const;
    // Brings the count shown in the name up to date; the base only clears
    // the pending flag.
    virtual void updateCount();
    // The name shows a number (a count taken before), even while the count
    // is pending; false for a placeholder or a folder without a count.
    virtual bool hasShownCount() const { return false; }
    virtual bool isDraggable(int modifierFlags) const;
    virtual std::optional<std::string> getTextInputAction() const;
    virtual std::vector<std::string> getDroppedPaths() const;
    virtual std::string getTypeName() const = 0;
    virtual bool isHidden() const;
    // The text in front of the count.
    virtual const std::string& getBaseDisplayName() const;
    virtual void setDBPath(const std::string& path);

    // ---- Non-virtual tree operations ---------------------------------------
    // Attaches the child (setParent first, so its branch has its paths when
    // it is appended) and returns it.
    PresetFolder* addChild(std::unique_ptr<PresetFolder> child);
    template <class T>
    T* adoptChild(std::unique_ptr<T> child) {
        T* raw = child.get();
        addChild(std::move(child));
        return raw;
    }
    // Removes and destroys a child; a pointer that is no child removes nothing.
    void removeChild(PresetFolder* child);
    // Destroys every child, last first.
    void removeAllChildren();
    // Children before grandchildren: first every child in order, then, child
    // by child, the search below it. Never tests this folder itself.
    PresetFolder* findIf(const std::function<bool(const PresetFolder*)>& predicate) const;
    // Calls `visit` once for this folder and every folder below it, each
    // before its descendants (explicit stack; the last child's subtree first).
    void forEachInTree(const std::function<void(PresetFolder*)>& visit);
    std::string computeDBPath() const;
    // Expands every collapsed ancestor; the folder's own state stays.
    void expandAncestors();
    bool isSelfOrAncestorOf(const PresetFolder* other) const;
    // The folder or an ancestor is hidden.
    bool isHiddenInTree() const;
    // The editor's graphic iconName + ".svg", + ".SVG" or iconName; null
    // when not loading or none is found.
    OX_Graphic* loadIcon(OX_PresetListHost* host, bool load, const std::string& iconName) const;

    // A zip archive at `target` of the folder subtree: one archive directory
    // per folder (names made safe), the presets each folder shows, a second
    // file of one name under the next free number. False (logged) when the
    // archive could not be made.
    bool writeZipArchive(const Path& target);
    // Adds the file under archiveDirectory/entryName and flushes the writer;
    // the name joins `namesAdded` on success (a failure is logged).
    static bool addFileToArchive(OX_FileArchive::Writer& writer, const std::string& archiveDirectory,
                                 const std::string& entryName, const std::string& source,
                                 std::vector<std::string>& namesAdded);

    int32_t getDepth() const { return depth; }
    bool isExpanded() const { return expanded; }
    PresetFolder* getParent() const { return parent; }
    size_t childCount() const { return children.size(); }
    PresetFolder* childAt(size_t index) const { return index < children.size() ? children[index].get() : nullptr; }
    bool isOnScreen() const { return onScreen; }
    void setOnScreen(bool shown) { onScreen = shown; }
    bool isCountDirty() const { return countDirty; }
    void setDraggable(bool allow) { draggable = allow; }

protected:
    // Shared by the overrides that set the path without the base's recursion.
    void setPathAndDepthFromParent();

    std::string name;
    int32_t depth = 0;
    bool expanded = false;
    PresetFolder* parent = nullptr;
    std::vector<std::unique_ptr<PresetFolder>> children;
    std::string dbPath;
    bool onScreen = false;
    bool countDirty = true;
    bool draggable = true;
    bool hidden = false;
    OX_Graphic* icon = nullptr;  // not owned; cache of the subclasses that keep theirs
};

// A folder that shows a count after its name: "Leads (12)", or "Leads (*)"
// until its first count. A later event that may change the number leaves the
// last count shown while the new one is pending: the tree repaints only the
// rows whose number changes, not every counting row twice (once to "(*)",
// once back) after each save.
class PresetFolderWithCountInName : public PresetFolder {
public:
    using PresetFolder::PresetFolder;

    std::string getDisplayName() override;
    void updateCount() override;
    bool hasShownCount() const override { return counted; }
    // True when the last count was not 0, else when a child has content.
    bool hasContent() override;
    int32_t getCount() const { return count; }

protected:
    // An event may have changed the count: counted again when next shown.
    void markCountPending();

    std::string displayName;
    int32_t count = 0;
    bool counted = false;  // a count has been taken: it is shown while the next is pending
};

// The top of a list's tree: named "/", database path "/", expanded, depth 0.
class PresetRootFolder : public PresetFolder {
public:
    explicit PresetRootFolder(ModulePresetList* list);
    bool isRoot() const override { return true; }
    ModulePresetList* getPresetList() const override { return presetList; }
    bool canBeDisplayRoot() const override { return true; }
    std::string getTypeName() const override { return {}; }
    void updatePathAndDepth() override {}

private:
    ModulePresetList* presetList;
};

// A grouping folder with an optional icon.
class PresetVirtualFolder : public PresetFolder {
public:
    explicit PresetVirtualFolder(std::string name, std::optional<std::string> iconName = std::nullopt);
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    std::string getTypeName() const override { return {}; }

private:
    std::optional<std::string> iconName;
};
