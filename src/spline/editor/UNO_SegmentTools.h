#pragma once
// Tools that act on one segment (the piece between two neighbouring points).
// The six curvature tools each describe a family of segment shapes through
// the segment's two handles (OV of the start point, IV of the end point): a
// press reads the family parameter from the present handles and applies that
// member, a vertical drag moves the parameter, a click makes the segment
// straight. With both end points selected, every selected segment gets the
// same handles. The cut tool splits the pressed segment at the pressed place
// without changing its shape.
#include "spline/editor/UNO_Edit.h"

class UNO_Segment_Standard_Tool : public Abstract_UNO_Edit {
public:
    void setSegment(int32_t start, int32_t end, float t) override;
    // Makes the segment (or every selected segment) straight.
    bool click() override;
    void mouseDown(vec2 position) override;
    void dragTravel(float travelX, float travelY) override;

    int32_t segmentStart = -1;
    int32_t segmentEnd = -1;
    float shapeParam = 0.0f;

protected:
    UNO_Segment_Standard_Tool() : Abstract_UNO_Edit(UNO_ToolClass::Curvature) {}

    // The family member for parameter g (limited to the family's range).
    virtual void shapeFor(float g, vec2& ov, vec2& iv) const = 0;
    // The parameter the present handles give, as the press stores it.
    virtual float readParam(vec2 ov, vec2 iv) const = 0;
    // The press applies the stored parameter unlimited (S and Q) or limited.
    virtual float limit(float g) const = 0;
    virtual bool appliesUnlimitedAtPress() const { return false; }

    bool segmentValid() const { return validIndex(segmentStart) && validIndex(segmentEnd); }
    bool bothEndsSelected() const;
    void applySegmentHandles(vec2 ov, vec2 iv);
    // The drag's parameter change: up moves the bulge up.
    float dragDelta(float travelY) const;
};

class UNO_Segment_L_Tool : public UNO_Segment_Standard_Tool {
public:
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;

protected:
    void shapeFor(float g, vec2& ov, vec2& iv) const override;
    float readParam(vec2 ov, vec2 iv) const override;
    float limit(float g) const override;
};

class UNO_Segment_Lpointy_Tool : public UNO_Segment_Standard_Tool {
public:
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;

protected:
    void shapeFor(float g, vec2& ov, vec2& iv) const override;
    float readParam(vec2 ov, vec2 iv) const override;
    float limit(float g) const override;
};

class UNO_Segment_Lsharp_Tool : public UNO_Segment_Standard_Tool {
public:
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;

protected:
    void shapeFor(float g, vec2& ov, vec2& iv) const override;
    float readParam(vec2 ov, vec2 iv) const override;
    float limit(float g) const override;
};

class UNO_Segment_Ssharp_Tool : public UNO_Segment_Standard_Tool {
public:
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;

protected:
    void shapeFor(float g, vec2& ov, vec2& iv) const override;
    float readParam(vec2 ov, vec2 iv) const override;
    float limit(float g) const override;
};

class UNO_Segment_S_Tool : public UNO_Segment_Standard_Tool {
public:
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;

protected:
    void shapeFor(float g, vec2& ov, vec2& iv) const override;
    float readParam(vec2 ov, vec2 iv) const override;
    float limit(float g) const override;
    bool appliesUnlimitedAtPress() const override { return true; }
};

// The quadric family: both handles at one common control point (gx, gy),
// which follows the pointer in both directions.
class UNO_Segment_Q_Tool : public UNO_Segment_Standard_Tool {
public:
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void mouseDown(vec2 position) override;
    void dragTravel(float travelX, float travelY) override;

    vec2 shapePair{0, 0};

protected:
    void shapeFor(float g, vec2& ov, vec2& iv) const override;
    float readParam(vec2 ov, vec2 iv) const override;
    float limit(float g) const override;
};

class UNO_Segment_Cut_Tool : public Abstract_UNO_Edit {
public:
    UNO_Segment_Cut_Tool() : Abstract_UNO_Edit(UNO_ToolClass::SegmentCut) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void setSegment(int32_t start, int32_t end, float t) override;
    // Cuts once, at cutPosition; the position is not used.
    void mouseDown(vec2 position) override;

    int32_t segmentStart = -1;
    int32_t segmentEnd = -1;
    float cutPosition = 0.0f;
};
