// Keyboard value control of the control base: typed numbers, steps, resets,
// type-to-select on a value label list, parameter references, copy and paste
// of values, and the one undo step a run of keys makes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "InitTestKit.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OrvexFrame/object/OX_ValueLabelList.h"
#include "clipboard/OX_CopyPaste.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_control_keys_test {

using namespace viewtest;
using viewtest::Quiet;

namespace {

constexpr int32_t kBackspace = 8, kReturn = 13, kEscape = 27;
constexpr uint32_t kShift = 1, kOption = 4, kCommand = 8;

const int32_t kKeyKinds[] = {0, 1, 5};
const OX_PortType kKeyPorts[] = {{0, "Value", 3, kKeyKinds}};

// A value control with one port of any key-editable kind; with a list it
// shows labels.
class ValueControl : public OX_ViewControl {
public:
    ValueControl(OX_ViewMan* vm, const OX_Rect& rect) : OX_ViewControl(vm, rect) {
        initControl(0, 1, kKeyPorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "ValueControl"; }
    void* getAuxObject(bool) override { return const_cast<OX_ValueLabelList*>(list); }
    const OX_ValueLabelList* list = nullptr;
};

// The view manager is made at the first control, after the parameters: the
// bridge builds its module tables then.
struct Editor {
    TestViewInterface vi;
    std::unique_ptr<TestViewMan> viewMan;
    TestControl* root = nullptr;

    TestViewMan& vm() {
        if (!viewMan) viewMan = std::make_unique<TestViewMan>(&vi);
        return *viewMan;
    }
    ValueControl* add(int32_t parameter, float x = 0) {
        if (!root) root = makeRoot(vm());
        auto* c = new ValueControl(&vm(), OX_Rect{x, 0, 20, 20});
        root->addSubControl(c, OX_ViewControl::kAllLayers, false);
        c->connectParameterPort(0, vi.getParamInfo(parameter, false));
        return c;
    }
    void set(int32_t parameter, float v) {
        vi.values[static_cast<size_t>(parameter)] = v;
        vi.extern_setParameter(parameter, &v, 0);
    }
    std::string clipboardText() {
        OX::Paste paste = vm().beginPaste();
        return paste.clipboard().getText(OX_Clipboard::Text).value_or("<none>");
    }
    void putOnClipboard(const std::string& text) {
        OX::Copy copy = vm().beginCopy();
        OX_Clipboard::Item item;
        item.addText(text, OX_Clipboard::Text);
        copy.clipboard().addItem(std::move(item));
    }
    int countGroups() {
        int n = 0;
        for (OX_UndoObject* r = vm().getUndoHistory(); r; r = r->nextRecord()) ++n;
        return n;
    }
};

int32_t keyOf(char k) { return k == '\n' ? kReturn : k == '\b' ? kBackspace : k; }

void typeKeys(OX_ViewControl* c, const std::string& keys, uint32_t modifiers = 0) {
    for (char k : keys) c->handleKeyEvent(keyOf(k), modifiers);
}

const OX_ValueLabelList* waveList() {
    static const OX_ValueLabelList* list =
        OX_ValueLabelList::registerList("", "KeyTestWaves", {{0, "Sine"}, {1, "Saw"}, {-1, "More"}, {2, "Square"}});
    return list;
}

}  // namespace

TEST(OX_ViewControlKeys, TypedNumbersStepsAndResets) {
    Quiet quiet;
    Editor e;
    const int32_t level = e.vi.addParameter(1, "Lvl", "Level", 1, -100, 100, 5);
    e.vi.param(level)->defaultValue = 7;
    const int32_t octave = e.vi.addParameter(1, "Oct", "Octave", 0, -20, 20, 0);
    ValueControl* f = e.add(level);
    ValueControl* n = e.add(octave, 30);

    struct Case {
        ValueControl* control;
        int32_t parameter;
        const char* keys;
        uint32_t modifiers;
        float start, expected;
    };
    const Case cases[] = {
        {f, level, "12-\n", 0, 5, -12},         // "-" after digits negates the text
        {f, level, "200\n", 0, 5, 100},         // clamped
        {f, level, "1,5\n", 0, 5, 1.5f},        // the comma is a point
        {f, level, "12--\n", 0, 5, 12},         // "-" twice: positive again
        {f, level, "12-+\n", 0, 5, 12},         // "+" drops the leading "-"
        {f, level, "12345678901\n", 0, 5, 100}, // ten characters kept, clamped
        {f, level, "+\n", kShift, 5, 5.01f},    // a sign alone steps: a hundredth on a float
        {f, level, "+", kOption, 5, 15},        // ten with Option, at once
        {f, level, "+\n", 0, 99.5f, 100},       // clamped at the maximum
        {f, level, "-\n", 0, -99.5f, -100},     // and at the minimum
        {f, level, "\n", 0, 5, 7},              // nothing typed: the default
        {f, level, "\b", 0, 5, 7},              // Backspace: the default
        {n, octave, "+\n", kShift, 0, 1},       // one on an integer
        {n, octave, "-", kOption, 0, -10},
        {n, octave, "7.9\n", 0, 0, 8},          // integers rounded
        {n, octave, ".\n", 0, 3, 3},            // nothing readable: no change
    };
    for (const Case& c : cases) {
        e.set(c.parameter, c.start);
        for (char k : std::string(c.keys)) EXPECT_TRUE(c.control->handleKeyEvent(keyOf(k), c.modifiers)) << c.keys;
        EXPECT_FLOAT_EQ(e.vi.values[static_cast<size_t>(c.parameter)], c.expected) << c.keys;
    }

    // The typed text shows in status record 0, at most ten characters.
    typeKeys(f, "12345678901");
    EXPECT_EQ(e.vm().getStatusInfo(0)->getLabel(), "Number");
    EXPECT_EQ(e.vm().getStatusInfo(0)->getText(), "1234567890");
    EXPECT_FALSE(f->handleKeyEvent(kEscape, 0));  // not a key of the table: typing ends
    typeKeys(f, "3\n");
    EXPECT_FLOAT_EQ(e.vi.values[level], 3);
    EXPECT_FALSE(f->handleKeyEvent(' ', 0));

    // Copy and paste of numbers.
    e.set(level, 2.5f);
    EXPECT_TRUE(f->handleKeyEvent('c', kCommand));
    EXPECT_EQ(e.clipboardText(), "2.500000");
    e.putOnClipboard("-50.5 dB");
    EXPECT_TRUE(f->handleKeyEvent('V', kCommand));
    EXPECT_FLOAT_EQ(e.vi.values[level], -50.5f);
    e.putOnClipboard("abc");
    EXPECT_FALSE(f->handleKeyEvent('v', kCommand));
    EXPECT_FLOAT_EQ(e.vi.values[level], -50.5f);
}

// A number typed as a player types it after clicking a control (without
// the keyboard-control preference): a leading sign, a decimal point, an
// exponent; Return sets it clamped, and the readout shows the value set.
// Text that reads as no number sets nothing.
TEST(OX_ViewControlKeys, NumbersTypedAsAPlayerTypesThem) {
    Quiet quiet;
    Editor e;
    const int32_t fine = e.vi.addParameter(1, "Fine", "Fine", 1, -50, 50, 0);
    e.vi.param(fine)->flags |= ParamInfo::kFlagAutomatable;
    const int32_t octave = e.vi.addParameter(1, "Oct", "Octave", 0, -20, 20, 0);
    ValueControl* f = e.add(fine);
    ValueControl* n = e.add(octave, 30);
    struct Case {
        ValueControl* control;
        int32_t parameter;
        const char* typed;
        float expected;  // from 10
    };
    const Case cases[] = {
        {f, fine, "-30", -30}, {f, fine, "-0.5", -0.5f}, {f, fine, "+7", 7},      {f, fine, "30-", -30},
        {f, fine, "1e3", 50},  {f, fine, "abc", 10},     {f, fine, "-.", 10},     {f, fine, "1e-1", 0.1f},
        {n, octave, "-2.7", -3}, {n, octave, "+", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        e.set(c.parameter, 10);
        const OX_Rect& r = *c.control->getRect();
        vec2 at{r.x + r.w / 2, r.y + r.h / 2};
        e.vm().handleMouseDown(&at, 0);
        e.vm().handleMouseUp(&at);
        for (char k : std::string(c.typed)) e.vm().handleKeyEvent(k, 0);
        e.vm().handleKeyEvent(kReturn, 0);
        EXPECT_FLOAT_EQ(e.vi.values[static_cast<size_t>(c.parameter)], c.expected);
        if (c.expected != 10) {
            EXPECT_NE(e.vm().getStatusInfo(0)->getLabel(), "Number") << "the value set shows";
        }
    }
}

TEST(OX_ViewControlKeys, TypingStaysInItsOwnEditor) {
    Quiet quiet;
    Editor a, b;
    const int32_t la = a.vi.addParameter(1, "Lvl", "Level", 1, -100, 100, 0);
    const int32_t lb = b.vi.addParameter(1, "Lvl", "Level", 1, -100, 100, 0);
    ValueControl* ca = a.add(la);
    ValueControl* cb = b.add(lb);
    typeKeys(ca, "12");
    typeKeys(cb, "3\n");
    EXPECT_FLOAT_EQ(b.vi.values[lb], 3);
    typeKeys(ca, "\n");
    EXPECT_FLOAT_EQ(a.vi.values[la], 12);
}

TEST(OX_ViewControlKeys, ARunOfKeysIsOneUndoStepClosedByAPress) {
    Quiet quiet;
    Editor e;
    const int32_t level = e.vi.addParameter(1, "Lvl", "Level", 1, -100, 100, 5);
    ValueControl* f = e.add(level);
    e.add(level, 50);

    f->handleKeyEvent('+', 0);
    f->handleKeyEvent('+', 0);
    typeKeys(f, "40\n");
    EXPECT_FLOAT_EQ(e.vi.values[level], 40);
    EXPECT_EQ(e.countGroups(), 0);
    vec2 at{60, 10};
    e.vm().handleMouseDown(&at, 0);
    e.vm().handleMouseUp(&at);
    ASSERT_EQ(e.countGroups(), 1);
    e.vm().undo();
    EXPECT_FLOAT_EQ(e.vi.values[level], 5);
}

TEST(OX_ViewControlKeys, ListsSelectByTypingAndCopyTheirLabels) {
    Quiet quiet;
    Editor e;
    const int32_t wave = e.vi.addParameter(1, "Wave", "Waveform", 0, 0, 2, 1);
    ValueControl* c = e.add(wave);
    c->list = waveList();

    // Typing only selects; Return applies.
    typeKeys(c, "sq");
    EXPECT_EQ(e.vm().getStatusInfo(0)->getLabel(), "Value");
    EXPECT_EQ(e.vm().getStatusInfo(0)->getText(), "Square");
    EXPECT_FLOAT_EQ(e.vi.values[wave], 1);
    typeKeys(c, "\n");
    EXPECT_FLOAT_EQ(e.vi.values[wave], 2);

    // An unmatched first letter shows "?!?"; a letter that breaks a match
    // starts the search again from itself.
    typeKeys(c, "x");
    EXPECT_EQ(e.vm().getStatusInfo(0)->getText(), "?!?");
    typeKeys(c, "\n");  // the typing ended: nothing to apply
    EXPECT_FALSE(c->handleKeyEvent(kReturn, 0));
    typeKeys(c, "sis");
    EXPECT_EQ(e.vm().getStatusInfo(0)->getText(), "Sine");  // "sis" fails, "s" restarts
    typeKeys(c, "a\n");
    EXPECT_FLOAT_EQ(e.vi.values[wave], 1);  // "sa": Saw

    // Steps clamp; "-" at the minimum stays.
    e.set(wave, 0);
    EXPECT_TRUE(c->handleKeyEvent('-', 0));
    EXPECT_FLOAT_EQ(e.vi.values[wave], 0);
    EXPECT_TRUE(c->handleKeyEvent('+', kOption));
    EXPECT_FLOAT_EQ(e.vi.values[wave], 2);

    // Copy gives the label; paste of an abbreviation selects the entry.
    EXPECT_TRUE(c->handleKeyEvent('c', kCommand));
    EXPECT_EQ(e.clipboardText(), "Square");
    e.putOnClipboard("sa");
    EXPECT_TRUE(c->handleKeyEvent('v', kCommand));
    EXPECT_FLOAT_EQ(e.vi.values[wave], 1);
}

TEST(OX_ViewControlKeys, ParameterReferencesCopyAndPasteByName) {
    Quiet quiet;
    Editor e;
    e.vi.addParameter(0, "Vol", "Volume", 1, 0, 1, 0);  // id 0 means none
    const int32_t target = e.vi.addParameter(1, "Tune", "Tune", 1, -1, 1, 0);
    const int32_t ref = e.vi.addParameter(1, "Ref", "Reference", 5, -1, 100, 0);
    ValueControl* c = e.add(ref);

    EXPECT_TRUE(c->handleKeyEvent('c', kCommand));
    EXPECT_EQ(e.clipboardText(), "none");
    e.set(ref, static_cast<float>(target));
    EXPECT_TRUE(c->handleKeyEvent('c', kCommand));
    EXPECT_EQ(e.clipboardText(), "Osc1:Tune");

    e.set(ref, 0);
    e.putOnClipboard("Osc1:Tune");
    EXPECT_TRUE(c->handleKeyEvent('v', kCommand));
    EXPECT_FLOAT_EQ(e.vi.values[ref], static_cast<float>(target));
    e.putOnClipboard(":Tune");  // a colon at the start names no module
    EXPECT_FALSE(c->handleKeyEvent('v', kCommand));
    EXPECT_TRUE(c->handleKeyEvent(kBackspace, 0));
    EXPECT_FLOAT_EQ(e.vi.values[ref], -1);
    EXPECT_FALSE(c->handleKeyEvent('x', 0));
}

}  // namespace view_control_keys_test
