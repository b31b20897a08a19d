#pragma once
// OX_View_GSwitch ("GSwitch"): the small button that opens the editor's
// settings menu: the GUI theme (and "make default"), the interface size from
// 50 % to 180 %, text antialiasing and the graphics gamma. It binds itself to
// "PCore"/"GFile" and "PCore"/"GScale" so the chosen theme and size are kept
// with the instance.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_GSwitch : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Port : int32_t { kPortFile = 0, kPortScale = 1 };
    static constexpr int32_t kNumSizes = 14;
    enum MenuKind : int32_t { kKindSize = 5, kKindTheme = 27, kKindAntialiasing = 35, kKindGamma = 36 };
    static constexpr int32_t kMakeDefault = 999;

    OX_View_GSwitch(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2*, uint32_t) override {}
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t, uint32_t) override {}
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool performEditMenu(const vec2* point, bool standalone) override;

    // The zoom factor of size step `step` (0..13): 0.5 + 0.1 step.
    static float sizeFactor(int32_t step);

private:
    // Sends the theme's name to "GFile" from a zeroed buffer of the
    // parameter's own size, so the engine never reads past the text.
    void sendFileName(const char* name);
};
