/*
 * Exercises the state behind a drag: a SessionCore holds the clipboard, modifier keys, status and
 * flag, and a Session works on it through a pointer, so the core has to outlive the session. A
 * DropStatus chooses the operation and carries the text to show. setStatus moves it into the core
 * and raises statusChanged when the text or its argument differs. reset empties the clipboard and
 * restores the default status, but keeps the flag.
 */
#include "clipboard/OX_DragDrop.h"

#include <gtest/gtest.h>

using namespace OX_DragDrop;

TEST(DragDrop, OneRuleChoosesTheOperation) {
    struct Case {
        int allowed, wanted, modifiers;
        bool moveByDefault;
        int chosen;
    };
    // The result has to be both allowed and wanted: 63 against 0 gives 0. Overlap alone is not
    // enough, as 8 against 8 also gives 0. With 6 against 7, Option turns the default Move into
    // Copy; with only 1 allowed there is no Copy to take, and Generic is chosen.
    const Case cases[] = {
        {48, 48, 0, true, Add},           {48, 48, OptionKey, true, Assign},
        {48, 48, 0, false, Assign},       {48, 48, CommandKey, false, Add},
        {9, 9, 0, true, Generic},         {6, 7, 0, true, Move},
        {6, 7, OptionKey, true, Copy},    {1, 7, OptionKey, true, Generic},
        {63, 0, 0, true, 0},              {8, 8, 0, true, 0},
        {6, 6, CommandKey | ShiftKey, false, Move},
    };
    for (const Case& c : cases) {
        SessionCore core;
        core.clipboard.setDragOperations(c.allowed);
        core.modifierFlags = c.modifiers;
        Session session(&core);
        DropStatus status;
        status.chooseOperation(session, c.wanted, c.moveByDefault);
        EXPECT_EQ(status.operation, c.chosen) << c.allowed << " " << c.wanted << " " << c.modifiers;
        // The status is never handed to the core here, so chooseOperation itself has to store the
        // choice through the session.
        EXPECT_EQ(session.operation(), c.chosen);
    }
}

TEST(DragDrop, DisplayTexts) {
    struct Case {
        const char* text;
        const char* argument;
        const char* name;
        const char* shown;
    };
    // Only the first %1 is replaced, even by an empty argument, and a {name} only when it equals
    // argumentName; other text stays as written.
    const Case cases[] = {
        {"install '%1'", "Pads", "", "install 'Pads'"},
        {"'%1' not compatible", "", "", "'' not compatible"},
        {"Not Allowed", "x", "", "Not Allowed"},
        {"%1 and %1", "a", "", "a and %1"},
        {"Move To {folder}", "Bass", "folder", "Move To Bass"},
        {"Move To {folder", "Bass", "folder", "Move To {folder"},  // a broken translation shows as it is
        {"Move To {other}", "Bass", "folder", "Move To {other}"},
    };
    for (const Case& c : cases) {
        SessionCore core;
        DropStatus status;
        status.text = c.text;
        status.argument = c.argument;
        status.argumentName = c.name;
        core.setStatus(std::move(status));
        Session session(&core);
        EXPECT_EQ(session.getString(), c.shown) << c.text;
    }
}

TEST(DragDrop, StatusChangesAndReset) {
    SessionCore core;
    EXPECT_EQ(core.status().text, "Not Allowed");
    const auto apply = [&](const char* text, const char* argument, int operation) {
        // Cleared first, so that the returned value speaks for this one setStatus call.
        core.statusChanged = false;
        DropStatus s;
        s.text = text;
        s.argument = argument;
        s.operation = operation;
        core.setStatus(std::move(s));
        return core.statusChanged;
    };
    EXPECT_TRUE(apply("install '%1'", "A", 4));
    EXPECT_FALSE(apply("install '%1'", "A", 4));
    EXPECT_TRUE(apply("install '%1'", "B", 4));
    EXPECT_FALSE(apply("install '%1'", "B", 2));  // the operation takes no part

    core.statusChanged = false;
    core.resetStatus();
    EXPECT_TRUE(core.statusChanged);
    core.statusChanged = false;
    core.resetStatus();
    EXPECT_TRUE(core.statusChanged);  // "Not Allowed" is not empty
    EXPECT_EQ(core.status().operation, 0);

    OX_Clipboard::Item a, b;
    a.addText("a", OX_Clipboard::Text);
    b.addText("b", OX_Clipboard::Text);
    core.clipboard.addItem(std::move(a));
    core.clipboard.addItem(std::move(b));
    EXPECT_EQ(core.clearStatus(), 2);
    EXPECT_EQ(core.status().text, "");
    EXPECT_EQ(core.status().validItemCount, 2);

    core.state = 2;
    core.flag = 7;
    const uint64_t count = core.clipboard.changeCount();
    core.reset();
    EXPECT_TRUE(core.clipboard.items().empty());
    // Two items go, yet the count rises by one.
    EXPECT_EQ(core.clipboard.changeCount(), count + 1);
    EXPECT_EQ(core.state, 0);
    EXPECT_EQ(core.status().text, "Not Allowed");
    Session session(&core);
    EXPECT_EQ(session.getFlag(), 7);  // only setFlag changes it
    session.setFlag(0x1ff);
    EXPECT_EQ(session.getFlag(), 0xff);
}

TEST(DragDrop, AnInitiatorWritesItsOwnItems) {
    class Dragging : public OX_Clipboard::Initiator {
    public:
        void writeItems(OX_Clipboard::Clipboard& c) override {
            OX_Clipboard::Item item;
            item.addFile("/presets/a.vxp", OX_Clipboard::ZKaPreset);
            c.addItem(std::move(item));
        }
        int dragOperations() override { return Generic | Copy; }
    };
    SessionCore core;
    {
        // The view lives in a block of its own so that it is destroyed before the second
        // takeInitiatorItems. The clipboard must not call through the old pointer then, and the
        // item already taken stays.
        Dragging view;
        core.clipboard.setInitiator(&view);
        core.takeInitiatorItems();
        EXPECT_EQ(core.clipboard.items().size(), 1u);
        EXPECT_EQ(core.clipboard.getDragOperations(), 5);
    }
    core.takeInitiatorItems();  // the view is gone: nothing is called
    EXPECT_EQ(core.clipboard.items().size(), 1u);
}
