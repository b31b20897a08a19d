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

struct OX_ViewMan::MenuEntry {
    const char* title = nullptr;  // owned only with flag 0x100000
    uint32_t flags = 0;           // low 16 bits: the submenu the row belongs to
    int32_t id = 0;               // item id; the submenu's number for submenu rows
    int64_t extra = 0;
    void* userData = nullptr;
    OX_Graphic* icon = nullptr;
};

class OX_MenuPresenter {
public:
    virtual ~OX_MenuPresenter() = default;
    // Shows rows 0..count-1 (row 0 is the top menu); answers the chosen row, 0 for none.
    virtual int32_t present(const OX_ViewMan::MenuEntry* rows, int32_t count, vec2 position) = 0;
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

class OX_ScriptedMenuPresenter : public OX_MenuPresenter {
public:
    // The next menu is answered with the entry at that title path
    // ("Sub/Item") or table index ("#12"); an empty text dismisses it.
    // Disabled entries, separators and submenus are never chosen; with
    // Option held the alternates stand in for their main entries.
    void choose(const std::string& pathOrIndex) { choices.push_back({pathOrIndex, false}); }
    void chooseWithOption(const std::string& pathOrIndex) { choices.push_back({pathOrIndex, true}); }
    int32_t present(const OX_ViewMan::MenuEntry* rows, int32_t count, vec2 position) override;
    // The last menu shown, one row per line, indented by submenu depth.
    const std::string& lastMenuText() const { return text; }

private:
    std::deque<std::pair<std::string, bool>> choices;
    std::string text;
};

class OX_ScriptedDialogPresenter : public OX_DialogPresenter {
public:
    // The next dialog is answered with this action and these values (merged
    // over the dialog's own).
    void answer(const std::string& action, const Values& values) { answers.push_back({action, values}); }
    bool show(const std::string& name, const Values& values, Handler handler) override;
    const std::string& lastDialog() const { return lastName; }
    const Values& lastValues() const { return shownValues; }

private:
    std::deque<std::pair<std::string, Values>> answers;
    std::string lastName;
    Values shownValues;
};
