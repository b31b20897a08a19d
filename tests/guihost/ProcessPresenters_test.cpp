// The message boxes' presenters used where no editor supplies one: with
// several plug-in instances in one process, a box an instance's work raises
// goes to that instance's window, and a window that goes takes only its own
// presenter with it.
#include <gtest/gtest.h>

#include "guihost/AlertPresenter.h"
#include "guihost/FileChooserPresenter.h"
#include "platform/runloop/RunLoop.h"

using namespace platform::x11;

TEST(ProcessAlertPresenters, EachInstanceRaisesItsBoxesInItsOwnWindow) {
    HeadlessAlertPresenter windowA, windowB;
    const int instanceA = 0, instanceB = 0, instanceC = 0;
    {
        platform::runloop::OwnerScope owner(&instanceA);
        setAlertPresenter(&windowA);
    }
    {
        platform::runloop::OwnerScope owner(&instanceB);
        setAlertPresenter(&windowB);
    }
    const auto presenterOf = [](const void* instance) {
        platform::runloop::OwnerScope owner(instance);
        return currentAlertPresenter();
    };
    EXPECT_EQ(presenterOf(&instanceA), &windowA) << "A's box in A's window, though B's opened later";
    EXPECT_EQ(presenterOf(&instanceB), &windowB);
    EXPECT_EQ(presenterOf(&instanceC), &windowB) << "an instance without a window: the latest one";
    EXPECT_EQ(presenterOf(nullptr), &windowB) << "work of no instance: the latest one";

    // B's window goes: A's stays for everyone (it used to be cleared only
    // when it was the latest, and then for every instance).
    forgetAlertPresenter(&windowB);
    EXPECT_EQ(presenterOf(&instanceB), &windowA);
    EXPECT_EQ(presenterOf(nullptr), &windowA);
    // An instance clearing its own leaves the others'.
    {
        platform::runloop::OwnerScope owner(&instanceC);
        setAlertPresenter(nullptr);
    }
    EXPECT_EQ(presenterOf(&instanceA), &windowA);
    forgetAlertPresenter(&windowA);
    EXPECT_EQ(presenterOf(&instanceA), nullptr);
    EXPECT_EQ(presenterOf(nullptr), nullptr);
}
