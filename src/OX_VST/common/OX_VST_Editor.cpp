/*
 * Runs the editor window of a VST 2 effect and relays between the host, the view manager and the
 * effect. Opening builds a view interface, with this object as its host, and then a view manager
 * on top of it; closing takes them down in reverse. Keys from the host are translated and go to
 * the view manager, while edits, resizes and program names go the other way, to the effect. The
 * opened flag guards the teardown, and the rectangle carries the current size to the host.
 */
#include "OX_VST/common/OX_VST_Editor.h"

#include <cstring>
#include <string>

#include "OX_VST/common/OX_VST_base.h"
#include "OX_View/OX_ViewMan.h"
#include "guihost/ModalFiber.h"
#include "guihost/OX_ModifierFlags.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/runloop/RunLoop.h"
#include "platform/x11/DesktopScale.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst2;

OX_VST_Editor::OX_VST_Editor(OX_VST_base* anEffect) : AEffEditor(anEffect) {
    if (anEffect) anEffect->setEditor(this);
}

OX_VST_Editor::~OX_VST_Editor() {
    // close does nothing unless the editor is open, so destroying an editor that was never opened
    // or is already closed is harmless.
    close();
    opened = false;
}

OX_VST_base* OX_VST_Editor::getVstEffect() const { return static_cast<OX_VST_base*>(effect); }

bool OX_VST_Editor::getRect(ERect** out) {
    // The host receives a pointer to the member, not a copy: it stays valid as long as this
    // object, and later setSize calls show through it. Before the first open the rectangle is
    // empty.
    if (out) *out = &rect;
    return true;
}

bool OX_VST_Editor::open(void* parent) {
    systemWindow = parent;
    OX_STD::print("OX_VST_Editor::open");
    OX_VST_base* owner = getVstEffect();
    OX_AudioMan* engine = owner ? owner->getEngine() : nullptr;
    if (opened) close();  // a second open without close starts afresh
    // The editor's timers are its instance's (guihost/ModalFiber.h).
    platform::runloop::OwnerScope ownerScope(owner);
    OX_ProcessDescription description{};
    // The description is copied from the engine; without an engine the editor is built from a
    // zeroed one.
    if (engine) description = *engine->getProcessDescription();

    // The interface must exist first, since buildEditor is given its raw pointer. This is also why
    // close destroys the view manager before it.
    viewInterface = std::make_unique<OX_VST_View_Interface>(this);
    OX_Rect size{};
    OX_STD::print("Before ViewMan->initialize()");
    viewMan = OX_EditorBridge::buildEditor(viewInterface.get(), parent, description, &size);
    OX_STD::print("After ViewMan->initialize()");

    std::string name = owner ? owner->getStoredProgramName() : "";
    // A stored name of "..." is treated like "initialize": the name is set directly and no preset
    // change is presented.
    if (name == "...") name = "initialize";
    if (name != "initialize") {
        viewInterface->presentPresetChanged();
        if (viewMan) viewMan->handlePresetNameChanged();
    } else {
        viewInterface->externSetPresetName("initialize");
    }
    // VST 2 has no scale call: the editor draws at the scale of the host's
    // toolkit, which makes its window the size it hears times that scale.
    float scale = 1.0f;
    // The cast yields null for a missing view manager or one of another type; the scale then stays
    // 1.
    if (auto* x11Editor = dynamic_cast<OX_X11ViewMan*>(viewMan.get())) {
        x11Editor->setBackingScale(static_cast<float>(platform::x11::hostScale()));
        scale = x11Editor->getHostScale();
    }
    const int32_t w = OX_VST_View_Interface::hostSize(size.w, scale);
    const int32_t h = OX_VST_View_Interface::hostSize(size.h, scale);
    // The rectangle is updated before the host is asked to resize, so a getRect call made during
    // sizeWindow already sees the new size.
    setSize(static_cast<float>(w), static_cast<float>(h));
    sizeWindow(w, h);
    OX_STD::print("/ OX_VST_Editor::open");
    opened = true;
    return true;
}

void OX_VST_Editor::close() {
    if (!opened) return;
    // Clearing the flag first makes a nested close during the teardown return at once.
    opened = false;
    if (viewMan) {
        // The preset lists are cleared and beforeDelete is called while both objects are still
        // alive.
        if (viewInterface) viewInterface->clearModulePresetLists();
        viewMan->beforeDelete();
        viewMan.reset();
    }
    viewInterface.reset();
    systemWindow = nullptr;
    OX_STD::print("closed editor.");
}

void OX_VST_Editor::idle() {
    // Through the instance's modal fiber: a menu or message box parks this
    // work and the host's idle calls for this instance serve it meanwhile;
    // other instances' go on (guihost/ModalFiber.h).
    platform::x11::modal::hostCall(getVstEffect(), [this] {
        // One pass of this thread's run loop comes first, then the effect's main-thread work, the
        // same call that serviceEditorTick makes.
        platform::runloop::RunLoop::current()->runOnce();
        if (OX_VST_base* owner = getVstEffect()) owner->serviceMainThread();
    });
}

int32_t OX_VST_Editor::mapVirtualKey(int32_t virtualKey) {
    switch (virtualKey) {
        case VKEY_RETURN: return 13;
        case VKEY_ESCAPE: return 27;
        case VKEY_LEFT: return 28;
        case VKEY_UP: return 30;
        case VKEY_RIGHT: return 29;
        case VKEY_DOWN: return 31;
        case VKEY_DELETE: return 8;
        case VKEY_F1: return 'g';
        case VKEY_F2: return 'c';
        case VKEY_F3: return 's';
        case VKEY_F4: return 'i';
        case VKEY_F5: return 'h';
        default: return 0;
    }
}

bool OX_VST_Editor::onKeyDown(VstKeyCode& code) {
    // Virtual codes below 58 go through the table, higher ones use the character. A result of 0
    // stands for no key and returns false, as does a key the view manager declines.
    const int32_t key = code.virt < kKeyTableSize ? mapVirtualKey(code.virt) : code.character;
    if (key == 0 || !handleKeyEvent(key, 0)) {
        OX_STD::print("z-ka plugin doesn't use key, returns false (VST) or jumps to default key handler (WindowProc)");
        return false;
    }
    OX_STD::print("key handled by z-ka plugin");
    return true;
}

bool OX_VST_Editor::handleKeyEvent(int32_t key, uint32_t flags) {
    if (!viewMan) return false;
    // Each host bit is translated on its own, so combinations survive: flags 0xA00 has bits 9 and
    // 11 set and gives shift plus option.
    uint32_t modifiers = 0;
    if (flags & (1u << 9)) modifiers |= kModShift;
    if (flags & (1u << 12)) modifiers |= kModControl;
    if (flags & (1u << 11)) modifiers |= kModOption;
    if (flags & (1u << 8)) modifiers |= kModCommand;
    OX_STD::print("OX_VST_Editor::handleKeyEvent %d", key);
    return viewMan->handleKeyEvent(key, modifiers);
}

void OX_VST_Editor::setSize(float width, float height) {
    // The fraction is dropped, so a width of 799.6 puts right 799 past left. The edges are 16-bit,
    // so sizes must stay within 32767.
    rect.right = static_cast<int16_t>(rect.left + static_cast<int32_t>(width));
    rect.bottom = static_cast<int16_t>(rect.top + static_cast<int32_t>(height));
}

// --- OX_VST_ViewHost -------------------------------------------------------------------------------

OX_AudioMan* OX_VST_Editor::getEngine() {
    OX_VST_base* owner = getVstEffect();
    return owner ? owner->getEngine() : nullptr;
}

OX_EditorParamCore* OX_VST_Editor::getEditorParams() {
    OX_VST_base* owner = getVstEffect();
    // The address refers to an object reached through the effect, so callers must not delete it.
    // Without an effect the result is null, and the forwarding methods below do nothing.
    return owner ? &owner->getEditorParams() : nullptr;
}

void OX_VST_Editor::serviceEditorTick() {
    if (OX_VST_base* owner = getVstEffect()) owner->serviceMainThread();
}

void OX_VST_Editor::setParameterAutomated(int32_t publishedIndex, float normalized) {
    if (OX_VST_base* owner = getVstEffect()) owner->automateHost(publishedIndex, normalized);
}

void OX_VST_Editor::beginEdit(int32_t publishedIndex) {
    if (OX_VST_base* owner = getVstEffect()) owner->beginEdit(publishedIndex);
}

void OX_VST_Editor::endEdit(int32_t publishedIndex) {
    if (OX_VST_base* owner = getVstEffect()) owner->endEdit(publishedIndex);
}

void OX_VST_Editor::sizeWindow(int32_t width, int32_t height) {
    if (OX_VST_base* owner = getVstEffect()) owner->sizeWindow(width, height);
}

void OX_VST_Editor::updateDisplay() {
    if (OX_VST_base* owner = getVstEffect()) owner->updateDisplay();
}

void OX_VST_Editor::storeProgramName(const char* name) {
    if (OX_VST_base* owner = getVstEffect()) owner->storeProgramName(name);
}
