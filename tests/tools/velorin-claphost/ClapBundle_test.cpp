// The bundle the user gets, loaded the way a host loads it: what it exports,
// what the host's info command reports, state saved and restored through
// files, and an instance driven through the host's threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "ClapHost.h"
#include "Commands.h"
#include "TestEnv.h"

namespace {

const std::string kBundle = VELORIN_CLAP_PATH;

std::string run(const std::vector<std::string>& args, int* code, std::string* errors = nullptr) {
    std::ostringstream out, err;
    *code = claphost::runCommandLine(args, out, err);
    if (errors) *errors = err.str();
    return out.str();
}

TEST(ClapBundle, ExportsOnlyTheEntry) {
    FILE* pipe = popen(("nm -D --defined-only '" + kBundle + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char line[512];
    while (fgets(line, sizeof line, pipe)) symbols += line;
    ASSERT_EQ(pclose(pipe), 0) << "nm failed";
    std::istringstream lines(symbols);
    std::string entry;
    std::vector<std::string> names;
    while (std::getline(lines, entry)) names.push_back(entry.substr(entry.rfind(' ') + 1));
    EXPECT_EQ(names, std::vector<std::string>{"clap_entry"}) << symbols;
}

TEST(ClapBundle, InfoDescribesThePluginAndItsFactories) {
    int code = -1;
    std::string errors;
    const std::string info = run({"info", kBundle}, &code, &errors);
    EXPECT_EQ(code, 0) << errors;
    for (const char* expected : {
             "entry: CLAP 1.2.0",
             "plugin 0: com.z-ka.Velorin \"Velorin\" by z-ka, version 1.1.3, CLAP 1.2.0",
             "converter 0: com.z-ka.converter.Velorin.vst2->clap from vst2 1383347565 to clap com.z-ka.Velorin",
             "converter 1: com.z-ka.converter.Velorin.vst3->clap from vst3 D39D5B69D6AF42FA123456785274356D",
             "auv2 0: type aumu, subtype Rt5m",
             "clap.preset-discovery-factory/draft-2 answers the same factory: yes",
             "entry init twice, deinit once: balanced",
             "note input 0: \"MIDI Input\", dialects 7, preferred 1",
             "audio output 0: \"Main Output\", 2 channel(s), stereo",
         })
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
    EXPECT_EQ(errors.find("violation"), std::string::npos) << errors;
}

TEST(ClapBundle, StateSurvivesSaveLoadSaveThroughFiles) {
    const std::string dir = velorin::test::makeTempDir("clapstate");
    int code = -1;
    std::string errors;
    run({"state-save", kBundle, dir + "/first.state"}, &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    const std::string first = velorin::test::readFile(dir + "/first.state");
    ASSERT_EQ(first.rfind("#pgm=", 0), 0u);

    // The same patch under another program name.
    const std::string renamed = "#pgm=Lead\n" + first.substr(first.find('\n') + 1);
    ASSERT_TRUE(velorin::test::writeFile(dir + "/renamed.state", renamed));
    const std::string report = run({"state-load", kBundle, dir + "/renamed.state", "--out", dir + "/again.state"},
                                   &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    EXPECT_NE(report.find("program \"Lead\""), std::string::npos) << report;
    const std::string again = velorin::test::readFile(dir + "/again.state");
    EXPECT_EQ(again.rfind("#pgm=Lead\n", 0), 0u);
    // Loaded in a fresh instance and saved, it comes back byte for byte.
    run({"state-load", kBundle, dir + "/again.state", "--out", dir + "/third.state"}, &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    EXPECT_TRUE(velorin::test::readFile(dir + "/third.state") == again);

    EXPECT_EQ(run({"state-load", kBundle, dir + "/missing.state"}, &code), "");
    EXPECT_EQ(code, 1);
    run({"nonsense", kBundle}, &code);
    EXPECT_EQ(code, 2);
}

TEST(ClapBundle, InstanceRunsOnTheHostsThreadsWithoutViolations) {
    claphost::Library library;
    std::string error;
    ASSERT_TRUE(library.load(kBundle, &error)) << error;
    claphost::Host host(library);
    ASSERT_TRUE(host.create("com.z-ka.Velorin"));
    ASSERT_TRUE(host.init());
    ASSERT_TRUE(host.activate(48000, 1, 256));
    host.setBuffers(2, 0, 256);
    claphost::EventList events;
    events.addNote(CLAP_EVENT_NOTE_ON, 0, 0, 60, 0.9);
    ASSERT_EQ(host.process(256, events), CLAP_PROCESS_CONTINUE);
    events.clear();
    for (int block = 0; block < 40; ++block) ASSERT_EQ(host.process(256, events), CLAP_PROCESS_CONTINUE);
    // The engine's idle tick runs from the host's timer and reports voices.
    EXPECT_TRUE(host.pumpUntil([&] { return host.voiceInfoChanged.load() > 0; }, 20.0));
    EXPECT_GT(host.timerFires.load(), 0);
    host.destroy();
    EXPECT_TRUE(host.violations().empty()) << host.violations().front();
}

}  // namespace
