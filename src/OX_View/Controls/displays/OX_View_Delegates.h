#pragma once
// Interfaces through which owning views take part in the work of text
// controls: context clicks, keys, opening and closing of headers, and the end
// of an in-place text edit. The owner implements them and keeps them alive
// while the control points at them.
//
// Threads: [main thread].
#include <cstdint>
#include <string>
#include <utility>

#include "OrvexFrame/files/OX_Geometry.h"

class OX_ViewControl;
class OX_View_Header;
class OX_View_TextInput;

class OX_View_MenuDelegate {
public:
    // {handled, result}: when handled the control returns the result.
    virtual std::pair<bool, bool> menuDelegate_performMenu(OX_ViewControl* control, const vec2& point,
                                                           uint32_t modifiers) = 0;

protected:
    ~OX_View_MenuDelegate() = default;
};

class OX_View_KeyDelegate {
public:
    // Whether the delegate took the key.
    virtual bool keyDelegate_handleKey(OX_ViewControl* control, int32_t key, uint32_t modifiers) = 0;

protected:
    ~OX_View_KeyDelegate() = default;
};

// Clicks, drags and releases of a control the owner handles (state buttons).
class OX_View_MouseDelegate {
public:
    virtual void mouseDelegate_doubleClick(OX_ViewControl* control, const vec2& point, uint32_t modifiers) = 0;
    // Whether the delegate took the press (the control then tracks the drag).
    virtual bool mouseDelegate_mouseDown(OX_ViewControl* control, const vec2& point, uint32_t modifiers) = 0;
    virtual void mouseDelegate_mouseDrag(OX_ViewControl* control, const vec2& point) = 0;
    virtual void mouseDelegate_mouseUp(OX_ViewControl* control, const vec2& point) = 0;
    virtual void mouseDelegate_mouseWheel(OX_ViewControl* control, const vec2& point, float amount,
                                          uint32_t modifiers) = 0;

protected:
    ~OX_View_MouseDelegate() = default;
};

class OX_View_ProgressDelegate {
public:
    // The fraction done; 1 or more: complete.
    virtual float progressDelegate_getProgress(OX_ViewControl* control) = 0;

protected:
    ~OX_View_ProgressDelegate() = default;
};

class OX_EnflateListener {
public:
    // The header opened or closed.
    virtual void enflateStateChanged(OX_View_Header* header) = 0;

protected:
    ~OX_EnflateListener() = default;
};

class OX_TextInputDelegate {
public:
    virtual void textInputEnded(OX_View_TextInput* input, const std::string& text, bool cancelled) = 0;

protected:
    ~OX_TextInputDelegate() = default;
};
