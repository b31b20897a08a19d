/*
 * Binds buttons to actions that other controls offer. A provider owns its actions and frees them,
 * while a client keeps plain pointers in one list and the owning objects in a second list with
 * matching indexes. Bindings come from script text through setButtonActionProperty, go back out
 * through writeButtonActionProperties, or are toggled from a menu that ButtonActionMenuCreator2
 * fills. A client must be told through dropActionsOf before a provider's actions are gone, because
 * its pointers do not keep them alive.
 */
#include "OX_View/OX_ViewButtonAction.h"

#include <algorithm>
#include <cstring>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/object/OX_Object.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

// Provider and action names are cut to 30 characters when read.
constexpr size_t kMaxNameLength = 30;
// The reader skips this delimiter with a fixed offset of 2, so its length and that offset must
// change together.
constexpr char kDelimiter[] = "->";

// Casts across from the provider interface to the object base; gives null for a null provider or
// one that is not an OX_Object.
const OX_Object* ownerOf(View_AbstractButtonActionProvider* provider) { return dynamic_cast<OX_Object*>(provider); }

// Searches from the root control. The control bit in the flags is tested before the downcast,
// since the name may belong to a GUI object that is not a control.
OX_ViewControl* findByName(OX_ViewMan* viewMan, const std::string& controlName) {
    OX_GuiObject* root = viewMan ? static_cast<OX_GuiObject*>(viewMan->getRootControl()) : nullptr;
    OX_GuiObject* found = root ? OX_GuiObject::findSiblingByName(root, controlName.c_str()) : nullptr;
    return found && (found->getFlags() & OX_ViewControl::kControlMask) ? static_cast<OX_ViewControl*>(found)
                                                                         : nullptr;
}

}  // namespace

View_ButtonAction::View_ButtonAction(View_AbstractButtonActionProvider* owner, const std::string& name, bool typeName)
    : provider(owner), useTypeName(typeName) {
    setActionName(name);
}

View_ButtonAction::~View_ButtonAction() = default;

// The constructor comes through here too, so the provider must be able to answer its name
// functions while its actions are being made.
void View_ButtonAction::setActionName(const std::string& name) {
    actionName = name;
    const std::string providerName =
        provider ? (useTypeName ? provider->getProviderTypeName() : provider->getProviderName()) : std::string();
    // Provider "Fader" and action "Reset" give "Fader:Reset"; without a provider the id is
    // ":Reset".
    fullId = providerName + ":" + actionName;
}

// Frees the actions, so pointers still held by clients are invalid from here on.
View_AbstractButtonActionProvider::~View_AbstractButtonActionProvider() {
    for (View_ButtonAction* action : actions) delete action;
}

void View_AbstractButtonActionProvider::getActions(std::vector<View_ButtonAction*>& out) {
    out.insert(out.end(), actions.begin(), actions.end());
}

// Compares stored ids, which follow a renamed provider only once setActionName has run again.
View_ButtonAction* View_AbstractButtonActionProvider::findAction(const std::string& fullId) {
    for (View_ButtonAction* action : actions)
        if (action->getFullId() == fullId) return action;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Clients

View_ButtonActionClient::~View_ButtonActionClient() = default;

void View_ButtonActionClient::addAction(View_ButtonAction* action) {
    if (!action) return;
    actions.push_back(action);
    // The owner is worked out now, while the provider is alive; dropActionsOf later only compares
    // addresses. A provider that is not an OX_Object is stored as null and is not matched there.
    owners.push_back(ownerOf(action->getProvider()));
}

void View_ButtonActionClient::performActions() {
    // An action may delete or detach; work on a copy of the list.
    const std::vector<View_ButtonAction*> now = actions;
    // The membership test only compares pointers, so an action dropped by an earlier one is
    // skipped without being touched. Actions attached during the run wait for the next call.
    for (View_ButtonAction* action : now)
        if (hasAction(action)) action->executeAction(this);
}

bool View_ButtonActionClient::removeAction(View_ButtonAction* action) {
    auto it = std::find(actions.begin(), actions.end(), action);
    if (it == actions.end()) return false;
    // The index comes from the iterator, so owners is erased first, while that iterator is still
    // valid. Both lists must lose the same position.
    owners.erase(owners.begin() + (it - actions.begin()));
    actions.erase(it);
    return true;
}

bool View_ButtonActionClient::hasAction(View_ButtonAction* action) const {
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

void View_ButtonActionClient::dropActionsOf(const OX_Object* owner) {
    if (!owner) return;
    // Runs backwards so that erasing does not shift entries still to be checked. The test happens
    // before the decrement, which lets the unsigned index end at 0 and handles an empty list.
    for (size_t i = actions.size(); i-- > 0;) {
        if (owners[i] != owner) continue;
        actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(i));
        owners.erase(owners.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void View_ButtonActionClient::setButtonActionProperty(const char* propertyName, int, const char* value,
                                                      OX_ViewMan* viewMan) {
    if (!propertyName || !value || std::strcmp(propertyName, "buttonAction") != 0) return;
    const char* delimiter = std::strstr(value, kDelimiter);
    if (!delimiter) {
        OX_STD::print("View_ButtonActionClient::setButtonActionProperty no delimiter '->' found, will ignore: %s",
                      value);
        return;
    }
    // For "Fader->Reset" the delimiter is at offset 5, so the provider name is "Fader" and the
    // text from offset 7 on, "Reset", is the action name. The first delimiter in the value
    // decides.
    const std::string providerName =
        std::string(value, static_cast<size_t>(delimiter - value)).substr(0, kMaxNameLength);
    const std::string actionName = std::string(delimiter + 2).substr(0, kMaxNameLength);
    OX_ViewControl* control = findByName(viewMan, providerName);
    if (!control) {
        OX_STD::print("Okay.. provider control with name %s totally not found..", providerName.c_str());
        return;
    }
    View_AbstractButtonActionProvider* provider = control->getButtonActionProvider();
    if (!provider) return;
    std::vector<View_ButtonAction*> offered;
    provider->getActions(offered);
    // Attaches each offered action of that name, without checking whether it is attached already.
    for (View_ButtonAction* action : offered)
        if (action->getActionName() == actionName) addAction(action);
}

void View_ButtonActionClient::writeButtonActionProperties(FILE* file) {
    if (!file) return;
    const std::string clientName = getClientName();
    for (View_ButtonAction* action : actions) {
        const std::string providerName = action->getProvider() ? action->getProvider()->getProviderName() : "";
        const std::string& actionName = action->getActionName();
        // "->" separates the two names in the script: such a binding cannot
        // be read back.
        if (providerName.find(kDelimiter) != std::string::npos || actionName.find(kDelimiter) != std::string::npos) {
            OX_STD::print("button action names must not contain '->'");
            OX_STD::print("provider: %s", providerName.c_str());
            OX_STD::print("provider: %s", actionName.c_str());
            continue;
        }
        // Writes the provider's own name even for actions that use the type name, since reading
        // the line back looks up one control by its name.
        std::fprintf(file, "\nPROPERTY control='%s' name='buttonAction' id='0' value='%s->%s'", clientName.c_str(),
                     providerName.c_str(), actionName.c_str());
    }
}

// ---------------------------------------------------------------------------
// The edit menu's action list

void ButtonActionMenuCreator2::build(OX_ViewControl* first) {
    // Siblings are iterated and only children recurse, so the call depth follows the depth of the
    // tree and not the length of a list.
    for (OX_ViewControl* c = first; c; c = c->getNextControl()) {
        visit(c);
        build(c->getFirstChildControl());
    }
}

void ButtonActionMenuCreator2::visit(OX_ViewControl* node) {
    View_AbstractButtonActionProvider* provider = node ? node->getButtonActionProvider() : nullptr;
    // Needs a client and at least one target, either a menu or a view manager for the native rows.
    if (!provider || !client || (!menu && !viewMan)) return;
    // A button never lists itself.
    if (provider->getProviderName() == client->getClientName()) return;
    std::vector<View_ButtonAction*> offered;
    provider->getActions(offered);
    // Asks the provider for its current name instead of comparing stored full ids, which may be
    // out of date after a rename.
    const auto identity = [](View_ButtonAction* a) {
        View_AbstractButtonActionProvider* p = a->getProvider();
        if (!p) return std::string();
        return a->usesTypeName() ? p->getProviderTypeName() : p->getProviderName();
    };
    for (View_ButtonAction* action : offered) {
        // If two displays of one type both offer a type-named "Next", the first one visited is
        // listed and the second is skipped.
        const bool seen = std::any_of(listed.begin(), listed.end(), [&](View_ButtonAction* l) {
            return l->getActionName() == action->getActionName() && identity(l) == identity(action);
        });
        if (seen) continue;
        const bool attached = client->hasAction(action);
        listed.push_back(action);
        // Setting the same name again rebuilds the full id, so the menu title shows the provider's
        // current name.
        action->setActionName(action->getActionName());
        if (!menu) {
            // The title is copied (0x100000): the table outlives this call.
            viewMan->addMenuItem(nativeMenu, itemId, action->getFullId().c_str(), nullptr,
                                 0x100000 | (attached ? 0x60000 : 0), action);
            continue;
        }
        // The callback captures the client and the action, not this creator, so the creator may be
        // gone when the entry is chosen. The client and the action must still exist then.
        View_ButtonActionClient* target = client;
        OX_Menu::Action* entry = menu->addActionNoData(action->getFullId(), true, [target, action] {
            // A toggle: removeAction returns false when the action was not attached, and only then
            // is it added.
            if (!target->removeAction(action)) target->addAction(action);
        });
        if (entry) {
            entry->setCheckable();
            entry->setChecked(attached);
        }
    }
}
