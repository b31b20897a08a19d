#pragma once
// OX_View_FaderBox ("FaderBox16"): a row of up to 16 thin faders, each on
// its own parameter, set by painting across them with the pointer, as in a
// sequencer's step editor. Port 0 ("Hilite Step") names the running step,
// whose fader is drawn in the "Hilite" colour. The faders take the slider's
// graphic names, so a skin's slider graphics dress them too.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_FaderBox : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kMaxFaders = 16;

    OX_View_FaderBox(OX_ViewMan* viewMan, const OX_Rect& bounds, int32_t count = kMaxFaders);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;

    // The fader under the point, or -1 (the gaps between faders hit none).
    int32_t faderAt(const vec2& point, float* fraction) const;
    // Sets the fader under the point to the pointer's height.
    void paint(const vec2& point);
    // Sets fader i to a height 0..1 of its range.
    void paintFader(int32_t i, float fraction);
    // The pointer's height 0..1 at a point (clamped to the box).
    float heightAt(const vec2& point) const;
    // Paints along the line from one pointer sample to the next.
    void stroke(const vec2& from, const vec2& to);

    float getFaderValue(int32_t i) const { return i >= 0 && i < faderCount ? faderValue[i] : 0.0f; }
    int32_t getHighlightIndex() const { return highlightIndex; }
    bool isVertical() const { return vertical; }

private:
    int32_t faderCount;
    float faderMin[kMaxFaders] = {};
    float faderMax[kMaxFaders];
    float faderDefault[kMaxFaders] = {};
    float faderValue[kMaxFaders] = {};
    float dragValue = 0.0f;
    vec2 lastStroke{0.0f, 0.0f};
    bool vertical = true;
    int32_t highlightIndex = -1;
};
