/*
 * Holds a colour as straight float channels and converts it to and from premultiplied bytes, hex
 * text and script lines. A gradient is a colour with children: the object itself is element 0, the
 * children are the further stops, and each has a location. Hue, saturation and value are a second
 * form that does not follow the channels by itself: updateHSV must run before adjustHSV and
 * updateRGB after it, as applyAdjustments does. Adjustments and alpha scaling also descend into
 * the children.
 */
#include "OX_View/graphics/OX_Colour.h"

#include <cmath>
#include <cstring>

#include "OX_View/OX_ViewMan.h"

namespace {

// Shared by every editor; touched only by the named constructors.
int32_t gColourCounter = 0;

float clamp01(float v) {
    if (!(v > 0.0f)) return 0.0f;  // also NaN
    return v > 1.0f ? 1.0f : v;
}

// The clamp of the adjustment arithmetic: not above 0 (or NaN) gives 0.
float clampChannel(double v) {
    if (!(v > 0.0)) return 0.0f;
    return v > 1.0 ? 1.0f : static_cast<float>(v);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Truncates instead of rounding, so 0.5 becomes 127. Values outside 0 to 1 are clamped first,
// because converting an out-of-range float to a byte is undefined.
uint8_t colourChannelByte(float channel) { return static_cast<uint8_t>(clamp01(channel) * 255.0f); }

int32_t OX_Colour::getColourCounter() { return gColourCounter; }
void OX_Colour::setColourCounter(int32_t v) { gColourCounter = v; }

OX_Colour::OX_Colour() : OX_GuiObject(nullptr) { setName("plain colour"); }

OX_Colour::OX_Colour(OX_PackedColour packed) : OX_GuiObject(nullptr) { setFromPacked(packed); }

// The text "GRADIENT" asks for a generated gradient name and null for a generated colour name;
// other text becomes the name itself.
OX_Colour::OX_Colour(OX_ViewMan* vm, const char* text) : OX_GuiObject(vm) {
    isDetached = vm == nullptr;
    messageMask |= kColourFlag;
    if (text && std::strcmp(text, "GRADIENT") != 0)
        setName(text);
    else
        generateName(text ? "Gradient" : "Colour");
    // Raised after the name is made, so with the counter at 0 the first generated name ends in 0.
    ++gColourCounter;
}

// Unlike the constructor above, this one takes any text that is not null as the name, "GRADIENT"
// included.
OX_Colour::OX_Colour(OX_ViewMan* vm, const char* text, uint32_t rgba) : OX_GuiObject(vm) {
    isDetached = vm == nullptr;
    messageMask |= kColourFlag;
    if (text)
        setName(text);
    else
        generateName("Colour");
    ++gColourCounter;
    setRGBAHex(rgba);
}

// Copies the channels, the location and, through recursion, the children, each as a new object
// under this one. Hue, saturation and value are not taken over, so run updateHSV before using
// them. The counter is not raised.
OX_Colour::OX_Colour(const OX_Colour& source, OX_ViewMan* vm) : OX_GuiObject(vm) {
    isDetached = vm == nullptr;
    messageMask |= kColourFlag;
    char text[64];
    std::snprintf(text, sizeof text, "Copy of %s", source.name);
    setName(text);
    red = source.red;
    green = source.green;
    blue = source.blue;
    alpha = source.alpha;
    location = source.location;
    isElement = source.isElement;
    for (OX_Tree* e = source.firstChild; e; e = e->getNext())
        addChild(new OX_Colour(*static_cast<const OX_Colour*>(e), vm));
}

OX_Colour::~OX_Colour() = default;

void OX_Colour::generateName(const char* base) {
    char candidate[64];
    // The counter's number is tried first, then 1, 2, 3 and so on until the view manager knows no
    // colour of that name. Without a view manager the first candidate is taken unchecked.
    std::snprintf(candidate, sizeof candidate, "%s %d", base, gColourCounter);
    if (viewMan) {
        for (int32_t k = 1; viewMan->findColour(candidate) != nullptr; ++k) {
            OX_STD::print("Colour '%s' already exists!", candidate);
            std::snprintf(candidate, sizeof candidate, "%s %d", base, k);
        }
    }
    setName(candidate);
}

// For the script message, data must be a FILE pointer. The base class gets each message as well,
// whether or not a line was written.
intptr_t OX_Colour::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgWriteScript && isStateBitBClear()) writeColour(static_cast<FILE*>(data));
    return OX_GuiObject::receive(sender, message, argument, data);
}

bool OX_Colour::isGradient() { return firstChild != nullptr; }

int32_t OX_Colour::getElementCount() { return countChildren() + 1; }

// Index 0 is the colour itself and index 2 its second child; an index past the last child gives
// null.
OX_Colour* OX_Colour::getElement(int32_t index) {
    if (index < 0) return nullptr;
    if (index == 0) return this;
    OX_Tree* e = firstChild;
    for (int32_t i = 1; e && i < index; ++i) e = e->getNext();
    return static_cast<OX_Colour*>(e);
}

// Sets this colour to the source's colour at a position, mixing the nearest stop at or below it
// with the nearest at or above it. With stops at 0, 0.5 and 1, position 0.75 lies between the last
// two and mixes them half and half. A source without children is copied whatever the position.
void OX_Colour::sampleGradient(OX_Colour* source, float position, float alphaFactor) {
    if (!source) return;
    if (!source->isGradient()) {
        red = source->red;
        green = source->green;
        blue = source->blue;
        alpha = source->alpha * alphaFactor;
        return;
    }
    const float p = position < 0.0f ? 0.0f : position;
    OX_Colour* lower = source;
    OX_Colour* upper = source;
    float lowerLoc = 0.0f;
    float upperLoc = 1.0f;
    // Element 0 is the source itself, then its children in order.
    for (OX_Colour* e = source; e; e = static_cast<OX_Colour*>(e == source ? source->firstChild : e->next)) {
        const float loc = e->location;
        // The strict comparison keeps the first of several stops that share a location, while the
        // test for the upper side takes the last one.
        if (loc <= p && loc > lowerLoc) {
            lower = e;
            lowerLoc = loc;
        }
        if (loc >= p && loc <= upperLoc) {
            upper = e;
            upperLoc = loc;
        }
    }
    // A side without a stop still has its starting limit, which the source's own location need not
    // match; it then borrows the other side's colour. With stops at 0 and 0.5, position 0.8 finds
    // no upper stop, so the colour stays flat after 0.5.
    if (upper->location != upperLoc) upper = lower;
    if (lower->location != lowerLoc) lower = upper;
    const float span = upperLoc - lowerLoc;
    // A position exactly on a stop makes both sides that stop and the span 0, so the division must
    // be avoided.
    const float m = span != 0.0f ? (p - lowerLoc) / span : 1.0f;
    const float r = lower->red + (upper->red - lower->red) * m;
    const float g = lower->green + (upper->green - lower->green) * m;
    const float b = lower->blue + (upper->blue - lower->blue) * m;
    const float a = lower->alpha + (upper->alpha - lower->alpha) * m;
    red = r;
    green = g;
    blue = b;
    alpha = a * alphaFactor;
}

void OX_Colour::setLocation(float loc) { location = loc; }

float OX_Colour::getLocation() { return location; }

// Packed channels are already multiplied by alpha and are divided back here: red 64 with alpha 128
// becomes 0.5.
void OX_Colour::setFromPacked(OX_PackedColour p) {
    setRGBA8(p.r, p.g, p.b, p.a);
    unpremultiply();
}

// Takes 3, 4, 6 or 8 leading hex digits; any other count leaves the colour as it was. Reading
// stops at the first other character, so "FF8000;" counts as six digits.
void OX_Colour::setFromHexString(const char* text) {
    if (!text) return;
    // Refuses empty text and text that starts with a character below '0', such as '#'.
    if (static_cast<unsigned char>(text[0]) < '0') {
        OX_STD::print("len of %s = %d", text, 0);
        return;
    }
    uint32_t v = 0;
    int32_t n = 0;
    uint8_t digits[8] = {};
    for (; text[n] != '\0'; ++n) {
        const int d = hexDigit(text[n]);
        if (d < 0) break;
        // Counting goes on past the eighth digit without storing it, so a longer run is refused by
        // the switch and not cut to eight.
        if (n < 8) digits[n] = static_cast<uint8_t>(d);
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    OX_STD::print("len of %s = %d", text, n);
    // A single digit d stands for the byte d * 17 (so "f" is 0xFF and "0" is 0).
    switch (n) {
        case 3: setRGBA8(digits[0] * 17, digits[1] * 17, digits[2] * 17, 255); break;
        case 4: setRGBA8(digits[0] * 17, digits[1] * 17, digits[2] * 17, digits[3] * 17); break;
        case 6: setRGBA8(static_cast<int32_t>(v >> 16), static_cast<int32_t>(v >> 8), static_cast<int32_t>(v), 255); break;
        case 8:
            setRGBA8(static_cast<int32_t>(v >> 24), static_cast<int32_t>(v >> 16), static_cast<int32_t>(v >> 8),
                     static_cast<int32_t>(v));
            break;
        default: break;
    }
}

std::string OX_Colour::toHexString() {
    // Straight bytes, as setFromHexString reads them back.
    static const char kDigits[] = "0123456789ABCDEF";
    const uint8_t bytes[4] = {colourChannelByte(red), colourChannelByte(green), colourChannelByte(blue),
                              colourChannelByte(alpha)};
    std::string s(8, '0');
    for (int i = 0; i < 4; ++i) {
        s[2 * i] = kDigits[bytes[i] >> 4];
        s[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return s;
}

OX_PackedColour OX_Colour::getPackedAt(float position) {
    // The sample goes into a temporary, so this colour stays unchanged. Alpha is not cut to a
    // whole byte before the multiplication, unlike in getPacked: alpha 0.5 multiplies by 127.5
    // here and by 127 there, so a channel can differ by one.
    OX_Colour t;
    t.sampleGradient(this, position, 1.0f);
    const float a = clamp01(t.alpha) * 255.0f;
    return OX_PackedColour{static_cast<uint8_t>(clamp01(t.red) * a), static_cast<uint8_t>(clamp01(t.green) * a),
                           static_cast<uint8_t>(clamp01(t.blue) * a), static_cast<uint8_t>(a)};
}

OX_PackedColour OX_Colour::getPacked() {
    // Scaling by the finished alpha byte keeps each channel at or below alpha, as premultiplied
    // colours require. Children are ignored here.
    const uint8_t a = colourChannelByte(alpha);
    const float m = static_cast<float>(a);
    return OX_PackedColour{static_cast<uint8_t>(clamp01(red) * m), static_cast<uint8_t>(clamp01(green) * m),
                           static_cast<uint8_t>(clamp01(blue) * m), a};
}

// Gives the live field, with red for 0 and for any unknown kind. A change to hue, saturation or
// value reaches the channels only after updateRGB.
float* OX_Colour::componentPointer(int32_t kind) {
    switch (kind) {
        case 1: return &green;
        case 2: return &blue;
        case 3: return &alpha;
        case 4: return &location;
        case 5: return &hue;
        case 6: return &saturation;
        case 7: return &value;
        default: return &red;
    }
}

// The largest channel picks the sector: red starts at 0, green at 2 and blue at 4, in steps of 60
// degrees. Red 0.5, green 1, blue 0 gives -0.5 + 2 = 1.5, so hue 90 with full saturation. Greys
// get hue 0, and black also gets saturation 0, which avoids dividing by zero.
void OX_Colour::updateHSV() {
    const float mx = std::fmax(red, std::fmax(green, blue));
    const float mn = std::fmin(red, std::fmin(green, blue));
    value = mx;
    const float d = mx - mn;
    saturation = mx > 0.0f ? d / mx : 0.0f;
    float h = 0.0f;
    if (d != 0.0f) {
        if (red >= mx)
            h = (green - blue) / d;
        else if (green >= mx)
            h = (blue - red) / d + 2.0f;
        else
            h = (red - green) / d + 4.0f;
    }
    hue = 60.0f * h;
    // Happens when red is largest and blue exceeds green: red 1, green 0, blue 0.5 gives -30,
    // which becomes 330.
    if (hue < 0.0f) hue += 360.0f;
}

void OX_Colour::updateRGB() {
    if (saturation < 0.0f) saturation = 0.0f;
    const float s = saturation;
    // A hue of 360 must count as 0, because sector 6 would land in the default branch and turn
    // pure red into magenta.
    const float x = hue >= 360.0f ? 0.0f : hue / 60.0f;
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    const float v = value;
    const float p = (1.0f - s) * v;
    const float q = (1.0f - s * f) * v;
    const float t = (1.0f - s * (1.0f - f)) * v;
    switch (i) {
        case 0: red = v; green = t; blue = p; break;
        case 1: red = q; green = v; blue = p; break;
        case 2: red = p; green = v; blue = t; break;
        case 3: red = p; green = q; blue = v; break;
        case 4: red = t; green = p; blue = v; break;
        default: red = v; green = p; blue = q; break;
    }
}

// Changes only the second form of the colour. At most one turn is added or removed, so the shift
// should stay within 360 degrees either way.
void OX_Colour::adjustHSV(float hueShift, float saturationShift, float valueShift) {
    hue += hueShift;
    if (hue < 0.0f)
        hue += 360.0f;
    else if (hue > 360.0f)
        hue -= 360.0f;
    saturation = clamp01(saturation + saturationShift);
    value = clamp01(value + valueShift);
}

void OX_Colour::applyAdjustments(float exposure, float offset, float gamma, float hueShift, float saturationShift,
                                 float brightness) {
    // An exposure of 3 doubles the channels and -3 halves them.
    const float m = std::pow(2.0f, exposure / 3.0f);
    const float o = 0.01f * offset;
    const float onePlusGamma = 1.0f + gamma;
    // Gamma 0 leaves the channels as they are and 1 takes the square root. The limit holds the
    // exponent at 1000 when gamma comes close to -1 or falls below it, where the division would
    // blow up or turn negative.
    const float p = onePlusGamma < 0.001f ? 1.0f / 0.001f : 1.0f / onePlusGamma;
    // A negative offset can make the base negative, and pow then returns NaN for a fractional
    // exponent; clampChannel turns that into 0.
    red = clampChannel(std::pow(static_cast<double>(m * red + o), static_cast<double>(p)));
    green = clampChannel(std::pow(static_cast<double>(m * green + o), static_cast<double>(p)));
    blue = clampChannel(std::pow(static_cast<double>(m * blue + o), static_cast<double>(p)));
    // Without one of these three shifts the second form is neither refreshed nor used. Saturation
    // and brightness are given in percent, hue in degrees.
    if (hueShift != 0.0f || saturationShift != 0.0f || brightness != 0.0f) {
        updateHSV();
        adjustHSV(hueShift, 0.01f * saturationShift, 0.01f * brightness);
        updateRGB();
        red = clampChannel(red);
        green = clampChannel(green);
        blue = clampChannel(blue);
    }
    for (OX_Tree* e = firstChild; e; e = e->getNext())
        static_cast<OX_Colour*>(e)->applyAdjustments(exposure, offset, gamma, hueShift, saturationShift, brightness);
}

// Copies the four channels, and with elements also matches the number of children and copies their
// channels. Names and locations remain those of the destination.
void OX_Colour::copyFrom(OX_Colour* source, bool withElements) {
    if (!source || source == this) return;
    red = source->red;
    green = source->green;
    blue = source->blue;
    alpha = source->alpha;
    if (!withElements) return;
    const int32_t wanted = source->getElementCount();
    while (getElementCount() > wanted) {
        OX_Tree* surplus = firstChild;
        // Unlinking moves firstChild on to the next child, which the loop needs in order to end,
        // and must come before the delete.
        surplus->unlink();
        delete surplus;
    }
    while (getElementCount() < wanted) addChild(new OX_Colour());
    for (int32_t i = 1; i < wanted; ++i) getElement(i)->copyFrom(source->getElement(i), false);
}

void OX_Colour::tint(OX_Colour* other) {
    if (!other) return;
    const float n = std::sqrt(red * red + green * green + blue * blue);
    const float k = std::sqrt(other->red * other->red + other->green * other->green + other->blue * other->blue);
    const float s = k != 0.0f ? n / k : 1.0f;
    const float a = other->alpha;
    red = clamp01(other->red * (s * a) + red * (1.0f - a));
    green = clamp01(other->green * (s * a) + green * (1.0f - a));
    blue = clamp01(other->blue * (s * a) + blue * (1.0f - a));
}

void OX_Colour::nop() {}

void OX_Colour::setRGBAHex(uint32_t rgba) {
    red = static_cast<float>((rgba >> 24) & 0xFF) / 255.0f;
    green = static_cast<float>((rgba >> 16) & 0xFF) / 255.0f;
    blue = static_cast<float>((rgba >> 8) & 0xFF) / 255.0f;
    alpha = static_cast<float>(rgba & 0xFF) / 255.0f;
}

// Only the low byte of each argument counts. setFromHexString relies on this when it passes
// shifted words: 0xFF8000 >> 8 is 0xFF80, and green gets 0x80.
void OX_Colour::setRGBA8(int32_t r, int32_t g, int32_t b, int32_t a) {
    red = static_cast<float>(r & 0xFF) / 255.0f;
    green = static_cast<float>(g & 0xFF) / 255.0f;
    blue = static_cast<float>(b & 0xFF) / 255.0f;
    alpha = static_cast<float>(a & 0xFF) / 255.0f;
}

// Nothing is clamped here; the byte conversions clamp when the colour is read out.
void OX_Colour::setRGBA(float r, float g, float b, float a) {
    red = r;
    green = g;
    blue = b;
    alpha = a;
}

OX_Colour::RGBA OX_Colour::getRGBA() { return RGBA{red, green, blue, alpha}; }

void OX_Colour::unpremultiply() {
    // A fully transparent colour has no colour of its own: it stays black.
    if (alpha == 0.0f) {
        red = green = blue = 0.0f;
        return;
    }
    red /= alpha;
    green /= alpha;
    blue /= alpha;
}

// The result is not clamped, so a factor above 1 can push alpha past 1, and a later call can bring
// it back without loss at the limit.
void OX_Colour::scaleAlpha(float factor) {
    alpha *= factor;
    for (OX_Tree* e = firstChild; e; e = e->getNext()) static_cast<OX_Colour*>(e)->scaleAlpha(factor);
}

void OX_Colour::writeColour(FILE* file) {
    if (!file) return;
    // Red goes into the top byte and alpha into the lowest, the same order that setRGBAHex takes
    // apart.
    const uint32_t x = (static_cast<uint32_t>(colourChannelByte(red)) << 24) |
                       (static_cast<uint32_t>(colourChannelByte(green)) << 16) |
                       (static_cast<uint32_t>(colourChannelByte(blue)) << 8) | colourChannelByte(alpha);
    // Elements are written with their parent's name and location. Other colours give a location
    // only when it is not 0.
    if (isElement) {
        const char* parentName = parent ? parent->getName() : "";
        std::fprintf(file, "\n\nCOL_ELEMENT name='%s' parent='%s' rgba='%x' location='%f'", name,
                     parentName ? parentName : "", x, static_cast<double>(location));
    } else if (location == 0.0f) {
        std::fprintf(file, "\n\nCOLOUR name='%s' rgba='%x'", name, x);
    } else {
        std::fprintf(file, "\n\nCOLOUR name='%s' rgba='%x' location='%f'", name, x, static_cast<double>(location));
    }
}

// The nested calls pass false, so siblings are considered only at the top level and the search
// then goes down through first children.
bool OX_Colour::isTranslucent(bool withNext) {
    if (alpha < 1.0f) return true;
    if (withNext && next && static_cast<OX_Colour*>(next)->isTranslucent(false)) return true;
    if (firstChild) return static_cast<OX_Colour*>(firstChild)->isTranslucent(false);
    return false;
}

// Compares the floats exactly, so colours that pack to the same bytes can still differ, and a NaN
// channel equals nothing. Name, location and children are not compared.
bool OX_Colour::equalsRGBA(const OX_Colour& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
}
