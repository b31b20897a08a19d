#include "OrvexFrame/files/OX_FileArchive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>

#include "LogCapture.h"
#include "TestEnv.h"

namespace fa = OX_FileArchive;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::writeFile;

namespace {

std::string text(const std::optional<OX_FileView::Buffer>& v) { return v ? std::string(v->text()) : "<none>"; }

std::vector<std::string> paths(const fa::Reader& r) {
    std::vector<std::string> out;
    for (const auto& e : r.entries()) out.push_back(e.path + (e.isDir ? "/" : ""));
    return out;
}

}  // namespace

TEST(FileArchive, ClassifiesByFolderOrExtension) {
    const std::string dir = makeTempDir("classify");
    EXPECT_EQ(fa::classifyPath(dir), fa::Type::DIR);
    EXPECT_EQ(fa::classifyPath(dir + "/x.zka-locale"), fa::Type::Locale);
    EXPECT_EQ(fa::classifyPath(dir + "/x.zka-soundset"), fa::Type::Soundset);
    EXPECT_EQ(fa::classifyPath(dir + "/x.zip"), fa::Type::ZIP);
    // Whatever the case of the name.
    EXPECT_EQ(fa::classifyPath(dir + "/x.ZIP"), fa::Type::ZIP);
    EXPECT_EQ(fa::classifyPath(dir + "/x.ZKA-SOUNDSET"), fa::Type::Soundset);
    EXPECT_EQ(fa::classifyPath(dir + "/x.Zka-Soundset"), fa::Type::Soundset);
    EXPECT_NE(fa::Reader::create(dir + "/x.ZKA-SOUNDSET"), nullptr);
    EXPECT_EQ(fa::classifyPath(dir + "/missing"), fa::Type::None);
    EXPECT_EQ(fa::Reader::create(dir + "/x.txt"), nullptr);
    EXPECT_EQ(fa::Writer::create(fa::Type::DIR), nullptr);
    EXPECT_EQ(fa::Writer::create(fa::Type::Locale)->getExtension(), ".zka-locale");
}

TEST(FileArchive, ZipWrittenInPiecesReadsBack) {
    const std::string dir = makeTempDir("zip");
    const std::string path = dir + "/en.zka-locale";
    auto writer = fa::Writer::create(fa::Type::Locale);
    ASSERT_TRUE(writer->open(path));
    OX_FileView::String a(std::string("{\"title\": \"English\"}"));
    OX_FileView::String b(std::string("bee"));
    EXPECT_TRUE(writer->addData("config.json", a, false));
    ASSERT_TRUE(writer->flush());  // written so far is on disk; the writer goes on
    EXPECT_TRUE(boost::filesystem::exists(path));
    EXPECT_TRUE(writer->addData("dialogs/b.json", b, false));
    EXPECT_TRUE(writer->addData("empty", nullptr, 0, false));
    ASSERT_TRUE(writer->close());

    auto reader = fa::Reader::create(path);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->load(path, fa::Reader::RootPathType::Contents));
    EXPECT_EQ(paths(*reader), (std::vector<std::string>{"config.json", "dialogs/b.json", "empty"}));
    EXPECT_EQ(text(reader->readFile("dialogs/b.json")), "bee");
    EXPECT_EQ(reader->findEntry("dialogs/b.json")->crc, OX_FileView::String(std::string("bee")).crc32());
    EXPECT_EQ(text(reader->readFile("missing")), "<none>");
    EXPECT_EQ(reader->getTitle(), "English");

    LogCapture log;
    auto again = fa::Writer::create(fa::Type::Locale);
    EXPECT_FALSE(again->open(path));  // never over an existing archive
    EXPECT_TRUE(log.has("ERROR: Archive " + path + " already exists."));
}

TEST(FileArchive, ZipReaderTakesNamesAsStoredAndFilters) {
    const std::string dir = makeTempDir("zipnames");
    const std::string path = dir + "/set.zip";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    ASSERT_TRUE(z);
    static const char data[] = "x";
    zip_file_add(z, "win\\style\\name.txt", zip_source_buffer(z, data, 1, 0), 0);
    zip_dir_add(z, "folder", 0);
    zip_file_add(z, "__MACOSX/junk", zip_source_buffer(z, data, 1, 0), 0);
    ASSERT_EQ(zip_close(z), 0);

    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(path, fa::Reader::RootPathType::Contents,
                            [](const std::string& p) { return p.rfind("__MACOSX", 0) == 0; }));
    EXPECT_EQ(paths(reader), (std::vector<std::string>{"win/style/name.txt", "folder/"}));
    EXPECT_EQ(text(reader.readFile("win/style/name.txt")), "x");
    EXPECT_EQ(reader.getTitle(), "set.zip");

    LogCapture log;
    fa::ZIP::Reader broken;
    writeFile(dir + "/broken.zip", "not a zip");
    EXPECT_FALSE(broken.load(dir + "/broken.zip", fa::Reader::RootPathType::Contents));
    EXPECT_TRUE(log.hasPart("ERROR: Could not open archive " + dir + "/broken.zip - "));
}

TEST(FileArchive, FolderReaderListsContentsOrTheFolderItself) {
    const std::string dir = makeTempDir("dirreader");
    writeFile(dir + "/en/config.json", "{}");
    writeFile(dir + "/en/strings/b.json", "{\"b\": \"B\"}");
    writeFile(dir + "/en/strings/a.json", "{\"a\": \"A\"}");
    writeFile(dir + "/en/.hidden", "h");
    fa::DIR::Reader contents;
    std::vector<std::string> filtered;
    ASSERT_TRUE(contents.load(dir + "/en", fa::Reader::RootPathType::Contents, [&](const std::string& p) {
        filtered.push_back(p);
        return p.find("/.") != std::string::npos;
    }));
    EXPECT_EQ(paths(contents),
              (std::vector<std::string>{"config.json", "strings/", "strings/a.json", "strings/b.json"}));
    EXPECT_EQ(filtered.front(), dir + "/en/.hidden");  // the filter sees full paths
    EXPECT_EQ(text(contents.readFile("strings/a.json")), "{\"a\": \"A\"}");
    EXPECT_EQ(contents.getTitle(), "en");

    fa::DIR::Reader folder;
    ASSERT_TRUE(folder.load(dir + "/en/", fa::Reader::RootPathType::Folder));
    EXPECT_EQ(paths(folder)[0], "en/");
    EXPECT_EQ(paths(folder)[1], "en/.hidden");
}

// Damaged archives (bytes flipped, cut short) never crash the reader: each
// either fails to load or yields entries whose reads succeed or fail cleanly.
TEST(FileArchive, DamagedZipFilesAreReadSafely) {
    const std::string dir = makeTempDir("zipfuzz");
    const std::string good = dir + "/good.zka-locale";
    {
        auto writer = fa::Writer::create(fa::Type::Locale);
        ASSERT_TRUE(writer->open(good));
        OX_FileView::String strings(std::string("{\"a\": \"Ay\", \"b\": \"Bee\", \"c\": \"Cee\"}"));
        OX_FileView::String config(std::string("{\"title\": \"T\", \"revision\": 16518}"));
        std::string big(5000, 'q');
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 31) % 26);
        OX_FileView::String dialog(std::move(big));
        writer->addData("strings.json", strings, false);
        writer->addData("config.json", config, false);
        writer->addData("dialogs/d.json", dialog, false);
        ASSERT_TRUE(writer->close());
    }
    const std::string bytes = velorin::test::readFile(good);
    ASSERT_FALSE(bytes.empty());
    LogCapture quiet;  // the failures log; the lines are not under test here
    // An empty file is no archive (not an archive without members).
    ASSERT_TRUE(writeFile(dir + "/empty.zip", ""));
    fa::ZIP::Reader empty;
    EXPECT_FALSE(empty.load(dir + "/empty.zip", fa::Reader::RootPathType::Contents));
    EXPECT_EQ(empty.loadProblem(), fa::Reader::LoadProblem::Damaged);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round) {
        std::string damaged = bytes;
        if (round % 3 == 0) {
            damaged.resize(next() % damaged.size());
        } else {
            for (int flips = 1 + static_cast<int>(next() % 4); flips > 0; --flips)
                damaged[next() % damaged.size()] = static_cast<char>(next());
        }
        const std::string path = dir + "/case.zip";
        ASSERT_TRUE(writeFile(path, damaged));
        fa::ZIP::Reader reader;
        if (!reader.load(path, fa::Reader::RootPathType::Contents)) continue;
        for (const auto& e : reader.entries()) {
            auto view = reader.readFile(e.path);
            if (view) {
                EXPECT_EQ(view->size(), e.size);
            }
        }
        reader.getTitle();
    }
}

// The reader takes an archive's bytes in read-ahead blocks: members that
// cross a block's edge, members larger than a block (stored and compressed),
// and a central directory too large for one block all read back whole.
TEST(FileArchive, MembersAcrossReadAheadBlocksReadBack) {
    const std::string dir = makeTempDir("readahead");
    const std::string path = dir + "/big.zip";
    uint32_t seed = 99;
    auto noise = [&](size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
        return s;
    };
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 3000; ++i)  // a central directory of some 200 KB
        members.emplace_back("small/member-" + std::to_string(i) + ".bin", noise(static_cast<size_t>(i % 97)));
    members.emplace_back("noise-100k.bin", noise(100 * 1024));
    members.emplace_back("noise-300k.bin", noise(300 * 1024));
    members.emplace_back("pattern-900k.txt", std::string(900 * 1024, 'p'));
    members.emplace_back("noise-700k.bin", noise(700 * 1024 + 3));
    members.emplace_back("after.txt", "the last one");
    {
        auto writer = fa::Writer::create(fa::Type::ZIP);
        ASSERT_TRUE(writer->open(path));
        for (const auto& [name, bytes] : members) ASSERT_TRUE(writer->addData(name, bytes.data(), bytes.size(), false));
        ASSERT_TRUE(writer->close());
    }
    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(path, fa::Reader::RootPathType::Contents));
    ASSERT_EQ(reader.entries().size(), members.size());
    for (const auto& [name, bytes] : members) {
        const auto view = reader.readFile(name);
        ASSERT_TRUE(view) << name;
        EXPECT_TRUE(std::string(view->text()) == bytes) << name;
    }
    // Out of order, as a look-up by name reads them.
    for (const char* name : {"noise-300k.bin", "small/member-5.bin", "after.txt", "noise-100k.bin"}) {
        ASSERT_TRUE(reader.extractFile(name, dir + "/out"));
        const auto want = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
        EXPECT_TRUE(velorin::test::readFile(dir + "/out") == want->second) << name;
        boost::filesystem::remove(dir + "/out");
    }
}

// One reader extracting into a folder that is removed, made again or moved
// away between two members: the path decides where each member goes, never
// a folder the reader saw before.
TEST(FileArchive, ExtractionFollowsTheFolderPathBetweenMembers) {
    namespace bfs = boost::filesystem;
    const std::string dir = makeTempDir("remade");
    const std::string path = dir + "/set.zip";
    {
        auto writer = fa::Writer::create(fa::Type::ZIP);
        ASSERT_TRUE(writer->open(path));
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) ASSERT_TRUE(writer->addData(name, name, 5, false));
        ASSERT_TRUE(writer->close());
    }
    LogCapture log;
    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(path, fa::Reader::RootPathType::Contents));
    const std::string out = dir + "/out";
    bfs::create_directories(out);
    ASSERT_TRUE(reader.extractFile("a.txt", out + "/a.txt"));
    bfs::remove_all(out);
    EXPECT_FALSE(reader.extractFile("b.txt", out + "/b.txt"));
    bfs::create_directories(out);
    ASSERT_TRUE(reader.extractFile("b.txt", out + "/b.txt"));
    EXPECT_EQ(velorin::test::readFile(out + "/b.txt"), "b.txt");
    bfs::rename(out, dir + "/moved");
    bfs::create_directories(out);
    ASSERT_TRUE(reader.extractFile("c.txt", out + "/c.txt"));
    EXPECT_TRUE(bfs::exists(out + "/c.txt"));
    EXPECT_FALSE(bfs::exists(dir + "/moved/c.txt"));
    // In a batch (each member placed at once) the folder stays held from
    // member to member: made again in between, it still takes the next one.
    reader.beginBatch(1, [](const std::string& destination, const std::string& error) {
        ADD_FAILURE() << destination << ": " << error;
    });
    ASSERT_TRUE(reader.extractFile("d.txt", out + "/d.txt"));
    bfs::remove_all(out);
    bfs::create_directories(out);
    ASSERT_TRUE(reader.extractFile("a.txt", out + "/a.txt"));
    reader.finishBatch();
    EXPECT_EQ(velorin::test::readFile(out + "/a.txt"), "a.txt");
    EXPECT_FALSE(bfs::exists(out + "/d.txt"));
}
