/*
 * Checks the language code taken from a locale name, the text describing the system version, and
 * the name and path of the running program. The version test writes its own os-release files, so
 * it does not depend on the distribution.
 */
#include "platform/os/SystemInfo.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include "TestEnv.h"

using namespace platform::os;

TEST(SystemInfo, LanguageCodeOfLocaleNames) {
    // A code is two or three letters, returned in lower case: d3 has a digit and toolong is too
    // long, so both give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de"}, {"de_CH", "de"}, {"en", "en"},      {"pt_BR.utf8@euro", "pt"},
        {"C", ""},             {"POSIX", ""},   {"C.UTF-8", ""},   {"", ""},
        {"FR_fr", "fr"},       {"d3_DE", ""},   {"toolong_X", ""}, {"ast_ES", "ast"},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(languageCodeOf(name), code) << name;
}

TEST(SystemInfo, OsVersionFromOsRelease) {
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    const std::string kernel = std::string(u.sysname) + " " + u.release;
    const std::string dir = velorin::test::makeTempDir("osrel");
    struct Case {
        const char* content;
        std::string expected;
    };
    // PRETTY_NAME wins; without it NAME and VERSION are joined. If neither can be read, only the
    // kernel is left.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm) (" + kernel + ")"},
        {"NAME='Arch'\nVERSION=rolling\n", "Arch rolling (" + kernel + ")"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\" (" + kernel + ")"},
        {"garbage without equals\n\n", kernel},
    };
    for (const Case& c : cases) {
        velorin::test::writeFile(dir + "/os-release", c.content);
        EXPECT_EQ(osVersionStringFrom(dir + "/os-release"), c.expected);
    }
    EXPECT_EQ(osVersionStringFrom(dir + "/missing"), kernel);
    EXPECT_FALSE(osVersionString().empty());
}

TEST(SystemInfo, ProcessAndBinary) {
    EXPECT_EQ(processName(), "velorin_platfor");  // the kernel keeps 15 characters
    const std::string binary = binaryPath();
    // Tied to the test binary's name, so renaming that means changing this.
    EXPECT_EQ(binary.substr(binary.rfind('/') + 1), "velorin_platform_os_tests");
}
