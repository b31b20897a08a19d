// Writing the edited GUI back as script text: the whole editable GUI
// (saveSetup) or the children of one control as a piece that loads under any
// parent (saveControlSetup); and replacing the edit root view before a new
// GUI is read.
//
// The objects write their own lines; this file writes the sections around
// them. A script is assembled in memory and replaces the file in one step,
// so a failed save leaves the old script whole.
//
// Threads: GUI thread only.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "OX_View/OX_RootView.h"
#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/files/OX_AtomicFile.h"

namespace {

constexpr uint32_t kColourMask = 8192;
constexpr uint32_t kGraphicMask = 4096;
constexpr uint32_t kControlMask = 2048;
constexpr int32_t kMsgBeforeSave = 38;
constexpr int32_t kMsgWrite = 40;
constexpr int32_t kMsgWriteEnd = 41;
constexpr const char* kSaveFailed = "Contact us - I'll have our support team assigned to you";

// A FILE that collects the script in memory.
class ScriptBuffer {
public:
    ScriptBuffer() : file(open_memstream(&data, &size)) {}
    ~ScriptBuffer() {
        if (file) std::fclose(file);
        std::free(data);
    }
    ScriptBuffer(const ScriptBuffer&) = delete;
    ScriptBuffer& operator=(const ScriptBuffer&) = delete;

    FILE* get() const { return file; }
    // Closes the stream; false when it failed.
    bool finish(std::string& out) {
        if (!file) return false;
        const bool ok = std::ferror(file) == 0 && std::fclose(file) == 0;
        file = nullptr;
        if (ok && data) out.assign(data, size);
        return ok;
    }

private:
    char* data = nullptr;
    size_t size = 0;
    FILE* file;
};

void writeSectionHeader(FILE* file, const char* title, bool cursors = false) {
    const std::string stars(56, '*');
    const std::string blank = "\n*" + std::string(55, ' ') + "*";
    std::fprintf(file, "\n\n/%s%s%s", stars.c_str(), blank.c_str(), title);
    if (cursors) {
        std::fprintf(file, "\n%s/\n\n", stars.c_str());
    } else {
        std::fprintf(file, "%s\n%s/", blank.c_str(), stars.c_str());
    }
}

bool replaceFile(const std::string& path, const std::string& text) {
    if (path.empty() || !OX_AtomicFile::replace(boost::filesystem::path(path), text)) {
        OX_STD::print("could not write GUI script %s", path.c_str());
        OX_STD::print("%s", kSaveFailed);
        return false;
    }
    return true;
}

// Whether `file` lies directly in `folder` (both as given, no links resolved).
bool isInFolder(const std::string& file, const std::string& folder) {
    if (file.empty() || folder.empty()) return false;
    boost::system::error_code error;
    const boost::filesystem::path parent = boost::filesystem::path(file).parent_path();
    if (boost::filesystem::equivalent(parent, boost::filesystem::path(folder), error)) return true;
    return parent.lexically_normal() == boost::filesystem::path(folder).lexically_normal();
}

}  // namespace

std::string OX_ViewMan::getSaveTarget() {
    const std::string& script = impl->scriptPath;
    // The installed data belongs to the installation: the user's edits go
    // to a copy of their own.
    if (!isInFolder(script, getPath(3))) return script;
    const std::string folder = getUserScriptsFolder(true);
    if (folder.empty()) return std::string();
    return (boost::filesystem::path(folder) / boost::filesystem::path(script).filename()).string();
}

bool OX_ViewMan::saveSetup() {
    const std::string path = getSaveTarget();
    if (editRoot) editRoot->send(kControlMask, kMsgBeforeSave, 0, nullptr);
    if (path.empty()) OX_STD::print("could not write GUI script %s", impl->scriptPath.c_str());
    OX_STD::print("saving to %s", path.c_str());
    ScriptBuffer buffer;
    FILE* file = buffer.get();
    if (!file || path.empty()) {
        OX_STD::print("%s", kSaveFailed);
        return false;
    }
    if (OX_PreferencesView* store = getPreferences()) store->writeDefaults(file);
    if (colours) {
        writeSectionHeader(file, "\n*\t\t\t\t\t   Colours                           *");
        send(kColourMask, kMsgWrite, 0, file);
    }
    if (graphics) {
        writeSectionHeader(file, "\n*\t\t\t\t\t Graphics                            *");
        send(kGraphicMask, kMsgWrite, 0, file);
        send(kGraphicMask, kMsgWriteEnd, 0, file);
    }
    if (!impl->cursors.empty()) {
        writeSectionHeader(file, "\n*                       Cursors                         *", true);
        const std::vector<std::string> used = OX_Cursor::collectCursorNames(rootControl);
        for (const auto& [name, cursor] : impl->cursors)
            if (std::binary_search(used.begin(), used.end(), name)) cursor->write(file);
    }
    if (OX_ViewControl* first = editRoot ? editRoot->getFirstChildControl() : nullptr) {
        writeSectionHeader(file, "\n*\t\t\t\t\t Controls                            *");
        first->writeControlChecked(file);
        writeSectionHeader(file, "\n*\t\t\t\t\tProperties                           *");
        send(kControlMask, kMsgWriteEnd, 0, file);
    }
    std::fprintf(file, "\n\nV_PROPERTY name='ObjectInstance' id='0' value='%d'", instanceCounter);
    std::string text;
    if (!buffer.finish(text) || !replaceFile(path, text)) return false;

    // Every save drops the history: its records may name what was just rewritten.
    if (undoHistory || pendingUndo) {
        flushUndoHistory();
        timerChain = nullptr;
        rebuildTimerChain();
    }
    return true;
}

bool OX_ViewMan::saveControlSetup(OX_ViewControl* control) {
    const std::string& script = impl->scriptPath;
    if (!control || script.size() < 4 || script.compare(script.size() - 4, 4, ".txt") != 0) {
        OX_STD::print("ERROR: cannot save a control beside the script '%s'", script.c_str());
        return false;
    }
    const std::string path = script.substr(0, script.size() - 4) + control->getName() + ".txt";
    OX_STD::print("saving to %s", path.c_str());
    ScriptBuffer buffer;
    FILE* file = buffer.get();
    if (!file) {
        OX_STD::print("%s", kSaveFailed);
        return false;
    }
    if (OX_ViewControl* first = control->getFirstChildControl()) {
        const std::string name = control->getName();
        control->setName("*placeholder*");
        writeSectionHeader(file, "\n*\t\t\t\t\t Controls                           *");
        first->writeControlChecked(file);
        writeSectionHeader(file, "\n*\t\t\t\t\tProperties                           *");
        first->writePropertiesChecked(file);
        control->setName(name);
    }
    std::string text;
    return buffer.finish(text) && replaceFile(path, text);
}

void OX_ViewMan::resetRootView() {
    if (undoHistory || pendingUndo) {
        flushUndoHistory();
        timerChain = nullptr;
        statusDisplay = nullptr;
    }
    delete[] overlays;
    overlays = nullptr;
    delete[] overlayAux;
    overlayAux = nullptr;
    mouseControl = nullptr;
    if (editRoot) {
        OX_ViewControl* old = editRoot;
        editRoot = nullptr;
        old->destroyControl();
    }
    // Copied titles of a menu still being built go first.
    if (buildingMenu) endMenu();
    menuItemCount = 0;
    subMenuCount = 0;
    OX_ViewControl* host = mainPane ? mainPane : rootControl;
    const OX_Rect bounds = host ? OX_Rect{0, 0, host->getRect()->w, host->getRect()->h} : OX_Rect{};
    auto* root = new OX_RootView(this, bounds);
    if (host) {
        host->addSubControl(root, OX_ViewControl::kAllLayers, true);
        root->moveToFirst();
    } else {
        addControl(root, nullptr);
    }
    editRoot = root;
    statusDisplay = nullptr;
}
