#pragma once
// OX_View_Rec_Knob ("Rec_Knob"): a small knob dragged up and down that edits
// one parameter and can record its movements into a row of step parameters.
// Command-click arms recording; from the next view-timer tick on, the value
// is written into the step after the one "RecStep" reports, at the id of
// "RecParam" plus step times "recParamOffset", until the mouse is released.
// A list parameter on "Menu" names the knob's role in a child label.
//
// Threads: [main thread] only.
#include <array>
#include <cstdint>
#include <vector>

#include "OX_View/OX_ViewControl.h"

class OX_View_Rec_Knob : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum RecordState : int32_t { kIdle = 0, kArmed = 1, kRecording = 2 };
    static constexpr int32_t kMaxOffset = 16;

    OX_View_Rec_Knob(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void addSubControl(OX_ViewControl* child, int32_t layerMask, bool relativeBounds) override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;

    // Writes the recorded value into the current step's parameter.
    void writeRecordedValue();

    using OX_ViewControl::getValue;
    float getValue() const { return value; }
    float getRecordedValue() const { return recordedValue; }
    int32_t getRecordState() const { return recordState; }
    int32_t getRecParamOffset() const { return recParamOffset; }
    float getDragScale() const { return dragScale; }
    const char* captionText() const;

private:
    void applyMenuValue();

    float minValue = 0.0f;
    float maxValue = 100.0f;
    float defaultValue = 50.0f;
    float value = 50.0f;
    float menuMin = 0.0f;
    float menuValue = 0.0f;
    std::vector<std::array<char, 32>> valueNames;
    float gestureValue = 0.0f;
    float gestureStartX = 0.0f;
    float gestureStartY = 0.0f;
    float dragScale = 1.0f;
    int32_t fineDrag = 0;
    bool menuActive = true;
    float recordedValue = 0.0f;
    int32_t recParamOffset = 0;
    int32_t recStep = 0;
    int32_t recordState = kIdle;
    float lastWrittenValue = 1000.0f;
    int32_t lastWrittenStep = -1;
};
