#pragma once
// Named actions that a control offers to buttons: a button binds to an action
// by its full id, the provider's name (or type name), a colon and the action
// name.
#include <string>
#include <vector>

class View_AbstractButtonActionProvider;

class View_ButtonAction {
public:
    View_ButtonAction(View_AbstractButtonActionProvider* provider, const std::string& actionName, bool useTypeName);
    virtual ~View_ButtonAction();
    virtual void perform() = 0;

    // Sets the action name and rebuilds the full id.
    void setActionName(const std::string& actionName);
    const std::string& getFullId() const { return fullId; }
    const std::string& getActionName() const { return actionName; }
    View_AbstractButtonActionProvider* getProvider() const { return provider; }

private:
    View_AbstractButtonActionProvider* provider;
    std::string fullId;
    std::string actionName;
    bool useTypeName;
};

class View_AbstractButtonActionProvider {
public:
    virtual ~View_AbstractButtonActionProvider();
    // Appends every action, in order.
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
