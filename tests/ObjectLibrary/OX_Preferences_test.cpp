// The preference file: the line form as the reader sees it, the fallback to
// the older file name, what the writer produces, refusing texts that would
// not read back, and a write killed half-way.
#include "ObjectLibrary/OX_Preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/std/LogCapture.h"
#include "SettingsTestKit.h"
#include "TestEnv.h"

using settingstest::Delivered;
using settingstest::RecordingStorage;

namespace {

// Gives the full path of a product's preference file in the maker folder. With `older` set it
// gives the path under the older file name, so tests can place either file where the loader looks.
std::string preferencePath(const OX_ProductInfo& info, bool older = false) {
    return settingstest::makerFolder() + "/" + OX_Preferences::fileNameFor(&info, older);
}

// Reads a text as a file's lines are read: line by line, each line with its
// length + 1.
RecordingStorage readText(const std::string& text, std::string* log = nullptr) {
    RecordingStorage storage;
    // The capture has to stand before the load, because the reader's messages go to stderr while
    // it runs.
    velorin::test::StderrFile capture;
    // Each call uses the same product, so its text replaces the file left by the call before.
    const OX_ProductInfo info = settingstest::product("LineReading");
    velorin::test::writeFile(preferencePath(info), text);
    OX_Preferences::loadPreferences(&info, &storage);
    if (log) *log = capture.text();
    return storage;
}

}  // namespace

// Both names share the stem "com.", maker, ".", sub-product. They differ in the ending alone:
// ".Preferences.txt" for the current file and ".UIprefs.txt" for the older one.
TEST(PreferenceFile, NamesFollowMakerAndSubProduct) {
    const OX_ProductInfo info = makeProductInfo("T", "z-ka", "Velorin", "Velorin");
    EXPECT_EQ(OX_Preferences::fileNameFor(&info, false), "com.z-ka.Velorin.Preferences.txt");
    EXPECT_EQ(OX_Preferences::fileNameFor(&info, true), "com.z-ka.Velorin.UIprefs.txt");
}

TEST(PreferenceFile, LinesReadAsDocumented) {
    struct Case {
        const char* line;
        // The two numbers in a row are the id and then the kind. The kind is not in the line: the
        // group "AudioPrefs" gives 3, while "audioprefs" gives 0, so the group is matched with its
        // case.
        std::vector<Delivered> delivered;
        const char* logPart;  // a part of the log the line causes, or null
    };
    // The value must split at its colons into three parts with a group that isn't empty. `\:` does
    // not split and keeps its backslash, so `g:a\:b:c` gives g, `a\:b` and c. Inside a value '='
    // comes back as a space and "//" cuts off the rest. A missing or non-numeric id reads as 0. A
    // line with another name, or with none, is dropped, while a wrong first word is logged.
    const Case cases[] = {
        {"V_PROPERTY name='Preference' id='3' value='AllViews:KeyControl:YES'",
         {{"AllViews", "KeyControl", "YES", 3, 0, false}}, nullptr},
        {"V_PROPERTY name='Preference' id='3' value='AudioPrefs:KeyControl:YES'",
         {{"AudioPrefs", "KeyControl", "YES", 3, 3, false}}, nullptr},
        {"V_PROPERTY name='Preference' id='3' value='audioprefs:KeyControl:YES'",
         {{"audioprefs", "KeyControl", "YES", 3, 0, false}}, nullptr},
        {"V_PROPERTY name='Preference' id='0' value='g:a\\:b:c'", {{"g", "a\\:b", "c", 0, 0, false}}, nullptr},
        {"V_PROPERTY name='Preference' id='0' value='g:n:v:w'", {}, "strange number of strings for prefs property 'g:n:v:w'"},
        {"V_PROPERTY name='Preference' id='0' value='g:n'", {}, "strange number of strings for prefs property 'g:n'"},
        {"V_PROPERTY name='Preference' id='0' value=':n:v'", {}, "strange number of strings for prefs property ':n:v'"},
        {"V_PROPERTY name='Preference' id='0' value='x'", {}, "strange number"},
        {"V_PROPERTY name='Preference' id='1' value='g:n:two words'", {{"g", "n", "two words", 1, 0, false}}, nullptr},
        {"V_PROPERTY name='Preference' id='1' value='g:n:a=b'", {{"g", "n", "a b", 1, 0, false}}, nullptr},
        {"V_PROPERTY name='Preference' id='1' value='g:n:a//b'", {{"g", "n", "a", 1, 0, false}}, nullptr},
        {"V_PROPERTY name='Preference' value='g:n:v'", {{"g", "n", "v", 0, 0, false}}, nullptr},
        {"V_PROPERTY name='Preference' id='x' value='g:n:v'", {{"g", "n", "v", 0, 0, false}}, nullptr},
        {"V_PROPERTY id='1' value='g:n:v'", {}, nullptr},
        {"V_PROPERTY name='Other' id='1' value='g:n:v'", {}, nullptr},
        {"PROPERTY name='Preference' id='1' value='g:n:v'", {}, "expecting \"V_PROPERTY\" got \"PROPERTY\""},
    };
    for (const Case& c : cases) {
        std::string log;
        const RecordingStorage s = readText(std::string(c.line) + "\n", &log);
        // Comparing the whole list also catches a row that delivers something it should not, as
        // the rows with an empty list expect.
        EXPECT_EQ(s.delivered, c.delivered) << c.line;
        EXPECT_TRUE(s.authors.empty()) << c.line;
        // A null logPart means the log is not checked; it does not claim that the line logs
        // nothing.
        if (c.logPart) {
            EXPECT_NE(log.find(c.logPart), std::string::npos) << c.line << "\n" << log;
        }
    }
}

// The id of an author line goes nowhere: the storage receives the text alone, and no preference is
// delivered beside it.
TEST(PreferenceFile, AuthorLineSetsTheAuthorOnly) {
    const RecordingStorage s = readText("V_PROPERTY name='Author' id='7' value='someone'\n");
    EXPECT_EQ(s.authors, std::vector<std::string>{"someone"});
    EXPECT_TRUE(s.delivered.empty());
}

TEST(PreferenceFile, CrLfLinesLogAnEmptyLineEachAndReadEveryPreference) {
    std::string log;
    const RecordingStorage s = readText(
        "V_PROPERTY name='Preference' id='0' value='g:a:1'\r\n"
        "V_PROPERTY name='Preference' id='0' value='g:b:2'\r\n",
        &log);
    // This stops the test when an entry is missing, since the next line indexes the second one.
    ASSERT_EQ(s.delivered.size(), 2u);
    EXPECT_EQ(s.delivered[1].value, "2");
    size_t empties = 0;
    // Each search starts one character after the last match began, so no message is counted twice.
    // Two CRLF lines must give two messages about an empty line.
    for (size_t at = 0; (at = log.find("expecting \"V_PROPERTY\" got \"\"", at)) != std::string::npos; ++at) ++empties;
    EXPECT_EQ(empties, 2u);
}

// The prefix is 47 characters long, so the 300-character line carries 253 x's. The reader keeps
// 255 characters, which leaves 255 - 47 = 208 x's as the value. The cut also drops the rest of the
// line, so the remaining 45 characters give no second entry.
TEST(PreferenceFile, LongLinesCountTheirFirst255Characters) {
    const std::string prefix = "V_PROPERTY name='Preference' id='1' value='g:n:";
    const std::string line = prefix + std::string(300 - prefix.size(), 'x');
    const RecordingStorage s = readText(line + "\n");
    ASSERT_EQ(s.delivered.size(), 1u);
    EXPECT_EQ(s.delivered[0].value, std::string(255 - prefix.size(), 'x'));
}

TEST(PreferenceFile, OlderFileIsReadOnlyWhenTheCurrentOneFails) {
    const OX_ProductInfo info = settingstest::product("Fallback");
    const std::string current = preferencePath(info);
    const std::string older = preferencePath(info, true);
    velorin::test::writeFile(older, "V_PROPERTY name='Preference' id='0' value='old:pref:1'\n");
    // Loads into a fresh storage each time and returns true just when the single entry of the
    // older file arrived. Anything taken from the current file, or nothing at all, gives false.
    const auto load = [&info] {
        RecordingStorage storage;
        OX_Preferences::loadPreferences(&info, &storage);
        return storage.delivered.size() == 1 && storage.delivered[0].group == "old";
    };

    EXPECT_TRUE(load());  // current missing

    velorin::test::writeFile(current, "");  // empty: logged, then the older file
    {
        // The capture lives in its own block, so it covers this load and not the later ones.
        velorin::test::StderrFile capture;
        EXPECT_TRUE(load());
        EXPECT_NE(capture.text().find("Can't determine size of file '" + current + "'"), std::string::npos);
    }

    // The empty file must go first, because a folder can't be created while a file has that name.
    boost::filesystem::remove(current);  // unreadable: a folder stands there
    boost::filesystem::create_directory(current);
    EXPECT_TRUE(load());
    boost::filesystem::remove(current);

    velorin::test::writeFile(current, "// nothing but a comment\n");  // read, though it gives nothing
    // What triggers the fallback is a failed read, not a lack of entries. A readable file holding
    // no preferences therefore still hides the older one.
    EXPECT_FALSE(load());
}

TEST(PreferenceFile, SavingAStoreWritesTheAuthorAndItsEntriesNewestFirst) {
    const OX_ProductInfo info = settingstest::product("SaveOrder");
    OX_PreferencesView* store = OX_PreferencesView::getInstance(info.subProduct);
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(OX_PreferencesView::setAuthor("Someone Else"));
    // Save is false here and in the next two calls, so these entries are just held in the store
    // until a later call saves.
    EXPECT_TRUE(store->setPreference("AllViews", "KeyControl", "YES", 0, OX_PreferenceKind::AllViews, &info, false, false));
    EXPECT_TRUE(store->setPreference("AudioPrefs", "SmoothMidiCtrls", "SMOOTH", 0, OX_PreferenceKind::Audio, &info,
                                     false, false));
    // A script default is held in the store but is not written: the expected file below has no
    // Script line.
    EXPECT_TRUE(store->setPreference("Script", "Colour", "red", 0, OX_PreferenceKind::ScriptDefault, &info, false,
                                     false));
    // Save is true here, so this call writes the whole store, the entries added earlier included.
    EXPECT_TRUE(store->setPreference("PresetBrowser", "Width", "320", 4, OX_PreferenceKind::Normal, &info, true, false));

    // The entry added last stands first, and the author line comes before all entries.
    const std::string expected =
        "V_PROPERTY name='Author' id='0' value='Someone Else'\n"
        "V_PROPERTY name='Preference' id='4' value='PresetBrowser:Width:320'\n"
        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:SMOOTH'\n"
        "V_PROPERTY name='Preference' id='0' value='AllViews:KeyControl:YES'\n";
    EXPECT_EQ(velorin::test::readFile(preferencePath(info)), expected);

    // Read back into a fresh store of the same name: the same set of lines,
    // in the reverse order of the file.
    OX_PreferencesView::destroy(store);
    store = OX_PreferencesView::getInstance(info.subProduct);
    // Passes what the reader delivers on to the store, as a stand-alone link between the two. Both
    // pointers must be set before the load, since the callbacks use them without a check.
    struct Storage : OX_IPreferencesStorage {
        OX_PreferencesView* store;
        const OX_ProductInfo* info;
        void setPreference(const char* g, const char* n, const char* v, int32_t id, int32_t kind, bool save) override {
            // The save flag comes from the reader, which delivers false for preference lines, so
            // loading does not write the file again for each entry.
            store->setPreference(g, n, v, id, kind, info, save, true);
        }
        const char* getPreferenceValue(const char* g, const char* n, int32_t id) override {
            return store->getPreferenceValue(g, n, id);
        }
        void setAuthor(const char* a) override { OX_PreferencesView::setAuthor(a); }
    } storage;
    storage.store = store;
    storage.info = &info;
    OX_Preferences::loadPreferences(&info, &storage);
    EXPECT_STREQ(OX_PreferencesView::authorText, "Someone Else");
    // Four preferences were set, but the script default never reached the file, so three come
    // back.
    EXPECT_EQ(store->countPreferences(), 3);
    // KeyControl is on the last line of the file. It was therefore added last and now stands at
    // the front of the store.
    EXPECT_STREQ(store->getPreferenceAt(0)->name, "KeyControl");
    // The file holds no kind, so Audio was worked out again from the group name "AudioPrefs".
    EXPECT_EQ(store->getPreferenceAt(1)->kind, OX_PreferenceKind::Audio);
    // A load followed by a save turns the order of the entries round, so the lines below are those
    // of the first file in reverse, under the same author line.
    ASSERT_TRUE(store->savePreferences(&info, OX_PreferencesView::authorText));
    EXPECT_EQ(velorin::test::readFile(preferencePath(info)),
              "V_PROPERTY name='Author' id='0' value='Someone Else'\n"
              "V_PROPERTY name='Preference' id='0' value='AllViews:KeyControl:YES'\n"
              "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:SMOOTH'\n"
              "V_PROPERTY name='Preference' id='4' value='PresetBrowser:Width:320'\n");
    OX_PreferencesView::destroy(store);
}

TEST(PreferenceFile, TextsThatWouldReadBackDifferentlyAreRefused) {
    struct Case {
        const char* group;
        const char* name;
        const char* value;
    };
    // Each row breaks the line form in its own way. A colon splits the value into too many parts,
    // a quote ends it early, '=' turns into a space, "//" starts a comment and a newline ends the
    // line. A backslash at the end of a group or name would escape the separator after it:
    // `g:n\:v` reads as two parts, g and `n\:v`, not three. The group may not be empty.
    const Case refused[] = {
        {"g:x", "n", "v"},  {"g", "n:x", "v"},  {"g", "n", "v:x"}, {"g", "n", "it's"}, {"g", "n", "a=b"},
        {"g", "n", "a//b"}, {"g", "n", "a/*b"}, {"g", "n", "a\tb"}, {"g", "n", "a\nb"}, {"g", "n", "a\rb"},
        {"", "n", "v"},     {"g", "n\\", "v"},  {"g\\", "n", "v"},
    };
    const OX_ProductInfo info = settingstest::product("Refusals");
    OX_PreferencesView* store = OX_PreferencesView::getInstance(info.subProduct);
    // One good entry is saved first, so that there is a file and a count which the refused texts
    // must leave unchanged.
    ASSERT_TRUE(store->setPreference("g", "ok", "fine value", 0, OX_PreferenceKind::Normal, &info, true, false));
    const std::string saved = velorin::test::readFile(preferencePath(info));
    for (const Case& c : refused) {
        velorin::test::StderrFile capture;
        // The check is asked directly first and then through the store, so both must refuse the
        // same texts.
        EXPECT_FALSE(OX_Preferences::preferenceRoundTrips(0, c.group, c.name, c.value)) << c.group << c.name << c.value;
        // Save is true, so a text wrongly accepted here would also show up as a changed file after
        // the loop.
        EXPECT_FALSE(store->setPreference(c.group, c.name, c.value, 0, OX_PreferenceKind::Normal, &info, true, false))
            << c.value;
        EXPECT_NE(capture.text().find("refused"), std::string::npos);
    }
    EXPECT_EQ(store->countPreferences(), 1);
    EXPECT_EQ(velorin::test::readFile(preferencePath(info)), saved);

    // Texts the reader keeps as they are pass, the escaped colon included.
    EXPECT_TRUE(OX_Preferences::preferenceRoundTrips(12, "AllViews", "a\\:b", "two words, *"));
    // A negative id passes, and so do an empty name and value; of the three texts only the group
    // has to hold something.
    EXPECT_TRUE(OX_Preferences::preferenceRoundTrips(-3, "g", "", ""));
    // GUI-script defaults may hold colons but no quotes or comments.
    EXPECT_TRUE(store->setPreference("Knob", "Colour", "1:2", 0, OX_PreferenceKind::ScriptDefault, &info, false, false));
    EXPECT_FALSE(store->setPreference("Knob", "Colour", "it's", 0, OX_PreferenceKind::ScriptDefault, &info, false, false));

    // The author follows similar rules for quotes, '=' and comment marks, and the store refuses
    // such a name through its return value.
    EXPECT_FALSE(OX_PreferencesView::setAuthor("O'Brien"));
    EXPECT_FALSE(OX_Preferences::authorRoundTrips("a//b"));
    EXPECT_FALSE(OX_Preferences::authorRoundTrips("a=b"));
    // A colon is fine here, because an author's value is not split into group, name and value.
    EXPECT_TRUE(OX_Preferences::authorRoundTrips("Plain: Name, 1"));
    // The text is 127 plain letters, so its length is the one thing that can get it refused.
    EXPECT_FALSE(OX_Preferences::authorRoundTrips(std::string(127, 'a').c_str()));
    OX_PreferencesView::destroy(store);
}

TEST(PreferenceFile, WriterSkipsEntriesThatWouldNotReadBack) {
    // Entries made behind the store's back still never reach the file.
    OX_PreferenceEntry bad;
    OX_STD::Strcpy32(bad.group, "g");
    OX_STD::Strcpy32(bad.name, "n");
    OX_STD::Strcpy32(bad.value, "a'b");
    OX_PreferenceEntry good;
    OX_STD::Strcpy32(good.group, "g");
    OX_STD::Strcpy32(good.name, "m");
    OX_STD::Strcpy32(good.value, "ok");
    // The list is written from its head along `next`, so the good entry comes first and the bad
    // one is met after it.
    good.next = &bad;
    velorin::test::StderrFile capture;
    // A refused entry loses its whole line, but a refused author keeps the line with an empty
    // value, so the file still begins with an author line.
    EXPECT_EQ(OX_Preferences::formatPreferences(&good, "it's me"),
              "V_PROPERTY name='Author' id='0' value=''\n"
              "V_PROPERTY name='Preference' id='0' value='g:m:ok'\n");
    EXPECT_NE(capture.text().find("preference g:n not written"), std::string::npos);
}

TEST(PreferenceFile, KillingAWriterAfterItsTemporaryFileLeavesTheOldFile) {
    const OX_ProductInfo info = settingstest::product("KillMidWrite");
    const std::string path = preferencePath(info);
    const std::string old = "V_PROPERTY name='Author' id='0' value='old'\n";
    ASSERT_TRUE(velorin::test::writeFile(path, old));

    // The child sends one byte through this pipe once its temporary file is written. That tells
    // the parent when to kill it without relying on a sleep.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The descriptor is static because the hook is a lambda without captures, which can reach
        // a static variable but not a local one.
        static int signalFd = -1;
        signalFd = ready[1];
        // The hook holds the writer at the point where the temporary file is complete but has not
        // yet taken the place of the old file.
        OX_AtomicFile::setAfterTemporaryWriteHook([](const char*) {
            const char byte = 1;
            if (::write(signalFd, &byte, 1) != 1) ::_exit(3);
            // `pause` returns after a handled signal, so the loop keeps the child waiting until it
            // is killed.
            for (;;) ::pause();
        });
        OX_PreferenceEntry entry;
        OX_STD::Strcpy32(entry.group, "new");
        OX_STD::Strcpy32(entry.name, "pref");
        OX_STD::Strcpy32(entry.value, "1");
        OX_Preferences::writePreferences(OX_Preferences::fileNameFor(&info, false).c_str(), &entry, &info, "new");
        ::_exit(2);  // not reached: the hook waits to be killed
    }
    ::close(ready[1]);
    // The parent has closed its own write end above. If the child ends before it reports, the read
    // returns 0 and the assertion fails instead of blocking for good.
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // SIGKILL can't be caught, so the child gets no chance to finish the replacement or to remove
    // its temporary file.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting reaps the child and makes certain that it has ended before the folder is examined.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by signal rules out the child's own exits, 2 after a write that returned and 3 after a
    // failed report.
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(velorin::test::readFile(path), old);
    // The complete new text waits in a hidden temporary file beside it.
    bool sawTemporary = false;
    for (const auto& entry : boost::filesystem::directory_iterator(settingstest::makerFolder())) {
        const std::string name = entry.path().filename().string();
        // `rfind` with position 0 can match at the start alone, so this is a prefix test. The rest
        // of the name after ".tmp-" is left open.
        if (name.rfind("." + OX_Preferences::fileNameFor(&info, false) + ".tmp-", 0) == 0) {
            sawTemporary = true;
            EXPECT_NE(velorin::test::readFile(entry.path().string()).find("value='new:pref:1'"), std::string::npos);
            // The killed writer can't clean up after itself, so the test removes the file it left.
            boost::filesystem::remove(entry.path());
        }
    }
    EXPECT_TRUE(sawTemporary);

    // Without the hook the write completes and keeps the file's permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    OX_PreferenceEntry entry;
    OX_STD::Strcpy32(entry.group, "new");
    OX_STD::Strcpy32(entry.name, "pref");
    OX_STD::Strcpy32(entry.value, "1");
    ASSERT_TRUE(OX_Preferences::writePreferences(OX_Preferences::fileNameFor(&info, false).c_str(), &entry, &info, "new"));
    EXPECT_EQ(velorin::test::readFile(path),
              "V_PROPERTY name='Author' id='0' value='new'\nV_PROPERTY name='Preference' id='0' value='new:pref:1'\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions. The new file must
    // carry the 0600 set above.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PreferenceFile, AFileThatAlreadyHoldsTheTextIsLeftAsItIs) {
    const OX_ProductInfo info = settingstest::product("Unchanged");
    const std::string path = preferencePath(info);
    const std::string name = OX_Preferences::fileNameFor(&info, false);
    OX_PreferenceEntry entry;
    OX_STD::Strcpy32(entry.group, "g");
    OX_STD::Strcpy32(entry.name, "n");
    OX_STD::Strcpy32(entry.value, "1");
    const std::string text = "V_PROPERTY name='Author' id='0' value='me'\nV_PROPERTY name='Preference' id='0' value='g:n:1'\n";
    // Returns the inode now behind the path, or 0 if the file can't be examined.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    ASSERT_TRUE(OX_Preferences::writePreferences(name.c_str(), &entry, &info, "me"));
    ASSERT_EQ(velorin::test::readFile(path), text);
    // A replace makes a new file (a new inode): the same text makes none.
    const ino_t first = inode();
    // A write that finds the same text still reports success, though it replaces nothing.
    ASSERT_TRUE(OX_Preferences::writePreferences(name.c_str(), &entry, &info, "me"));
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(velorin::test::readFile(path), text);
    // What differs is written: another value, the same text with more after
    // it, a shorter file.
    struct Case {
        // Null keeps the file as the last write left it. A leading '+' appends the rest of the
        // text to the expected content, and a leading '-' cuts off its last five characters; the
        // word after '-' is just a label.
        const char* held;
        const char* value;
    };
    // The second and third rows write the same value as `text`, so the file on disk is what
    // differs. "+tail" leaves a file that begins with the new text, and "-cut" one that is a
    // beginning of it, so comparing just the shared part would miss both.
    for (const Case& c : {Case{nullptr, "2"}, Case{"+tail", "1"}, Case{"-cut", "1"}}) {
        SCOPED_TRACE(c.held ? c.held : c.value);
        std::string before = text;
        if (c.held && c.held[0] == '+') before += c.held + 1;
        if (c.held && c.held[0] == '-') before.resize(before.size() - 5);
        if (c.held) {
            ASSERT_TRUE(velorin::test::writeFile(path, before));
        }
        OX_STD::Strcpy32(entry.value, c.value);
        // Taken after the file has been prepared, so that a change can come from the writer alone.
        const ino_t was = inode();
        ASSERT_TRUE(OX_Preferences::writePreferences(name.c_str(), &entry, &info, "me"));
        EXPECT_NE(inode(), was);
        EXPECT_NE(velorin::test::readFile(path).find(std::string("value='g:n:") + c.value + "'"), std::string::npos);
        // The longer file must be replaced as a whole, with nothing of its old end left behind.
        EXPECT_EQ(velorin::test::readFile(path).find("tail"), std::string::npos);
    }
}

TEST(PreferenceFile, WritingFailsWithoutAWritableFolder) {
    // The maker folder is a file: no folder, nothing written.
    const OX_ProductInfo info = makeProductInfo("T", "no-folder-maker", "Velorin", "NoFolder");
    // PathOnly asks for the path without creating the folder. The file below then takes the very
    // name the maker folder would need.
    const std::string makerPath =
        SFindDirectory(OX_FolderKind::Library, OX_FolderDomain::User, "", "", "", OX_FolderCreate::PathOnly)->string() +
        "/no-folder-maker";
    ASSERT_TRUE(velorin::test::writeFile(makerPath, "in the way"));
    velorin::test::StderrFile capture;
    EXPECT_FALSE(OX_Preferences::writePreferences("com.no-folder-maker.NoFolder.Preferences.txt", nullptr, &info, ""));
    EXPECT_NE(capture.text().find("Can't store UI Preferences"), std::string::npos);
    RecordingStorage storage;
    OX_Preferences::loadPreferences(&info, &storage);  // silent, nothing read
    EXPECT_TRUE(storage.delivered.empty());
}
