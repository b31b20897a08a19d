#pragma once
// The view manager's heavier members, kept out of OX_ViewMan.h so the header
// every control includes stays lean. Included by the view manager's sources
// only.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "OX_View/OX_Animation.h"
#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_DialogDelegate.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_ViewTask.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/files/OX_Locale.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"
#include "clipboard/OX_DragDrop.h"

struct OX_ViewMan::Impl {
    OX_Clipboard::Clipboard clipboard;
    OX::SessionSharing sessions{&clipboard};
    std::map<std::string, std::unique_ptr<OX_Cursor>> cursors;
    std::vector<OX_LayoutClient*> layoutClients;
    bool inLayout = false;
    OX_ProcessDescription processDescription{};
    std::string paths[kNumPaths];
    std::vector<OX_ViewTheme> themes;
    std::string scriptPath;
    std::string loadedScriptPath;
    // The first script read since the last check that ends inside a line
    // (the file was cut short); empty when none did.
    std::string cutShortScript;
    // The same for a script whose lines are not all its own (its count
    // differs, or bytes in it are not text).
    std::string damagedScript;
    OX_ViewStatusInfo statusInfos[2];
    std::vector<OX_TimerClient*> timerClients;
    std::vector<OX_TimerClient*> timerClientsToRemove;
    bool iteratingTimerClients = false;
    // Declared before the locale, which refers to it: destroyed after it.
    std::unique_ptr<OX_LocaleHost> localeHost;
    std::unique_ptr<OX_Locale> locale;
    std::vector<std::pair<std::string, int32_t>> imageFolders;
    std::vector<Task> taskQueue;
    OX::Animation::Manager animations;
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    std::vector<MenuEntry> menuEntries = std::vector<MenuEntry>(kMaxMenuRows);
    std::unique_ptr<OX_Menu::Menu> shownMenu;
    std::unique_ptr<OX_Dialog::Delegate> dialogDelegate;
    // The receiver that takes a whole drag (sound sets); null when the drag
    // goes to the controls.
    std::unique_ptr<OX_DragDrop::Receiver> dropReceiver;
    bool dropReceiverReleasePending = false;
    // Overlay panes by instance id, in the order they opened; and whether
    // others are being closed for a new one.
    std::vector<int32_t> overlayPanes;
    bool closingOverlayPanes = false;
    // The value readout: its control, text and box; the control whose
    // pointer event is under way (instance ids, -1 none).
    int32_t readoutControl = -1;
    std::string readoutText;
    // Messages shown in the readout so far (a release keeps one it brought).
    uint64_t readoutMessages = 0;
    OX_Rect readoutRect{};
    int32_t pointerControl = -1;
    // The secondary press that defers its host gestures (instance id, -1
    // none) and the parameters whose gestures its values opened.
    int32_t deferredGestureControl = -1;
    std::vector<int32_t> deferredGestures;

    // Image loader: the running flag is the only state the loader shares
    // with the GUI thread besides its snapshot (which the GUI thread leaves
    // alone while it runs) and the repaint request.
    std::jthread imageLoaderThread;
    std::atomic<bool> imageLoaderRunning{false};
    std::atomic<bool> loaderRepaintPending{false};
    std::vector<OX_Object*> loaderSnapshot;
    bool loaderRedraw = false;
    int32_t loaderInitialDelayMs = 500;
    int32_t loaderPassDelayMs = 10;
};
