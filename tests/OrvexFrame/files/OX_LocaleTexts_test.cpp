// Every text the code looks up in the locale is in the English string table
// (data/Locale/en.zka-locale/strings.json): a missing one is shown as its
// key and logged as an error on every use.
//
// The texts are found where the code hands them over as literals:
//   - translate(...), tr(...), translateText(...), translated(...): every
//     literal argument (both sides of a "?:");
//   - fillTemplate(host, TEXT, ...), showError(host, TITLE, ...) and
//     askReplace(context, TITLE, TEXT, ...): the texts named;
//   - a constant ("kTitle") in those places: the literals it is defined with
//     (a text or a flat list of texts; tables of records are not read);
//   - the message boxes of OX_Dialog: texts flagged for translation
//     ({"text", true}) and the button labels ({"Replace", "Skip"});
//   - menu items added with their translation on (addAction("text", false, ...));
//   - the described dialogs (data/dialogs): texts with "TranslateText": true;
//   - the labels of the standard button sets.
// Texts that only reach a lookup through a variable (a name from the GUI
// script, a table read at run time) are not seen here.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestEnv.h"

namespace bfs = boost::filesystem;

namespace {

const std::string kRoot = std::string(VELORIN_FIXTURES) + "/../..";

bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A C++ source as the lookups read it: comments blanked, literals kept.
class Source {
public:
    explicit Source(std::string text) : t_(std::move(text)) { blankComments(); }
    const std::string& text() const { return t_; }

    // The end of the literal that starts at `i` (0 when none starts there);
    // `value` gets a string literal's bytes.
    size_t literalAt(size_t i, std::string* value) const {
        if (t_[i] == '\'') {
            size_t j = i + 1;
            while (j < t_.size() && t_[j] != '\'') j += t_[j] == '\\' ? 2 : 1;
            return j + 1;
        }
        if (t_[i] == 'R' && i + 1 < t_.size() && t_[i + 1] == '"' && (i == 0 || !identChar(t_[i - 1]))) {
            const size_t open = t_.find('(', i + 2);
            const std::string close = ")" + t_.substr(i + 2, open - i - 2) + "\"";
            const size_t end = t_.find(close, open);
            if (value) *value = t_.substr(open + 1, end - open - 1);
            return end + close.size();
        }
        if (t_[i] != '"') return 0;
        std::string out;
        size_t j = i + 1;
        for (; j < t_.size() && t_[j] != '"'; ++j) {
            if (t_[j] != '\\') {
                out += t_[j];
                continue;
            }
            const char e = t_[++j];
            if (e == 'n') out += '\n';
            else if (e == 't') out += '\t';
            else if (e == 'r') out += '\r';
            else if (e == 'x') {
                size_t used = 0;
                out += static_cast<char>(std::stoi(t_.substr(j + 1, 2), &used, 16));
                j += used;
            } else if (e == '0') out += '\0';
            else out += e;
        }
        if (value) *value = out;
        return j + 1;
    }

    // The position after the bracket that closes the one at `i`.
    size_t closing(size_t i) const {
        int depth = 0;
        for (size_t j = i; j < t_.size();) {
            if (const size_t end = literalAt(j, nullptr)) {
                j = end;
                continue;
            }
            const char c = t_[j];
            if (c == '(' || c == '{' || c == '[') ++depth;
            if ((c == ')' || c == '}' || c == ']') && --depth == 0) return j + 1;
            ++j;
        }
        return t_.size();
    }

    // The arguments of the call whose "(" is at `i`, as [begin, end) ranges.
    std::vector<std::pair<size_t, size_t>> arguments(size_t i) const {
        std::vector<std::pair<size_t, size_t>> out;
        const size_t end = closing(i) - 1;
        size_t start = i + 1;
        for (size_t j = start; j < end;) {
            if (const size_t after = literalAt(j, nullptr)) {
                j = after;
            } else if (t_[j] == '(' || t_[j] == '{' || t_[j] == '[') {
                j = closing(j);
            } else if (t_[j] == ',') {
                out.emplace_back(start, j);
                start = ++j;
            } else {
                ++j;
            }
        }
        out.emplace_back(start, end);
        return out;
    }

    // The texts of the literals in [begin, end) outside any bracket; adjacent
    // literals form one text.
    std::vector<std::string> topLiterals(size_t begin, size_t end) const {
        std::vector<std::string> out;
        bool joining = false;
        for (size_t j = begin; j < end;) {
            std::string value;
            if (const size_t after = literalAt(j, &value)) {
                if (t_[j] != '\'') {
                    if (joining) out.back() += value;
                    else out.push_back(value);
                    joining = true;
                }
                j = after;
            } else if (t_[j] == '(' || t_[j] == '{' || t_[j] == '[') {
                j = closing(j);
                joining = false;
            } else {
                if (!std::isspace(static_cast<unsigned char>(t_[j]))) joining = false;
                ++j;
            }
        }
        return out;
    }

    // Calls `visit(name, position after the name)` for every identifier
    // outside literals.
    template <class F>
    void identifiers(F visit) const {
        for (size_t i = 0; i < t_.size();) {
            if (const size_t after = literalAt(i, nullptr)) {
                i = after;
            } else if (identChar(t_[i]) && (i == 0 || !identChar(t_[i - 1]))) {
                size_t j = i;
                while (j < t_.size() && identChar(t_[j])) ++j;
                visit(t_.substr(i, j - i), j);
                i = j;
            } else {
                ++i;
            }
        }
    }

    size_t skipSpace(size_t i) const {
        while (i < t_.size() && std::isspace(static_cast<unsigned char>(t_[i]))) ++i;
        return i;
    }
    std::string trimmed(size_t begin, size_t end) const {
        begin = skipSpace(begin);
        while (end > begin && std::isspace(static_cast<unsigned char>(t_[end - 1]))) --end;
        return t_.substr(begin, end - begin);
    }

private:
    void blankComments() {
        for (size_t i = 0; i < t_.size();) {
            if (const size_t after = literalAt(i, nullptr)) {
                i = after;
            } else if (t_.compare(i, 2, "//") == 0) {
                const size_t end = std::min(t_.find('\n', i), t_.size());
                std::fill(t_.begin() + static_cast<long>(i), t_.begin() + static_cast<long>(end), ' ');
                i = end;
            } else if (t_.compare(i, 2, "/*") == 0) {
                const size_t end = std::min(t_.find("*/", i + 2) + 2, t_.size());
                for (size_t j = i; j < end; ++j)
                    if (t_[j] != '\n') t_[j] = ' ';
                i = end;
            } else {
                ++i;
            }
        }
    }

    std::string t_;
};

// The project's constants are named "kSomething".
bool isConstant(const std::string& name) {
    return name.size() > 1 && name[0] == 'k' && std::isupper(static_cast<unsigned char>(name[1])) &&
           std::all_of(name.begin(), name.end(), identChar);
}

using Where = std::set<std::string>;

struct Lookups {
    std::map<std::string, Where> texts;
    std::map<std::string, std::vector<std::string>> constantsEverywhere;

    void add(const std::string& text, const std::string& where) { texts[text].insert(where); }
};

// "kName = ..." and "kName[] = {...}": the literals each constant holds.
std::map<std::string, std::vector<std::string>> constantsOf(const Source& s) {
    std::map<std::string, std::vector<std::string>> out;
    const std::string& t = s.text();
    s.identifiers([&](const std::string& name, size_t after) {
        if (!isConstant(name)) return;
        size_t i = s.skipSpace(after);
        if (i < t.size() && t[i] == '[') i = s.skipSpace(s.closing(i));
        if (i >= t.size() || t[i] != '=' || (i + 1 < t.size() && t[i + 1] == '=')) return;
        i = s.skipSpace(i + 1);
        size_t end = i < t.size() && t[i] == '{' ? s.closing(i) : t.find(';', i);
        const size_t from = i < t.size() && t[i] == '{' ? i + 1 : i;
        if (t[i] == '{') {
            // A flat list of texts; a table of records is not looked into
            // (which field a lookup takes is not known here).
            std::vector<std::string> values;
            for (size_t j = from; j < end - 1;) {
                std::string value;
                if (const size_t a = s.literalAt(j, &value)) {
                    if (t[j] != '\'') values.push_back(value);
                    j = a;
                } else if (t[j] == '{') {
                    return;
                } else {
                    ++j;
                }
            }
            for (std::string& v : values) out[name].push_back(std::move(v));
        } else {
            for (const std::string& v : s.topLiterals(from, end)) out[name].push_back(v);
        }
    });
    return out;
}

void scanSource(const Source& s, const std::string& where, Lookups& found) {
    const std::string& t = s.text();
    const auto fileConstants = constantsOf(s);
    const auto addArgument = [&](size_t begin, size_t end, const char* kind = "") {
        for (const std::string& text : s.topLiterals(begin, end)) found.add(text, where + kind);
        // Constants named in the argument.
        const Source argument(t.substr(begin, end - begin));
        argument.identifiers([&](const std::string& name, size_t) {
            if (!isConstant(name)) return;
            auto it = fileConstants.find(name);
            const std::vector<std::string>* values = it != fileConstants.end() ? &it->second : nullptr;
            if (!values) {
                auto global = found.constantsEverywhere.find(name);
                if (global != found.constantsEverywhere.end()) values = &global->second;
            }
            if (values)
                for (const std::string& v : *values) found.add(v, where + " " + name);
        });
    };
    static const std::set<std::string> kCalls = {"translate",  "tr",         "translateText", "translated",
                                                  "fillTemplate", "showError", "askReplace",  "addAction",
                                                  "addActionNoData", "addSubMenu"};
    s.identifiers([&](const std::string& name, size_t after) {
        if (!kCalls.count(name) && name.rfind("showMessageBox", 0) != 0) return;
        const size_t open = s.skipSpace(after);
        if (open >= t.size() || t[open] != '(') return;
        const auto args = s.arguments(open);
        if (name == "translate" || name == "tr" || name == "translateText" || name == "translated") {
            for (const auto& [b, e] : args) addArgument(b, e);
        } else if (name == "fillTemplate" || name == "showError") {
            if (args.size() > 1 && s.trimmed(args[0].first, args[0].second) != "nullptr")
                addArgument(args[1].first, args[1].second);
        } else if (name == "askReplace") {
            for (size_t a = 1; a < 3 && a < args.size(); ++a) addArgument(args[a].first, args[a].second);
        } else if (name.rfind("showMessageBox", 0) == 0) {
            for (const auto& [b, e] : args) {
                // "{...}" or "OX_Dialog::Text{...}".
                size_t brace = s.skipSpace(b);
                while (brace < e && (identChar(t[brace]) || t[brace] == ':')) ++brace;
                if (brace >= e || t[brace] != '{') continue;
                const auto inner = s.arguments(brace);
                const auto first = s.topLiterals(inner[0].first, inner[0].second);
                if (inner.size() == 2 && first.size() == 1 && s.trimmed(inner[1].first, inner[1].second) == "true") {
                    found.add(first[0], where);
                } else if (brace == s.skipSpace(b)) {
                    // A list of button labels: literals and constants only.
                    bool labels = true;
                    for (const auto& [lb, le] : inner) {
                        const std::string element = s.trimmed(lb, le);
                        labels = labels && !element.empty() &&
                                 (element.front() == '"' ? s.topLiterals(lb, le).size() == 1 : isConstant(element));
                    }
                    if (labels)
                        for (const auto& [lb, le] : inner) addArgument(lb, le, " (button)");
                }
            }
        } else if (name == "addAction" || name == "addActionNoData" || name == "addSubMenu") {
            if (args.size() < 2 || s.trimmed(args[1].first, args[1].second) != "false") return;
            const auto text = s.topLiterals(args[0].first, args[0].second);
            if (text.size() == 1 && s.trimmed(args[0].first, args[0].second).front() == '"')
                found.add(text[0], where + " (menu)");
        }
    });
}

void scanDialog(const nlohmann::json& node, const std::string& where, Lookups& found) {
    if (node.is_object()) {
        const auto translate = node.find("TranslateText");
        const auto text = node.find("Text");
        if (translate != node.end() && *translate == true && text != node.end() && text->is_string())
            found.add(text->get<std::string>(), where);
        for (const auto& [key, value] : node.items()) scanDialog(value, where, found);
    } else if (node.is_array()) {
        for (const auto& value : node) scanDialog(value, where, found);
    }
}

std::vector<std::string> filesBelow(const std::string& folder, const std::vector<std::string>& extensions) {
    std::vector<std::string> out;
    for (bfs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        const std::string ext = it->path().extension().string();
        if (bfs::is_regular_file(it->status()) &&
            std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

Lookups scanTree() {
    Lookups found;
    std::vector<std::pair<std::string, Source>> sources;
    for (const std::string& path : filesBelow(kRoot + "/src", {".cpp", ".h"})) {
        sources.emplace_back(bfs::path(path).lexically_relative(kRoot).string(),
                             Source(velorin::test::readFile(path)));
        for (auto& [name, values] : constantsOf(sources.back().second))
            for (std::string& v : values) found.constantsEverywhere[name].push_back(std::move(v));
    }
    for (const auto& [where, source] : sources) scanSource(source, where, found);
    for (const std::string& path : filesBelow(kRoot + "/data/dialogs", {".json"}))
        scanDialog(nlohmann::json::parse(velorin::test::readFile(path)), bfs::path(path).filename().string(), found);
    // The labels of the standard button sets (OX_Dialog::buttonSet).
    for (const char* label : {"OK", "Cancel", "Yes", "No"}) found.add(label, "standard buttons");
    return found;
}

}  // namespace

// The scanner itself, on a small source: what counts as a lookup and what not.
TEST(LocaleTexts, LookupsAreFoundInTheirForms) {
    const Source source(R"cpp(
        const char* const kTitle = "Title " "joined";
        static const char* kLevels[] = {"one", "two"};
        // translate("a comment")  /* tr("a block comment") */
        std::string translate(const std::string& text);
        void f(Host* host, bool c, int n) {
            host->translate(c ? "Yes it is" : "No it isn't");
            tr(fmt::format("{} never", n));
            translate(host, "Helper's text");
            fillTemplate(host, "Fill {x}", {{"x", "value"}});
            fillTemplate(nullptr, "Not translated", {});
            showError(host, kTitle, "shown as given");
            tr(kLevels[n]);
            OX_Dialog::showMessageBoxWithButtons(vm, {"Flagged", true}, {"Plain", false}, {"Go", kTitle}, 1);
            OX_Dialog::showMessageBox(vm, OX_Dialog::Text{"Typed", true}, OX_Dialog::Text{name, false}, 1, 0);
            menu.addAction("Menu item", false, nullptr, [] {});
            menu.addAction("Translated before", true, nullptr, [] {});
            const char q = '"';
            translate(R"(raw "quoted")");
        }
    )cpp");
    Lookups found;
    scanSource(source, "test.cpp", found);
    std::vector<std::string> texts;
    for (const auto& [text, where] : found.texts) texts.push_back(text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Fill {x}", "Flagged", "Go", "Helper's text", "Menu item", "No it isn't",
                                               "Title joined", "Typed", "Yes it is", "one", "raw \"quoted\"", "two"}));
}

TEST(LocaleTexts, EveryLookedUpTextIsInTheEnglishTable) {
    const nlohmann::json table =
        nlohmann::json::parse(velorin::test::readFile(kRoot + "/data/Locale/en.zka-locale/strings.json"));
    const Lookups found = scanTree();
    // The scan sees a lookup of each form (a scanner that finds nothing
    // would pass otherwise).
    for (const char* text : {"Please fix permission, then restart. Path: '{path}' Error: '{message}'",
                             "Renaming folder failed!", "Replace", "Error During Installation!", "Refresh",
                             "Patch Name", "MidiLearn"})
        EXPECT_TRUE(found.texts.count(text)) << text;
    for (const auto& [text, where] : found.texts) {
        const auto it = table.find(text);
        EXPECT_TRUE(it != table.end() && it->is_string()) << "'" << text << "' looked up in " << *where.begin();
    }
}
