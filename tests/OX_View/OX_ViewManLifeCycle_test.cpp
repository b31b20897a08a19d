// The view manager's life cycle: construction against an engine's view
// interface, the per-product instance records and the tear-down.
#include <gtest/gtest.h>

#include <cstdint>

#include "OX_View/OX_ViewStatusInfo.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "ViewTestKit.h"

using namespace viewtest;

namespace {

// The description starts zeroed and strncpy copies at most size - 1 characters, so the last byte
// stays 0 and a longer name is cut but still terminated.
OX_ProcessDescription productNamed(const char* name) {
    OX_ProcessDescription d{};
    std::strncpy(d.productName, name, sizeof d.productName - 1);
    std::strncpy(d.makerName, "z-ka", sizeof d.makerName - 1);
    return d;
}

}  // namespace

TEST(OX_ViewManLifeCycle, RepeatedOpenTickCloseIsCleanAndATickAfterBeforeDeleteDoesNothing) {
    TestViewInterface vi;
    const int32_t opens = vi.addParameter(0, "UI_op", "GUI opens", 1, 0, 100, 0);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 200; ++i) {
        auto* vm = new TestViewMan(&vi, 64, 32);
        // The getter gives the opens before this one: pass 0 expects 0 and pass 199 expects 199,
        // while the parameter itself ends at 200.
        EXPECT_EQ(vm->getGuiOpenCount(), i);
        TestControl* root = makeRoot(*vm, 64, 32);
        root->setColour(vm->findColour("x"), 0);
        vm->invalidateRect(nullptr);
        vm->timerTick();
        // Tearing down by hand leaves the object alive, so its emptied state can be queried; the
        // delete below then meets a view that is already torn down.
        vm->beforeDelete();
        EXPECT_EQ(vm->getRootControl(), nullptr);
        EXPECT_EQ(vm->getPrivateEngine(), nullptr);
        EXPECT_EQ(vm->getFirstColour(), nullptr);
        // Taken after the tear-down, so that only an update made by the late tick could change it.
        const int32_t calls = vi.modulatorUpdates;
        vm->timerTick();  // does nothing: no modulator update, no crash
        EXPECT_EQ(vi.modulatorUpdates, calls);
        delete vm;
    }
    ::testing::internal::GetCapturedStderr();
    // "UI_op" rose by one per open.
    EXPECT_EQ(vi.values[static_cast<size_t>(opens)], 200.0f);
    EXPECT_EQ(OX_ViewMan::getNumViews(), 0);
}

TEST(OX_ViewManLifeCycle, TwoViewsOfOneProductShareARecordAndTheLastSavesAndFreesIt) {
    const OX_ProcessDescription d = productNamed("Velorin");
    ::testing::internal::CaptureStderr();
    auto* first = new TestViewMan();
    auto* second = new TestViewMan();
    first->setProcessDescription(&d);
    second->setProcessDescription(&d);
    // The description is set first because the record belongs to a product; equal names are what
    // bring both views to one record.
    first->countInstance();
    second->countInstance();
    EXPECT_EQ(first->getInstanceRecord(), second->getInstanceRecord());
    EXPECT_EQ(first->getInstanceUseCount(), 2u);
    ::testing::internal::GetCapturedStderr();

    ::testing::internal::CaptureStderr();
    // Each delete gets its own capture, so a message can be tied to the view that caused it. Here
    // the use count goes from 2 to 1 and the record has to survive.
    delete first;
    const std::string firstLog = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(firstLog.find("Records Still existing: 1"), std::string::npos) << firstLog;
    EXPECT_EQ(firstLog.find("~OX_ViewInstanceRecord"), std::string::npos);

    ::testing::internal::CaptureStderr();
    delete second;
    const std::string secondLog = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(secondLog.find("~OX_ViewInstanceRecord for Velorin"), std::string::npos) << secondLog;
    EXPECT_EQ(secondLog.find("Records Still existing"), std::string::npos);
    EXPECT_EQ(OX_ViewMan::getNumViews(), 0);
}

// The count runs 2, 1, 1, 2, 1 and stays 1 after the delete. It is read through the second view,
// which stays counted in and outlives the first.
TEST(OX_ViewManLifeCycle, DetachCountsOutOnceAndAttachCountsInAgain) {
    const OX_ProcessDescription d = productNamed("Velorin");
    ::testing::internal::CaptureStderr();
    auto* first = new TestViewMan();
    auto* second = new TestViewMan();
    first->setProcessDescription(&d);
    second->setProcessDescription(&d);
    first->countInstance();
    second->countInstance();
    first->viewWillDetach();
    EXPECT_EQ(second->getInstanceUseCount(), 1u);
    first->viewWillDetach();  // a second detach does not count again
    EXPECT_EQ(second->getInstanceUseCount(), 1u);
    first->viewWillAttach();
    EXPECT_EQ(second->getInstanceUseCount(), 2u);
    first->viewWillDetach();
    delete first;  // counted out already: beforeDelete leaves the count alone
    EXPECT_EQ(second->getInstanceUseCount(), 1u);
    delete second;
    ::testing::internal::GetCapturedStderr();
}

TEST(OX_ViewManLifeCycle, ComplexUpdateParameterIsFoundOrZero) {
    ::testing::internal::CaptureStderr();
    {
        // Declared before the view, so it is destroyed after it and the view's pointer stays valid
        // through its destructor.
        TestViewInterface vi;
        TestViewMan vm(&vi);
        EXPECT_EQ(vm.getComplexUpdateParameterId(), 0);
        EXPECT_EQ(vm.getGuiOpenCount(), 0);
    }
    {
        TestViewInterface vi;
        // Registered first so that the search has to pass over another parameter; were updCplx
        // alone and its id 0, found and not found would look the same.
        vi.addParameter(1, "Vol", "Volume", 1, 0, 1, 0.5f);
        const int32_t id = vi.addParameter(0, "updCplx", "Update", 0, 0, 1000, 0);
        TestViewMan vm(&vi);
        EXPECT_EQ(vm.getComplexUpdateParameterId(), id);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Running View w/o AudioMan."), std::string::npos);
}

TEST(OX_ViewManLifeCycle, RecentParametersRingAndStatusTextsAreCut) {
    ::testing::internal::CaptureStderr();
    TestViewMan vm;
    ParamInfo a, b;
    EXPECT_EQ(vm.getRecentParameter(1), nullptr);
    vm.noteRecentParameter(&a);
    vm.noteRecentParameter(&b);
    // Position 1 is the newest entry and higher positions go back in time; a position with no
    // entry gives null.
    EXPECT_EQ(vm.getRecentParameter(1), &b);
    EXPECT_EQ(vm.getRecentParameter(2), &a);
    EXPECT_EQ(vm.getRecentParameter(11), nullptr);

    OX_ViewStatusInfo* info = vm.getStatusInfo(0);
    ASSERT_NE(info, nullptr);
    // Indexes outside the two slots are clamped to the nearer one.
    const struct {
        int32_t index, slot;
    } cases[] = {{-1, 0}, {INT32_MIN, 0}, {1, 1}, {2, 1}, {INT32_MAX, 1}};
    for (const auto& c : cases) EXPECT_EQ(vm.getStatusInfo(c.index), vm.getStatusInfo(c.slot)) << c.index;
    // The slots must differ, or the clamping checks above would pass for any index.
    EXPECT_NE(vm.getStatusInfo(1), info);
    // The result is not the stored length: 40 characters return 0 although 31 are kept, while ten
    // that fit return 10.
    EXPECT_EQ(info->setValueTextString(std::string(40, 'x')), 0);
    EXPECT_EQ(info->getText().size(), 31u);
    EXPECT_EQ(info->setValueTextString("0123456789"), 10);
    info->setTextAndDisplayText("v", std::string("long"));
    EXPECT_TRUE(info->hasDisplayText());
    // Setting a plain text drops the display text of the earlier call, so a stale one cannot stay
    // beside the new value.
    info->setText("again");
    EXPECT_FALSE(info->hasDisplayText());
    ::testing::internal::GetCapturedStderr();
}
