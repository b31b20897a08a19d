/*
 * Connects the plug-in's editor to a VST 3 host on one side and to the processor on the other.
 * attached builds the editor inside the host's window and removed undoes it, with `open` marking
 * the time between. Sizes live in two units: `rect` holds host pixels, the editor's view works in
 * view points, and contentScale converts between them. Edits go out through the processor's
 * component handler, while loaded states go into the engine first and are then read back for the
 * controls.
 */
#include "OX_VST3/OX_VST3_ViewInterface.h"

#include <cstdint>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "OX_VST3/OX_VST3_Processor.h"
#include "OX_VST3/ZkaParameter.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/runloop/RunLoop.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst3;

namespace {

// The preset kind for which setStateInfo sets SelMod around a load.
constexpr int32_t kModulePresets = 2;
// Parameters a state load does not push to the controls: hidden ones,
// live state and those that only live in presets.
constexpr uint32_t kNoRefreshFlags = ParamInfo::kFlagsNeverSaved | ParamInfo::kFlagPresetOnly;

// Host key code -> view-manager key for the codes 0..74; the rest are 0.
constexpr int32_t keyTableEntry(int32_t code) {
    switch (code) {
        case KEY_RETURN: return 13;
        case KEY_ESCAPE: return 27;
        case KEY_LEFT: return 28;
        case KEY_UP: return 30;
        case KEY_RIGHT: return 29;
        case KEY_DOWN: return 31;
        // F1 to F5 become plain letters, the same values that typed lower-case letters hand to the
        // editor.
        case KEY_F1: return 'g';
        case KEY_F2: return 'c';
        case KEY_F3: return 's';
        case KEY_F4: return 'i';
        case KEY_F5: return 'h';
        default: return 0;
    }
}

}  // namespace

// The pointer is stored without taking a reference, so the processor must still exist when an open
// view is removed or deleted.
OX_VST3_ViewInterface::OX_VST3_ViewInterface(OX_VST3_Processor* aProcessor) : processor(aProcessor) {}

// Runs from the last release(). Calling removed() here lets go of the frame and the editor when
// the host never removed the view; after a normal removal it finds nothing left to undo.
OX_VST3_ViewInterface::~OX_VST3_ViewInterface() {
    OX_STD::print("OX_VST3_ViewInterface::~OX_VST3_ViewInterface()");
    removed();
    heldKeys.clear();
}

// --- FUnknown ------------------------------------------------------------------------------------------

tresult OX_VST3_ViewInterface::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // The casts matter because the two interfaces are separate bases with their own addresses
    // inside the object. FUnknown is answered with the IPlugView base each time, so the object
    // keeps one identity.
    if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPlugView::iid))
        *obj = static_cast<IPlugView*>(this);
    else if (iidEqual(iid, IPlugViewContentScaleSupport::iid))
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    if (!*obj) return kNoInterface;
    // The caller owns this reference and has to release it.
    addRef();
    return kResultOk;
}

// Relaxed order is enough, as whoever adds a reference already holds one or was handed the object
// by a holder.
uint32 OX_VST3_ViewInterface::addRef() {
    return static_cast<uint32>(refCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

// The acquire-release order makes what other threads wrote before their own release visible to the
// thread that deletes. The count is returned from the local `left`, because refCount no longer
// exists after the delete.
uint32 OX_VST3_ViewInterface::release() {
    const int32_t left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return static_cast<uint32>(left);
}

// --- IPlugView -----------------------------------------------------------------------------------------

tresult OX_VST3_ViewInterface::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult OX_VST3_ViewInterface::attached(void* parent, FIDString) {
    OX_STD::print("OX_VST3_ViewInterface::attached");
    if (editor) removed();  // a second attach without remove starts afresh
    // The editor's timers are its instance's (guihost/ModalFiber.h).
    platform::runloop::OwnerScope owner(processor);
    if (processor) processor->wakeMainThreadService();
    // Set before the editor is built: while `open` is false, getNativeView returns null and
    // extern_setParameter drops its values.
    open = true;
    parentWindow = parent;
    OX_ProcessDescription description{};
    getProcessDescription(&description);
    // The parameter core hears editorOpened before the controls are built and editorReady after
    // it, so the build has to stay between the two calls.
    if (processor) processor->getEditorParams().editorOpened();
    editor = buildEditor(this, parent, description, &rect);
    if (processor) processor->getEditorParams().editorReady();
    // The factory gives the view's size in view points; the host counts
    // pixels at its content scale.
    const float points[2] = {rect.w, rect.h};
    // A dynamic_cast of null gives null, so this also holds when no editor was built.
    if (auto* platform = dynamic_cast<OX_X11ViewMan*>(editor.get())) platform->setBackingScale(contentScale);
    rect.w = static_cast<float>(OX_X11EditorView::pixelsFor(points[0], contentScale));
    rect.h = static_cast<float>(OX_X11EditorView::pixelsFor(points[1], contentScale));
    // Takes the saved view points, not `rect`, which is in pixels by now: resize applies the scale
    // itself and would apply it a second time.
    resize(points[0], points[1]);

    OX_ViewPresetList* presets = getModulePresetList("Presets");
    const char* shown = presets ? presets->getCurrentPresetName().c_str() : "";
    OX_STD::print("presentPresetChanged(); from attach Editor %s", shown);
    presentPresetChanged();
    OX_STD::print("/ presentPresetChanged(); from attach Editor %s", shown);
    if (editor) editor->handlePresetNameChanged();
    OX_STD::print("/ handlePresetNameChanged(); from attach Editor %s", shown);
    return kResultOk;
}

// Can be called repeatedly: `open` and `editor` are cleared on the first pass, so the processor is
// not told twice of one closing.
tresult OX_VST3_ViewInterface::removed() {
    OX_STD::print("OX_VST3_ViewInterface::removed ()");
    // The frame goes first, so that a resize during the teardown changes only `rect` and no longer
    // reaches the host.
    setFrame(nullptr);
    if (open && processor) processor->getEditorParams().editorClosed();
    // What the closing queued goes in at the ticks of the next second.
    if (open && processor) processor->wakeMainThreadService();
    open = false;
    if (editor) {
        // The preset lists are cleared and beforeDelete runs while the editor still exists; only
        // then is it destroyed.
        clearModulePresetLists();
        editor->beforeDelete();
        editor.reset();
        parentWindow = nullptr;
        OX_STD::print("OX_VST3_ViewInterface::removed: delete cocoaView");
    } else {
        OX_STD::print("but there is no cocoaview");
    }
    return kResultOk;
}

tresult OX_VST3_ViewInterface::onWheel(float) { return kResultOk; }

// Codes from VKEY_FIRST_ASCII up are characters shifted by 80, so 145 becomes 65, an 'A'. Space
// has its own test because the table has no entry for it and would answer 0, which onKeyDown takes
// as "use the character instead".
int32_t OX_VST3_ViewInterface::mapKey(int32_t keyCode) {
    if (keyCode >= VKEY_FIRST_ASCII && keyCode <= 255) return keyCode - 80;
    if (keyCode == KEY_SPACE) return ' ';
    if (keyCode >= 0 && keyCode < kKeyTableSize) return keyTableEntry(keyCode);
    return 0;
}

// Each modifier is tested on its own because the view manager numbers its bits differently from
// the host. Shift with command gives 1 | 8 = 9; other host bits are dropped.
uint32_t OX_VST3_ViewInterface::mapModifiers(int32_t modifiers) {
    uint32_t out = 0;
    if (modifiers & kShiftKey) out |= 1;
    if (modifiers & kControlKey) out |= 2;
    if (modifiers & kAlternateKey) out |= 4;
    if (modifiers & kCommandKey) out |= 8;
    return out;
}

// Offers the key to the editor as a mapped code if mapKey knows it, otherwise as its character.
// Only a press the editor took is put in heldKeys; kResultFalse leaves the key to the host.
tresult OX_VST3_ViewInterface::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    OX_STD::print("OX_VST3_ViewInterface::onKeyDown modifier %d", modifiers);
    if (!editor) return kResultFalse;
    const int32_t mapped = mapKey(keyCode);
    const uint32_t mods = mapModifiers(modifiers);
    if (mapped != 0) {
        if (!editor->handleKeyEvent(mapped, mods)) return kResultFalse;
        heldKeys.insert(keyCode);
        return kResultOk;
    }
    if (key == 0 || key > 255) return kResultFalse;  // nothing the editor could take
    if (!editor->handleKeyEvent(key, mods)) return kResultFalse;
    // A character key goes up with the same (unmapped) key code and
    // character: both are remembered so that its key-up is matched.
    heldKeys.insert(-1 - static_cast<int32_t>(key));
    return kResultOk;
}

// The editor is not told of key-ups. One counts as handled only if its key-down was taken, and
// erasing the entry makes a second key-up return false.
tresult OX_VST3_ViewInterface::onKeyUp(char16 key, int16 keyCode, int16) {
    if (heldKeys.erase(keyCode) > 0) return kResultOk;
    // Characters are held as -1 - key, so 'a' (97) is stored as -98. Stored key codes are 0 or
    // higher, so the two kinds cannot collide in the set.
    if (mapKey(keyCode) == 0 && heldKeys.erase(-1 - static_cast<int32_t>(key)) > 0) return kResultOk;
    return kResultFalse;
}

tresult OX_VST3_ViewInterface::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    // `rect` keeps an origin and a size while ViewRect wants two corners; the casts cut fractions
    // off towards zero.
    size->left = static_cast<int32>(rect.x);
    size->top = static_cast<int32>(rect.y);
    size->right = static_cast<int32>(rect.x + rect.w);
    size->bottom = static_cast<int32>(rect.y + rect.h);
    return kResultOk;
}

tresult OX_VST3_ViewInterface::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    OX_STD::print("onSize. %d %d %d %d", newSize->left, newSize->right, newSize->top, newSize->bottom);
    // The host's pixels are stored unscaled. At a contentScale of 2, a window of 2440 x 1440 is
    // kept as such and the editor's view is set to 1220 x 720.
    rect = OX_Rect{static_cast<float>(newSize->left), static_cast<float>(newSize->top),
                   static_cast<float>(newSize->right - newSize->left),
                   static_cast<float>(newSize->bottom - newSize->top)};
    // The editor's view follows the host's window: its pixels over the scale.
    if (auto* platform = dynamic_cast<OX_X11ViewMan*>(editor.get()))
        platform->setViewSize(rect.w / contentScale, rect.h / contentScale);
    return kResultOk;
}

tresult OX_VST3_ViewInterface::onFocus(TBool) { return kResultOk; }

tresult OX_VST3_ViewInterface::setFrame(IPlugFrame* newFrame) {
    OX_STD::print("OX_VST3_ViewInterface::setFrame. frame == nullptr %d", newFrame == nullptr ? 1 : 0);
    // Without this test, setting the same frame again could release its last reference before the
    // new one is taken.
    if (newFrame == frame) return kResultOk;
    // The view owns one reference to the frame it holds; removed() gives it back by setting null.
    if (frame) frame->release();
    frame = newFrame;
    if (frame) frame->addRef();
    return kResultOk;
}

// The editor sizes itself (through resize); the host does not drive it.
tresult OX_VST3_ViewInterface::canResize() { return kResultFalse; }

tresult OX_VST3_ViewInterface::checkSizeConstraint(ViewRect*) { return kResultOk; }

// The host's pixels per view point: the editor's surface takes them, and
// the host is asked for the window the surface now needs.
tresult OX_VST3_ViewInterface::setContentScaleFactor(ScaleFactor factor) {
    // Written as a negated comparison so that NaN is refused too. What passes is finite and above
    // 0, which keeps the divisions by contentScale defined.
    if (!(factor > 0.0f) || !std::isfinite(factor) || factor > 16.0f) return kInvalidArgument;
    if (factor == contentScale) return kResultOk;
    // Worked out with the old scale, so it must come before contentScale changes: 1220 pixels at
    // scale 1 are 1220 points, and those points are then requested at the new scale. An existing
    // view's own size takes precedence.
    float points[2] = {rect.w / contentScale, rect.h / contentScale};
    contentScale = factor;
    if (auto* platform = dynamic_cast<OX_X11ViewMan*>(editor.get()); platform && platform->getView()) {
        points[0] = platform->getView()->getWidth();
        points[1] = platform->getView()->getHeight();
        platform->setBackingScale(contentScale);
    }
    resize(points[0], points[1]);
    return kResultOk;
}

// --- the view-interface face ---------------------------------------------------------------------------

OX_AudioMan* OX_VST3_ViewInterface::getAudioMan() { return processor ? processor->getEngine() : nullptr; }

// `width` x `height` are view points; the host counts pixels at its content
// scale, as the editor's surface comes out at that size. The stored rect
// follows the host's onSize.
void OX_VST3_ViewInterface::resize(float width, float height) {
    ViewRect wanted{0, 0, OX_X11EditorView::pixelsFor(width, contentScale),
                    OX_X11EditorView::pixelsFor(height, contentScale)};
    if (!frame) {
        // No host window to ask: the size is the editor's own.
        rect.w = static_cast<float>(wanted.right);
        rect.h = static_cast<float>(wanted.bottom);
        return;
    }
    // The host's answer is not examined: `rect` changes only when onSize arrives. `wanted` is a
    // local, so its address is good for this call only.
    frame->resizeView(static_cast<IPlugView*>(this), &wanted);
}

OX_EditorParamCore* OX_VST3_ViewInterface::editorParams() {
    return processor ? &processor->getEditorParams() : nullptr;
}

void OX_VST3_ViewInterface::serviceInstance() {
    if (processor) processor->serviceEditorTick();
}

// Sends the plain value as 0..1: over a range of 0 to 10, a value of 2.5 goes out as 0.25. Without
// a processor or handler the edit is not reported.
void OX_VST3_ViewInterface::tellHostValue(const ParamInfo& info, float value) {
    if (IComponentHandler* handler = processor ? processor->getComponentHandler() : nullptr)
        handler->performEdit(ZkaParameter::hostIdOf(info), ZkaParameter(info).toNormalized(value));
}

// VST 3 expects performEdit between beginEdit and endEdit for the same id, so all three calls take
// theirs from hostIdOf.
void OX_VST3_ViewInterface::tellHostGesture(const ParamInfo& info, bool begin) {
    IComponentHandler* handler = processor ? processor->getComponentHandler() : nullptr;
    if (!handler) return;
    if (begin)
        handler->beginEdit(ZkaParameter::hostIdOf(info));
    else
        handler->endEdit(ZkaParameter::hostIdOf(info));
}

void OX_VST3_ViewInterface::tellHostStateChanged() {
    if (processor) processor->tellHostStateChanged();
}

void OX_VST3_ViewInterface::extern_setParameter(int32_t index, const void* value, int32_t automatable) {
    if (open) OX_View_Interface::extern_setParameter(index, value, automatable);
}

// Loads a state into the engine, then brings the controls up to date. For a module preset, SelMod
// holds the module's objectId during the load and goes back to 0 afterwards, so the selection does
// not outlast it.
void OX_VST3_ViewInterface::setStateInfo(const void* data, int32_t size, const char* moduleName) {
    OX_STD::print("OX_VST3_ViewInterface::setStateInfo called! inModuleName %s", moduleName ? moduleName : "");
    OX_AudioMan* engine = getAudioMan();
    OX_ViewPresetList* list = moduleName ? getModulePresetList(moduleName) : nullptr;
    // Stays true through both the load and the refresh; a return added in between would leave it
    // set.
    loadingState = true;
    const ParamInfo* selector =
        list && list->getPresetKind() == kModulePresets ? findParameter("PCore", "SelMod") : nullptr;
    if (engine && data && size > 0) {
        const OX_ModuleTableEntry* module = selector ? findModuleByName(moduleName) : nullptr;
        if (module) engine->setParameterValue(selector->ParamID, false, static_cast<float>(module->objectId));
        engine->setStateInfo(static_cast<const char*>(data), size, 0);
        // Reset even when the module name was not found and SelMod was never set above.
        if (selector) engine->setParameterValue(selector->ParamID, false, 0.0f);
    }
    // Every shown value follows the new state.
    for (int32_t i = 0; open && i < parameterCount; ++i) {
        const ParamInfo& info = parameters[static_cast<size_t>(i)];
        if (info.baseKind() == ParamInfo::kMeter || info.hasAnyFlag(kNoRefreshFlags)) continue;
        // Read back through getParameterValue rather than taken from `data`, so the controls are
        // refreshed even when there was nothing to load. A parameter without a value is skipped.
        const void* value = getParameterValue(i);
        if (value) OX_View_Interface::extern_setParameter(i, value, 0);
    }
    loadingState = false;
}

void OX_VST3_ViewInterface::nativePresetChanged(const char*) {
    OX_STD::print("OX_VST3_ViewInterface::nativePresetChanged");
    // The name passed in is ignored.
    presentPresetChanged();
}
