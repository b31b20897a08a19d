#pragma once
// OX_View_RadiusDial ("RadiusDial"): two parameters edited as polar
// coordinates around the control's centre. A ball graphic sits at the angle
// (port 0) and radius (port 1); dragging the ball sets both, dragging
// elsewhere turns the angle alone, and a double click snaps the ball to the
// centre or towards a corner. A second graphic shows two meter parameters
// (ports 2 and 3) the same way, polled on the view timer.
//
// An angle of 0 points to the upper left; the range 0..angleMax turns once
// clockwise. Angles are wrapped into [0, angleMax] with fmod, so a dial whose
// angle maximum (or full radius) is not positive ignores drags instead of
// looping forever.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_RadiusDial : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Port : int32_t { kPortAngle = 0, kPortRadius = 1, kPortAngleMeter = 2, kPortRadiusMeter = 3 };
    enum Graphic : int32_t { kBackground = 0, kBall = 1, kMeter = 2 };

    OX_View_RadiusDial(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void timer() override;
    void draw(OX_Context* context) override;

    // The factor of the angle drag for a parameter range (max - min).
    static float sensitivityForRange(float range);
    // The rectangle of a graphic of size gw x gh drawn for angle a, radius r.
    OX_Rect graphicRect(float gw, float gh, float a, float r);

    float getAngle() const { return angleValue; }
    float getRadius() const { return radiusValue; }
    float getAngleMeter() const { return angleMeterValue; }
    float getRadiusMeter() const { return radiusMeterValue; }
    float getSensitivity() const { return angleSensitivity; }
    int32_t getDragKind() const { return dragKind; }

private:
    float fullRadius(float graphicWidth) const;
    // Wraps into [0, angleMax]; only called with a positive maximum.
    float wrapAngle(float a) const;
    void addUndoFor(int32_t port);

    float angleMin = 0, angleMax = 100, angleDefault = 50;
    float radiusMin = 0, radiusMax = 100, radiusDefault = 50;
    float angleValue = 50;
    float radiusValue = 50;
    float angleMeterValue = 0;
    float radiusMeterValue = 0;
    int32_t dragKind = 0;
    float angleAtPress = 0;
    vec2 dragPoint{0, 0};
    vec2 ballCentre{0, 0};
    float angleSensitivity = 1.0f;
};
