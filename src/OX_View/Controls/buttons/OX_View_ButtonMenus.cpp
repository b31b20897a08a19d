// The on/off button's menus: the help menu a '_web' button opens on a click
// (build information, the maker's pages, the user guide and the
// documentation folder) and the two forms of its edit-mode menu (push-only,
// attached pane, command code, button actions, value-to-string converter).
//
// Threads: [main thread] only.
#include <boost/filesystem.hpp>

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "OX_View/OX_ArchiveReceiver.h"
#include "OX_View/Controls/common/OX_EditMenuKit.h"
#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/params/OX_BuildInfo.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"

namespace bfs = boost::filesystem;

namespace {

constexpr int32_t kMsgListContainers = 51;
constexpr uint32_t kButtonMenusSeparator = 0x80000, kButtonMenusCheckable = 0x20000, kButtonMenusChecked = 0x40000;
// Native item ids: the kind in the low 16 bits, a sub-code in the high ones.
constexpr int32_t kItemPushOnly = 100 * 65536 + 5;
constexpr int32_t kItemCommand = 1 * 65536 + 5;
constexpr int32_t kItemAction = 2 * 65536 + 5;
// Shares kind 16 with the pane entries and differs by its nonzero sub-code: 65552 splits into kind
// 16 and sub-code 1.
constexpr int32_t kItemConverter = 1 * 65536 + 16;
constexpr int32_t kKindPane = 16;

// Reads a fixed-size field no further than its end, so a name that fills it without a terminating
// zero still comes out whole.
std::string buttonTextField(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

}  // namespace

const std::vector<OX_View_Button::HelpLink>& OX_View_Button::helpLinks() {
    // The maker's pages outside the product, under neutral labels. The
    // product has no such pages: a menu entry that leads nowhere is not
    // offered.
    static const std::vector<HelpLink> links;
    return links;
}

// ---------------------------------------------------------------------------
// Build information and the clipboard

std::string OX_View_Button::buildInformation() {
    // Without a process description the text is still built, with empty names and version 0.0.0.
    const OX_ProcessDescription* d = viewMan ? viewMan->getProcessDescription() : nullptr;
    const std::string product = d ? buttonTextField(d->productName, sizeof d->productName) : std::string();
    // The plain product is its own plug-in.
    const std::string plugin = product;
    // The version is packed with the major number above bit 16 and one byte each for the other
    // two: 0x00010203 prints as 1.2.3.
    const auto version = static_cast<uint32_t>(d ? d->versionNumber : 0);
    const std::string full = OX_BuildInfo::fullCommitHash();
    // Only a full 40-character hash is shortened, to its first 10 characters. Anything else is
    // shown whole in both places.
    const std::string shortHash = full.size() == 40 ? full.substr(0, 10) : full;
    return fmt::format("product: {} plugin: {} version: {}.{}.{} ", product, plugin, version >> 16,
                       (version >> 8) & 0xff, version & 0xff) +
           fmt::format("branch: {} hash: {} ({})", OX_BuildInfo::branchName(), shortHash, full);
}

void OX_View_Button::copyToClipboard(const std::string& text) {
    // Menu entries reach this through a fresh lookup of the button, and without a view manager
    // there is no copy session to open.
    if (!viewMan) return;
    OX::Copy copy = viewMan->beginCopy();
    OX_Clipboard::Item item;
    item.addText(text, OX_Clipboard::Text);
    copy.clipboard().addItem(std::move(item));
}

// ---------------------------------------------------------------------------
// Documentation

std::string OX_View_Button::documentationFolder(int domain) {
    const OX_ProcessDescription* d = viewMan ? viewMan->getProcessDescription() : nullptr;
    if (!d) return {};
    const std::string product = buttonTextField(d->productName, sizeof d->productName);
    const OX_ProductInfo info =
        makeProductInfo(d->productTitle, d->makerName, product.c_str(), product.c_str());
    // ExistingOnly means that asking for the folder does not create it. The menu relies on this to
    // leave out documentation that is not installed.
    const OX_OptionalPath folder =
        SFindDirectoryForProduct(OX_FolderKind::Documentation, domain, &info, OX_FolderCreate::ExistingOnly);
    boost::system::error_code error;
    // The error_code overload reports a failed check as false and does not throw, so an unreadable
    // folder counts as absent.
    if (!folder || !bfs::is_directory(*folder, error)) return {};
    return folder->string();
}

namespace {

// The guide named after the plug-in, as a PDF or as the text the product
// installs.
std::string namedUserGuide(const std::string& folder, const std::string& pluginName) {
    boost::system::error_code error;
    // The PDF is tried before the text form: for a plug-in called Foo, "Foo user guide.pdf" wins
    // over "Foo user guide.md" in the same folder.
    for (const char* kind : {"pdf", "md"}) {
        const bfs::path named = bfs::path(folder) / fmt::format("{} user guide.{}", pluginName, kind);
        if (bfs::is_regular_file(named, error)) return named.string();
    }
    return {};
}

// A bounded walk of the one folder: a guess is only taken when unique.
std::string guessedUserGuide(const std::string& folder) {
    boost::system::error_code error;
    std::string found;
    int32_t candidates = 0;
    // If the folder cannot be opened, error is set, the loop does not run and the result is empty.
    bfs::directory_iterator it(folder, error), end;
    // Stops after 10000 entries, so uniqueness is judged among those. An error while stepping ends
    // the walk, and a single match found before it still counts.
    for (int32_t seen = 0; !error && it != end && seen < 10000; it.increment(error), ++seen) {
        const std::string path = it->path().string();
        if (path.find("user guide.pdf") == std::string::npos) continue;
        // A second match makes the guess ambiguous, so the search gives up with an empty result
        // and does not pick one by directory order.
        if (++candidates > 1) return {};
        found = path;
    }
    return candidates == 1 ? found : std::string();
}

}  // namespace

std::string OX_View_Button::findUserGuide(const std::string& folder, const std::string& pluginName) {
    return findUserGuide(std::vector<std::string>{folder}, pluginName);
}

// Goes through the folders twice. If the first holds just "Other user guide.pdf" and the second
// holds "Foo user guide.md", a search for Foo returns the second, because the naming pass finishes
// before any guessing. Within a pass the earlier folder wins.
std::string OX_View_Button::findUserGuide(const std::vector<std::string>& folders, const std::string& pluginName) {
    // A guide named so in any folder before a guess in any.
    for (const std::string& folder : folders)
        if (std::string named = folder.empty() ? std::string() : namedUserGuide(folder, pluginName); !named.empty())
            return named;
    for (const std::string& folder : folders)
        if (std::string guessed = folder.empty() ? std::string() : guessedUserGuide(folder); !guessed.empty())
            return guessed;
    return {};
}

// ---------------------------------------------------------------------------
// Help menu

int32_t OX_View_Button::performContextMenu(const vec2& point, uint32_t modifiers) {
    if (!viewMan) return 0;
    OX_ViewMan* vm = viewMan;
    // Links run under the button's own command code, with the address as the argument. The code is
    // copied here so that the callbacks do not need the button.
    const int32_t code = static_cast<int32_t>(actionId);
    OX_Menu::Menu menu(vm, 0);
    if (modifiers & kModShift) {
        const std::string information = buildInformation();
        const std::string full = OX_BuildInfo::fullCommitHash();
        // The copy entries keep the instance id and not a pointer to the button, which could be
        // deleted before a callback runs. The lookup and cast then give null and nothing is
        // copied. The view manager is held by pointer and has to outlive the menu.
        const int32_t id = getInstanceId();
        menu.addAction("Copy Build Information", false, nullptr, [vm, id, information] {
            if (auto* b = dynamic_cast<OX_View_Button*>(vm->findControlByInstanceId(id))) b->copyToClipboard(information);
        });
        menu.addAction("Copy Commit Full SHA1", false, nullptr, [vm, id, full] {
            if (auto* b = dynamic_cast<OX_View_Button*>(vm->findControlByInstanceId(id))) b->copyToClipboard(full);
        });
        menu.addSeparator();
    }
    // Only entries that lead somewhere: the web site when the button's own
    // name is its address (the product has no site of its own), the guide
    // and the documentation folder when they are installed.
    bool entries = false;
    if (std::strncmp(name, "http", 4) == 0) {
        // Copied into a string because name belongs to the button, while the callback may run
        // later.
        const std::string link = name;
        menu.addAction("Website", false, nullptr, [vm, code, link] { vm->executeCommand(code, link.c_str()); });
        entries = true;
    }
    // The product's documentation lies in the machine's folder; what sound
    // sets bring, in the user's own.
    const std::string folder = documentationFolder(OX_FolderDomain::Local);
    const std::string setsFolder = documentationFolder(OX_FolderDomain::User);
    const OX_ProcessDescription* d = vm->getProcessDescription();
    // The user's folder is listed first, so when both hold a guide named after the product, that
    // one is opened. Either string may be empty; findUserGuide skips those.
    const std::string guide =
        findUserGuide(std::vector<std::string>{setsFolder, folder}, d ? buttonTextField(d->productName, sizeof d->productName) : "");
    if (!guide.empty()) {
        menu.addAction("User Guide", false, nullptr, [guide] { OX_FilesystemSupport::openWithDefaultApp(guide); });
        entries = true;
    }
    if (!folder.empty()) {
        menu.addAction("Docs Folder", false, nullptr, [folder] { OX_FilesystemSupport::reveal(folder); });
        entries = true;
    }
    if (!setsFolder.empty()) {
        menu.addAction("Sound Set Docs", false, nullptr, [setsFolder] { OX_FilesystemSupport::reveal(setsFolder); });
        entries = true;
    }
    for (const HelpLink& l : helpLinks()) {
        // Entries with a null or empty address are dropped before the address is copied into a
        // string, which could not be built from null.
        if (!l.address || !*l.address) continue;
        const std::string address = l.address;
        menu.addAction(l.label, false, nullptr, [vm, code, address] { vm->executeCommand(code, address.c_str()); });
        entries = true;
    }
    // The separator is added just when something stands above it. The install entry follows in
    // either case, so the menu is not empty.
    if (entries) menu.addSeparator();
    menu.addAction("Install Soundset...", false, nullptr, [vm] { OX_ArchiveReceiver::selectAndInstallSoundset(vm); });
    vm->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return 0;
}

// ---------------------------------------------------------------------------
// Edit menu, tree form

void OX_View_Button::addOldActionsEditMenu(OX_Menu::Menu* menu) {
    if (!menu || !viewMan) return;
    OX_ViewMan* vm = viewMan;
    const int32_t id = getInstanceId();
    const OX_ViewMan::CommandInfo* table = OX_ViewMan::getCommandTable();
    // One entry for each row of the command table. The row's code is copied into the callback, and
    // the button is looked up again by id when the entry is chosen, so a button deleted meanwhile
    // is left alone. The new code takes effect at the next mouseDown.
    for (int32_t i = 0; i < OX_ViewMan::kNumCommands; ++i) {
        const uint32_t commandCode = static_cast<uint32_t>(table[i].code);
        menu->addAction(table[i].title, true, nullptr, [vm, id, commandCode] {
            if (auto* b = dynamic_cast<OX_View_Button*>(vm->findControlByInstanceId(id))) b->actionId = commandCode;
        });
    }
}

void OX_View_Button::addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) {
    // The base class's entries come first, and they are added even without a view manager.
    OX_ViewControl::addEditMenuItems(menu, point, modifiers);
    if (!menu || !viewMan) return;
    OX_ViewMan* vm = viewMan;
    const int32_t id = getInstanceId();
    menu->addSeparator();
    OX_Menu::Action* push = menu->addAction("Push Only", true, nullptr, [vm, id] {
        // Flips the value the button has when the entry is chosen, not the one it had when the
        // menu was built.
        if (auto* b = dynamic_cast<OX_View_Button*>(vm->findControlByInstanceId(id))) b->pushOnly = b->pushOnly ? 0 : 1;
    });
    push->setCheckable();
    push->setChecked(pushOnly != 0);
    menu->addSeparator();
    OX_View_Pane::addAttachMenu(this, menu, &clientPane);
    menu->addSeparator();
    addOldActionsEditMenu(menu);
    menu->addSeparator();
    OX_Menu::Menu* actions = menu->addSubMenu("Button Actions", true, nullptr);
    ButtonActionMenuCreator2 creator(this, actions);
    // Starts from the root control, so the search for actions is not limited to this button's
    // surroundings.
    creator.build(vm->getRootControl());
    menu->addSeparator();
    addValueToStringEditMenu(menu);
}

// ---------------------------------------------------------------------------
// Edit menu, native form

bool OX_View_Button::performEditMenu(const vec2* point, bool show) {
    if (!viewMan) return false;
    OX_ViewMan* vm = viewMan;
    OX_EditMenuKit::begin(this, point, show);
    vm->addMenuItem(0, 0, "-", nullptr, kButtonMenusSeparator, nullptr);
    // The flags are combined bits: a push-only button gives 0x20000 | 0x40000, which is 0x60000.
    vm->addMenuItem(0, kItemPushOnly, "Push Only", nullptr, kButtonMenusCheckable | (pushOnly ? kButtonMenusChecked : 0), nullptr);
    vm->addMenuItem(0, 0, "-", nullptr, kButtonMenusSeparator, nullptr);
    // Every container adds itself, checked when it is the attached one.
    const int32_t panes = vm->addSubMenu(0, "Attach Pane", nullptr, false);
    // Passes the submenu to fill and the current pane. For handleMenuItem to accept an answer, its
    // id needs kind 16 with sub-code 0 and its user data must be the container as an
    // OX_ViewControl pointer.
    send(OX_ViewMan::kGuiMask, kMsgListContainers, panes, clientPane);
    vm->addMenuItem(0, 0, "-", nullptr, kButtonMenusSeparator, nullptr);
    vm->addCommandMenuItems(0, kItemCommand);
    vm->addMenuItem(0, 0, "-", nullptr, kButtonMenusSeparator, nullptr);
    const int32_t actions = vm->addSubMenu(0, "Button Actions", nullptr, false);
    ButtonActionMenuCreator2 creator(this, vm, actions, kItemAction);
    creator.build(vm->getRootControl());
    vm->addMenuItem(0, 0, "-", nullptr, kButtonMenusSeparator, nullptr);
    addValueStringChoices(0, "Value To String", kItemConverter);
    if (show) return vm->popupItemMenu() != 0;
    return true;
}

bool OX_View_Button::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Index 0 is reported as handled without changing anything.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag == kEditMenuTag && entry) {
        // Undoes the packing of the item ids: 6553605 is 100 * 65536 + 5, so it gives kind 5 and
        // sub-code 100. The mask after the shift removes any sign bits.
        const int32_t kind = entry->id & 0xffff, subCode = (entry->id >> 16) & 0xffff;
        if (kind == OX_EditMenuCmd_ControlSpecific && subCode == 2) {
            auto* action = static_cast<View_ButtonAction*>(entry->userData);
            // Works as a toggle: removeAction returns false when the action was not attached, and
            // then it is added.
            if (action && !removeAction(action)) addAction(action);
        } else if (kind == OX_EditMenuCmd_ControlSpecific && subCode == 1) {
            // For command items, extra carries the address of the table row, from which the code
            // is read.
            const auto* command = reinterpret_cast<const OX_ViewMan::CommandInfo*>(entry->extra);
            if (command) actionId = static_cast<uint32_t>(command->code);
        } else if (kind == OX_EditMenuCmd_ControlSpecific && subCode == 100) {
            pushOnly = pushOnly ? 0 : 1;
        } else if (kind == kKindPane && subCode != 0) {
            getPort(0)->valueToString = static_cast<const OX_ValueToString::Converter*>(entry->userData);
            redraw();
            return true;
        } else if (kind == kKindPane) {
            // Only a pane can be switched by a button.
            auto* chosen = dynamic_cast<OX_View_Pane*>(static_cast<OX_ViewControl*>(entry->userData));
            if (chosen) clientPane = chosen;
            redraw();
            return true;
        }
    }
    // Push-only, command and action items also go on to the base class after their change, whereas
    // converter and pane items have returned above.
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}
