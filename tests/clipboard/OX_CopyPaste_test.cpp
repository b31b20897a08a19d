/*
 * Checks the copy and paste sessions that a view manager hands out. What is written through a Copy
 * handle stays in the session's own clipboard and reaches the manager's clipboard in one step,
 * when the last handle on that session is released. A session with nothing written publishes
 * nothing. The inner blocks matter for this reason: the closing brace is the release under test,
 * so the checks before and after it see different contents.
 */
#include <gtest/gtest.h>

#include "OX_View/OX_ViewMan.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"

using namespace OX_Clipboard;

namespace {

Item textItem(const std::string& text) {
    Item item;
    item.addText(text, Text);
    return item;
}

class CopyPaste : public ::testing::Test {};

}  // namespace

TEST_F(CopyPaste, ACopyPublishesOnlyWhatWasWritten) {
    OX_ViewMan vm;
    vm.getClipboard().addItem(textItem("before"));
    const uint64_t before = vm.getClipboard().changeCount();
    { OX::Copy copy = vm.beginCopy(); }
    EXPECT_EQ(vm.getClipboard().changeCount(), before);
    EXPECT_EQ(vm.getClipboard().getText(Text), "before");

    {
        OX::Copy copy = vm.beginCopy();
        copy.clipboard().addItem(textItem("one"));
        copy.clipboard().addItem(textItem("two"));
        EXPECT_EQ(vm.getClipboard().getText(Text), "before");  // nothing until released
    }
    EXPECT_EQ(vm.getClipboard().items().size(), 2u);  // replaced, not extended
    // One direct addItem and one publication make 2: the session's two items count as a single
    // change.
    EXPECT_EQ(vm.getClipboard().changeCount(), 2u);
    EXPECT_EQ(vm.getClipboard().getText(Text), "one");

    // Handles taken while a session lives share it: one publication at the end.
    {
        OX::Copy outer = vm.beginCopy();
        outer.clipboard().addItem(textItem("outer"));
        {
            OX::Copy inner = vm.beginCopy();
            EXPECT_EQ(inner.session(), outer.session());
            inner.clipboard().addItem(textItem("inner"));
        }
        EXPECT_EQ(vm.getClipboard().getText(Text), "one");
    }
    EXPECT_EQ(vm.getClipboard().items().size(), 2u);
    EXPECT_EQ(vm.getClipboard().getText(Text), "outer");
    {
        OX::Paste paste = vm.beginPaste();
        EXPECT_EQ(&paste.clipboard(), &vm.getClipboard());
    }
}
