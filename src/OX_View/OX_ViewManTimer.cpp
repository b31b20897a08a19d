// The timer tick and the lists it walks: deferred tasks, timer clients,
// layout clients and the controls' timer chain.
#include <algorithm>
#include <map>
#include <system_error>
#include <unordered_set>

#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

// ---------------------------------------------------------------------------
// The tick

void OX_ViewMan::timerTick() {
    // These early returns leave the request flags untouched, so work asked for meanwhile waits for
    // a later tick.
    if (deleting) return;
    if (absolutelyNoDrawing) {
        OX_STD::print("absolutelyNoDrawing");
        return;
    }
    // A tick that arrives from inside a callback ends here; otherwise it would walk the client
    // list and timer chain a second time.
    if (inTimer) return;
    if (viewInterface && !viewInterface->isReady()) return;

    if (refreshAllRequested) {
        // Cleared before the call, so a refresh requested during the refresh is kept for the next
        // tick.
        refreshAllRequested = false;
        if (viewInterface) viewInterface->refreshAllControls();
    }
    if (presetStepCount != 0) {
        // One step per tick; without a "Presets" list the step is skipped.
        const bool next = presetStepCount > 0;
        // Moves the count one towards zero: 3 selects the next preset on three ticks, -2 the
        // previous one on two.
        presetStepCount += next ? -1 : 1;
        if (OX_PresetListOperations* list = viewInterface ? viewInterface->getPresetListOperations("Presets") : nullptr) {
            if (next)
                list->selectNextPreset();
            else
                list->selectPreviousPreset();
        }
    }
    if (deferredActionRequested) {
        deferredActionRequested = false;
        deferred();
    }
    // The engine reports its audio preferences in a burst: one save for all
    // (and for what the opening held back).
    holdPreferenceSaves();
    if (viewInterface) viewInterface->receiveInterComMessages();
    releasePreferenceSaves();
    runQueuedTasks();

    // An id of zero or less means that no parameter is watched.
    if (complexUpdateParameterId > 0 && viewInterface) {
        const auto* current = static_cast<const int32_t*>(viewInterface->getParameterValue(complexUpdateParameterId));
        const int32_t n = current ? *current : 0;
        // The value names another parameter: only indexes the engine has count.
        if (n > 0 && n < viewInterface->getNumParameters()) {
            // The named parameter is set to the value it already has. If the watched parameter
            // holds 12, parameter 12 is sent again on each tick that gets here.
            if (const void* value = viewInterface->getParameterValue(n)) viewInterface->extern_setParameter(n, value, 0);
        }
    }

    inTimer = true;
    impl->animations.tick();
    if (pendingSetupDoneIndex >= 0) {
        const int32_t index = pendingSetupDoneIndex;
        // Reset before the call, so an index set by setupDone itself is not lost.
        pendingSetupDoneIndex = -1;
        setupDone(index);
    }
    // A size step a control chose shows once its press is over: a new scale
    // under a held pointer would move what it drags.
    if (pendingSizeStep != kNoSizeStep && !mouseButtonDown) {
        const float scale = scaleOfSizeStep(pendingSizeStep);
        pendingSizeStep = kNoSizeStep;
        // A step that leads to the present scale changes nothing, and the parameter below is left
        // alone too.
        if (scale != interfaceScale) {
            if (viewInterface)
                if (const ParamInfo* chosen = viewInterface->findParameter("PCore", "GScSet")) {
                    const float on = 1.0f;
                    const void* now = viewInterface->getParameterValue(chosen->ParamID);
                    // Written only when it is not already 1; a missing value counts as not on.
                    if (!now || *static_cast<const float*>(now) != on) viewInterface->view_setParameter(chosen->ParamID, &on);
                }
            setScale(scale);
        }
    }
    // Without an interface the request stays pending.
    if (modulatorActivityRequested && viewInterface) {
        viewInterface->updateModulatorActivity(modulatorActivityArgument);
        modulatorActivityRequested = false;
        modulatorActivityArgument = false;
    }
    if (wheelEditControl) {
        // The old count is tested: starting at 3, the ticks see 3, 2 and 1, and the third ends the
        // edit.
        if (wheelEditTicksLeft-- <= 1) {
            OX_ViewControl* control = wheelEditControl;
            // Cleared first, so endWheelEdit may register a control again without having it wiped
            // here.
            wheelEditControl = nullptr;
            control->endWheelEdit();
        }
    }
    // The rebuild comes before the chain is walked further down, so this tick already uses the new
    // one.
    if (timerChainRebuildRequested) {
        rebuildTimerChain();
        timerChainRebuildRequested = false;
    }

    // While this is set, removeTimerClient only notes the client. Erasing at once would shift the
    // indexes and skip a neighbour.
    impl->iteratingTimerClients = true;
    // Indexes, not iterators: a callback may add clients (appended, called next tick... or now).
    for (size_t i = 0; i < impl->timerClients.size(); ++i) {
        OX_TimerClient* client = impl->timerClients[i];
        // A client that returns false is taken off the list after the pass.
        if (!client->timerCallback()) impl->timerClientsToRemove.push_back(client);
    }
    impl->iteratingTimerClients = false;
    if (!impl->timerClientsToRemove.empty()) {
        // The flag is off by now, so removeTimerClient really erases. A client noted twice does no
        // harm, as the second search finds nothing.
        const std::vector<OX_TimerClient*> removals = std::move(impl->timerClientsToRemove);
        impl->timerClientsToRemove.clear();
        for (OX_TimerClient* client : removals) removeTimerClient(client);
    }
    // Done after the client pass, so a callback that asks for the release does not lose the
    // receiver while it runs.
    if (impl->dropReceiverReleasePending) {
        impl->dropReceiverReleasePending = false;
        impl->dropReceiver.reset();
    }

    if (timerChain) OX_ViewControl::runTimerChain(timerChain);

    // A loader that finished asks for its repaint here, on this thread.
    if (impl->loaderRepaintPending.exchange(false)) drawControl();
    // Drawn after the clients and the chain, so what they change can show in the same tick.
    drawRegion(nullptr);
    // Keeps the guard up for the rest of the tick, whatever drawing left in it.
    inTimer = true;

    if (scaleCountdown != 0) {
        // Zero means idle. A countdown of 2 applies the stored scale on the second tick.
        if (--scaleCountdown == 0) setScale(interfaceScale);
    }

    startImageLoader();

    if (viewInterface) viewInterface->afterTimerTick();
    inTimer = false;
}

// ---------------------------------------------------------------------------
// Deferred tasks

void OX_ViewMan::enqueueTask(Task&& task) { impl->taskQueue.push_back(std::move(task)); }

size_t OX_ViewMan::queuedTaskCount() const { return impl->taskQueue.size(); }

// Works in two passes: the first counts tasks per key and collects released keys, the second
// decides. A release therefore also frees waiting tasks queued before it, but it holds for this
// run only.
void OX_ViewMan::runQueuedTasks() {
    if (impl->taskQueue.empty()) return;
    std::map<const void*, int32_t> lastPerKey;
    std::unordered_set<const void*> released;
    for (const Task& task : impl->taskQueue) {
        if (task.kind == Task::LastPerKey || task.kind == Task::LastPerKeyWaitForKey) ++lastPerKey[task.key];
        if (task.kind == Task::ReleaseKey) released.insert(task.key);
    }
    // Detached: tasks kept or queued meanwhile go to the emptied queue.
    std::vector<Task> run = std::move(impl->taskQueue);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    impl->taskQueue.clear();
    for (Task& task : run) {
        bool runIt = false;
        switch (task.kind) {
            case Task::Always: runIt = true; break;
            case Task::LastPerKey:
            case Task::LastPerKeyWaitForKey: {
                int32_t& count = lastPerKey[task.key];
                // Of three tasks with one key, the first two are dropped as the count falls from 3
                // to 1, and the third goes on. Both "last" kinds share this count.
                if (count > 1) {
                    --count;
                    continue;  // dropped unrun
                }
                if (task.kind == Task::LastPerKey || released.count(task.key)) {
                    runIt = true;
                } else {
                    // Goes back unrun and is counted afresh next time, so a newer task with the
                    // same key can still replace it.
                    impl->taskQueue.push_back(std::move(task));
                    continue;
                }
                break;
            }
            case Task::WaitForKey:
                if (released.count(task.key)) {
                    runIt = true;
                } else {
                    impl->taskQueue.push_back(std::move(task));
                    continue;
                }
                break;
            // Its effect was taken in the first pass; its own function is not called.
            case Task::ReleaseKey:
            default: continue;
        }
        // A task that answers Again joins the new queue and waits for the next run, so it cannot
        // keep this loop going.
        if (runIt && task.run && task.run(this) == OX_Exec::Again) impl->taskQueue.push_back(std::move(task));
    }
}

// ---------------------------------------------------------------------------
// Timer and layout clients

void OX_ViewMan::addTimerClient(OX_TimerClient* client) {
    if (!client) return;
    auto& list = impl->timerClients;
    // Adding a client twice has no effect, so each is called once per pass.
    if (std::find(list.begin(), list.end(), client) == list.end()) list.push_back(client);
}

// A client removed during the pass may still be called in it, and so has to outlive the pass.
void OX_ViewMan::removeTimerClient(OX_TimerClient* client) {
    if (impl->iteratingTimerClients) {
        impl->timerClientsToRemove.push_back(client);
        return;
    }
    auto& list = impl->timerClients;
    const auto it = std::find(list.begin(), list.end(), client);
    if (it != list.end()) list.erase(it);
}

void OX_ViewMan::addLayoutClient(OX_LayoutClient* client) {
    // Duplicates are kept here: a client added twice is updated twice, and one removal takes out
    // both entries.
    if (client) impl->layoutClients.push_back(client);
}

void OX_ViewMan::removeLayoutClient(OX_LayoutClient* client) {
    auto& list = impl->layoutClients;
    list.erase(std::remove(list.begin(), list.end(), client), list.end());
}

void OX_ViewMan::runLayoutClients() {
    impl->inLayout = true;
    // The size is read anew each round, so a client added by an update runs in the same pass.
    for (size_t i = 0; i < impl->layoutClients.size(); ++i) impl->layoutClients[i]->updateLayout();
    impl->inLayout = false;
}

// ---------------------------------------------------------------------------
// Chains, requests, scale

void OX_ViewMan::rebuildTimerChain() {
    // Cleared before the root test, so that without a root control no old chain remains.
    timerChain = nullptr;
    if (!rootControl) return;
    OX_ViewControl** link = &timerChain;
    OX_ViewControl::collectTimerControls(rootControl, &link);
}

// Each call restarts the countdown in timerTick, so the edit ends only after the wheel has rested.
void OX_ViewMan::setWheelEditControl(OX_ViewControl* control) {
    wheelEditControl = control;
    wheelEditTicksLeft = kWheelEditTicks;
}

void OX_ViewMan::requestModulatorActivity(bool argument) {
    modulatorActivityRequested = true;
    // True wins until the tick has passed it on: true followed by false still reports true.
    modulatorActivityArgument = argument || modulatorActivityArgument;
}

void OX_ViewMan::storeScale(float scale) {
    // Only stores the value; setScale applies it. Zero, negative and NaN scales are ignored.
    if (scale > 0.0f) interfaceScale = scale;
}

OX::Animation::Manager& OX_ViewMan::getAnimations() { return impl->animations; }
