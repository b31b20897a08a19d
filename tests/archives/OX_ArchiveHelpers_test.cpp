/*
 * Checks small helpers of the archive code: the test for hidden entries, the making of nested
 * folders, the look for a config.json and the copying of names out of a fixed-size product record.
 * The folder checks work on a real temporary folder.
 */
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "OrvexFrame/files/LogCapture.h"
#include "TestEnv.h"
#include "archives/OX_ArchiveWorkers.h"
#include "OrvexFrame/files/OX_FileArchiveConfig.h"

namespace fa = OX_FileArchive;

TEST(ArchiveHelpers, HiddenEntriesFoldersAndConfigFiles) {
    // A dot hides an entry when it starts a path component, even a parent folder as in
    // "a/.git/config"; inside a name, as in "a.b/c", it does not.
    const std::pair<const char*, bool> hidden[] = {
        {".DS_Store", true}, {"a/.git/config", true}, {"a/b.vxp", false}, {"a.b/c", false}, {"", false},
    };
    for (const auto& [path, expected] : hidden) EXPECT_EQ(fa::isHiddenEntry(path), expected) << path;

    const std::string dir = velorin::test::makeTempDir("helpers");
    EXPECT_TRUE(fa::ensureDirectory(dir + "/a/b/c"));
    // A folder that exists already counts as success, so callers may ask again.
    EXPECT_TRUE(fa::ensureDirectory(dir + "/a/b/c"));
    velorin::test::writeFile(dir + "/file", "f");
    velorin::test::LogCapture log;
    // A regular file in the way is a failure, both as the target itself and as a parent of it.
    EXPECT_FALSE(fa::ensureDirectory(dir + "/file"));
    EXPECT_FALSE(fa::ensureDirectory(dir + "/file/sub"));
    EXPECT_TRUE(log.hasPart("Error: exception for desintation dir " + dir + "/file/sub - "));

    EXPECT_FALSE(fa::hasConfigFile(dir));
    boost::filesystem::create_directory(dir + "/config.json");  // any kind of object counts
    EXPECT_TRUE(fa::hasConfigFile(dir));
}

TEST(ArchiveHelpers, ProductIdentityFromTheRecord) {
    OX_ProductInfo record = makeProductInfo("Velorin 1.0", "z-ka", "Velorin", "Strion2");
    std::memset(record.product, 'p', sizeof record.product);  // no terminating zero: read 31 bytes at most
    const auto identity = fa::copyProductIdentity(record, true);
    EXPECT_EQ(identity.maker, "z-ka");
    EXPECT_EQ(identity.product, std::string(31, 'p'));
    EXPECT_EQ(identity.subProduct, "Strion2");
    EXPECT_TRUE(identity.instrument);
}
