// The product's tag list and NKS map against the factory bank they ship
// with: both build without an error, every tag a factory preset carries is
// in the list, every tag of the list is used by the bank, and every
// sub-category files under an NKS type.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OrvexFrame/files/LogCapture.h"
#include "TagsTestKit.h"

namespace {

namespace fs = boost::filesystem;

const std::string kData = VELORIN_FACTORY_DATA;

// A quoted meta value of a preset's text: the line after "key:".
std::string metaValue(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + ":\n'");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 4;
    return text.substr(start, text.find('\'', start) - start);
}

std::vector<std::string> entries(const std::string& value) {
    std::vector<std::string> tags;
    std::stringstream in(value);
    for (std::string tag; std::getline(in, tag, ',');) {
        tag.erase(0, tag.find_first_not_of(' '));
        tag.erase(tag.find_last_not_of(' ') + 1);
        if (!tag.empty()) tags.push_back(tag);
    }
    return tags;
}

}  // namespace

TEST(FactoryTagList, BuildsCleanAndFollowsTheBank) {
    velorin::test::LogCapture log;
    const velorin::test::TagFiles files(velorin::test::readFile(kData + "/Velorin_Presets.tags"),
                                        velorin::test::readFile(kData + "/Velorin.nksmap"));
    ASSERT_EQ(files.build(), 1);
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    EXPECT_TRUE(log.hasPart("parsed with 0 errors.")) << "the NKS map was read";
    const velorin::test::AttachedTags attached(files.tagsdb);
    const OX_Tags::Description d = attached.load();
    EXPECT_EQ(d.NKSKind, 0) << "an instrument's map";

    std::map<std::string, const OX_Tags::Group*> groups;
    for (const char* name : {"Categories", "Features", "Character"}) {
        groups[name] = d.findGroupByName(name, std::strcmp);
        ASSERT_NE(groups[name], nullptr) << name;
    }

    // Every tag the bank carries is one of the list's.
    std::set<long long> used;
    int presets = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(kData + "/Presets")) {
        if (e.path().extension() != ".vxp") continue;
        ++presets;
        const std::string text = velorin::test::readFile(e.path().string());
        for (const auto& [key, group] : groups) {
            const std::vector<std::string> tags = entries(metaValue(text, key));
            const std::vector<long long> ids = d.parseTagNames(metaValue(text, key), *group);
            EXPECT_EQ(ids.size(), tags.size())
                << e.path().filename().string() << ": a " << key << " tag not in the list: " << metaValue(text, key);
            used.insert(ids.begin(), ids.end());
        }
    }
    EXPECT_GE(presets, 16);

    // Every tag of the list is carried by a factory preset; every
    // sub-category has its NKS type.
    for (const OX_Tags::Group* sub : d.getChildGroups(*groups["Categories"]))
        for (const OX_Tags::Tag& tag : sub->tags) {
            if (tag.name == sub->name) continue;  // the category as a whole
            EXPECT_TRUE(used.count(tag.tagID)) << "no factory preset is a " << sub->name << ":" << tag.name;
            OX_Sqlite::Statement s(*attached.db,
                                   "SELECT count(*) FROM tagsDB.NKSTypes WHERE category=? AND subcategory=?;");
            s.bind(1, sub->name).bind(2, tag.name);
            EXPECT_TRUE(s.step()) << sub->name << ":" << tag.name;
            EXPECT_EQ(s.columnInt64(0), 1) << sub->name << ":" << tag.name << " has no NKS type";
        }
    for (const char* name : {"Features", "Character"})
        for (const OX_Tags::Tag& tag : groups[name]->tags)
            EXPECT_TRUE(used.count(tag.tagID)) << "no factory preset carries the " << name << " tag " << tag.name;
}
