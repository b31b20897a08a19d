/*
 * Checks the behaviour that shapes inherit from OX_Shape: creation by type name, parameter access,
 * colour slots, script writing, change messages and transparency. Most tests go through TestShape,
 * a small subclass whose descriptors point straight at its own fields, so an edit made through the
 * base class can be read back from the field. The view manager supplies colours by name and holds
 * the status records that edits fill in. Since the parameter cache is shared between shapes, the
 * tests alternate between instances and even reuse an address.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/LogCapture.h"
#include "OX_View/graphics/OX_Shape.h"

namespace {

// A shape with two colour slots and one parameter of each kind; it fills its
// bounds with colour 0 (or the override) under the transparency rule.
class TestShape : public OX_Shape {
public:
    // The prefix goes in front of every parameter name, so two instances of the same class can be
    // told apart by the names they answer with.
    TestShape(OX_ViewMan* vm, const char* prefix) : OX_Shape(vm, 0), prefix(prefix) {}

    float radius = 2.0f;
    int32_t count = 1;
    char label[8] = "x";
    uint8_t flag = 0;
    std::string prefix;

    // Each descriptor holds the address of a field of this instance, so descriptors kept from one
    // shape must not be used for another or after the shape is gone. The caller's array needs room
    // for the four entries written here.
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override {
        out[0] = {OX_PropertyDescriptor::kFloat, "", nullptr, &radius, 0, 10, 2, 0.5f};
        out[1] = {OX_PropertyDescriptor::kInteger, "", nullptr, &count, 0, 5, 1, 1.7f};
        out[2] = {OX_PropertyDescriptor::kString, "", nullptr, label, 0, sizeof label, 0, 0};
        out[3] = {OX_PropertyDescriptor::kBoolean, "", nullptr, &flag, 0, 1, 0, 1};
        const char* names[] = {"Radius", "Line Width", "Label", "On"};
        for (int i = 0; i < 4; ++i) std::snprintf(out[i].name, sizeof out[i].name, "%s%s", prefix.c_str(), names[i]);
        return 4;
    }
    const char* getTypeName() override { return "test shape"; }
    int32_t colourCount() override { return 2; }
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour*, float, float,
                   float alpha) override {
        // At alpha 0 the function returns before setColour, which leaves the context's current
        // colour as it was; TransparencyRule relies on that.
        Paints paints(context, alpha);
        if (!paints.visible()) return;
        // An override wins over slot 0. If both are null there is nothing to paint with, and the
        // shape draws nothing.
        OX_Colour* c = paints.use(colour0 ? colour0 : colours[0]);
        if (!c) return;
        context->setColour(c);
        context->fillRect(bounds);
    }
};

}  // namespace

TEST(OX_Shape, FactoryBuildsEveryWrittenType) {
    OX_ViewMan vm;
    // Every type a shape writes comes back, "hexarect", "Cell Shape" and
    // "colour swatch" included; display names are no types.
    for (const char* type : {"circ", "rotate tri", "rounded rect", "captioned rect", "star shape", "tick ring",
                             "miter test", "ring test", "hexarect", "Cell Shape", "colour swatch"}) {
        // The caller owns the created shape. It is declared after the manager and so is destroyed
        // before it.
        std::unique_ptr<OX_Shape> shape(OX_Shape::createFromType(type, &vm, 0));
        ASSERT_NE(shape, nullptr) << type;
        EXPECT_STREQ(shape->getTypeName(), type);
        EXPECT_EQ(shape->getGraphicKind(), OX_Graphic::kKindShape);
    }
    // The lookup is case-sensitive: "rounded rect" is a type but "Rounded Rect" is not. "png" and
    // "stack" are refused here as well, although a stack is a valid graphic elsewhere.
    for (const char* type : {"Rounded Rect", "Hexarect", "", "png", "stack"})
        EXPECT_EQ(OX_Shape::createFromType(type, &vm, 0), nullptr) << type;
    EXPECT_EQ(OX_Shape::createFromType(nullptr, &vm, 0), nullptr);
    TestShape s(&vm, "");
    EXPECT_NE(s.getFlags() & OX_Shape::kShapeFlag, 0u);
    EXPECT_EQ(s.getGraphicKind(), OX_Graphic::kKindShape);
}

TEST(OX_Shape, ParametersThroughTheSharedCache) {
    OX_ViewMan vm;
    TestShape a(&vm, "a");
    TestShape b(&vm, "b");
    // Asked alternately, each answers with its own names.
    EXPECT_STREQ(a.parameterName(0), "aRadius");
    EXPECT_STREQ(b.parameterName(0), "bRadius");
    EXPECT_STREQ(a.parameterName(1), "aLine Width");
    EXPECT_EQ(a.parameterCount(), 4);
    // Valid indices are 0 to 3; on either side of them the answer is a fixed text, not null.
    EXPECT_STREQ(a.parameterName(4), "none");
    EXPECT_STREQ(a.parameterName(-1), "none");
    EXPECT_EQ(a.findParameter("aLine Width"), 1);
    EXPECT_EQ(a.findParameter("aline width"), -1);

    // Float: steps, limited to the range; integer: whole steps; status record 0.
    a.editParameter(0, 3);
    EXPECT_FLOAT_EQ(a.radius, 3.5f);
    EXPECT_EQ(vm.getStatusInfo(0)->getLabel(), "aRadius");
    EXPECT_EQ(vm.getStatusInfo(0)->getText(), "3.500000");
    a.editParameter(0, 100);
    EXPECT_FLOAT_EQ(a.radius, 10.0f);
    // Two steps of 1 take the count from 1 to 3; with the uncut step it would be 1 + 3.4, which
    // ends at 4.
    a.editParameter(1, 2);  // step 1.7 is cut to 1
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(vm.getStatusInfo(0)->getText(), "3");
    a.editParameter(1, -10);
    EXPECT_EQ(a.count, 0);
    a.editParameter(2, 1);  // a string is not stepped
    a.editParameter(9, 1);
    EXPECT_STREQ(a.label, "x");

    // A shape destroyed while cached is not served to a shape at its address.
    alignas(TestShape) unsigned char storage[sizeof(TestShape)];
    auto* first = new (storage) TestShape(&vm, "first");
    EXPECT_STREQ(first->parameterName(0), "firstRadius");
    // The destructor is called by hand because the storage is a local buffer. The second shape
    // then gets the same address, so a cache that compared addresses alone would still answer
    // "firstRadius".
    first->~TestShape();
    auto* second = new (storage) TestShape(&vm, "second");
    EXPECT_STREQ(second->parameterName(0), "secondRadius");
    second->~TestShape();
}

TEST(OX_Shape, ColoursScriptLinesAndChangeMessages) {
    OX_ViewMan vm;
    auto* red = new OX_Colour(&vm, "red", 0xFF0000FFu);
    vm.addColour(red);
    TestShape s(&vm, "");
    s.setName("shape");
    s.setProperty("colour", 0, "red");
    s.setProperty("colour", 2, "red");  // beyond the used slots
    EXPECT_EQ(s.getColour(0), red);
    EXPECT_EQ(s.getColour(2), nullptr);
    char name[32];
    s.colourName(1, name, sizeof name);
    EXPECT_STREQ(name, "Colour 1");
    EXPECT_FALSE(s.hasOwnColour(0));

    FILE* f = std::tmpfile();
    {
        velorin::test::StderrFile quiet;
        s.writeGraphic(f);
    }
    // Writing leaves the file position at the end, so it must go back to the start before reading.
    // The buffer is zeroed and one byte is held back, which keeps the text terminated.
    std::rewind(f);
    char buf[2048] = {};
    std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    const std::string text = buf;
    EXPECT_EQ(text.rfind("\n\nGRAPHIC name='shape' path='0' type='test shape'", 0), 0u) << text;
    EXPECT_NE(text.find("\nGR_PROPERTY graphic='shape' name='Label' id='0' value='x'"), std::string::npos);
    EXPECT_NE(text.find("\nGR_PROPERTY graphic='shape' name='colour' id='0' value='red'"), std::string::npos);
    // Slot 1 was never set, and an empty slot writes no line.
    EXPECT_EQ(text.find("id='1' value="), std::string::npos);

    // A colour change of a used slot makes the users redraw; slot 3 is not used.
    struct Listener : OX_Object {
        int changes = 0;
        intptr_t receive(OX_Object*, int32_t message, int32_t, void*) override {
            // The comparison adds 1 for a graphic change and 0 for any other message.
            changes += message == OX_Graphic::kMsgGraphicChanged;
            return 0;
        }
    } listener;
    listener.messageMask = OX_Graphic::kGraphicChangedMask;
    listener.setHost(vm.getObjectHost());
    s.setHost(vm.getObjectHost());
    // The message is handed to the shape directly. The shape finds red in slot 0 and tells the
    // listener through the host they share.
    s.receive(nullptr, OX_Shape::kMsgColourChanged, 0, red);
    EXPECT_EQ(listener.changes, 1);
    OX_Colour other(&vm, "other");
    s.setColour(3, &other);
    s.receive(nullptr, OX_Shape::kMsgColourChanged, 0, &other);
    EXPECT_EQ(listener.changes, 1);
    // A name that matches no colour empties the slot instead of keeping the old one.
    s.setProperty("colour", 0, "nothing by that name");
    EXPECT_EQ(s.getColour(0), nullptr);
    s.setHost(nullptr);
    listener.setHost(nullptr);
}

TEST(OX_Shape, TransparencyRule) {
    OX_ViewMan vm;
    auto* blue = new OX_Colour(&vm, "blue", 0x0000FFFFu);
    vm.addColour(blue);
    TestShape s(&vm, "");
    s.setColour(0, blue);
    OX_SoftwareContext c;
    c.setSurfaceSize(8, 8);
    c.setColourComponents(0x00FF00FFu);
    OX_Colour* before = c.getCurrentColour();
    s.draw(&c, OX_Rect{0, 0, 8, 8}, 0, 0, 0, 0, 0.0f);  // alpha 0: nothing, colour unchanged
    EXPECT_EQ(c.getPixels()[0].a, 0);
    EXPECT_EQ(c.getCurrentColour(), before);
    // Blue 255 at alpha 0.5 is 127.5, cut to 127. Both b and a read 127 because the surface stores
    // colour already scaled by alpha.
    s.draw(&c, OX_Rect{0, 0, 8, 8}, 0, 0, 0, 0, 0.5f);
    EXPECT_EQ(c.getPixels()[9].b, 127);
    EXPECT_EQ(c.getPixels()[9].a, 127);
    EXPECT_FLOAT_EQ(blue->alpha, 1.0f);  // the slot's colour is not changed
    EXPECT_FLOAT_EQ(c.getCurrentColour()->alpha, 1.0f);  // reset to the default
    s.drawShape(&c, OX_Rect{0, 0, 8, 8}, nullptr, nullptr, 0, 0, 1.0f);
    EXPECT_EQ(c.getCurrentColour(), blue);  // at alpha 1 the colour is used as it is
}
