// The grid's mouse handling, selection, drops and the answers of the module
// selector and the groups bar.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "OX_View/Controls/grid/OX_GridClients.h"
#include "OX_View/Controls/grid/OX_View_Grid.h"
#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "clipboard/OX_ClipboardTypes.h"

using Coord = GridStructure::ModuleCoord;
using namespace OX_GridModel;

namespace {

// Separate bits, so that several keys can be held at once. In mouseDown Control opens menus,
// Command toggles a cell's selection, Shift extends a range, and Option alone leaves a press an
// ordinary one.
constexpr uint32_t kGridMouseShift = 1, kGridMouseControl = 2, kGridMouseOption = 4, kGridMouseCommand = 8;

std::string mouseCellName(const GridObject& cell) { return std::string(cell.name, strnlen(cell.name, sizeof cell.name)); }

// Truncated toward zero, then clamped into 0..count-1 (0 when nothing is in use).
int32_t clampIndex(float value, int32_t count) {
    // Converting a float that does not fit an integer is undefined, so NaN and infinity become 0
    // and the rest is limited first. With a count of 3, -0.4 gives 0 and 3.7 gives 2.
    if (!std::isfinite(value)) value = 0;
    const auto i = static_cast<int32_t>(std::clamp(value, -1.0e6f, 1.0e6f));
    return std::clamp(i, 0, std::max(count - 1, 0));
}

}  // namespace

// Finds the cell under a point by dividing by the distance from cell to cell, each cell owning
// half the gap around it. With width 80, gap 20 and margin 10, lane 0 starts at 20, so x = 130
// gives 1.1 and lane 1. Points outside land on the nearest edge cell, so a result does not prove
// that the point was inside.
Coord OX_View_Grid::hitTest(const vec2& p) {
    const float lanePitch = moduleWidth + distanceH;
    const float rowPitch = 2 * pinWidth + moduleHeight + distanceV;
    const float lane = lanePitch != 0 ? (p.x - (bounds.x + marginH + distanceH / 2)) / lanePitch : 0;
    const float row = rowPitch != 0 ? (p.y - (bounds.y + marginV + distanceV / 2)) / rowPitch : 0;
    return Coord{clampIndex(row, rows), clampIndex(lane, lanes)};
}

// Splits the full bounds evenly and ignores margins and gaps: at 400 wide with 4 lanes, an offset
// of 250 gives 2.5 and so lane 2. Near a border the result can differ from that of hitTest.
Coord OX_View_Grid::hitTestDoubleClick(const vec2& p) {
    const float lane = bounds.w != 0 ? (p.x - bounds.x) * static_cast<float>(lanes) / bounds.w : 0;
    const float row = bounds.h != 0 ? (p.y - bounds.y) * static_cast<float>(rows) / bounds.h : 0;
    return Coord{clampIndex(row, rows), clampIndex(lane, lanes)};
}

// With the origin unset, a later mouseUp neither moves nor toggles a cell; it only repaints.
void OX_View_Grid::clearDrag() {
    dragOrigin = Coord{};
    hover = Coord{};
}

OX_GridModuleRack* OX_View_Grid::rackInterface() const { return dynamic_cast<OX_GridModuleRack*>(moduleRack); }

// Makes the pressed module the only selected one. The selection has to change before the clients
// are updated, because one show mode lists just the selected modules.
void OX_View_Grid::refreshAfterPress(const Coord& at) {
    const std::string name = mouseCellName(cellAt(at));
    if (OX_GridModuleRack* rack = rackInterface()) rack->unitCommand(OX_GridModuleRack::kSelect, name.c_str());
    selectModule(name.c_str(), false);
    // The next Shift press takes its range from here.
    anchor = at;
    updateClients(at.column);
    highlightValid = false;
}

// Returns true when the press is taken and a drag or release may follow. The branches that open a
// menu, change the selection or deal with the selector drop the drag origin first.
bool OX_View_Grid::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    moved = false;
    // Nothing in use: no cell to address.
    if (lanes <= 0 || rows <= 0) return false;
    const Coord at = hitTest(*point);
    lastPoint = *point;
    // Where in the cell it was grabbed, measured from the cell's corner.
    const OX_Rect r = cellRect(at);
    grabOffset = vec2{point->x - r.x, point->y - r.y};
    const GridObject& cell = cellAt(at);
    // A secondary press opens the cell's menu (on/off among its actions)
    // and changes nothing itself: no drag follows, so no release toggles.
    if (lanes == 1 && (modifiers & kGridMouseControl)) {
        clearDrag();
        if (holdsModule(cell) && !(cell.flags & OX_Grid_Hidden)) showSlotMenu(at, point, modifiers);
        else showInstallModuleMenu(at, point, modifiers);
        clearDrag();
        return false;
    }
    if (lanes == 1) {
        dragOrigin = at;
        // An inactive or empty cell still takes the press and becomes the drag origin, but it
        // selects nothing.
        if (stateOf(cell) != CellState::Active) return true;
        refreshAfterPress(at);
        return true;
    }
    if (holdsModule(cell) && !(cell.flags & OX_Grid_Hidden)) {
        dragOrigin = at;
        if ((modifiers & kGridMouseControl) && lanes >= 2) {
            showSlotMenu(at, point, modifiers);
            clearDrag();
            return false;
        }
        redraw();
        // Any key but Option ends the press here; Command is tested first and wins over Shift when
        // both are held.
        if (modifiers & ~kGridMouseOption) {
            if (modifiers & kGridMouseCommand)
                toggleSelection(at);
            else if (modifiers & kGridMouseShift)
                selectRange(at);
            // The press is not taken, so no release follows: a drag origin
            // left set would keep drawing the dragged copy.
            clearDrag();
            return false;
        }
        // A module that is switched off can be dragged, but pressing it leaves the selection
        // alone.
        if (!(cellAt(at).flags & OX_Grid_Active)) return true;
        refreshAfterPress(at);
        return true;
    }
    // From here on the cell is empty or its module is hidden. Without a selector, or with Control
    // held, the plain menu of installable modules takes its place.
    if ((modifiers & kGridMouseControl) || !moduleSelector) {
        const bool result = showInstallModuleMenu(at, point, modifiers);
        clearDrag();
        return result;
    }
    if (moduleSelector->getMode() == OX_View_ModuleSelector::kDrag) {
        clearDrag();
        return false;
    }
    // A second press on the cell already waiting for a module cancels the install.
    if (installTarget == at) {
        installTarget = Coord{};
        moduleSelector->hideAnimated();
    } else {
        // The selector is opened only for the first target. If it is already waiting, a press on
        // another cell just moves the target.
        const bool wasSet = installTarget.isSet();
        installTarget = at;
        if (!wasSet) {
            moduleSelector->setMode(OX_View_ModuleSelector::kInstall);
            moduleSelector->showAnimated();
        }
    }
    redraw();
    clearDrag();
    return false;
}

void OX_View_Grid::mouseDrag(const vec2* point) {
    if (!point || lanes <= 0 || rows <= 0) return;
    lastPoint = *point;
    hover = hitTest(*point);
    // Set once and kept until the button is released: a drag that leaves its cell and comes back
    // no longer counts as a click, so mouseUp does not toggle the module.
    if (!(hover == dragOrigin)) moved = true;
    redraw();
}

void OX_View_Grid::mouseUp(const vec2* point) {
    if (point) lastPoint = *point;
    if (point && dragOrigin.isSet() && lanes > 0 && rows > 0) {
        const Coord release = hitTest(*point);
        const GridObject& origin = cellAt(dragOrigin);
        // A click toggles only cells flagged for it, and only if the pointer never left the cell.
        // This is decided before moveCell, because origin refers to the live cell, which the move
        // may change.
        if ((origin.flags & OX_Grid_ClickToggles) && release == dragOrigin && !moved) toggleActive(dragOrigin, true);
        moveCell(grid, lanes, dragOrigin, release);
        writeBack();
    }
    // Runs for every release, even one without a point or a drag origin, so no drag state is
    // carried into the next press.
    clearDrag();
    moved = false;
    redraw();
}

void OX_View_Grid::doubleClick(const vec2* point, uint32_t modifiers) {
    if (!point || lanes <= 0 || rows <= 0) return;
    lastPoint = *point;
    const Coord at = hitTestDoubleClick(*point);
    const GridObject& cell = cellAt(at);
    if (!holdsModule(cell) || (cell.flags & OX_Grid_Hidden)) return;
    toggleActive(at, (modifiers & kGridMouseCommand) != 0);
    writeBack();
}

// ---------------------------------------------------------------------------
// Selection

void OX_View_Grid::selectModule(const char* name, bool additive) {
    // Without multiselection an additive call replaces the selection like any other, so at most
    // one name is left.
    if (!additive || !multiselection) {
        // The old names are taken out before any message goes out, so a receiver that asks the
        // grid sees the selection already empty. A moved-from vector has no guaranteed content,
        // hence the clear.
        const std::vector<std::string> previous = std::move(selection);
        selection.clear();
        for (const std::string& n : previous) send(kSelectionMask, kMsgSelectByName, 0, const_cast<char*>(n.c_str()));
    }
    if (name) {
        // Duplicates are not checked here; callers that add to a selection look the name up first.
        selection.emplace_back(name);
        send(kSelectionMask, kMsgSelectByName, 1, const_cast<char*>(name));
    }
    redraw();
}

void OX_View_Grid::deselectModule(const char* name) {
    if (!name) return;
    auto it = std::find(selection.begin(), selection.end(), name);
    if (it == selection.end()) return;
    // The name is copied because erasing destroys the string, and the argument itself may point
    // into it.
    const std::string n = *it;
    selection.erase(it);
    send(kSelectionMask, kMsgSelectByName, 0, const_cast<char*>(n.c_str()));
    redraw();
}

void OX_View_Grid::toggleSelection(const Coord& at) {
    const GridObject& cell = cellAt(at);
    const std::string name = mouseCellName(cell);
    if (stateOf(cell) == CellState::Active) {
        if (std::find(selection.begin(), selection.end(), name) != selection.end()) {
            deselectModule(name.c_str());
        } else {
            selectModule(name.c_str(), true);
            // The anchor moves only when a cell is added; taking one out leaves the start of the
            // next range where it was.
            anchor = at;
        }
    }
    updateClients(at.column);
}

void OX_View_Grid::selectRange(const Coord& at) {
    if (!multiselection) return;
    // If nothing has been pressed yet the range starts at the top left cell.
    const Coord from = anchor.isSet() ? anchor : Coord{0, 0};
    // The anchor may lie on any side: from row 2, column 3 to row 0, column 1 covers rows 0 to 2
    // and columns 1 to 3. Active modules in it are added, and what was selected outside it stays.
    const int32_t r0 = std::min(from.row, at.row), r1 = std::max(from.row, at.row);
    const int32_t c0 = std::min(from.column, at.column), c1 = std::max(from.column, at.column);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            const GridObject& cell = cellAt(Coord{r, c});
            const std::string name = mouseCellName(cell);
            if (stateOf(cell) == CellState::Active &&
                std::find(selection.begin(), selection.end(), name) == selection.end())
                selectModule(name.c_str(), true);
        }
    anchor = at;
    updateClients(at.column);
}

void OX_View_Grid::highlightGroup(int32_t group, bool valid) {
    // The old selection and highlight go first, so without a groups view the call ends with
    // neither.
    selectModule(nullptr, false);
    highlightValid = false;
    if (!groupsView) return;
    highlightedGroup = group;
    highlightValid = valid;
    const auto& groups = groupsView->getGroups();
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (valid && group >= 0 && static_cast<size_t>(group) < groups.size())
        for (const std::string& name : groups[static_cast<size_t>(group)].elements) {
            // Names are added directly because selectModule, with multiselection off, would drop
            // the previous name for each new one and leave only the last of the group.
            selection.push_back(name);
            send(kSelectionMask, kMsgSelectByName, 1, const_cast<char*>(name.c_str()));
        }
    updateClients(currentLane);
    redraw();
}

// ---------------------------------------------------------------------------
// The selector's answer and drops

void OX_View_Grid::moduleSelectorDelegate_selectModule(int32_t moduleId) {
    // Only a selector opened for a single install closes after the pick; in drag mode it stays
    // open.
    if (moduleSelector && moduleSelector->getMode() == OX_View_ModuleSelector::kInstall) moduleSelector->hideAnimated();
    OX_View_Interface* vi = viewInterface();
    if (moduleId >= 0 && vi)
        if (const OX_ModuleTableEntry* module = vi->getModuleInfo(moduleId)) {
            // Installing moves a module that the grid already holds, so its present cell is looked
            // up by name; a negative index means there is none and nothing is installed.
            const int32_t from = findCellByName(grid, module->shortId);
            if (from >= 0) {
                installModule(installTarget.isSet() ? installTarget : Coord{0, 0}, from);
                writeBack();
            }
        }
    // Cleared whether or not something was installed, so the next pick cannot reuse an old target.
    installTarget = Coord{};
    redraw();
}

const OX_ModuleTableEntry* OX_View_Grid::findModule(const GridObject& cell) {
    OX_View_Interface* vi = viewInterface();
    if (!vi || !holdsModule(cell)) return nullptr;
    return vi->findModuleInfo(mouseCellName(cell).c_str());
}

// The one dragged module preset file, with the cell under the drop, its
// module and the module's preset list; empty when any of them is missing.
struct OX_View_Grid::DroppedFile {
    GridStructure::ModuleCoord target;
    const OX_ModuleTableEntry* module = nullptr;
    OX_PresetListAccess* presets = nullptr;
    std::string path;
};

std::optional<OX_View_Grid::DroppedFile> OX_View_Grid::findDroppedFile(OX_DragDrop::Session& session) {
    OX_Clipboard::Filter files;
    files.flavour = OX_Clipboard::FileFlavour;
    files.types = {OX_Clipboard::ModulePreset};
    const auto entries = session.clipboard().findEntries(files);
    // Exactly one preset file is accepted; a drag of several is refused as a whole.
    if (entries.size() != 1) return std::nullopt;
    DroppedFile dropped;
    dropped.target = hitTest(session.location());
    const GridObject& cell = cellAt(dropped.target);
    // A hidden module is not visible to the user, so its cell takes no preset.
    if (cell.flags & OX_Grid_Hidden) return std::nullopt;
    dropped.module = findModule(cell);
    OX_View_Interface* vi = viewInterface();
    if (!dropped.module || !vi) return std::nullopt;
    const std::string longName(dropped.module->longName,
                               strnlen(dropped.module->longName, sizeof dropped.module->longName));
    dropped.presets = dynamic_cast<OX_PresetListAccess*>(vi->getModulePresetList(longName));
    const std::optional<std::string> path = entries.front().first->getPath(entries.front().second->type);
    if (!dropped.presets || !path || path->empty()) return std::nullopt;
    dropped.path = *path;
    return dropped;
}

OX_DragDrop::DropStatus OX_View_Grid::validateDrop(OX_DragDrop::Session& session) {
    OX_DragDrop::DropStatus status;
    if (lanes <= 0 || rows <= 0) return status;
    // A module name on the clipboard takes precedence; only without one is the drag examined as a
    // preset file.
    const std::optional<std::string> module = session.clipboard().getText(OX_Clipboard::ShortModuleName);
    if (!module) {
        const std::optional<DroppedFile> file = findDroppedFile(session);
        if (!file) return status;
        // Also marks the cell for drawing while the drag hovers; dragExited takes the mark away
        // again.
        installTarget = file->target;
        status.chooseOperation(session, 1, true);
        status.validItemCount = 1;
        const std::string name = mouseCellName(cellAt(installTarget));
        // A preset of this very module replaces the module (fresh, in place)
        // before it loads; any other file only loads.
        if (file->presets->scanPresetFile(file->path) == 0)
            status.text = "Replace Module " + name + " with module";
        else
            status.text = "Load preset " + std::filesystem::path(file->path).stem().string();
        redraw();
        return status;
    }
    installTarget = hitTest(session.location());
    status.chooseOperation(session, 1, true);
    status.validItemCount = 1;
    const GridObject& target = cellAt(installTarget);
    // A hidden module counts as an empty cell here, so the text offers an install and not a
    // replacement.
    if (target.flags & OX_Grid_Hidden || !holdsModule(target)) {
        status.text = "Install Module {module}";
        status.argumentName = "module";
        status.argument = *module;
    } else {
        status.text = "Replace Module " + mouseCellName(target) + " with " + *module;
    }
    redraw();
    return status;
}

void OX_View_Grid::dragExited(OX_DragDrop::Session&) {
    installTarget = Coord{};
    redraw();
}

bool OX_View_Grid::performDrop(OX_DragDrop::Session& session) {
    if (lanes <= 0 || rows <= 0) return false;
    const std::optional<std::string> module = session.clipboard().getText(OX_Clipboard::ShortModuleName);
    OX_View_Interface* vi = viewInterface();
    if (!module) {
        // The file is looked up again from the session and not remembered from validateDrop, so
        // the drop acts on the cell under the final position.
        const std::optional<DroppedFile> file = findDroppedFile(session);
        if (!file) return false;
        installTarget = file->target;
        if (file->presets->scanPresetFile(file->path) == 0) {
            // Hidden, then installed again in its own place: it comes back
            // active with its main input in its own lane.
            GridObject& target = cellAt(installTarget);
            if (target.flags & OX_Grid_Active) target.flags = (target.flags & ~OX_Grid_Active) | OX_Grid_Hidden;
            moduleSelectorDelegate_selectModule(file->module->objectId);
        }
        // Loading comes after the module has been put back, so the preset goes to the fresh
        // module.
        const bool loaded = file->presets->loadPresetFile(file->path);
        redraw();
        return loaded;
    }
    const OX_ModuleTableEntry* entry = vi ? vi->findModuleInfo(module->c_str()) : nullptr;
    if (!entry) return false;
    // Normally validateDrop has set the target already; the position is used only when it has not.
    if (!installTarget.isSet()) installTarget = hitTest(session.location());
    GridObject& target = cellAt(installTarget);
    // The module being replaced is hidden and not deleted: it keeps its place in the grid's data,
    // and showInstallModuleMenu can offer it again.
    if (holdsModule(target) && (target.flags & OX_Grid_Active))
        target.flags = (target.flags & ~OX_Grid_Active) | OX_Grid_Hidden;
    // Takes the same path as a pick in the selector, which installs at installTarget and then
    // clears it; the target must be set before this call.
    moduleSelectorDelegate_selectModule(entry->objectId);
    return true;
}
