#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "OrvexFrame/object/OX_Object.h"

namespace {

// Counts deliveries. Leaves its host first thing in its destructor, as every
// object that another thread's broadcast may reach must.
struct Counter : OX_Object {
    std::atomic<int>* total;
    explicit Counter(std::atomic<int>* t) : total(t) {}
    ~Counter() override { setHost(nullptr); }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == 128) total->fetch_add(1, std::memory_order_relaxed);
        return OX_Object::receive(sender, message, argument, data);
    }
};

}  // namespace

TEST(SharedObjectHost, BroadcastsRaceRegistrationsSafely) {
    OX_ObjectHost host(16, OX_ObjectHost::Shared);
    ASSERT_TRUE(host.isShared());
    std::atomic<int> delivered{0};
    std::vector<std::unique_ptr<Counter>> resident;
    for (int i = 0; i < 8; ++i) {
        resident.push_back(std::make_unique<Counter>(&delivered));
        resident.back()->setHost(&host);
    }
    OX_Object sender(&host);

    // The loader starts only once churning has begun, and churning goes on
    // until the loader is done, so the passes always race the churn.
    std::atomic<bool> stop{false};
    std::latch churning(1);
    constexpr int kPasses = 2000;
    constexpr int kMinRounds = 20;
    std::thread loader([&] {
        churning.wait();
        for (int pass = 0; pass < kPasses; ++pass) sender.send(0, 128, 0, nullptr);
        stop = true;
    });
    // Objects come and go (and the table grows and shrinks) while the
    // passes run.
    int churned = 0;
    for (int round = 0; round < kMinRounds || !stop; ++round) {
        std::vector<std::unique_ptr<Counter>> batch;
        for (int i = 0; i < 20; ++i) {
            batch.push_back(std::make_unique<Counter>(&delivered));
            batch.back()->setHost(&host);
        }
        if (round == 0) churning.count_down();
        churned += static_cast<int>(batch.size());
    }
    loader.join();

    EXPECT_GE(delivered.load(), 8 * kPasses);
    EXPECT_GE(churned, 20 * kMinRounds);
    EXPECT_EQ(host.getCount(), 9);
}

TEST(SharedObjectHost, TreesMoveBetweenSharedHostsFromSeveralThreads) {
    OX_ObjectHost a(8, OX_ObjectHost::Shared), b(8, OX_ObjectHost::Shared);
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                auto* root = new OX_Tree();
                for (int i = 0; i < 10; ++i) root->addChild(new OX_Tree());
                root->setHost(&a);
                root->setHost(&b);
                root->setHost(nullptr);
                delete root;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(a.getCount(), 0);
    EXPECT_EQ(b.getCount(), 0);
}
