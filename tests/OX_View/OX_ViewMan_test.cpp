#include <gtest/gtest.h>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/OX_PresetDisplayChange.h"
#include "ViewTestKit.h"

using viewtest::TestControl;
using viewtest::TestViewMan;
using viewtest::makeRoot;

TEST(OX_ViewMan, InstanceIdsCountUpFromZero) {
    OX_ViewMan vm;
    EXPECT_EQ(vm.nextInstanceId(), 0);
    EXPECT_EQ(vm.nextInstanceId(), 1);
    ASSERT_NE(vm.getObjectHost(), nullptr);
    EXPECT_STREQ(vm.getObjectHost()->getName(), "ViewHost");
    EXPECT_TRUE(vm.getObjectHost()->contains(&vm));
}

TEST(OX_ViewMan, ColourListOwnsAndFindsColoursAndElements) {
    OX_ViewMan vm;
    EXPECT_EQ(vm.findColour(nullptr), nullptr);
    EXPECT_EQ(vm.findColour("a"), nullptr);
    auto* a = new OX_Colour(&vm, "a");
    auto* g = new OX_Colour(&vm, "g");
    auto* e = new OX_Colour(&vm, "e", 0xffffffffu);
    e->setElement(true);
    g->addChild(e);
    vm.addColour(a);
    vm.addColour(g);
    EXPECT_EQ(vm.findColour(nullptr), a);
    EXPECT_EQ(vm.findColour("g"), g);
    EXPECT_EQ(vm.findColour("e"), e);  // gradient elements are searched too
    EXPECT_EQ(vm.findColour("x"), nullptr);
    EXPECT_TRUE(vm.getObjectHost()->contains(e));
    // Every colour of the list is registered with its colour bit.
    int colours = 0;
    for (int32_t i = 0; i < vm.getObjectHost()->getCount(); ++i)
        if (vm.getObjectHost()->entryAt(i).mask & OX_GuiObject::kColourFlag) ++colours;
    EXPECT_EQ(colours, 3);
}

// Message 71 is a preset list's "what I show changed" and, from anything
// else, a request to refresh every control from the engine. A list's change
// reaches the controls and asks for no refresh (nor the repaint of the whole
// editor that follows one).
TEST(OX_ViewMan, APresetListsDisplayChangeReachesTheControlsWithoutAFullRefresh) {
    struct Listening : TestControl {
        using TestControl::TestControl;
        std::vector<std::pair<int32_t, std::string>> heard;
        intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
            if (message == OX_ViewMessage::kPresetDisplayChanged)
                heard.emplace_back(argument, data ? static_cast<const char*>(data) : "");
            return TestControl::receive(sender, message, argument, data);
        }
    };
    TestViewMan vm(nullptr, 100, 100);
    TestControl* root = makeRoot(vm, 100, 100);
    auto* listener = new Listening(&vm, OX_Rect{0, 0, 10, 10});
    root->addSubControl(listener, OX_ViewControl::kAllLayers, false);
    broadcastPresetDisplayChange(vm, "Presets");
    EXPECT_EQ(listener->heard, (std::vector<std::pair<int32_t, std::string>>{{0, "Presets"}}));
    EXPECT_FALSE(vm.isFullRefreshRequested());
    root->send(0, OX_ViewMessage::kRefreshAll, 0, nullptr);
    EXPECT_TRUE(vm.isFullRefreshRequested()) << "from elsewhere the number still asks for a full refresh";
}
