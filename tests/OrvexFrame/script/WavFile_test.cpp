/*
 * Checks how wave files are read and written, down to single bytes. Most tests build a file as a
 * string from nested chunks, pass it to the reader in memory and compare the decoded channels
 * exactly, or look for a message in the captured error output. The write tests use a fresh
 * temporary folder, read the result back and compare it with the source samples, in places also
 * with the expected bytes. A closing test damages valid files at random from a fixed seed and
 * checks the limits that each accepted result must keep.
 */
#include "OrvexFrame/script/OX_WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "OrvexFrame/std/LogCapture.h"
#include "OrvexFrame/std/OX_STD.h"
#include "TestEnv.h"
#include "WaveFileBytes.h"

namespace {

using namespace wavebytes;

// The length is passed along with the pointer because the bytes contain zeros.
bool readBytes(OX_WavData& wav, const std::string& bytes) {
    return readWavBytes(wav, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Silences the log for the life of the object, also when a failed assertion leaves the test early.
// The destructor sets 0 and doesn't restore an earlier value, so two of these must not be nested.
struct MutedLog {
    MutedLog() { OX_STD::logMuted = 1; }
    ~MutedLog() { OX_STD::logMuted = 0; }
};

// Copies the channel so that it can be compared with ==. A channel without samples to point at
// gives an empty vector, which then fails the comparison instead of crashing.
std::vector<float> channelOf(const OX_WavData& wav, int c) {
    const float* p = wav.samples.getChannel(c);
    return p ? std::vector<float>(p, p + wav.samples.getNumFrames()) : std::vector<float>();
}

// Values every layout stores exactly, so all of them must read the same.
const std::vector<double> kLevels = {0.0, 0.5, -0.5, -1.0, 0.25, -0.25, 0.75};

// The levels include -1.0 but not 1.0, since integer samples stop one step short of it: 16 bits
// end at 32767 / 32768.
TEST(WavFile, EveryLayoutReadsAtTheSameLevel) {
    struct Layout {
        const char* what;
        int16_t tag;
        uint16_t bits;
        bool extensible;
    };
    const Layout layouts[] = {
        {"8-bit", 1, 8, false},          {"16-bit", 1, 16, false},         {"24-bit", 1, 24, false},
        {"32-bit", 1, 32, false},        {"float", 3, 32, false},          {"double", 3, 64, false},
        {"extensible 16", 1, 16, true}, {"extensible 24", 1, 24, true},   {"extensible float", 3, 32, true},
    };
    for (const Layout& l : layouts) {
        const std::string data = encode(kLevels, l.tag, l.bits);
        // The extensible layout keeps the real format tag further back in the chunk, so the same
        // samples are read through a second way of finding it.
        const std::string fmt = l.extensible ? extensibleFmtBody(uint16_t(l.tag), 1, 48000, l.bits)
                                             : fmtBody(l.tag, 1, 48000, l.bits);
        OX_WavData wav;
        ASSERT_TRUE(readBytes(wav, riff(chunk("fmt ", fmt) + chunk("data", data)))) << l.what;
        EXPECT_EQ(wav.samples.getNumChannels(), 1) << l.what;
        EXPECT_EQ(wav.samples.getSampleRate(), 48000) << l.what;
        const std::vector<float> got = channelOf(wav, 0);
        ASSERT_EQ(got.size(), kLevels.size()) << l.what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], float(kLevels[i])) << l.what << " sample " << i;
    }
}

// Eight-bit samples are unsigned around 128, so 0x80 is 0 and 0xFF is 127 / 128. The wider ones
// are signed with the low byte first: 01 00 FF is 0xFF0001, which is -65535 in 24 bits.
TEST(WavFile, IntegerCodesScaleByHalfTheirRange) {
    struct Case {
        uint16_t bits;
        std::string raw;
        float expected;
    };
    // Codes with zero bytes are built with an explicit length, because a plain literal would end
    // at the first zero. The largest 32-bit code has no exact float and rounds to 1.0 on both
    // sides of the comparison.
    const Case cases[] = {
        {8, "\x80", 0.0f},
        {8, "\xFF", 127.0f / 128.0f},
        {8, std::string(1, '\0'), -1.0f},
        {16, "\xFF\x7F", 32767.0f / 32768.0f},
        {16, std::string("\x00\x80", 2), -1.0f},
        {24, std::string("\x00\x00\x80", 3), -1.0f},
        {24, "\xFF\xFF\x7F", float(8388607.0 / 8388608.0)},
        {24, std::string("\x01\x00\xFF", 3), float(-65535.0 / 8388608.0)},
        {32, std::string("\x00\x00\x00\x80", 4), -1.0f},
        {32, "\xFF\xFF\xFF\x7F", float(2147483647.0 / 2147483648.0)},
    };
    for (const Case& c : cases) {
        OX_WavData wav;
        ASSERT_TRUE(readBytes(wav, waveFile(1, c.bits, 1, c.raw))) << c.bits;
        ASSERT_EQ(wav.samples.getNumFrames(), 1u);
        EXPECT_EQ(wav.samples.getChannel(0)[0], c.expected) << c.bits << " bits";
    }
}

TEST(WavFile, StereoChannelsStayApart) {
    // Three frames, left before right. The last value is the largest one 16 bits can hold.
    const std::vector<double> interleaved = {0.5, -0.25, 0.25, -0.5, 0.0, 1.0 - 1.0 / 32768};
    OX_WavData wav;
    ASSERT_TRUE(readBytes(wav, waveFile(1, 16, 2, encode(interleaved, 1, 16))));
    EXPECT_EQ(wav.samples.getNumChannels(), 2);
    EXPECT_EQ(channelOf(wav, 0), (std::vector<float>{0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(channelOf(wav, 1), (std::vector<float>{-0.25f, -0.5f, float(1.0 - 1.0 / 32768)}));
}

TEST(WavFile, UnsupportedEncodingsFailAndKeepThePreviousSamples) {
    struct Case {
        const char* what;
        std::string fmt;
    };
    std::string guidBroken = extensibleFmtBody(1, 1, 44100, 16);
    // In the extensible body the GUID starts at byte 24 and its first two bytes carry the format
    // tag. Byte 30 lies behind them, so the tag still says PCM and only the rest of the GUID is
    // wrong.
    guidBroken[30] = 'x';
    const Case cases[] = {
        {"A-law", fmtBody(6, 1, 8000, 8)},
        {"mu-law", fmtBody(7, 1, 8000, 8)},
        {"ADPCM", fmtBody(2, 1, 8000, 4)},
        {"12-bit PCM", fmtBody(1, 1, 8000, 12)},
        {"16-bit float", fmtBody(3, 1, 8000, 16)},
        {"extensible A-law", extensibleFmtBody(6, 1, 8000, 8)},
        {"extensible, foreign GUID", guidBroken},
        {"extensible, no GUID", fmtBody(-2, 1, 8000, 16) + le16(0)},
    };
    OX_WavData wav;
    // One object is used for all cases. These two samples must still be there after each failed
    // read, so the reader may not touch the result before it has accepted the format.
    ASSERT_TRUE(readBytes(wav, floatFile({0.5f, 0.25f})));
    for (const Case& c : cases) {
        // A new capture for each case keeps the message of one case from satisfying the check of
        // the next.
        velorin::test::StderrFile log;
        EXPECT_FALSE(readBytes(wav, riff(chunk("fmt ", c.fmt) + chunk("data", std::string(64, '\x11'))))) << c.what;
        EXPECT_NE(log.text().find("ERROR: unsupported wave sample format"), std::string::npos) << c.what;
        EXPECT_EQ(channelOf(wav, 0), (std::vector<float>{0.5f, 0.25f})) << c.what;
    }
}

TEST(WavFile, BrokenStructureFailsWithItsMessage) {
    const std::string fmt16 = chunk("fmt ", fmtBody(1, 1, 44100, 16));
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // A frame is channels times bytes per sample, so no channels and no bits both end in a size of
    // 0. The cut file keeps 12 bytes of header, 8 of chunk header and 10 of the 16 format bytes. A
    // short format chunk is accepted, so the complaint is about the missing data.
    const Case cases[] = {
        {"empty", "", "ERROR: RIFF: not a RIFF file"},
        {"not RIFF", "RIFX" + le32(4) + "WAVE", "ERROR: RIFF: not a RIFF file"},
        {"header only", "RIFF", "ERROR: RIFF: not a RIFF file"},
        {"no fmt", riff(chunk("data", "abcd")), "File contains no fmt chunk"},
        {"no data", riff(fmt16), "File contains no data chunk"},
        {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 44100, 16)) + chunk("data", "ab")), "frame size of 0"},
        {"no bits", riff(chunk("fmt ", fmtBody(1, 1, 44100, 0)) + chunk("data", "ab")), "frame size of 0"},
        {"cut inside fmt", riff(fmt16).substr(0, 30), "File contains no data chunk"},
    };
    for (const Case& c : cases) {
        OX_WavData wav;
        velorin::test::StderrFile log;
        EXPECT_FALSE(readBytes(wav, c.bytes)) << c.what;
        EXPECT_NE(log.text().find(c.message), std::string::npos) << c.what;
    }
}

TEST(WavFile, ChunkSizesAreBoundedByTheBytesPresent) {
    // A data chunk that claims almost 2 GiB but holds 11 bytes: five whole
    // 16-bit samples arrive, nothing more is allocated or read.
    const std::string samples = encode({0.5, -0.5, 0.25, -0.25, 0.0}, 1, 16) + "x";
    // 0x7FFFFFF0 is the 2147483632 of the message. The 11 bytes present make five samples of 2
    // bytes, and the odd last byte is dropped.
    const std::string claiming = riff(chunk("fmt ", fmtBody(1, 1, 44100, 16)) + chunkClaiming("data", 0x7FFFFFF0, samples));
    OX_WavData wav;
    velorin::test::StderrFile log;
    ASSERT_TRUE(readBytes(wav, claiming));
    EXPECT_EQ(channelOf(wav, 0), (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f, 0.0f}));
    EXPECT_NE(log.text().find("Actual chunk differs in size: 11 <-> 2147483632"), std::string::npos);

    // A form that claims 150 MB in a file of a hundred bytes reads what the
    // file holds.
    std::string lying = waveFile(1, 16, 1, encode({0.5, 0.5}, 1, 16), "name");
    const std::string size = le32(0x09000064);
    // Bytes 4 to 7 of the file hold the size of the RIFF form. Replacing them leaves the chunks
    // inside untouched.
    lying.replace(4, 4, size);
    ASSERT_TRUE(readBytes(wav, lying));
    EXPECT_EQ(channelOf(wav, 0), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_STREQ(wav.name, "name");

    // A chunk claiming more than the file holds hides nothing behind it, and
    // the walk cannot loop: every step moves forward by at least 8 bytes.
    const std::string hiding = riff(chunk("fmt ", fmtBody(1, 1, 44100, 16)) + chunkClaiming("junk", 0xFFFFFFFF, "") +
                                    chunk("data", "ab"));
    // "ab" would be one whole 16-bit sample, so the refusal is due to the oversized claim before
    // it and not to a lack of data.
    EXPECT_FALSE(readBytes(wav, hiding));
}

TEST(WavFile, ShortFmtAndMisalignedBlocksStillRead) {
    // A 14-byte fmt chunk lacks its bit depth: the preset 24 bits apply.
    const std::string fmt14 = fmtBody(1, 1, 44100, 16).substr(0, 14);
    OX_WavData wav;
    ASSERT_TRUE(readBytes(wav, riff(chunk("fmt ", fmt14) + chunk("data", encode({-1.0, 0.5}, 1, 24)))));
    EXPECT_EQ(channelOf(wav, 0), (std::vector<float>{-1.0f, 0.5f}));

    // A block alignment that disagrees with the depth is reported and the
    // depth wins.
    velorin::test::StderrFile log;
    // The last argument puts 7 in the block alignment field, while one channel of 16 bits needs 2.
    ASSERT_TRUE(readBytes(wav, riff(chunk("fmt ", fmtBody(1, 1, 44100, 16, 7)) + chunk("data", encode({0.5}, 1, 16)))));
    EXPECT_NE(log.text().find("ALERT! Malformed Wavefile dataBlockSize 2 != waveHeader.dataBlockSize 7"),
              std::string::npos);
    EXPECT_EQ(channelOf(wav, 0), (std::vector<float>{0.5f}));
}

TEST(WavFile, NamesAndChunkOrder) {
    struct Case {
        const char* what;
        std::string zkwt;
        std::string name;
    };
    // The name follows four 32-bit numbers. It may be shorter than its 256-byte field or absent,
    // and an overlong one is cut to 255 characters to leave room for the terminator.
    const Case cases[] = {
        {"full chunk", zkwtBody("Glass Pad", 4, 256), "Glass Pad"},
        {"short chunk", le32(0) + le32(1) + le32(2) + le32(0) + "Abc", "Abc"},
        {"only the numbers", le32(0) + le32(1) + le32(2), ""},
        {"no terminator", zkwtBody(std::string(300, 'n'), 1, 1), std::string(255, 'n')},
    };
    for (const Case& c : cases) {
        OX_WavData wav;
        // A name from before the read must not survive it, even where the chunk brings none.
        std::strcpy(wav.name, "old");
        const std::string file = riff(chunk("zkWT", c.zkwt) + chunk("fmt ", fmtBody(3, 1, 44100, 32)) +
                                      chunk("data", encode({0.5}, 3, 32)));
        ASSERT_TRUE(readBytes(wav, file)) << c.what;
        EXPECT_EQ(std::string(wav.name), c.name) << c.what;
    }

    // The first chunk of an identifier counts; an odd chunk is padded.
    const std::string file = riff(chunk("odd!", "abc") + chunk("fmt ", fmtBody(1, 1, 44100, 8)) +
                                  chunk("data", encode({0.5}, 1, 8)) + chunk("data", encode({-0.5}, 1, 8)));
    OX_WavData wav;
    ASSERT_TRUE(readBytes(wav, file));
    EXPECT_EQ(channelOf(wav, 0), (std::vector<float>{0.5f}));
}

TEST(WavFile, NonFiniteFloatsReadAsSilence) {
    const float nan = std::nanf(""), inf = INFINITY;
    OX_WavData wav;
    velorin::test::StderrFile log;
    // Only the two bad samples are replaced; the finite ones keep their value and their position.
    ASSERT_TRUE(readBytes(wav, floatFile({0.5f, nan, -inf, 0.25f})));
    EXPECT_EQ(channelOf(wav, 0), (std::vector<float>{0.5f, 0.0f, 0.0f, 0.25f}));
    EXPECT_NE(log.text().find("Warning: 2 samples were not finite and read as 0"), std::string::npos);
}

TEST(WavFile, LogsTheRangeAndTheMiddleSamplesOfLongFiles) {
    // The middle samples run up to index 1027, so 1028 samples is the first length that has them
    // all, and with 1027 the line must be missing.
    for (size_t count : {1027u, 1028u}) {
        std::vector<float> s(count, 0.125f);
        s[3] = -0.75f;
        // The peak sits at 1025, the centre of the logged window, so it appears both as the
        // maximum and as the third of the five values.
        s[1025] = 0.5f;
        OX_WavData wav;
        velorin::test::StderrFile log;
        ASSERT_TRUE(readBytes(wav, floatFile(s)));
        const std::string text = log.text();
        EXPECT_NE(text.find("wav import min -0.75000 max 0.50000"), std::string::npos) << text;
        EXPECT_NE(text.find("numSamples: " + std::to_string(count) + " -> 0"), std::string::npos);
        const bool mid = text.find("Mid Samples 1023-1027 0.12500, 0.12500, 0.50000, 0.12500, 0.12500") != std::string::npos;
        EXPECT_EQ(mid, count == 1028) << count;
    }
}

TEST(WavFile, WrittenTablesReadBackBitIdentical) {
    const std::string dir = velorin::test::makeTempDir("wavwrite");
    const std::string path = dir + "/table.wav";
    std::mt19937 rng(5);
    // The range goes past 1 in both directions, so any clipping on the way out or in would show.
    std::uniform_real_distribution<float> dist(-1.5f, 1.5f);
    std::vector<float> samples(3 * 64);
    for (float& v : samples) v = dist(rng);
    // Negative zero and a denormal are easily lost in arithmetic on the samples.
    samples[0] = -0.0f;
    samples[1] = 1.0e-40f;  // a denormal
    OX_WaveRef ref;
    ref.cycleCount = 3;
    ref.samplesPerCycle = 64;
    ref.checksum = 0xDEADBEEF;
    ASSERT_TRUE(writeWavFile(ref, path.c_str(), "Bright Bell", samples.data()));

    OX_WavData wav;
    ASSERT_TRUE(readWavFile(wav, path.c_str()));
    EXPECT_STREQ(wav.name, "Bright Bell");
    EXPECT_EQ(wav.samples.getNumChannels(), 1);
    EXPECT_EQ(wav.samples.getSampleRate(), 44100);
    ASSERT_EQ(wav.samples.getNumFrames(), samples.size());
    // Compared as bytes because == treats -0.0 and 0.0 as equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(wav.samples.getChannel(0), samples.data(), samples.size() * 4), 0);

    // The layout other tools read: fmt, zkWT, clm and data in that order.
    const std::string bytes = velorin::test::readFile(path);
    // The name's 11 characters are filled up with zeros to 256, which with the four numbers makes
    // a zkWT body of 272 bytes. The clm text says 2048 although this table has 64 samples per
    // cycle.
    const std::string expected =
        riff(chunk("fmt ", fmtBody(3, 1, 44100, 32)) +
             chunk("zkWT", le32(0xDEADBEEF) + le32(3) + le32(64) + le32(0) + std::string("Bright Bell") +
                               std::string(256 - 11, '\0')) +
             chunk("clm ", "<!>2048 00000000 wavetable (www.z-ka.invalid/wt)") +
             chunk("data", std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 4)));
    EXPECT_EQ(bytes, expected);
    // The ".part" file beside the target must be gone once the write has succeeded.
    EXPECT_FALSE(boost::filesystem::exists(path + ".part"));
}

TEST(WavFile, FailedWritesAreReportedAndLeaveNothingBehind) {
    const std::string dir = velorin::test::makeTempDir("wavfail");
    const float samples[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    OX_WaveRef ref;
    ref.cycleCount = 1;
    ref.samplesPerCycle = 4;
    {
        velorin::test::StderrFile log;
        // The writer doesn't create missing folders: it fails and logs the exception.
        EXPECT_FALSE(writeWavFile(ref, (dir + "/missing/x.wav").c_str(), "", samples));
        EXPECT_NE(log.text().find("ERROR: RIFF::Exception"), std::string::npos);
    }
    // A folder stands where the file should go: the write is refused and
    // the folder and its content stay.
    ASSERT_TRUE(velorin::test::writeFile(dir + "/taken.wav/keep.txt", "keep"));
    EXPECT_FALSE(writeWavFile(ref, (dir + "/taken.wav").c_str(), "", samples));
    EXPECT_EQ(velorin::test::readFile(dir + "/taken.wav/keep.txt"), "keep");
    // A refused write must also clear its ".part" file away, or failed attempts would pile up next
    // to the target.
    EXPECT_FALSE(boost::filesystem::exists(dir + "/taken.wav.part"));
    EXPECT_FALSE(writeWavFile(ref, "", "", samples));
}

TEST(WavFile, RenderedAudioReadsBackAtItsRateAndChannels) {
    const std::string dir = velorin::test::makeTempDir("wavaudio");
    std::vector<float> frames(2 * 300);
    // Even positions are left and odd ones right, each with its own scale and sign, so swapped or
    // mixed channels can't pass the comparison below.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = std::sin(0.01f * float(i)) * (i % 2 ? -0.5f : 0.75f);
    const std::string path = dir + "/out.wav";
    ASSERT_TRUE(writeAudioWavFile(path.c_str(), frames.data(), 300, 2, 48000));
    OX_WavData wav;
    ASSERT_TRUE(readWavFile(wav, path.c_str()));
    EXPECT_EQ(wav.samples.getNumChannels(), 2);
    EXPECT_EQ(wav.samples.getSampleRate(), 48000);
    ASSERT_EQ(wav.samples.getNumFrames(), 300u);
    for (size_t i = 0; i < 300; ++i) {
        EXPECT_EQ(wav.samples.getChannel(0)[i], frames[2 * i]);
        EXPECT_EQ(wav.samples.getChannel(1)[i], frames[2 * i + 1]);
    }
    // The complete float header common readers expect: "fmt " of 18 bytes
    // with an extension size of 0, then "fact" with the frame count.
    const std::string bytes = velorin::test::readFile(path);
    // 12 bytes of RIFF header, 8 + 18 for "fmt ", 8 + 4 for "fact", 8 for the data header and 300
    // frames of 8 bytes make 2458.
    ASSERT_EQ(bytes.size(), 12u + 26u + 12u + 8u + 300u * 8u);
    EXPECT_EQ(bytes.substr(12, 8), std::string("fmt \x12\0\0\0", 8));
    EXPECT_EQ(bytes.substr(20, 2), std::string("\x03\0", 2));
    EXPECT_EQ(bytes.substr(36, 2), std::string("\0\0", 2));
    // 0x012C is the 300 frames, and the 0x0960 in the data header below is 2400 bytes. The lengths
    // are given explicitly because the literals contain zeros.
    EXPECT_EQ(bytes.substr(38, 12), std::string("fact\x04\0\0\0\x2C\x01\0\0", 12));
    EXPECT_EQ(bytes.substr(50, 8), std::string("data\x60\x09\0\0", 8));
    // Layouts no reader could take are refused before anything is written.
    for (const auto& bad : {std::pair<int32_t, int32_t>{0, 48000}, {17, 48000}, {2, 0}}) {
        velorin::test::StderrFile log;
        EXPECT_FALSE(writeAudioWavFile((dir + "/bad.wav").c_str(), frames.data(), 10, bad.first, bad.second));
        EXPECT_NE(log.text().find("ERROR: wave file"), std::string::npos);
    }
    EXPECT_FALSE(boost::filesystem::exists(dir + "/bad.wav"));
}

TEST(WavFile, ReadingAFileNeedsARegularFile) {
    const std::string dir = velorin::test::makeTempDir("wavread");
    OX_WavData wav;
    EXPECT_FALSE(readWavFile(wav, (dir + "/none.wav").c_str()));
    // A folder exists but is no regular file, and a null path must be turned down before it is
    // used.
    EXPECT_FALSE(readWavFile(wav, dir.c_str()));
    EXPECT_FALSE(readWavFile(wav, nullptr));
    ASSERT_TRUE(velorin::test::writeFile(dir + "/empty.wav", ""));
    EXPECT_FALSE(readWavFile(wav, (dir + "/empty.wav").c_str()));
}

// ---- seeded mutations of wave file headers ----------------------------------------

std::string mutate(std::string s, std::mt19937& rng) {
    static const char* const kIds[] = {"fmt ", "data", "zkWT", "RIFF", "LIST", "clm "};
    static const uint32_t kSizes[] = {0, 1, 2, 3, 15, 16, 17, 40, 271, 272, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFF8};
    const int steps = 1 + int(rng() % 4);
    for (int k = 0; k < steps; ++k) {
        const size_t pos = s.empty() ? 0 : rng() % s.size();
        switch (rng() % 7) {
            case 0:
                if (!s.empty()) s[pos] = char(rng());
                break;
            case 1:  // a size field (or any four bytes) claims something else
                // The position is held at least 4 bytes before the end, so the replacement
                // overwrites and never lengthens the string. The 13 must stay equal to the number
                // of entries in kSizes, as the 6 below must for kIds.
                if (s.size() >= 4) s.replace(std::min(pos, s.size() - 4), 4, le32(kSizes[rng() % 13]));
                break;
            case 2:
                // Cuts the file at pos, which may be 0 and leave nothing.
                s.resize(pos);
                break;
            case 3:
                s.insert(pos, std::string(1 + rng() % 9, char(rng())));
                break;
            case 4:
                if (s.size() >= 4) s.replace(std::min(pos, s.size() - 4), 4, kIds[rng() % 6]);
                break;
            case 5: {  // a format field: tag or depth
                // Gives an even offset from 20 to 34. Where the format chunk comes first these are
                // its 16 body bytes, from the tag at 20 to the bit depth at 34.
                const size_t at = 20 + 2 * (rng() % 8);
                // About two times in three the value is below 70, which often hits real tags and
                // depths. Otherwise any 16-bit value may come.
                if (s.size() >= at + 2) s.replace(at, 2, le16(uint16_t(rng() % 3 ? rng() % 70 : rng())));
                break;
            }
            default:
                // The count is limited to what is left after pos, and for an empty string it is 0.
                s.erase(pos, std::min<size_t>(1 + rng() % 12, s.size() - pos));
                break;
        }
    }
    return s;
}

TEST(WavFile, ReaderSurvivesMutatedHeaders) {
    const std::vector<double> values = {0.5, -0.5, 0.25, -1.0, 0.125, 0.0, 0.75, -0.75};
    // The seeds cover integer and float samples, one and two channels, files with and without a
    // name, and the extensible format, so the changes reach each of these branches of the reader.
    const std::vector<std::string> seeds = {
        waveFile(1, 16, 2, encode(values, 1, 16), "seed"),
        waveFile(1, 24, 1, encode(values, 1, 24)),
        waveFile(1, 8, 1, encode(values, 1, 8)),
        waveFile(3, 64, 1, encode(values, 3, 64), "double"),
        riff(chunk("fmt ", extensibleFmtBody(3, 2, 96000, 32)) + chunk("data", encode(values, 3, 32))),
    };
    MutedLog mute;
    std::mt19937 rng(20240612);
    int read = 0;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        const std::string bytes = mutate(seeds[iteration % seeds.size()], rng);
        OX_WavData wav;
        // Refusing a damaged file is a valid outcome. The checks below apply to what the reader
        // accepts.
        if (!readBytes(wav, bytes)) continue;
        ++read;
        // The terminator must lie inside the array, whatever the name chunk claimed or lacked.
        ASSERT_LT(std::strlen(wav.name), sizeof wav.name);
        ASSERT_GE(wav.samples.getNumChannels(), 1);
        // Nothing beyond what the bytes can hold: at least one byte per sample.
        ASSERT_LE(uint64_t(wav.samples.getNumFrames()) * uint64_t(wav.samples.getNumChannels()), bytes.size());
        for (int c = 0; c < wav.samples.getNumChannels(); ++c)
            for (int64_t i = 0; i < wav.samples.getNumFrames(); ++i)
                ASSERT_TRUE(std::isfinite(wav.samples.getChannel(c)[i]));
    }
    // Guards the test itself: if nearly every file were refused, the checks in the loop would
    // hardly run and still pass.
    EXPECT_GT(read, 500);
}

}  // namespace
