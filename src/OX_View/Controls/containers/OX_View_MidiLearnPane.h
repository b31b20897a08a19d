#pragma once
// OX_View_MidiLearnPane ("MidiLearnPane"): the editor's MIDI learn mode. A
// pane over the panels that, while shown, covers them with its background,
// draws every learnable control's MIDI overlay and turns the mouse into
// learn commands: a click on a learnable control makes its parameter the
// learn target, a double click removes its assignments, a click elsewhere
// ends learning. Layer selectors marked "throughMidiLearn" and racks stay
// usable through the pane, and the cover has soft windows over those
// selectors. A new MIDI assign map revision reloads the view-side map and
// ends learning.
//
// The cover is a cached offscreen software image (its filters need the
// pixels), rebuilt only when its size, alpha or the control list change.
// The pane keeps plain pointers to the controls under it and drops each
// one that announces its deletion.
//
// Threads: [main thread] only.
#include <cstdint>
#include <vector>

#include "OX_View/Controls/common/OX_MidiAssignFollower.h"
#include "OX_View/Controls/containers/OX_View_OverlayPanes.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"

class OX_View_IMidiLearnPane {
public:
    virtual void setClickThrough(bool on) = 0;
    virtual bool isClickThrough() = 0;
    virtual OX_ViewControl* getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) = 0;
    virtual int32_t getHitPriority() = 0;

protected:
    ~OX_View_IMidiLearnPane() = default;
};

class OX_View_MidiLearnPane : public OX_View_Pane, public OX_View_IMidiLearnPane {
public:
    static const char kTypeName[];
    static constexpr int32_t kHitPriority = 30;
    static constexpr int32_t kRefreshTicks = 30;
    static constexpr int32_t kMsgMidiAssignChanged = 192;
    // The line of instruction along the pane's top edge.
    static constexpr const char* kInstruction =
        "MIDI LEARN: click a control, then move a knob, fader or key on your MIDI controller to assign it. "
        "Double-click a control to clear it. Esc ends learn mode.";
    static constexpr const char* kShortInstruction = "MIDI LEARN: click a control, move a MIDI controller. Esc ends.";
    static constexpr float kInstructionHeight = 14.0f;
    static constexpr float kInstructionFontSize = 10.0f;

    OX_View_MidiLearnPane(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_MidiLearnPane() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    void receiveCom(const char* subject, const char* text) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool coversRect(const OX_Rect& rect) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    OX_ViewControl* getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) override;
    int32_t getHitPriority() override { return OX_ViewControl::getHitPriority(); }
    void setClickThrough(bool on) override { clickThrough = on ? 1 : 0; }
    bool isClickThrough() override { return clickThrough != 0; }

    // The control under the point with the pane looked through.
    OX_ViewControl* controlUnder(const vec2* point);
    void collectControls();
    const std::vector<OX_ViewControl*>& getControls() const { return controls; }
    OX_ViewControl* getCapturedControl() const { return captured; }
    int32_t getLastRevision() const { return follower.getLastRevision(); }
    OX_Context* getCoverImage() const { return image; }
    // Where the line of instruction is drawn.
    OX_Rect instructionRect() const;

private:
    static bool passesClicks(OX_ViewControl* control);
    static bool isThroughLayerSelector(OX_ViewControl* control);
    static OX_ViewControl* enclosingRack(OX_ViewControl* control);
    void rebuildCover(int32_t w, int32_t h);
    void drawInstruction(OX_Context* context);

    OX_MidiAssignFollower follower;
    int32_t refreshCountdown = 0;
    std::vector<OX_ViewControl*> controls;
    OX_ViewControl* captured = nullptr;
    float clickThroughAlpha = 0.5f;
    OX_OverlayMemory overlayMemory;
    OX_Context* image = nullptr;  // owned
    OX_Context* mask = nullptr;   // owned
    int32_t cachedArea = 0;
    float cachedAlpha = 0;
    bool rebuild = true;
};
