// Both on-screen keyboards: the notes and velocities a point plays, how a
// new note treats the sounding ones, gliding and release, the quantiser and
// its scales, the polled note bitmap, layouts without images, undo, script
// lines, and what they draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "OX_View/Controls/displays/LevelTestKit.h"
#include "OX_View/Controls/value/OX_View_Keyboard.h"
#include "OX_View/Controls/value/OX_View_KeyboardV2.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_keyboard_test {

using namespace controltest;
using controltest::Quiet;
using namespace leveltest;

namespace {

// Records what a keyboard sends, as (port, value) pairs.
template <class T>
class Recording : public T {
public:
    Recording(OX_ViewMan* vm, const OX_Rect& r) : T(vm, r) {}
    void ParameterValueSet(int32_t port, const void* value) override {
        sent.emplace_back(port, *static_cast<const float*>(value));
        T::ParameterValueSet(port, value);
    }
    std::vector<std::pair<int32_t, float>> sent;
};
using Keys = Recording<OX_View_Keyboard>;
using KeysV2 = Recording<OX_View_KeyboardV2>;
using Sent = std::vector<std::pair<int32_t, float>>;

struct KeyBench : Bench {
    KeyBench() : Bench(372, 132) {}
    template <class T>
    T* keyboard(OX_Rect r) {
        auto* k = add<T>(r, "K");
        bind(k, 2, vi.noteKey);
        bind(k, 3, vi.noteVel);
        bind(k, 4, vi.block260);
        vi.blocks[vi.block260].assign(16, 0);
        vm.requestTimerChainRebuild();
        k->sent.clear();
        return k;
    }
    void paint() {
        vm.context.clearSurface();
        vm.drawRegion(root->getRect());
    }
    // The engine reports these notes as sounding.
    void sounding(std::initializer_list<int32_t> notes) {
        std::vector<uint8_t>& bits = vi.blocks[vi.block260];
        bits.assign(16, 0);
        for (int32_t n : notes) bits[static_cast<size_t>(n / 8)] |= static_cast<uint8_t>(1u << (n % 8));
        tick();
    }
};

// Image keys of a V2 keyboard: white 10 x 60, black 6 x 36, background of
// five octaves and a key, over a 360 x 60 control (scale 1).
struct V2Images {
    explicit V2Images(KeyBench& b, OX_View_KeyboardV2* k, float backgroundWidth = 360) {
        k->setGraphic(box(b, "bg", backgroundWidth, 60, 0xf0f0f0ff), OX_View_KeyboardV2::kKeyboardBackground);
        k->setGraphic(box(b, "wp", 10, 60, 0x4060c0ff), OX_View_KeyboardV2::kKeyWhite);
        for (int32_t pc = 0; pc < 12; ++pc) {
            const bool white = OX_KeyboardPoll::isWhite(pc);
            k->setGraphic(box(b, white ? "wkey" : "bkey", white ? 10 : 6, white ? 60 : 36,
                              white ? 0x4060c0ffu : 0x203060ffu),
                          OX_View_KeyboardV2::kKeyWhite + 1 + pc);
        }
        k->boundsChanged();
    }
};

}  // namespace

TEST(Keyboard, LayoutOfSixtyOneKeys) {
    KeyBench b;
    auto* k = b.keyboard<Keys>({0, 0, 720, 108});
    EXPECT_EQ(k->getNumWhiteKeys(), 36);
    EXPECT_EQ(k->getNumBlackKeys(), 25);
    EXPECT_FLOAT_EQ(k->getWhiteKeyWidth(), 20);
    EXPECT_FLOAT_EQ(k->getBlackKeyHeight(), 70);
}

TEST(Keyboard, NoteAndVelocityUnderThePoint) {
    KeyBench b;
    auto* k = b.keyboard<Keys>({0, 0, 720, 108});
    struct Case {
        float x, y;
        int32_t note, velocity;
    } cases[] = {
        {5, 0, 36, 127},          // the very top: 128, kept to 127
        {5, 108, 36, 1},          // the lower end of a white key
        {5, 107.9f, 36, 2},
        {15, 10, 37, 110},        // C sharp, over the black key's height
        {30, 10, 38, 117},        // between C sharp and D sharp: D
        {40, 10, 39, 110},        // D sharp, velocity over the black key's height
        {40, 80, 40, 34},         // below the black keys: the white key
        {140 * 2 + 5, 90, 60, 23},
        {715, 50, 96, 70},        // the top C has no black key beside it
    };
    for (const Case& c : cases) {
        int32_t note = -1, velocity = -1;
        ASSERT_TRUE(k->noteAt(vec2{c.x, c.y}, &note, &velocity)) << c.x;
        EXPECT_EQ(note, c.note) << c.x << "," << c.y;
        EXPECT_EQ(velocity, c.velocity) << c.x << "," << c.y;
    }
}

TEST(Keyboard, ASecondKeyReleasesTheFirst) {
    KeyBench b;
    auto* k = b.keyboard<Keys>({0, 0, 720, 108});
    b.press(5, 54);
    b.release(5, 54);
    EXPECT_EQ(k->sent, (Sent{{2, 36}, {3, 65}}));
    k->sent.clear();
    b.press(55, 54);  // E
    EXPECT_EQ(k->sent, (Sent{{2, 36}, {3, 0}, {2, 40}, {3, 65}}));
    EXPECT_EQ(b.value(b.vi.noteKey), 40);
    EXPECT_EQ(b.value(b.vi.noteVel), 65);

    // A sounding key is released by a click, and nothing else is sent.
    b.sounding({40});
    k->sent.clear();
    b.press(55, 54);
    EXPECT_EQ(k->sent, (Sent{{2, 40}, {3, 0}}));
    // The note ports carry events: undo has nothing to send back.
    EXPECT_TRUE(b.undoNames().empty());
}

TEST(Keyboard, ZeroWidthPlaysNothing) {
    KeyBench b;
    auto* k = b.keyboard<Keys>({10, 10, 0, 108});
    int32_t note = 0, velocity = 0;
    EXPECT_FALSE(k->noteAt(vec2{10, 50}, &note, &velocity));
    const vec2 at{10, 50};
    k->mouseDown(&at, 0);
    EXPECT_TRUE(k->sent.empty());
}

TEST(Keyboard, PollsTheSoundingNotes) {
    KeyBench b;
    auto* k = b.keyboard<Keys>({0, 0, 720, 108});
    b.sounding({36, 61, 127});
    EXPECT_TRUE(OX_KeyboardPoll::isSet(k->getPressedNotes(), 61));
    EXPECT_TRUE(OX_KeyboardPoll::isSet(k->getPressedNotes(), 127));
    EXPECT_FALSE(OX_KeyboardPoll::isSet(k->getPressedNotes(), 60));
    // A block shorter than the 16-byte bitmap is never read.
    KeyBench s;
    auto* shortKeys = s.add<Keys>({0, 0, 720, 108});
    s.bind(shortKeys, 4, s.vi.block8);
    s.vi.blocks[s.vi.block8].assign(8, 0xff);
    s.vm.requestTimerChainRebuild();
    s.tick();
    EXPECT_FALSE(OX_KeyboardPoll::isSet(shortKeys->getPressedNotes(), 0));
}

TEST(Keyboard, Golden) {
    KeyBench b;
    auto* k = b.keyboard<Keys>({6, 6, 360, 60});
    k->setColour(b.vm.findColour("white"), 0);
    k->setColour(b.vm.findColour("black"), 1);
    // Pressed keys: a translucent box at the key's own size.
    for (int32_t pc = 0; pc < 12; ++pc) {
        const bool white = OX_KeyboardPoll::isWhite(pc);
        k->setGraphic(box(b, "p", white ? 10 : 5, white ? 58 : 38, white ? 0x3080ff80u : 0xff8000ffu),
                      OX_View_Keyboard::kKeyTop + 1 + pc);
    }
    b.sounding({36, 49, 64, 66});
    const float marked = 43;
    k->setParameterValue(0, &marked);
    EXPECT_TRUE(b.golden("keyboard.png"));
}

TEST(KeyboardV2, ScalePatterns) {
    Quiet quiet;
    struct Case {
        const char* pattern;
        int32_t root;
        int32_t mask;
        const char* logged;
    } cases[] = {
        {"W-W-H-W-W-W-H", 2, 2774, nullptr},  // Major on D
        {"W-W-H-W-W-W-H", 0, 0xAB5, nullptr},
        {"H-H-H-H-H-H-H-H-H-H-H-H", 5, 0xFFF, nullptr},
        {"W-H-W-W-H-3H-H", 9, 0b101110110101 << 9 % 12, nullptr},
        {"W-W-W-W-W-W-W", 0, 0x555, "current > 12"},  // the seventh step would pass the octave
        {"W-W", 0, 0x15, "ALERT! NotesSet[ 12 ] != 1"},
    };
    // Harmonic minor on A: A B C D E F G#.
    cases[3].mask = (1 << 9) | (1 << 11) | (1 << 0) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 8);
    for (const Case& c : cases) {
        EXPECT_EQ(OX_View_KeyboardV2::scaleMask(c.pattern, c.root), c.mask) << c.pattern << " root " << c.root;
        const std::string log = Quiet::take();
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.pattern;
        else
            EXPECT_EQ(log.find("NotesSet"), std::string::npos) << c.pattern;
    }
    for (const auto& s : OX_View_KeyboardV2::kScales)
        EXPECT_EQ(OX_View_KeyboardV2::scaleMask(s.pattern, 0) & 1, 1) << s.name;
}

TEST(KeyboardV2, PressesAndGlides) {
    KeyBench b;
    auto* k = b.keyboard<KeysV2>({0, 0, 360, 60});
    V2Images images(b, k);
    ASSERT_EQ(k->getNumImageKeys(), 61);
    ASSERT_FLOAT_EQ(k->getWhiteKeyWidth(), 10);
    const float bottom = 59.9f;  // velocity 126 on a white key
    b.press(5, 30);              // C 36 at 63
    EXPECT_EQ(k->sent, (Sent{{2, 36}, {3, 63}}));
    k->sent.clear();
    b.drag(25, 30);  // glide to E: the C is released first (mode 0)
    EXPECT_EQ(k->sent, (Sent{{2, 36}, {3, 0}, {2, 40}, {3, 63}}));
    k->sent.clear();
    b.drag(400, 30);  // outside horizontally: nothing
    EXPECT_TRUE(k->sent.empty());
    b.release(25, 30);  // "NoteOffOnMouseUp": the E is released
    EXPECT_EQ(k->sent, (Sent{{2, 40}, {3, 0}}));

    // Clicking the note it played while it sounds releases it; another
    // sounding note is left alone.
    k->sent.clear();
    b.press(5, bottom);
    b.sounding({36, 38});
    k->sent.clear();
    const vec2 onC{5, 30}, onD{15, 50};
    k->mouseDown(&onD, 0);
    EXPECT_TRUE(k->sent.empty());
    k->mouseDown(&onC, 0);
    EXPECT_EQ(k->sent, (Sent{{2, 36}, {3, 0}}));
    EXPECT_TRUE(b.undoNames().empty()) << "note ports take no undo";
}

TEST(KeyboardV2, ParameterModeAndControlMode) {
    KeyBench b;
    auto* k = b.keyboard<KeysV2>({0, 0, 360, 60});
    V2Images images(b, k);
    b.bind(k, OX_View_KeyboardV2::kParameterMode, b.vi.playMode);
    b.vi.values[static_cast<size_t>(b.vi.playMode)] = 1;
    k->setProperty("controlMode", 0, "0");
    const vec2 c{5, 60}, d{15, 60};
    k->mouseDown(&c, 0);
    k->mouseUp(&c);
    k->mouseDown(&d, 0);
    // Mode 1: the previous note stays, and the same velocity moves by one
    // so the engine sees a change; controlMode 0 sends no note-off.
    EXPECT_EQ(k->sent, (Sent{{2, 36}, {3, 127}, {2, 38}, {3, 126}}));
}

TEST(KeyboardV2, QuantiserTogglesAndScaleMenu) {
    Quiet quiet;
    KeyBench b;
    auto* k = b.keyboard<KeysV2>({0, 0, 360, 60});
    b.bind(k, OX_View_KeyboardV2::kQuantizeBits, b.vi.quantize);
    ASSERT_TRUE(k->isQuantizeEnabled());
    V2Images images(b, k);
    b.paint();  // places the toggles
    const OX_Rect& d = k->getQuantizeRect(2);
    EXPECT_FLOAT_EQ(d.x, 10);
    EXPECT_FLOAT_EQ(d.y, 50);
    k->sent.clear();
    b.press(d.x + 5, d.y + 5);
    EXPECT_EQ(k->getQuantizeBits(), 0xFF5 ^ 4);
    EXPECT_EQ(b.value(b.vi.quantize), 0xFF5 ^ 4);
    EXPECT_EQ(b.undoNames(), std::vector<std::string>{"Change Parameter"});

    // A context click on the D toggle opens the scales; "Major" roots there.
    b.menus.choose("Major");
    b.press(d.x + 5, d.y + 5, 2);
    EXPECT_EQ(k->getQuantizeBits(), 2774);
    EXPECT_EQ(b.value(b.vi.quantize), 2774);
    EXPECT_NE(Quiet::take().find("Setting key 2 to Major - W-W-H-W-W-W-H"), std::string::npos);
    EXPECT_EQ(b.menus.lastMenuText().find("Chromatic\nMinor\nMelodic Minor\n"), 0u) << b.menus.lastMenuText();
    b.menus.choose("Clear");
    b.press(d.x + 5, d.y + 5, 2);
    EXPECT_EQ(b.value(b.vi.quantize), 0);
    // A context click on a key plays it.
    k->sent.clear();
    b.press(5, 20, 2);
    EXPECT_EQ(k->sent, (Sent{{2, 36}, {3, 42}}));
}

TEST(KeyboardV2, LayoutsWithoutUsableImages) {
    {
        // No images: the computed keyboard's keys, so clicks still play.
        KeyBench b;
        auto* k = b.keyboard<KeysV2>({0, 0, 720, 108});
        EXPECT_FLOAT_EQ(k->getWhiteKeyWidth(), 20);
        EXPECT_EQ(k->getNumImageKeys(), 61);
        EXPECT_EQ(k->noteAt(vec2{715, 100}), 96);
        EXPECT_EQ(k->noteAt(vec2{15, 10}), 37);
    }
    {
        // An image of 14 octaves reaches past note 127: those keys play nothing.
        KeyBench b;
        auto* k = b.keyboard<KeysV2>({0, 0, 360, 60});
        V2Images images(b, k, 10 * 7 * 14 + 10);
        EXPECT_EQ(k->getNumImageKeys(), 12 * 14 + 1);
        EXPECT_EQ(k->noteAt(vec2{70 * 7 + 45, 50}), 127);
        EXPECT_EQ(k->noteAt(vec2{70 * 7 + 55, 50}), -1);
        const vec2 far{70 * 8 + 5, 50};
        k->mouseDown(&far, 0);
        EXPECT_TRUE(k->sent.empty());
        b.sounding({127});
        b.paint();  // draws without reading past the bitmap
    }
    {
        // Velocities of notes outside 0..127 have no cell.
        KeyBench b;
        auto* k = b.keyboard<KeysV2>({0, 0, 360, 60});
        const float key = 300, vel = 100;
        k->setParameterValue(OX_View_KeyboardV2::kKeyMeter, &key);
        k->setParameterValue(OX_View_KeyboardV2::kVelMeter, &vel);
        EXPECT_FLOAT_EQ(k->getNoteVelocity(127), 0);
    }
}

TEST(KeyboardV2, ScriptLinesAndEditMenu) {
    KeyBench b;
    auto* k = b.keyboard<KeysV2>({0, 0, 360, 60});
    k->setProperty("RelHeightSeparation", 0, "1.0");
    EXPECT_FLOAT_EQ(k->getBlackKeyHeight(), 39);  // 0.65 of 60
    std::string text = b.writePanel();
    EXPECT_NE(text.find("name='cs_pos_norm' id='0' value='0.130000'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='controlMode' id='0' value='1'"), std::string::npos);
    EXPECT_EQ(text.find("RelHeightSeparation"), std::string::npos);
    k->setProperty("RelHeightSeparation", 0, "0.5");
    EXPECT_FLOAT_EQ(k->getBlackKeyHeight(), 30);
    EXPECT_NE(b.writePanel().find("name='RelHeightSeparation' id='0' value='0.500000'"), std::string::npos);

    Quiet quiet;
    k->setEditMode(true);
    const vec2 at{20, 20};
    b.menus.choose("NoteOffOnMouseUp");
    k->performEditMenu(&at, true);
    EXPECT_EQ(k->getControlMode(), 0);
    EXPECT_NE(Quiet::take().find("controlMode = 0"), std::string::npos);
}

TEST(KeyboardV2, Golden) {
    KeyBench b;
    b.root->setColour(b.vm.findColour("grey40"), 0);
    auto* k = b.keyboard<KeysV2>({6, 6, 360, 60});
    b.bind(k, OX_View_KeyboardV2::kQuantizeBits, b.vi.quantize);
    V2Images images(b, k);
    k->setProperty("velocityEffectOnAlpha", 0, "0.5");
    b.sounding({37, 48, 52, 55, 96});
    EXPECT_TRUE(b.golden("keyboard_v2.png"));
}

}  // namespace view_keyboard_test
