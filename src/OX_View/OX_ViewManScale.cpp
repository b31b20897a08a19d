// Small view services: the interface scale and the root origin, the ten
// folder paths and opening their files, theme requests, the MIDI-learn
// selection the engine's "MidiC" parameter mirrors, the modal blocker pane
// and the preferences pane.
//
// Threads: GUI thread only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <boost/filesystem.hpp>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

constexpr float kFallbackWidth = 1220.0f;
constexpr float kFallbackHeight = 720.0f;
constexpr int32_t kMsgScaleChanged = 76;
constexpr int32_t kModalBlockerPriority = 40;

OX_ViewControl* findControlByName(OX_ViewControl* first, const char* name) {
    // The search returns a plain OX_GuiObject, so the control flags are checked before the cast; a
    // hit of another kind gives null.
    OX_GuiObject* hit = first ? OX_GuiObject::findSiblingByName(first, name) : nullptr;
    return hit && (hit->getFlags() & OX_ViewControl::kControlMask) ? static_cast<OX_ViewControl*>(hit) : nullptr;
}

// The "MidiC" record: value, then command.
struct MidiLearnCommand {
    // The engine gets this record by address, so the order and width of the two fields are part of
    // the exchange. The senders below use command 1 to learn or cancel, 3 to add, 0 to send a
    // value and 4 to clear.
    int32_t value;
    int32_t command;
};

}  // namespace

// ---------------------------------------------------------------------------
// Scale and origin

void OX_ViewMan::setScale(float scale) {
    // The negated comparison also turns away NaN, which a test for scale <= 0 would let through;
    // isfinite removes infinity. Either would make the integer casts below undefined.
    if (!(scale > 0.0f) || !std::isfinite(scale)) return;
    interfaceScale = scale;
    inverseInterfaceScale = 1.0f / scale;
    const float width = rootControl ? rootControl->getRect()->w : 0.0f;
    const float height = rootControl ? rootControl->getRect()->h : 0.0f;
    // Sizes are rounded down: 1221 units at scale 0.75 are 915.75, so 915 pixels. The context and
    // the interface get the same whole numbers and cannot disagree by a pixel.
    const int32_t pixelWidth = static_cast<int32_t>(std::floor(width * scale));
    const int32_t pixelHeight = static_cast<int32_t>(std::floor(height * scale));
    if (OX_Context* context = getContext()) {
        context->setScale(scale);
        if (rootControl) context->setSurfaceSize(pixelWidth, pixelHeight);
    }
    if (viewInterface && rootControl)
        viewInterface->resize(static_cast<float>(pixelWidth), static_cast<float>(pixelHeight));
    // Sent after the members and the context have the new scale, so a receiver that asks for it
    // gets the new value. It goes out even without a root control.
    send(0, kMsgScaleChanged, 0, nullptr);
    drawControl();
}

void OX_ViewMan::setRootOrigin(float x, float y) {
    // The origin is stored relative to the root's own position: x 30 with the root at 10 stores
    // 20. The context gets the values as passed.
    if (rootControl) rootOrigin = vec2{x - rootControl->getRect()->x, y - rootControl->getRect()->y};
    if (OX_Context* context = getContext()) context->setOrigin(x, y);
}

bool OX_ViewMan::getMaxEditorSize(int32_t& width, int32_t& height) {
    width = height = 0;
    return false;
}

bool OX_ViewMan::getEditorPixelsAt(float scale, int32_t& width, int32_t& height) const {
    width = height = 0;
    if (!rootControl) return false;
    // setScale's whole view points, then the whole host pixels they cover,
    // as the editor's surface comes out.
    const float host = getHostScale() > 0.0f ? getHostScale() : 1.0f;
    // The order of the two roundings matters: 333 units at scale 1.5 are 499.5, so 499 points, and
    // at host scale 1.25 these are 623.75, so 623 pixels. The 1e-3 catches products just below a
    // whole number: 10 points at 1.4f come to about 13.9999998 and have to give 14, not 13.
    const auto pixels = [&](float units) {
        const double points = std::floor(static_cast<double>(units) * scale);
        return static_cast<int32_t>(std::max(0.0, std::floor(points * host + 1e-3)));
    };
    width = pixels(rootControl->getRect()->w);
    height = pixels(rootControl->getRect()->h);
    return true;
}

float OX_ViewMan::scaleOfSizeStep(int32_t step) {
    static constexpr float kSizeScales[kUiScaleCount] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f,
                                                         1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f};
    // Step 0 lands on index 5, scale 1.0; step -5 gives 0.5 and step 10 gives 2.0. The clamp keeps
    // any other step inside the table.
    return kSizeScales[std::clamp(step + 5, 0, kUiScaleCount - 1)];
}

bool OX_ViewMan::getScaledEditorBounds(OX_Rect* out) {
    if (!out) return false;
    *out = OX_Rect{0.0f, 0.0f, kFallbackWidth, kFallbackHeight};
    // The fallback size is already in out here, so a caller still has usable bounds after this
    // false.
    if (!rootControl || !privateEngine) {
        OX_STD::print(
            "WARNING: didn't get accurate window resolution that takes scaling and startup skin into account.");
        return false;
    }
    // Only the size is scaled; the position stays in the root's own units.
    const OX_Rect& r = *rootControl->getRect();
    *out = OX_Rect{r.x, r.y, r.w * interfaceScale, r.h * interfaceScale};
    return true;
}

// ---------------------------------------------------------------------------
// Paths

FILE* OX_ViewMan::openFile(int32_t index, bool write) {
    if (index < 0 || index >= kNumPaths) {
        OX_STD::print("ERROR(OX_ViewMan::openFile): path index %d out of range.", index);
        return nullptr;
    }
    const std::string path = getPath(index);
    if (path.empty()) {
        OX_STD::print("ERROR(OX_ViewMan::openFile): path(%d) not defined.", index);
        return nullptr;
    }
    OX_STD::print("(OX_ViewMan::openFile) path is '%s'.", path.c_str());
    // Mode "wb+" empties an existing file as soon as it is opened. The caller has to close the
    // file, and to expect null here too, since fopen can fail.
    return std::fopen(path.c_str(), write ? "wb+" : "rb");
}

// ---------------------------------------------------------------------------
// Themes

void OX_ViewMan::requestTheme(int32_t index) {
    pendingSetupDoneIndex = index;
    // The old GUI gives up its preference listeners now.
    if (rootControl) rootControl->unregisterPreferences(true);
}

// The theme's kind decides the comparison: "Blue.txt" matches a loaded "skins/Blue.txt" for kind
// 0, while other kinds need the whole path to be equal. Null means that the loaded script is no
// registered theme.
const OX_ViewTheme* OX_ViewMan::findLoadedTheme() const {
    const boost::filesystem::path loaded(impl->loadedScriptPath);
    for (const OX_ViewTheme& theme : impl->themes) {
        const boost::filesystem::path file(theme.scriptFile);
        if (theme.kind != 0) {
            if (file == loaded) return &theme;
        } else if (!theme.scriptFile.empty() && file.filename() == loaded.filename()) {
            // An ALTERNATIVE script is named by its file name only.
            return &theme;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// MIDI learn

namespace {
// Sends one command; false when the engine has no "MidiC".
bool sendMidiLearnCommand(OX_View_Interface* vi, int32_t value, int32_t command) {
    const ParamInfo* p = vi ? vi->findParameter("PCore", "MidiC") : nullptr;
    if (!p) return false;
    const MidiLearnCommand record{value, command};
    vi->view_setParameter(p->ParamID, &record);
    return true;
}
}  // namespace

void OX_ViewMan::clearMidiLearnSelection() {
    // Slots after the first keep their old values; midiLearnCount tells how many are valid.
    midiLearnSelection[0] = -1;
    midiLearnCount = 0;
}

void OX_ViewMan::selectMidiLearnTarget(int32_t index) {
    midiLearnSelection[0] = index;
    midiLearnCount = 1;
}

void OX_ViewMan::learnMidiTarget(int32_t index) {
    // The local selection changes only when the command could be sent, so without a "MidiC"
    // parameter it stays as it was. The other senders below keep the same rule.
    if (sendMidiLearnCommand(viewInterface, index, 1)) selectMidiLearnTarget(index);
}

void OX_ViewMan::addMidiLearnTarget(int32_t index) {
    if (!sendMidiLearnCommand(viewInterface, index, 3)) return;
    // Up to eight targets are mirrored here; a further one still goes to the engine but is not
    // recorded.
    if (midiLearnCount < 8) midiLearnSelection[midiLearnCount++] = index;
}

void OX_ViewMan::cancelMidiLearn() {
    if (sendMidiLearnCommand(viewInterface, -1, 1)) clearMidiLearnSelection();
}

void OX_ViewMan::sendMidiLearnValue(int32_t value) {
    if (sendMidiLearnCommand(viewInterface, value, 0)) clearMidiLearnSelection();
}

void OX_ViewMan::clearMidiLearn() {
    if (sendMidiLearnCommand(viewInterface, 0, 4)) clearMidiLearnSelection();
}

// ---------------------------------------------------------------------------
// Panes

OX_ViewControl* OX_ViewMan::showModalBlocker() {
    // The name given to the pane below is what this lookup finds on the next call, so one blocker
    // is reused. It is returned as it stands, and a new one comes back hidden: showing it is up to
    // the caller.
    if (OX_ViewControl* existing = findControlByName(rootControl, "ModalMessageBlockerPane")) return existing;
    OX_ViewControl* first = rootControl ? rootControl->getFirstChildControl() : nullptr;
    if (!first) return nullptr;
    const OX_Rect bounds = *first->getRect();
    OX_ViewControl* pane = createControl("Pane", &bounds);
    if (!pane) return nullptr;
    pane->setStateBits(false, true, false);
    pane->setEditMode(false);
    pane->setProperty("hideOnInit", 0, "YES");
    pane->setColour(findColour("trans black"), 0);
    pane->setHitPriority(kModalBlockerPriority);
    pane->setName("ModalMessageBlockerPane");
    rootControl->addSubControl(pane, OX_ViewControl::kAllLayers, false);
    // Hidden after joining the tree, which shows a child with its parent.
    pane->setShown(false, OX_ViewControl::kAllLayers, false);
    rootControl->redraw();
    return pane;
}

bool OX_ViewMan::showPreferencesPane() {
    if (!findControlByName(rootControl, "preferencesPane")) {
        OX_STD::print("rootControl.name %s", rootControl ? rootControl->getName() : "");
        const std::string path = getPath(8);
        if (!path.empty() && rootControl) {
            // The name chosen here replaces the placeholder in the pane's script, so it has to be
            // a control that exists: "MainPane" if there is one, otherwise the root.
            const std::string parent =
                findControlByName(rootControl, "MainPane") ? std::string("MainPane") : std::string(rootControl->getName());
            loadSetup(path, 0, parent.c_str());
        }
    }
    // loadSetup reports nothing back, so only a second lookup tells whether the script really
    // brought the pane.
    if (OX_ViewControl* pane = findControlByName(rootControl, "preferencesPane")) {
        pane->setShown(true, OX_ViewControl::kAllLayers, false);
        return pane->isShown(false);
    }
    OX_STD::print("preferencesPane still not loaded!!");
    return false;
}

bool OX_ViewMan::hasMidiLearnPane() { return findControlByName(rootControl, "MidiLearnPane") != nullptr; }

bool OX_ViewMan::isMidiLearnPaneShown() {
    OX_ViewControl* pane = findControlByName(rootControl, "MidiLearnPane");
    return pane && pane->isShown(true);
}
