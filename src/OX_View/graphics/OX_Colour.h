#pragma once
// OX_Colour: a named colour of straight red, green, blue and alpha floats
// (0 to 1) with a cached hue, saturation and value. A colour with child
// colours is a gradient: element 0 is the colour itself, element i its i-th
// child, each placed at its own location along the gradient.
//
// OX_PackedColour: the 4-byte pixel of every software surface and decoded
// bitmap: bytes in memory order red, green, blue, alpha, the colour bytes
// premultiplied by alpha.
//
// The script form 0xRRGGBBAA (red in the highest byte) is straight colour.
//
// Threads: colours are created, changed and written on their editor's GUI
// thread; the counter behind generated names is GUI-thread only. Detached
// colours (made without a view manager) are plain values any thread may own.
#include <cstdint>
#include <cstdio>
#include <string>

#include "OX_View/OX_GuiObject.h"

struct OX_PackedColour {
    uint8_t r, g, b, a;

    bool operator==(const OX_PackedColour&) const = default;
};
static_assert(sizeof(OX_PackedColour) == 4);

class OX_Colour : public OX_GuiObject {
public:
    enum : int32_t { kMsgWriteScript = 40 };

    // "plain colour", opaque black, detached.
    OX_Colour();
    // Unpremultiplies the pixel; empty name, detached.
    explicit OX_Colour(OX_PackedColour packed);
    // Named colour, opaque black. A null name generates "Colour <n>"; the
    // name "GRADIENT" generates "Gradient <n>" (both need a view manager).
    OX_Colour(OX_ViewMan* viewMan, const char* name);
    // Named colour set from 0xRRGGBBAA ("GRADIENT" is taken as a name here).
    OX_Colour(OX_ViewMan* viewMan, const char* name, uint32_t rgba);
    // "Copy of <name>" with the source's channels, location and element flag;
    // a gradient's elements are copied as children.
    OX_Colour(const OX_Colour& source, OX_ViewMan* viewMan);
    OX_Colour(const OX_Colour&) = delete;
    OX_Colour& operator=(const OX_Colour&) = delete;
    ~OX_Colour() override;

    // Message 40 writes the COLOUR or COL_ELEMENT line to the FILE* in `data`
    // unless state bit B is set.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;

    virtual bool isGradient();
    virtual int32_t getElementCount();
    // 0 gives this colour, i > 0 the i-th child; null past the last.
    virtual OX_Colour* getElement(int32_t index);
    // Sets this colour to the source sampled at `position`, alpha scaled.
    virtual void sampleGradient(OX_Colour* source, float position, float alphaFactor);
    virtual void setLocation(float location);
    virtual float getLocation();
    virtual void setFromPacked(OX_PackedColour packed);
    // 3, 4, 6 or 8 hexadecimal digits, straight; anything else changes nothing.
    virtual void setFromHexString(const char* text);
    // Eight upper-case digits of the straight bytes, red first.
    virtual std::string toHexString();
    virtual OX_PackedColour getPackedAt(float position);
    // The own channels, clamped to 0..1 (NaN as 0), premultiplied.
    virtual OX_PackedColour getPacked();
    virtual void updateHSV();
    virtual void updateRGB();
    virtual void adjustHSV(float hueShift, float saturationShift, float valueShift);
    virtual void applyAdjustments(float exposure, float offset, float gamma, float hue, float saturation,
                                  float brightness);
    // Copies the channels; with elements also the element count and each
    // element's channels (surplus elements are destroyed).
    virtual void copyFrom(OX_Colour* source, bool withElements);
    // Recolours towards `other`, keeping this colour's intensity.
    virtual void tint(OX_Colour* other);
    virtual void nop();
    virtual void setRGBAHex(uint32_t rgba);
    virtual void setRGBA8(int32_t red, int32_t green, int32_t blue, int32_t alpha);
    virtual void setRGBA(float red, float green, float blue, float alpha);
    struct RGBA {
        float red, green, blue, alpha;
    };
    virtual RGBA getRGBA();
    virtual void unpremultiply();
    virtual void scaleAlpha(float factor);
    virtual void writeColour(FILE* file);
    virtual bool isTranslucent(bool withNext);
    virtual float getRed() { return red; }
    virtual float getGreen() { return green; }
    virtual float getBlue() { return blue; }
    virtual float getAlpha() { return alpha; }

    bool equalsRGBA(const OX_Colour& other) const;

    bool isElementColour() const { return isElement; }
    void setElement(bool element) { isElement = element; }
    bool isDetachedColour() const { return isDetached; }
    // Clears (or sets) the temporary mark, so that a colour owned by a
    // graphic paints as a gradient.
    void setDetached(bool detached) { isDetached = detached; }
    // The float of a component, for value fields that edit it in place:
    // 0 red, 1 green, 2 blue, 3 alpha, 4 location, 5 hue (degrees),
    // 6 saturation, 7 value; any other number gives red.
    float* componentPointer(int32_t kind);
    float getHue() const { return hue; }
    float getSaturation() const { return saturation; }
    float getValue() const { return value; }

    // The process-wide counter behind generated names.
    static int32_t getColourCounter();
    static void setColourCounter(int32_t value);

    // Channel floats are public for the renderer's inner loops.
    float red = 0, green = 0, blue = 0, alpha = 1;

protected:
    float hue = 0, saturation = 0, value = 0;
    float location = 0;
    bool isElement = false;
    bool isDetached = true;

private:
    void generateName(const char* base);
};

// A channel float as a byte: clamped to 0..1 (NaN as 0), times 255, truncated.
uint8_t colourChannelByte(float channel);
