#pragma once
// Named actions that a control offers to buttons. A provider control owns
// its actions; a client (a button) holds pointers to the actions attached
// to it and performs them, in attachment order, when pressed. The binding
// is stored in the GUI script as the client's "buttonAction" property,
// "<provider control>-><action name>".
//
// Providers can be deleted by skin editing while clients still point at
// their actions: a client remembers which control owns each attached action
// and drops them all when that control announces its deletion.
//
// Threads: [main thread] only.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class OX_Object;
class OX_ViewControl;
class OX_ViewMan;
class View_AbstractButtonActionProvider;
class View_ButtonActionClient;

namespace OX_Menu {
class Menu;
}

class View_ButtonAction {
public:
    View_ButtonAction(View_AbstractButtonActionProvider* provider, const std::string& actionName, bool useTypeName);
    virtual ~View_ButtonAction();
    // `client` is the one that triggered the action.
    virtual void executeAction(View_ButtonActionClient* client) = 0;

    // Sets the action name and rebuilds the full id from the provider's
    // current name (or type name).
    void setActionName(const std::string& actionName);
    const std::string& getFullId() const { return fullId; }
    const std::string& getActionName() const { return actionName; }
    View_AbstractButtonActionProvider* getProvider() const { return provider; }
    bool usesTypeName() const { return useTypeName; }

private:
    View_AbstractButtonActionProvider* provider;
    std::string fullId;
    std::string actionName;
    bool useTypeName;
};

class View_AbstractButtonActionProvider {
public:
    virtual ~View_AbstractButtonActionProvider();
    // Appends every action, in creation order, without clearing `out`.
    virtual void getActions(std::vector<View_ButtonAction*>& out);
    virtual std::string getProviderName() = 0;
    virtual std::string getProviderTypeName() = 0;

    // Takes ownership.
    void addAction(View_ButtonAction* action) { actions.push_back(action); }
    // The action of that full id, or null.
    View_ButtonAction* findAction(const std::string& fullId);

protected:
    std::vector<View_ButtonAction*> actions;
};

class View_ButtonActionClient {
public:
    virtual ~View_ButtonActionClient();
    virtual std::string getClientName() = 0;
    // Appends; the same action may be attached more than once.
    virtual void addAction(View_ButtonAction* action);

    // Performs every attached action in attachment order.
    void performActions();
    // Removes the first attachment of the action; false when not attached.
    bool removeAction(View_ButtonAction* action);
    bool hasAction(View_ButtonAction* action) const;
    // Forgets every action owned by `owner` (a provider control that is
    // being deleted).
    void dropActionsOf(const OX_Object* owner);
    const std::vector<View_ButtonAction*>& getAttachedActions() const { return actions; }

    // Applies one "buttonAction" script property; other names are ignored.
    void setButtonActionProperty(const char* propertyName, int index, const char* value, OX_ViewMan* viewMan);
    // One "buttonAction" property line per attached action.
    void writeButtonActionProperties(FILE* file);

private:
    std::vector<View_ButtonAction*> actions;
    // The control owning each attached action, for deletion announcements.
    std::vector<const OX_Object*> owners;
};

// Lists every action of an editor for one client, in a menu whose entries
// toggle the attachment: depth first over the control tree, providers other
// than the client, each action once per provider identity (the type name
// for type-named actions, so the actions of two info displays appear once).
class ButtonActionMenuCreator2 {
public:
    ButtonActionMenuCreator2(View_ButtonActionClient* client, OX_Menu::Menu* menu) : client(client), menu(menu) {}
    // The native form: rows of the view manager's menu table under
    // `nativeMenu`, with the item id `itemId`, the action as user data and
    // a check mark when attached; the client's menu handler toggles them.
    ButtonActionMenuCreator2(View_ButtonActionClient* client, OX_ViewMan* viewMan, int32_t nativeMenu, int32_t itemId)
        : client(client), viewMan(viewMan), nativeMenu(nativeMenu), itemId(itemId) {}
    // Visits the controls from `first`, its children and its siblings.
    void build(OX_ViewControl* first);
    void visit(OX_ViewControl* node);

private:

    View_ButtonActionClient* client;
    OX_Menu::Menu* menu = nullptr;
    OX_ViewMan* viewMan = nullptr;
    int32_t nativeMenu = 0;
    int32_t itemId = 0;
    std::vector<View_ButtonAction*> listed;
};
