#pragma once
// The rule every format's parameter names keep, checked over all published
// parameters: hosts list parameters by name alone (automation lanes and
// menus, generic editors), so each name is one of a kind without any module
// path, reads "<module> | <name>" with the separator found nowhere inside
// the two parts, and every id means the parameter the product's published
// file gives it (hosts store automation by id; the product's own test holds
// that file to the committed list of the ids hosts knew before).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/object/OX_Types.h"
#include "TestEnv.h"

namespace host_names {

struct KnownId {
    std::string module, shortName;
};

// The published ids as hosts knew them before the published file: id ->
// module and short name (the committed id list).
inline std::map<int32_t, KnownId> knownIds() {
    std::map<int32_t, KnownId> ids;
    std::istringstream lines(velorin::test::readFile(velorin::test::fixturePath("params/published-ids.tsv")));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string id, module, shortName;
        std::getline(fields, id, '\t');
        std::getline(fields, module, '\t');
        std::getline(fields, shortName, '\t');
        ids[std::stoi(id)] = {module, shortName};
    }
    return ids;
}

// The published ids: id -> module and short name, from the lines
// "<id>:<module>:<parameter>"<name>"" of the product's published file.
inline std::map<int32_t, KnownId> publishedIds() {
    std::map<int32_t, KnownId> ids;
    std::istringstream lines(velorin::test::readFile(velorin::test::dataPath(velorin::test::kPublishedParamsFile)));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t first = line.find(':'), second = line.find(':', first + 1), quote = line.find('"');
        if (first == std::string::npos || second == std::string::npos || quote == std::string::npos) continue;
        ids[std::stoi(line.substr(0, first))] = {line.substr(first + 1, second - first - 1),
                                                 line.substr(second + 1, quote - second - 1)};
    }
    return ids;
}

// One format's names by id. `maxLength`: the longest name the format's
// field takes.
inline void checkNames(OX_AudioMan& engine, const std::map<int32_t, std::string>& names, size_t maxLength) {
    const std::map<int32_t, KnownId> known = publishedIds();
    ASSERT_GT(known.size(), 300u);
    ASSERT_EQ(names.size(), known.size()) << "every published parameter, no more";
    std::map<std::string, int32_t> seen;
    for (const auto& [id, name] : names) {
        SCOPED_TRACE("id " + std::to_string(id) + " \"" + name + "\"");
        const auto was = known.find(id);
        ASSERT_NE(was, known.end());
        const ParamInfo* info = engine.getParamInfo(id, true);
        ASSERT_NE(info, nullptr);
        const OX_ModuleTableEntry* module = engine.getModuleTableEntry(info->moduleId);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->shortId, was->second.module) << "the id means another parameter now";
        EXPECT_TRUE(info->matchesShortName(was->second.shortName.c_str())) << "the id means another parameter now";

        const auto [at, fresh] = seen.emplace(name, id);
        EXPECT_TRUE(fresh) << "also the name of id " << at->second;
        EXPECT_LE(name.size(), maxLength);
        const size_t bar = name.find(" | ");
        ASSERT_NE(bar, std::string::npos) << "no module in the name";
        EXPECT_EQ(name.find('|', bar + 2), std::string::npos) << "the separator twice";
        EXPECT_EQ(name.substr(0, bar), module->shortId);
        const std::string own = name.substr(bar + 3);
        EXPECT_TRUE(own == info->longName || info->matchesShortName(own.c_str())) << own;
        EXPECT_EQ(std::string(info->longName).find('|'), std::string::npos) << "a name holds the separator";
    }
}

}  // namespace host_names
