#pragma once
// Tools on single points and their Bezier handles: the point handle tool
// drags one handle inside its segment's box; the rotate tool turns the
// handles of the selected points by the vertical travel (30 degrees per
// unit), or with Option smooths them with a tension set by the travel, and a
// click lines them up; the point add tool adds one point under the pointer,
// which follows the pointer while dragged.
#include "spline/editor/UNO_Edit.h"

class UNO_PointHandle_Tool : public Abstract_UNO_Edit {
public:
    UNO_PointHandle_Tool() : Abstract_UNO_Edit(UNO_ToolClass::PointHandle) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void setHandle(int32_t index, int32_t side) override;
    void mouseDrag(vec2 position) override;

    int32_t pointIndex = -1;
    // 3 the out-handle OV, anything else the in-handle IV.
    int32_t handleSide = 0;
};

class UNO_HandleRotate_Tool : public Abstract_UNO_Edit {
public:
    UNO_HandleRotate_Tool() : Abstract_UNO_Edit(UNO_ToolClass::HandleRotate) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void dragTravel(float travelX, float travelY) override;
    bool click() override;

private:
    // On a curve whose handles are absolute: shortens each handle along its
    // own direction so it ends no further than the neighbouring point's x.
    void clampHandlesToSegments();
};

class UNO_PointAdd_Tool : public Abstract_UNO_Edit {
public:
    // Up to this many points, a point added right of the curve goes in just
    // before the last point instead of after it.
    static constexpr int32_t kMaxPointsForEndRule = 199;

    UNO_PointAdd_Tool() : Abstract_UNO_Edit(UNO_ToolClass::PointAdd) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void mouseDown(vec2 position) override { addPointAt(position); }
    void mouseDrag(vec2 position) override { addPointAt(position); }

private:
    void addPointAt(vec2 p);
};

// The handles of the segments (point i-1 to point i, by index) as absolute
// positions and back; a box side of 0 gives 0.5 on the way back.
void handlesToAbsolute(UnoSpline::Array& curve);
void handlesToRelative(UnoSpline::Array& curve);
