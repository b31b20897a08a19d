// The plug-in base with a host that offers the thread check: a block asks
// the host whether its thread is the audio thread only when it comes from
// another thread than the one the host last confirmed, and a block from a
// thread the host does not confirm is still reported.
#include "platform/clap/ClapPluginBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Reports {
    std::vector<std::string> lines;
};

struct Probe : ClapPluginBase {
    using ClapPluginBase::ClapPluginBase;
    Reports* reports = nullptr;
    int processes = 0;
    clap_process_status process(const clap_process_t*) override {
        ++processes;
        return CLAP_PROCESS_CONTINUE;
    }
    void log(clap_log_severity severity, const char* text) override {
        reports->lines.push_back(std::to_string(severity) + " " + text);
    }
};

clap_host_t makeHost() {
    clap_host_t h{};
    h.clap_version = CLAP_VERSION_INIT;
    h.name = "checking host";
    return h;
}

size_t count(const Reports& r, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : r.lines) n += line.find(text) != std::string::npos;
    return n;
}

// A host with the thread check: its audio thread is whichever thread it
// names, and it counts how often the plug-in asks.
struct CheckingHost {
    static std::thread::id main, audio;
    static std::atomic<int> audioAsks;
    static const clap_host_thread_check_t kCheck;
    clap_host_t host = makeHost();
    CheckingHost() {
        main = std::this_thread::get_id();
        audioAsks = 0;
        host.get_extension = [](const clap_host_t*, const char* id) -> const void* {
            return std::strcmp(id, CLAP_EXT_THREAD_CHECK) ? nullptr : &kCheck;
        };
    }
};
std::thread::id CheckingHost::main, CheckingHost::audio;
std::atomic<int> CheckingHost::audioAsks{0};
const clap_host_thread_check_t CheckingHost::kCheck{
    [](const clap_host_t*) { return std::this_thread::get_id() == main; },
    [](const clap_host_t*) {
        ++audioAsks;
        return std::this_thread::get_id() == audio;
    }};

TEST(ClapPluginBase, ProcessAsksTheHostsThreadCheckOnlyWhenItsThreadChanges) {
    CheckingHost checking;
    Reports reports;
    auto* probe = new Probe(nullptr, &checking.host);
    probe->reports = &reports;
    const clap_plugin_t* p = probe->clapPlugin();
    ASSERT_TRUE(p->init(p));
    ASSERT_TRUE(p->activate(p, 48000, 1, 512));
    clap_process_t process{};
    auto blocks = [&](int n) {
        for (int i = 0; i < n; ++i) p->process(p, &process);
    };
    // The first audio thread stays alive to the end, so that the second one
    // is not given its identity.
    std::promise<void> firstDone, again, secondDone, finish;
    std::thread audio([&] {
        CheckingHost::audio = std::this_thread::get_id();
        p->start_processing(p);
        blocks(100);
        firstDone.set_value();
        again.get_future().wait();
        blocks(10);
        secondDone.set_value();
        finish.get_future().wait();
    });
    firstDone.get_future().wait();
    EXPECT_EQ(CheckingHost::audioAsks, 2) << "start_processing and the first block ask, later blocks do not";
    // Blocks from a thread the host does not call its audio thread: asked
    // each time, reported once.
    blocks(2);
    EXPECT_EQ(CheckingHost::audioAsks, 4);
    EXPECT_EQ(count(reports, "clap_plugin.process called from the wrong thread"), 1u);
    again.set_value();
    secondDone.get_future().wait();
    EXPECT_EQ(CheckingHost::audioAsks, 4) << "the confirmed thread's blocks ask no more";
    // The host moves its blocks to another thread: the first one asks.
    std::thread next([&] {
        CheckingHost::audio = std::this_thread::get_id();
        blocks(10);
    });
    next.join();
    finish.set_value();
    audio.join();
    EXPECT_EQ(CheckingHost::audioAsks, 5);
    EXPECT_EQ(probe->processes, 122) << "every block processed";
    p->deactivate(p);
    p->destroy(p);
}


}  // namespace
