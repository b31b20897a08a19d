#pragma once
// OX_StateButton::Control ("StateButton"): a small push button that shows
// one of several states, each with its own colours and graphic, a caption,
// an optional progress bar and an optional hint for the info display. It
// edits no parameter: its owner decides the states and the caption and takes
// its clicks, context clicks and keys through delegate interfaces. Button
// bars built by code (module groups, the module selector) are made of them.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/Controls/OX_View_Delegates.h"
#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_Layout.h"
#include "OrvexFrame/object/OX_StringProvider.h"
#include "OrvexFrame/object/OX_UserDataMixIn.h"

class OX_Colour;
class OX_Graphic;

// Presses, drags and releases of a control, handed to its owner.
class OX_View_MouseDelegate {
public:
    virtual void mouseDelegate_doubleClick(OX_ViewControl* control, const vec2& point, uint32_t modifiers) = 0;
    // Whether the press was handled.
    virtual bool mouseDelegate_mouseDown(OX_ViewControl* control, const vec2& point, uint32_t modifiers) = 0;
    virtual void mouseDelegate_mouseDrag(OX_ViewControl* control, const vec2& point) = 0;
    virtual void mouseDelegate_mouseUp(OX_ViewControl* control, const vec2& point) = 0;
    virtual void mouseDelegate_mouseWheel(OX_ViewControl* control, int32_t amount, uint32_t modifiers) = 0;

protected:
    ~OX_View_MouseDelegate() = default;
};

// The fraction of a running task a button shows as a bar (1 or more: done).
class OX_View_ProgressDelegate {
public:
    virtual float progressDelegate_getProgress(OX_ViewControl* control) = 0;

protected:
    ~OX_View_ProgressDelegate() = default;
};

namespace OX_StateButton {

struct State {
    std::vector<OX_Graphic*> graphics = std::vector<OX_Graphic*>(1, nullptr);  // borrowed
    // 0 background, 1 frame, 2 caption, 3 progress; borrowed.
    std::vector<OX_Colour*> colours = std::vector<OX_Colour*>(4, nullptr);
};

class Control : public OX_FontControl,
                public OX_UserDataMixIn,
                public OX_Layout::ResizeSetable,
                public OX_StringProvider {
public:
    static const char kTypeName[];
    enum : int32_t { kMsgInfoDisplay = 62, kMsgViewInitialized = 75, kMsgInsertedInEditMode = 202 };

    Control(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    bool wantsMouseMoved() override;
    void mouseExited() override;
    bool handleKeyEvent(int32_t charCode, uint32_t modifiers) override;
    void draw(OX_Context* context) override;
    bool acceptsKeyValueControl() override { return keyDelegate != nullptr; }
    // The "InfoDisplay" hint, empty without one.
    std::string getString() override;

    void setNumStates(int32_t count);
    void setState(int32_t index) { currentState = index; }
    int32_t getState() const { return currentState; }
    int32_t getNumStates() const { return static_cast<int32_t>(states.size()); }
    void setStateColour(int32_t state, int32_t element, OX_Colour* colour);
    void setStateGraphic(int32_t state, int32_t element, OX_Graphic* graphic);
    OX_Colour* getStateColour(int32_t state, int32_t element) const;
    // Width = ceil(text width at FontSize) + 2 x marginX (+ height in icon mode).
    float fitWidthToText(OX_Context* context);
    // Empty delegates become the parent when it implements them.
    void resolveDelegates();

    OX_View_MenuDelegate* menuDelegate = nullptr;
    OX_View_MouseDelegate* mouseDelegate = nullptr;
    OX_View_ProgressDelegate* progressDelegate = nullptr;
    OX_View_KeyDelegate* keyDelegate = nullptr;
    std::string text;
    float marginX = 0;
    float marginY = 0;
    int32_t iconMode = 0;

private:
    void clearHint();

    int32_t currentState = 0;
    std::vector<State> states = std::vector<State>(1);
};

}  // namespace OX_StateButton
