/*
 * Implements a tree of folders in which a parent owns its children and each child points back to
 * it. Attaching a folder below a root fills in path and depth for its whole subtree; walking,
 * searching and counting then follow the child and parent links. Many base methods give a neutral
 * default for derived folders to override. One derived class adds a cached label with a preset
 * count, another serves as the root.
 */
#include "presets/OX_PresetFolder.h"

#include <cassert>

#include "guihost/OX_Menu.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetsLog.h"

PresetFolder::PresetFolder(std::string folderName) : name(std::move(folderName)) {}

PresetFolder::~PresetFolder() { removeAllChildren(); }

OX_DragDrop::DropStatus PresetFolder::checkDrop(OX_DragDrop::Session*) { return OX_DragDrop::DropStatus{}; }

std::vector<std::string> PresetFolder::handleDrop(OX_DragDrop::Session*) { return {}; }


int PresetFolder::getDragOperations(int) { return 52; }

std::string PresetFolder::getRemoveLabel() { return {}; }

void PresetFolder::removePresets(const std::vector<PresetListItem*>&) {}

void PresetFolder::dumpTree() {
    dump();
    for (auto& child : children) child->dumpTree();
}

void PresetFolder::dump() { OX_PresetsLog::printf("%d - %s", depth, name.c_str()); }

void PresetFolder::setExpanded(bool expand) { expanded = expand; }

void PresetFolder::setHidden(bool hide) { hidden = hide; }

// Expansion matters only for the ancestors below the root: the folder's own state and the root's
// are ignored. Being hidden counts for the folder itself and each ancestor, root included.
bool PresetFolder::isDisplayed() const {
    for (const PresetFolder* p = parent; p && !p->isRoot(); p = p->parent)
        if (!p->expanded) return false;
    for (const PresetFolder* f = this; f; f = f->parent)
        if (f->isHidden()) return false;
    return true;
}

const std::string& PresetFolder::getName() const { return name; }

bool PresetFolder::isRoot() const { return false; }

std::string PresetFolder::getDisplayName() { return name; }

OX_Graphic* PresetFolder::getIcon(OX_PresetListHost*, bool) { return nullptr; }

bool PresetFolder::canRename() const { return false; }
bool PresetFolder::canModify() const { return false; }
bool PresetFolder::isReserved() const { return false; }
bool PresetFolder::canCreateSubfolder() const { return false; }
bool PresetFolder::canMoveToTrash() const { return false; }

std::string PresetFolder::getRecycleLabel() {
    static const std::string kLabel = "Move to Trash";
    const ModulePresetList* list = getPresetList();
    OX_PresetListHost* host = list ? list->getHost() : nullptr;
    return host ? host->translate(kLabel) : kLabel;
}

const std::string& PresetFolder::getDBPath() const { return dbPath; }

std::vector<PresetFolder*> PresetFolder::getChildFolders() const {
    std::vector<PresetFolder*> result;
    result.reserve(children.size());
    for (const auto& child : children) result.push_back(child.get());
    return result;
}

// Path and depth are computed only when a root can be reached. A subtree built detached keeps its
// old values until its top folder is attached, and updatePathAndDepth then covers all of it.
void PresetFolder::setParent(PresetFolder* newParent) {
    parent = newParent;
    for (const PresetFolder* f = this; f; f = f->parent) {
        if (f->isRoot()) {
            updatePathAndDepth();
            return;
        }
    }
}

// Steps through the tree parent before children. A folder with nothing to descend into yields its
// next sibling; a last sibling climbs until an ancestor has a following one, and null marks the
// end. The climb can leave the subtree where a walk began, so a caller that wants one subtree must
// check for that.
PresetFolder* PresetFolder::next(bool ignoreExpansion) {
    if (!children.empty() && (expanded || ignoreExpansion)) return children.front().get();
    for (const PresetFolder* current = this; current->parent; current = current->parent) {
        const auto& siblings = current->parent->children;
        for (size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i].get() == current) return siblings[i + 1].get();
    }
    return nullptr;
}

// The reverse of next(). When the sibling before this one is expanded, the answer is its last
// visible descendant, not the sibling itself. The root is never returned: its first child gives
// null.
PresetFolder* PresetFolder::previous(bool ignoreExpansion) {
    assert(parent && "previous() of a folder without parent");
    if (!parent) return nullptr;
    const auto& siblings = parent->children;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() != this) continue;
        if (i == 0) return parent->isRoot() ? nullptr : parent;
        PresetFolder* s = siblings[i - 1].get();
        while (!s->children.empty() && (ignoreExpansion || s->expanded)) s = s->children.back().get();
        return s;
    }
    return nullptr;
}

PresetFolder* PresetFolder::firstChild() {
    assert(!children.empty() && "firstChild() of a folder without children");
    return children.empty() ? nullptr : children.front().get();
}

PresetFolder* PresetFolder::lastChild() {
    assert(!children.empty() && "lastChild() of a folder without children");
    return children.empty() ? nullptr : children.back().get();
}

// For a folder at depth 3 and atDepth 1 this climbs two parents. A folder already at or above that
// depth is returned itself, so the result is never null. It relies on stored depths, which are set
// when a folder is attached below a root.
PresetFolder* PresetFolder::ancestorAtDepth(int atDepth) {
    PresetFolder* f = this;
    while (f->depth > atDepth && f->parent) f = f->parent;
    return f;
}

PresetFolder* PresetFolder::find(const char* folderName, bool fileFoldersOnly) const {
    const std::string wanted = folderName ? folderName : "";
    return findIf([&](const PresetFolder* f) {
        return f->getName() == wanted && (!fileFoldersOnly || dynamic_cast<const PresetFileFolder*>(f));
    });
}

PresetFolder* PresetFolder::findDBPathInPresets(const Path& path, bool fileFoldersOnly) const {
    return findIf([&](const PresetFolder* f) {
        return Path(f->getDBPath()) == path && (!fileFoldersOnly || dynamic_cast<const PresetFileFolder*>(f));
    });
}

PresetFolder* PresetFolder::findFSPathInPresets(const Path& path) const {
    return findIf([&](const PresetFolder* f) {
        const auto* file = dynamic_cast<const PresetFileFolder*>(f);
        return file && file->getDirectory() == path;
    });
}

// Expansion is tested for each child, not for this folder. With two children, one holding three
// leaves, the result is 5 when that child is expanded or all is set, and 2 when it is collapsed.
// Hidden folders are counted too.
unsigned PresetFolder::countDescendants(bool all) const {
    unsigned n = 0;
    for (const auto& child : children) n += 1 + (all || child->expanded ? child->countDescendants(all) : 0);
    return n;
}

int32_t PresetFolder::countPresets() { return 0; }

std::vector<PresetListItem> PresetFolder::getPresets() { return {}; }

bool PresetFolder::takePresetRow(std::vector<PresetListItem>&, int64_t) { return false; }

std::vector<std::string> PresetFolder::getPresetFilePaths() {
    std::vector<std::string> paths;
    for (const PresetListItem& row : getPresets()) paths.push_back(row.getFilePath());
    return paths;
}

bool PresetFolder::hasPresets() { return !getPresets().empty(); }

void PresetFolder::setPathAndDepthFromParent() {
    setDBPath(computeDBPath());
    depth = parent ? parent->depth + 1 : 0;
}

// The folder comes before its children because each child's depth is taken from its parent's
// stored depth.
void PresetFolder::updatePathAndDepth() {
    setPathAndDepthFromParent();
    for (auto& child : children) child->updatePathAndDepth();
}

// Passes the question up the parent links; a folder whose chain ends without a list gets null, so
// callers have to test for it.
ModulePresetList* PresetFolder::getPresetList() const { return parent ? parent->getPresetList() : nullptr; }

bool PresetFolder::hasContent() {
    for (auto& child : children)
        if (child->hasContent()) return true;
    return false;
}

void PresetFolder::rename(OX_PresetListHost*, const std::string&) {}

void PresetFolder::addRecycleMenuItem(OX_Menu::Menu* menu, vecT<float>*, unsigned) {
    if (!menu) return;
    if (OX_Menu::Action* action = menu->addAction("Move to Trash", false, nullptr, [] {})) action->setEnabled(false);
}

bool PresetFolder::addFolderMenuItems(OX_Menu::Menu*, vecT<float>*, unsigned) { return false; }

const std::vector<std::string>& PresetFolder::getMenuEntries() const {
    static const std::vector<std::string> kNone;
    return kNone;
}

void PresetFolder::performMenuEntry(const std::string&, const std::vector<std::string>&) {}

bool PresetFolder::isSelectable() const { return true; }

bool PresetFolder::canBeDisplayRoot() const { return false; }

const std::string& PresetFolder::getFileName() const { return getName(); }

std::optional<int64_t> PresetFolder::getTagID() const { return std::nullopt; }

void PresetFolder::updateCount() { countDirty = false; }

bool PresetFolder::isDraggable(int) const { return draggable; }

std::optional<std::string> PresetFolder::getTextInputAction() const { return std::nullopt; }

std::vector<std::string> PresetFolder::getDroppedPaths() const { return {}; }

bool PresetFolder::isHidden() const { return hidden; }

const std::string& PresetFolder::getBaseDisplayName() const { return getName(); }

void PresetFolder::setDBPath(const std::string& path) { dbPath = path; }

// Takes ownership and returns a borrowed pointer that stays valid until the child is removed. A
// null child adds nothing and returns null.
PresetFolder* PresetFolder::addChild(std::unique_ptr<PresetFolder> child) {
    if (!child) return nullptr;
    PresetFolder* raw = child.get();
    raw->setParent(this);
    children.push_back(std::move(child));
    return raw;
}

void PresetFolder::removeChild(PresetFolder* child) {
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (it->get() != child) continue;
        // Detach first so the folder's destruction sees no half-removed parent.
        std::unique_ptr<PresetFolder> gone = std::move(*it);
        children.erase(it);
        return;
    }
}

void PresetFolder::removeAllChildren() {
    while (!children.empty()) {
        std::unique_ptr<PresetFolder> last = std::move(children.back());
        children.pop_back();
    }
}

// Tests the direct children before going deeper, so a match among them wins over one inside an
// earlier sibling. Below that, the first branch with a match wins, even if a later branch has one
// nearer the top.
PresetFolder* PresetFolder::findIf(const std::function<bool(const PresetFolder*)>& predicate) const {
    for (const auto& child : children)
        if (predicate(child.get())) return child.get();
    for (const auto& child : children)
        if (PresetFolder* found = child->findIf(predicate)) return found;
    return nullptr;
}

// Visits a folder before its descendants, siblings last to first. The children are read after
// visit returns, so visit may change the visited folder's children, but it must not destroy that
// folder or others still on the stack.
void PresetFolder::forEachInTree(const std::function<void(PresetFolder*)>& visit) {
    std::vector<PresetFolder*> stack{this};
    while (!stack.empty()) {
        PresetFolder* f = stack.back();
        stack.pop_back();
        visit(f);
        for (const auto& child : f->children) stack.push_back(child.get());
    }
}

// Built from the names along the parent chain, not from stored paths: "/", "User" and "Bank" give
// "/User/Bank". The branches keep a slash ending the parent path and one starting the name from
// doubling.
std::string PresetFolder::computeDBPath() const {
    const std::string parentPath = parent ? parent->computeDBPath() : std::string();
    if (parentPath.empty()) return name;
    if (parentPath.back() == '/') return parentPath + (!name.empty() && name.front() == '/' ? name.substr(1) : name);
    return parentPath + (!name.empty() && name.front() == '/' ? name : "/" + name);
}

void PresetFolder::expandAncestors() {
    for (PresetFolder* p = parent; p; p = p->parent)
        if (!p->isExpanded()) p->setExpanded(true);
}

bool PresetFolder::isSelfOrAncestorOf(const PresetFolder* other) const {
    for (const PresetFolder* f = other; f; f = f->parent)
        if (f == this) return true;
    return false;
}

bool PresetFolder::isHiddenInTree() const {
    for (const PresetFolder* f = this; f; f = f->parent)
        if (f->isHidden()) return true;
    return false;
}

OX_Graphic* PresetFolder::loadIcon(OX_PresetListHost* host, bool load, const std::string& iconName) const {
    if (!load || !host) return nullptr;
    for (const char* suffix : {".svg", ".SVG", ""})
        if (OX_Graphic* g = host->findGraphic(iconName + suffix)) return g;
    return nullptr;
}

// Builds the label once and keeps it until displayName is cleared: "Bank (*)" before the first
// count, "Bank (12)" after counting 12 presets.
std::string PresetFolderWithCountInName::getDisplayName() {
    if (displayName.empty())
        displayName = getBaseDisplayName() + (counted ? " (" + std::to_string(count) + ")" : std::string(" (*)"));
    return displayName;
}

void PresetFolderWithCountInName::updateCount() {
    countDirty = false;
    count = countPresets();
    counted = true;
    displayName.clear();
    getDisplayName();
}

bool PresetFolderWithCountInName::hasContent() { return count != 0 || PresetFolder::hasContent(); }

// Only flags the count as out of date: count and counted stay, so a label rebuilt meanwhile shows
// the previous number until updateCount() runs.
void PresetFolderWithCountInName::markCountPending() {
    displayName.clear();
    countDirty = true;
}

// The root is not attached to a parent, so its path is set here rather than through setParent. It
// starts expanded because next() otherwise enters its children only when told to ignore expansion.
PresetRootFolder::PresetRootFolder(ModulePresetList* list) : PresetFolder("/"), presetList(list) {
    setDBPath("/");
    expanded = true;
}

PresetVirtualFolder::PresetVirtualFolder(std::string folderName, std::optional<std::string> icon)
    : PresetFolder(std::move(folderName)), iconName(std::move(icon)) {}

OX_Graphic* PresetVirtualFolder::getIcon(OX_PresetListHost* host, bool load) {
    return loadIcon(host, load, iconName.value_or(std::string()));
}
