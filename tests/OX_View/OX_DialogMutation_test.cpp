// Hostile dialog descriptions: seeded mutations of the fuzz seeds go through
// parsing, layout, building, keys and the ending without a crash.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>
#include <random>

#include "OX_View/OX_DialogEditorDelegate.h"
#include "OX_View/OX_DialogShow.h"
#include "TestEnv.h"
#include "TextMutation.h"
#include "ViewTestKit.h"

// Passing means no crash, no second call of a handler and enough dialogs shown; what a shown
// dialog looks like is not checked.
TEST(DialogMutation, MutatedDescriptionsAreShownOrRefusedSafely) {
    const std::string seeds = velorin::test::fixturePath("fuzz/dialogs");
    std::vector<std::string> texts;
    for (const auto& entry : boost::filesystem::directory_iterator(seeds))
        texts.push_back(velorin::test::readFile(entry.path().string()));
    ASSERT_GE(texts.size(), 3u);
    OX_STD::logMuted = 1;
    // The fixed seed repeats the same random sequence in each run, though which file a round takes
    // still follows the folder's listing order.
    std::mt19937 random(41);
    int shown = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string text =
            velorin::test::mutateText(texts[static_cast<size_t>(round) % texts.size()], random, "{}[]\":,0-.9eA", 64);
        // Exceptions are switched off, so broken JSON comes back as a discarded value and the
        // round ends there.
        const auto value = nlohmann::json::parse(text, nullptr, false, false);
        if (value.is_discarded()) continue;
        viewtest::TestViewMan vm;
        viewtest::makeRoot(vm, 300, 200);
        int endings = 0;
        OX_Dialog::showDialog(&vm, value, "Mutated", [&](const std::string&, const auto&) { ++endings; },
                              {{"TText", "abc"}, {"TSize", "x"}, {"CValue", "true"}});
        auto* dialog = dynamic_cast<OX_Dialog::Impl::EditorDelegate*>(vm.getDialogDelegate());
        // No delegate means the description was refused, which is a valid outcome.
        if (!dialog) continue;
        ++shown;
        for (int32_t key : {9, 32, 113, 8, 25, 13, 27}) {
            // Fetched again before each key, because an earlier key may have ended the dialog and
            // the old pointer must not be used then.
            dialog = dynamic_cast<OX_Dialog::Impl::EditorDelegate*>(vm.getDialogDelegate());
            if (!dialog) break;
            // The mask gives the second argument the values 0, 1, 4 and 5 as the rounds go on.
            dialog->key(key, round & 5);
        }
        EXPECT_LE(endings, 1) << "a handler is called at most once";
    }
    OX_STD::logMuted = 0;
    EXPECT_GT(shown, 10) << "the mutations must still reach the layout and the delegate";
}
