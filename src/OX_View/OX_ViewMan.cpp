// The view manager's life cycle: construction, beforeDelete, destruction, the
// per-product instance records, the preference access the controls use and
// the handling of message 39 (a control going away).
#include "OX_View/OX_ViewMan.h"

#include <cstring>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_PresetDisplayChange.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

// Process-wide and unlocked, as the editors are main-thread objects: they
// only detect overlapping construction and destruction.
bool gConstructionRunning = false;
bool gDestructionRunning = false;
int32_t gNumViews = 0;
OX_ViewInstanceRecord* gInstanceRecords = nullptr;
// The view manager whose preset lists' display change is being broadcast
// (broadcastPresetDisplayChange): it takes message 71 as no refresh request.
const OX_ViewMan* presetDisplayBroadcaster = nullptr;

OX_ProductInfo productInfoOf(const OX_ProcessDescription& d) {
    return makeProductInfo(d.productTitle, d.makerName, d.productName, d.productName);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

OX_ViewMan::OX_ViewMan(OX_View_Interface* anInterface, void* aHostView, void* aHostData)
    : impl(new Impl), clipboard(impl->clipboard), sessions(impl->sessions) {
    if (gConstructionRunning) OX_STD::print("ALERT: MultiThreaded UI constrcution");
    gConstructionRunning = true;
    if (gDestructionRunning) OX_STD::print("ALERT: MultiThreaded UI deconstrcution/constrcution");
    ++gNumViews;

    interfaceScale = inverseInterfaceScale = 1.0f;
    viewInterface = anInterface;
    hostView = aHostView;
    hostData = aHostData;

    messageMask = kViewManMask;
    objectHost = new OX_ObjectHost(kObjectHostCapacity);
    setHost(objectHost);
    objectHost->setName(kObjectHostName);

    registrar = OX_View_ControlsRegistrar::instance();

    impl->statusInfos[0].clear();
    impl->statusInfos[1].clear();
    for (OX_Rect*& region : dirtyRegions) region = new OX_Rect{};

    if (viewInterface) viewInterface->initialize(this);

    modulatorActivityRequested = true;
    undoGroupOpen = undoGroupHeld = false;

    privateEngine = new OX_AudioMan(objectHost, 2, 0);
    privateEngine->engage();

    if (viewInterface) {
        if (const ParamInfo* opens = viewInterface->findParameter("PCore", "UI_op")) {
            const auto* value = static_cast<const float*>(viewInterface->getParameterValue(opens->ParamID));
            guiOpenCount = value ? static_cast<int32_t>(*value) : 0;
            const float counted = static_cast<float>(guiOpenCount + 1);
            viewInterface->view_setParameter(opens->ParamID, &counted);
        }
        if (const ParamInfo* complex = viewInterface->findParameter("PCore", "updCplx"))
            complexUpdateParameterId = complex->ParamID;
    }

    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(this));
    OX_STD::print("create viewMan %s", address);

    impl->imageLoaderRunning.store(false);
    gConstructionRunning = false;
    setModal(false);
    firstDraw = true;

    if (viewInterface && viewInterface->getAudioMan())
        OX_STD::print("Running View with AudioMan access.");
    else
        OX_STD::print("Running View w/o AudioMan.");
    clipboard.setDragOperations(4);
}

OX::Copy OX_ViewMan::beginCopy() { return sessions.beginCopy(); }

OX::Paste OX_ViewMan::beginPaste() { return sessions.beginPaste(); }

OX_ViewMan::~OX_ViewMan() {
    if (gDestructionRunning) OX_STD::print("ALERT: MultiThreaded UI deconstruction");
    if (inTimer) OX_STD::print("ALERT: UI deconstruction druing timer");
    gDestructionRunning = true;
    if (gConstructionRunning) OX_STD::print("ALERT: MultiThreaded UI constrcution/deconstruction");
    gDestructionRunning = false;

    // A view manager deleted without beforeDelete still releases everything.
    if (!deleting) beforeDelete();

    delete impl;
    impl = nullptr;
}

void OX_ViewMan::beforeDelete() {
    if (deleting) return;
    OX_STD::print("OX_ViewMan::beforeDelete()");
    // A drag or wheel turn under way ends before anything goes, so the host
    // hears the end of every gesture the editor began.
    if (rootControl) cancelPointerGesture();
    deleting = true;

    if (privateEngine) privateEngine->disengage();
    // A sound-set worker still running is cancelled and joined while the
    // editor is whole (its completion then leaves the views alone).
    impl->dropReceiver.reset();

    stopImageLoader();
    if (impl->imageLoaderThread.joinable()) {
        OX_STD::print("killing ImageLoader thread");
        impl->imageLoaderThread.request_stop();
        impl->imageLoaderThread.join();
        OX_STD::print("ImageLoader thread killed");
    }
    impl->loaderSnapshot.clear();

    unregisterViewsPreferenceListeners();
    if (rootControl) rootControl->unregisterPreferences(true);

    preferenceSaveHolds = 0;
    savePendingPreferences();
    countOutInstance();

    if (viewInterface) viewInterface->viewClosing();
    flushUndoHistory();

    tearingDownTree = true;
    delete rootControl;
    rootControl = nullptr;
    mouseControl = keyControl = keyFocusControl = timerChain = wheelEditControl = nullptr;
    editSelection = editRoot = mainPane = messagePane = statusDisplay = hoverControl = nullptr;
    tearingDownTree = false;
    delete graphics;
    graphics = lastGraphic = nullptr;
    delete colours;
    colours = nullptr;
    delete privateEngine;
    privateEngine = nullptr;
    delete[] overlays;
    overlays = nullptr;
    delete[] overlayAux;
    overlayAux = nullptr;
    for (OX_Rect*& region : dirtyRegions) {
        delete region;
        region = nullptr;
    }
    impl->animations = OX::Animation::Manager();
    impl->cursors.clear();
    currentCursor = nullptr;

    --gNumViews;
    setHost(nullptr);
    delete objectHost;
    objectHost = nullptr;

    if (gNumViews == 0) {
        OX_View_ControlsRegistrar::destroyInstance();
        registrar = nullptr;
        while (gInstanceRecords) {
            OX_ViewInstanceRecord* record = gInstanceRecords;
            gInstanceRecords = record->next;
            OX_STD::print("~OX_ViewInstanceRecord for %s", record->name);
            if (record->preferences) OX_PreferencesView::destroy(record->preferences);
            delete record;
        }
    }
}

intptr_t OX_ViewMan::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        case kMsgControlDeleted:
            // Every control registers with the control mask; anything else
            // that sends 39 is not one of ours.
            if (sender && (sender->messageMask & OX_ViewControl::kControlMask) != 0)
                forgetControl(static_cast<OX_ViewControl*>(sender));
            break;
        case kMsgRefreshAll:
            if (presetDisplayBroadcaster != this) requestFullRefresh();
            break;
        case kMsgKeyText:
            if (const auto* text = static_cast<const char*>(data)) {
                // Leading '^' adds Shift, leading '@' Command, in any order.
                uint32_t modifiers = 0;
                for (;; ++text) {
                    if (*text == '^')
                        modifiers |= kModShift;
                    else if (*text == '@')
                        modifiers |= kModCommand;
                    else
                        break;
                }
                eventBusy = false;
                handleKeyEvent(static_cast<uint8_t>(*text), modifiers);
            }
            break;
        case kMsgQueryMessagePane:
            if (data) *static_cast<int32_t*>(data) = messagePane ? 1 : 0;
            break;
        default: break;
    }
    return OX_Object::receive(sender, message, argument, data);
}

void broadcastPresetDisplayChange(OX_ViewMan& viewMan, const void* moduleName, int32_t argument) {
    OX_ViewControl* root = viewMan.getRootControl();
    if (!root) return;
    struct Held {
        const OX_ViewMan* before;
        explicit Held(const OX_ViewMan* vm) : before(presetDisplayBroadcaster) { presetDisplayBroadcaster = vm; }
        ~Held() { presetDisplayBroadcaster = before; }
    } held(&viewMan);
    root->send(0, OX_ViewMessage::kPresetDisplayChanged, argument, const_cast<void*>(moduleName));
}

void OX_ViewMan::forgetControl(OX_ViewControl* control) {
    if (mouseControl == control) mouseControl = nullptr;
    if (keyControl == control) keyControl = nullptr;
    if (keyFocusControl == control) keyFocusControl = nullptr;
    if (hoverControl == control) hoverControl = nullptr;
    if (wheelEditControl == control) wheelEditControl = nullptr;
    if (messagePane == control) messagePane = nullptr;
    if (mainPane == control) mainPane = nullptr;
    if (editRoot == control) editRoot = nullptr;
    if (textInputTarget == control) textInputTarget = nullptr;
    if (menuTarget == control) menuTarget = nullptr;
    if (lastScriptControl == control) lastScriptControl = rootControl != control ? rootControl : nullptr;
    if (currentScriptContainer == control) currentScriptContainer = rootControl != control ? rootControl : nullptr;
    if (rootControl == control) rootControl = static_cast<OX_ViewControl*>(control->getNext());
    // The selection chain: its links live in the controls.
    if (editSelection == control) {
        editSelection = control->getNextSelected();
    } else {
        for (OX_ViewControl* c = editSelection; c; c = c->getNextSelected()) {
            if (c->getNextSelected() == control) {
                c->setNextSelected(control->getNextSelected());
                break;
            }
        }
    }
    // The chains are rebuilt without it: cut them at once so no tick walks
    // into the control, then relink on the next tick.
    for (OX_ViewControl* c = timerChain; c; c = c->getNextTimerControl()) {
        if (c == control) {
            timerChain = nullptr;
            timerChainRebuildRequested = true;
            break;
        }
    }
    for (OX_ViewControl* c = statusDisplay; c; c = c->getNextDisplayControl()) {
        if (c == control) {
            statusDisplay = nullptr;
            break;
        }
    }
    if (overlays) removeOverlay(control);
    impl->animations.cancel(control);
}

// ---------------------------------------------------------------------------
// Records

void OX_ViewMan::setProcessDescription(const OX_ProcessDescription* description) {
    if (description) impl->processDescription = *description;
}

const OX_ProcessDescription* OX_ViewMan::getProcessDescription() const { return &impl->processDescription; }

OX_ViewInstanceRecord* OX_ViewMan::getInstanceRecord() {
    const char* product = impl->processDescription.productName;
    OX_ViewInstanceRecord** tail = &gInstanceRecords;
    for (OX_ViewInstanceRecord* r = gInstanceRecords; r; r = r->next) {
        if (std::strncmp(r->name, product, sizeof r->name - 1) == 0 && strnlen(product, 32) < sizeof r->name)
            return r;
        tail = &r->next;
    }
    auto* record = new OX_ViewInstanceRecord;
    OX_STD::Strcpy32(record->name, product);
    record->preferences = OX_PreferencesView::getInstance(record->name);
    *tail = record;
    return record;
}

uint32_t OX_ViewMan::getInstanceUseCount() { return getInstanceRecord()->useCount; }

void OX_ViewMan::countOutInstance() {
    // Once per view: viewWillDetach and beforeDelete both come here.
    if (!countedInRecord) return;
    countedInRecord = false;
    OX_ViewInstanceRecord* record = getInstanceRecord();
    if (record->useCount > 0) --record->useCount;
    if (record->useCount == 0) {
        if (record->preferences) {
            const OX_ProductInfo info = productInfoOf(impl->processDescription);
            record->preferences->savePreferences(&info, getAuthor());
        }
    } else {
        OX_STD::print("Records Still existing: %d", static_cast<int32_t>(record->useCount));
    }
}

void OX_ViewMan::countInstance() {
    if (countedInRecord) return;
    countedInRecord = true;
    OX_ViewInstanceRecord* record = getInstanceRecord();
    ++record->useCount;
    OX_STD::print("numInstances %d", static_cast<int32_t>(record->useCount));
}

int32_t OX_ViewMan::getNumViews() { return gNumViews; }

OX_PreferencesView* OX_ViewMan::getPreferences() { return getInstanceRecord()->preferences; }

const char* OX_ViewMan::getAuthor() { return OX_PreferencesView::authorText; }

void OX_ViewMan::setAuthor(const char* author) {
    getInstanceRecord();
    OX_PreferencesView::setAuthor(author ? author : "");
}

const ParamInfo* OX_ViewMan::getRecentParameter(int32_t back) {
    if (back < 1 || back > kRecentParameters) return nullptr;
    return recentParameters[(recentParameterCount - back + kRecentParameters) % kRecentParameters];
}

void OX_ViewMan::noteRecentParameter(const ParamInfo* parameter) {
    recentParameters[recentParameterCount] = parameter;
    recentParameterCount = (recentParameterCount + 1) % kRecentParameters;
}

int32_t OX_ViewMan::nextInstanceId() { return instanceCounter++; }

// ---------------------------------------------------------------------------
// Preferences the controls use (the full preference storage builds on these)

void OX_ViewMan::setPreference(const char* group, const char* name, const char* value, int32_t id, int32_t kind,
                               bool save) {
    setPreferenceValue(group, name, value, id, kind, save, true);
}

void OX_ViewMan::setPreferenceValue(const char* group, const char* name, const char* value, int32_t id, int32_t kind,
                                    bool save, bool notify) {
    OX_PreferencesView* store = getPreferences();
    if (!store) return;
    const OX_ProductInfo info = productInfoOf(impl->processDescription);
    if (save && preferenceSaveHolds > 0) {
        save = false;
        preferenceSavePending = true;
    }
    store->setPreference(group, name, value, id, kind, &info, save, notify);
}

void OX_ViewMan::releasePreferenceSaves(bool later) {
    if (preferenceSaveHolds > 0) --preferenceSaveHolds;
    if (preferenceSaveHolds > 0 || !preferenceSavePending || later) return;
    savePendingPreferences();
}

void OX_ViewMan::savePendingPreferences() {
    if (!preferenceSavePending) return;
    preferenceSavePending = false;
    if (OX_PreferencesView* store = getPreferences()) {
        const OX_ProductInfo info = productInfoOf(impl->processDescription);
        store->savePreferences(&info, getAuthor());
    }
}

const char* OX_ViewMan::getPreferenceValue(const char* group, const char* name, int32_t id) {
    OX_PreferencesView* store = getPreferences();
    if (!store) {
        OX_STD::print("no Inst rec to provide for prefs");
        return nullptr;
    }
    return store->getPreferenceValue(group, name, id);
}

void OX_ViewMan::setPreferenceGUIInfo(const char* group, const char* name, int32_t id,
                                      const OX_PreferenceDescriptor* record) {
    OX_PreferencesView* store = getPreferences();
    OX_PreferenceEntry* entry = store ? store->getPreference(group, name, id) : nullptr;
    if (!entry) {
        OX_STD::print("OX_ViewMan::setPreferenceGUIInfo -> no such prederence found: %s %s %d", group, name, id);
        return;
    }
    store->setPreferenceUIInfo(entry, record);
}

void OX_ViewMan::registerPreferenceListener(const char* group, const char* name, int32_t id,
                                            OX_View_IPreferenceListener* listener) {
    // The store logs a key without entry.
    if (OX_PreferencesView* store = getPreferences())
        store->registerListenerToPreference(store->getPreference(group, name, id), listener);
}

void OX_ViewMan::unregisterPreferenceListener(const char* group, const char* name, int32_t id,
                                              OX_View_IPreferenceListener* listener) {
    if (OX_PreferencesView* store = getPreferences())
        store->unregisterListenerToPreference(store->getPreference(group, name, id), listener);
}

bool OX_ViewMan::getKeyControlPreference() {
    const char* value = getPreferenceValue("AllViews", "KeyControl", 0);
    return value && std::strcmp(value, "YES") == 0;
}

bool OX_ViewMan::isMidiLearnSelected(int32_t parameterId) const {
    for (int32_t i = 0; i < midiLearnCount && i < 8; ++i)
        if (midiLearnSelection[i] == parameterId) return true;
    return false;
}

