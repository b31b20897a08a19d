#pragma once
// OX_View_Scale4 ("Scale4"): edits a four-point scaling curve, either the key
// scale (positions are MIDI notes) or the velocity scale, both kept in one
// 16-byte block, the value of the complex parameter on its "Scale" port. The
// user drags the points; a curve's points stay in ascending order of
// position. Hovering and dragging show the point in the status display.
//
// The block: four little-endian words (key positions, key values, velocity
// positions, velocity values), each packing four 7-bit numbers, point i at
// bit 24 - 8i. It is sent from a zeroed buffer of the parameter's own size
// and only to a parameter large enough to hold it.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_Scale4 : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Port : int32_t { kPortScale = 0, kPortMeter = 1 };
    enum Word : int32_t { kKeyPositions = 0, kKeyValues = 1, kVelocityPositions = 2, kVelocityValues = 3 };
    static constexpr uint32_t kDefaultPositions = 0x30405060u;  // 48, 64, 80, 96
    static constexpr uint32_t kDefaultValues = 0x7f7f7f7fu;
    static constexpr size_t kBlockBytes = 16;

    OX_View_Scale4(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t port, const void* value) override;
    void ParameterValueSet(int32_t port, const void* value) override;
    void sendParameterValue(int32_t port, const void* value) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override { mouseDrag(point); }
    void mouseWheel(int32_t, uint32_t) override {}
    bool wantsMouseMoved() override { return true; }
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override;
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool standalone) override;

    virtual void velocityPointPosition(uint32_t positions, uint32_t values, int32_t index, float* x, float* y);
    virtual void keyPointPosition(uint32_t positions, uint32_t values, int32_t index, float* x, float* y);

    static int32_t pointOf(uint32_t word, int32_t index) { return static_cast<int32_t>((word >> (24 - 8 * index)) & 0x7f); }
    static uint32_t withPoint(uint32_t word, int32_t index, int32_t number);
    // The label and value text of a point as the status display shows them.
    void statusTexts(int32_t position, int32_t value, std::string* label, std::string* text) const;

    const uint32_t* getBlock() const { return scaleBlock; }
    int32_t getSecondary() const { return secondary; }
    int32_t getDragIndex() const { return dragIndex; }
    int32_t getHoverIndex() const { return hoverIndex; }
    // The pixel position of point `index` of the curve shown.
    vec2 pointPosition(int32_t index);

private:
    int32_t nearestPoint(const vec2& point);
    void showScaleStatus(int32_t port, int32_t position, int32_t value);
    bool editsKeys() const { return secondary == 0; }

    OX_Rect plotRect;
    uint32_t scaleBlock[4] = {kDefaultPositions, kDefaultValues, kDefaultPositions, kDefaultValues};
    vec2 lastMouse{0, 0};
    int32_t dragIndex = 0;
    float shownValue = 0.0f;
    float shownPosition = 0.0f;
    vec2 dragAnchor{0, 0};
    int32_t secondary = 0;
    float lineWidth = 1.0f;
    float dotSize = 5.0f;
    int32_t dotShape = 0;
    int32_t hoverIndex = -1;
};
