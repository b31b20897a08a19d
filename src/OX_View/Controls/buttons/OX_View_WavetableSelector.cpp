/*
 * Shows the chosen wavetable on two lines and lets the user change it by menu or by step buttons.
 * One tree of the wavetable folders serves the whole process, while each control remembers its
 * selection as a path text, because a rebuild frees the nodes. Menu choices and steps both end in
 * selectWavetableFile, which sends a record to the file port; setParameterValue takes records
 * coming back and derives the path text from them. The timer watches the status port and rereads
 * the record once loading is complete. Everything that touches the tree belongs on the main
 * thread.
 */
#include "OX_View/Controls/buttons/OX_View_WavetableSelector.h"

#include <cstring>
#include <memory>
#include <vector>

#include <boost/filesystem.hpp>

#include "OX_View/Controls/value/OX_ControlFace.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/script/OX_MenuEntries.h"
#include "OrvexFrame/std/OX_STD.h"

namespace wavetable_fs = boost::filesystem;

const char OX_View_WavetableSelector::kTypeName[] = "WavetableSelector On-Off";

namespace {

const int32_t kWavetableSelectorRecordKinds[] = {4};
const int32_t kStatusKinds[] = {3};
const OX_PortType kWavetableSelectorPorts[] = {
    {0, "Wavetable File", 1, kWavetableSelectorRecordKinds},
    {1, "Wavetable Status", 1, kStatusKinds},
};
const int32_t kWavetableSelectorFloatKinds[] = {1};
const OX_PortType kWavetableSelectorListeners[] = {
    {0, "Prev Folder", 1, kWavetableSelectorFloatKinds},
    {1, "Next Folder", 1, kWavetableSelectorFloatKinds},
    {2, "Prev Table", 1, kWavetableSelectorFloatKinds},
    {3, "Next Table", 1, kWavetableSelectorFloatKinds},
};
const OX_String32 kWavetableSelectorColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const OX_String32 kWavetableSelectorGraphics[] = {"WavetableSelectorBackground", "WavetableSelectorArrowPrevOff",
                                 "WavetableSelectorArrowPrevOn", "WavetableSelectorArrowNextOff",
                                 "WavetableSelectorArrowNextOn"};

constexpr int32_t kTreeItemId = 5;  // the id the wave tree's menu builders give their rows
constexpr size_t kLineBytes = 128;
constexpr size_t kFolderNameBytes = 131;

// The process's tree and menu mode (main thread only).
std::unique_ptr<WaveTableTree> gTree;
// Set by a build that finds too many folders or files, and cleared by resetWaveTableTree alone; a
// later, smaller build leaves it set.
bool gLargeTreeMode = false;

// The first `maxBytes` bytes of the text, not splitting a character.
std::string cutUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[cut] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so it moves back: "aé" has three bytes, and a limit of 2 gives "a".
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

// Drops the last UTF-8 character.
void dropLastCharacter(std::string& text) {
    // Without this return, size() - 1 would wrap round on an empty text.
    if (text.empty()) return;
    size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

// The product's wavetable folders that exist: the user's own (sound sets
// install theirs there) before the machine's.
std::vector<wavetable_fs::path> productFolders(OX_ViewMan* viewMan) {
    const OX_ProcessDescription* d = viewMan ? viewMan->getProcessDescription() : nullptr;
    if (!d) return {};
    // The length is bounded by the array, so a name that fills its field without a terminating
    // zero is still read correctly.
    const std::string maker(d->makerName, strnlen(d->makerName, sizeof d->makerName));
    const std::string product(d->productName, strnlen(d->productName, sizeof d->productName));
    std::vector<wavetable_fs::path> folders;
    // The order matters: wavetableFolder returns the first entry, and findWavetableFile receives
    // the list in this order.
    for (const int domain : {OX_FolderDomain::User, OX_FolderDomain::Local}) {
        const OX_OptionalPath folder =
            SFindDirectory(OX_FolderKind::Wavetables, domain, maker, product, product, OX_FolderCreate::ExistingOnly);
        if (folder) folders.push_back(*folder);
    }
    return folders;
}

// Where the file or folder a full path of the tree names really is: the
// tree names everything below its first folder.
wavetable_fs::path onDisk(OX_ViewMan* viewMan, const std::string& fullPath) {
    if (!gTree || fullPath.empty()) return wavetable_fs::path(fullPath);
    const wavetable_fs::path relative = wavetable_fs::path(fullPath).lexically_relative(gTree->name);
    // An empty result or a leading ".." means the path does not lie below the tree's root, so it
    // is used as it stands. The empty test comes first because an empty path has no first element
    // to read.
    if (relative.empty() || *relative.begin() == "..") return wavetable_fs::path(fullPath);
    const std::string found = findWavetableFile(productFolders(viewMan), relative.string());
    // When the search finds nothing the tree's path is returned, so updateDisplayTexts still has a
    // file name to show.
    return wavetable_fs::path(found.empty() ? fullPath : found);
}

// The neighbours of the current node among the tree's files, in pre-order.
struct StepTargets {
    WaveTableTree* first = nullptr;
    WaveTableTree* last = nullptr;
    WaveTableTree* nextFile = nullptr;
    WaveTableTree* nextInOtherFolder = nullptr;
    WaveTableTree* previousFile = nullptr;
    WaveTableTree* previousInOtherFolder = nullptr;
};

// One walk gathers all step targets. With files A/1, A/2, B/1, B/2, C/1 and B/2 current, the next
// table and next folder are both C/1, the previous table is B/1 and the previous folder gives A/2,
// the last file before B rather than the folder's first.
StepTargets collectStepTargets(WaveTableTree* root, WaveTableTree* current) {
    StepTargets t;
    // With nothing current (the root) every file counts as after it.
    bool passed = current == root;
    WaveTableTree* currentParent = current ? current->parentNode() : nullptr;
    std::vector<WaveTableTree*> pending{root};
    while (!pending.empty()) {
        WaveTableTree* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        // The sibling is pushed before the child so that the child is popped first, which yields
        // pre-order. Null links are pushed as well and dropped when popped.
        pending.push_back(node->nextNode());
        pending.push_back(node->firstChildNode());
        // The current node is left out of every target, first and last included. If it is the sole
        // file, all targets stay null and stepWavetable has nowhere to go.
        if (node == current) {
            passed = true;
            continue;
        }
        if (node->isFolder || node == root) continue;
        if (!t.first) t.first = node;
        t.last = node;
        const bool otherFolder = node->parentNode() != currentParent;
        if (passed) {
            if (!t.nextFile) t.nextFile = node;
            // After the current node the first match is kept, while before it each match
            // overwrites the last, so both ends hold the nearest neighbour.
            if (otherFolder && !t.nextInOtherFolder) t.nextInOtherFolder = node;
        } else {
            t.previousFile = node;
            if (otherFolder) t.previousInOtherFolder = node;
        }
    }
    return t;
}

}  // namespace

OX_View_WavetableSelector::OX_View_WavetableSelector(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_FontControl(owner, rect), currentRecord(WavetableFileRecord::empty()),
      formulaRecord(WavetableFileRecord::empty()) {
    makeDefaultName(kTypeName);
    factory = &OX_View_WavetableSelector::create;
    initControl(0, 2, kWavetableSelectorPorts, 4, kWavetableSelectorListeners, 5, kWavetableSelectorColours, 5, kWavetableSelectorGraphics, true);
    WavetableFileRecord::make("sin(pi*2*phase)", 0, WavetableFileRecord::kFormula, formulaRecord);
}

// Stops the timer before the members it uses are destroyed.
OX_View_WavetableSelector::~OX_View_WavetableSelector() { setWantsTimer(false); }

OX_ViewControl* OX_View_WavetableSelector::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_WavetableSelector(owner, rect);
}

// ---------------------------------------------------------------------------
// The process-wide tree

WaveTableTree* OX_View_WavetableSelector::buildWaveTableTree(OX_ViewMan* viewMan, bool rebuild) {
    // A rebuild destroys the old tree, and every node pointer taken from it dangles afterwards.
    // Callers must look their nodes up again by path.
    if (gTree && !rebuild) return gTree.get();
    gTree = std::make_unique<WaveTableTree>();
    const std::vector<wavetable_fs::path> sources = productFolders(viewMan);
    // Without any folder the new tree stays empty but is still returned, so callers get a root in
    // either case.
    if (!sources.empty()) {
        int32_t folders = 0, files = 0;
        scanWavetableFolders(gTree.get(), sources, &folders, &files);
        // Once large, the menus stay short for the rest of the process.
        if (folders > kLargeFolders || files > kLargeFiles) gLargeTreeMode = true;
    }
    return gTree.get();
}

WaveTableTree* OX_View_WavetableSelector::getWaveTableTree() { return gTree.get(); }
bool OX_View_WavetableSelector::isLargeTreeMode() { return gLargeTreeMode; }
void OX_View_WavetableSelector::resetWaveTableTree() {
    gTree.reset();
    gLargeTreeMode = false;
}

// The user's folder if it exists, else the machine's; empty when neither does.
std::string OX_View_WavetableSelector::wavetableFolder() {
    const std::vector<wavetable_fs::path> folders = productFolders(viewMan);
    return folders.empty() ? std::string() : folders.front().string();
}

// ---------------------------------------------------------------------------
// Values

intptr_t OX_View_WavetableSelector::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // A sound set was installed: new wavetables may be there.
    if (message == kMsgInstallCompleted) buildWaveTableTree(viewMan, true);
    return OX_FontControl::receive(sender, message, argument, data);
}

void OX_View_WavetableSelector::setParameterValue(int32_t port, const void* value) {
    // The status port is ignored here because timer polls it. For the file port, value must point
    // to a whole WavetableFileRecord, whose bytes are copied.
    if (port != kPortFile || !value) return;
    std::memcpy(&currentRecord, value, sizeof currentRecord);
    // The tree is needed even before any menu was opened: its root name is the first part of the
    // full path text.
    WaveTableTree* root = buildWaveTableTree(viewMan, false);
    // A formula names no file, so it has no place in the tree.
    if (currentRecord.kind == WavetableFileRecord::kFormula)
        fullPathText.clear();
    else
        fullPathText = (wavetable_fs::path(root->name) / currentRecord.pathText()).string();
    redraw();
}

bool OX_View_WavetableSelector::selectWavetableFile(const std::string& relativePath) {
    const std::string extension = wavetable_fs::path(relativePath).extension().string();
    // The match is exact, so mixed case such as ".Wav" is refused. A refusal returns before the
    // port is written and leaves the present wavetable in place.
    if (extension != ".wav" && extension != ".WAV" && extension != ".zkm" && extension != ".ZKM") return false;
    WavetableFileRecord record;
    if (!WavetableFileRecord::make(relativePath, WavetableFileRecord::kChosen, WavetableFileRecord::kFile, record)) {
        OX_STD::print("OX_View_WavetableSelector: path of %d bytes does not fit the record, not selected: %s",
                      static_cast<int32_t>(relativePath.size()), relativePath.c_str());
        return false;
    }
    ParameterValueSet(kPortFile, &record);
    return true;
}

void OX_View_WavetableSelector::listenerValueChanged(int32_t slot, const void* value) {
    const float v = value ? *static_cast<const float*>(value) : 0.0f;
    OX_STD::print("OX_View_WavetableSelector::listenerValueChanged %d %d", slot, static_cast<int32_t>(v));
    if (v == 0.0f) return;  // a button released
    // Registered before the step below writes a new record to the port, since the undo is meant to
    // lead back to the earlier wavetable.
    if (const OX_parameter* p = getParamInfo(kPortFile); p && viewMan)
        viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Wave Table", p, this));
    switch (slot) {
        case kPrevFolder:
            OX_STD::print("PREVIOUS FOLDER");
            stepWavetable(true, true);
            break;
        case kNextFolder:
            OX_STD::print("NEXT FOLDER");
            stepWavetable(true, false);
            break;
        case kPrevTable:
            OX_STD::print("PREVIOUS FILE");
            stepWavetable(false, true);
            break;
        case kNextTable:
            OX_STD::print("NEXT FILE");
            stepWavetable(false, false);
            break;
        default:
            break;
    }
    redraw();
}

void OX_View_WavetableSelector::stepWavetable(bool byFolder, bool previous) {
    WaveTableTree* root = buildWaveTableTree(viewMan, false);
    WaveTableTree* current = WaveTableTree::findByPath(root, fullPathText);
    // If the path is no longer in the tree, stepping starts at the root: forward goes to the first
    // file and back to the last.
    if (!current) current = root;
    const StepTargets t = collectStepTargets(root, current);
    WaveTableTree* target = nullptr;
    // Steps wrap round at both ends. When no other folder lies in the asked direction, the folder
    // step also falls back to the first or last file, which may be in the current folder.
    if (byFolder)
        target = previous ? (t.previousInOtherFolder ? t.previousInOtherFolder : t.last)
                          : (t.nextInOtherFolder ? t.nextInOtherFolder : t.first);
    else
        target = previous ? (t.previousFile ? t.previousFile : t.last) : (t.nextFile ? t.nextFile : t.first);
    if (!target) return;
    // Set before the selection, which may be refused. If the path does not fit the record, the
    // next press still steps on from this file instead of finding it again.
    fullPathText = WaveTableTree::fullPath(target);
    selectWavetableFile(WaveTableTree::relativePath(target));
}

void OX_View_WavetableSelector::timer() {
    if (!getParamInfo(kPortStatus) || !isShown(true)) return;
    const auto* value = static_cast<const float*>(getPortValue(kPortStatus));
    // An unchanged status ends the tick here, so the log line and the redraw happen just when the
    // progress moves.
    if (!value || *value == lastProgress) return;
    lastProgress = *value;
    OX_STD::print("OX_View_WavetableSelector progress %f", static_cast<double>(lastProgress));
    // Loaded: the texts follow the engine's own final record.
    if (lastProgress == 1.0f) {
        if (const void* record = getPortValue(kPortFile)) setParameterValue(kPortFile, record);
    }
    redraw();
}

// False when the bound file parameter is hidden; an unbound port gives true.
bool OX_View_WavetableSelector::wantsMouseMoved() {
    const OX_parameter* p = getParamInfo(kPortFile);
    return !(p && p->isHidden());
}

void OX_View_WavetableSelector::setShown(bool show, int32_t layerMask, bool withSiblings) {
    const bool before = isShown(false);
    OX_FontControl::setShown(show, layerMask, withSiblings);
    // A folder picked for browsing is forgotten when the control appears or disappears, so the
    // upper line and the file menu go back to the current wavetable's folder.
    if (before != isShown(false) && folderChosen) folderChosen = false;
}

// ---------------------------------------------------------------------------
// The menu

bool OX_View_WavetableSelector::mouseDown(const vec2* point, uint32_t) {
    if (!viewMan) return false;
    WaveTableTree* root = buildWaveTableTree(viewMan, false);
    WaveTableTree* current = WaveTableTree::findByPath(root, fullPathText);
    if (!current) OX_STD::print("current == nullptr");
    // A missing current node does not stop the menu, it just leaves no row to mark. A current node
    // without a parent that is not a folder does stop it.
    if (!root || (current && !current->parentNode() && !current->isFolder)) {
        OX_STD::print("current still == nullptr");
        return false;
    }
    // The loop below skips levels that offer no choice: if the root holds just one folder, which
    // holds A and B, the menu opens with A and B. The descent can also end on a single file
    // without children.
    WaveTableTree* start = root;
    while (start->firstChildNode() && !start->firstChildNode()->nextNode()) start = start->firstChildNode();
    OX_MenuEntries entries;
    // A small tree goes into one nested menu. A large one is split by where the click lands: the
    // upper half lists folders and the lower half the files of one folder. A null point counts as
    // the lower half.
    if (!gLargeTreeMode) {
        if (start->firstChildNode())
            appendWavetableMenu(start->firstChildNode(), OX_MenuEntries::kTopMenu, entries, current, true);
        else
            appendWavetableMenu(start, OX_MenuEntries::kTopMenu, entries, current, false);
    } else if (point && point->y < bounds.y + bounds.h / 2) {
        appendFolderMenu(start, OX_MenuEntries::kTopMenu, entries, current, true);
    } else {
        // The folder picked in the upper half comes first, then the current file's folder, then
        // start. It is looked up by path because a refresh may have replaced the nodes, or the
        // folder may be gone.
        WaveTableTree* folder = folderChosen ? WaveTableTree::findByPath(root, chosenFolderPath)
                                             : (current ? current->parentNode() : nullptr);
        if (!folder) folder = start;
        if (folder->firstChildNode())
            appendFileMenu(folder->firstChildNode(), OX_MenuEntries::kTopMenu, entries, current, true);
    }
    viewMan->beginMenu(this, point ? *point : vec2{}, kMenuTag);
    // The builders' menu numbers become the view manager's, in order.
    std::vector<int32_t> menus(static_cast<size_t>(entries.subMenuCount) + 1, 0);
    for (const OX_MenuEntries::Entry& e : entries.entries) {
        // A parent number that is negative or out of range goes to menu 0, the top one. So does a
        // parent whose submenu has not been made yet, which is why a submenu's entry has to come
        // before its rows.
        const int32_t parent = e.parentMenu >= 0 && static_cast<size_t>(e.parentMenu) < menus.size()
                                   ? menus[static_cast<size_t>(e.parentMenu)]
                                   : 0;
        if (e.subMenu >= 0) {
            const int32_t made = viewMan->addSubMenu(parent, e.title.c_str(), nullptr, true);
            if (static_cast<size_t>(e.subMenu) < menus.size()) menus[static_cast<size_t>(e.subMenu)] = made;
        } else {
            // userData carries the row's tree node to handleMenuItem, so the tree must not be
            // rebuilt between here and the choice.
            viewMan->addMenuItem(parent, e.itemId, e.title.c_str(), nullptr, e.flags | 0x100000, e.userData);
        }
    }
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    viewMan->addMenuItem(0, kCmdRefresh, "Refresh Wavetables", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, kCmdReveal, "Show in File Manager", nullptr, 0, nullptr);
    // A formula counts as loaded here, so it can be unloaded as well.
    if (currentRecord.kind != WavetableFileRecord::kNothingLoaded)
        viewMan->addMenuItem(0, kCmdUnload, "Unload Current", nullptr, 0, nullptr);
    viewMan->popupItemMenu();
    return true;
}

void OX_View_WavetableSelector::selectNode(WaveTableTree* node) {
    // Picking a file ends the folder browsing, and the upper line shows the record's status again.
    folderChosen = false;
    fullPathText = WaveTableTree::fullPath(node);
    const std::string relative = WaveTableTree::relativePath(node);
    OX_STD::print("before pathChanged() %s", fullPathText.c_str());
    OX_STD::print("relative File %s", relative.c_str());
    selectWavetableFile(relative);
    redraw();
}

bool OX_View_WavetableSelector::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (tag != kMenuTag) return OX_FontControl::handleMenuItem(point, tag, index, entryData);
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // A null entry or an index of 0 or less counts as handled and changes nothing.
    if (!entry || index <= 0) return true;
    switch (entry->id) {
        case kCmdRefresh:
            // Frees every node, including those the menu rows point to, so this case must return
            // without touching entry->userData. The selection survives because it is kept as a
            // path.
            buildWaveTableTree(viewMan, true);
            return true;
        case kCmdReveal: {
            // The path is resolved on disk first, since the tree's own path starts with its root
            // name. The error_code form makes a folder that cannot be read a plain no instead of
            // an exception.
            const wavetable_fs::path folder = onDisk(viewMan, fullPathText).parent_path();
            boost::system::error_code ec;
            if (!folder.empty() && wavetable_fs::is_directory(folder, ec)) OX_FilesystemSupport::revealSelecting(folder);
            return true;
        }
        case kCmdUnload: {
            WavetableFileRecord none;
            WavetableFileRecord::make("", 0, WavetableFileRecord::kNothingLoaded, none);
            // The local record and path are cleared directly as well as through the port, so the
            // redraw shows the unloaded texts without waiting for the record to come back.
            currentRecord = none;
            fullPathText.clear();
            ParameterValueSet(kPortFile, &none);
            redraw();
            return true;
        }
        case kTreeItemId:
            break;
        default:
            return OX_FontControl::handleMenuItem(point, tag, index, entryData);
    }
    auto* node = static_cast<WaveTableTree*>(entry->userData);
    if (!node) return true;
    if (!node->isFolder) {
        selectNode(node);
    } else if (gLargeTreeMode) {
        // Picking a folder loads nothing. Its path is kept for the next click on the lower half,
        // and its name, cut to 130 bytes, replaces the status on the upper line.
        chosenFolderPath = WaveTableTree::fullPath(node);
        chosenFolderName = cutUtf8(node->getName(), kFolderNameBytes - 1);
        folderChosen = true;
        redraw();
    } else {
        OX_STD::print("user chose wavtebale directory... why?");
    }
    return true;
}

bool OX_View_WavetableSelector::performEditMenu(const vec2* point, bool ownMenu) {
    if (!viewMan) return false;
    // With ownMenu this call opens and pops up the menu itself; otherwise it adds the base entries
    // to a menu the caller runs and returns true.
    if (ownMenu) {
        beginEditMenu(point);
    }
    OX_FontControl::performEditMenu(point, false);
    if (ownMenu) return viewMan->popupItemMenu() != 0;
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_WavetableSelector::updateDisplayTexts() {
    if (currentRecord.kind == WavetableFileRecord::kFormula) {
        // The dots are added even when nothing was cut: "sin(pi*2*phase)" has 15 bytes and is
        // shown whole, followed by "...".
        nameLine = cutUtf8(currentRecord.pathText(), 20) + "...";
        statusLine = "<formula>";
        return;
    }
    if (currentRecord.kind == WavetableFileRecord::kNothingLoaded) {
        nameLine = "Browse Wavetables";
        // The status line is drawn above the name, so the two read as one sentence from top to
        // bottom.
        statusLine = "Click here to";
        return;
    }
    // The length is tested first, so folders are looked up here just for very short paths. The
    // substitute is stored in fullPathText itself, which the menu and the steps also read, until
    // the next record or selection replaces it.
    if (fullPathText.size() <= 4 && wavetableFolder().empty()) fullPathText = "Factory";
    const wavetable_fs::path full = onDisk(viewMan, fullPathText);
    nameLine = cutUtf8(full.filename().string(), kLineBytes - 1);
    boost::system::error_code ec;
    switch (currentRecord.status) {
        case WavetableFileRecord::kNotFound:
            statusLine = "File Not Found";
            break;
        case WavetableFileRecord::kInPresetFolder:
            statusLine = "Preset Directory";
            break;
        case WavetableFileRecord::kEmbedded:
            statusLine = "Embedded in Preset";
            break;
        default:
            // For the remaining statuses the disk decides: an existing file shows the name of its
            // folder. The ec overload keeps a failed check from throwing while drawing.
            statusLine = wavetable_fs::is_regular_file(full, ec) ? cutUtf8(full.parent_path().filename().string(), kLineBytes - 1)
                                                       : "<empty>";
            break;
    }
}

void OX_View_WavetableSelector::draw(OX_Context* context) {
    if (!context) return;
    if (font) context->setFont(font);
    context->setFontSize(fontSize);
    drawControlFace(*this, context, 0, 0, 1);
    OX_Colour* text = getColour(2);
    // Without a text colour the face is drawn alone and the two texts are not refreshed.
    if (!text) return;
    context->setColour(text);
    OX_Rect line{bounds.x, bounds.y + vOffset, bounds.w, bounds.h / 2};
    updateDisplayTexts();
    // The scale is applied to the room because the loop below compares it with getTextWidth's
    // result.
    const float room = line.w * context->getScale();
    // Each text is a copy, so trimming it to the room leaves the member whole for a wider or
    // differently scaled draw. The folder or status fills the upper half, matching the half that
    // opens the folder menu in large mode.
    for (std::string shown : {folderChosen ? chosenFolderName : statusLine, nameLine}) {
        while (!shown.empty() && context->getTextWidth(shown) > room) dropLastCharacter(shown);
        context->drawText(shown.c_str(), line, alignment, vAlignment);
        line.y += line.h;
    }
}
