// Every public entry of the engine manager, the parameter core, the voice
// circuit and the interfaces between them names its threads with the tags of
// OX_ThreadCheck.h: in its own comment, in the comment of the group of
// declarations it belongs to, or in the heading of its section. The test
// reads the headers and walks every public entry, so an entry added without
// a contract, or with a tag outside the vocabulary, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::set<std::string> kVocabulary = {
    "main thread", "engaging thread", "idle tick",  "audio thread",
    "voice workers", "host pool",     "any thread", "any thread except audio",
};

struct Entry {
    int line = 0;
    std::string name;
    std::vector<std::string> tags;
};

struct Report {
    std::vector<Entry> entries;
    std::vector<std::string> problems;  // "line: what"
};

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A member comment line of a class (four blanks, then "//").
bool isComment(const std::string& s) { return startsWith(s, "    //"); }
// "// --- name [tag] ---" or "// ==== name ====": a section heading.
bool isHeading(const std::string& s) { return startsWith(s, "    // ---") || startsWith(s, "    // ==="); }
bool isAccess(const std::string& s) {
    return startsWith(s, "public:") || startsWith(s, "protected:") || startsWith(s, "private:");
}

// The thread tags in a text; bracketed texts that speak of threads but are
// not tags of the vocabulary go to `unknown`.
std::vector<std::string> tagsIn(const std::string& text, std::vector<std::string>* unknown) {
    static const std::regex bracket(R"(\[([^\[\]]*)\])");
    static const std::regex thready("thread|tick|pool|worker|engag|audio");
    std::vector<std::string> tags;
    for (std::sregex_iterator it(text.begin(), text.end(), bracket), end; it != end; ++it) {
        std::string inside = (*it)[1].str();
        inside = inside.substr(0, inside.find(';'));
        if (kVocabulary.count(inside))
            tags.push_back(inside);
        else if (unknown && std::regex_search(inside, thready))
            unknown->push_back(inside);
    }
    return tags;
}

// Walks the public members of the named classes in a header text. A member
// entry is a declaration at member indentation with a parameter list.
Report walk(const std::string& text, const std::set<std::string>& classes) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);

    static const std::regex classHead(R"(^(class|struct) (\w+)[^;]*$)");
    static const std::regex entryName(R"((~?\w+|operator\S+)\s*\()");
    Report report;
    bool inClass = false, isPublic = false;
    std::vector<std::string> sectionTags;
    auto problem = [&](size_t n, const std::string& what) {
        report.problems.push_back(std::to_string(n + 1) + ": " + what);
    };
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::smatch m;
        if (!inClass) {
            if (std::regex_match(line, m, classHead) && classes.count(m[2].str())) {
                inClass = true;
                isPublic = m[1] == "struct";
                sectionTags.clear();
            }
            continue;
        }
        if (startsWith(line, "};")) {
            inClass = false;
            continue;
        }
        if (isAccess(line)) {
            isPublic = startsWith(line, "public:");
            sectionTags.clear();
            continue;
        }
        if (!isPublic) continue;
        if (isComment(line)) {
            std::vector<std::string> unknown;
            if (isHeading(line)) {
                // A heading's tags may go on in the comment lines below it.
                std::string heading = line;
                for (size_t k = n + 1; k < lines.size() && isComment(lines[k]) && !isHeading(lines[k]); ++k)
                    heading += " " + lines[k];
                sectionTags = tagsIn(heading, &unknown);
            } else {
                tagsIn(line, &unknown);
            }
            for (const std::string& u : unknown) problem(n, "tag outside the vocabulary: [" + u + "]");
            continue;
        }
        if (line.size() < 5 || line.compare(0, 4, "    ") != 0 || line[4] == ' ') continue;
        const std::string code = line.substr(0, line.find("//"));
        const size_t paren = code.find('(');
        if (paren == std::string::npos) continue;
        const std::string head = code.substr(0, paren);
        if (head.find('=') != std::string::npos || code.find("= delete") != std::string::npos) continue;
        if (std::regex_search(head, std::regex(R"(^\s*(using|typedef|friend|static_assert|enum|struct|class)\b)")))
            continue;

        Entry entry;
        entry.line = static_cast<int>(n + 1);
        if (std::regex_search(code, m, entryName)) entry.name = m[1].str();
        if (code.size() < line.size()) entry.tags = tagsIn(line.substr(code.size()), nullptr);
        // The comment of the group: the comment block above, across the
        // declarations of the group (no blank line between).
        for (size_t k = n; k-- > 0 && entry.tags.empty();) {
            const std::string& above = lines[k];
            if (above.empty() || isHeading(above) || isAccess(above)) break;
            if (isComment(above)) {
                std::string block;
                for (size_t j = k + 1; j-- > 0 && isComment(lines[j]) && !isHeading(lines[j]);)
                    block = lines[j] + " " + block;
                entry.tags = tagsIn(block, nullptr);
                break;
            }
        }
        if (entry.tags.empty()) entry.tags = sectionTags;
        if (entry.tags.empty()) problem(n, "no thread tag: " + entry.name);
        report.entries.push_back(entry);
    }
    return report;
}

std::string readSource(const std::string& relative) {
    // The fixtures sit in tests/fixtures of the source tree.
    std::ifstream file(std::string(VELORIN_FIXTURES) + "/../../src/" + relative);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Header {
    const char* path;
    std::set<std::string> classes;
};

const Header kHeaders[] = {
    {"OrvexFrame/manager/OX_AudioMan.h", {"OX_AudioMan"}},
    {"OrvexFrame/engine/OX_ParameterInterface.h", {"OX_ParameterInterface"}},
    {"OrvexFrame/params/OX_ParaMan.h", {"OX_ParaMan"}},
    {"OrvexFrame/voice/OX_VoiceCircuit.h", {"OX_VoiceCircuit"}},
    {"OrvexFrame/engine/OX_EngineServices.h", {"OX_EngineServices"}},
    {"OrvexFrame/engine/OX_ParameterCoreHost.h", {"OX_ParameterCoreHost"}},
};

}  // namespace

TEST(ThreadTags, EveryPublicEntryNamesItsThreads) {
    for (const Header& h : kHeaders) {
        const std::string text = readSource(h.path);
        ASSERT_FALSE(text.empty()) << h.path;
        const Report report = walk(text, h.classes);
        EXPECT_FALSE(report.entries.empty()) << h.path << ": no public entry found";
        for (const std::string& p : report.problems) ADD_FAILURE() << h.path << ":" << p;
    }
}

// The walk finds entries where the headers put them and reads their tags
// from each of the three places.
TEST(ThreadTags, EntriesCarryTheirContracts) {
    std::map<std::string, std::vector<std::string>> found;
    for (const Header& h : kHeaders)
        for (const Entry& e : walk(readSource(h.path), h.classes).entries)
            if (!found.count(e.name)) found[e.name] = e.tags;
    const struct {
        const char* entry;
        const char* tag;
    } cases[] = {
        {"render", "audio thread"},                       // section heading
        {"getStateInfo", "any thread except audio"},      // own comment
        {"runHostPoolJob", "host pool"},                  // own comment
        {"getOutputMeterValue", "any thread except audio"},  // the group's comment
        {"renderVoice", "voice workers"},                 // second tag of two
        {"buildParameterTable", "engaging thread"},       // interface section
        {"prepareBlockEvents", "audio thread"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(found.count(c.entry)) << c.entry;
        const auto& tags = found[c.entry];
        EXPECT_NE(std::find(tags.begin(), tags.end(), c.tag), tags.end()) << c.entry << " lacks [" << c.tag << "]";
    }
}

// The walk itself: an untagged entry and a misspelt tag are reported; the
// private part, data members and deleted members are not entries.
TEST(ThreadTags, TheWalkReportsWhatIsMissing) {
    const std::string header =
        "class Sample {\n"
        "public:\n"
        "    // Described but without a contract.\n"
        "    void untagged();\n"
        "    // [UI thread]\n"
        "    void misspelt();\n"
        "\n"
        "    // --- values [any thread] ---\n"
        "    float value(int i);\n"
        "    Sample(const Sample&) = delete;\n"
        "    int counter = 0;  // (not an entry)\n"
        "\n"
        "    // Its own tag, not the section's. [main thread]\n"
        "    void own();\n"
        "private:\n"
        "    void hidden();\n"
        "};\n";
    const Report report = walk(header, {"Sample"});
    ASSERT_EQ(report.entries.size(), 4u);
    EXPECT_EQ(report.entries[2].name, "value");
    EXPECT_EQ(report.entries[2].tags, std::vector<std::string>{"any thread"});
    EXPECT_EQ(report.entries[3].tags, std::vector<std::string>{"main thread"});
    const std::vector<std::string> expected = {"4: no thread tag: untagged",
                                               "5: tag outside the vocabulary: [UI thread]",
                                               "6: no thread tag: misspelt"};
    EXPECT_EQ(report.problems, expected);
}
