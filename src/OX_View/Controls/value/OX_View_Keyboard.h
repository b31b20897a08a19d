#pragma once
// OX_View_Keyboard ("Keyboard"): 61 keys from note 36, drawn from computed
// key outlines. A click writes the note number and a velocity into the two
// engine parameters on "InternalKey" and "InternalVel"; the engine reports
// the sounding notes back through the 16-byte bitmap on "KeyPressed" (note n
// is bit n mod 8 of byte n div 8), which the view timer copies out. A click
// on a sounding key releases it (velocity 0); a click on another key first
// releases the note the keyboard last played.
//
// The note ports carry events, not settings: a press records no undo step
// for them, so undo never re-sends an old note.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_Interface;

// What both keyboards poll on the view timer: the last note and velocity
// (meter ports 0 and 1) and the sounding-note bitmap (port 4).
namespace OX_KeyboardPoll {
constexpr int32_t kBitmapBytes = 16;
// Reads the bound ports into the fields; true when anything changed.
bool poll(OX_View_Interface* vi, const ParamInfo* key, const ParamInfo* velocity, const ParamInfo* pressed,
          float* keyMeter, float* velMeter, uint8_t* bitmap);
inline bool isSet(const uint8_t* bitmap, int32_t note) {
    return note >= 0 && note < 128 && (bitmap[note >> 3] & (1u << (note & 7))) != 0;
}
// A white pitch class (C, D, E, F, G, A, B).
bool isWhite(int32_t pitchClass);
// The index of a white pitch class among the seven white keys (C 0 .. B 6).
int32_t whiteIndex(int32_t pitchClass);
}  // namespace OX_KeyboardPoll

class OX_View_Keyboard : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Port : int32_t { kKeyMeter = 0, kVelMeter = 1, kInternalKey = 2, kInternalVel = 3, kKeyPressed = 4 };
    enum Graphic : int32_t { kKeyboardBackground = 0, kKeyboardValue = 1, kKeyboardHandle = 2, kKeyTop = 3 };
    static constexpr int32_t kFirstNote = 36;

    OX_View_Keyboard(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    const void* getPortValue(int32_t port) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2* point) override { mouseDrag(point); }
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void boundsChanged() override;
    bool performEditMenu(const vec2* point, bool standalone) override;
    bool portTakesPressUndo(int32_t port) override { return port > kKeyPressed; }

    // The note under a point in view coordinates and its velocity; false
    // when the point plays nothing.
    bool noteAt(const vec2& point, int32_t* note, int32_t* velocity) const;

    int32_t getNumWhiteKeys() const { return numWhiteKeys; }
    int32_t getNumBlackKeys() const { return numBlackKeys; }
    float getWhiteKeyWidth() const { return whiteKeyWidth; }
    float getBlackKeyHeight() const { return blackKeyHeight; }
    float getKeyMeter() const { return keyMeter; }
    const uint8_t* getPressedNotes() const { return pressedNotes; }

private:
    float keyMeter = 60.0f;
    float velMeter = 64.0f;
    float internalKey = 0.0f;
    float internalVel = 0.0f;
    int32_t numKeys = 61;
    float whiteKeyWidth = 0.0f;
    float blackKeyWidth = 0.0f;
    float octaveWidth = 0.0f;
    float keyEdges[12] = {};
    int32_t numWhiteKeys = 0;
    int32_t numBlackKeys = 0;
    float blackKeyHeight = 0.0f;
    uint8_t pressedNotes[OX_KeyboardPoll::kBitmapBytes] = {};
};
