/*
 * Lays out a piano keyboard from skin images, or from plain proportions when they are unusable,
 * and turns pointer positions into note and velocity pairs. The layout is computed first and kept
 * in shared fields, which hit testing and drawing both read, so the two agree on where a key lies.
 * Presses and glides leave as a key value followed by a velocity value, while the sounding notes
 * come back through the timer's bitmap, which also decides whether a click starts or releases a
 * note. Drawing records the quantiser toggle rectangles that the next click is tested against, so
 * a draw has to come before toggles can be hit.
 */
#include "OX_View/Controls/value/OX_View_KeyboardV2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"

const char OX_View_KeyboardV2::kTypeName[] = "KeyboardV2";

// scaleMask reads these patterns, and applyScale and the scale menu index them by position. The
// steps of a pattern have to add up to 12 semitones: "3H-W-W-3H-W" gives 3 + 2 + 2 + 3 + 2.
const OX_View_KeyboardV2::Scale OX_View_KeyboardV2::kScales[kNumScales] = {
    {"Chromatic", "H-H-H-H-H-H-H-H-H-H-H-H"},
    {"Minor", "W-H-W-W-H-W-W"},
    {"Melodic Minor", "W-H-W-W-W-W-H "},
    {"Harmonic Minor", "W-H-W-W-H-3H-H"},
    {"Minor Pentatonic", "3H-W-W-3H-W"},
    {"Blues", "3H-W-H-H-3H-W"},
    {"Major", "W-W-H-W-W-W-H"},
    {"Major Pentatonic", "W-W-3H-W-3H"},
    {"Phrygian Dominant", "H-3H-H-W-H-W-W"},
    {"Diminished", "H-W-H-W-H-W-H-W"},
    {"Dorian", "W-H-W-W-W-H-W"},
    {"Locrian", "H-W-W-H-W-W-W"},
    {"Lydian", "W-W-W-H-W-W-H"},
    {"Lydian Augmented", "W-W-W-W-H-W-H"},
    {"Mixolydian", "W-W-H-W-W-H-W"},
};

namespace {

// The low 16 bits of this control's own edit menu ids; the high 16 bits number the item, so
// 0x20005 is item 2 of group 5.
constexpr int32_t kKeyboardV2OwnItems = 5;
// Has to stay a C: 36 = 12 * 3, and both noteAt and draw count octaves from 3 with pitch class 0
// at the left edge.
constexpr int32_t kFirstNote = 36;
constexpr float kDefaultBlackHeight = 0.65f;
constexpr float kKeyboardV2BlackKeyShare = 0.0785714f;  // the computed layout's black key per octave width

const int32_t kKeyboardV2MeterKinds[] = {ParamInfo::kMeter};
const int32_t kKeyboardV2ValueKinds[] = {ParamInfo::kInteger};
const int32_t kKeyboardV2BlockKinds[] = {ParamInfo::kKindLevels};
// Port ids follow the Port enum of the class, which the switch in setParameterValue and the
// getParamInfo calls rely on.
const OX_PortType kKeyboardV2Ports[] = {
    {0, "KeyMeter", 1, kKeyboardV2MeterKinds},     {1, "VelMeter", 1, kKeyboardV2MeterKinds},
    {2, "InternalKey", 1, kKeyboardV2ValueKinds},  {3, "InternalVel", 1, kKeyboardV2ValueKinds},
    {4, "KeyPressed", 1, kKeyboardV2BlockKinds},   {5, "QuantizeBits", 1, kKeyboardV2ValueKinds},
    {6, "ParameterMode", 1, kKeyboardV2ValueKinds},
};
const OX_String32 kKeyboardV2Colours[] = {"Background", "Border", "Value", "Quantize"};
// Order matters: index 3 is the plain white key, and 4 + pitch class is the pressed image, so draw
// finds "key_csp" at 3 + 1 + 1 = 5.
const OX_String32 kKeyboardV2Graphics[] = {"KeyboardBackground", "KeyboardValue", "KeyboardHandle", "key_wp",
                                 "key_cp",  "key_csp", "key_dp",  "key_dsp", "key_ep",  "key_fp",
                                 "key_fsp", "key_gp",  "key_gsp", "key_ap",  "key_asp", "key_hp"};
const char* const kPositionNames[5] = {"cs_pos_norm", "ds_pos_norm", "fs_pos_norm", "gs_pos_norm", "as_pos_norm"};
// Pitch classes of the black keys, in the same order as kPositionNames and blackKeyPos, so one
// index serves all three.
constexpr int32_t kBlackSlots[5] = {1, 3, 6, 8, 10};
constexpr int32_t kKeyboardV2WhiteSteps[8] = {0, 2, 4, 5, 7, 9, 11, 0};

// Both edges count as inside, so neighbouring rectangles can share a point; mouseDown takes the
// first match.
bool contains(const OX_Rect& r, const vec2& p) {
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

}  // namespace

// Walks the pattern as a running semitone offset and marks every offset it lands on, then rotates
// the marks to the root. "W-H-W-W-H-W-W" lands on 2, 3, 5, 7, 8, 10 and 12; with root 0 that gives
// 0x5AD, with root 9 it gives 0xAB5. A null pattern leaves the root alone in the mask.
int32_t OX_View_KeyboardV2::scaleMask(const char* pattern, int32_t root) {
    // Offset 0, the root itself, starts out marked; the other twelve start false.
    bool marked[13] = {true};
    int32_t current = 0, multiplier = 1;
    for (const char* c = pattern ? pattern : ""; *c; ++c) {
        int32_t step = 0;
        if (*c == 'H')
            step = multiplier;
        else if (*c == 'W')
            step = 2 * multiplier;
        else if (*c >= '2' && *c <= '9')
            multiplier = *c - '0';
        // Separators, spaces and digits move nothing. A digit has already set the multiplier,
        // which waits for the next letter: in "3H" the '3' passes here and the 'H' then steps by
        // 3.
        if (step == 0) continue;
        // Checked before marking: a pattern longer than an octave stops here.
        if (current + step > 12) {
            OX_STD::print("current > 12");
            break;
        }
        current += step;
        marked[current] = true;
        // A multiplier applies to one step, so "3H-W" is 3 then 2, not 3 then 6.
        multiplier = 1;
    }
    // A pattern that does not close the octave is reported, but the mask is still built from the
    // offsets it reached.
    if (!marked[12]) OX_STD::print("ALERT! NotesSet[ 12 ] != 1");
    int32_t bits = 0;
    // Offset 12 is the root an octave up and is left out. The second modulo keeps the shift in
    // 0..11 for a negative root: -1 becomes 11.
    for (int32_t k = 0; k < 12; ++k)
        if (marked[k]) bits |= 1 << (((root + k) % 12 + 12) % 12);
    return bits;
}

OX_View_KeyboardV2::OX_View_KeyboardV2(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_KeyboardV2::create;
    initControl(0, 7, kKeyboardV2Ports, 0, nullptr, 4, kKeyboardV2Colours, 16, kKeyboardV2Graphics, true);
    // Sets all 128 bits, so edit mode shows the pressed image of every key and a skin author can
    // check their positions.
    std::memset(editPreviewNotes, 0xff, sizeof editPreviewNotes);
    // Runs after initControl, since the layout looks at the graphics array when there is one.
    boundsChanged();
}

OX_ViewControl* OX_View_KeyboardV2::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_KeyboardV2(owner, rect);
}

// Fills six rows, so the caller's array needs room for that many. A position is the centre of a
// black key as a fraction of the octave width; the defaults repeat the initial values of
// blackKeyPos.
int32_t OX_View_KeyboardV2::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using OX_PropertyRows::floatRow;
    static constexpr float kDefaults[5] = {0.13f, 0.30f, 0.55f, 0.71f, 0.87f};
    for (int32_t i = 0; i < 5; ++i) out[i] = floatRow(kPositionNames[i], &blackKeyPos[i], 0, 1, kDefaults[i], 0.001f);
    out[5] = floatRow("velocityEffectOnAlpha", &velocityEffectOnAlpha, 0, 1, 0, 0.01f);
    return 6;
}

void OX_View_KeyboardV2::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // The quantiser toggles appear once a parameter is connected to this port. A null parameter
    // leaves the flag as it was.
    if (port == kQuantizeBits && parameter) quantizeEnabled = true;
    OX_ViewControl::connectParameterPort(port, parameter);
}

const void* OX_View_KeyboardV2::getPortValue(int32_t) { return &internalKey; }

// Velocities are filed under the key value received before them, so a key has to arrive ahead of
// its velocity. A null value skips the local fields and goes straight to the base class.
void OX_View_KeyboardV2::setParameterValue(int32_t port, const void* value) {
    if (value) {
        float v = 0.0f;
        std::memcpy(&v, value, sizeof v);
        // Only notes 0..127 have a velocity cell.
        auto noteOf = [](float key) {
            // A NaN fails both comparisons and gives -1 too, which keeps the index inside
            // noteVelocity.
            return key >= 0.0f && key < 128.0f ? static_cast<int32_t>(key) : -1;
        };
        switch (port) {
            case kKeyMeter: keyMeter = v; break;
            case kVelMeter:
                velMeter = v;
                // Stored as 0..1 for the opacity in draw: velocity 64 becomes about 0.504.
                if (int32_t n = noteOf(keyMeter); n >= 0) noteVelocity[n] = v / 127.0f;
                break;
            case kInternalKey: internalKey = v; break;
            case kInternalVel:
                internalVel = v;
                if (int32_t n = noteOf(internalKey); n >= 0) noteVelocity[n] = v / 127.0f;
                break;
            case kQuantizeBits:
                // The mask travels as a float, which holds 12-bit integers exactly; rounding to
                // the nearest integer guards against a value that arrives slightly low, which
                // truncation would turn into a different mask.
                quantizeBits = static_cast<int32_t>(std::floor(v + 0.5f));
                redraw();
                break;
            default: break;
        }
    }
    OX_ViewControl::setParameterValue(port, value);
}

// ---------------------------------------------------------------------------
// Layout and hit testing

void OX_View_KeyboardV2::boundsChanged() {
    OX_ViewControl::boundsChanged();
    const float h = bounds.h;
    OX_Graphic* white = graphics ? graphics[kKeyWhite] : nullptr;
    OX_Graphic* background = graphics ? graphics[kKeyboardBackground] : nullptr;
    // The images are used when both have a size and the background spans at least one octave of
    // seven white keys; this also rules out a division by zero below.
    if (white && background && white->getWidth() > 0.0f && white->getHeight() > 0.0f &&
        background->getWidth() >= 7.0f * white->getWidth()) {
        // The height sets the scale for both directions. A 20 by 100 white key in a control 50
        // high gives scale 0.5 and keys 10 wide; a background 700 wide then holds 35 white keys,
        // so 12 * 5 + 1 = 61 keys.
        imageScale = h / white->getHeight();
        whiteKeysInImage = static_cast<int32_t>(background->getWidth() / white->getWidth());
        numImageKeys = 12 * (whiteKeysInImage / 7) + 1;
        whiteKeyWidth = white->getWidth() * imageScale;
    } else {
        // No usable images: the computed keyboard's 61 keys over the width.
        imageScale = 1.0f;
        // Five full octaves. The closing C is not counted here, although the width below is shared
        // by 36 white keys; noteAt treats that last C separately.
        whiteKeysInImage = 35;
        numImageKeys = 61;
        whiteKeyWidth = bounds.w / 36.0f;
    }
    // The black key positions below depend on this width, so it is set before them.
    octaveWidth = 7.0f * whiteKeyWidth;
    OX_Graphic* sharp = graphics ? graphics[kKeyWhite + 2] : nullptr;
    blackKeyWidth = sharp && sharp->getWidth() > 0.0f ? sharp->getWidth() * imageScale
                                                       : kKeyboardV2BlackKeyShare * octaveWidth + 2.0f;
    // keyX holds left edges measured from the start of an octave, indexed by pitch class. With
    // white keys 20 wide and no images, the octave is 140, a black key 13, and the first black key
    // starts at 0.13 * 140 - 6.5 = 11.7.
    static constexpr int32_t kWhiteSlots[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int32_t i = 0; i < 7; ++i) keyX[kWhiteSlots[i]] = static_cast<float>(i) * whiteKeyWidth;
    for (int32_t i = 0; i < 5; ++i) keyX[kBlackSlots[i]] = blackKeyPos[i] * octaveWidth - blackKeyWidth / 2.0f;
    // A separation outside the open range 0..1, including the initial 0, selects the default
    // share. A height of 100 then gives black keys 65 high.
    const float share = relHeightSeparation > 0.0f && relHeightSeparation < 1.0f ? relHeightSeparation
                                                                                  : kDefaultBlackHeight;
    blackKeyHeight = std::trunc(share * h);
}

int32_t OX_View_KeyboardV2::noteAt(const vec2& point) const {
    // Without a positive octave width the loop below would not end, and the white key width is a
    // divisor.
    if (octaveWidth <= 0.0f || whiteKeyWidth <= 0.0f) return -1;
    float m = point.x - bounds.x;
    const float dy = point.y - bounds.y;
    int32_t octave = 3;
    // Leaves m as the offset within one octave, ready to compare with keyX.
    while (m >= octaveWidth) {
        m -= octaveWidth;
        ++octave;
    }
    int32_t note = -1;
    // Two cases have white keys alone: below the black keys, and the closing C, which has no black
    // key over it. With white keys 20 wide, x = 705 leaves m = 5 in octave 8, and 8 - 3 equals 35
    // / 7, so the note is 96.
    if ((m < whiteKeyWidth && octave - 3 == whiteKeysInImage / 7) || dy > blackKeyHeight) {
        note = 12 * octave + kKeyboardV2WhiteSteps[std::clamp(static_cast<int32_t>(m / whiteKeyWidth), 0, 7)];
    } else {
        int32_t k = 0;
        // Scans left to right and stops at the first key that holds m; if none of the first eleven
        // does, k ends at 11, the B. Stopping there also keeps keyX[k + 1] inside the array.
        for (; k < 11; ++k) {
            if (OX_KeyboardPoll::isWhite(k)) {
                // A white key ends where its right neighbour begins, so a black key wins the
                // overlap. With the 20 wide keys, m = 10 is C, m = 15 is C sharp, and m = 26, past
                // the black key's end at 24.7, is D.
                if (keyX[k] <= m && m <= keyX[k] + whiteKeyWidth && m < keyX[k + 1]) break;
            } else if (keyX[k] <= m && m <= keyX[k] + blackKeyWidth) {
                break;
            }
        }
        note = 12 * octave + k;
    }
    // A wide image can reach past the last MIDI note.
    return note >= 0 && note < 128 ? note : -1;
}

// Velocity grows from the top of a key to its bottom, and black keys use their own shorter length.
// In a control 100 high, 50 down gives 63 on a white key, but 97 on a black key 65 high. The note
// must not be negative.
int32_t OX_View_KeyboardV2::velocityAt(const vec2& point, int32_t note) const {
    const float range = OX_KeyboardPoll::isWhite(note % 12) ? bounds.h : blackKeyHeight;
    if (range <= 0.0f) return 1;
    // Never 0: a click at the upper edge plays softly rather than releasing.
    return std::clamp(static_cast<int32_t>((point.y - bounds.y) * 127.0f / range), 1, 127);
}

// ---------------------------------------------------------------------------
// Playing

void OX_View_KeyboardV2::sendNote(int32_t note, int32_t velocity) {
    // The key goes first because the velocity that follows belongs to it; setParameterValue pairs
    // them in the same order.
    const auto key = static_cast<float>(note);
    const auto vel = static_cast<float>(velocity);
    ParameterValueSet(kInternalKey, &key);
    ParameterValueSet(kInternalVel, &vel);
}

// Sends the last key again with velocity 0. The key value is unchanged, so mouseDrag still
// recognises that note afterwards.
void OX_View_KeyboardV2::releaseLast() {
    const float key = internalKey, zero = 0.0f;
    ParameterValueSet(kInternalKey, &key);
    ParameterValueSet(kInternalVel, &zero);
}

// A repeated 80 becomes 81, and a repeated 127 drops to 126 to stay in range. Zero passes through,
// so a release remains a release.
int32_t OX_View_KeyboardV2::nudgedVelocity(int32_t velocity) const {
    if (velocity <= 0 || static_cast<float>(velocity) != internalVel) return velocity;
    return velocity == 127 ? 126 : velocity + 1;
}

// Zeroing first gives callers mode 0 when nothing is read, which makes them release the previous
// note.
bool OX_View_KeyboardV2::readMode(float* mode) {
    *mode = 0.0f;
    return OX_PolledBlock::readFloat(viewInterface(), getParamInfo(kParameterMode), mode);
}

bool OX_View_KeyboardV2::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    // Forgets the toggle of the previous click, so a click on a key is not taken for a toggle.
    rootKey = -1;
    // Toggles are tested before keys because they lie on top of them. Their index is also the
    // pitch class, since the first octave starts at a C.
    if (quantizeEnabled) {
        for (int32_t s = 0; s < 12; ++s) {
            if (contains(quantizeRects[s], *point)) {
                rootKey = s;
                break;
            }
        }
    }
    if (rootKey >= 0) {
        if (modifiers & kModControl) {
            // The menu took the click: no release or glide follows it, which
            // would play the key under the toggle.
            performContextMenu(*point, modifiers);
            return false;
        }
        // Flips one pitch class and leaves the other eleven: toggling C sharp turns 0xAB5 into
        // 0xAB7.
        quantizeBits ^= 1 << rootKey;
        const auto mask = static_cast<float>(quantizeBits);
        ParameterValueSet(kQuantizeBits, &mask);
        return false;
    }
    const int32_t note = noteAt(*point);
    if (note < 0) return true;
    int32_t velocity = velocityAt(*point, note);
    // This bitmap is as recent as the last timer poll, so it reflects what was reported as
    // sounding rather than what was last clicked.
    const bool pressed = OX_KeyboardPoll::isSet(pressedNotes, note);
    float mode = 0.0f;
    const bool modeBound = readMode(&mode);
    // A note is a key and a velocity together, so nothing is sent unless both ports are bound.
    if (!getParamInfo(kInternalKey) || !getParamInfo(kInternalVel)) return true;
    const bool lastNote = static_cast<float>(note) == internalKey;
    if (pressed && lastNote) {
        velocity = 0;  // a click on the note it played releases it
    } else if (pressed) {
        return true;  // another sounding note is left alone
    } else {
        // Mode 0 is monophonic: the old note ends before the new one starts. Reversing the two
        // sends would make releaseLast name the new key if internalKey had been updated.
        if (mode == 0.0f && internalVel > 0.5f) releaseLast();
        if (modeBound && mode == 1.0f) velocity = nudgedVelocity(velocity);
    }
    sendNote(note, velocity);
    return true;
}

void OX_View_KeyboardV2::mouseDrag(const vec2* point) {
    // The horizontal position has to be strictly inside, but the vertical one is free: a drag
    // above the keys still plays, with velocityAt held at 1.
    if (!point || !(point->x > bounds.x && point->x < bounds.x + bounds.w)) return;
    if (!getParamInfo(kInternalKey) || !getParamInfo(kInternalVel)) return;
    const int32_t note = noteAt(*point);
    // Movement within the key last played does not retrigger it, and notes that already sound are
    // passed over.
    if (note < 0 || static_cast<float>(note) == internalKey || OX_KeyboardPoll::isSet(pressedNotes, note)) return;
    float mode = 0.0f;
    const bool modeBound = readMode(&mode);
    // Glide: a mode above 0 keeps the previous note while the next one starts.
    if (!(modeBound && mode > 0.0f) && internalVel > 0.5f) releaseLast();
    int32_t velocity = velocityAt(*point, note);
    if (modeBound && mode == 1.0f) velocity = nudgedVelocity(velocity);
    sendNote(note, velocity);
}

void OX_View_KeyboardV2::mouseUp(const vec2* point) {
    // With controlMode 1 a note lasts as long as the button is held; otherwise it keeps sounding
    // until a later click or glide releases it.
    if (controlMode == 1 && internalVel > 0.5f && getParamInfo(kInternalKey) && getParamInfo(kInternalVel))
        releaseLast();
    // Ending over the key just released sends nothing more, since internalKey still names that key
    // and mouseDrag ignores it.
    mouseDrag(point);
}

void OX_View_KeyboardV2::timer() {
    // A hidden control skips polling; the first poll once it is shown brings the fields up to
    // date.
    if (!isShown(true)) return;
    if (OX_KeyboardPoll::poll(viewInterface(), getParamInfo(kKeyMeter), getParamInfo(kVelMeter),
                              getParamInfo(kKeyPressed), &keyMeter, &velMeter, pressedNotes))
        redraw();
}

// ---------------------------------------------------------------------------
// Scales

void OX_View_KeyboardV2::applyScale(int32_t index, int32_t root) {
    if (index < 0 || index >= kNumScales) return;
    OX_STD::print("Setting key %d to %s - %s", root, kScales[index].name, kScales[index].pattern);
    // The field is set before sending, so the toggles and the next XOR in mouseDown work from the
    // new mask.
    quantizeBits = scaleMask(kScales[index].pattern, root);
    const auto mask = static_cast<float>(quantizeBits);
    ParameterValueSet(kQuantizeBits, &mask);
}

// Mask 0 selects no pitch class, so all twelve toggles are drawn as rings.
void OX_View_KeyboardV2::clearScale() {
    quantizeBits = 0;
    const float zero = 0.0f;
    ParameterValueSet(kQuantizeBits, &zero);
}

bool OX_View_KeyboardV2::performContextMenu(const vec2& point, uint32_t modifiers) {
    if (!viewMan) return false;
    OX_Menu::Menu menu(viewMan, 0);
    OX_ViewMan* vm = viewMan;
    const int32_t instance = getInstanceId();
    const int32_t root = rootKey;
    // Actions look the control up by id when they run instead of holding a pointer, so one chosen
    // after the control has gone finds nothing and does nothing.
    auto self = [vm, instance] { return dynamic_cast<OX_View_KeyboardV2*>(vm->findControlByInstanceId(instance)); };
    for (int32_t i = 0; i < kNumScales; ++i) {
        // The root is captured by value because the next mouseDown resets rootKey.
        menu.addActionNoData(translateText(kScales[i].name).c_str(), true, [self, i, root] {
            if (OX_View_KeyboardV2* k = self()) k->applyScale(i, root);
        });
    }
    menu.addSeparator();
    menu.addActionNoData(translateText("Clear").c_str(), true, [self] {
        if (OX_View_KeyboardV2* k = self()) k->clearScale();
    });
    menu.addSeparator();
    fillMenuInfo(&menu);
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_KeyboardV2::draw(OX_Context* context) {
    if (!context) return;
    // Recomputes the layout on every edit mode draw, so changed images or positions show at once.
    if (isInEditMode()) boundsChanged();
    const uint8_t* notes = isInEditMode() ? editPreviewNotes : pressedNotes;
    const OX_Rect b = bounds;
    if (OX_Graphic* g = graphics[kKeyboardBackground]) g->drawScaled(context, b, 1.0f);
    float qr = 1.0f, qg = 0.0f, qb = 0.0f, qa = 1.0f;
    if (OX_Colour* c = colours[kQuantize]) {
        const OX_Colour::RGBA rgba = c->getRGBA();
        qr = rgba.red, qg = rgba.green, qb = rgba.blue, qa = rgba.alpha;
    }
    // At effect 0 the overlay is opaque; at 0.5 a velocity of 64 gives 0.5 + 0.5 * 0.504, about
    // 0.75. The index must be 0..127, which the loop limit and the test on top ensure.
    auto opacity = [this](int32_t n) {
        return 1.0f - velocityEffectOnAlpha + velocityEffectOnAlpha * noteVelocity[n];
    };
    // Stops one short of the closing C: with 61 keys the loop ends at 95 and note 96 is drawn
    // after it.
    const int32_t last = std::min(34 + numImageKeys, 127);
    for (int32_t n = kFirstNote; n <= last; ++n) {
        const int32_t pc = n % 12;
        OX_Graphic* g = graphics[kKeyWhite + 1 + pc];
        // A pitch class without a pressed image gets neither an overlay nor a toggle.
        if (!g) continue;
        const float x = b.x + static_cast<float>(n / 12 - 3) * octaveWidth + keyX[pc];
        const float w = OX_KeyboardPoll::isWhite(pc) ? whiteKeyWidth : blackKeyWidth;
        const float h = g->getHeight() * imageScale;
        if (OX_KeyboardPoll::isSet(notes, n))
            g->draw(context, OX_Rect{x, b.y, w, h}, 0, 0, 0.0f, 0.0f, opacity(n));
        if (n > kFirstNote + 11) continue;
        // The toggle is a square as wide as the key, at the bottom of its image. It is stored for
        // mouseDown and drawLockOverlay, which read the rectangles of the latest draw.
        quantizeRects[n - kFirstNote] = OX_Rect{x, b.y + h - w, w, w};
        if (!quantizeEnabled) continue;
        const vec2 centre{x + w / 2.0f, b.y + h - w / 2.0f};
        // A filled dot marks a pitch class in the mask; a ring at half the alpha marks one outside
        // it.
        if (quantizeBits & (1 << pc)) {
            context->setColourRGBA(qr, qg, qb, qa);
            context->fillCircle(centre, 5.0f);
        } else {
            context->setColourRGBA(qr, qg, qb, qa * 0.5f);
            context->strokeCircle(centre, 4.0f, 2.0f);
        }
    }
    // The closing C uses the whole white key image because no black key cuts into it. As the key
    // count is a multiple of 12 plus 1, this note is a C.
    const int32_t top = 35 + numImageKeys;
    OX_Graphic* white = graphics[kKeyWhite];
    if (white && top < 128 && OX_KeyboardPoll::isSet(notes, top)) {
        const float x = b.x + static_cast<float>(top / 12 - 3) * octaveWidth +
                        static_cast<float>(OX_KeyboardPoll::whiteIndex(top % 12)) * whiteKeyWidth;
        white->draw(context, OX_Rect{x, b.y, white->getWidth() * imageScale, white->getHeight() * imageScale}, 0, 0,
                    0.0f, 0.0f, opacity(top));
    }
}

void OX_View_KeyboardV2::drawLockOverlay(OX_Context* context, const OX_Rect&) {
    if (!quantizeEnabled) return;
    // Narrows the overlay to the band below the C sharp toggle and above the B toggle, from the
    // left of C to the right of B, so the toggles stay visible. The target passed in is not used.
    const OX_Rect& c = quantizeRects[0];
    const OX_Rect& cs = quantizeRects[1];
    const OX_Rect& h = quantizeRects[11];
    const float top = cs.y + cs.h;
    OX_ViewControl::drawLockOverlay(context, OX_Rect{c.x, top, h.x + h.w - c.x, h.y - top});
}

// ---------------------------------------------------------------------------
// Script and edit menus

void OX_View_KeyboardV2::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    if (!file) return;
    for (int32_t i = 0; i < 5; ++i)
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%f'", name, kPositionNames[i],
                     static_cast<double>(blackKeyPos[i]));
    std::fprintf(file, "\nPROPERTY control='%s' name='controlMode' id='0' value='%d'", name, controlMode);
    // Written when it overrides the default share; otherwise boundsChanged falls back by itself on
    // loading.
    if (relHeightSeparation > 0.0f && relHeightSeparation < 1.0f)
        std::fprintf(file, "\nPROPERTY control='%s' name='RelHeightSeparation' id='0' value='%f'", name,
                     static_cast<double>(relHeightSeparation));
}

void OX_View_KeyboardV2::setProperty(const char* property, int32_t id, const char* text) {
    if (property && text) {
        for (int32_t i = 0; i < 5; ++i)
            if (std::strcmp(property, kPositionNames[i]) == 0) OX_STD::SScanf(text, "%f", &blackKeyPos[i]);
        if (std::strcmp(property, "velocityEffectOnAlpha") == 0) OX_STD::SScanf(text, "%f", &velocityEffectOnAlpha);
        if (std::strcmp(property, "RelHeightSeparation") == 0) OX_STD::SScanf(text, "%f", &relHeightSeparation);
        if (std::strcmp(property, "controlMode") == 0) OX_STD::SScanf(text, "%d", &controlMode);
    }
    // Positions and the separation feed keyX and blackKeyHeight, so the layout is redone before
    // the redraw. The base class also receives names handled above.
    boundsChanged();
    redraw();
    OX_ViewControl::setProperty(property, id, text);
}

bool OX_View_KeyboardV2::performEditMenu(const vec2* point, bool standalone) {
    if (!viewMan) return false;
    // A standalone call opens and shows its own menu; otherwise the items are added to a menu the
    // caller has begun and will show.
    if (standalone) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // Shown for the skin's sake; the keyboard has only the horizontal layout.
    viewMan->addMenuItem(0, 0x10005, "vertical", nullptr, 0x20000, nullptr);
    viewMan->addMenuItem(0, 0x20005, "NoteOffOnMouseUp", nullptr, controlMode == 1 ? 0x60000 : 0x20000, nullptr);
    if (standalone) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_KeyboardV2::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // Claims the items of this control's group and passes others to the base class. Item 2 flips
    // controlMode; item 1 is accepted without any change.
    if (entry && tag == kEditMenuTag && (entry->id & 0xffff) == kKeyboardV2OwnItems) {
        if ((static_cast<uint32_t>(entry->id) >> 16) == 2) {
            controlMode = controlMode == 1 ? 0 : 1;
            OX_STD::print("controlMode = %d", controlMode);
        }
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

void OX_View_KeyboardV2::addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) {
    OX_ViewControl::addEditMenuItems(menu, point, modifiers);
    if (!menu || !viewMan) return;
    menu->addSeparator();
    OX_ViewMan* vm = viewMan;
    const int32_t instance = getInstanceId();
    // The same switch as item 2 in handleMenuItem, for the other menu type. The check mark
    // reflects controlMode at the time the menu is built.
    OX_Menu::Action* a = menu->addActionNoData("NoteOffOnMouseUp", true, [vm, instance] {
        if (auto* k = dynamic_cast<OX_View_KeyboardV2*>(vm->findControlByInstanceId(instance)))
            k->controlMode = k->controlMode == 1 ? 0 : 1;
    });
    a->setCheckable();
    a->setChecked(controlMode == 1);
}
