#pragma once
// OX_View_Radio ("Radio/Buttongroup"): the bits of up to eight integer
// parameters as a column of independent on/off buttons. Each bound
// parameter gives one button per set bit of its maximum (a maximum of 15
// gives four buttons for bits 0..3, a maximum of 5 two buttons for bits 0
// and 2); a click flips that one bit.
//
// Rows are the drawn rows (height / count), and a button's lit state is
// read at the same bit of the parameter that its click flips, so the two
// agree for every maximum. At most 32 buttons are shown.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_Radio : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kMaxButtons = 32;

    OX_View_Radio(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    void timer() override {}
    void draw(OX_Context* context) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;

    // The buttons a maximum gives: its set bits (0 for 0, 1 for 1).
    static int32_t countBits(int32_t v);
    // `value` with the k-th set bit of `max` (from bit 0, counting from 0)
    // flipped; unchanged when `max` has k or fewer set bits.
    static int32_t flipBitForMaxValue(int32_t value, int32_t max, int32_t k);
    // The k-th set bit of `max` in `value`.
    static bool bitForMaxValue(int32_t value, int32_t max, int32_t k);

    // Packs the lit state of every button (bit i = button i from the top)
    // and counts the buttons; the count is kept for the clicks.
    uint32_t packedValue();
    int32_t getButtonCount() const { return buttonCount; }

private:
    int32_t textAlignH = 0;
    int32_t textAlignV = 0;
    float fontSize = 9.0f;
    float textYOffset = -2.0f;
    int32_t buttonCount = 0;
};
