// Archives are outside input: names that would leave the destination, sizes
// that lie, bombs, damaged members. Each is refused or left out with its log
// line; nothing lands outside; nothing half-written stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <sys/stat.h>
#include <zip.h>

#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <memory>

#include "LogCapture.h"
#include "OrvexFrame/files/OX_FileArchive.h"
#include "RawZip.h"
#include "TestEnv.h"

namespace fa = OX_FileArchive;
namespace bfs = boost::filesystem;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::RawZip;
using velorin::test::readFile;
using velorin::test::writeFile;

namespace {

// Member data libzip reads when the archive is closed.
std::vector<std::unique_ptr<std::string>> sources;

std::vector<std::string> entryPaths(const fa::Reader& r) {
    std::vector<std::string> out;
    for (const auto& e : r.entries()) out.push_back(e.path + (e.isDir ? "/" : ""));
    return out;
}

// Every file below `dir`, relative, sorted.
std::vector<std::string> filesBelow(const std::string& dir) {
    std::vector<std::string> out;
    for (bfs::recursive_directory_iterator it(dir), end; it != end; ++it)
        out.push_back(bfs::path(it->path()).lexically_relative(dir).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

TEST(FileArchiveSafety, EntryPathRules) {
    struct Case {
        std::string name;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"a/b.vxp", true},
        {"Presets/Velorin/Bass/a.vxp", true},
        {"..x/y..", true},
        {"", false},
        {"../x", false},
        {"a/../../x", false},
        {"..", false},
        {"/abs", false},
        {"a/./b", false},
        {"./a", false},
        {"a//b", false},
        {"a/", false},
        {std::string("a\0b", 3), false},
        {"line\nbreak", false},
        {"tab\there", false},
        {"del\x7f", false},
        {std::string(255, 'n'), true},
        {std::string(256, 'n'), false},
        {std::string(200, 'n') + "/" + std::string(200, 'm'), true},
    };
    for (const Case& c : cases) EXPECT_EQ(fa::checkEntryPath(c.name), c.safe) << fa::printableName(c.name);
    std::string longName;
    while (longName.size() <= fa::kMaxEntryNameBytes) longName += "abcdefghi/";
    longName += "x";
    EXPECT_FALSE(fa::checkEntryPath(longName));
}

TEST(FileArchiveSafety, UnsafeMembersAreLeftOutAndNothingLandsOutside) {
    const std::string dir = makeTempDir("slip");
    const std::string zip = dir + "/evil.zip";
    RawZip raw;
    raw.add("good.txt", "ok");
    raw.add("../escape.txt", "x");
    raw.add("/tmp/abs.txt", "x");
    raw.add("a/./b.txt", "x");
    raw.add(std::string("nul\0../../x", 11), "x");  // read as code page 437: the NUL becomes a glyph
    raw.add("line\nbreak.txt", "x");
    raw.add("win\\..\\..\\up.txt", "x");
    // Names without the UTF-8 flag: judged as stored, so a control byte is
    // refused even though code page 437 would show it as a glyph ("ctl☺");
    // a plain code page 437 name is kept, converted.
    raw.add("ctl\x01name.txt", "x");
    raw.add("esc\x1b[31m.txt", "x");
    raw.add("Caf\x82.txt", "cafe");
    ASSERT_TRUE(raw.write(zip));

    LogCapture log;
    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(zip, fa::Reader::RootPathType::Contents));
    EXPECT_EQ(entryPaths(reader), (std::vector<std::string>{"good.txt", "Caf\xc3\xa9.txt"}));
    EXPECT_EQ(reader.refusedEntries(), 8u);
    for (const char* name : {"../escape.txt", "/tmp/abs.txt", "a/./b.txt", "line\\x0abreak.txt", "win\\..\\..\\up.txt",
                             "ctl\\x01name.txt", "esc\\x1b[31m.txt"})
        EXPECT_TRUE(log.has("ERROR: unsafe archive entry '" + std::string(name) + "' in '" + zip + "'.")) << name;

    const std::string out = dir + "/out";
    bfs::create_directories(out);
    for (const auto& e : reader.entries()) ASSERT_TRUE(reader.extractFile(e.path, out + "/" + e.path));
    EXPECT_EQ(filesBelow(dir), (std::vector<std::string>{"evil.zip", "out", "out/Caf\xc3\xa9.txt", "out/good.txt"}));
    EXPECT_FALSE(reader.readFile("../escape.txt"));
}

// A member a Unix zip stores as a symbolic link (its data the link's target)
// or as a pipe is left out: it is never installed as a link that could lead
// out of the destination, nor as a file holding the target's name. Files
// and folders with Unix modes, and members of other systems, stay.
TEST(FileArchiveSafety, LinkAndSpecialMembersAreLeftOut) {
    const std::string dir = makeTempDir("links");
    const std::string zipPath = dir + "/links.zip";
    {
        int error = 0;
        zip_t* zip = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        const auto add = [&](const char* name, const std::string& data, mode_t mode, zip_uint8_t system) {
            auto* copy = new std::string(data);
            zip_source_t* source = zip_source_buffer(zip, copy->data(), copy->size(), 0);
            const zip_int64_t at = zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8);
            ASSERT_GE(at, 0);
            zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(at), 0, system,
                                             static_cast<zip_uint32_t>(mode) << 16);
            sources.push_back(std::unique_ptr<std::string>(copy));
        };
        add("Presets/file.vxp", "patch", S_IFREG | 0644, ZIP_OPSYS_UNIX);
        add("Presets/up.vxp", "../../../../etc/passwd", S_IFLNK | 0777, ZIP_OPSYS_UNIX);
        add("Presets/home", "/home", S_IFLNK | 0777, ZIP_OPSYS_UNIX);
        add("Presets/pipe", "", S_IFIFO | 0644, ZIP_OPSYS_UNIX);
        add("Presets/dos.vxp", "dos", 0x20, ZIP_OPSYS_DOS);
        ASSERT_EQ(zip_close(zip), 0);
        sources.clear();
    }
    LogCapture log;
    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(zipPath, fa::Reader::RootPathType::Contents));
    EXPECT_EQ(entryPaths(reader), (std::vector<std::string>{"Presets/file.vxp", "Presets/dos.vxp"}));
    EXPECT_EQ(reader.refusedEntries(), 3u);
    EXPECT_EQ(reader.oversizedEntries(), 0u);
    EXPECT_TRUE(log.hasPart("'Presets/up.vxp' in '" + zipPath + "' is a symbolic link, not a file: left out"));
    EXPECT_TRUE(log.hasPart("'Presets/pipe' in '" + zipPath + "' is a special file, not a file: left out"));
}

TEST(FileArchiveSafety, ContainedPathRefusesLinksBelowTheBase) {
    const std::string dir = makeTempDir("contained");
    const std::string base = dir + "/base";
    const std::string outside = dir + "/outside";
    bfs::create_directories(base + "/real");
    bfs::create_directories(outside);
    bfs::create_directory_symlink(outside, base + "/link");
    writeFile(base + "/file", "f");

    EXPECT_EQ(fa::containedPath(base, "real/x.vxp"), base + "/real/x.vxp");
    EXPECT_EQ(fa::containedPath(base, "new/deeper/x.vxp"), base + "/new/deeper/x.vxp");
    EXPECT_EQ(fa::containedPath(base, "link"), base + "/link");  // the last element: the caller decides
    EXPECT_FALSE(fa::containedPath(base, "link/x.vxp"));
    EXPECT_FALSE(fa::containedPath(base, "file/x.vxp"));
    EXPECT_FALSE(fa::containedPath(base, "../outside/x.vxp"));
}

TEST(FileArchiveSafety, FolderReaderLeavesOutLinksThatLeadOutside) {
    const std::string dir = makeTempDir("dirlinks");
    writeFile(dir + "/set/inside.txt", "in");
    writeFile(dir + "/secret.txt", "secret");
    bfs::create_symlink(dir + "/secret.txt", dir + "/set/leak.txt");
    bfs::create_symlink(dir + "/set/inside.txt", dir + "/set/alias.txt");
    LogCapture log;
    fa::DIR::Reader reader;
    ASSERT_TRUE(reader.load(dir + "/set", fa::Reader::RootPathType::Contents));
    EXPECT_EQ(entryPaths(reader), (std::vector<std::string>{"alias.txt", "inside.txt"}));
    EXPECT_EQ(reader.refusedEntries(), 1u);
    EXPECT_TRUE(log.has("ERROR: unsafe archive entry 'leak.txt' in '" + dir + "/set'."));
}

TEST(FileArchiveSafety, SizeRatioAndCountBombsAreRefused) {
    const std::string dir = makeTempDir("bombs");
    LogCapture log;

    // A zip64 member declaring a terabyte.
    const std::string huge = dir + "/huge.zip";
    RawZip raw;
    raw.add({"huge.bin", "tiny", uint64_t(1) << 40, {}});
    raw.add("fine.txt", "fine");
    ASSERT_TRUE(raw.write(huge));
    fa::ZIP::Reader hugeReader;
    ASSERT_TRUE(hugeReader.load(huge, fa::Reader::RootPathType::Contents));
    EXPECT_EQ(entryPaths(hugeReader), (std::vector<std::string>{"fine.txt"}));
    EXPECT_TRUE(log.has("ERROR: archive entry 'huge.bin' in '" + huge + "' is too large (1099511627776 bytes)."));

    // Two megabytes of zeros deflate a thousand to one.
    const std::string ratio = dir + "/ratio.zip";
    {
        auto writer = fa::Writer::create(fa::Type::ZIP);
        ASSERT_TRUE(writer->open(ratio));
        ASSERT_TRUE(writer->addData("zeros.bin", std::vector<uint8_t>(2 << 20, 0), false));
        ASSERT_TRUE(writer->addData("text.txt", std::vector<uint8_t>(3000, 'a'), false));
        ASSERT_TRUE(writer->close());
    }
    fa::ZIP::Reader ratioReader;
    ASSERT_TRUE(ratioReader.load(ratio, fa::Reader::RootPathType::Contents));
    EXPECT_EQ(entryPaths(ratioReader), (std::vector<std::string>{"text.txt"}));  // small members may compress well
    EXPECT_TRUE(log.hasPart("ERROR: archive entry 'zeros.bin' in '" + ratio + "' expands too far (2097152 bytes from "));

    // More members than an archive may hold: the whole archive is refused.
    fa::Limits few;
    few.maxEntries = 10;
    fa::ScopedArchiveLimits lowered(few);
    const std::string many = dir + "/many.zip";
    RawZip manyRaw;
    for (int i = 0; i < 11; ++i) manyRaw.add("f" + std::to_string(i), "x");
    ASSERT_TRUE(manyRaw.write(many));
    fa::ZIP::Reader manyReader;
    EXPECT_FALSE(manyReader.load(many, fa::Reader::RootPathType::Contents));
    EXPECT_TRUE(log.has("ERROR: archive '" + many + "' has more than 10 entries."));
}

// A member that claims 400 MB over a few bytes of data: reading it costs
// what arrives, not what it claims.
TEST(FileArchiveSafety, AForgedSizeAllocatesNothing) {
    const std::string dir = makeTempDir("forged");
    const std::string zip = dir + "/forged.zip";
    RawZip raw;
    raw.add({"claims.bin", std::string(100, 'z'), uint64_t(400) << 20, {}});
    ASSERT_TRUE(raw.write(zip));
    LogCapture log;
    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(zip, fa::Reader::RootPathType::Contents));
    ASSERT_EQ(reader.entries().size(), 1u);
    const long before = peakRssKiB();
    EXPECT_FALSE(reader.readFile("claims.bin"));
    EXPECT_FALSE(reader.extractFile("claims.bin", dir + "/claims.bin"));
    EXPECT_LT(peakRssKiB() - before, 64 * 1024);  // far below the 400 MB claimed
    EXPECT_EQ(filesBelow(dir), (std::vector<std::string>{"forged.zip"}));
}

TEST(FileArchiveSafety, AFlippedCrcFailsAndLeavesNothing) {
    const std::string dir = makeTempDir("crc");
    const std::string zip = dir + "/crc.zip";
    RawZip raw;
    raw.add({"bad.txt", "payload", {}, 0x12345678u});
    raw.add("good.txt", "payload");
    ASSERT_TRUE(raw.write(zip));
    LogCapture log;
    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(zip, fa::Reader::RootPathType::Contents));
    EXPECT_FALSE(reader.readFile("bad.txt"));
    EXPECT_FALSE(reader.extractFile("bad.txt", dir + "/bad.txt"));
    EXPECT_FALSE(reader.lastError().empty());
    ASSERT_TRUE(reader.extractFile("good.txt", dir + "/good.txt"));
    EXPECT_EQ(readFile(dir + "/good.txt"), "payload");
    EXPECT_EQ(filesBelow(dir), (std::vector<std::string>{"crc.zip", "good.txt"}));
}

TEST(FileArchiveSafety, ExtractionNeverCostsAnExistingFile) {
    const std::string dir = makeTempDir("extract");
    const std::string zip = dir + "/set.zip";
    RawZip raw;
    raw.add("a.txt", std::string(5000, 'n'));
    raw.add("empty.txt", "");
    ASSERT_TRUE(raw.write(zip));
    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(zip, fa::Reader::RootPathType::Contents));

    const std::string mine = dir + "/mine.txt";
    writeFile(mine, "user's own");
    EXPECT_FALSE(reader.extractFile("a.txt", mine));
    EXPECT_EQ(reader.lastError(), "Destination file '" + mine + "' already exists.");
    EXPECT_EQ(readFile(mine), "user's own");
    EXPECT_FALSE(reader.extractFile("a.txt", dir + "/missing/a.txt"));
    EXPECT_EQ(reader.lastError(), "Destination parent directory '" + dir + "/missing' does not exist.");
    EXPECT_FALSE(reader.extractFile("nope.txt", dir + "/nope.txt"));
    EXPECT_EQ(reader.lastError(), "Could not read file 'nope.txt' from archive.");

    ASSERT_TRUE(reader.extractFile("a.txt", mine, true));  // replacing is one rename
    EXPECT_EQ(readFile(mine), std::string(5000, 'n'));
    ASSERT_TRUE(reader.extractFile("empty.txt", dir + "/empty.txt"));
    EXPECT_TRUE(bfs::is_regular_file(dir + "/empty.txt"));

    // A write that fails half-way (the file-size limit of the process here)
    // reports the failure and leaves neither the file nor a temporary one.
    LogCapture log;
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool wrote = reader.extractFile("a.txt", dir + "/cut.txt");
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(reader.lastError().empty());
    EXPECT_TRUE(log.hasPart("ERROR: Could not write file '" + dir + "/cut.txt' - "));
    EXPECT_EQ(filesBelow(dir), (std::vector<std::string>{"empty.txt", "mine.txt", "set.zip"}));
}

// Extractions in a batch take their names only after one flush of the disk.
// A flush that fails (a write error the disk reports late) places none of
// the batch: each file is told as failed, and neither it nor its temporary
// file stays; the next batch goes on.
static int refuseTheFlush(const char* step, const std::string&) { return std::strcmp(step, "sync") == 0 ? EIO : 0; }

TEST(FileArchiveSafety, ABatchWhoseFlushFailsPlacesNothing) {
    const std::string dir = makeTempDir("flush");
    const std::string zip = dir + "/set.zip";
    RawZip raw;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) raw.add(name, std::string("bytes of ") + name);
    ASSERT_TRUE(raw.write(zip));
    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(zip, fa::Reader::RootPathType::Contents));
    bfs::create_directories(dir + "/out");
    std::vector<std::string> failed;
    LogCapture log;
    reader.beginBatch(2, [&](const std::string& destination, const std::string&) { failed.push_back(destination); });
    fa::setFileStepHookForTesting(refuseTheFlush);
    EXPECT_TRUE(reader.extractFile("a.txt", dir + "/out/a.txt"));
    EXPECT_TRUE(reader.extractFile("b.txt", dir + "/out/b.txt"));  // the batch is full: flushed, and refused
    fa::setFileStepHookForTesting(nullptr);
    EXPECT_TRUE(reader.extractFile("c.txt", dir + "/out/c.txt"));
    reader.finishBatch();
    EXPECT_EQ(failed, (std::vector<std::string>{dir + "/out/a.txt", dir + "/out/b.txt"}));
    EXPECT_TRUE(log.hasPart("ERROR: Could not write file '" + dir + "/out/a.txt' - "));
    EXPECT_EQ(filesBelow(dir + "/out"), (std::vector<std::string>{"c.txt"}));
    EXPECT_EQ(readFile(dir + "/out/c.txt"), "bytes of c.txt");
}

TEST(FileArchiveSafety, WriterOwnsWhatItIsGiven) {
    const std::string dir = makeTempDir("owns");
    const std::string zip = dir + "/owned.zip";
    auto writer = fa::Writer::create(fa::Type::ZIP);
    ASSERT_TRUE(writer->open(zip));
    {
        std::string transient = "gone before the flush";
        ASSERT_TRUE(writer->addData("a.txt", transient.data(), transient.size(), false));
        transient.assign(transient.size(), '#');
    }
    EXPECT_EQ(writer->heldCount(), 1u);
    ASSERT_TRUE(writer->flush());
    EXPECT_EQ(writer->heldCount(), 0u);
    LogCapture log;
    EXPECT_FALSE(writer->addData("../out.txt", "x", 1, false));
    EXPECT_FALSE(writer->addDirectory("/abs"));
    ASSERT_TRUE(writer->close());

    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(zip, fa::Reader::RootPathType::Contents));
    EXPECT_EQ(entryPaths(reader), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(reader.readFile("a.txt")->text(), "gone before the flush");
}
