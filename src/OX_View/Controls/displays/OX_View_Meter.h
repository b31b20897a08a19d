#pragma once
// OX_View_Meter ("Meter"): shows engine values that change on their own,
// polled on the view timer: a single level (port "Meter Value") as a bar, a
// frame of a multi-frame graphic or a sliding handle; a running light lit
// while the value lies in its window [runningStep, runningStep +
// runningRange); eight marker lines of a level record ("MultiMeter"); or an
// 8 x 2 grid of 4-bit cells ("SurroundVU"). With "ModuleUpdate" it is an
// invisible trigger that re-sends its module's values to their controls
// whenever its own value changes.
//
// It redraws only when what it shows changes and reads an unchanged record
// on every fifth tick only. It ignores the mouse.
//
// Threads: [main thread] only. The values it reads are whatever the engine
// last published; the meter copies them out on the view timer.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

// The level record of a "MultiMeter" or "SurroundVU" data block.
struct OX_MultiMeterRecord {
    uint8_t levels[8];  // per channel; 255: no channel. Surround: two nibbles, high first
    uint32_t divisor;   // the level that stands for full scale; 0: not set
};
static_assert(sizeof(OX_MultiMeterRecord) == 12, "the engine writes 12 bytes");

class OX_View_Meter : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Port : int32_t { kPortValue = 0, kPortMulti = 1, kPortSurround = 2 };
    enum Colour : int32_t { kBackground = 0, kBorder = 1, kValue = 2 };  // Value..Value8: 2..9
    enum Graphic : int32_t { kMeterBackground = 0, kMeterValue = 1, kMeterHandle = 2 };

    OX_View_Meter(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    const void* getPortValue(int32_t port) override;
    void setParameterValue(int32_t port, const void* value) override;
    bool mouseDown(const vec2*, uint32_t) override { return false; }
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void copyStyleTo(OX_ViewControl* other) override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool standalone) override;

    using OX_ViewControl::getValue;
    using OX_ViewControl::getMinValue;
    using OX_ViewControl::getMaxValue;
    float getValue() const { return value; }
    float getMinValue() const { return minValue; }
    float getMaxValue() const { return maxValue; }
    const uint8_t* getLevels() const { return levels; }
    uint32_t getDivisor() const { return divisor; }
    bool isVertical() const { return vertical; }
    bool isModuleUpdate() const { return moduleUpdate; }
    bool isDimming() const { return dimming; }
    bool isRunningLight() const { return runningLight; }
    float getRunningStep() const { return runningStep; }
    float getRunningRange() const { return runningRange; }

private:
    // Steps of the timer.
    bool pollRecord(int32_t port, bool withDivisor);
    void pollValue();
    void refreshModule(const OX_parameter* p);
    bool inWindow(float v) const;

    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 0.0f;
    uint8_t levels[8] = {};
    uint32_t divisor = 0;
    int32_t pollCountdown = 0;
    bool vertical = false;
    bool moduleUpdate = false;
    bool dimming = false;
    bool runningLight = false;
    float runningStep = 0.0f;
    float runningRange = 1.0f;
    // Each complaint is logged once per meter, not on every tick or draw.
    bool divisorLogged = false;
    bool shortRecordLogged = false;
};
