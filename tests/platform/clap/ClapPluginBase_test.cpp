// The plug-in base: the host's call order and threads are checked and each
// kind of fault is reported once, never fatally; host extensions count only
// when complete; the extension table answers what the subclass implements.
#include "platform/clap/ClapPluginBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Reports {
    std::vector<std::string> lines;
};

// Counts the calls that get past the base's checks and keeps what the base logs. Each test sets
// reports before its first call through the plug-in table, because log writes through that
// pointer.
struct Probe : ClapPluginBase {
    using ClapPluginBase::ClapPluginBase;
    Reports* reports = nullptr;
    int activations = 0, processes = 0;
    bool activate(double, uint32_t, uint32_t) override {
        ++activations;
        return true;
    }
    clap_process_status process(const clap_process_t*) override {
        ++processes;
        return CLAP_PROCESS_CONTINUE;
    }
    bool implementsLatency() const override { return true; }
    uint32_t latencyGet() override { return 42; }
    void log(clap_log_severity severity, const char* text) override {
        // A line starts with the severity as a number and a space, which lets a test check the
        // level by prefix.
        reports->lines.push_back(std::to_string(severity) + " " + text);
    }
    using ClapPluginBase::canUseState;
    using ClapPluginBase::canUseTimerSupport;
};

// A host whose timer support lacks unregister and whose state is complete.
const clap_host_timer_support_t kHalfTimers{[](const clap_host_t*, uint32_t, clap_id*) { return true; }, nullptr};
const clap_host_state_t kState{[](const clap_host_t*) {}};

clap_host_t makeHost() {
    clap_host_t h{};
    h.clap_version = CLAP_VERSION_INIT;
    h.name = "probe host";
    // A lambda without captures converts to the plain function pointer the host struct holds, so
    // it can reach the two constants above but no per-test state. Other ids, the thread check
    // among them, get null: the base has to tell the threads apart without the host.
    h.get_extension = [](const clap_host_t*, const char* id) -> const void* {
        if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &kHalfTimers;
        if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
        return nullptr;
    };
    return h;
}

size_t count(const Reports& r, const std::string& text) {
    size_t n = 0;
    // A line counts once however often the text occurs in it, so the result is a number of
    // reports.
    for (const std::string& line : r.lines) n += line.find(text) != std::string::npos;
    return n;
}

TEST(ClapPluginBase, CallOrderFaultsAreRefusedAndReportedOnce) {
    const clap_host_t host = makeHost();
    Reports reports;
    auto* probe = new Probe(nullptr, &host);
    probe->reports = &reports;
    const clap_plugin_t* p = probe->clapPlugin();
    ASSERT_EQ(ClapPluginBase::from(p), probe);

    EXPECT_FALSE(p->activate(p, 48000, 1, 512)) << "activate before init";
    // Refused again, but the same fault adds no second line: its count below stays 1.
    EXPECT_FALSE(p->activate(p, 48000, 1, 512));
    ASSERT_TRUE(p->init(p));
    EXPECT_TRUE(p->init(p)) << "a second init is ignored";
    clap_process_t process{};
    EXPECT_EQ(p->process(p, &process), CLAP_PROCESS_ERROR) << "process while inactive";
    EXPECT_FALSE(p->activate(p, 0.0, 1, 512)) << "no sample rate";
    ASSERT_TRUE(p->activate(p, 48000, 1, 512));
    EXPECT_FALSE(p->activate(p, 48000, 1, 512)) << "already active";
    // The four refused calls, two before init, one with rate 0 and one while active, never reached
    // the override.
    EXPECT_EQ(probe->activations, 1);
    EXPECT_EQ(p->process(p, &process), CLAP_PROCESS_CONTINUE) << "processing without start still processes";
    EXPECT_TRUE(p->start_processing(p));
    p->stop_processing(p);
    // The first stop matches the start above; this second one is the fault that gets reported. The
    // two deactivate calls below work the same way.
    p->stop_processing(p);
    p->deactivate(p);
    p->deactivate(p);
    // Deactivated while processing (a host that skips stop_processing when
    // it closes a session): processing ends with it, quietly, and the next
    // activation starts afresh.
    ASSERT_TRUE(p->activate(p, 48000, 1, 512));
    EXPECT_TRUE(p->start_processing(p));
    p->deactivate(p);
    EXPECT_FALSE(probe->isProcessing());
    EXPECT_FALSE(probe->isActive());
    ASSERT_TRUE(p->activate(p, 48000, 1, 512));
    EXPECT_TRUE(p->start_processing(p)) << "starts again without a stop in between";
    p->stop_processing(p);
    p->deactivate(p);
    EXPECT_EQ(count(reports, "while the plugin is processing"), 0u);
    EXPECT_EQ(count(reports, "already processing"), 0u);
    // Three accepted activations: the first, the one deactivated while processing, and the one
    // after it.
    EXPECT_EQ(probe->activations, 3);

    EXPECT_EQ(count(reports, "activate was called before init"), 1u);
    EXPECT_EQ(count(reports, "init was called twice"), 1u);
    EXPECT_EQ(count(reports, "process was called while the plugin is not active"), 1u);
    EXPECT_EQ(count(reports, "already active"), 1u);
    EXPECT_EQ(count(reports, "invalid sample rate"), 1u);
    EXPECT_EQ(count(reports, "process was called before start_processing"), 1u);
    EXPECT_EQ(count(reports, "stop_processing was called while the plugin is not processing"), 1u);
    EXPECT_EQ(count(reports, "deactivate was called while the plugin is not active"), 1u);
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    for (const std::string& line : reports.lines) EXPECT_EQ(line.rfind("5 ", 0), 0u) << "host-misbehaving severity";
    p->destroy(p);
}

TEST(ClapPluginBase, WrongThreadsAreReportedOnTheMainThreadOnce) {
    const clap_host_t host = makeHost();
    Reports reports;
    auto* probe = new Probe(nullptr, &host);
    probe->reports = &reports;
    const clap_plugin_t* p = probe->clapPlugin();
    ASSERT_TRUE(p->init(p));
    const auto* latency = static_cast<const clap_plugin_latency_t*>(p->get_extension(p, CLAP_EXT_LATENCY));
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(p->get_extension(p, CLAP_EXT_STATE), nullptr) << "not implemented, not offered";
    std::thread other([&] {
        EXPECT_EQ(latency->get(p), 42u) << "the call still answers";
        latency->get(p);
    });
    // The join orders the other thread's calls before the read of reports, which has no lock of
    // its own.
    other.join();
    EXPECT_TRUE(reports.lines.empty()) << "nothing is written off the main thread";
    // Both calls from the other thread are one kind of fault, so a single line comes out although
    // the call went wrong twice.
    latency->get(p);  // the next main-thread call writes it
    EXPECT_EQ(count(reports, "clap_plugin_latency.get called from the wrong thread"), 1u);
    EXPECT_EQ(reports.lines.size(), 1u);
    p->destroy(p);
}

TEST(ClapPluginBase, PartialHostExtensionsAreUnusableAndReportedOnceWhenUsed) {
    const clap_host_t host = makeHost();
    Reports reports;
    auto* probe = new Probe(nullptr, &host);
    probe->reports = &reports;
    const clap_plugin_t* p = probe->clapPlugin();
    ASSERT_TRUE(p->init(p));
    EXPECT_TRUE(reports.lines.empty()) << "reported when used, not when offered";
    // The null unregister makes the whole extension unusable although its register function is
    // there. The first query writes the report; the second gives the same answer and stays silent.
    EXPECT_FALSE(probe->canUseTimerSupport());
    EXPECT_FALSE(probe->canUseTimerSupport());
    EXPECT_TRUE(probe->canUseState());
    EXPECT_EQ(count(reports, "clap_timer_support is partially implemented"), 1u);
    EXPECT_EQ(reports.lines.size(), 1u);
    p->destroy(p);
}

}  // namespace
