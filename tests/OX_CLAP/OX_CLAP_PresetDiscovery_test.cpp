// Preset discovery through the entry's factory: the provider's calling
// order, the declared file type and folders, and what one file's meta block
// tells the host's receiver.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_PresetDiscovery.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "PresetIndexer.h"
#include "TestEnv.h"

namespace {

using claphost::PresetIndexer;
using claphost::PresetRecord;
using Calls = std::vector<std::string>;

// The entry initialised and one provider made for `indexer`.
struct Discovery {
    const clap_plugin_entry_t& e = OX_CLAP_Entry::entry();
    const clap_preset_discovery_factory_t* factory = nullptr;
    const clap_preset_discovery_provider_t* provider = nullptr;
    // The entry is initialised before the factory is asked for, and the provider is made last. The
    // provider's own init() takes no indexer, so it works with the one passed here; declare the
    // PresetIndexer before the Discovery, so that it is destroyed after it. Failures are not fatal
    // here: `factory` or `provider` stays null and the test has to check it. The provider is
    // created but not initialised, since several tests look at what init() does.
    explicit Discovery(const PresetIndexer& indexer, const char* id = clap_test::kPluginId) {
        EXPECT_TRUE(e.init(clap_test::kBundlePath));
        factory = static_cast<const clap_preset_discovery_factory_t*>(e.get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
        if (factory) provider = factory->create(factory, indexer.indexer(), id);
    }
    // Reverse order of the constructor: the provider goes while the entry is still initialised.
    ~Discovery() {
        if (provider) provider->destroy(provider);
        e.deinit();
    }
};

// PathOnly asks for the path without making the folder. The folder test depends on this, since it
// checks that discovery itself creates nothing.
std::string presetFolder(int domain) {
    return SFindDirectory(OX_FolderKind::AudioPresets, domain, "z-ka", "Velorin", "", OX_FolderCreate::PathOnly)
        ->string();
}

// Metadata of one preset file written with `text`.
PresetRecord describeText(const std::string& fileName, const std::string& text) {
    // The file name is joined on unchanged, so a test can pass raw bytes in it and see what
    // becomes of them in the preset name.
    const std::string path = velorin::test::makeTempDir("discovery") + "/" + fileName;
    EXPECT_TRUE(velorin::test::writeFile(path, text));
    PresetIndexer indexer;
    Discovery d(indexer);
    EXPECT_TRUE(d.provider->init(d.provider));
    return indexer.describe(d.provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path);
}

// A provider needs both a known id and an indexer: the wrong id with a valid indexer and the right
// id with a null one each give nullptr.
TEST(ClapPresetDiscovery, FactoryCreatesProvidersByIdOnly) {
    PresetIndexer indexer;
    Discovery d(indexer);
    ASSERT_NE(d.factory, nullptr);
    ASSERT_NE(d.provider, nullptr);
    EXPECT_STREQ(d.provider->desc->id, "com.z-ka.Velorin");
    EXPECT_STREQ(d.provider->desc->name, "Velorin");
    EXPECT_STREQ(d.provider->desc->vendor, "z-ka");
    // The descriptor states the CLAP version it was built for; the minor number is pinned to 2.
    EXPECT_EQ(d.provider->desc->clap_version.minor, 2u);
    EXPECT_EQ(d.factory->create(d.factory, indexer.indexer(), "com.z-ka.Nothing"), nullptr);
    EXPECT_EQ(d.factory->create(d.factory, nullptr, "com.z-ka.Velorin"), nullptr);
    EXPECT_EQ(d.provider->get_extension(d.provider, "anything"), nullptr);
}

TEST(ClapPresetDiscovery, CallingOrderIsChecked) {
    PresetIndexer indexer;
    Discovery d(indexer);
    testing::internal::CaptureStderr();
    // Asked before init(), the provider answers false and the receiver hears nothing. The path
    // does not exist either, but the log line expected below is the one about the calling order.
    const PresetRecord early = indexer.describe(d.provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/nowhere.vxp");
    EXPECT_FALSE(early.answered);
    EXPECT_TRUE(early.calls.empty());
    EXPECT_TRUE(d.provider->init(d.provider));
    // A repeated init() still returns true; it differs from the first in the log line and in
    // declaring nothing, which the file type count of 1 shows.
    EXPECT_TRUE(d.provider->init(d.provider));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("get_metadata() was called before init()"), std::string::npos) << log;
    EXPECT_NE(log.find("init() was called twice"), std::string::npos) << log;
    EXPECT_EQ(indexer.fileTypes.size(), 1u) << "the second init declares nothing again";
}

// Three rounds with neither folder, then the user's, then both. Each round makes a new indexer and
// provider, because a provider declares its locations in init() and a second init() adds nothing.
TEST(ClapPresetDiscovery, DeclaresTheFileTypeAndTheFoldersThatExist) {
    const std::string user = presetFolder(OX_FolderDomain::User);
    const std::string shared = presetFolder(OX_FolderDomain::Local);
    // Folders left by an earlier run would add locations, so both are removed before the first
    // round.
    boost::filesystem::remove_all(user);
    boost::filesystem::remove_all(shared);
    {
        PresetIndexer indexer;
        Discovery d(indexer);
        ASSERT_TRUE(d.provider->init(d.provider));
        ASSERT_EQ(indexer.fileTypes.size(), 1u);
        EXPECT_EQ(indexer.fileTypes[0].name, "z-ka preset");
        EXPECT_EQ(indexer.fileTypes[0].description, "z-ka preset file");
        EXPECT_EQ(indexer.fileTypes[0].extension, "vxp");
        // Missing folders are no failure: init() has returned true and the file type is declared,
        // with no locations beside it.
        EXPECT_TRUE(indexer.locations.empty());
        EXPECT_FALSE(boost::filesystem::exists(user)) << "discovery creates no folders";
    }
    boost::filesystem::create_directories(user);
    {
        PresetIndexer indexer;
        Discovery d(indexer);
        ASSERT_TRUE(d.provider->init(d.provider));
        ASSERT_EQ(indexer.locations.size(), 1u) << "no shared folder: the user's only";
        EXPECT_EQ(indexer.locations[0].name, "Velorin User Presets");
        EXPECT_EQ(indexer.locations[0].flags, uint32_t(CLAP_PRESET_DISCOVERY_IS_USER_CONTENT));
        EXPECT_EQ(indexer.locations[0].kind, uint32_t(CLAP_PRESET_DISCOVERY_LOCATION_FILE));
        // The declared location is the canonical path, with symbolic links resolved. canonical()
        // needs an existing path, so it is called after create_directories().
        EXPECT_EQ(indexer.locations[0].location, boost::filesystem::canonical(user).string());
    }
    boost::filesystem::create_directories(shared);
    {
        PresetIndexer indexer;
        Discovery d(indexer);
        ASSERT_TRUE(d.provider->init(d.provider));
        // The user's folder keeps index 0 and the shared one follows at index 1.
        ASSERT_EQ(indexer.locations.size(), 2u);
        EXPECT_EQ(indexer.locations[1].name, "Velorin Factory Presets");
        EXPECT_EQ(indexer.locations[1].flags, uint32_t(CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT));
        EXPECT_EQ(indexer.locations[1].location, boost::filesystem::canonical(shared).string());
    }
    // A failed ASSERT above returns from the test before this point; the removal at the start then
    // clears what was left behind.
    boost::filesystem::remove_all(user);
    boost::filesystem::remove_all(shared);
}

TEST(ClapPresetDiscovery, MetaBlocksReachTheReceiver) {
    // `calls` is the whole sequence the receiver hears, compared in order: begin, creator,
    // features, plugin id, the fixed feature "instrument", then the description.
    struct Case {
        const char* file;
        std::string text;
        Calls calls;
    };
    // Holds the "#OX=Velorin" header that makes a file a preset, so each case can vary its name
    // and meta block alone. "Capital.VXP" has no meta block at all and still gets its name, plugin
    // id and "instrument".
    const std::string tail = "#OX=Velorin\n#cm=PCore\nVol=0.5\n";
    // In the first case 'Bass:Sub, Mono, Pads:Warm' is split at commas and colons into five
    // features. "Favourites: 0" becomes "junk" and "Favourites: 3" becomes "favorite-3". Usage
    // stands before Description in the file, yet is appended after it on a new line: "Soft\nMod
    // wheel opens".
    const Case cases[] = {
        {"Warm Pad.vxp",
         "/*@Meta\n\nAuthor:\n'Ann Example'\n\nBank:\n'Factory'\n\nCategories:\n'Bass:Sub, Mono, Pads:Warm'\n\n"
         "Favourites: 0\nFavourites: 3\n\nUsage:\n'Mod wheel opens'\n\nDescription:\n'Soft'\n\n*/\n" + tail,
         {"begin Warm Pad", "creator Ann Example", "feature Factory", "feature Bass", "feature Sub", "feature Mono",
          "feature Pads", "feature Warm", "feature junk", "feature favorite-3", "plugin clap com.z-ka.Velorin",
          "feature instrument", "description Soft\nMod wheel opens"}},
        {"Only Usage.vxp", "/*@Meta\n\nUsage:\n'Play low'\n\n*/\n" + tail,
         {"begin Only Usage", "plugin clap com.z-ka.Velorin", "feature instrument", "description Play low"}},
        {"Only Description.vxp", "/*@Meta\n\nDescription:\n'Bright'\n\n*/\n" + tail,
         {"begin Only Description", "plugin clap com.z-ka.Velorin", "feature instrument", "description Bright"}},
        // Escapes of the writer are decoded; "/*@meta" texts are Mac OS Roman.
        {"Legacy.vxp", "/*@meta\n\nAuthor:\n'Andr\x8e'\n\nDescription:\n'two\\nlines'\n\n*/\n" + tail,
         {"begin Legacy", "creator Andr\xc3\xa9", "plugin clap com.z-ka.Velorin", "feature instrument",
          "description two\nlines"}},
        // Features, Character and CategoriesHidden lists are features too.
        {"Lists.vxp",
         "/*@Meta\n\nFeatures:\n'Arp, Poly'\n\nCharacter:\n'Dark'\n\nCategoriesHidden:\n'Lead:Hard'\n\n*/\n" + tail,
         {"begin Lists", "feature Arp", "feature Poly", "feature Dark", "feature Lead", "feature Hard",
          "plugin clap com.z-ka.Velorin", "feature instrument"}},
        // Only ".vxp" is taken off the name.
        {"Pad.ab", "/*@Meta\n\n*/\n" + tail, {"begin Pad.ab", "plugin clap com.z-ka.Velorin", "feature instrument"}},
        {"Capital.VXP", tail, {"begin Capital", "plugin clap com.z-ka.Velorin", "feature instrument"}},
    };
    for (const Case& c : cases) {
        // describeText() makes a new indexer for each case, so calls of one file cannot show up in
        // the next.
        const PresetRecord r = describeText(c.file, c.text);
        EXPECT_TRUE(r.answered) << c.file;
        EXPECT_EQ(r.calls, c.calls) << c.file;
    }
}

// A ".vxp" file is a preset only when it holds a patch of the product: the
// rest gets no preset and one log line naming the file.
TEST(ClapPresetDiscovery, FilesThatHoldNoPatchAreNoPresets) {
    // Noise that is the same on every run: the seed is fixed, the uint32_t arithmetic wraps, and
    // the shift keeps the top byte. The first step gives 99 * 1664525 + 1013904223 = 1178692198,
    // whose top byte is 70, the letter F.
    std::string random(3000, '\0');
    uint32_t seed = 99;
    for (char& c : random) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    // "Zero.vxp" passes its length of 13 (one zero byte, 11 characters of header, one newline),
    // because a plain C string would end at the leading zero and repeat the empty case. In
    // "Quoted.vxp" the header sits between carriage returns inside the description, and the patch
    // text after the block has none.
    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        {"Empty.vxp", ""},
        {"Random.vxp", random},
        {"Hello.vxp", "hello world garbage\n"},
        {"Only Meta.vxp", "/*@Meta\n\nAuthor:\n'Cy'\n\n*/\n"},
        // A header quoted in the meta block does not count.
        {"Quoted.vxp", "/*@Meta\n\nDescription:\n'x\r#OX=Velorin\r'\n\n*/\n#cm=Osc1\nVol=1\n"},
        {"Foreign.vxp", "#OX=Other\n#Vers=1\n#cm=Osc1\nVol=1\n"},
        {"Zero.vxp", std::string("\0#OX=Velorin\n", 13)},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const PresetRecord r = describeText(c.file, c.text);
        const std::string log = testing::internal::GetCapturedStderr();
        // The file could be read, so the answer is true even though no preset begins. False is
        // kept for locations that cannot be read, as a later test shows.
        EXPECT_TRUE(r.answered) << c.file;
        EXPECT_TRUE(r.names.empty()) << c.file;
        EXPECT_TRUE(r.calls.empty()) << c.file;
        EXPECT_NE(log.find(std::string("/") + c.file + " is not a preset: "), std::string::npos) << log;
    }
    // The older product line and a header behind a program-name line count.
    for (const char* text : {"#Vers=1\nM=Velorin\n#cm=Osc1\n", "#pgm=Lead\n/*@Meta\n\n*/\n\n#OX=Velorin \n"}) {
        // The preset is named after the file, "Fine", even where the text has "#pgm=Lead". The
        // second text also shows that a space after the product name is accepted.
        const PresetRecord r = describeText("Fine.vxp", text);
        EXPECT_EQ(r.names, Calls{"Fine"}) << text;
    }
}

// The host gets valid UTF-8 of printable characters only: control bytes
// (ESC, CR, 0x01, DEL) and bytes that are not UTF-8, in the file name and in
// the meta texts, are left out; the description keeps its line breaks.
TEST(ClapPresetDiscovery, TheHostGetsPrintableUtf8Only) {
    const std::string tail = "#OX=Velorin\n#cm=PCore\n";
    // U+FFFE and U+FDD0 are noncharacters: no text carries them on.
    const PresetRecord r = describeText(
        "Le\x1b[31mad\x01\xff\xef\xbf\xbe.vxp",
        "/*@Meta\n\nAuthor:\n'Ann\x1b]0;x\x07 \xc3\xa9\xc3'\n\nFeatures:\n'Ar\x01p, \x7fPoly\x1b'\n\n"
        "Bank:\n'\x1b\x1b'\n\nDescription:\n'one\x02\rtwo\xfe\xef\xbf\xbe\xef\xb7\x90'\n\n*/\n" + tail);
    ASSERT_TRUE(r.answered);
    // Only the ESC byte of a terminal sequence is dropped; its printable rest "[31m" stays in the
    // name.
    EXPECT_EQ(r.names, Calls{"Le[31mad"});
    // The last byte of the author, 0xC3, starts a two-byte character that never ends, so it is
    // dropped while the complete 0xC3 0xA9 before it is kept.
    EXPECT_EQ(r.creators, Calls{"Ann]0;x \xc3\xa9"});
    // The bank consists of two ESC bytes, which leaves nothing once they are removed.
    EXPECT_EQ(r.features, (Calls{"Arp", "Poly", "instrument"})) << "an empty feature is left out";
    // The carriage return between the two words comes out as a newline.
    EXPECT_EQ(r.description, "one\ntwo");
}

// A meta block larger than the first MiB pushes the patch header beyond it:
// the file is read whole (up to what the preset loader accepts) and is a
// preset all the same. The host is handed a bounded part of its megabytes
// of text: 16 KiB of a description, 1 KiB of a name or feature, cut at a
// character's start.
TEST(ClapPresetDiscovery, AMetaBlockLargerThanTheHeadStillMakesAPreset) {
    // Grows by three bytes a turn until it is at least 4096 bytes longer than the head, so the
    // "#OX=" line written after it lies beyond the head.
    std::string big;
    while (big.size() < OX_CLAP_PresetDiscoveryProvider::kMetaHeadBytes + 4096) big += "w\xc3\xa9";
    const std::string longFeature(5000, 'f');
    const PresetRecord r = describeText("Big.vxp", "/*@Meta\n\nAuthor:\n'Cy'\n\nFeatures:\n'" + longFeature +
                                                       "'\n\nUsage:\n'" + big + "'\n\n*/\n#OX=Velorin\n#cm=PCore\n");
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.names, Calls{"Big"});
    EXPECT_EQ(r.creators, Calls{"Cy"});
    // A cut that backs up to the start of a two-byte character may fall slightly short of the
    // limit, hence a range instead of one exact size.
    ASSERT_GE(r.description.size(), 16 * 1024u - 2);
    EXPECT_LE(r.description.size(), 16 * 1024u);
    EXPECT_EQ(big.compare(0, r.description.size(), r.description), 0) << "a whole start of the text";
    EXPECT_TRUE(OX_STD::isPrintableUtf8(r.description.data(), r.description.size()));
    // The long feature and the fixed "instrument".
    ASSERT_EQ(r.features.size(), 2u);
    EXPECT_EQ(r.features[0], std::string(1024, 'f'));
}

TEST(ClapPresetDiscovery, UnknownKeysAreLoggedOnceAndSkipped) {
    testing::internal::CaptureStderr();
    const PresetRecord r =
        describeText("Odd.vxp", "/*@Meta\n\nMood:\n'100% calm'\n\nAuthor:\n'Bo'\n\n*/\n#OX=Velorin\n");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.creators, Calls{"Bo"});
    // The text has no colon, so the subcategory is empty. The percent sign must come through as
    // written, which would not hold if the text were used as a format string.
    const std::string line = "PresetDiscover, unexpected category: Mood, subcategory: , tag: 100% calm";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // The search starts one character past the line found above, so that line does not match
    // itself.
    EXPECT_EQ(log.find("PresetDiscover, unexpected category: ", log.find(line) + 1), std::string::npos) << log;
}

TEST(ClapPresetDiscovery, UnreadableLocationsAnswerFalseAndReachTheErrorCall) {
    PresetIndexer indexer;
    Discovery d(indexer);
    ASSERT_TRUE(d.provider->init(d.provider));
    const std::string dir = velorin::test::makeTempDir("unreadable");
    const std::string fifo = dir + "/Pipe.vxp";
    // Opening a FIFO for reading normally waits for a writer, and none comes here: a provider that
    // simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string closed = dir + "/Closed.vxp";
    ASSERT_TRUE(velorin::test::writeFile(closed, "/*@Meta\n*/\n"));
    ::chmod(closed.c_str(), 0);
    // Root may read a file whatever its mode bits say. The closed file would then open, so it
    // joins the list only when access() confirms it is unreadable.
    const bool rootReadsAnyway = ::access(closed.c_str(), R_OK) == 0;

    std::vector<std::string> locations = {dir + "/Missing.vxp", dir, fifo};
    if (!rootReadsAnyway) locations.push_back(closed);
    testing::internal::CaptureStderr();
    for (const std::string& location : locations) {
        const PresetRecord r = indexer.describe(d.provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, location);
        EXPECT_FALSE(r.answered) << location;
        // One provider serves all locations, and each describe() returns its own record, so one
        // error is expected per location.
        ASSERT_EQ(r.errors.size(), 1u) << location;
        EXPECT_EQ(r.errors[0], "Could not open: " + location);
        EXPECT_TRUE(r.names.empty()) << "no preset begins: " << location;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Could not open: " + dir + "/Missing.vxp\n"), std::string::npos) << log;
    // Locations that are not files are not this provider's.
    const PresetRecord plugin = indexer.describe(d.provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, closed);
    EXPECT_FALSE(plugin.answered);
    EXPECT_TRUE(plugin.calls.empty());
}

// The receiver is written by hand because it has to refuse the preset. The callbacks not set here
// stay null, so the provider must not call them after the refusal.
TEST(ClapPresetDiscovery, AReceiverThatDeclinesAPresetHearsNothingMore) {
    const std::string path = velorin::test::makeTempDir("decline") + "/Lead.vxp";
    ASSERT_TRUE(velorin::test::writeFile(path, "/*@Meta\n\nAuthor:\n'Cy'\n\n*/\n#OX=Velorin\n"));
    PresetIndexer indexer;
    Discovery d(indexer);
    ASSERT_TRUE(d.provider->init(d.provider));
    int calls = 0;
    clap_preset_discovery_metadata_receiver_t receiver{};
    // The lambdas capture nothing, as they must convert to C function pointers; the counter
    // reaches them through receiver_data.
    receiver.receiver_data = &calls;
    receiver.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* r, const char*, const char*) {
        ++*static_cast<int*>(r->receiver_data);
        return false;
    };
    receiver.add_creator = [](const clap_preset_discovery_metadata_receiver_t* r, const char*) {
        ++*static_cast<int*>(r->receiver_data);
    };
    // A declined preset is not a failed read, so the answer is still true.
    EXPECT_TRUE(d.provider->get_metadata(d.provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), &receiver));
    // The one call is begin_preset. The file names an author, so carrying on after the refusal
    // would have counted add_creator too and given 2.
    EXPECT_EQ(calls, 1);
}

}  // namespace
