#pragma once
// The view manager's flat menu table and the presenters that show a menu,
// a dialog and a text field. The platform view manager supplies native
// presenters; the scripted ones here serve the tests and the test host: a
// menu is answered by a title path ("Grid Spacing/12px"), a row index ("#12")
// or dismissed (""), and logged as indented text; a dialog is answered with
// an action and typed values.
//
// Threads: GUI thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "OX_View/OX_ViewMan.h"
#include "guihost/NativeMenu.h"

struct OX_ViewMan::MenuEntry {
    const char* title = nullptr;  // owned only with flag 0x100000
    uint32_t flags = 0;           // low 16 bits: the submenu the row belongs to
    int32_t id = 0;               // item id; the submenu's number for submenu rows
    int64_t extra = 0;
    void* userData = nullptr;
    OX_Graphic* icon = nullptr;
};

class OX_DialogPresenter {
public:
    using Values = std::map<std::string, std::string>;
    using Handler = std::function<void(const std::string& action, const Values& values)>;
    virtual ~OX_DialogPresenter() = default;
    // Shows the dialog; the handler is called once when the user leaves it
    // (possibly never). False when the dialog cannot be shown.
    virtual bool show(const std::string& name, const Values& values, Handler handler) = 0;
};

// The headless presenter of the tests and the test host (see NativeMenu.h):
// answers by title path ("Sub/Item"), table index ("#12") or "" (dismiss).
class OX_ScriptedMenuPresenter : public platform::x11::ScriptedMenuPresenter {};

class OX_ScriptedDialogPresenter : public OX_DialogPresenter {
public:
    // The next dialog is answered with this action and these values (merged
    // over the dialog's own).
    void answer(const std::string& action, const Values& values) { answers.push_back({action, values}); }
    // A dialog without a queued answer goes to `presenter` (which shows it
    // for real, to be answered later) instead of staying unanswered.
    void showUnansweredThrough(OX_DialogPresenter* presenter) { fallback = presenter; }
    bool show(const std::string& name, const Values& values, Handler handler) override;
    const std::string& lastDialog() const { return lastName; }
    const Values& lastValues() const { return shownValues; }

private:
    std::deque<std::pair<std::string, Values>> answers;
    std::string lastName;
    Values shownValues;
    OX_DialogPresenter* fallback = nullptr;
};
