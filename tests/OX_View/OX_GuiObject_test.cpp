/*
 * Checks the base object of the GUI, first its names, instance ids, tree searches and state bits,
 * then the writing and setting of its properties as script text. PropertyObject describes its own
 * fields through descriptors that point straight at them. The writer reads the fields through
 * these pointers and the setter changes them, so a test sets a field and looks at the text, or
 * sends text and looks at the field. writtenLines collects the written text through a temporary
 * file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/LogCapture.h"

namespace {

// A GUI object with one property of every kind.
class PropertyObject : public OX_GuiObject {
public:
    explicit PropertyObject(OX_ViewMan* vm) : OX_GuiObject(vm) {}

    float level = 1.0f;
    float fine = 0.25f;
    int32_t count = 2;
    int32_t align = 0;
    char label[8] = "abc";
    uint8_t flagOn = 1;
    uint8_t flagHalf = 0;
    // Defaults and steps that a test may change per object; the other descriptors use constants.
    float levelDefault = 1.0f;
    float levelStep = 0.01f;
    float countDefault = 2.7f;
    float flagHalfDefault = 0.5f;

    // The caller provides the array and gets the number of filled entries back. The entries point
    // into this object, so they are valid only as long as it lives.
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override {
        // Static because the descriptor keeps a pointer to the names after this call returns; the
        // empty string ends the table.
        static const OX_String32 alignNames[] = {"min", "center", "max", ""};
        int32_t n = 0;
        // The step decides the decimals written: with 0.01 the value 2.5 becomes "2.50", and with
        // the 0.005 of the next entry 0.125 becomes "0.12500".
        out[n++] = {OX_PropertyDescriptor::kFloat, "Level", nullptr, &level, 0, 10, levelDefault, levelStep};
        out[n++] = {OX_PropertyDescriptor::kFloat, "Fine", nullptr, &fine, 0, 1, 0.25f, 0.005f};
        out[n++] = {OX_PropertyDescriptor::kInteger, "Count", nullptr, &count, 0, 100, countDefault, 1};
        out[n++] = {OX_PropertyDescriptor::kInteger, "Align", alignNames, &align, 0, 2, 0, 1};
        // For a string the upper limit is the buffer size, here 8 bytes including the terminator.
        out[n++] = {OX_PropertyDescriptor::kString, "Label", nullptr, label, 0, sizeof label, 0, 0};
        out[n++] = {OX_PropertyDescriptor::kBoolean, "On", nullptr, &flagOn, 0, 1, 1.0f, 1};
        out[n++] = {OX_PropertyDescriptor::kBoolean, "Half", nullptr, &flagHalf, 0, 1, flagHalfDefault, 1};
        return n;
    }
};

std::string writtenLines(PropertyObject& o) {
    FILE* f = std::tmpfile();
    velorin::test::StderrFile quiet;  // one log line per property
    OX_View_Property::writeProperties(f, &o, "PROPERTY", "control", "Knob 3", 4);
    // A stream that was written must be repositioned before it is read, and the reading has to
    // start at the beginning.
    std::rewind(f);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

}  // namespace

TEST(OX_GuiObject, ConstructionNamesAndInstanceIds) {
    OX_ViewMan vm;
    OX_GuiObject a(&vm), b(&vm), loose(nullptr);
    // Ids count up from 0 within one view manager; an object without one gets 0.
    EXPECT_EQ(a.getInstanceId(), 0);
    EXPECT_EQ(b.getInstanceId(), 1);
    EXPECT_EQ(loose.getInstanceId(), 0);
    EXPECT_EQ(a.getFlags(), 0x100400u);
    EXPECT_TRUE(a.getStateBitA());
    EXPECT_TRUE(a.isStateBitBClear());
    EXPECT_STREQ(a.getName(), "");
    EXPECT_EQ(a.getViewMan(), &vm);

    // The default name is the type word plus the instance id, and b has id 1.
    b.makeDefaultName("Knob");
    EXPECT_STREQ(b.getName(), "Knob 1");
    b.setName(std::string(40, 'x'));
    EXPECT_EQ(std::strlen(b.getName()), 31u);
    // The cut at 31 characters applies to the finished name, so a long type word loses its end and
    // the number with it.
    b.makeDefaultName("A type word that is much too long");
    EXPECT_STREQ(b.getName(), "A type word that is much too lo");
    b.setName("");
    EXPECT_STREQ(b.getName(), "");
}

TEST(OX_GuiObject, NameSearchesArePreOrder) {
    // root -> (child1 -> grandchild), child2; root's sibling follows.
    auto* root = new OX_GuiObject(nullptr);
    auto* child1 = new OX_GuiObject(nullptr);
    auto* grandchild = new OX_GuiObject(nullptr);
    auto* child2 = new OX_GuiObject(nullptr);
    auto* after = new OX_GuiObject(nullptr);
    root->setName("root");
    child1->setName("Knob 12");
    grandchild->setName("target");
    child2->setName("target");
    after->setName("after");
    root->addChild(child1);
    child1->addChild(grandchild);
    root->addChild(child2);
    root->appendSibling(after);

    // Two objects are called "target". The grandchild wins because child1's subtree is searched
    // before child2.
    EXPECT_EQ(OX_GuiObject::findSiblingByName(root, "target"), grandchild);
    EXPECT_EQ(OX_GuiObject::findSiblingByName(root, "after"), after);
    // The search runs forward from its starting object, so child1, which comes before child2, is
    // not found.
    EXPECT_EQ(OX_GuiObject::findSiblingByName(child2, "Knob 12"), nullptr);
    EXPECT_EQ(OX_GuiObject::findSiblingByName(root, std::string(40, 'k').c_str()), nullptr);
    // The prefix "Knob" matches "Knob 12", but findByName compares the whole name.
    EXPECT_EQ(root->findByNamePrefix("Knob", 0), child1);
    EXPECT_EQ(root->findByName("Knob"), nullptr);

    // State bits: without siblings the subtree only, with them the followers too.
    root->setStateBits(false, true, false);
    EXPECT_FALSE(root->getStateBitA());
    EXPECT_FALSE(grandchild->isStateBitBClear());
    EXPECT_FALSE(child2->isStateBitBClear());
    EXPECT_TRUE(after->isStateBitBClear());
    EXPECT_FALSE(root->isStateBitBClearForward());
    root->setStateBits(true, false, true);
    EXPECT_TRUE(after->getStateBitA());
    EXPECT_TRUE(grandchild->isStateBitBClear());

    velorin::test::StderrPieces log;
    root->dumpTree();
    const std::string text = log.text();
    EXPECT_LT(text.find("root"), text.find("Knob 12"));
    EXPECT_LT(text.find("target"), text.find("after"));
    delete root;  // the list owns its children and followers
}

TEST(OX_ViewProperty, WritesOnlyValuesThatDifferFromTheirDefaults) {
    PropertyObject o(nullptr);
    // At their defaults (the integer default 2.7 truncates to 2; a boolean
    // default of 0.5 counts as false) only the string is written.
    EXPECT_EQ(writtenLines(o), "\nPROPERTY control='Knob 3' name='Label' id='4' value='abc'");

    o.level = 2.5f;
    o.fine = 0.125f;
    o.count = 7;
    o.align = 1;
    o.flagOn = 0;
    o.flagHalf = 1;
    // The label is written even when empty; unlike the numbers and booleans it is not compared
    // with a default.
    std::strcpy(o.label, "");
    EXPECT_EQ(writtenLines(o),
              "\nPROPERTY control='Knob 3' name='Level' id='4' value='2.50'"
              "\nPROPERTY control='Knob 3' name='Fine' id='4' value='0.12500'"
              "\nPROPERTY control='Knob 3' name='Count' id='4' value='7'"
              "\nPROPERTY control='Knob 3' name='Align' id='4' value='center'"
              "\nPROPERTY control='Knob 3' name='Label' id='4' value=''"
              "\nPROPERTY control='Knob 3' name='On' id='4' value='NO'"
              "\nPROPERTY control='Knob 3' name='Half' id='4' value='YES'");

    PropertyObject n(nullptr);
    n.level = std::nanf("");
    n.levelDefault = std::nanf("");  // NaN never equals its default
    n.levelStep = 0.005f;
    // The names cover 0 to 2, so 9 has no name to be written with.
    n.align = 9;  // outside the name table: written as a number
    const std::string lines = writtenLines(n);
    EXPECT_NE(lines.find("name='Level' id='4' value='nan"), std::string::npos) << lines;
    EXPECT_NE(lines.find("name='Align' id='4' value='9'"), std::string::npos) << lines;
}

TEST(OX_ViewProperty, SetsPropertiesFromScriptText) {
    PropertyObject o(nullptr);
    velorin::test::StderrPieces quiet;
    struct Case {
        const char* property;
        const char* text;
        int32_t align;
    } enumCases[] = {{"Align", "center", 1}, {"Align", "max", 2}, {"Align", "7", 0}, {"Align", "2x", 0},
                     {"Align", "1", 1}};
    for (const Case& c : enumCases) {
        // Starts from 2 so that a rejected text shows: "7" and "2x" set the value to 0 instead of
        // leaving it alone, while "1" is accepted as a number in place of a name.
        o.align = 2;
        OX_View_Property::Property_string(&o, c.property, c.text);
        EXPECT_EQ(o.align, c.align) << c.text;
    }
    // Two properties one after the other both take effect.
    OX_View_Property::Property_string(&o, "Level", "3.25");
    // The descriptor gives the range 0 to 100, but setting from text does not clamp to it, so -4
    // is stored.
    OX_View_Property::Property_string(&o, "Count", "-4");
    EXPECT_FLOAT_EQ(o.level, 3.25f);
    EXPECT_EQ(o.count, -4);
    OX_View_Property::Property_string(&o, "On", "YES");
    EXPECT_EQ(o.flagOn, 1);
    // Only the exact "YES" was seen to switch it on; the lower-case word counts as false and
    // clears the flag set just before.
    OX_View_Property::Property_string(&o, "On", "yes");
    EXPECT_EQ(o.flagOn, 0);
    // Script text longer than the buffer is cut to its capacity minus one.
    OX_View_Property::Property_string(&o, "Label", "a much longer label");
    // Seven characters, the trailing space included, plus the terminator fill the eight bytes.
    EXPECT_STREQ(o.label, "a much ");
    // Unknown names change nothing.
    OX_View_Property::Property_string(&o, "Nothing", "1");
    EXPECT_FLOAT_EQ(o.level, 3.25f);
}
