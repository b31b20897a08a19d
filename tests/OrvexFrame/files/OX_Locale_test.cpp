/*
 * Runs OX_Locale against temporary folders: translation sources on a made-up desktop are built
 * into one archive per language, and lookups then read those archives. The fixture points the XDG
 * variables and LC_ALL at a fresh tree before a test creates its OX_Locale, and restores them
 * afterwards. FakeHost plays the application: it records reports, message boxes and queued tasks,
 * and raising its mouse count makes the next lookup rebuild. The tests go from a good build
 * through error lists, a failed rebuild and absent archives to an installed archive and the free
 * helper functions.
 */
#include "OrvexFrame/files/OX_Locale.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <optional>

#include "LogCapture.h"
#include "OrvexFrame/files/OX_LocaleImpl.h"
#include "TestEnv.h"

namespace bfs = boost::filesystem;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::readFile;
using velorin::test::writeFile;

namespace {

class FakeHost : public OX_LocaleHost {
public:
    const OX_ProductInfo* localeProductInfo() const override { return &info; }
    int64_t localeMouseDownCount() const override { return mouseDowns; }
    // The first task queued under a key stays and later ones are dropped, so a test can count the
    // tasks to see that repeated failures share one key.
    void enqueueLocaleTask(const void* key, std::function<int()> task) override {
        for (const auto& t : tasks)
            if (t.first == key) return;  // kind 1: coalesced by key
        tasks.emplace_back(key, std::move(task));
    }
    void showLocaleReport(const std::string& report) override { reports.push_back(report); }
    int showPlainMessageBox(const std::string& title, const std::string& text, int buttons, int style) override {
        boxes.push_back(title + "|" + text + "|" + std::to_string(buttons) + "|" + std::to_string(style));
        return 1;
    }
    // A task that returns 1 is finished; with another result it stays queued for the next call.
    // Tasks run while the vector is being iterated, so they must not enqueue.
    void runTasks() {
        std::vector<std::pair<const void*, std::function<int()>>> again;
        for (auto& t : tasks)
            if (t.second() != 1) again.push_back(t);
        tasks = again;
    }

    // These names come back in the fixture's folder paths and in the expected message box text, so
    // they have to change together.
    OX_ProductInfo info = makeProductInfo("Velorin 1.0", "z-ka", "Velorin", "Velorin");
    int64_t mouseDowns = 0;
    std::vector<std::pair<const void*, std::function<int()>>> tasks;
    std::vector<std::string> reports;
    std::vector<std::string> boxes;
};

// A fresh desktop and machine folder per test, and a German system locale.
class Locale : public ::testing::Test {
protected:
    // The variables must be set before a test constructs its OX_Locale, which picks the system
    // language and looks for its folders from them. Only the desktop folder is created here; the
    // machine and user folders do not exist yet, which lets tests check who creates them.
    void SetUp() override {
        const std::string root = makeTempDir("locale");
        desktop = root + "/Desktop";
        bfs::create_directories(desktop);
        setEnv("XDG_DESKTOP_DIR", desktop);
        setEnv("XDG_DATA_DIRS", root + "/machine");
        setEnv("XDG_DATA_HOME", root + "/user");
        setEnv("LC_ALL", "de_DE.UTF-8");
        machine = root + "/machine";
        // Installed translations are the machine's; those built from the
        // desktop source the user's.
        localeDir = machine + "/z-ka/Velorin/Locale";
        builtDir = root + "/user/z-ka/Velorin/Locale";
        trash = root + "/user/Trash/files";
    }
    void TearDown() override {
        for (auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    // Remembers the old value, or nullopt if the name was unset, so that TearDown can tell
    // restoring from removing. Set each name once per test: TearDown replays the list from the
    // front, so a second entry for a name would bring back the test's own value.
    void setEnv(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    // A failing ASSERT leaves only this helper; the test is marked as failed but goes on.
    void source(const std::string& lang, const std::string& rel, const std::string& content) {
        ASSERT_TRUE(writeFile(desktop + "/Locale_Source/" + lang + "/" + rel, content));
    }
    // Every entry of a built archive with its text.
    std::map<std::string, std::string> archive(const std::string& lang) {
        std::map<std::string, std::string> out;
        OX_FileArchive::ZIP::Reader reader;
        // An archive that cannot be loaded gives an empty map, so a following at() throws instead
        // of comparing against empty text.
        if (!reader.load(builtDir + "/" + lang + ".zka-locale", OX_FileArchive::Reader::RootPathType::Contents))
            return out;
        for (const auto& e : reader.entries()) {
            auto v = reader.readFile(e.path);
            out[e.path] = v ? std::string(v->text()) : "<unreadable>";
        }
        return out;
    }
    // Calls the build directly to get the errors as a list; a rebuild during a lookup hands them
    // to the host as one joined report instead.
    std::vector<std::string> build(FakeHost& host) {
        OX_Locale locale(&host);
        std::vector<std::string> errors;
        locale.impl().buildFromLocaleSource(errors);
        return errors;
    }
    // The menu file has a comment and its keys in reverse order, to show that the build accepts
    // the first and sorts the second. The two dot files and the empty file must not reach the
    // archive. The title stays 'English' whatever folder is given, which is why errors about a
    // 'de' source can name 'English'.
    void englishSource(const std::string& lang = "en") {
        source(lang, "config.json", "{\"title\": \"English\", \"revision\": 3, \"language\": \"en\"}");
        source(lang, "strings/menu.json", "{\n  // menu texts\n  \"b\": \"Bee\", \"a\": \"Ay\"\n}");
        source(lang, "strings/dialogs.json", "{\"c\": \"Cee\"}");
        source(lang, "strings_mac.json", "{\"m\": \"Mac\"}");
        source(lang, "strings_linux.json", "{\"l\": \"Linux\"}");
        source(lang, "dialogs/About.json", "{ \"kept\" : [1,2] }");
        source(lang, ".DS_Store", "junk");
        source(lang, "dialogs/.swp", "junk");
        source(lang, "empty.txt", "");
    }

    std::string desktop, machine, localeDir, builtDir, trash;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace

TEST_F(Locale, BuildsMergedSortedArchivesFromTheDesktopSource) {
    englishSource();
    source("de", "config.json", "{\"title\": \"Deutsch\"}");
    source("de", "strings/menu.json", "{\"a\": \"Ah\", \"b\": \"Beh\"}");
    source("de", "strings/dialogs.json", "{\"c\": \"Zeh\"}");
    source("de", "strings_mac.json", "{\"m\": \"Mak\"}");
    source("de", "strings_linux.json", "{\"l\": \"Linux\"}");
    FakeHost host;
    LogCapture log;
    OX_Locale locale(&host);
    EXPECT_TRUE(locale.developerMode());
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;

    const auto en = archive("en");
    std::vector<std::string> names;
    for (const auto& [name, content] : en) names.push_back(name);
    // The map gives the names in sorted order. Both files under strings/ have become one
    // strings.json, while files outside that folder keep their own paths.
    EXPECT_EQ(names, (std::vector<std::string>{"config.json", "dialogs/About.json", "strings.json",
                                               "strings_linux.json", "strings_mac.json"}));
    // 'a' and 'b' come from menu.json and 'c' from dialogs.json, written as one sorted object
    // without the comment.
    EXPECT_EQ(en.at("strings.json"), "{\n    \"a\": \"Ay\",\n    \"b\": \"Bee\",\n    \"c\": \"Cee\"\n}");
    const auto config = nlohmann::json::parse(en.at("config.json"));
    // The source says revision 3, so the number in the archive is set by the build.
    EXPECT_EQ(config["revision"], 16518);
    EXPECT_EQ(config["title"], "English");
    // Parsing and dumping again gives the same text only if the archive holds sorted keys with an
    // indent of four.
    EXPECT_EQ(en.at("config.json"), config.dump(4));
    EXPECT_EQ(en.at("strings_mac.json"), "{\n    \"m\": \"Mac\"\n}");
    EXPECT_EQ(en.at("dialogs/About.json"), "{ \"kept\" : [1,2] }");  // byte for byte
    EXPECT_EQ(nlohmann::json::parse(archive("de").at("strings.json"))["c"], "Zeh");
    // Nothing but the two archives is left in the Locale folder.
    std::vector<std::string> built;
    // Directory order is unspecified, hence the sort. A temporary file left over from the build
    // would show up in this list.
    for (bfs::directory_iterator it(builtDir), end; it != end; ++it) built.push_back(it->path().filename().string());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(built, (std::vector<std::string>{"de.zka-locale", "en.zka-locale"}));
    EXPECT_FALSE(bfs::exists(machine)) << "the machine's folders are only read";

    // The editor selects "en" and translates through the archive.
    locale.set("en");
    EXPECT_EQ(localeTranslate(&locale, "a"), "Ay");
    EXPECT_EQ(localeTranslate(&locale, "m"), "Mac");  // the platform file of this system's archives
    log.clear();
    EXPECT_EQ(localeTranslate(&locale, "l"), "l");    // other platforms' files are not read
    EXPECT_TRUE(log.has("ERROR(OX_Locale): String 'l' is not in string table of locale 'en'."));
    // A missing string is only logged; the message box is kept for archives that cannot be loaded.
    EXPECT_TRUE(host.tasks.empty());
}

// One run over several broken languages, compared as a whole list, so the order of the lines
// matters as much as their wording. The wording includes the exception texts of the JSON library.
TEST_F(Locale, BuildProblemsAreReportedOnePerLine) {
    // Languages are built in name order; the first ("de") is the reference.
    englishSource("de");
    source("de", "strings/zz.json", "{\"a\": \"Second\", \"d\": \"Dee\"}");           // "a" repeats menu.json
    // Once the repeated 'b' is dropped, two keys remain against the one in strings_mac.json, which
    // gives the count error. strings_linux.json also has one key and so causes no line.
    source("de", "strings_win.json", "{\"b\": \"x\", \"w1\": \"1\", \"w2\": \"2\"}");  // "b" repeats; 2 new keys
    // An empty object is enough as a config: 'en' still gets its archive.
    source("en", "config.json", "{}");
    // Lacks 'b' and adds 'extra', one line for each. Whole files that only the reference has, such
    // as strings/dialogs.json, are not reported.
    source("en", "strings/menu.json", "{\"a\": \"Ay\", \"extra\": \"X\"}");
    source("en", "strings/other.json", "{\"o\": \"O\"}");
    source("en", "strings_mac.json", "{\"m\": \"Mak\", \"m2\": \"M2\"}");
    source("fr", "strings/menu.json", "{\"a\": \"A\", \"b\": \"B\"}");             // no config.json
    // The parser takes 'n' as the start of a literal and fails on the 'o', the fourth character,
    // hence column 4 in the expected text. The unusable config then also counts as absent, which
    // adds the last line.
    source("pt_BR", "config.json", "{ not json");
    source("pt_BR", "strings/menu.json", "{\"a\": 5}");
    // Folders starting with an underscore or a dot are passed over silently, whereas 'english'
    // below earns a line about its name. That line falls between those of 'en' and 'fr', following
    // the name order.
    source("_drafts", "config.json", "{}");
    source(".git", "config.json", "{}");
    source("english", "config.json", "{}");
    FakeHost host;
    const auto errors = build(host);
    const std::string pt = builtDir + "/pt_BR.zka-locale";
    const std::vector<std::string> expected = {
        // de, the reference: string files in name order, then the platform files
        "File 'English' has duplicate key 'a'.",
        "File 'English' has duplicate key 'b'.",
        "Number of keys in 'strings_mac.json' count 1 and 'strings_win.json' count 2 differ.",
        // en
        "Locale 'en' file 'strings/menu.json' is missing key 'b'.",
        "Locale 'en' file 'strings/menu.json' has key 'extra'that is not in reference locale.",
        "Locale 'en' file 'strings/other.json' no longer exists in reference locale.",
        "Locale 'en' file 'strings_mac.json' has key 'm2'that is not in reference locale.",
        "Name of locale directory 'english' does not conform to locale name format.",
        // fr
        "locale source 'fr' has no 'config.json' file.",
        // pt_BR
        "Could not parse string file 'strings/menu.json' in archive '" + pt +
            "' error '[json.exception.type_error.302] type must be string, but is number'.",
        "Could not parse config file 'config.json' to archive '" + pt +
            "' error '[json.exception.parse_error.101] parse error at line 1, column 4: syntax error while parsing "
            "object key - invalid literal; last read: '{ no'; expected string literal'.",
        "locale source 'pt_BR' has no 'config.json' file.",
    };
    EXPECT_EQ(errors, expected);
    // The first file's text wins; the repeated key is dropped from the platform file.
    const auto strings = nlohmann::json::parse(archive("de").at("strings.json"));
    EXPECT_EQ(strings["a"], "Ay");
    EXPECT_EQ(strings["d"], "Dee");
    EXPECT_FALSE(nlohmann::json::parse(archive("de").at("strings_win.json")).contains("b"));
    // Key differences are reported but do not block a language: 'en' has four such lines and still
    // gets its archive. Without a usable config.json no archive appears.
    EXPECT_FALSE(bfs::exists(builtDir + "/fr.zka-locale"));
    EXPECT_FALSE(bfs::exists(pt));
    EXPECT_TRUE(bfs::exists(builtDir + "/en.zka-locale"));
}

// Builds both languages, breaks one source and edits the other, then lets a click trigger the
// rebuild inside a lookup.
TEST_F(Locale, AFailedRebuildKeepsThePreviousArchive) {
    englishSource("en");
    englishSource("de");
    FakeHost host;
    OX_Locale locale(&host);
    locale.set("en");
    ASSERT_EQ(localeTranslate(&locale, "a"), "Ay");
    const std::string oldGerman = readFile(builtDir + "/de.zka-locale");
    ASSERT_FALSE(oldGerman.empty());

    // The user edits the sources and clicks: the next lookup rebuilds.
    bfs::remove(desktop + "/Locale_Source/de/config.json");
    source("en", "strings/menu.json", "{\"a\": \"Ay!\", \"b\": \"Bee\"}");
    // The first build must have been free of errors, so that the single report counted below can
    // only come from the click.
    ASSERT_TRUE(host.reports.empty());
    host.mouseDowns = 1;
    EXPECT_EQ(localeTranslate(&locale, "a"), "Ay!");
    // The replaced English archive went to the trash; the German one, whose
    // rebuild failed, is still the old one.
    EXPECT_TRUE(bfs::exists(trash + "/en.zka-locale"));
    EXPECT_EQ(readFile(builtDir + "/de.zka-locale"), oldGerman);
    ASSERT_EQ(host.reports.size(), 1u);
    // 'de' comes first by name and is the reference, yet its missing config does not keep 'en'
    // from being rebuilt.
    EXPECT_EQ(host.reports[0], "ERROR: locale source 'de' has no 'config.json' file.\n");
    // No rebuild without a further click.
    EXPECT_EQ(localeTranslate(&locale, "b"), "Bee");
    // The 'de' source is still broken, so another rebuild would have added a second report.
    EXPECT_EQ(host.reports.size(), 1u);
}

// 'de' has a config but no strings, so there is nothing to compare later languages with. Its own
// archive is still written, and the run ends before 'en'.
TEST_F(Locale, EmptyReferenceStopsTheRun) {
    source("de", "config.json", "{}");
    source("en", "config.json", "{}");
    source("en", "strings/menu.json", "{\"a\": \"Ay\"}");
    FakeHost host;
    const auto errors = build(host);
    EXPECT_EQ(errors, std::vector<std::string>{"Reference Locale 'de' strings are empty."});
    EXPECT_EQ(nlohmann::json::parse(archive("de").at("strings.json")), nlohmann::json());  // null
    EXPECT_FALSE(bfs::exists(builtDir + "/en.zka-locale"));
}

// With neither sources nor archives present, lookups fall back to the key and the user is told
// once.
TEST_F(Locale, WithoutArchivesTheKeysShowAndOneMessageBoxIsQueued) {
    FakeHost host;
    LogCapture log;
    OX_Locale locale(&host);
    EXPECT_FALSE(locale.developerMode());
    // LC_ALL gives 'de', but 'en' is the name chosen when the system language is not on offer.
    EXPECT_TRUE(log.has("OX_Locale: System Locale 'de' selected Locale 'en'"));
    locale.set("en");
    locale.set("en");
    // Both failed calls ask for the box, and one task remains queued.
    EXPECT_EQ(host.tasks.size(), 1u);
    host.runTasks();
    // The task showed its box and returned 1, so runTasks did not keep it.
    EXPECT_TRUE(host.tasks.empty());
    EXPECT_EQ(host.boxes, std::vector<std::string>{
                              "Installation Error!|Could not find Locale files.\n Please reinstall or contact z-ka "
                              "support.|1|4"});
    EXPECT_TRUE(log.has("ERROR(OX_Locale::getReader): error while loading dialogs '" + localeDir +
                        "/en.zka-locale'."));
    EXPECT_EQ(locale.getReader(), nullptr);

    // The result is a value: it outlives the key it was asked with.
    std::string result;
    {
        std::string key = "Untranslated text";
        result = localeTranslate(&locale, key);
    }
    EXPECT_EQ(result, "Untranslated text");
    // A null locale is allowed and gives the key back.
    EXPECT_EQ(localeTranslate(nullptr, "x"), "x");
    EXPECT_EQ(localeTranslateIfFlagged({"Cancel", false}, &locale), "Cancel");
}

TEST_F(Locale, StringFilesOfAnInstalledArchive) {
    bfs::create_directories(localeDir);
    auto writer = OX_FileArchive::Writer::create(OX_FileArchive::Type::Locale);
    ASSERT_TRUE(writer->open(localeDir + "/en.zka-locale"));
    OX_FileView::String strings(std::string("{\"ok\": \"OK\", \"both\": \"generic\"}"));
    // The JSON library walks object keys in sorted order, so 'both' is taken over before the
    // number under 'zbad' throws. A bad key sorting before 'both' would change the result expected
    // below.
    OX_FileView::String mac(std::string("{\"both\": \"specific\", \"zbad\": 1}"));
    writer->addData("strings.json", strings, false);
    writer->addData("strings_mac.json", mac, false);
    // The archive has to be complete on disk before the locale opens it.
    ASSERT_TRUE(writer->close());

    FakeHost host;
    LogCapture log;
    OX_Locale locale(&host);
    locale.set("xx");  // unsupported: the first name
    EXPECT_EQ(locale.selectedName(), "en");
    // The platform file is read after strings.json and overrides it: 'generic' gives way to
    // 'specific', while 'ok' keeps its generic text. Entries read before the parse error stay in
    // use.
    EXPECT_EQ(localeTranslate(&locale, "both"), "specific");
    EXPECT_EQ(localeTranslate(&locale, "ok"), "OK");
    EXPECT_TRUE(log.has("ERROR(readStrings): Could not read 'strings_mac.json' file in locale 'en'. Parse error: "
                        "[json.exception.type_error.302] type must be string, but is number"));
    // A set flag sends the text through the string table; with a null locale the text itself comes
    // back.
    EXPECT_EQ(localeTranslateIfFlagged({"ok", true}, &locale), "OK");
    EXPECT_EQ(localeTranslateIfFlagged({"ok", true}, nullptr), "ok");
    EXPECT_TRUE(host.tasks.empty());

    std::unique_ptr<OX_Locale> owned = std::make_unique<OX_Locale>(&host);
    resetLocalePtr(owned);
    EXPECT_EQ(owned, nullptr);
    // Resetting a pointer that is already null is allowed.
    resetLocalePtr(owned);
}

TEST(LocaleHelpers, NamesCodesAndReports) {
    const std::vector<std::string> names = {"en"};
    struct Case {
        const char* code;
        const char* cut;
        int index;
    };
    // The code is shortened in place, so each case checks the index and the remaining text.
    // 'de_CH' becomes 'de', which is not among the names and falls back to 0; 'eng' has no
    // underscore and stays whole.
    const Case cases[] = {{"de_CH", "de", 0}, {"en", "en", 0}, {"", "", 0}, {"eng", "eng", 0}};
    for (const Case& c : cases) {
        std::string code = c.code;
        EXPECT_EQ(localeIndexForCode(code, names), c.index);
        EXPECT_EQ(code, c.cut);
    }
    std::string de = "de";
    // Index 0 could be a match or the fallback, so this case puts 'de' last, where only a real
    // match gives 2.
    EXPECT_EQ(localeIndexForCode(de, {"en", "fr", "de"}), 2);

    EXPECT_EQ(joinLocaleErrors({"one", "two"}), "ERROR: one\nERROR: two\n");
    EXPECT_EQ(joinLocaleErrors({}), "");

    // A dot at the start of a folder or file name hides the entry at any depth, but __MACOSX
    // counts only as the first folder of the path.
    const std::pair<const char*, bool> skip[] = {
        {"strings/a.json", false}, {".DS_Store", true}, {"dialogs/.x.json", true}, {"a/.git/b", true},
        {"__MACOSX/a", true},      {"a/__MACOSX", false}, {"config.json", false},
    };
    for (const auto& [path, skipped] : skip) EXPECT_EQ(skipLocaleSourceEntry(path), skipped) << path;
}
