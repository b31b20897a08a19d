#pragma once
// Showing a described dialog: the description "dialogs/<name>.json" is read
// through the locale of the editor (strict JSON, no comments), parsed,
// laid out and built inside the editor through the dialog delegate, which
// the view manager then owns. The call returns once the dialog is shown;
// the handler is called later, once, when an action ends it. A dialog that
// cannot be read, parsed or built is logged and never shown, and its
// handler never called.
//
// Threads: the main thread only.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "OX_View/OX_DialogDelegate.h"
#include "OX_View/OX_ViewMenu.h"

class OX_ViewMan;

namespace OX_Dialog {

// Descriptions larger than this are refused unread.
constexpr size_t kMaxDescriptionBytes = 256 * 1024;

void showDialog(OX_ViewMan* viewMan, std::string_view name, ResultHandler handler,
                const DialogParameters& parameters);
// From a parsed description; `name` is for messages. Exceptions while
// parsing leave to the caller.
void showDialog(OX_ViewMan* viewMan, const nlohmann::json& description, std::string_view name,
                ResultHandler handler, const DialogParameters& parameters);

// The view manager's dialog presenter over described dialogs: a dialog
// named N is the description "dialogs/N.json"; it counts as shown when its
// delegate is up.
class DescribedDialogPresenter : public OX_DialogPresenter {
public:
    explicit DescribedDialogPresenter(OX_ViewMan* owner) : viewMan(owner) {}
    bool show(const std::string& name, const Values& values, Handler handler) override;

private:
    OX_ViewMan* viewMan;
};

}  // namespace OX_Dialog
