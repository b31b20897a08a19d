#pragma once
// OX_View_ControlLink ("ControlLink"): a handle that drives two other
// controls at once. Presses, drags, releases, double clicks, wheel turns
// and keys on the link go to both linked controls, so one drag turns two
// knobs together, or, with the drag mirrored for the first (Command, or
// "switchProportionalCtrl" without it), in opposite directions. A press on
// a linked control's matrix spot goes to that control alone. Return copies
// the first control's value to the second. For MIDI learning the link
// answers with the parameters of both.
//
// Linked controls can be deleted by skin editing: the link forgets them
// when they announce their deletion.
//
// Threads: [main thread] only.
#include <cstdint>
#include <vector>

#include "OX_View/OX_ViewControl.h"

class OX_View_ControlLink : public OX_ViewControl {
public:
    static const char kTypeName[];
    // Ticks the active-state graphic stays after the last mouse event.
    static constexpr int32_t kHighlightTicks = 3;

    OX_View_ControlLink(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t, const void*) override {}
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override;
    void mouseExited() override;
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override;
    void timer() override;
    void draw(OX_Context* context) override;
    void drawMidiCCOverlay(OX_Context* context) override;
    bool acceptsKeyValueControl() override { return true; }
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool isMidiLearnable() override { return midiLearnable != 0; }
    void collectMidiParameters(std::vector<const OX_parameter*>& out) override;

    // Menus. The context menu lists the parameters of the linked knobs and
    // sliders; the edit menu picks the linked controls (message 191 asks
    // every knob and slider to offer itself).
    void fillMenuInfo(int32_t nativeMenu) override;
    using OX_ViewControl::fillMenuInfo;
    bool performEditMenu(const vec2* point, bool show) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    enum : int32_t { kMsgCollectLinkTargets = 191 };

    // The control under the link's centre, the link itself left out.
    OX_ViewControl* findControlBeneath();

    OX_ViewControl* getLinked(int i) const { return i == 1 ? linked1 : linked2; }
    void setLinked(int i, OX_ViewControl* c) { (i == 1 ? linked1 : linked2) = c; }
    bool isHighlighted() const { return pressed || highlightCountdown > 0; }

protected:
    // While looking for what lies beneath, the link is not hit (outside
    // edit mode).
    OX_ViewControl* hitSelf(const vec2* point, bool relative, OX_ViewControl* best) override;

private:
    // Which linked control sits out a press at this point: the other one
    // when the point is on a linked control's matrix spot.
    void decideSkips(const vec2& point);
    bool takesPart(int i) const { return i == 1 ? linked1 && !skip1 : linked2 && !skip2; }

    OX_ViewControl* linked1 = nullptr;
    OX_ViewControl* linked2 = nullptr;
    vec2 pressPoint{};
    vec2 lastPoint{};
    bool rightPressed = false;
    bool pressed = false;
    int32_t highlightCountdown = 0;
    bool invertDrag = false;
    bool searchingBeneath = false;
    uint8_t midiLearnable = 1;
    uint8_t switchProportionalCtrl = 0;
    uint8_t forwardRightClick = 0;
    bool skip1 = false;
    bool skip2 = false;
    int32_t linkMenuId1 = 0;
    int32_t linkMenuId2 = 0;
};
