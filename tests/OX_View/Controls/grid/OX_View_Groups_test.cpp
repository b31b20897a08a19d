// The module groups bar: its stored form, strict reading, the button bar,
// the highlight toggle, the context menu and the rename dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <nlohmann/json.hpp>

#include "OX_View/Controls/grid/GridTestKit.h"
#include "TextMutation.h"
#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/OX_LayoutLineFlow.h"

using gridtest::GridBench;
using OX_View_Groups::Group;
using viewtest::Quiet;

namespace {

// Stands in for the grid behind the bar. It logs the notifications in call order and keeps the
// highlight it was last given, so a second click on the same group gets an answer that reflects
// the first one.
struct FakeGrid : OX_View_Groups::Delegate {
    void groupsDelegate_groupsChanged() override { calls.push_back("changed"); }
    // Returns a reference to the field, so a test can change the selection at any moment before it
    // opens the menu.
    const std::vector<std::string>& groupsDelegate_getSelectedModules() override { return selection; }
    void groupsDelegate_highlightGroup(int32_t g) override {
        calls.push_back("highlight " + std::to_string(g));
        highlighted = {g, true};
    }
    void groupsDelegate_clearHighlight() override {
        calls.push_back("clear");
        highlighted = {0, false};
    }
    std::pair<int32_t, bool> groupsDelegate_getHighlightedGroup() override { return highlighted; }
    std::vector<std::string> selection;
    std::vector<std::string> calls;
    // The flag says whether a group is highlighted at all. {0, false} means none, while {0, true}
    // means group 0.
    std::pair<int32_t, bool> highlighted{0, false};
};

// Puts one groups bar on the bench, bound to the groups parameter and to the fake grid. Tests then
// drive it through clicks, menu choices or stored blobs.
struct GroupsBench : GridBench {
    GroupsBench() {
        groups = add<OX_View_Groups::Control>(OX_Rect{10, 10, 180, 30}, "Groups");
        bind(groups, 0, vi.groups);
        // The member grid is already constructed when this body runs, so its address can be handed
        // out here.
        groups->setDelegate(&grid);
        root->send(0, OX_View_Groups::Control::kMsgViewInitialized, 0, nullptr);
        // The first drawing pass lays the bar out.
        vm.drawRegion(root->getRect());
    }
    // Gives the live blob by reference, not a snapshot. A later store shows through it, so compare
    // before storing again or take a copy.
    std::vector<uint8_t>& stored() { return vi.blobs[vi.groups]; }
    uint32_t storedLength() {
        const auto& s = stored();
        // The last four bytes of the 1024 hold the length, lowest byte first: 2C 01 00 00 reads as
        // 0x2C + 0x100 = 300. The top byte is widened to unsigned first, because shifting it by 24
        // as an int could reach the sign bit.
        return s[1020] | s[1021] << 8 | s[1022] << 16 | static_cast<uint32_t>(s[1023]) << 24;
    }
    // Walks the children of the line flow and counts each one, whatever its type. The result is
    // null past the end and also when child i is not a state button.
    OX_StateButton::Control* button(int i) {
        int n = 0;
        for (OX_ViewControl* c = groups->getLineFlow()->getFirstChildControl(); c; c = c->getNextControl(), ++n)
            if (n == i) return dynamic_cast<OX_StateButton::Control*>(c);
        return nullptr;
    }
    // The point lies 2 units in from the top left corner rather than in the middle, so it stays on
    // the button even when the label is short.
    vec2 centre(OX_ViewControl* c) { return vec2{c->getRect()->x + 2, c->getRect()->y + 2}; }
    // Writes `length` bytes of stored form whose encoding is `cbor`.
    void sendStored(const std::vector<uint8_t>& cbor) {
        // The encoding may take at most 1020 bytes. A longer one would be overwritten by the
        // length, and one above 1024 would run past the buffer.
        std::vector<uint8_t> blob(1024, 0);
        std::copy(cbor.begin(), cbor.end(), blob.begin());
        const auto n = static_cast<uint32_t>(cbor.size());
        for (int b = 0; b < 4; ++b) blob[static_cast<size_t>(1020 + b)] = static_cast<uint8_t>(n >> (8 * b));
        vi.extern_setParameter(vi.groups, blob.data(), 0);
    }

    FakeGrid grid;
    OX_View_Groups::Control* groups = nullptr;
};

}  // namespace

TEST(Groups, FreshGroupsStoreAsFourMapsWithTheLengthInTheTail) {
    GroupsBench b;
    ASSERT_TRUE(b.groups->groupsToAudioMan());
    // One byte for the array header plus 18 for each group: map header 1, "id" 3, the id 1, "name"
    // 5, "Group N" 8. That makes 1 + 4 * 18 = 73.
    EXPECT_EQ(b.storedLength(), 73u);
    const std::vector<uint8_t> head(b.stored().begin(), b.stored().begin() + 6);
    // In CBOR 0x84 opens an array of four, 0xa2 a map of two pairs and 0x62 a text of two bytes.
    // Two pairs mean that an empty group stores no "elements" key.
    EXPECT_EQ(head, (std::vector<uint8_t>{0x84, 0xa2, 0x62, 'i', 'd', 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(b.stored().end() - 4, b.stored().end()), (std::vector<uint8_t>{73, 0, 0, 0}));
    // Only the 73 encoded bytes are passed, since from_cbor by default rejects input that
    // continues after the value, as the padding would.
    const auto decoded = nlohmann::json::from_cbor(b.stored().begin(), b.stored().begin() + 73);
    EXPECT_EQ(decoded.dump(), R"([{"id":0,"name":"Group 0"},{"id":1,"name":"Group 1"},)"
                              R"({"id":2,"name":"Group 2"},{"id":3,"name":"Group 3"}])");
    // Every button shows the empty state.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.button(i)->getState(), 1);
}

TEST(Groups, LongEncodingsRoundTripAndOnlyStoreWhenTheTailFits) {
    GroupsBench b;
    // Edits through this reference change the groups in place. Nothing is stored until
    // groupsToAudioMan runs.
    auto& g = b.groups->editGroups();
    // 73 bytes fresh, 94 with two members in group 1; a 212-byte name (with
    // its two-byte header) in place of "Group 3" makes it 300.
    g[1].elements = {"Osc1", "Filt1"};
    g[3].name = std::string(212, 'x');
    ASSERT_TRUE(b.groups->groupsToAudioMan());
    EXPECT_EQ(std::vector<uint8_t>(b.stored().end() - 4, b.stored().end()),
              (std::vector<uint8_t>{0x2C, 0x01, 0x00, 0x00}));
    const std::vector<Group> written = b.groups->getGroups();
    // Makes the live groups differ from the blob. Otherwise the comparison after reading back
    // would hold even if nothing had been read.
    b.groups->editGroups()[1].elements.clear();
    b.vi.extern_setParameter(b.vi.groups, b.stored().data(), 0);
    EXPECT_EQ(b.groups->getGroups(), written);
    EXPECT_EQ(b.button(1)->getState(), 0) << "a group with members shows state 0";

    // L = N + 4 stores, N + 3 does not (and logs).
    EXPECT_EQ(OX_View_Groups::Control::encodeGroups(g, 304).size(), 304u);
    EXPECT_TRUE(OX_View_Groups::Control::encodeGroups(g, 303).empty());
    // A capacity of 3 cannot even hold the four length bytes, so the subtraction of the tail must
    // not wrap around.
    EXPECT_TRUE(OX_View_Groups::Control::encodeGroups(g, 3).empty());
}

TEST(Groups, MalformedOrMismatchedBlobsLeaveTheGroupsAndAreLogged) {
    GroupsBench b;
    // A member makes the state differ from fresh groups, so a reader that reset them on failure
    // would be noticed as well.
    b.groups->editGroups()[0].elements = {"Osc1"};
    const std::vector<Group> kept = b.groups->getGroups();
    // Builds count groups with consecutive ids from firstId; (4, 1) gives ids 1 to 4, none of
    // which matches its position.
    auto groupsJson = [](int count, int firstId) {
        nlohmann::json a = nlohmann::json::array();
        for (int i = 0; i < count; ++i) a.push_back({{"id", firstId + i}, {"name", "G"}});
        return nlohmann::json::to_cbor(a);
    };
    std::vector<uint8_t> tagged = groupsJson(4, 0);
    tagged.insert(tagged.begin(), {0xc1});  // a tag before the array
    std::vector<uint8_t> trailing = groupsJson(4, 0);
    // 0x00 is a complete CBOR integer by itself, so this case fails only because the reader
    // refuses anything after the array.
    trailing.push_back(0x00);
    struct Case {
        const char* what;
        std::vector<uint8_t> cbor;
        const char* log;
    } cases[] = {
        {"three groups", groupsJson(3, 0), "groups count differs from installed groups"},
        {"ids out of place", groupsJson(4, 1), "group ids differ"},
        {"a tag", tagged, "error: '"},
        {"trailing bytes", trailing, "error: '"},
        {"no array", nlohmann::json::to_cbor(nlohmann::json{{"id", 0}}), "error: '"},
        {"name missing", nlohmann::json::to_cbor(nlohmann::json::parse(R"([{"id":0},{"id":1},{"id":2},{"id":3}])")),
         "error: '"},
        {"elements not texts",
         nlohmann::json::to_cbor(nlohmann::json::parse(
             R"([{"id":0,"name":"a","elements":[1]},{"id":1,"name":"b"},{"id":2,"name":"c"},{"id":3,"name":"d"}])")),
         "error: '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Quiet quiet;
        b.sendStored(c.cbor);
        EXPECT_NE(Quiet::take().find(c.log), std::string::npos);
        // Compares whole groups, so a form that was applied in part before its error was found
        // would also fail here.
        EXPECT_EQ(b.groups->getGroups(), kept);
    }
    // A zero or oversized length is ignored silently.
    std::vector<uint8_t> blob(1024, 0);
    // The tail now reads 0x03FF = 1023, more than the 1020 bytes in front of it.
    blob[1020] = 0xff;
    blob[1021] = 0x03;
    Quiet quiet;
    b.vi.extern_setParameter(b.vi.groups, blob.data(), 0);
    EXPECT_EQ(b.groups->getGroups(), kept);
}

TEST(Groups, ButtonsToggleTheHighlightThroughTheDelegate) {
    GroupsBench b;
    ASSERT_NE(b.button(3), nullptr);
    EXPECT_EQ(b.button(2)->text, "Group 2");
    EXPECT_STREQ(b.groups->getLineFlow()->getName(), "Groups-LineFlow");
    const vec2 one = b.centre(b.button(1)), two = b.centre(b.button(2));
    b.click(one.x, one.y);
    b.click(one.x, one.y);
    b.click(one.x, one.y);
    b.click(two.x, two.y);
    // The second click finds group 1 highlighted and clears it. Going from group 1 to group 2
    // highlights directly, with no clear in between.
    EXPECT_EQ(b.grid.calls, (std::vector<std::string>{"highlight 1", "clear", "highlight 1", "highlight 2"}));
    // Without a delegate a click is not taken.
    b.groups->setDelegate(nullptr);
    b.click(one.x, one.y);
    EXPECT_EQ(b.grid.calls.size(), 4u);
}

TEST(Groups, ContextMenuSetsClearsAndRenames) {
    GroupsBench b;
    const vec2 at = b.centre(b.button(0));
    // Empty selection and empty group: both entries are disabled.
    b.menus.choose("Set To Selected Modules");
    b.press(at.x, at.y, 2);
    b.menus.choose("Clear Group");
    b.press(at.x, at.y, 2);
    EXPECT_NE(b.menus.lastMenuText().find("Set To Selected Modules\nClear Group\n-\nRename Group...\n"),
              std::string::npos)
        << b.menus.lastMenuText();
    EXPECT_TRUE(b.grid.calls.empty());
    // The menu text does not show whether an entry is disabled. The proof is that choosing both
    // entries neither called the delegate nor stored anything.
    EXPECT_EQ(b.vi.blobSends[b.vi.groups], 0);

    b.grid.selection = {"Filt1", "Osc1"};
    b.menus.choose("Set To Selected Modules");
    b.press(at.x, at.y, 2);
    EXPECT_EQ(b.groups->getGroups()[0].elements, (std::vector<std::string>{"Filt1", "Osc1"}));
    // The delegate hears of the change before the highlight request, and the whole action stores
    // once.
    EXPECT_EQ(b.grid.calls, (std::vector<std::string>{"changed", "highlight 0"}));
    EXPECT_EQ(b.button(0)->getState(), 0);
    EXPECT_EQ(b.vi.blobSends[b.vi.groups], 1);

    b.menus.choose("Clear Group");
    b.press(at.x, at.y, 2);
    EXPECT_TRUE(b.groups->getGroups()[0].elements.empty());
    EXPECT_EQ(b.button(0)->getState(), 1);

    // Rename: the dialog takes the current name; "" gives an empty label.
    b.dialogs.answer("Rename", {{"NameText", ""}});
    b.menus.choose("Rename Group...");
    b.press(at.x, at.y, 2);
    EXPECT_EQ(b.dialogs.lastDialog(), "OX_View_Groups.rename");
    EXPECT_EQ(b.dialogs.lastValues().at("NameText"), "Group 0");
    EXPECT_EQ(b.dialogs.lastValues().at("NameSize"), "20");
    EXPECT_EQ(b.groups->getGroups()[0].name, "");
    EXPECT_EQ(b.button(0)->text, "");
    // With an empty label only the left and right margins remain.
    EXPECT_EQ(b.button(0)->getRect()->w, 2 * b.groups->buttonTextMarginH) << "the width is fitted again";
    // Any other action changes nothing.
    b.dialogs.answer("Cancel", {{"NameText", "Pads"}});
    b.menus.choose("Rename Group...");
    b.press(at.x, at.y, 2);
    EXPECT_EQ(b.groups->getGroups()[0].name, "");
}

TEST(Groups, RemoveModuleStoresOnceAndUnknownGroupsAnswerFalse) {
    GroupsBench b;
    auto& g = b.groups->editGroups();
    // Osc1 stands twice in group 0 and once in group 2. Removing it must drop all three entries
    // yet send a single blob.
    g[0].elements = {"Osc1", "Filt1", "Osc1"};
    g[2].elements = {"Osc1"};
    b.groups->removeModule("Env1");
    EXPECT_EQ(b.vi.blobSends[b.vi.groups], 0) << "a module in no group stores nothing";
    b.groups->removeModule("Osc1");
    EXPECT_EQ(b.vi.blobSends[b.vi.groups], 1);
    EXPECT_EQ(b.groups->getGroups()[0].elements, (std::vector<std::string>{"Filt1"}));
    EXPECT_TRUE(b.groups->getGroups()[2].elements.empty());
    EXPECT_TRUE(b.groups->groupContains(0, "Filt1"));
    // Names are compared whole; a prefix such as "Filt" does not match.
    EXPECT_FALSE(b.groups->groupContains(0, "Filt"));
    Quiet quiet;
    EXPECT_FALSE(b.groups->groupContains(7, "Filt1"));
    EXPECT_FALSE(b.groups->groupContains(-1, "Filt1"));
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("Group not found"), std::string::npos);
    // First and last match coincide only if the message occurs once, although two calls failed.
    // Both searches would also agree on no match, which the check before this one rules out.
    EXPECT_EQ(log.find("Group not found"), log.rfind("Group not found")) << "logged once";
}

TEST(Groups, RenameDialogDescriptionOffersTheNameAndTheRenameAction) {
    const std::string path = std::string(VELORIN_FIXTURES) + "/../../data/dialogs/OX_View_Groups.rename.json";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    const nlohmann::json d = nlohmann::json::parse(in);
    // dump() writes compact JSON without spaces, so the searches do not depend on how the file is
    // laid out or how deep the entries are nested.
    const std::string text = d.dump();
    EXPECT_NE(text.find(R"("Tag":"Name")"), std::string::npos);
    EXPECT_NE(text.find(R"("Action":"Rename")"), std::string::npos);
}

TEST(Groups, MutatedStoredFormsNeverCrashTheReader) {
    for (const char* seed : {"fresh.bin", "members.bin"}) {
        std::ifstream in(std::string(VELORIN_FIXTURES) + "/fuzz/modulegroups/" + seed, std::ios::binary);
        ASSERT_TRUE(in) << seed;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        const auto good = OX_View_Groups::Control::decodeStoredForm(
            reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), &error);
        // The unchanged seed has to decode first; otherwise the mutations would start from input
        // that is already refused.
        ASSERT_TRUE(good.has_value()) << seed << ": " << error;
        EXPECT_EQ(good->size(), 4u);
        // A fixed seed, set anew for each file, repeats the same random sequence on every run, so
        // a failure can be reproduced.
        std::mt19937 random(47);
        for (int i = 0; i < 2000; ++i) {
            // The length 7 is given explicitly because the first byte is zero; without it the view
            // would end there and be empty.
            const std::string mutated =
                velorin::test::mutateText(bytes, random, std::string_view("\x00\xff\x60\x80\xa0\xc0\x1b", 7), 64);
            // The string is shared by the rounds, so a message left from an earlier refusal would
            // fail the check on a later success.
            error.clear();
            const auto decoded = OX_View_Groups::Control::decodeStoredForm(
                reinterpret_cast<const uint8_t*>(mutated.data()), static_cast<int32_t>(mutated.size()), &error);
            // Some mutations still form valid input, so either outcome is accepted. Success must
            // only come without an error text.
            if (decoded) {
                EXPECT_TRUE(error.empty());
            }
        }
    }
}
