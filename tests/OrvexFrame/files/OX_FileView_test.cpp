/*
 * Checks the read-only byte views of OX_FileView over their three sources: a mapped file, a vector
 * handed over, and a string handed over. They share the Buffer interface, so size, bytes and
 * checksum are compared in the same way for all. Each load takes an offset and a size, where size
 * 0 means up to the end and a larger size is cut at the end. The failure tests also read the
 * captured log, since a failed load leaves an empty view and a mapped file explains the reason
 * only there.
 */
#include "OrvexFrame/files/OX_FileView.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "LogCapture.h"
#include "TestEnv.h"

using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::writeFile;

namespace {

std::string bytes(const OX_FileView::Buffer& v) { return std::string(v.text()); }

// The repeating alphabet makes a wrong offset visible: byte 95 is 'R' (95 % 26 = 17) and its
// neighbours differ.
std::string hundredBytes() {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}

}  // namespace

// 0xCBF43926 is the published check value of CRC-32 for the digits 1 to 9. No data at all gives 0.
TEST(FileView, Crc32IsTheStandardChecksum) {
    EXPECT_EQ(OX_FileView::String(std::string("123456789")).crc32(), 0xCBF43926u);
    EXPECT_EQ(OX_FileView::Buffer().crc32(), 0u);
    EXPECT_EQ(OX_FileView::String(std::string()).crc32(), 0u);
}

TEST(FileView, MappedWindowsNeverReachPastTheEnd) {
    const std::string dir = makeTempDir("view");
    const std::string file = dir + "/data.bin";
    const std::string content = hundredBytes();
    ASSERT_TRUE(writeFile(file, content));
    // A file longer than one page, so that windows start off page boundaries.
    std::string big(3 * 4096 + 17, 'x');
    // Because 7 is odd, the pattern repeats only after 256 bytes, so a window that is off by a few
    // bytes can't match by chance.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(writeFile(dir + "/big.bin", big));

    struct Case {
        std::string path;
        uint64_t offset, size;
        std::string expected;
    };
    // mmap accepts only page-aligned offsets. With 4096-byte pages, offset 4097 needs a mapping
    // from 4096 with one byte skipped, and 8191 starts on the last byte of the second page and
    // runs for 4114 bytes to the end.
    const Case cases[] = {
        {file, 0, 0, content},
        {file, 10, 0, content.substr(10)},
        {file, 0, 5, content.substr(0, 5)},
        {file, 0, 500, content},                       // asked past the end: cut at the end
        {file, 95, 3, content.substr(95, 3)},
        {file, 95, 50, content.substr(95)},
        {file, 99, 0, content.substr(99)},
        {dir + "/big.bin", 4097, 10, big.substr(4097, 10)},
        {dir + "/big.bin", 8191, 0, big.substr(8191)},
    };
    LogCapture log;
    for (const Case& c : cases) {
        OX_FileView::FileMap v(c.path, c.offset, c.size);
        EXPECT_EQ(v.size(), c.expected.size()) << c.offset << "/" << c.size;
        EXPECT_EQ(bytes(v), c.expected) << c.offset << "/" << c.size;
    }
    // Cutting a size that is too large is normal use and must not log an error.
    EXPECT_TRUE(log.lines().empty());
}

TEST(FileView, MappingFailuresLeaveAnEmptyViewAndALogLine) {
    const std::string dir = makeTempDir("viewfail");
    ASSERT_TRUE(writeFile(dir + "/data.bin", hundredBytes()));
    ASSERT_TRUE(writeFile(dir + "/empty", ""));
    // Opening a pipe for reading waits for a writer, so the file type has to be checked before the
    // open.
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    LogCapture log;

    OX_FileView::FileMap missing(dir + "/missing");
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_EQ(missing.data(), nullptr);
    EXPECT_TRUE(log.hasPart("ERROR: FileMap::Impl::load " + dir + "/missing failed - "));

    // An offset equal to the size is an error for a mapped file, whereas the handed-over buffers
    // below accept it as an empty view.
    OX_FileView::FileMap atEnd(dir + "/data.bin", 100);
    EXPECT_EQ(atEnd.size(), 0u);
    EXPECT_TRUE(log.has("ERROR: load " + dir + "/data.bin with offset 100 and file size 100 failed - offset >= file size."));

    OX_FileView::FileMap pipe(dir + "/pipe");  // would block if it were opened
    EXPECT_EQ(pipe.size(), 0u);
    EXPECT_TRUE(log.has("ERROR: FileMap::Impl::load " + dir + "/pipe failed - not a regular file."));

    log.clear();
    // An empty file loads successfully although offset 0 is not below size 0 and mmap refuses a
    // length of zero, so it needs its own path ahead of both.
    OX_FileView::FileMap empty;
    EXPECT_TRUE(empty.load(dir + "/empty"));
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(log.lines().empty());

    // A failed reload empties a view that held data.
    OX_FileView::FileMap v(dir + "/data.bin");
    ASSERT_EQ(v.size(), 100u);
    EXPECT_FALSE(v.load(dir + "/missing"));
    EXPECT_EQ(v.size(), 0u);
}

TEST(FileView, HandedOverBuffersAndTexts) {
    struct Case {
        uint64_t offset, size;
        bool ok;
        std::string expected;
    };
    const std::string ten = "0123456789";
    const Case cases[] = {
        {0, 0, true, ten}, {4, 3, true, "456"}, {4, 20, true, "456789"}, {4, 0, true, "456789"},
        {10, 0, true, ""}, {11, 0, false, ""},  {0, 10, true, ten},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(ten.begin(), ten.end());
        OX_FileView::Buffered b;
        EXPECT_EQ(b.load(std::move(buf), c.offset, c.size), c.ok);
        EXPECT_EQ(bytes(b), c.expected) << c.offset << "/" << c.size;
        if (!c.ok) {
            // The offset has to be checked before the vector is moved from, so that the caller
            // keeps its data on failure.
            EXPECT_EQ(buf.size(), 10u);  // a failed load does not take the buffer
            EXPECT_EQ(b.crc32(), 0u);
        }
        std::string text = ten;
        OX_FileView::String s;
        EXPECT_EQ(s.load(std::move(text), c.offset, c.size), c.ok);
        EXPECT_EQ(bytes(s), c.expected);
    }
    // The vector is moved in, not copied: its storage is what the view shows.
    std::vector<char> storage(1000, 'z');
    // Moving a vector hands over its heap block, so this address stays valid and equal unless the
    // bytes were copied.
    const char* where = storage.data();
    OX_FileView::Buffered moved(std::move(storage));
    EXPECT_EQ(moved.chars(), where);
    EXPECT_EQ(OX_FileView::String(std::string("abc")).size(), 3u);

    // Views move; the moved-from view is empty.
    OX_FileView::Buffer a = OX_FileView::String(std::string("abc"));
    OX_FileView::Buffer b = std::move(a);
    EXPECT_EQ(bytes(b), "abc");
    EXPECT_EQ(a.size(), 0u);  // NOLINT(bugprone-use-after-move)
}
