#pragma once
// OX_View_KeyboardV2 ("KeyboardV2"): the on-screen keyboard drawn from the
// skin's images. "KeyboardBackground" shows the keys at rest, "key_wp" sets
// the scale and the white-key width, "key_csp" the black-key width, and each
// sounding note is overlaid with the pressed image of its pitch class (at an
// opacity that can follow its velocity). Dragging glides from key to key,
// "ParameterMode" says how a new note treats the previous one, and an
// optional quantiser shows twelve toggles on the first octave that edit a
// 12-bit pitch-class mask, with a menu of preset scales.
//
// Without the images the keys are laid out as the computed keyboard's, so a
// skin without them still plays. Notes above 127 are never played or drawn.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/Controls/value/OX_View_Keyboard.h"

class OX_View_KeyboardV2 : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Port : int32_t {
        kKeyMeter = 0,
        kVelMeter = 1,
        kInternalKey = 2,
        kInternalVel = 3,
        kKeyPressed = 4,
        kQuantizeBits = 5,
        kParameterMode = 6,
    };
    enum Graphic : int32_t { kKeyboardBackground = 0, kKeyboardValue = 1, kKeyboardHandle = 2, kKeyWhite = 3 };
    enum Colour : int32_t { kBackground = 0, kBorder = 1, kValue = 2, kQuantize = 3 };

    struct Scale {
        const char* name;
        const char* pattern;
    };
    static constexpr int32_t kNumScales = 15;
    static const Scale kScales[kNumScales];
    // The pitch-class mask of a step pattern ("H" a semitone, "W" a whole
    // tone, a digit 2..9 multiplies the next step) rooted at `root`.
    static int32_t scaleMask(const char* pattern, int32_t root);

    OX_View_KeyboardV2(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    const void* getPortValue(int32_t port) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void drawLockOverlay(OX_Context* context, const OX_Rect& target) override;
    void boundsChanged() override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool standalone) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;
    // The quantiser mask is a setting; the note ports carry events.
    bool portTakesPressUndo(int32_t port) override { return port == kQuantizeBits; }

    // The scale menu of a context click on a quantiser toggle.
    bool performContextMenu(const vec2& point, uint32_t modifiers);
    // Applies scale `index` at the root key and sends the mask.
    void applyScale(int32_t index, int32_t root);
    void clearScale();

    // The note under a point in view coordinates, -1 for none.
    int32_t noteAt(const vec2& point) const;
    int32_t velocityAt(const vec2& point, int32_t note) const;

    int32_t getQuantizeBits() const { return quantizeBits; }
    bool isQuantizeEnabled() const { return quantizeEnabled; }
    int32_t getControlMode() const { return controlMode; }
    int32_t getNumImageKeys() const { return numImageKeys; }
    float getWhiteKeyWidth() const { return whiteKeyWidth; }
    float getBlackKeyWidth() const { return blackKeyWidth; }
    float getBlackKeyHeight() const { return blackKeyHeight; }
    float getNoteVelocity(int32_t note) const { return note >= 0 && note < 128 ? noteVelocity[note] : 0.0f; }
    const OX_Rect& getQuantizeRect(int32_t pitchClass) const { return quantizeRects[pitchClass % 12]; }

private:
    void sendNote(int32_t note, int32_t velocity);
    void releaseLast();
    // Moves a velocity equal to the last one by one, so the engine sees a
    // change ("ParameterMode" 1).
    int32_t nudgedVelocity(int32_t velocity) const;
    bool readMode(float* mode);

    float keyMeter = 60.0f;
    float velMeter = 64.0f;
    float internalKey = 0.0f;
    float internalVel = 0.0f;
    float relHeightSeparation = 0.0f;
    float whiteKeyWidth = 0.0f;
    float blackKeyWidth = 0.0f;
    float keyX[12] = {};
    float blackKeyHeight = 0.0f;
    uint8_t pressedNotes[OX_KeyboardPoll::kBitmapBytes] = {};
    uint8_t editPreviewNotes[OX_KeyboardPoll::kBitmapBytes];
    float imageScale = 1.0f;
    int32_t whiteKeysInImage = 35;
    int32_t numImageKeys = 61;
    float octaveWidth = 0.0f;
    float blackKeyPos[5] = {0.13f, 0.30f, 0.55f, 0.71f, 0.87f};
    int32_t controlMode = 1;
    float noteVelocity[128] = {};
    float velocityEffectOnAlpha = 0.0f;
    bool quantizeEnabled = false;
    int32_t quantizeBits = 0xFF5;
    OX_Rect quantizeRects[12] = {};
    int32_t rootKey = -1;
};
