// The published parameter file the product ships: every automatable
// parameter at the id hosts know it by (the committed id list), with the
// name hosts see, read back by the engine from the machine's maker folder
// without moving anything.
//
// With VELORIN_UPDATE_GOLDEN=1 the test first writes the file anew
// (scripts/regen): the ids it holds stay, a new automatable parameter takes
// the next id after the last, names follow the engine's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../OrvexFrame/std/LogCapture.h"
#include "OX_PluginCore/HostParamNameRule.h"
#include "OrvexFrame/params/OX_CustomParams.h"
#include "TestEnv.h"
#include "product/Velorin_AudioMan.h"

namespace {

constexpr const char* kFileName = "com.z-ka.Velorin.publicparams.txt";

bool updating() {
    const char* v = std::getenv("VELORIN_UPDATE_GOLDEN");
    return v && std::strcmp(v, "1") == 0;
}

// A product engine engaged without a published file: the engine's own order.
struct Engaged {
    Engaged() {
        velorin::test::StderrFile log;
        engine = std::make_unique<Velorin_AudioMan>(Velorin_AudioMan::kPlugInID);
        engine->engage();
        log.text();
    }
    ~Engaged() { engine->disengage(); }
    std::unique_ptr<Velorin_AudioMan> engine;
};

struct Entry {
    std::string text;
    CustomParamTable::Line line;
};

// The entries of a file's text; lines that are no entry must be comments.
std::vector<Entry> entriesOf(const std::string& text) {
    std::vector<Entry> entries;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        Entry e{l, {}};
        if (CustomParamTable::scanLine(l.c_str(), &e.line))
            entries.push_back(e);
        else
            EXPECT_EQ(l.rfind('#', 0), 0u) << "neither an entry nor a comment: " << l;
        EXPECT_LE(l.size(), size_t(CustomParamTable::kMaxLineChars)) << l;
    }
    return entries;
}

}  // namespace

TEST(VelorinPublishedParams, TheShippedFileHoldsEveryAutomatableParameterAtItsKnownId) {
    Engaged e;
    OX_AudioMan& engine = *e.engine;
    const std::string path = velorin::test::dataPath(kFileName);
    std::string text = velorin::test::readFile(path);
    if (updating()) {
        std::vector<std::string> dropped;
        const std::string fresh = CustomParamTable::composeText(&engine, text, &dropped);
        for (const std::string& line : dropped) ADD_FAILURE() << "names no published parameter: " << line;
        if (fresh != text) {
            ASSERT_TRUE(velorin::test::writeFile(path, fresh)) << path;
        }
        text = fresh;
    }
    ASSERT_FALSE(text.empty()) << path;

    const int32_t count = engine.getNumParameters(true);
    const std::vector<Entry> entries = entriesOf(text);
    ASSERT_EQ(int32_t(entries.size()), count) << "one entry per automatable parameter";
    const std::map<int32_t, host_names::KnownId> known = host_names::knownIds();
    std::set<int32_t> named;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(entry.line.published, int32_t(i)) << "ids in order from 0, without gaps";
        ASSERT_TRUE(entry.line.hasTarget);
        const ParamInfo* info = engine.findParameter(entry.line.module, entry.line.parameter);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->flags & ParamInfo::kFlagAutomatable);
        EXPECT_TRUE(named.insert(info->ParamID).second) << "named twice";
        EXPECT_EQ(std::string(entry.line.name),
                  std::string(info->longName).substr(0, CustomParamTable::kPublishedNameChars))
            << "the name hosts see";
        const auto was = known.find(entry.line.published);
        if (was != known.end()) {
            EXPECT_EQ(was->second.module, entry.line.module) << "the id means another parameter now";
            EXPECT_TRUE(info->matchesShortName(was->second.shortName.c_str())) << "the id means another parameter now";
        }
    }
    EXPECT_EQ(CustomParamTable::composeText(&engine, text), text) << "the file is not up to date: run scripts/regen";

    // Installed where the engine looks (the machine's maker folder), the file
    // moves no id and renames nothing.
    const std::string installed = CustomParamTable::filePath(&engine);
    EXPECT_EQ(std::filesystem::path(installed).filename(), kFileName);
    EXPECT_EQ(std::filesystem::path(installed).parent_path().filename(), "z-ka");
    ASSERT_TRUE(velorin::test::writeFile(installed, text));
    CustomParamTable table;
    table.init(&engine);
    velorin::test::StderrFile log;
    table.createCrossReference(&engine);
    EXPECT_NE(log.text().find("LOADING CUSTOM PARAMS"), std::string::npos);
    std::filesystem::remove(installed);
    EXPECT_EQ(table.getMovedCount(), 0);
    for (int32_t i = 0; i < count; ++i) {
        const ParamInfo* info = engine.getParamInfo(i, true);
        EXPECT_EQ(table.getInternalIDFromPublished(i), info->ParamID) << i;
        EXPECT_EQ(std::string(table.getPublishedName(i)), std::string(info->longName).substr(0, 22)) << i;
    }
}
