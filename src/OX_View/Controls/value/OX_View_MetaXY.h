#pragma once
// OX_View_MetaXY ("MetaXY"): a small pad that moves up to four parameters per
// axis at once. A horizontal drag moves the X group ("MetaX Value1..4"), a
// vertical drag and the wheel the Y group ("MetaY Value1..4"), each parameter
// by the same amount from its own value at the press, clamped to its own
// range. Besides its background it shows nothing, a pan-width bar (X as the
// centre, Y as the half width) or grab feedback with quadrant indicators.
//
// In skin-edit mode its menu chooses the display mode, a value formatter per
// axis and binds a group to the first parameters of the selected controls
// (message 35 with 88, answered by every selected control).
//
// Threads: [main thread] only; `assignAxis` is shared by every pad of the
// process and is non-zero only inside one menu choice.
#include <cstdint>
#include <cstdio>

#include "OX_View/OX_ViewControl.h"

class OX_View_MetaXY : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kGroupPorts = 4;
    // Menu entry codes (low 16 bits the kind, high 16 bits the value).
    enum : int32_t {
        kCodeNoDisplay = 0x30010,
        kCodePanWidth = 0x40010,
        kCodeGrabFeedback = 0x50010,
        kCodeSelectionX = 0x10005,
        kCodeSelectionY = 0x20005,
        kCodeFormatterNoneX = 0x70010,
        kCodeFormatterX = 0x80010,
        kCodeFormatterNoneY = 0xb0010,
        kCodeFormatterY = 0xc0010,
    };
    static constexpr int32_t kMsgAssignAnswer = 88;

    OX_View_MetaXY(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override;
    void draw(OX_Context* context) override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    bool performEditMenu(const vec2* point, bool ownMenu) override;

    // The pan-width positions (px, py) of the highest bound ports.
    vec2 getPanWidth();
    void drawPanWidth(OX_Context* context, float left, float right);
    void drawGrabFeedback(OX_Context* context);

    int32_t getDisplayMode() const { return displayMode; }
    float getStepX() const { return stepX; }
    float getStepY() const { return stepY; }
    float getSensitivityX() const { return sensitivityX; }
    float getSensitivityY() const { return sensitivityY; }
    float getGrabFade() const { return grabFade; }
    bool isMouseDown() const { return mouseIsDown; }
    static int32_t getAssignAxis();

private:
    float skewed(int32_t port);
    void setPort(int32_t port, float v);
    void showValueStatus(const OX_parameter* parameter, float value, int32_t formatterPort);
    void assignFromSelection(int32_t axis);
    void addFormatterChoices(int32_t port, const char* title, int32_t noneCode, int32_t formatterCode);
    // The push of one undo group per wheel gesture.
    void pushWheelUndo();

    float portValue[8] = {};
    float portMin[8] = {-100, -100, -100, -100, -100, -100, -100, -100};
    float portMax[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    vec2 downPoint{};
    vec2 currentPoint{};
    float stepX = 1.0f, stepY = 1.0f;
    float sensitivityX = 1.0f, sensitivityY = 1.0f;
    bool fineDrag = false;
    bool invertOdd = false;
    bool mouseIsDown = false;
    float grabFade = 0.0f;
    int32_t displayMode = 0;
    float displayLineWidth = 1.5f;
    float displayPaddingSides = 0.0f;
    float displayPaddingHigh = 0.0f;
};
