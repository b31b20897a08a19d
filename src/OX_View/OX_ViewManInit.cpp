// Turning a constructed view manager into a running editor (initialize), the
// theme operations that run later (switching themes, making one the default,
// reading the default-theme file, scanning the theme folders), the built-in
// message pane that stands in for a missing GUI, and two small services.
//
// Threads: GUI thread only.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>

#include "OX_View/OX_ControlRoles.h"
#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_RootView.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/files/OX_FileView.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_Scan.h"

namespace fs = boost::filesystem;

namespace {

// Sent both by initialize and by setupDone, so controls receive it again after each change of
// theme. kMsgInitialised is sent by initialize alone, after this one.
constexpr int32_t kMsgGuiSetUp = 75;
constexpr int32_t kMsgInitialised = 104;
// The longest part of the first line that readDefaultThemeName looks at. Its value buffer is one
// byte larger, so any piece of such a line fits with its terminator.
constexpr size_t kMaxThemeLine = 255;

// The pane that replaces a GUI that could not be loaded.
constexpr const char* kMessageScript =
    "COLOUR name='defaultBackground' rgba='c0c0c0ff'\n"
    "COLOUR name='defaultBorder' rgba='000000ff'\n"
    "COLOUR name='defaultText' rgba='000000ff'\n"
    "CONTROL type='Pane' name='MsgPane' bounds='0.00 0.00 600.00 400.00' parent='root' layerMask='ffffffff'\n"
    "PROPERTY control='MsgPane' name='colours' id='0' value='defaultBackground'\n"
    "PROPERTY control='MsgPane' name='colours' id='1' value='defaultBorder'\n"
    "PROPERTY control='MsgPane' name='colours' id='2' value='none'\n"
    "PROPERTY control='MsgPane' name='colours' id='3' value='none'\n"
    "PROPERTY control='MsgPane' name='layer' id='0' value='Layer 1'\n"
    "CONTROL type='Label' name='Message3' bounds='000.00 000.00 600.00 100.00' parent='MsgPane' "
    "layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message' bounds='000.00 100.00 600.00 100.00' parent='MsgPane' "
    "layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message2' bounds='000.00 200.00 600.00 50.00' parent='MsgPane' "
    "layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message4' bounds='000.00 250.00 600.00 50.00' parent='MsgPane' "
    "layerMask='ffffffff'\n";

constexpr const char* kSupportSentence =
    "If that does not help, please write to our support team at support@z-ka.invalid";

// The name is read up to the size of its array, so a field filled to the last byte without a
// terminator does not lead to reading past it.
std::string productNameOf(const OX_ProcessDescription& d) {
    return std::string(d.productName, strnlen(d.productName, sizeof d.productName));
}

std::string makerNameOf(const OX_ProcessDescription& d) {
    return std::string(d.makerName, strnlen(d.makerName, sizeof d.makerName));
}

// Answers null for a null start, an unknown name, or a name that belongs to an object that is not
// a control. The flag test has to come before the cast, because the search returns the general GUI
// object type.
OX_ViewControl* findNamedControl(OX_ViewControl* first, const char* name) {
    OX_GuiObject* hit = first ? OX_GuiObject::findSiblingByName(first, name) : nullptr;
    return hit && (hit->getFlags() & OX_ViewControl::kControlMask) ? static_cast<OX_ViewControl*>(hit) : nullptr;
}

// Compares the paths element by element as text and does not ask the file system.
// "Scripts//Main.txt" equals "Scripts/Main.txt", but a symbolic link and its target differ.
bool samePath(const std::string& a, const std::string& b) { return fs::path(a) == fs::path(b); }

// The float value of an engine parameter (0 when absent).
bool parameterValue(OX_View_Interface* vi, const char* name, float& value) {
    // False means that the parameter does not exist, and "value" is then left as the caller set
    // it. A parameter without a stored value is different: it answers true and gives 0.
    const ParamInfo* p = vi ? vi->findParameter("PCore", name) : nullptr;
    if (!p) return false;
    const auto* v = static_cast<const float*>(vi->getParameterValue(p->ParamID));
    value = v ? *v : 0.0f;
    return true;
}

// Bridges the locale's needs to the view manager that owns it.
class ViewLocaleHost : public OX_LocaleHost {
public:
    // Reads the process description at once and keeps what it needs, so the description has to be
    // filled in before the host is made.
    explicit ViewLocaleHost(OX_ViewMan* owner) : viewMan(owner) {
        const OX_ProcessDescription* d = owner->getProcessDescription();
        info = makeProductInfo(d->productTitle, d->makerName, d->productName, d->productName);
    }
    const OX_ProductInfo* localeProductInfo() const override { return &info; }
    int64_t localeMouseDownCount() const override { return 0; }
    void enqueueLocaleTask(const void* key, std::function<int()> task) override {
        // Translates the locale's result for the task queue: nonzero means finished, 0 asks to be
        // run again. The key goes along with the LastPerKey mode.
        viewMan->enqueueTask({[task](OX_ViewMan*) { return task() ? OX_Exec::Done : OX_Exec::Again; }, key,
                              OX_ViewMan::Task::LastPerKey});
    }
    void showLocaleReport(const std::string& report) override {
        if (OX_DialogPresenter* presenter = viewMan->getDialogPresenter())
            presenter->show("OX_Locale.report", {{"ReportText", report}}, nullptr);
        else
            OX_STD::print("%s", report.c_str());
    }
    // Answers 1 in every case; the button the user presses is not passed back to the locale.
    int showPlainMessageBox(const std::string& title, const std::string& text, int buttons, int style) override {
        viewMan->showMessageBox(title, text, buttons, style);
        return 1;
    }

private:
    // Not owned. The view manager holds this host in its Impl, so the pointer stays valid for the
    // life of the host.
    OX_ViewMan* viewMan;
    OX_ProductInfo info;
};

}  // namespace

// ---------------------------------------------------------------------------
// initialize

namespace {
// Moves the script's top-level control so the whole GUI starts at the
// editor's origin, sizes the panes to it and the editor rectangle to it
// times the scale.
void fitEditor(OX_ViewControl* editRoot, OX_ViewControl* mainPane, OX_ViewControl* rootControl, OX_Rect* rect,
               float scale, OX_Rect* const* dirtyRegions) {
    // Only the first child counts as the GUI. Without one, or without a rectangle, nothing is
    // moved or resized and the editor keeps the size it had.
    OX_ViewControl* gui = editRoot ? editRoot->getFirstChildControl() : nullptr;
    if (!gui || !rect) return;
    OX_Rect total = *gui->getRect();
    // Starts from the control's own rectangle and takes in the total bounds, so the editor size is
    // not based on the top-level control alone.
    gui->getTotalBounds(&total, false);
    // Shifts by the difference between the two origins: bounds starting at x 30 in an editor
    // starting at 0 move by -30. This has to use the bounds measured before the move.
    gui->setPosition(false, false, -(total.x - rect->x), -(total.y - rect->y));
    for (OX_ViewControl* c : {mainPane, editRoot, rootControl}) {
        if (!c) continue;
        // The panes keep unscaled sizes and only the editor rectangle below is multiplied. A GUI
        // of 600 x 400 at scale 1.5 leaves the panes at 600 x 400 and makes the editor 900 x 600.
        c->getRect()->w = total.w;
        c->getRect()->h = total.h;
    }
    rect->w = total.w * scale;
    rect->h = total.h * scale;
    // Rectangles gathered before the move no longer match where the controls are, so every region
    // that exists is emptied.
    for (int32_t i = 0; i < OX_ViewMan::kDirtyRegions; ++i)
        if (dirtyRegions[i]) *dirtyRegions[i] = OX_Rect{};
}
}  // namespace

// Brings the editor up in an order that later steps rely on: locale, control types and
// preferences, scale, paths, then the script, fitting and the messages to the controls. On return
// "rect" holds the scaled editor size. GUI script problems appear as a message pane; the result is
// true regardless.
bool OX_ViewMan::initialize(OX_Rect* rect) {
    OX_Rect fallback{};
    // A caller without a rectangle gets a local one, so the steps below need no null checks; the
    // computed size is then simply lost.
    if (!rect) rect = &fallback;
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [started] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    OX_STD::print("OX_ViewMan::initialize");
    // Controls and preferences store their defaults as they come up: the
    // file is written once, at the first tick, not once for each.
    holdPreferenceSaves();

    // Locale.
    {
        auto host = std::make_unique<ViewLocaleHost>(this);
        auto* locale = new OX_Locale(host.get());
        // The old locale goes first, because it refers to the old host, which is destroyed when
        // the new host takes its place in the next statement. The new locale already points to the
        // new host; moving the unique_ptr does not change that address.
        setLocale(nullptr);
        impl->localeHost = std::move(host);
        setLocale(locale);
        locale->set("en");
    }

    // Has to precede the test of getInstanceUseCount below, which expects this instance to be
    // counted already.
    countInstance();
    registerControls();
    registerViewPreferences();
    if (getInstanceUseCount() == 1) loadPreferences();

    if (viewInterface) {
        // A negative maximum is raised to 0 before the conversion, since turning a negative float
        // into an unsigned integer is undefined.
        if (const ParamInfo* gfile = viewInterface->findParameter("PCore", "GFile"))
            viewInterface->createModulePresetList("Presets", "main", 0,
                                                  static_cast<uint32_t>(std::max(0.0f, gfile->maxValue)));
    }

    // Gamma.
    if (const char* gamma = getPreferenceString("AllViews", "Graphics Gamma", 0, "neutral", 1)) {
        // A name that is not in the table matches nothing and leaves the gamma as it is.
        for (int32_t i = 0; i < kGraphicsGammaCount; ++i)
            if (std::strcmp(gamma, graphicsGammaNames[i]) == 0) setGraphicsGamma(i);
    }

    // Scale: the instance's own value, unless it has none set; then the default size.
    float scaleValue = 0.0f;
    if (parameterValue(viewInterface, "GScale", scaleValue)) {
        // An index into uiScaleNames, or -1 for "leave the scale alone". It stays -1 when the
        // instance has no value of its own and the preference is missing or names an unknown size.
        int32_t step = -1;
        float scaleSet = 0.0f;
        // Only an existing "GScSet" at 0 or below sends the choice to the preferences. If that
        // parameter is absent, the value of "GScale" is used.
        if (parameterValue(viewInterface, "GScSet", scaleSet) && scaleSet <= 0.0f) {
            OX_STD::print("No instance-specific GUI scale value found. Trying to load default GUI scale from "
                          "preferences.");
            if (const char* size = getPreferenceValue("AllViews", "DefaultUISize", 0)) {
                for (int32_t i = 0; i < kUiScaleCount; ++i) {
                    if (std::strcmp(size, uiScaleNames[i]) != 0) continue;
                    step = i;
                    OX_STD::print("Using default GUI scale value on init from preferences. Applying %d -> %f", step,
                                  0.5 + 0.1 * step);
                }
            }
        } else {
            // The parameter's range keeps the step inside the table; a bad
            // value is clamped all the same.
            step = std::clamp(static_cast<int32_t>(scaleValue + 5.0f), 0, kUiScaleCount - 1);
            // The step is already an index at this point: a parameter value of 3 gives index 8,
            // logged as 0.5 + 0.1 * 8 = 1.3.
            OX_STD::print("Ignoring GUI scale value from preferences since this instance has an overwrite value. "
                          "Applying %d -> %f",
                          step, 0.5 + 0.1 * step);
        }
        if (step >= 0) {
            // Turns the index back into the signed step that the parameter uses: index 5 is step
            // 0, the "100%" entry.
            interfaceScale = scaleOfSizeStep(step - 5);
            // Derived from interfaceScale, so the two have to be changed together.
            inverseInterfaceScale = 1.0f / interfaceScale;
            if (OX_Context* context = getContext()) context->setScale(interfaceScale);
        }
    } else {
        OX_STD::print("NO GUIScale on init");
    }

    const std::string images = getPath(4);
    if (!images.empty())
        addImageFolder(images, 0);
    else
        OX_STD::print("ERROR(OX_ViewMan::initialize): image path not set.");

    // Theme 0's image folder is added above; the scan adds its folders under numbers from 1 up.
    scanThemeFolders();

    // The skin-edit start opens at the GUI's size too: the engine's
    // EditorW/EditorH are core parameters whose defaults (2048 x 1024) no
    // host or skin sets, and taking them left the skin in a corner of a
    // larger editor than the window the host made for it.
    const bool skinEditStart = impl->processDescription.controlFlag0 != 0;

    // The main pane is a pane control, made by its type name (its class is
    // the control library's, registered before the first editor opens).
    if (OX_ViewControl* pane = createControl("Pane", rect)) {
        // The "Pane" type has no class of its own in the table, so createControl can answer null.
        // mainPane is then not set here, which is why the later steps test it.
        pane->setName("editRootControl");
        pane->setEditFlags(0);
        pane->setColour(nullptr, 0);
        mainPane = pane;
        addControl(pane, nullptr);
    }

    if (skinEditStart) {
        // Set before the main script is read: loadControlsInEditMode selects the loading branch
        // further down and is the value given to setEditMode at the end.
        loadControlsInEditMode = editMode = true;
        setDefaultPath(7, "EditorSetup.txt");
        const std::string setup = getPath(7);
        if (!setup.empty()) loadSetup(setup, 0, nullptr);
        if (mainPane) {
            mainPane->setShown(true, OX_ViewControl::kAllLayers, false);
            // The main pane is shown while the first control from the setup script stays hidden.
            if (OX_ViewControl* first = mainPane->getFirstChildControl())
                first->setShown(false, OX_ViewControl::kAllLayers, false);
        }
    }

    setDefaultPath(8, "PreferencesMenu.txt");
    setDefaultPath(9, "Inject.txt");
    // The default main script is named after the product: a product "Abc" gives "Abc.txt" in the
    // scripts folder. This has to come before preferUserScript, which compares and may replace
    // path 6.
    setDefaultPath(6, (productNameOf(impl->processDescription) + ".txt").c_str());
    preferUserScript();

    // The main script is read into a fresh root, so this comes before either loading branch.
    resetRootView();

    // A script that was read but gives no panel (cut short before it, or no
    // script at all) leaves an editor of nothing: the message pane says why
    // instead. One that was cut short after its panel keeps what it made,
    // with the message over it.
    // Answers the message still to show centred over the panel once the
    // editor has its size.
    const auto checkLoadedGui = [this](const std::string& script) -> const char* {
        // Both marks are taken and cleared before any return, so a problem from this script is not
        // reported again for the next one.
        const std::string cutShort = std::exchange(impl->cutShortScript, std::string());
        const std::string damaged = std::exchange(impl->damagedScript, std::string());
        if (messagePane) return nullptr;  // a missing or empty script said so already
        // The test is on what the script produced, not on whether reading it succeeded: a
        // top-level control has to exist and its total bounds have to be at least 1 x 1.
        OX_ViewControl* gui = editRoot ? editRoot->getFirstChildControl() : nullptr;
        OX_Rect total = gui ? *gui->getRect() : OX_Rect{};
        if (gui) gui->getTotalBounds(&total, false);
        const bool panel = gui && total.w >= 1.0f && total.h >= 1.0f;
        if (panel)
            return !cutShort.empty()  ? "Installation Issue: GUI Script cut short"
                   : !damaged.empty() ? "Installation Issue: GUI Script damaged"
                                      : nullptr;
        OX_STD::print("ERROR: GUI script '%s' gives no panel to show", script.c_str());
        // Whatever the script made is dropped before the message pane is read in, so the pane does
        // not share the root with remains of the script.
        resetRootView();
        showMessagePane(cutShort.empty() ? "Installation Issue: GUI Script damaged"
                                         : "Installation Issue: GUI Script cut short",
                        false);
        // Null, because the message is already on show; returning its text would make the caller
        // show a second pane.
        return nullptr;
    };
    // Kept until fitEditor has run, since centring the message uses the size of rootControl, which
    // is only right after the fit.
    const char* overPanel = nullptr;
    const std::string mainScript = getPath(6);
    if (loadControlsInEditMode) {
        if (!mainScript.empty()) {
            loadSetup(mainScript, 1, nullptr);
            overPanel = checkLoadedGui(mainScript);
        }
        fitEditor(editRoot, mainPane, rootControl, rect, interfaceScale, dirtyRegions);
        if (overPanel) showMessagePane(overPanel, true);
    } else {
        OX_STD::print("OX_ViewMan::initialize before loadSetup %f", elapsed());
        if (!mainScript.empty()) {
            loadSetup(mainScript, 0, nullptr);
            overPanel = checkLoadedGui(mainScript);
        } else {
            showMessagePane("Installation Issue: No GUI resources", false);
        }
        fitEditor(editRoot, mainPane, rootControl, rect, interfaceScale, dirtyRegions);
        if (overPanel) showMessagePane(overPanel, true);
        OX_STD::print("OX_ViewMan::initialize after loadSetup %f", elapsed());
        // The first paint draws the whole panel: showing the controls adds
        // nothing to that region.
        invalidateRect(nullptr);
        // Outside edit mode the controls are shown and then lose their edit flag, all the way down
        // the tree.
        if (mainPane) {
            mainPane->setShown(true, OX_ViewControl::kAllLayers, false);
            clearEditableFlags(mainPane);
        }
    }

    if (getNumViews() == 1) loadPreferences();
    OX_STD::print("OX_ViewMan::initialize after loadPreferences %f", elapsed());
    registerViewPreferences();
    OX_STD::print("OX_ViewMan::initialize before collectPreferencesFromControls %f", elapsed());
    if (rootControl) {
        std::vector<OX_PreferenceDescriptor*> registered;
        rootControl->registerPreferences(true, registered);
    }

    OX_STD::print("OX_ViewMan::initialize before OX_Message_ViewInitialized %f", elapsed());
    // Sent once the controls have been loaded and fitted, and before kMsgInitialised, so a control
    // can do its set-up on this message and rely on it at the next.
    if (mainPane) mainPane->send(0, kMsgGuiSetUp, 0, &guiOpenCount);
    if (viewInterface)
        viewInterface->sendInterComMessage(OX_InterCom::kAudioMan, OX_InterCom::COM_VIEW_INITIALIZED, "");
    OX_STD::print("OX_ViewMan::initialize after OX_Message_ViewInitialized %f", elapsed());

    updateUndoButtons();
    int32_t zero = 0;
    if (mainPane) mainPane->send(kGuiMask, kMsgInitialised, 0, &zero);
    requestFullRefresh();
    OX_STD::print("OX_ViewMan::initialize after scheduleModulatorActivityUpdate %f", elapsed());

    // Only the first view makes the request here. startImageLoader returns at once while this flag
    // is false, so without it no loader thread is started.
    if (getNumViews() == 1) imageLoadRequested = initialImageLoad;
    if (viewInterface) viewInterface->warnUnboundAutomatableParameters();
    OX_STD::print("OX_ViewMan::initialize ended %f", elapsed());
    // Applied last, when the script's controls exist, so the mode reaches the finished tree.
    setEditMode(loadControlsInEditMode);
    // Ends the hold taken at the start. There is no earlier return in between; one added later
    // would have to release the hold as well.
    releasePreferenceSaves(true);
    return true;
}

// With "create" false this only works out the path, and the folder need not exist. The result is
// empty when there is no product name or the product's data folder cannot be determined.
std::string OX_ViewMan::getUserScriptsFolder(bool create) {
    const OX_ProcessDescription& d = impl->processDescription;
    const std::string product = productNameOf(d);
    if (product.empty()) return std::string();
    const OX_OptionalPath data =
        SFindDirectory(OX_FolderKind::ProductData, OX_FolderDomain::User, makerNameOf(d), product, product,
                       create ? OX_FolderCreate::CreateMissing : OX_FolderCreate::PathOnly);
    if (!data) return std::string();
    const fs::path folder = *data / "Scripts";
    if (create) {
        boost::system::error_code error;
        // The error code keeps a failed creation from throwing. The path is returned either way,
        // so a caller still has to handle a folder it cannot write to.
        fs::create_directories(folder, error);
    }
    return folder.string();
}

void OX_ViewMan::preferUserScript() {
    // Saved edits of the installed main script live in the user's skin folder.
    const std::string installed = getPath(6);
    // The user's copy may replace only a script that lies directly in the scripts folder. A main
    // script chosen from elsewhere keeps its path.
    if (installed.empty() || !samePath(fs::path(installed).parent_path().string(), getPath(3))) return;
    const std::string folder = getUserScriptsFolder(false);
    if (folder.empty()) return;
    // The copy is recognised by having the same file name as the installed script, so the name
    // must not change when edits are saved.
    const fs::path copy = fs::path(folder) / fs::path(installed).filename();
    boost::system::error_code error;
    // No copy, or one that cannot be examined, leaves path 6 on the installed script.
    if (!fs::is_regular_file(copy, error)) return;
    OX_STD::print("using the user's GUI script %s", copy.string().c_str());
    setPath(6, copy.string());
}

void OX_ViewMan::setDefaultPath(int32_t index, const char* file) {
    // A path that has been set already wins; only an empty one gets the default. With no scripts
    // folder known the path stays empty, which initialize tests before loading.
    if (!file || !getPath(index).empty()) return;
    const std::string scripts = getPath(3);
    if (scripts.empty()) return;
    setPath(index, (fs::path(scripts) / file).string());
}

// Walks the siblings from "first" onwards and calls itself for the children of each. Passing one
// control therefore also clears the controls that follow it on the same level.
void OX_ViewMan::clearEditableFlags(OX_ViewControl* first) {
    for (OX_ViewControl* c = first; c; c = c->getNextControl()) {
        c->setEditFlags(c->getEditFlags() & ~OX_ViewControl::kEditMode);
        // Prints only if the flag is still set after being cleared, which shows a control whose
        // setter does not accept the change.
        if (c->getEditFlags() & OX_ViewControl::kEditMode) OX_STD::print("EDITABLE: %s", c->getName());
        if (OX_ViewControl* child = c->getFirstChildControl()) clearEditableFlags(child);
    }
}

// The theme number ties the folder to the theme added under the same number; 0 stands for the
// installed images.
void OX_ViewMan::addImageFolder(const std::string& folder, int32_t theme) {
    impl->imageFolders.emplace_back(folder, theme);
}

// Refers to the live list: iterators and element references taken from it become invalid when
// addImageFolder makes it grow.
const std::vector<std::pair<std::string, int32_t>>& OX_ViewMan::getImageFolders() const { return impl->imageFolders; }

// ---------------------------------------------------------------------------
// Themes

void OX_ViewMan::scanThemeFolders() {
    const OX_ProcessDescription& d = impl->processDescription;
    const std::string product = productNameOf(d);
    const OX_OptionalPath folder = SFindDirectory(OX_FolderKind::Themes, OX_FolderDomain::User, makerNameOf(d),
                                                  product, product, OX_FolderCreate::ExistingOnly);
    boost::system::error_code error;
    // A user without a themes folder is the normal case, so this returns quietly and leaves the
    // list as it is.
    if (!folder || !fs::is_directory(*folder, error)) return;
    const std::string scriptName = product + ".txt";
    // Sorted by name: theme numbers must not depend on the file system's order.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error))
        if (fs::is_directory(it->path(), error)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    // Numbers start at 1 because 0 stands for the installed GUI, as setupDone and makeDefaultTheme
    // test.
    int32_t index = 1;
    for (const fs::path& entry : entries) {
        // A read-only scan: a theme folder without scripts is passed over, nothing is created.
        const fs::path script = entry / "Scripts" / scriptName;
        // A folder that is passed over uses up no number: of the folders A, B and C where B has no
        // script, A becomes 1 and C becomes 2.
        if (!fs::is_regular_file(script, error)) continue;
        // The flag is 1 when the theme folder has its own EditorSetup.txt directly inside it,
        // beside "Scripts".
        const int32_t flags = fs::exists(entry / "EditorSetup.txt", error) ? 1 : 0;
        addTheme(script.string(), entry.filename().string(), index, flags);
        // Uses the same number as the theme, and so has to come before the increment.
        addImageFolder((entry / "Images").string(), index);
        ++index;
    }
}

// Replaces the loaded GUI with that of a listed theme. Drawing is switched off while the old
// controls go and the new ones are read, and has to be switched on again on every way out.
void OX_ViewMan::setupDone(int32_t index) {
    // The hovered control belongs to the tree about to be replaced, so the pointer is dropped
    // before the root is reset.
    hoverControl = nullptr;
    hoverPosition = vec2{-1.0f, -1.0f};
    hoverWantsMoves = false;
    absolutelyNoDrawing = true;
    const OX_ViewTheme* found = getTheme(index);
    if (!found) {
        // The old GUI stays: drawing must not stay switched off.
        OX_STD::print("ERROR: no theme %d to set up", index);
        absolutelyNoDrawing = false;
        return;
    }
    // A copy, so the steps below do not depend on the list entry staying in place while the script
    // is loaded.
    const OX_ViewTheme theme = *found;
    resetRootView();
    if (theme.kind != 0) {
        currentThemeIndex = theme.kind;
        // For a theme from a folder, scriptFile is the full path that scanThemeFolders stored, so
        // it is loaded as it stands and path 6 is not changed.
        loadSetup(theme.scriptFile, loadControlsInEditMode ? 1 : 0, nullptr);
    } else {
        currentThemeIndex = 0;
        const std::string scripts = getPath(3);
        if (!scripts.empty()) {
            // For kind 0, scriptFile is joined to the scripts folder and becomes the new main
            // script path, which makeDefaultTheme reads later.
            setPath(6, (fs::path(scripts) / theme.scriptFile).string());
            loadSetup(getPath(6), loadControlsInEditMode ? 1 : 0, nullptr);
        }
    }
    if (!loadControlsInEditMode) {
        // Only the origin matters on the way in. fitEditor writes the scaled size into this local
        // rectangle, which is not used again; its effect here is on the controls.
        OX_Rect rect = rootControl ? OX_Rect{rootControl->getRect()->x, rootControl->getRect()->y, 0, 0} : OX_Rect{};
        fitEditor(editRoot, mainPane, rootControl, &rect, interfaceScale, dirtyRegions);
        if (mainPane) mainPane->setShown(true, OX_ViewControl::kAllLayers, false);
    }
    if (mainPane) mainPane->send(kGuiMask, kMsgGuiSetUp, 0, &guiOpenCount);
    std::printf("done loading '%s'\n", getPath(6).c_str());
    statusDisplay = nullptr;
    rebuildTimerChain();
    // Drawing has to be back on before the scale is applied again and the new GUI is drawn below.
    absolutelyNoDrawing = false;
    setScale(getScale());
    requestFullRefresh();
    drawControl();
}

// Records the current GUI as the default by writing a single line to "<product>default.txt" in the
// scripts folder: THEME with a name for a theme folder, INCLUDE with a file name for a main
// script. readDefaultThemeName reads both forms back, so they have to change together. False means
// that no new default was recorded.
bool OX_ViewMan::makeDefaultTheme() {
    const std::string scripts = getPath(3);
    if (scripts.empty()) {
        OX_STD::print("Not a valid script path, can't make default");
        return false;
    }
    const std::string product = productNameOf(impl->processDescription);
    const fs::path file = fs::path(scripts) / (product + "default.txt");
    auto writeLine = [&file](const std::string& line) {
        // Replaces the whole content, so the file holds just the latest choice.
        if (!OX_AtomicFile::replace(file, line)) {
            OX_STD::print("couldn't write: '%s'", file.string().c_str());
            return false;
        }
        return true;
    };
    if (currentThemeIndex != 0) {
        // The index in use is the theme folder's number, not its place in the list.
        const OX_ViewTheme* theme = nullptr;
        for (const OX_ViewTheme& t : impl->themes)
            if (!theme && t.kind == currentThemeIndex) theme = &t;
        if (!theme) {
            OX_STD::print("Not a valid script, can't make default");
            return false;
        }
        const std::string name = theme->name;
        // The preference is set only after the file has been written, so a failed write leaves
        // both as they were.
        if (!writeLine("THEME name='" + name + "'\n")) return false;
        OX_STD::print("new default theme: '%s'", name.c_str());
        setPreferenceSilently("AllViews", "DefaultSkin", name.c_str(), 0, 1, true);
        return true;
    }
    const std::string mainScript = getPath(6);
    if (mainScript.empty() || samePath(mainScript, (fs::path(scripts) / product).string())) {
        OX_STD::print("Couldn't make default: Editor opened on default theme...");
        return false;
    }
    // The main script is the default file itself; writing the line would make that file include
    // itself.
    if (samePath(mainScript, file.string())) return false;
    // Only the file name is written, without its folder, and the same bare name is what the theme
    // list is searched for below.
    const std::string fileName = fs::path(mainScript).filename().string();
    if (!writeLine("INCLUDE filename='" + fileName + "'\n")) return false;
    OX_STD::print("new default: '%s'", fileName.c_str());
    // The preference follows only if a listed theme uses this script file. Without a match the
    // file has still been written, and the result is true.
    for (const OX_ViewTheme& theme : impl->themes) {
        if (theme.scriptFile == fileName) {
            setPreferenceSilently("AllViews", "DefaultSkin", theme.name.c_str(), 0, 1, true);
            break;
        }
    }
    return true;
}

// Finds the listed theme that the default file refers to. "name" is written only on success, so a
// caller can put a fallback there beforehand.
bool OX_ViewMan::readDefaultThemeName(std::string& name) {
    const std::string scripts = getPath(3);
    if (scripts.empty()) return false;
    const fs::path file = fs::path(scripts) / (productNameOf(impl->processDescription) + "default.txt");
    boost::system::error_code error;
    if (!fs::is_regular_file(file, error)) return false;
    OX_FileView::FileMap map;
    map.load(file);
    const std::string_view text = map.text();
    // Only the first line counts, cut at 255 characters. If the text has no line break, the search
    // gives npos and the minimum picks the limit instead.
    std::string line(text.substr(0, std::min(text.find_first_of("\r\n"), kMaxThemeLine)));
    char value[kMaxThemeLine + 1] = {};
    const bool theme = line.rfind("THEME", 0) == 0;
    const int read = theme ? OX_STD::SScanfBounded(line.c_str(), sizeof value, "THEME name='%s'", value)
                           : OX_STD::SScanfBounded(line.c_str(), sizeof value, "INCLUDE filename='%s'", value);
    if (read != 1) return false;
    for (const OX_ViewTheme& t : impl->themes) {
        // Names are compared for a THEME line only. An INCLUDE line passes through this loop
        // without a match and is resolved by script file in the next one.
        if (theme ? t.name == value : false) {
            name = t.name;
            return true;
        }
    }
    // Also reached by a THEME line whose name matched no theme, so its value gets a second chance
    // as a script file.
    for (const OX_ViewTheme& t : impl->themes) {
        if (t.scriptFile == value) {
            name = t.name;
            return true;
        }
    }
    return false;
}

// The first theme with the same path answers. An empty result stands both for an empty argument
// and for a file that no theme uses.
std::string OX_ViewMan::findThemeNameByFile(const std::string& file) const {
    if (file.empty()) return {};
    for (const OX_ViewTheme& theme : impl->themes)
        if (samePath(theme.scriptFile, file)) return theme.name;
    return {};
}

// ---------------------------------------------------------------------------
// The message pane and small services

OX_ViewControl* OX_ViewMan::showMessagePane(const char* text, bool centre) {
    // Adds the pane to the root as it is. A caller that wants the message alone resets the root
    // first; checkLoadedGui does so when the script gave no panel.
    readScript(kMessageScript, static_cast<int32_t>(std::strlen(kMessageScript)), false);
    struct Line {
        const char* label;
        std::string text;
        float size;
    };
    // The labels have to match the control names in kMessageScript. The order matters for the
    // result only: without centring, the last line filled in is the one returned.
    const Line lines[] = {
        {"Message", text ? text : "unspecified error", 20.0f},
        {"Message2", "please run the installer again", 20.0f},
        {"Message4", kSupportSentence, 12.0f},
        {"Message3", productNameOf(impl->processDescription), 20.0f},
    };
    OX_ViewControl* last = nullptr;
    for (const Line& line : lines) {
        OX_ViewControl* control = findNamedControl(rootControl, line.label);
        auto* label = dynamic_cast<OX_LabelRole*>(control);
        auto* font = dynamic_cast<OX_FontControl*>(control);
        // A label that was not created, or whose class lacks one of the two roles, is passed over
        // and the remaining lines are still filled in.
        if (!label || !font) continue;
        label->setText(line.text.c_str());
        font->setFontSize(line.size);
        last = control;
    }
    if (centre && rootControl) {
        if (OX_ViewControl* pane = findNamedControl(rootControl, "MsgPane")) {
            // 600 and 400 repeat the bounds of MsgPane in the script and have to change with them.
            // In a root of 1000 x 700 the pane moves to 200, 150.
            const vec2 to{(rootControl->getRect()->w - 600.0f) * 0.5f, (rootControl->getRect()->h - 400.0f) * 0.5f};
            pane->moveTo(&to, false);
            last = pane;
        }
    }
    // This member is how checkLoadedGui learns that a message is already showing. It points to the
    // product name's label and is null if that label was not created.
    messagePane = findNamedControl(rootControl, "Message3");
    OX_STD::print("message pane: %s", text ? text : "unspecified error");
    return last;
}

// The result points into the given string and lives only as long as it does. Both separators
// count: "a/b\c.txt" gives "c.txt", a path ending in a separator gives an empty string, and null
// gives null.
const char* OX_ViewMan::fileNameOfPath(const char* path) {
    if (!path) return nullptr;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

bool OX_ViewMan::getSnapOffset(const vec2& point, vec2& offset) {
    // If there is no edit root, or it is of another class, the cast gives null; the answer is then
    // false and "offset" is not touched.
    auto* root = dynamic_cast<OX_RootView*>(editRoot);
    return root && root->snapToGrid(point, offset);
}
