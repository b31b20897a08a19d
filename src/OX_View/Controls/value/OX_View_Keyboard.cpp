/*
 * Draws a piano keyboard, marks the notes that are sounding and turns clicks into a key and a
 * velocity. boundsChanged works out key counts, widths and edges, and noteAt and draw depend on
 * them, so it must run before either and after each change of size. The timer lets poll copy the
 * meters and the pressed-note bitmap into the fields and redraws on a change. mouseDown reads that
 * bitmap to choose between playing and releasing, then sends the result through the two internal
 * ports.
 */
#include "OX_View/Controls/value/OX_View_Keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

const char OX_View_Keyboard::kTypeName[] = "Keyboard";

namespace {

constexpr int32_t kOwnItems = 5;

const int32_t kKeyboardMeterKinds[] = {ParamInfo::kMeter};
const int32_t kKeyboardValueKinds[] = {ParamInfo::kInteger};
const int32_t kBlockKinds[] = {ParamInfo::kKindLevels};
const OX_PortType kKeyboardPorts[] = {
    {0, "KeyMeter", 1, kKeyboardMeterKinds},    {1, "VelMeter", 1, kKeyboardMeterKinds}, {2, "InternalKey", 1, kKeyboardValueKinds},
    {3, "InternalVel", 1, kKeyboardValueKinds}, {4, "KeyPressed", 1, kBlockKinds},
};
const OX_String32 kKeyboardColours[] = {"Background", "Border", "Value"};
// The last twelve names follow the pitch classes 0 to 11, because draw picks them with kKeyTop + 1
// + n % 12; their order must not change.
const OX_String32 kKeyboardGraphics[] = {"KeyboardBackground", "KeyboardValue", "KeyboardHandle", "key_wp",
                                 "key_cp",  "key_csp", "key_dp",  "key_dsp", "key_ep",  "key_fp",
                                 "key_fsp", "key_gp",  "key_gsp", "key_ap",  "key_asp", "key_hp"};

constexpr int32_t kWhiteSteps[8] = {0, 2, 4, 5, 7, 9, 11, 0};
constexpr int32_t kBlackNotes[5] = {1, 3, 6, 8, 10};
// Where the black keys start, in hundredths of an octave.
constexpr float kBlackStarts[5] = {9.28571f, 25.0f, 51.4286f, 67.1429f, 82.1429f};
// Upper end of each white key's left edge, as a fraction of the height:
// below the black key to its left.
constexpr float kWhiteEdgeTop[7] = {0.0f, 0.65f, 0.65f, 0.0f, 0.65f, 0.65f, 0.65f};
constexpr float kBlackKeyShare = 0.0785714f;  // a black key's width per octave width

}  // namespace

namespace OX_KeyboardPoll {

// Expects a pitch class from 0 to 11; a full note number must be reduced by % 12 first, since
// larger numbers count as white.
bool isWhite(int32_t pitchClass) {
    switch (pitchClass) {
        case 1: case 3: case 6: case 8: case 10: return false;
        default: return true;
    }
}

int32_t whiteIndex(int32_t pitchClass) {
    // A black key gets the index of the white key to its left: pitch class 6 gives 3, as 5 does.
    static constexpr int32_t kIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    return pitchClass >= 0 && pitchClass < 12 ? kIndex[pitchClass] : 0;
}

// All three sources are read even after one has changed, so a single redraw shows them together. A
// failed read keeps the stored value.
bool poll(OX_View_Interface* vi, const ParamInfo* key, const ParamInfo* velocity, const ParamInfo* pressed,
          float* keyMeter, float* velMeter, uint8_t* bitmap) {
    bool changed = false;
    float v = 0.0f;
    // A NaN never equals the stored value, so it counts as a change.
    if (OX_PolledBlock::readFloat(vi, key, &v) && !(v == *keyMeter)) {
        *keyMeter = v;
        changed = true;
    }
    if (OX_PolledBlock::readFloat(vi, velocity, &v) && !(v == *velMeter)) {
        *velMeter = v;
        changed = true;
    }
    uint8_t bits[kBitmapBytes];
    if (OX_PolledBlock::read(vi, pressed, bits, sizeof bits) && std::memcmp(bits, bitmap, sizeof bits) != 0) {
        std::memcpy(bitmap, bits, sizeof bits);
        changed = true;
    }
    return changed;
}

}  // namespace OX_KeyboardPoll

OX_View_Keyboard::OX_View_Keyboard(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Keyboard::create;
    initControl(0, 5, kKeyboardPorts, 0, nullptr, 3, kKeyboardColours, 16, kKeyboardGraphics, true);
    // While the base constructor runs, virtual calls do not reach this class, so the key geometry
    // has to be computed here.
    boundsChanged();
}

OX_ViewControl* OX_View_Keyboard::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Keyboard(owner, rect);
}

const void* OX_View_Keyboard::getPortValue(int32_t) { return &internalKey; }

void OX_View_Keyboard::setParameterValue(int32_t port, const void* value) {
    // The port number indexes the field list, so these four ports must stay 0 to 3. The
    // pressed-note port is left out because it carries a bitmap, which the timer reads.
    if (value && port >= kKeyMeter && port <= kInternalVel) {
        float* fields[4] = {&keyMeter, &velMeter, &internalKey, &internalVel};
        std::memcpy(fields[port], value, sizeof(float));
    }
    OX_ViewControl::setParameterValue(port, value);
}

void OX_View_Keyboard::boundsChanged() {
    OX_ViewControl::boundsChanged();
    numWhiteKeys = 0;
    numBlackKeys = 0;
    int32_t r = numKeys;
    if (r >= 12) {
        // Counts the whole octaves after the first, at most 11. For 61 keys: (61 - 23 + 11) / 12 =
        // 4, which makes 25 black and 35 white keys and leaves 1 key over. The tables below add
        // that key as white, for 36 in all.
        const int32_t e = std::min((r - std::min(r, 23) + 11) / 12, 11);
        numBlackKeys = 5 * e + 5;
        numWhiteKeys = 7 * e + 7;
        r -= 12 * e + 12;
    }
    static constexpr int32_t kMoreWhite[13] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7};
    static constexpr int32_t kMoreBlack[13] = {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5};
    r = std::clamp(r, 0, 12);
    numWhiteKeys += kMoreWhite[r];
    numBlackKeys += kMoreBlack[r];
    whiteKeyWidth = numWhiteKeys > 0 ? bounds.w / static_cast<float>(numWhiteKeys) : 0.0f;
    octaveWidth = 7.0f * whiteKeyWidth;
    blackKeyWidth = kBlackKeyShare * octaveWidth + 2.0f;
    // keyEdges[i] is the left edge of pitch class i within an octave, as seen at the height of the
    // black keys. Slot 5 is set by hand because no black key separates pitch classes 4 and 5.
    keyEdges[0] = 0.0f;
    keyEdges[5] = 3.0f * whiteKeyWidth;
    const int32_t startSlots[5] = {1, 3, 6, 8, 10};
    for (int32_t k = 0; k < 5; ++k) {
        // With white keys 20 wide an octave is 140 and a black key about 13. Pitch class 1 then
        // starts at about 13, and its end at about 26 is where pitch class 2 begins.
        keyEdges[startSlots[k]] = kBlackStarts[k] * 0.01f * octaveWidth;
        keyEdges[startSlots[k] + 1] = keyEdges[startSlots[k]] + blackKeyWidth;
    }
    // draw cuts off the black keys with the same 0.65 and truncation, so clicks agree with the
    // picture.
    blackKeyHeight = std::trunc(bounds.h * 0.65f);
}

bool OX_View_Keyboard::noteAt(const vec2& point, int32_t* note, int32_t* velocity) const {
    // Zero-width keys would leave no octave to step through.
    if (octaveWidth <= 0.0f || bounds.h <= 0.0f) return false;
    float m = point.x - bounds.x;
    const float dy = point.y - bounds.y;
    int32_t n = kFirstNote;
    // Reduces the point to a position within one octave. With octaves of 140, an offset of 155
    // leaves 15 and moves the note up by 12.
    while (m > octaveWidth) {
        m -= octaveWidth;
        n += 12;
    }
    float range = bounds.h;
    const int32_t white = kWhiteSteps[std::clamp(static_cast<int32_t>(m / whiteKeyWidth), 0, 7)];
    int32_t i = white;
    // Down to the black keys' lower end the edge table decides, below it the white key widths do.
    // With white keys 20 wide, a position of 15 is pitch class 1 in the upper part and pitch class
    // 0 underneath.
    if (dy <= blackKeyHeight) {
        i = 0;
        while (i < 11 && !(keyEdges[i + 1] > m)) ++i;
        // The top key has no black key beside it: its upper part is its own.
        if (n + i > kFirstNote + numKeys - 1) i = white;
        // A black key is shorter, so its velocity is spread over its own height: halfway down
        // gives 128 - 63 = 65, just as halfway down a white key does.
        if (!OX_KeyboardPoll::isWhite(i)) range = blackKeyHeight;
    }
    n += i;
    if (n > 127 || range <= 0.0f) return false;
    *note = n;
    // 127 at the top of a key, 1 at its lower end; never 0, which would
    // release instead of play.
    *velocity = std::clamp(128 - static_cast<int32_t>(dy * 127.0f / range), 1, 127);
    return true;
}

bool OX_View_Keyboard::mouseDown(const vec2* point, uint32_t) {
    int32_t note = 0, velocity = 0;
    if (!point || !noteAt(*point, &note, &velocity)) return false;
    // A click on a sounding note sends velocity 0 and so releases it. The bitmap is as recent as
    // the last poll by the timer.
    if (OX_KeyboardPoll::isSet(pressedNotes, note)) {
        velocity = 0;
    } else if (internalVel > 0.5f) {
        // Release the note this keyboard played last before the new one.
        internalVel = 0.0f;
        // internalKey still holds the previous note here, so the zero velocity goes out with that
        // key. In both pairs the key is sent before its velocity.
        ParameterValueSet(kInternalKey, &internalKey);
        ParameterValueSet(kInternalVel, &internalVel);
    }
    const auto key = static_cast<float>(note);
    const auto vel = static_cast<float>(velocity);
    ParameterValueSet(kInternalKey, &key);
    ParameterValueSet(kInternalVel, &vel);
    return false;
}

void OX_View_Keyboard::timer() {
    // A hidden keyboard does not poll; its meters and bitmap keep their last state until it is
    // shown again.
    if (!isShown(true)) return;
    if (OX_KeyboardPoll::poll(viewInterface(), getParamInfo(kKeyMeter), getParamInfo(kVelMeter),
                              getParamInfo(kKeyPressed), &keyMeter, &velMeter, pressedNotes))
        redraw();
}

void OX_View_Keyboard::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect b = bounds;
    // Layers are painted from back to front: background graphic, colour fill, outlines, pressed
    // keys and last the value graphic, so a later one covers those before it.
    if (OX_Graphic* g = graphics[kKeyboardBackground]) g->drawScaled(context, b, 1.0f);
    if (OX_Colour* c = colours[0]) {
        context->setColour(c);
        context->fillRect(b);
    }
    const auto marked = static_cast<int32_t>(keyMeter);
    if (OX_Colour* c = colours[1]) {
        context->setColour(c);
        const float bottom = b.y + b.h - 1.5f;
        for (int32_t i = 0; i < numWhiteKeys; ++i) {
            const int32_t k = i % 7, o = i / 7;
            const float x = b.x + static_cast<float>(i) * whiteKeyWidth + 0.5f;
            context->drawLine(vec2{x, b.y + std::trunc(kWhiteEdgeTop[k] * b.h) + 0.5f}, vec2{x, bottom}, 1.0f);
            const bool last = kFirstNote + 12 * o + kWhiteSteps[k] == marked;
            context->drawLine(vec2{x + whiteKeyWidth - 2.0f, bottom}, vec2{x, bottom}, last ? 4.0f : 1.0f);
        }
        const float blackBottom = b.y + std::trunc(b.h * 0.65f) - 0.5f;
        for (int32_t j = 0; j < numBlackKeys; ++j) {
            // Black keys repeat every five: number 7 is entry 2 of octave 1.
            const int32_t k = j % 5, q = j / 5;
            const float x =
                b.x + static_cast<float>(q) * octaveWidth + kBlackStarts[k] * octaveWidth * 0.01f - 0.5f;
            context->drawLine(vec2{x, b.y + 0.5f}, vec2{x, blackBottom}, 1.0f);
            const bool last = kFirstNote + 12 * q + kBlackNotes[k] == marked;
            context->drawLine(vec2{x + kBlackKeyShare * octaveWidth - 2.0f, blackBottom}, vec2{x, blackBottom},
                              last ? 4.0f : 1.0f);
        }
    }
    for (int32_t n = kFirstNote; n < 96; ++n) {
        OX_Graphic* g = graphics[kKeyTop + 1 + n % 12];
        if (!g || !OX_KeyboardPoll::isSet(pressedNotes, n)) continue;
        const int32_t pc = n % 12;
        const float d = OX_KeyboardPoll::isWhite(pc) ? static_cast<float>(OX_KeyboardPoll::whiteIndex(pc)) * whiteKeyWidth
                                                     : keyEdges[pc] - 1.0f;
        // Places note 36 at the left edge. Note 50 lies in octave 50 / 12 - 3 = 1 and has white
        // index 1, so with white keys 20 wide it starts at 140 + 20 = 160. The graphics are drawn
        // at their own size and do not stretch with the control.
        const float x = b.x + static_cast<float>(n / 12 - 3) * octaveWidth + d;
        g->draw(context, OX_Rect{x, b.y, g->getWidth(), g->getHeight()}, 0, 0, 0.0f, 0.0f, 1.0f);
    }
    // Note 96 begins the sixth octave and has a graphic of its own, which is why the loop above
    // stops at 95.
    if (OX_Graphic* g = graphics[kKeyTop]; g && OX_KeyboardPoll::isSet(pressedNotes, 96))
        g->draw(context, OX_Rect{b.x + 5.0f * octaveWidth, b.y, g->getWidth(), g->getHeight()}, 0, 0, 0.0f, 0.0f,
                1.0f);
    if (OX_Graphic* g = graphics[kKeyboardValue]) g->drawScaled(context, b, 1.0f);
}

bool OX_View_Keyboard::performEditMenu(const vec2* point, bool standalone) {
    if (!viewMan) return false;
    if (standalone) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // Shown for the skin's sake; this keyboard has only the horizontal layout.
    viewMan->addMenuItem(0, 0x10005, "vertical", nullptr, 0x20000, nullptr);
    if (standalone) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_Keyboard::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // The low sixteen bits of the "vertical" item's id, 0x10005, are 5, so choosing it counts as
    // handled and changes nothing.
    if (entry && tag == kEditMenuTag && (entry->id & 0xffff) == kOwnItems) return true;
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}
