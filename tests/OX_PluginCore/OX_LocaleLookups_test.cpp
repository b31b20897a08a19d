// Every text the code looks up in the locale exists in the English table: a
// missing key shows its lookup key and logs an error a host may show its
// user ("String 'Lock' is not in string table of locale 'en'"). The walk
// collects the keys from the sources, where they are written: the texts
// given to the translating calls (translate, tr, translateText,
// localeTranslate), to the menus that translate their titles (an action,
// a sub-menu or a menu whose "no translate" flag is false), the flagged
// dialog texts, the buttons of message boxes, and the constant tables those
// calls read by name; then the texts the dialog descriptions flag for
// translation and the converter names the value displays offer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <boost/filesystem.hpp>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "OrvexFrame/object/OX_Types.h"
#include "TestEnv.h"

namespace {

namespace fs = boost::filesystem;

std::string sourceRoot() { return velorin::test::fixturePath("../.."); }

// The source with its comments blanked out (string and character literals kept).
std::string withoutComments(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < s.size() && s[j] != c) j += s[j] == '\\' ? 2 : 1;
            out.append(s, i, j + 1 - i);
            i = j + 1;
        } else if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            if (i == std::string::npos) break;
        } else if (s.compare(i, 2, "/*") == 0) {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The text of one C++ string literal's body.
std::string unescape(const std::string& body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const char e = body[++i];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    }
    return out;
}

// The string literals of a piece of code, adjacent literals joined as the
// compiler joins them.
std::vector<std::string> literals(const std::string& code) {
    std::vector<std::string> out;
    bool joining = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            size_t j = i + 1;
            while (j < code.size() && code[j] != '"') j += code[j] == '\\' ? 2 : 1;
            const std::string text = unescape(code.substr(i + 1, j - i - 1));
            if (joining)
                out.back() += text;
            else
                out.push_back(text);
            joining = true;
            i = j;
        } else if (c == '\'') {
            size_t j = i + 1;
            while (j < code.size() && code[j] != '\'') j += code[j] == '\\' ? 2 : 1;
            joining = false;
            i = j;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            joining = false;
        }
    }
    return out;
}

// The top-level arguments of the call whose "(" is at `open`, or none when
// the parentheses do not close.
std::vector<std::string> arguments(const std::string& s, size_t open) {
    std::vector<std::string> parts;
    int depth = 0;
    size_t start = open + 1;
    for (size_t i = open; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < s.size() && s[j] != c) j += s[j] == '\\' ? 2 : 1;
            i = j;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) {
                parts.push_back(s.substr(start, i - start));
                return parts;
            }
        } else if (c == ',' && depth == 1) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return {};
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    const size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The literals a constant of this file holds ("kName = ...;" or
// "kName[] = {...};"); for a table of records, the first text of each.
std::vector<std::string> constantTexts(const std::string& file, const std::string& name, bool firstOfEach) {
    for (size_t at = file.find(name); at != std::string::npos; at = file.find(name, at + 1)) {
        if (at > 0 && identifierChar(file[at - 1])) continue;
        size_t i = at + name.size();
        if (i < file.size() && identifierChar(file[i])) continue;
        while (i < file.size() && (file[i] == ' ' || file[i] == '[' || file[i] == ']' ||
                                   std::isalnum(static_cast<unsigned char>(file[i]))))
            ++i;
        if (i >= file.size() || file[i] != '=' || (i + 1 < file.size() && file[i + 1] == '=')) continue;
        const std::string value = file.substr(i + 1, file.find(';', i) - i - 1);
        if (!firstOfEach) return literals(value);
        std::vector<std::string> first;
        for (size_t b = value.find('{', value.find('{') + 1); b != std::string::npos; b = value.find('{', b + 1)) {
            const std::vector<std::string> record = literals(value.substr(b, value.find('}', b) - b));
            if (!record.empty()) first.push_back(record.front());
        }
        return first;
    }
    return {};
}

struct Lookups {
    std::map<std::string, std::set<std::string>> keys;  // key -> where
    void add(const std::vector<std::string>& texts, const std::string& where) {
        for (const std::string& t : texts) keys[t].insert(where);
    }
};

// The keys of one translated argument: its literals and the texts of the
// file's constants it names.
void addArgument(Lookups& found, const std::string& file, const std::string& argument, const std::string& where) {
    found.add(literals(argument), where);
    for (size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != 'k' || (i > 0 && identifierChar(argument[i - 1])) || i + 1 >= argument.size() ||
            !std::isupper(static_cast<unsigned char>(argument[i + 1])))
            continue;
        size_t end = i;
        while (end < argument.size() && identifierChar(argument[end])) ++end;
        const std::string name = argument.substr(i, end - i);
        size_t after = end;
        if (after < argument.size() && argument[after] == '[') after = argument.find(']', after) + 1;
        const bool member = after < argument.size() && argument[after] == '.';
        found.add(constantTexts(file, name, member), where);
        i = end;
    }
}

Lookups walkSources() {
    Lookups found;
    const fs::path src = fs::path(sourceRoot()) / "src";
    for (fs::recursive_directory_iterator it(src), end; it != end; ++it) {
        const std::string ext = it->path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string file = withoutComments(velorin::test::readFile(it->path().string()));
        const std::string where = fs::relative(it->path(), src).string();
        for (size_t i = 0; i < file.size(); ++i) {
            if (!std::isalpha(static_cast<unsigned char>(file[i])) || (i > 0 && identifierChar(file[i - 1]))) continue;
            size_t end = i;
            while (end < file.size() && identifierChar(file[end])) ++end;
            const std::string name = file.substr(i, end - i);
            size_t open = end;
            while (open < file.size() && file[open] == ' ') ++open;
            const bool call = open < file.size() && file[open] == '(';
            const bool braces = open < file.size() && file[open] == '{';
            if (call) {
                const std::vector<std::string> args = arguments(file, open);
                auto flag = [&args](size_t k) { return args.size() > k ? trimmed(args[k]) : std::string(); };
                if (name == "translate" || name == "tr" || name == "translateText" || name == "localeTranslate") {
                    for (const std::string& a : args) addArgument(found, file, a, where);
                } else if ((name == "addAction" || name == "addActionNoData" || name == "addSubMenu") &&
                           flag(1) == "false") {
                    addArgument(found, file, args[0], where);
                } else if (name == "addSimpleAction" && !args.empty()) {
                    addArgument(found, file, args[0], where);
                } else if (name == "addAlternateAction" && args.size() > 1) {
                    addArgument(found, file, args[1], where);
                } else if (name == "Menu" && flag(2) == "false") {
                    addArgument(found, file, args[1], where);
                } else if (name == "showMessageBoxWithButtons") {
                    // The buttons' labels, a list written in place.
                    for (const std::string& a : args)
                        if (trimmed(a).rfind('{', 0) == 0) found.add(literals(a), where);
                }
            } else if (braces && name == "Text") {
                // A dialog text flagged for translation: Text{"...", true}.
                const std::vector<std::string> args = arguments(file, open);
                if (args.size() == 2 && trimmed(args[1]) == "true") addArgument(found, file, args[0], where);
            }
            i = end - 1;
        }
    }
    return found;
}

void walkDialogs(const nlohmann::json& node, const std::string& where, Lookups& found) {
    if (node.is_object()) {
        const auto flag = node.find("TranslateText");
        const auto text = node.find("Text");
        if (flag != node.end() && flag->is_boolean() && flag->get<bool>() && text != node.end() && text->is_string())
            found.keys[text->get<std::string>()].insert(where);
        for (const auto& [key, value] : node.items()) walkDialogs(value, where, found);
    } else if (node.is_array()) {
        for (const auto& value : node) walkDialogs(value, where, found);
    }
}

TEST(LocaleLookups, EveryKeyTheCodeLooksUpIsInTheEnglishTable) {
    const std::string root = sourceRoot();
    const auto table = nlohmann::json::parse(velorin::test::readFile(root + "/data/Locale/en.zka-locale/strings.json"));
    ASSERT_TRUE(table.is_object());

    Lookups found = walkSources();
    for (fs::directory_iterator it(fs::path(root) / "data" / "dialogs"), end; it != end; ++it)
        if (it->path().extension() == ".json")
            walkDialogs(nlohmann::json::parse(velorin::test::readFile(it->path().string())),
                        "data/dialogs/" + it->path().filename().string(), found);
    for (const OX_ConverterKindEntry& kind : kConverterKindTable)
        if (*kind.name) found.keys[kind.name].insert("the converter kinds (OX_Types.h)");

    // The walk sees the lookups it is meant to see.
    for (const char* known : {"Lock", "Locked", "Chromatic", "top level only", "OK", "Cancel", "Create",
                              "Load Init Preset?", "Preset Database rebuilt", "Milliseconds"})
        EXPECT_TRUE(found.keys.count(known)) << "the walk no longer finds \"" << known << "\"";
    EXPECT_GT(found.keys.size(), 100u);

    for (const auto& [key, where] : found.keys)
        EXPECT_TRUE(table.contains(key)) << "\"" << key << "\" (looked up in " << *where.begin()
                                         << ") is not in the English table";
}

}  // namespace
