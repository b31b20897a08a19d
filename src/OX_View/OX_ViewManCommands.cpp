// The editor's four-character commands: presets, undo, the skin editor's
// alignment, transform and clone array, MIDI assignments, the MPE set-up,
// the preset browser's switches and messages, and opening addresses and
// folders.
//
// Threads: GUI thread only.
#include <boost/filesystem.hpp>

#include <strings.h>

#include <cstring>
#include <string>

#include "OX_View/OX_RootView.h"
#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"
#include "platform/os/Workspace.h"
#include "OrvexFrame/object/OX_Messages.h"

namespace {

constexpr const char* kMakerWebsite = "https://www.z-ka.invalid/";
// The product the "_pst" command serves; this one is not it.
constexpr const char* kSubmitProduct = "Spacelium";

// Being constexpr, the result can serve as a case label, so two commands with the same code fail
// to compile. The parameter is a reference to an array of five chars, four letters and the
// terminator, so a literal of any other length is rejected as well.
constexpr int32_t code(const char (&text)[5]) { return OX_ViewMan::commandCode(text); }

// Holds the menu's rows, filled once by the constructor from the literal list below. The list's
// size is fixed at kNumCommands: a row too many fails to compile, but a row too few leaves an
// empty code and a null title for the copying loop, so change the constant and the list together.
// executeCommand also takes "_lnk" and "_dir", which have no row and therefore no menu item.
struct CommandTable {
    OX_ViewMan::CommandInfo rows[OX_ViewMan::kNumCommands];
    CommandTable() {
        static const struct {
            const char code[5];
            const char* title;
        } kRows[OX_ViewMan::kNumCommands] = {
            {"nepr", "next preset"},
            {"pvpr", "prev preset"},
            {"undo", "undo"},
            {"redo", "redo"},
            {"xfrm", "transform"},
            {"xarr", "array"},
            {"alnt", "align top"},
            {"alnl", "align left"},
            {"alnr", "align right"},
            {"alnb", "align bottom"},
            {"_web", "go website"},
            {"rmaM", "clear all MIDI assigns"},
            {"mmCC", "message box confirm"},
            {"mmDC", "message box abort"},
            {"mmAC", "message box disagree"},
            {"smpe", "set all params for MPE"},
            {"tgsj", "toggle show junk"},
            {"tgef", "toggle show empty folders"},
            {"tgti", "toggle tag inspector"},
            {"folU", "folder up"},
            {"cleF", "clear folder"},
            {"resP", "restore preset"},
            {"pbSD", "preset browser - show directory"},
            {"pbSS", "preset browser - show search"},
            {"_pst", "submit to z-ka"},
        };
        for (int32_t i = 0; i < OX_ViewMan::kNumCommands; ++i) {
            rows[i].code = OX_ViewMan::commandCode(kRows[i].code);
            OX_STD::Strcpy32(rows[i].title, kRows[i].title);
        }
    }
};

bool isWebAddress(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

// The five parameters of MPE play and the value texts they take.
struct MpeSetting {
    const char* module;
    const char* parameter;
    // Compared with strcmp against the text the parameter gives for a value, so case and spacing
    // must match exactly.
    const char* text;
};
constexpr MpeSetting kMpeSettings[] = {
    {"MPE", "Status", "On"}, {"PCore", "CtrlA", "CC 74 Sound 5"}, {"VCC", "Mode", "poly"},
    {"VCC", "PB", "MPE"},    {"VCC", "PBD", "MPE"},
};

}  // namespace

// The table is built on the first call and lives until the program ends, so pointers to its rows
// stay valid after the menu has been built.
const OX_ViewMan::CommandInfo* OX_ViewMan::getCommandTable() {
    static const CommandTable table;
    return table.rows;
}

// The items all share one itemId. What tells them apart is the last argument, the address of the
// command's row, from which the code can be read back.
void OX_ViewMan::addCommandMenuItems(int32_t parentMenu, int32_t itemId) {
    const CommandInfo* table = getCommandTable();
    for (int32_t i = 0; i < kNumCommands; ++i)
        addMenuItem(parentMenu, itemId, table[i].title, nullptr, 0, nullptr, reinterpret_cast<int64_t>(&table[i]));
}

bool OX_ViewMan::openUrl(const std::string& url) {
    if (!isWebAddress(url)) {
        OX_STD::print("refusing to open '%s': only http and https addresses are opened", url.c_str());
        return false;
    }
    return platform::os::openUrlWithDefaultApp(url);
}

// Returns false for an empty path or one that can't be found. The error_code overloads report a
// failed lookup as false instead of throwing, so an unreadable path is refused here too.
bool OX_ViewMan::revealPath(const std::string& path) {
    boost::system::error_code error;
    if (path.empty() || !boost::filesystem::exists(boost::filesystem::path(path), error)) {
        OX_STD::print("refusing to show '%s': no such file or folder", path.c_str());
        return false;
    }
    // A folder opens in the file manager; a file is shown selected in its
    // folder, not opened in another program.
    if (boost::filesystem::is_directory(boost::filesystem::path(path), error))
        return platform::os::openWithDefaultApp(path);
    return platform::os::revealItem(path);
}

// The meaning of argument depends on the command: a preset list's name for "nepr" and "pvpr", an
// address for "_web" and "_lnk", a path for "_dir". The others ignore it. It may be null.
void OX_ViewMan::executeCommand(int32_t command, const char* argument) {
    const std::string listName = argument ? argument : "Presets";
    OX_PresetListOperations* list = viewInterface ? viewInterface->getPresetListOperations(listName) : nullptr;
    OX_PresetListOperations* presets = viewInterface ? viewInterface->getPresetListOperations("Presets") : nullptr;
    // Null when there is no edit root or it is of another type; "xfrm" and "xarr" then do nothing.
    auto* editTools = dynamic_cast<OX_RootView*>(editRoot);

    switch (command) {
        case code("nepr"):
        case code("pvpr"): {
            const bool next = command == code("nepr");
            // With Command, the tick steps 100 presets more, one per tick.
            if (lastModifiers & kModCommand) presetStepCount = next ? 100 : -100;
            if (list) {
                if (next)
                    list->selectNextPreset();
                else
                    list->selectPreviousPreset();
            }
            break;
        }
        case code("undo"): undo(); break;
        case code("redo"): redo(); break;
        case code("alnt"):
        case code("alnl"):
        case code("alnr"):
        case code("alnb"): {
            if (!hasSelectionTarget()) break;
            // The last branch needs no test, since only "alnr" is left to reach it. A further
            // label added to this group would silently take 24.
            const int32_t alignment = command == code("alnt")   ? 2
                                      : command == code("alnb") ? 4
                                      : command == code("alnl") ? 12
                                                                : 24;
            editSelection->pushEditUndo("move", 1, false, false);
            // The rest of the selection lines up with its head.
            const OX_Rect reference = *editSelection->getRect();
            // The walk starts after the head, so the head stays put and the others are aligned to
            // the copy of its rectangle. With a single control selected, nothing moves.
            for (OX_ViewControl* c = editSelection->getNextSelected(); c; c = c->getNextSelected())
                c->alignTo(&reference, alignment, false);
            commitUndo();
            break;
        }
        case code("xfrm"): {
            if (!editSelection || !editTools) break;
            const float x = static_cast<float>(editTools->getTransformX());
            const float y = static_cast<float>(editTools->getTransformY());
            const int32_t sx = editTools->getTransformWidth(), sy = editTools->getTransformHeight();
            // Width and height are percentages, so 100 by 100 is a plain move and skips the
            // scaling.
            if (sx == 100 && sy == 100) {
                editSelection->pushEditUndo("move", 1, false, false);
                editSelection->setPosition(false, true, x, y);
            } else {
                editSelection->pushEditUndo("scale", 0, false, false);
                editSelection->setPosition(false, true, x, y);
                // 150 and 100 become the factors 1.5 and 1.0. The position is set first, then the
                // size.
                editSelection->scaleBy(false, true, static_cast<float>(sx) / 100.0f, static_cast<float>(sy) / 100.0f);
            }
            commitUndo();
            break;
        }
        case code("xarr"): {
            OX_ViewControl* source = editSelection ? editSelection->getPrototype() : nullptr;
            if (!source || !editTools) break;
            // The spacing is the offset from the prototype to the selected control: 10 and 30 give
            // a dx of 20. It is measured once, before the loop changes the selection.
            const float dx = editSelection->getRect()->x - source->getRect()->x;
            const float dy = editSelection->getRect()->y - source->getRect()->y;
            const int32_t n = editTools->getCloneArrayCount();
            OX_STD::print("doing %d clones now...", n);
            // The count includes the prototype and the selected control, hence the 2: a count of 5
            // runs for i = 0, 1 and 2 and adds three copies. A count of 2 or less adds none.
            for (int32_t i = 0; i + 2 < n && editSelection; ++i) {
                OX_ViewControl* copy = editSelection->clone(0, nullptr, dx, dy);
                if (!copy) break;
                // The next pass clones whatever editSelection is after this call, which is why the
                // loop condition tests it again.
                rebuildEditSelection(copy, true);
                mouseControl = copy;
            }
            break;
        }
        case code("rmaM"): clearMidiLearn(); break;
        case code("smpe"): {
            if (!viewInterface) break;
            for (const MpeSetting& s : kMpeSettings) {
                // A missing parameter is reported and skipped, and the remaining settings are
                // still made.
                const ParamInfo* p = viewInterface->findParameter(s.module, s.parameter);
                if (!p) {
                    OX_STD::print("Error: did not find param %s::%s", s.module, s.parameter);
                    continue;
                }
                // The settings name a value by its text, so the number is found by trying each
                // whole value in the parameter's range and comparing what it displays. If no text
                // matches, the parameter keeps its value.
                const auto lo = static_cast<int32_t>(p->minValue), hi = static_cast<int32_t>(p->maxValue);
                for (int32_t v = lo; v <= hi; ++v) {
                    const float value = static_cast<float>(v);
                    const OX_ValueString text = viewInterface->valueToText(p->ParamID, OX_ParamValue::fromFloat(value), 0);
                    if (std::strcmp(text.value, s.text) != 0) continue;
                    // The undo entry is built from a control bound to the parameter and must be
                    // pushed before the value changes. Without such a control the value is still
                    // set, but no undo entry is pushed for it.
                    const auto bound = viewInterface->getConnectedControls(p->ParamID, false);
                    if (!bound.empty())
                        pushUndo(new OX_ViewControl_ParameterUndoPort(this, "set mpe values", bound.front().second,
                                                                      bound.front().first));
                    else
                        OX_STD::print("Error: did not find control for param %s::%s", s.module, s.parameter);
                    viewInterface->view_setParameter(p->ParamID, &value);
                }
            }
            // The five changes are one step.
            commitUndo();
            break;
        }
        case code("tgsj"):
            // This and the next two switches act on the "Presets" list whatever the argument says.
            if (presets) presets->toggleShowJunk();
            break;
        case code("tgef"):
            if (presets) presets->hideEmptyFolders();
            break;
        case code("tgti"):
            if (presets) presets->toggleTagInspector();
            break;
        case code("folU"):
        case code("cleF"):
        case code("resP"):
        case code("pbSD"):
        case code("pbSS"): {
            // These five go to the root control as messages instead of through the list pointers
            // above, so they work even when no list was found.
            const int32_t message = command == code("folU")   ? OX_ViewMessage::kPresetRootUp
                                    : command == code("cleF") ? OX_ViewMessage::kPresetRootTop
                                    : command == code("resP") ? OX_ViewMessage::kPresetRestore
                                    : command == code("pbSD") ? OX_ViewMessage::kDirectoryMode
                                                              : OX_ViewMessage::kSearchMode;
            // A writable array, not a literal, and static so that the pointer sent stays valid
            // after this function returns.
            static char kPresets[] = "Presets";
            if (rootControl) rootControl->send(0, message, 0, kPresets);
            break;
        }
        case code("_web"):
        case code("_lnk"): openUrl(argument ? argument : kMakerWebsite); break;
        case code("_dir"):
            // Unlike the address commands, this one has no default: without a path nothing
            // happens.
            if (argument) revealPath(argument);
            break;
        case code("_pst"): {
            const OX_ProcessDescription& d = impl->processDescription;
            // strnlen stops at the end of the array, so a name that fills it without a terminator
            // is still read correctly.
            if (std::string(d.productName, strnlen(d.productName, sizeof d.productName)) != kSubmitProduct)
                OX_STD::print("not Spacelium");
            break;
        }
        default: break;  // "mmCC", "mmDC", "mmAC" and unknown codes
    }
}
