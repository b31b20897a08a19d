// The published parameter ids the product ships: every automatable
// parameter at the id hosts know it by (the committed id list,
// data/com.z-ka.Velorin.publicparams.txt), compiled into the binary, so an
// instance gives every parameter its id with or without a data folder.
//
// With VELORIN_UPDATE_GOLDEN=1 the test first writes the file anew
// (scripts/regen, which then builds the binary again): the ids it holds
// stay, a new automatable parameter takes the next id after the last.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
#include "product/Velorin_PublishedParams.h"

namespace {

bool updating() {
    const char* v = std::getenv("VELORIN_UPDATE_GOLDEN");
    return v && std::strcmp(v, "1") == 0;
}

// A product engine engaged as a user's is.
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
    const std::string path = velorin::test::dataPath(velorin::test::kPublishedParamsFile);
    std::string text = velorin::test::readFile(path);
    if (updating()) {
        std::vector<std::string> dropped;
        const std::string fresh = CustomParamTable::composeText(&engine, text, &dropped);
        for (const std::string& line : dropped) ADD_FAILURE() << "names no published parameter: " << line;
        if (fresh != text) {
            ASSERT_TRUE(velorin::test::writeFile(path, fresh)) << path;
            GTEST_SKIP() << "wrote " << path << ": build again and run the test";
        }
        text = fresh;
    }
    ASSERT_FALSE(text.empty()) << path;
    EXPECT_EQ(CustomParamTable::composeText(&engine, text), text) << "the file is not up to date: run scripts/regen";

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
        // The engine publishes it at the file's id.
        EXPECT_EQ(info->automationIndex, entry.line.published);
        EXPECT_EQ(engine.getParamInfo(entry.line.published, true), info);
        if (entry.line.name[0]) {
            EXPECT_STREQ(info->longName, entry.line.name);
        }
        const auto was = known.find(entry.line.published);
        if (was != known.end()) {
            EXPECT_EQ(was->second.module, entry.line.module) << "the id means another parameter now";
            EXPECT_TRUE(info->matchesShortName(was->second.shortName.c_str())) << "the id means another parameter now";
        }
    }

    // The binary holds the file as it is (scripts/regen builds again after
    // writing it).
    EXPECT_EQ(std::string(Velorin_PublishedParams::text(), size_t(Velorin_PublishedParams::length())), text)
        << "the binary's ids are not the shipped file's: build again";
}

TEST(VelorinPublishedParams, AFreshInstanceWithoutADataFolderPublishesTheShippedIds) {
    // As a plug-in copied alone or run from a build tree: no machine or user
    // data folder holds anything of the product.
    struct EmptyDataFolders {
        EmptyDataFolders() {
            for (const char* name : {"XDG_DATA_DIRS", "XDG_DATA_HOME"}) {
                const char* v = std::getenv(name);
                saved.emplace_back(name, v ? v : "");
                setenv(name, velorin::test::makeTempDir("nodata").c_str(), 1);
            }
        }
        ~EmptyDataFolders() {
            for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<std::pair<std::string, std::string>> saved;
    } noData;

    Engaged e;
    OX_AudioMan& engine = *e.engine;
    const std::vector<Entry> entries =
        entriesOf(velorin::test::readFile(velorin::test::dataPath(velorin::test::kPublishedParamsFile)));
    ASSERT_EQ(int32_t(entries.size()), engine.getNumParameters(true));
    ASSERT_NE(engine.getCustomParamTable(), nullptr);
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.text);
        const ParamInfo* info = engine.findParameter(entry.line.module, entry.line.parameter);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->automationIndex, entry.line.published);
        EXPECT_EQ(engine.getParamInfo(entry.line.published, true), info);
        EXPECT_EQ(engine.getCustomParamTable()->getInternalIDFromPublished(entry.line.published), info->ParamID);
    }
}
