// The dialog layout with fixed measures: shares of free room by weight,
// stretching, alignment, Fixed containers, dialog size and centring.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "OX_DialogTestKit.h"
#include "OX_View/OX_DialogLayout.h"

using namespace OX_Dialog;
using dialogtest::FixedDelegate;
using dialogtest::Log;

namespace {

// Lays out parsed dialogs with a delegate of fixed measures, so the expected rectangles can be
// worked out by hand. lay parses a document, lets layoutDialog write the rectangles into the
// description itself and returns it for reading by child index. In these cases a button measures
// 40 x 20, a text input 30 x 20 and a label 10 per character at a height of 10. The delegate also
// holds the host rectangle and the default paddings, which a test sets before it calls lay.
struct Laid {
    DialogDescription dialog;
    const ControlDescription& child(size_t i) const { return dialog.root.children.at(i); }
};

Laid lay(FixedDelegate& delegate, const std::string& document) {
    // Neither parameters nor a translator are passed, so the document alone decides what is laid
    // out.
    Laid laid{parseDialogDescription(nlohmann::json::parse(document), "Test", {}, {})};
    layoutDialog(laid.dialog, delegate);
    return laid;
}

// The size text is pasted in between two commas, so it needs at least one key with its value and
// no comma at its ends. An empty string would leave two commas in a row, which JSON refuses. Other
// top-level keys such as Text can be passed the same way.
std::string row(const std::string& stack, const std::string& controls, const std::string& size) {
    return R"({"Type": "Dialog", )" + size + R"(, "Controls": {"Type": ")" + stack + R"(", "Controls": [)" +
           controls + "]}}";
}

}  // namespace

TEST(DialogLayout, FreeRoomIsSharedByWeightWithTheRestHandedOut) {
    // In the weight 0 row 200 - 70 = 130 is free and half of it goes before the first child, hence
    // x 65. At a width of 50 the measured 70 exceeds the room by 20, so the input shrinks from 30
    // to 10 and the button keeps its 40.
    struct Case {
        const char* controls;
        float width;                   // the dialog's
        std::vector<float> expectedX;  // of each child
        std::vector<float> expectedW;
    } cases[] = {
        // 30 + 30 measured, 100 free: +25 and +75.
        {R"({"Type": "TextInput", "Tag": "a", "HWeight": 1}, {"Type": "TextInput", "Tag": "b", "HWeight": 3})", 160,
         {0, 55}, {55, 105}},
        // 90 measured, 100 free over three: unit 33, rest 1 to the first.
        {R"({"Type": "TextInput", "Tag": "a"}, {"Type": "TextInput", "Tag": "b"}, {"Type": "TextInput", "Tag": "c"})",
         190, {0, 64, 127}, {64, 63, 63}},
        // A text input beside a button takes all free width.
        {R"({"Type": "TextInput", "Tag": "a"}, {"Type": "Button", "Text": "OK"})", 200, {0, 160}, {160, 40}},
        // Weight 0 keeps the measured width; nothing stretches, the row is centred.
        {R"({"Type": "TextInput", "Tag": "a", "HWeight": 0}, {"Type": "Button", "Text": "OK"})", 200, {65, 95},
         {30, 40}},
        // Too little room: the stretching child shrinks by the shortfall.
        {R"({"Type": "TextInput", "Tag": "a"}, {"Type": "Button", "Text": "OK"})", 50, {0, 10}, {10, 40}},
        // A spacer pushes the second button to the right edge.
        {R"({"Type": "Button", "Text": "A"}, {"Type": "Spacer"}, {"Type": "Button", "Text": "B"})", 200,
         {0, 40, 160}, {40, 120, 40}},
    };
    for (const Case& c : cases) {
        FixedDelegate delegate;
        // The cast matters: std::to_string of a float would write 160.000000, which the parser
        // does not take as an integer, and the dialog would lose its width.
        const std::string size = R"("Width": )" + std::to_string(static_cast<int>(c.width)) + R"(, "Height": 40)";
        const Laid laid = lay(delegate, row("HStack", c.controls, size));
        // Stops before the loop, where a missing child would make at() throw.
        ASSERT_EQ(laid.dialog.root.children.size(), c.expectedX.size()) << c.controls;
        for (size_t i = 0; i < c.expectedX.size(); ++i) {
            EXPECT_EQ(laid.child(i).rect.x, c.expectedX[i]) << c.controls << " child " << i;
            EXPECT_EQ(laid.child(i).rect.w, c.expectedW[i]) << c.controls << " child " << i;
        }
    }
    // Nothing stretches: Trailing sits flush right, Leading and None left.
    for (const auto& [align, x] : {std::pair{"None", 0.0f}, {"Leading", 0.0f}, {"Trailing", 160.0f}}) {
        FixedDelegate delegate;
        const std::string document = R"({"Type": "Dialog", "Width": 200, "Height": 40, "Controls": {"Type": "HStack",
            "HAlign": ")" + std::string(align) + R"(", "Controls": [{"Type": "Button", "Text": "A"}]}})";
        // An explicit None puts the button at the left, which differs from leaving HAlign out: the
        // weight 0 row above has no HAlign and is centred.
        EXPECT_EQ(lay(delegate, document).child(0).rect.x, x) << align;
    }
}

TEST(DialogLayout, CrossAxisAlignmentAndStretch) {
    FixedDelegate delegate;
    // Neither stretches vertically: the HStack's VAlign places both.
    const Laid laid = lay(delegate, R"({"Type": "Dialog", "Width": 200, "Height": 60, "Controls": {
        "Type": "HStack", "VAlign": "Trailing", "Controls": [{"Type": "TextInput", "Tag": "a"},
                                                            {"Type": "Button", "Text": "OK"}]}})");
    // Both children are 20 high in a row of 60, so the bottom position is 60 - 20 = 40.
    EXPECT_EQ(laid.child(0).rect.y, 40.0f);
    EXPECT_EQ(laid.child(1).rect.y, 40.0f) << "Trailing is the bottom";
    EXPECT_EQ(laid.child(1).rect.h, 20.0f);

    FixedDelegate column;
    const Laid stacked = lay(column, R"({"Type": "Dialog", "Width": 100, "Height": 100, "Controls": {
        "Type": "VStack", "HAlign": "Trailing", "Controls": [{"Type": "Label", "Text": "ab"},
        {"Type": "MultilineTextInput", "Tag": "m"}, {"Type": "TextInput", "Tag": "t"}]}})");
    // Two characters make 20, and 100 - 20 gives 80. The inputs below fill the whole width, so
    // HAlign has nothing to move there.
    EXPECT_EQ(stacked.child(0).rect.x, 80.0f) << "the label keeps its width, flush right";
    EXPECT_EQ(stacked.child(1).rect.y, 10.0f);
    // The label takes 10 at the top and the text input 20 at the bottom, which leaves 100 - 10 -
    // 20 = 70.
    EXPECT_EQ(stacked.child(1).rect.h, 70.0f) << "the multi-line input takes the free height";
    EXPECT_EQ(stacked.child(1).rect.w, 100.0f);
    EXPECT_EQ(stacked.child(2).rect.y, 80.0f);
    EXPECT_EQ(stacked.child(2).rect.w, 100.0f) << "a text input stretches across a column";
}

TEST(DialogLayout, DialogSizeCentringPaddingAndContent) {
    FixedDelegate delegate;
    // The host does not start at zero, so centring has to add its origin: 10 + (500 - 400) / 2 =
    // 60 across and 20 + (300 - 240) / 2 = 50 down.
    delegate.hostRect = OX_Rect{10, 20, 500, 300};
    delegate.defaults = LayoutDefaults{};  // 2 around controls, 16 around the root
    const std::string controls = R"({"Type": "Label", "Text": "abc"},
        {"Type": "HStack", "Controls": [{"Type": "Button", "Text": "A"}, {"Type": "Button", "Text": "B"}]})";
    const Laid share = lay(delegate, row("VStack", controls, R"("Text": "T")"));
    EXPECT_EQ(share.dialog.rect.w, 400.0f) << "80 % of the host";
    EXPECT_EQ(share.dialog.rect.h, 240.0f);
    EXPECT_EQ(share.dialog.rect.x, 60.0f) << "centred in the host";
    EXPECT_EQ(share.dialog.rect.y, 50.0f);
    EXPECT_EQ(share.dialog.root.padding, (Padding{16, 16, 16, 16}));
    // The root's padding leaves 400 - 32 = 368, and the label with its own padding needs 30 + 4 =
    // 34. Half the difference is 167, so the content starts at 16 + 2 + 167 = 185. The dialog's x
    // of 60 is not part of it, as children are placed relative to the dialog.
    EXPECT_EQ(contentRect(share.child(0)).x, 16 + 2 + std::round((368 - 34) * 0.5f))
        << "the label's content sits inside its own padding";

    FixedDelegate widthOnly;
    widthOnly.hostRect = OX_Rect{0, 0, 500, 300};
    // One given size is enough to turn off the 80 % share for the other, which would have been 240
    // here.
    const Laid w = lay(widthOnly, row("VStack", controls, R"("Width": 300)"));
    EXPECT_EQ(w.dialog.rect.w, 300.0f);
    EXPECT_EQ(w.dialog.rect.h, 30.0f) << "as high as the root measured: label 10 + buttons 20";

    Log log;
    FixedDelegate noStack;
    noStack.hostRect = OX_Rect{0, 0, 100, 100};
    const Laid bad = lay(noStack, R"({"Type": "Dialog", "Width": 40, "Controls": {"Type": "Label", "Text": "x"}})");
    EXPECT_TRUE(log.has("ERROR(dialog): dialog needs exactly one root element of type VStack or HStack"));
    // The error does not stop the placement: the given width is kept and centred, (100 - 40) / 2 =
    // 30, while the height comes out as 0.
    EXPECT_EQ(bad.dialog.rect.w, 40.0f);
    EXPECT_EQ(bad.dialog.rect.h, 0.0f);
    EXPECT_EQ(bad.dialog.rect.x, 30.0f);
}

TEST(DialogLayout, FixedContainersNestingAndOverflowMessages) {
    Log log;
    FixedDelegate delegate;
    const Laid laid = lay(delegate, R"({"Type": "Dialog", "Width": 100, "Height": 100, "Controls": {
        "Type": "VStack", "HAlign": "Leading", "VAlign": "Leading", "Controls": [
          {"Type": "Fixed", "Width": 60, "Height": 30, "Padding": 7, "Controls": [
            {"Type": "Label", "Text": "f", "PosX": 10, "PosY": 5, "Width": 20, "Height": 10},
            {"Type": "Label", "Text": "g", "PosX": 1}]},
          {"Type": "VStack", "Controls": [{"Type": "Label", "Text": "in"}]},
          {"Type": "Label", "Text": "much too wide"}]}})");
    const ControlDescription& fixed = laid.child(0);
    // PosX and PosY count from the edge of the container's rectangle, so 10 is added without the 7
    // of the padding.
    EXPECT_EQ(fixed.children.at(0).rect.x, fixed.rect.x + 10) << "the container's padding plays no part";
    EXPECT_EQ(fixed.children.at(0).rect.y, fixed.rect.y + 5);
    EXPECT_EQ(fixed.children.at(0).rect.w, 20.0f);
    EXPECT_TRUE(log.has("ERROR: control Label:'g' in container Fixed required PosX, PosY, Width and Height."));
    EXPECT_TRUE(log.has("ERROR(dialog): VStack inside of another VStack is not allowed. Layout will fail."));
    EXPECT_TRUE(log.has("ERROR(dialog): control with Label:'much too wide' doesn't fit in rect"));
    // Thirteen characters at 10 each need 130 in a dialog 100 wide; the label is reported but not
    // cut.
    EXPECT_EQ(laid.child(2).rect.w, 130.0f) << "it keeps its size and overlaps";

    FixedDelegate rows;
    Log rowLog;
    // The returned description is ignored, since this case is about the messages alone.
    lay(rows, R"({"Type": "Dialog", "Width": 100, "Height": 40, "Controls": {"Type": "HStack", "Controls": [
        {"Type": "HStack", "Controls": [{"Type": "Button", "Text": "x"}]}, {"Type": "Fixed", "Width": 5}]}})");
    EXPECT_TRUE(rowLog.has("ERROR(dialog): HStack inside of another HStack is not allowed. Layout will fail."));
    EXPECT_TRUE(rowLog.has("ERROR[OX_Dialog_Layoue]: Fixed requires width and height."));
}
