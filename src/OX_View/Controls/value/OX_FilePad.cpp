/*
 * Brings a wave-file path from several sources, a drop, the clipboard, a file chooser and a folder
 * listing in the menu, to one place, handOver. That method asks targetPort for a port, checks the
 * length against the room there, keeps the path in lastPath and writes it to the engine.
 * validateDrop sets the two drag flags, and draw picks its fill from them and from the length of
 * lastPath, so a change to these is followed by a redraw. The chooser answers later through a
 * callback that holds this, which ties the request to the pad's lifetime.
 */
#include "OX_View/Controls/value/OX_FilePad.h"

#include <algorithm>
#include <cstring>

#include <boost/filesystem.hpp>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "OX_View/OX_Dialog.h"
#include "guihost/FileChooserPresenter.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/files/OX_ProductInfo.h"
#include "OrvexFrame/std/OX_STD.h"
#include "clipboard/OX_CopyPaste.h"

namespace bfs = boost::filesystem;

const char OX_FilePad::kTypeName[] = "FilePad";

namespace {

constexpr int32_t kTextKind = 0x604;
const int32_t kTextKinds[] = {kTextKind};
// initControl receives kNumPorts as the length of this table, so the rows and that constant have
// to change together.
const OX_PortType kPorts[] = {
    {0, "File Path 1", 1, kTextKinds}, {1, "File Path 2", 1, kTextKinds}, {2, "File Path 3", 1, kTextKinds},
    {3, "File Path 4", 1, kTextKinds}, {4, "File Path 5", 1, kTextKinds}, {5, "File Path 6", 1, kTextKinds},
    {6, "File Path 7", 1, kTextKinds}, {7, "File Path 8", 1, kTextKinds},
};
const OX_String32 kColours[] = {"Background", "Accept", "Reject", "Loaded"};
const OX_String32 kGraphics[] = {"File BG", "File Accept", "File Reject", "File Loaded"};
// The position in this list is the stored value: "Not" is kNot (0) and "Flat" is kFlat (1), which
// mouseDown compares against.
const OX_String32 kFolderModes[] = {"Not", "Flat", ""};

const OX_Clipboard::Filter kWaveFiles{std::nullopt, {OX_Clipboard::WavAudio}, false};

// strnlen stops at the field's size, so a fixed-size field filled to its last byte, without a
// closing zero, is not read past its end.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

OX_FilePad::OX_FilePad(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_FilePad::create;
    initControl(0, kNumPorts, kPorts, 0, nullptr, 4, kColours, 4, kGraphics, true);
}

OX_FilePad::~OX_FilePad() {
    // The chooser's callback captures this; a request left open would otherwise call handOver on a
    // destroyed pad.
    if (chooser) chooser->cancel();
}

OX_ViewControl* OX_FilePad::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_FilePad(owner, rect); }

int32_t OX_FilePad::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    out[0] = OX_PropertyRows::intRow("Use Sampefolder", &useSampleFolder, kFolderModes, 0, 1, 0, 1);
    return 1;
}

// ---------------------------------------------------------------------------
// Ports

bool OX_FilePad::portHasText(int32_t port) {
    // A port without a value and a port holding an empty string both count as empty.
    const auto* text = static_cast<const char*>(getPortValue(port));
    return text && text[0] != '\0';
}

// Works in three passes: the first connected port without text, then the last port if it is
// connected, then the highest connected port below it. With only ports 0 and 3 connected and both
// filled, the first loop finds nothing, port 7 is not connected, and the backward loop returns 3.
// The result 0 can also mean that no port is connected, so handOver still checks getParamInfo for
// null.
int32_t OX_FilePad::targetPort() {
    // The last port is left out here because the next step returns it whether it is empty or full.
    for (int32_t port = 0; port < kNumPorts - 1; ++port)
        if (getParamInfo(port) && !portHasText(port)) return port;
    if (getParamInfo(kNumPorts - 1)) return kNumPorts - 1;
    for (int32_t port = kNumPorts - 2; port >= 1; --port)
        if (getParamInfo(port)) return port;
    return 0;
}

bool OX_FilePad::handOver(const std::string& path) {
    const int32_t port = targetPort();
    const OX_parameter* p = getParamInfo(port);
    // The text parameter keeps its closing zero: one byte less than its size.
    size_t room = kMaxPath;
    // maxValue is the text size in bytes. Raising it to at least 1 before the subtraction keeps
    // the unsigned result from wrapping: a size of 0 gives room 0, 256 gives 255, and 1024 gives
    // 1023, which kMaxPath then limits to 510.
    if (p) room = std::min(room, static_cast<size_t>(std::max(p->maxValue, 1.0f)) - 1);
    if (path.size() > room) {
        OX_STD::print("FilePad %s: path of %d bytes does not fit File Path %d (%d), not loaded: %s", name,
                      static_cast<int32_t>(path.size()), port + 1, static_cast<int32_t>(room), path.c_str());
        return false;
    }
    // Set after the length check, so a refused path leaves the previous one, and the fill drawn
    // for it, in place.
    lastPath = path;
    if (p) {
        const std::vector<char> text = OX_PolledBlock::sizedBuffer(p, path.data(), path.size(), true);
        if (!text.empty()) ParameterValueSet(port, text.data());
    } else {
        // No parameter: the call reaches the port and changes nothing in the engine.
        ParameterValueSet(port, lastPath.c_str());
    }
    redraw();
    return true;
}

// ---------------------------------------------------------------------------
// Drag and drop

OX_DragDrop::DropStatus OX_FilePad::validateDrop(OX_DragDrop::Session& session) {
    OX_DragDrop::DropStatus status;
    // Cleared before the test, so the answer for an earlier session does not carry over when this
    // one holds no wave file.
    dragAccepted = false;
    if (session.clipboard().findItem(kWaveFiles)) {
        status.chooseOperation(session, 1, false);
        status.text = "Load Sample";
        dragAccepted = true;
    }
    // Set for refused content too: draw needs hover without acceptance to show red.
    dragHover = true;
    redraw();
    return status;
}

void OX_FilePad::dragExited(OX_DragDrop::Session&) {
    dragHover = dragAccepted = false;
    redraw();
}

bool OX_FilePad::performDrop(OX_DragDrop::Session& session) {
    if (!viewMan || viewMan->isPresetSystemBusy()) return false;
    const std::vector<const OX_Clipboard::Item*> items = session.clipboard().findItems(kWaveFiles);
    if (items.empty()) {
        OX_STD::print("No Wav files in clipboard...");
        return false;
    }
    bool done = false;
    for (const OX_Clipboard::Item* item : items) {
        const std::optional<std::string> path = item->getPath(OX_Clipboard::WavAudio);
        if (!path) {
            OX_STD::print("Paste has no value");
            continue;
        }
        OX_STD::print("Drop: %s", path->c_str());
        // handOver stands on the left of || so that it runs for every item with a path; the other
        // way round, the first success would skip the remaining files. The result is true if at
        // least one path was taken, and each call looks for its target port afresh.
        done = handOver(*path) || done;
    }
    dragHover = dragAccepted = false;
    redraw();
    return done;
}

// ---------------------------------------------------------------------------
// Menu

void OX_FilePad::paste() {
    if (!viewMan) return;
    // The handle is a named local because the item pointers come from its clipboard; as a
    // temporary inside the loop header it could be gone before the loop body runs.
    OX::Paste handle = viewMan->beginPaste();
    for (const OX_Clipboard::Item* item : handle.clipboard().findItems(kWaveFiles)) {
        const std::optional<std::string> path = item->getPath(OX_Clipboard::WavAudio);
        if (!path) continue;
        OX_STD::print("Paste: %s", path->c_str());
        handOver(*path);
    }
}

void OX_FilePad::clear() {
    lastPath.clear();
    for (int32_t port = 0; port < kNumPorts; ++port) {
        const OX_parameter* p = getParamInfo(port);
        const std::vector<char> empty = p ? OX_PolledBlock::sizedBuffer(p, "", 0, true) : std::vector<char>{};
        // An unconnected port, or one for which no buffer could be made, gets a plain empty
        // string, so each port is written once.
        ParameterValueSet(port, empty.empty() ? "" : empty.data());
    }
    redraw();
}

void OX_FilePad::pickFile() {
    const OX_ProcessDescription* d = viewMan ? viewMan->getProcessDescription() : nullptr;
    if (d) {
        const std::string product = field(d->productName, sizeof d->productName);
        const OX_OptionalPath folder = SFindDirectory(OX_FolderKind::Wavetables, OX_FolderDomain::User, "z-ka", product,
                                                      product, OX_FolderCreate::ExistingOnly);
        if (folder) {
            // One chooser for the pad at a time.
            if (chooser) chooser->cancel();
            // An answer without a value, which means no file was chosen, leaves the ports and
            // lastPath as they are.
            chooser = OX_Dialog::chooseFileToOpen(viewMan, "Select a Sample", OX_Dialog::FileFilter{"Sample", {".wav"}},
                                                  folder->string(), [this](std::optional<std::string> chosen) {
                                                      if (chosen) handOver(*chosen);
                                                  });
        }
    }
    OX_STD::print("Pick File...");
}

std::vector<std::string> OX_FilePad::sampleFiles() {
    std::vector<std::string> files;
    const OX_ProcessDescription* d = viewMan ? viewMan->getProcessDescription() : nullptr;
    if (!d) return files;
    const std::string product = field(d->productName, sizeof d->productName);
    const OX_ProductInfo info = makeProductInfo(d->productTitle, d->makerName, product.c_str(), product.c_str());
    const OX_OptionalPath folder =
        SFindDirectoryForProduct(OX_FolderKind::Samples, OX_FolderDomain::Local, &info, OX_FolderCreate::ExistingOnly);
    // With the error_code overloads, a folder that can't be opened or a step that fails sets error
    // and ends the loop, and the files found up to then are returned.
    boost::system::error_code error;
    if (!folder || !bfs::is_directory(*folder, error)) return files;
    for (bfs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        const std::string leaf = it->path().filename().string();
        // Skips dot files and the "__MACOSX" folder that macOS archives leave behind.
        if (leaf.empty() || leaf[0] == '.' || leaf == "__MACOSX") continue;
        // Subfolders are neither listed nor entered. The extension is not checked, so any other
        // regular file in the folder appears as well.
        if (!bfs::is_regular_file(it->status())) continue;
        files.push_back(it->path().string());
    }
    // Directory iteration has no defined order, so sorting keeps the menu stable. The comparison
    // is by byte value: "Zap.wav" comes before "abc.wav".
    std::sort(files.begin(), files.end());
    return files;
}

bool OX_FilePad::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!viewMan || !point) return false;
    OX_Menu::Menu menu(viewMan);
    {
        // The inner block ends this paste handle before the menu opens; the "Paste" action begins
        // one of its own.
        OX::Paste handle = viewMan->beginPaste();
        if (handle.clipboard().findItem(kWaveFiles)) menu.addActionNoData("Paste", false, [this] { paste(); });
    }
    menu.addActionNoData("Clear", false, [this] { clear(); });
    menu.addActionNoData("Pick File", false, [this] { pickFile(); });
    if (useSampleFolder == kFlat) {
        const std::vector<std::string> files = sampleFiles();
        if (!files.empty()) menu.addSeparator();
        // The menu shows the stem, "kick" for "kick.wav", while the action keeps the full path. It
        // captures file by value because the files vector is gone by the time popupMenu runs.
        for (const std::string& file : files)
            menu.addActionNoData(bfs::path(file).stem().string(), true, [this, file] { handOver(file); });
    }
    viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_FilePad::draw(OX_Context* context) {
    if (!context) return;
    if (OX_Graphic* g = getGraphic(0)) g->draw(context, bounds, 0, 0, 0, 0, 1.0f);
    // Hover takes precedence over the loaded state: green for accepted, red for refused. Without
    // hover, a lastPath of ten or more characters gives grey and anything shorter black, so clear
    // returns the pad to black.
    if (dragHover && dragAccepted)
        context->setColourRGBA(0, 1, 0, 1);
    else if (dragHover)
        context->setColourRGBA(1, 0, 0, 1);
    else if (lastPath.size() > 9)
        context->setColourRGBA(0.7f, 0.7f, 0.7f, 1);
    else
        context->setColourRGBA(0, 0, 0, 1);
    context->fillRect(bounds);
}
