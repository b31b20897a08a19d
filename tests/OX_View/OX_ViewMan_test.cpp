#include <gtest/gtest.h>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"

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
