#include <gtest/gtest.h>

#include <atomic>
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

    std::atomic<bool> stop{false};
    constexpr int kPasses = 2000;
    std::thread loader([&] {
        for (int pass = 0; pass < kPasses; ++pass) sender.send(0, 128, 0, nullptr);
        stop = true;
    });
    // Objects come and go (and the table grows and shrinks) while the
    // passes run.
    int churned = 0;
    while (!stop) {
        std::vector<std::unique_ptr<Counter>> batch;
        for (int i = 0; i < 20; ++i) {
            batch.push_back(std::make_unique<Counter>(&delivered));
            batch.back()->setHost(&host);
        }
        churned += static_cast<int>(batch.size());
    }
    loader.join();

    EXPECT_GE(delivered.load(), 8 * kPasses);
    EXPECT_GT(churned, 0);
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
