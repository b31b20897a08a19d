#pragma once
// The builder a described dialog is measured, built and run through. The
// layout asks it for the natural size of each kind of control and for its
// layout defaults; showDialog then begins the dialog, adds the controls with
// their final rectangles (dialog coordinates, origin top-left, y down) and
// shows it. When the user triggers an action the delegate collects the
// values, ends the dialog and calls the handler once.
//
// Threads: the main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "OX_View/OX_DialogDescription.h"
#include "OrvexFrame/files/OX_Geometry.h"

class OX_Context;

namespace OX_Dialog {

// The action of the control that ended the dialog and the values by key
// (tag + "Value" for check boxes, tag + "Text" for text inputs).
using ResultHandler = std::function<void(const std::string& action, const std::map<std::string, std::string>& values)>;

struct LayoutDefaults {
    Padding controlPadding{2, 2, 2, 2};
    Alignment defaultVAlign = Alignment::Center;
    Alignment defaultHAlign = Alignment::Center;
    float unused = 32;  // kept for the record's shape; nothing reads it
    Padding rootPadding{16, 16, 16, 16};
    float sizeUnit = 1.0f;
};

class Delegate {
public:
    explicit Delegate(ResultHandler resultHandler) : handler(std::move(resultHandler)) {}
    virtual ~Delegate() = default;
    Delegate(const Delegate&) = delete;
    Delegate& operator=(const Delegate&) = delete;

    virtual void beginDialog(const OX_Rect& rect, const std::string& title) = 0;
    // Natural sizes: only the width and height of the answer count.
    virtual OX_Rect labelSize(const std::string& text) = 0;
    virtual OX_Rect buttonSize(const std::string& text) = 0;
    virtual OX_Rect checkBoxSize(const std::string& text) = 0;
    virtual OX_Rect textInputSize(const std::string& text) = 0;
    virtual OX_Rect multilineTextInputSize(const std::string& text) = 0;
    virtual OX_Rect scrollTextSize(const std::string& text) = 0;
    virtual void addLabel(const OX_Rect& rect, const std::string& text) = 0;
    virtual void addButton(const OX_Rect& rect, const std::string& text, const std::string& action, bool isDefault,
                           std::optional<int32_t> tabIndex) = 0;
    virtual void addCheckBox(const OX_Rect& rect, const std::string& value, const std::string& tag,
                             const std::string& text, std::optional<int32_t> tabIndex) = 0;
    // maxTextSize <= 0: no limit.
    virtual void addTextInput(const OX_Rect& rect, const std::string& text, const std::string& tag,
                              int32_t maxTextSize, const std::optional<std::string>& action, bool isDefault,
                              std::optional<int32_t> tabIndex) = 0;
    virtual void addMultilineTextInput(const OX_Rect& rect, const std::string& text, const std::string& tag,
                                       int32_t maxTextSize, const std::optional<std::string>& action, bool isDefault,
                                       std::optional<int32_t> tabIndex) = 0;
    virtual void addScrollText(const OX_Rect& rect, const std::string& text) = 0;
    virtual void show() = 0;
    virtual LayoutDefaults& layoutDefaults() = 0;
    // Key codes of the editor view (9 Tab, 13 Return, 25 back-tab, 27 Escape,
    // 32 Space), modifiers bit 0 Shift, bit 2 Option. True when consumed.
    virtual bool handleKeyEvent(int32_t key, int32_t modifiers) {
        (void)key, (void)modifiers;
        return false;
    }
    // Draws the dialog over the editor (GUI units); the editor's paint calls
    // it last. Nothing in the base.
    virtual void draw(OX_Context* context) { (void)context; }

    ResultHandler handler;
    OX_Rect hostRect{};  // the view the dialog is shown over; zero when none
};

}  // namespace OX_Dialog
