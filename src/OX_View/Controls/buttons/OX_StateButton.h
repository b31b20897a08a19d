#pragma once
// OX_StateButton::Control ("StateButton"): a small push button that shows one
// of several states, each with its own colours and graphic, a caption, an
// optional progress bar and an optional hint text for the info display. It
// edits no parameter; its owner sets the states and the shown state and
// takes its clicks, context clicks and keys through delegate interfaces.
// Owners build it by code; a GUI script can place one that its container
// then finds by name.
//
// Colours, graphics and delegates are borrowed: the owner keeps them alive
// as long as the button. Indexes outside the states, colour elements or
// graphic elements are ignored.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/Controls/displays/OX_View_Delegates.h"
#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_Layout.h"
#include "OrvexFrame/object/OX_StringProvider.h"
#include "OrvexFrame/object/OX_UserDataMixIn.h"

class OX_Colour;
class OX_Graphic;

namespace OX_StateButton {

struct State {
    enum Colour : int32_t { kBackground = 0, kFrame = 1, kCaption = 2, kProgress = 3, kNumColours = 4 };
    std::vector<OX_Graphic*> graphics = std::vector<OX_Graphic*>(1, nullptr);
    std::vector<OX_Colour*> colours = std::vector<OX_Colour*>(kNumColours, nullptr);
};

class Control : public OX_FontControl,
                public OX_UserDataMixIn,
                public OX_Layout::ResizeSetable,
                public OX_StringProvider {
public:
    static const char kTypeName[];
    // The user-data key of the hint text.
    static const char kHintKey[];
    enum : int32_t { kMsgStatusText = 62, kMsgViewInitialized = 75, kMsgControlInserted = 202 };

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
    std::string getString() override;

    void setNumStates(int32_t count);
    int32_t getNumStates() const { return static_cast<int32_t>(states.size()); }
    void setState(int32_t index);
    int32_t getState() const { return currentState; }
    void setStateColour(int32_t state, int32_t element, OX_Colour* colour);
    void setStateGraphic(int32_t state, int32_t element, OX_Graphic* graphic);
    const State* getStateRecord(int32_t index) const;
    // Width = ceil(text width) + 2 x marginX (+ height in icon mode); answers it.
    float fitWidthToText(OX_Context* context);
    // Parents that implement a delegate interface become the missing delegates.
    void resolveDelegates();

    OX_View_MenuDelegate* menuDelegate = nullptr;
    OX_View_MouseDelegate* mouseDelegate = nullptr;
    OX_View_ProgressDelegate* progressDelegate = nullptr;
    OX_View_KeyDelegate* keyDelegate = nullptr;
    std::string text;
    float marginX = 0.0f;
    float marginY = 0.0f;
    int32_t iconMode = 0;  // 1: the state's graphic is an icon left of the caption

private:
    void clearHint();

    int32_t currentState = 0;
    std::vector<State> states = std::vector<State>(1);
};

}  // namespace OX_StateButton
