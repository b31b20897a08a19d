#pragma once
// OX_View_ModClient: the modulation-aware base of the value controls (knob,
// slider). While a modulation assigner is active it attaches the control to
// the depth parameter of a matrix destination that targets the control's
// main parameter (message 29); the control then shows a matrix spot in which
// the mouse and the wheel edit the depth, and its subclass draws the depth as
// a ring. Its context menu gains "remove modulation" whether attached or not.
//
// Lifetime: client and assigner refer to each other by plain pointers; each
// removes itself from the other when destroyed, and the client drops its
// assigner when the assigner's control announces its deletion (message 39).
//
// Threads: [main thread] only.
#include <cstdint>
#include <functional>
#include <memory>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewControl.h"

class OX_View_ModClient;
class OX_View_ModAssignerLink;

// What a client needs of the assigner that attached it. The assigner control
// implements it; a sender of message 29 that does not is no assigner.
class OX_View_ModAssignerLink {
public:
    // Registers the client for change checks; at most 100, further ones ignored.
    virtual void addClient(OX_View_ModClient* client) = 0;
    // Forgets the client (every registration of it).
    virtual void removeClient(OX_View_ModClient* client) = 0;
    virtual OX_Colour* getBeamColour() = 0;
    virtual OX_Colour* getBeamHighlightColour() = 0;
    // The "showMatrix" property.
    virtual bool showsMatrix() = 0;

protected:
    ~OX_View_ModAssignerLink() = default;
};

class OX_View_ModClient : public OX_ViewControl {
public:
    static constexpr int32_t kMsgModAttach = 29;

    OX_View_ModClient(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_ModClient() override;

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    void beginWheelEdit() override;
    void endWheelEdit() override;
    void drawOverlays(OX_Context* context) override;
    OX_ViewControl* getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) override;
    // Draws the depth; empty here.
    virtual void drawModulationRing(OX_Context* context, int32_t mode, OX_Colour* ring, OX_Colour* highlight,
                                    float depth);

    bool hitsMatrixSpot(const vec2& point);
    void drawMatrixSpot(OX_Context* context);
    bool MC_mouseDown(const vec2& point, uint32_t modifiers);
    bool MC_adjustMatrixParameter(const vec2& point);
    bool MC_mouseUp();
    bool MC_mouseWheel(int32_t amount, uint32_t modifiers);
    bool MC_doubleClick(const vec2& point, uint32_t modifiers);
    // The "remove modulation" menu for the parameter, or null when no matrix
    // destination targets it.
    std::unique_ptr<OX_Menu::Menu> MC_createMenu(const OX_parameter* parameter);
    // Redraws when the depth changed since the last check.
    void checkMC_ModValueUpdate();

    const OX_parameter* getMatrixTarget() const { return matrixTarget; }
    OX_View_ModAssignerLink* getAssigner() const { return assigner; }
    // The assigner is going away: forget it (the attachment stays).
    void assignerGone(OX_View_ModAssignerLink* gone);

protected:
    // The current depth of the matrix target.
    float matrixValue();
    void setMatrixValue(float value);
    OX_Colour* ringColour();
    OX_Colour* highlightColour();

    const OX_parameter* matrixTarget = nullptr;
    OX_View_ModAssignerLink* assigner = nullptr;
    float spotX = 90.0f;
    float spotY = 10.0f;
    float spotRadius = 8.0f;
    float hitRadius = 10.0f;
    vec2 lastDragPoint{};
    bool depthDrag = false;
    bool fine = false;
    float displayedDepth = 0.0f;
    int32_t wheelEditParameter = -1;
};

// Calls `visit` on `start`, its subtree and its following siblings with
// their subtrees (so, called on a first child, on every descendant of the
// parent). An empty function throws std::bad_function_call.
void forEachViewControl(OX_ViewControl* start, const std::function<void(OX_ViewControl*)>& visit);
