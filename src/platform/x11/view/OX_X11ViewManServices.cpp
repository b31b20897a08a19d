// Platform services of the X11 view manager: the image folders scanned
// into graphics, the pointer, window activation and outside clicks, the
// preset name in the display chain, cursors and the screen's safe size.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/x11/view/CursorPresenter.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/cairo/OX_CairoGraphic.h"
#include "platform/os/LocalizedCompare.h"
#include "skin/OX_View_SVG.h"

namespace fs = std::filesystem;

namespace {

// The preset list whose folders a new activation re-reads.
constexpr const char* kPresetList = "Presets";
// The display chain's message for a new preset name.
constexpr int32_t kMsgPresetName = 64;

bool isFrameGroupFolder(const std::string& name) { return name == "Animations" || name == "Stickers"; }

}  // namespace

// ---------------------------------------------------------------------------
// Images

void OX_X11ViewMan::addImageFolder(const std::string& folder, int32_t theme) {
    OX_ViewMan::addImageFolder(folder, theme);
    loadImages(folder, theme);
}

void OX_X11ViewMan::loadImages(const std::string& folder, int32_t originIndex) {
    scanPathIndex = 0;
    scanGroup = nullptr;
    scanOrigin = originIndex;
    if (!folder.empty()) scanImageFolder(folder, 1);
}

void OX_X11ViewMan::scanImageFolder(const std::string& folder, int32_t depth) {
    // Sorted by name, so the graphics' order does not depend on the file system.
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });

    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory(error)) {
            // Only a group folder directly below the images folder gets frames;
            // a deeper one would stay an empty graphic.
            if (depth == 1 && isFrameGroupFolder(name)) {
                auto* group = new OX_MultiFrameGraphic(this, scanOrigin);
                addGraphic(group);
                group->setName(name.c_str());
                group->setPathIndex(findPathIndex(name.c_str()));
                scanGroup = group;
            } else {
                // Folders of other GUIs are reported; their images still load,
                // each tagged with its own folder's path index.
                if (depth == 2 && name != getCurrentGuiName()) OX_STD::print("omitting dir %s", name.c_str());
                scanGroup = nullptr;
                scanPathIndex = findPathIndex(name.c_str());
            }
            scanImageFolder(entry.path().string(), depth + 1);
            continue;
        }
        const std::string extension = entry.path().extension().string();
        OX_Graphic* graphic = nullptr;
        if (extension == ".svg" || extension == ".SVG")
            graphic = new OX_View_SVG(this, scanOrigin, entry.path().string());
        else if (extension == ".png" || extension == ".PNG")
            graphic = createGraphicFromFile(entry.path().string(), scanOrigin);
        if (!graphic) continue;
        // The files of a frame-group folder directly below the images folder
        // are its frames.
        if (depth == 2 && scanGroup) {
            scanGroup->addChild(graphic);
        } else {
            addGraphic(graphic);
            scanGroup = nullptr;
        }
        graphic->setPathIndex(scanPathIndex);
    }
}

OX_CairoGraphic* OX_X11ViewMan::createGraphicFromFile(const std::string& path, int32_t originIndex) {
    const std::string file = fs::path(path).filename().string();
    if (file.empty() || file.size() > OX_CairoGraphic::kMaxFileNameBytes) return nullptr;
    return new OX_CairoGraphic(this, path, originIndex);
}

int32_t OX_X11ViewMan::compareFileNames(const std::string& a, const std::string& b) {
    const int c = compareLocalizedStandard(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Pointer, activation, clicks

vec2 OX_X11ViewMan::getMouseLocation() const {
    // Differences of two readings are all callers use: the last position the
    // view reported, in GUI units.
    const float s = getScale() > 0.0f ? getScale() : 1.0f;
    return vec2{lastMouseWindow.x / s, lastMouseWindow.y / s};
}

void OX_X11ViewMan::refreshPresetFolders() {
    if (OX_View_Interface* vi = getViewInterface()) vi->refreshPresetFolderList(kPresetList);
}

bool OX_X11ViewMan::handleMouseDown(vec2* point, uint32_t modifiers) {
    if (!presetsChecked) {
        presetsChecked = true;
        refreshPresetFolders();
    }
    endInPlaceInput();
    return OX_ViewMan::handleMouseDown(point, modifiers);
}

void OX_X11ViewMan::handleMouseMoved(const vec2* point) {
    if (point) lastMouseWindow = *point;
    // Pointer movement waits while an in-place field is open.
    if (textInputTarget && textSession.open && !textSession.isPanel()) return;
    OX_ViewMan::handleMouseMoved(point);
}

void OX_X11ViewMan::windowDidBecomeKey() {
    presetsChecked = true;
    refreshPresetFolders();
}

void OX_X11ViewMan::windowDidResignKey() {
    presetsChecked = false;
    endInPlaceInput();
}

void OX_X11ViewMan::mouseDownOutsideView() {
    presetsChecked = false;
    endInPlaceInput();
}

void OX_X11ViewMan::handlePresetNameChanged() {
    OX_ViewControl* chain = getStatusDisplay();
    if (!chain) {
        OX_STD::print("void OX_X11ViewMan::handlePresetNameChanged displayChain == NULL");
        return;
    }
    OX_View_Interface* vi = getViewInterface();
    OX_ViewPresetList* presets = vi ? vi->getModulePresetList(kPresetList) : nullptr;
    if (!presets) return;
    const std::string name = presets->getCurrentPresetName();
    chain->receive(this, kMsgPresetName, 0, const_cast<char*>(name.c_str()));
}

// ---------------------------------------------------------------------------
// Cursor and screen

OX_Cursor* OX_X11ViewMan::setCursor(OX_Cursor* cursor) {
    OX_Cursor* before = getCurrentCursor();
    OX_ViewMan::setCursor(cursor);
    OX_Cursor* now = getCurrentCursor();
    if (now != before && cursorPresenter) cursorPresenter->apply(now ? now : getCursor(OX_Cursor::defaultCursorName()));
    return getCurrentCursor();
}

bool OX_X11ViewMan::getSafeSize(vec2* size) const {
    if (!view) return false;
    const vec2 safe = view->viewSafeSize();
    if (safe.x == -1.0f) return false;
    if (size) *size = safe;
    return true;
}
