#include "OX_View/OX_ViewButtonAction.h"

View_ButtonAction::View_ButtonAction(View_AbstractButtonActionProvider* owner, const std::string& name, bool typeName)
    : provider(owner), useTypeName(typeName) {
    setActionName(name);
}

View_ButtonAction::~View_ButtonAction() = default;

void View_ButtonAction::setActionName(const std::string& name) {
    actionName = name;
    const std::string providerName =
        provider ? (useTypeName ? provider->getProviderTypeName() : provider->getProviderName()) : std::string();
    fullId = providerName + ":" + actionName;
}

View_AbstractButtonActionProvider::~View_AbstractButtonActionProvider() {
    for (View_ButtonAction* action : actions) delete action;
}

void View_AbstractButtonActionProvider::getActions(std::vector<View_ButtonAction*>& out) {
    out.insert(out.end(), actions.begin(), actions.end());
}

View_ButtonAction* View_AbstractButtonActionProvider::findAction(const std::string& fullId) {
    for (View_ButtonAction* action : actions)
        if (action->getFullId() == fullId) return action;
    return nullptr;
}
