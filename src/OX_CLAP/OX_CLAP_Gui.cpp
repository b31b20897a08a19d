// The editor of an instance: the CLAP gui extension (create and destroy in
// the order the view needs, sizes, scale, the host window) and the private
// test hook that opens the editor headless and drives it on a virtual clock.
//
// On Linux the editor embeds in an X11 window; "cocoa" is refused. The view
// timer is a timer of the main run loop, which a host runs only from its own
// loop: while an editor is shown the instance registers a host timer at the
// view's rate and runs the loop from it. set_parent opens the editor's own
// X11 window inside the host's; its display connection's descriptor goes to
// the host, which calls on_fd when events wait.
#include <cmath>
#include <cstring>
#include <string>

#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/OX_DialogEditorDelegate.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "guihost/AlertPresenter.h"
#include "platform/x11/DesktopScale.h"
#include "platform/x11/TextInput.h"
#include "platform/x11/view/CursorPresenter.h"
#include "platform/x11/view/HeadlessPopups.h"
#include "platform/x11/view/X11Window.h"
#include "platform/os/FileURL.h"
#include "platform/runloop/RunLoop.h"
#include "guihost/FileChooserPresenter.h"
#include "presets/OX_ModulePresetList.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "presets/OX_ModulePresetList.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

namespace {

// The virtual clock of headless editors starts here (any date serves; the
// view's double-click rule compares dates of the same clock).
constexpr double kHeadlessStart = 1000.0;

}  // namespace

bool OX_CLAP_Plugin::guiIsApiSupported(const char* api, bool floating) {
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
}

bool OX_CLAP_Plugin::guiCreate(const char* api, bool floating) {
    if (!guiIsApiSupported(api, floating) || !engine) return false;
    wakeMainThreadService();
    // The editor's preset lists (and the preset browser's preference keys)
    // come from the process's preset manager.
    installViewPresetLists();
    // The editor's timers are this instance's (guihost/ModalFiber.h); the
    // process's shared lists above belong to none.
    platform::runloop::OwnerScope owner(this);
    if (!editorBridge) editorBridge = new OX_CLAP_View_Interface(this);

    const float width = definition && definition->editorWidth > 0 ? static_cast<float>(definition->editorWidth)
                                                                   : static_cast<float>(kEditorWidth);
    const float height = definition && definition->editorHeight > 0 ? static_cast<float>(definition->editorHeight)
                                                                     : static_cast<float>(kEditorHeight);
    editorView = new OX_X11EditorView(width, height);
    // A host that never calls set_scale but whose toolkit scales its windows
    // makes ours the size we report in its logical pixels: the editor draws
    // at that scale and reports its sizes divided by it, until the host
    // names its own scale.
    if (!editorScaleFromHost) editorScale = editorSizeScale = platform::x11::hostScale();
    editorView->setBackingScale(static_cast<float>(editorScale));
    editorViewMan = new OX_X11ViewMan(editorBridge, 0, editorBridge, editorView);
    editorView->setViewMan(editorViewMan, false);
    editorView->setViewInterface(editorBridge, false);
    if (editorHeadless) {
        // Everything the user would answer comes from the test host's script.
        editorViewMan->useManualTimer(kHeadlessStart);
        // Popups left unanswered are kept as pictures for write_png.
        editorPopups = std::make_unique<HeadlessPopupPictures>();
        auto scale = [this] { return static_cast<float>(editorScale); };
        editorMenus = std::make_unique<HeadlessMenuPresenter>(*editorPopups, scale);
        editorDialogs = std::make_unique<OX_ScriptedDialogPresenter>();
        // An unanswered described dialog is shown over the editor, as for
        // the user, and answered later through its buttons.
        editorDialogs->showUnansweredThrough(editorViewMan->getDialogPresenter());
        editorAlerts = std::make_unique<HeadlessAlertPicturePresenter>(*editorPopups, scale);
        editorViewMan->setMenuPresenter(editorMenus.get());
        editorViewMan->setDialogPresenter(editorDialogs.get());
        editorViewMan->setAlertPresenter(editorAlerts.get());
        editorTexts = std::make_unique<platform::x11::HeadlessTextInputPresenter>();
        editorCursors = std::make_unique<HeadlessCursorPresenter>();
        editorViewMan->setTextInputPresenter(editorTexts.get());
        editorViewMan->setCursorPresenter(editorCursors.get());
        // The file chooser and plain message boxes belong to no editor: the
        // headless editor answers them while it is open.
        editorFiles = std::make_unique<platform::x11::HeadlessFileChooserPresenter>();
        platform::x11::setFileChooserPresenter(editorFiles.get());
        platform::x11::setAlertPresenter(editorAlerts.get());
    }

    const OX_ProcessDescription* description = engine->getProcessDescription();
    editorViewMan->setProcessDescription(description);
    OX_Rect bounds{0.0f, 0.0f, static_cast<float>(kEditorWidth), static_cast<float>(kEditorHeight)};
    editorViewMan->setUpGUI(description, &bounds);
    // The view takes the size the GUI came out at, in whole view points as
    // every later size step gives them.
    OX_Rect scaled{};
    if (editorViewMan->getScaledEditorBounds(&scaled)) editorView->setFrame(std::floor(scaled.w), std::floor(scaled.h));
    editorBridge->presentPresetChanged();
    editorViewMan->handlePresetNameChanged();
    editorHidden = false;
    if (!editorHeadless) registerGuiTimer();
    return true;
}

// What the editor left is served by ordinary ticks before a rest.
void OX_CLAP_Plugin::guiDestroy() {
    closeEditor();
    wakeMainThreadService();
}

// A hidden editor does no work: neither its host timer nor its view timer
// runs until the host shows it again. Shown, the editor takes drops through
// the host's top-level; hidden, it gives the top-level back, and a popup
// still open is dismissed (a hidden one could not be answered, and the
// instance's main-thread work waits behind it).
bool OX_CLAP_Plugin::guiShow() {
    if (!editorViewMan) return false;
    editorHidden = false;
    editorViewMan->setTimerRunning(true);
    if (!editorHeadless) registerGuiTimer();
    if (editorWindow) editorWindow->setShown(true);
    return true;
}

bool OX_CLAP_Plugin::guiHide() {
    if (!editorViewMan) return false;
    if (editorWindow) {
        editorWindow->closePopups(false);
        editorWindow->setShown(false);
    }
    editorHidden = true;
    unregisterGuiTimer();
    editorViewMan->setTimerRunning(false);
    return true;
}

void OX_CLAP_Plugin::closeEditor() {
    unregisterGuiTimer();
    closeEditorWindow();
    if (editorView) {
        editorView->setViewMan(nullptr, false);
        if (editorView->getParentWindow()) editorView->removeFromSuperview();
        delete editorView;
        editorView = nullptr;
    }
    if (editorViewMan) {
        if (editorBridge) editorBridge->clearModulePresetLists();
        editorViewMan->beforeDelete();
        delete editorViewMan;
        editorViewMan = nullptr;
    }
    delete editorBridge;
    editorBridge = nullptr;
    editorMenus.reset();
    editorDialogs.reset();
    editorPopups.reset();
    if (editorAlerts) platform::x11::forgetAlertPresenter(editorAlerts.get());
    editorAlerts.reset();
    editorTexts.reset();
    editorCursors.reset();
    if (editorFiles && platform::x11::currentFileChooserPresenter() == editorFiles.get())
        platform::x11::setFileChooserPresenter(nullptr);
    editorFiles.reset();
    editorHeadless = false;
}

bool OX_CLAP_Plugin::guiSetScale(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;
    editorScale = scale;
    editorSizeScale = 1.0;  // a host that names a scale speaks device pixels
    editorScaleFromHost = true;
    if (editorView) editorView->setBackingScale(static_cast<float>(scale));
    // A host that changes the scale of an open editor (its window moved to
    // another screen) gets the window at the new size and a request for its
    // own, as when the user picks a size: the surface alone would be cut off
    // by, or leave a border in, a window of the old size.
    if (editorWindow) {
        editorWindow->resize();
        uint32_t width = 0, height = 0;
        if (guiGetSize(&width, &height)) requestEditorResize(width, height);
    }
    return true;
}

// Every size the host hears is in its own units: the pixels the editor's
// surface comes out at (its view points times the editor's scale) over the
// pixels the host's window takes per unit it is told.
uint32_t OX_CLAP_Plugin::editorHostSize(double pixels) const {
    return static_cast<uint32_t>(std::lround(pixels / editorSizeScale));
}

uint32_t OX_CLAP_Plugin::editorPixels(float points) const {
    return editorHostSize(OX_X11EditorView::pixelsFor(points, static_cast<float>(editorScale)));
}

bool OX_CLAP_Plugin::guiGetSize(uint32_t* width, uint32_t* height) {
    if (editorView) {
        *width = editorHostSize(editorView->getSurfaceWidth());
        *height = editorHostSize(editorView->getSurfaceHeight());
        return true;
    }
    *width = editorPixels(static_cast<float>(kEditorWidth));
    *height = editorPixels(static_cast<float>(kEditorHeight));
    return true;
}

// The host does not resize the editor; its sizes are the steps of the size
// menu, which keep the panel's proportions.
bool OX_CLAP_Plugin::guiGetResizeHints(clap_gui_resize_hints_t* hints) {
    uint32_t width = 0, height = 0;
    guiGetSize(&width, &height);
    hints->can_resize_horizontally = false;
    hints->can_resize_vertically = false;
    hints->preserve_aspect_ratio = width > 0 && height > 0;
    hints->aspect_ratio_width = width;
    hints->aspect_ratio_height = height;
    return true;
}

// The only size the editor shows whole is its own.
bool OX_CLAP_Plugin::guiAdjustSize(uint32_t* width, uint32_t* height) { return guiGetSize(width, height); }

bool OX_CLAP_Plugin::guiSetSize(uint32_t width, uint32_t height) {
    const double pointsPerUnit = editorSizeScale / editorScale;
    setEditorViewSize(static_cast<float>(width * pointsPerUnit), static_cast<float>(height * pointsPerUnit));
    return true;
}

bool OX_CLAP_Plugin::guiSetParent(const clap_window_t* window) {
    if (!editorBridge || !editorViewMan || !editorView) {
        reportFailure("Host called guiCocoaAttach in the wrong order. Please call guiCreate() before guiCocoaAttach()!");
        return false;
    }
    if (!window->api || std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0) return false;
    OX_Rect bounds{};
    editorViewMan->getScaledEditorBounds(&bounds);
    editorView->embed(window->x11, bounds);
    if (editorHeadless) return true;
    return openEditorWindow(window->x11);
}

bool OX_CLAP_Plugin::openEditorWindow(unsigned long parent) {
    closeEditorWindow();
    // The window is this instance's: another's popup leaves it working.
    platform::runloop::OwnerScope owner(this);
    editorWindow = OX_X11Window::open(parent, editorView);
    if (!editorWindow) return false;
    editorViewMan->setCursorPresenter(editorWindow.get());
    editorViewMan->setTextInputPresenter(editorWindow->getTextInputPresenter());
    editorViewMan->setMenuPresenter(editorWindow->getMenuPresenter());
    editorViewMan->setAlertPresenter(editorWindow->getAlertPresenter());
    // Message boxes shown without an editor at hand go to the open window.
    platform::x11::setAlertPresenter(editorWindow->getAlertPresenter());
    const int fd = editorWindow->fileDescriptor();
    if (fd >= 0 && canUsePosixFdSupport() && hostPosixFd_->register_fd(host(), fd, CLAP_POSIX_FD_READ))
        editorWindowFd = fd;
    return true;
}

void OX_CLAP_Plugin::closeEditorWindow() {
    // A popup still open is dismissed first: its caller goes on while the
    // window and the editor still stand.
    if (editorWindow) editorWindow->closePopups();
    if (editorWindowFd >= 0 && hostPosixFd_) hostPosixFd_->unregister_fd(host(), editorWindowFd);
    editorWindowFd = -1;
    if (editorViewMan && editorWindow) {
        // An input open in the window ends as cancelled before the window goes.
        if (editorViewMan->isTextEditorOpen()) editorViewMan->abortTextInput(true);
        editorViewMan->setCursorPresenter(nullptr);
        editorViewMan->setTextInputPresenter(nullptr);
        editorViewMan->setMenuPresenter(nullptr);
        editorViewMan->setAlertPresenter(nullptr);
    }
    if (editorWindow) platform::x11::forgetAlertPresenter(editorWindow->getAlertPresenter());
    editorWindow.reset();
}

void OX_CLAP_Plugin::setEditorViewSize(float width, float height) {
    editorViewWidth = width;
    editorViewHeight = height;
    if (!editorView) return;
    editorView->setFrame(width, height);
    editorView->setResized(height);
    if (editorWindow) editorWindow->resize();
}

// --- the host GUI timer ----------------------------------------------------------------

void OX_CLAP_Plugin::registerGuiTimer() {
    if (guiTimerId != kNoTimer || !editorViewMan || !canUseTimerSupport()) return;
    const uint32_t period = 1000u / editorViewMan->getTimerFrameRate();
    clap_id id = kNoTimer;
    if (hostTimerSupport_->register_timer(host(), period, &id)) guiTimerId = id;
}

void OX_CLAP_Plugin::unregisterGuiTimer() {
    if (guiTimerId == kNoTimer) return;
    if (hostTimerSupport_) hostTimerSupport_->unregister_timer(host(), guiTimerId);
    guiTimerId = kNoTimer;
}

// --- the test hook ------------------------------------------------------------------------------

struct OX_CLAP_Plugin::TestEditorTables {
    static OX_CLAP_Plugin* instance(const clap_plugin_t* p, const char* function) {
        auto* self = dynamic_cast<OX_CLAP_Plugin*>(ClapPluginBase::from(p));
        if (!self || !self->checkMainThread(function)) return nullptr;
        return self;
    }
    static OX_X11EditorView* view(const clap_plugin_t* p, const char* function) {
        OX_CLAP_Plugin* self = instance(p, function);
        return self && self->editorHeadless ? self->editorView : nullptr;
    }
    // The instance behind a plug-in the caller checked already.
    static OX_CLAP_Plugin* self(const clap_plugin_t* p) { return dynamic_cast<OX_CLAP_Plugin*>(ClapPluginBase::from(p)); }
    static double now(const clap_plugin_t* p) {
        OX_CLAP_Plugin* self = instance(p, "test_editor");
        return self && self->editorViewMan ? self->editorViewMan->getManualDate() : 0.0;
    }
    static float points(const clap_plugin_t* p, double pixels) {
        OX_CLAP_Plugin* self = instance(p, "test_editor");
        return static_cast<float>(pixels / (self ? self->editorScale : 1.0));
    }

    static bool open(const clap_plugin_t* p, double scale, uint32_t* width, uint32_t* height) {
        OX_CLAP_Plugin* self = instance(p, "velorin_test_editor.open");
        if (!self || self->editorView) return false;
        const auto* gui = static_cast<const clap_plugin_gui_t*>(p->get_extension(p, CLAP_EXT_GUI));
        if (!gui || !gui->set_scale(p, scale)) return false;
        self->editorHeadless = true;
        if (!gui->create(p, CLAP_WINDOW_API_X11, false)) {
            self->editorHeadless = false;
            return false;
        }
        if (width) *width = static_cast<uint32_t>(self->editorView->getSurfaceWidth());
        if (height) *height = static_cast<uint32_t>(self->editorView->getSurfaceHeight());
        return true;
    }
    static void mouse(const clap_plugin_t* p, uint32_t kind, double x, double y, uint32_t button,
                      uint32_t modifiers) {
        OX_X11EditorView* v = view(p, "velorin_test_editor.mouse");
        if (!v) return;
        const float px = points(p, x), py = points(p, y);
        const double t = now(p);
        switch (kind) {
            case VELORIN_TEST_EDITOR_PRESS:
                // A press closes the popups left open.
                if (self(p)->editorPopups) self(p)->editorPopups->clear();
                v->mouseDown(px, py, button == 2 ? OX_X11EditorView::kRight : OX_X11EditorView::kLeft,
                             modifiers, t);
                break;
            case VELORIN_TEST_EDITOR_DRAG: v->mouseDragged(px, py, t); break;
            case VELORIN_TEST_EDITOR_RELEASE: v->mouseUp(px, py, t); break;
            case VELORIN_TEST_EDITOR_MOVE: v->mouseMoved(px, py); break;
            default: break;
        }
    }
    static void wheel(const clap_plugin_t* p, double x, double y, double dx, double dy, uint32_t modifiers) {
        if (OX_X11EditorView* v = view(p, "velorin_test_editor.wheel"))
            v->scrollWheel(points(p, x), points(p, y), static_cast<float>(dx), static_cast<float>(dy), modifiers);
    }
    static bool key(const clap_plugin_t* p, int32_t code, uint32_t modifiers) {
        OX_X11EditorView* v = view(p, "velorin_test_editor.key");
        if (v && self(p)->editorPopups) self(p)->editorPopups->clear();
        return v && v->keyDown(code, modifiers);
    }
    static void focus(const clap_plugin_t* p, bool focused) {
        OX_X11EditorView* v = view(p, "velorin_test_editor.focus");
        if (!v) return;
        // A headless editor is its own window.
        if (!v->getParentWindow()) v->embed(1, OX_Rect{0.0f, 0.0f, v->getWidth(), v->getHeight()});
        v->windowFocusChanged(v->getParentWindow(), focused);
    }
    static void clickOutside(const clap_plugin_t* p) {
        if (OX_X11EditorView* v = view(p, "velorin_test_editor.click_outside")) v->mouseDownOutsideView();
    }
    static uint32_t advance(const clap_plugin_t* p, double seconds) {
        OX_CLAP_Plugin* self = instance(p, "velorin_test_editor.advance");
        if (!self || !self->editorHeadless || !self->editorViewMan || !(seconds >= 0.0)) return 0;
        // Tick by tick, so the main loop's work (engine messages, idle jobs)
        // lies between ticks as it does with a real timer.
        const double step = 1.0 / self->editorViewMan->getTimerFrameRate();
        uint32_t ticks = 0;
        for (double left = seconds; left > 0.0 && self->editorViewMan; left -= step) {
            self->runMainLoopOnce();
            ticks += static_cast<uint32_t>(self->editorViewMan->advanceTimer(left < step ? left : step));
        }
        return ticks;
    }
    static bool answer(const clap_plugin_t* p, uint32_t kind, const char* text) {
        OX_CLAP_Plugin* self = instance(p, "velorin_test_editor.answer");
        if (!self || !self->editorHeadless || !text) return false;
        switch (kind) {
            case VELORIN_TEST_EDITOR_MENU: self->editorMenus->choose(text); return true;
            case VELORIN_TEST_EDITOR_ALERT: self->editorAlerts->answer(text); return true;
            case VELORIN_TEST_EDITOR_DIALOG:
                // A described dialog that is up is left through its button
                // with that action; otherwise the next dialog is answered.
                if (auto* dialog = self->editorViewMan ? dynamic_cast<OX_Dialog::Impl::EditorDelegate*>(
                                                             self->editorViewMan->getDialogDelegate())
                                                       : nullptr)
                    return dialog->press(text);
                self->editorDialogs->answer(text, {});
                return true;
            case VELORIN_TEST_EDITOR_TEXT: self->editorTexts->typeAndCommit(text); return true;
            case VELORIN_TEST_EDITOR_TEXT_CANCEL: self->editorTexts->typeAndCancel(text); return true;
            case VELORIN_TEST_EDITOR_FILE:
                if (*text) self->editorFiles->choose(text);
                else self->editorFiles->cancel();
                return true;
            default: return false;
        }
    }
    static bool writePng(const clap_plugin_t* p, const char* path) {
        OX_X11EditorView* v = view(p, "velorin_test_editor.write_png");
        return v && path && v->writePng(path, self(p)->editorPopups.get());
    }

    static const char* cursor(const clap_plugin_t* p) {
        OX_CLAP_Plugin* self = instance(p, "velorin_test_editor.cursor");
        if (!self || !self->editorHeadless || !self->editorCursors) return nullptr;
        static std::string name;
        name = self->editorCursors->shownName();
        return name.c_str();
    }
    static uint32_t unansweredTextInputs(const clap_plugin_t* p) {
        OX_CLAP_Plugin* self = instance(p, "velorin_test_editor.unanswered_text_inputs");
        return self && self->editorTexts ? static_cast<uint32_t>(self->editorTexts->unscriptedCount()) : 0;
    }

    static bool dropFiles(const clap_plugin_t* p, const char* const* paths, uint32_t count, double x, double y,
                          uint32_t modifiers, uint32_t operations) {
        OX_X11EditorView* v = view(p, "velorin_test_editor.drop_files");
        if (!v || (!paths && count)) return false;
        std::vector<std::shared_ptr<platform::x11::PasteboardItem>> items;
        for (uint32_t i = 0; i < count; ++i) {
            if (!paths[i]) continue;
            auto item = std::make_shared<platform::x11::PasteboardItem>();
            item->setString(platform::os::fileURLFromPath(paths[i]).absoluteString,
                            platform::x11::PasteboardType::kFileURL);
            items.push_back(std::move(item));
        }
        return v->dropFromOutside(items, vec2{points(p, x), points(p, y)}, modifiers, operations);
    }

    static bool setSkinEditing(const clap_plugin_t* p, bool enabled) {
        OX_CLAP_Plugin* self = instance(p, "velorin_test_editor.set_skin_editing");
        if (!self || !self->engine) return false;
        self->engine->getProcessDescription()->controlFlag0 = enabled ? 1 : 0;
        return true;
    }

    static void pointerLost(const clap_plugin_t* p) {
        if (OX_X11EditorView* v = view(p, "velorin_test_editor.pointer_lost")) v->mouseCancelled();
    }

    static constexpr velorin_test_editor_t table{&open,   &mouse,  &wheel,    &key,   &focus,
                                                 &clickOutside, &advance, &answer, &writePng, &cursor,
                                                 &unansweredTextInputs, &dropFiles, &setSkinEditing, &pointerLost};
};

const void* OX_CLAP_Plugin::testEditorExtension() { return &TestEditorTables::table; }
