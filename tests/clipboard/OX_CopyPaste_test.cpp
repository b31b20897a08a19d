#include <gtest/gtest.h>

#include "OX_View/OX_CocoaSessions.h"
#include "OX_View/OX_ViewMan.h"
#include "platform/cocoa/Pasteboard.h"

using namespace OX_Clipboard;
using platform::cocoa::Pasteboard;

namespace {

// The platform's view manager as far as copy and paste go: a new session per
// call, each reaching the general pasteboard.
class PlatformViewMan : public OX_ViewMan {
public:
    OX::Copy beginCopy() override { return OX::Copy(std::make_shared<OX_Cocoa::CopySession>(this, &clipboard)); }
    OX::Paste beginPaste() override { return OX::Paste(std::make_shared<OX_Cocoa::PasteSession>(this, &clipboard)); }
    void rememberPasteboardChangeCount() override { pasteboardChangeCount = Pasteboard::general().changeCount(); }
};

Item textItem(const std::string& text) {
    Item item;
    item.addText(text, Text);
    return item;
}

class CopyPaste : public ::testing::Test {
protected:
    void SetUp() override { Pasteboard::general().resetRecord(); }
};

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

TEST_F(CopyPaste, ThePlatformSessionsReachTheSystemClipboard) {
    PlatformViewMan vm;
    {
        OX::Copy copy = vm.beginCopy();
        copy.clipboard().addItem(textItem("first"));
        copy.session()->commit();
        copy.clipboard().addItem(textItem("second"));
    }
    const auto& published = Pasteboard::general().publications();
    ASSERT_EQ(published.size(), 2u);  // a commit, then more, publishes twice
    EXPECT_EQ(published[0].size(), 1u);
    EXPECT_EQ(published[1].size(), 2u);

    // A paste right after the editor's own copy reads the editor's clipboard as it is.
    vm.getClipboard().items()[0].addText("edited here", Product);
    {
        OX::Paste paste = vm.beginPaste();
        EXPECT_EQ(paste.clipboard().getText(Product), "edited here");
    }

    // Another application writes: the next paste takes that in.
    Pasteboard::general().clearContents();
    Pasteboard::general().writeObjects({textItem("from elsewhere")});
    {
        OX::Paste paste = vm.beginPaste();
        EXPECT_EQ(paste.clipboard().getText(Text), "from elsewhere");
        EXPECT_EQ(paste.clipboard().items().size(), 1u);
    }

    // A copy of nothing but a clear empties the system clipboard too.
    {
        OX::Copy copy = vm.beginCopy();
        copy.clipboard().clear();
    }
    EXPECT_TRUE(vm.getClipboard().items().empty());
    EXPECT_TRUE(Pasteboard::general().readObjects().empty());
}
