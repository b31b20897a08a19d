/*
 * Checks which folders the XDG environment variables lead to, and what is used instead when a
 * variable is unset or holds a relative path. The test changes the environment of its own process,
 * and a guard puts the variables it was given back afterwards.
 */
#include "platform/os/StandardFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "TestEnv.h"

using platform::os::SearchDomain;
using platform::os::SearchFolder;
using platform::os::standardFolder;

namespace {

// Saves the named variables when made and puts them back when destroyed, also when a failed
// assertion leaves the test early.
class EnvGuard {
public:
    explicit EnvGuard(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const char* v = std::getenv(n);
            // The value is copied, because a later setenv may invalidate the pointer from getenv.
            // An unset variable is kept apart from an empty one, so that it is unset again.
            saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~EnvGuard() {
        for (auto& [n, v] : saved_) {
            if (v) setenv(n.c_str(), v->c_str(), 1);
            else unsetenv(n.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Lets the table hold a missing folder as plain text.
std::string str(const std::optional<std::string>& s) { return s ? *s : "<none>"; }

}  // namespace

TEST(StandardFolders, DomainsFollowTheXdgVariables) {
    EnvGuard guard({"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_DESKTOP_DIR", "XDG_DOWNLOAD_DIR"});
    setenv("HOME", "/h", 1);
    setenv("XDG_DATA_HOME", "/h/data", 1);
    setenv("XDG_DATA_DIRS", "relative:/m1:/m2", 1);
    setenv("XDG_DESKTOP_DIR", "/h/Schreibtisch", 1);
    setenv("XDG_DOWNLOAD_DIR", "/h/dl", 1);
    struct Case {
        SearchFolder folder;
        SearchDomain domain;
        const char* expected;
    };
    const Case cases[] = {
        {SearchFolder::Library, SearchDomain::User, "/h/data"},
        {SearchFolder::ApplicationSupport, SearchDomain::User, "/h/data"},
        {SearchFolder::Documentation, SearchDomain::User, "/h/data/doc"},
        {SearchFolder::Library, SearchDomain::Local, "/m1"},  // relative entries are ignored
        {SearchFolder::Documentation, SearchDomain::Local, "/m1/doc"},
        {SearchFolder::Desktop, SearchDomain::User, "/h/Schreibtisch"},
        {SearchFolder::Downloads, SearchDomain::User, "/h/dl"},
        {SearchFolder::Desktop, SearchDomain::Local, "<none>"},
        {SearchFolder::Library, SearchDomain::Network, "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(standardFolder(c.folder, c.domain)), c.expected)
            << static_cast<int>(c.folder) << "/" << static_cast<int>(c.domain);

    // From here on the fallbacks are checked: the user's folder is built from HOME, and the local
    // one has a fixed default.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    unsetenv("XDG_DOWNLOAD_DIR");
    EXPECT_EQ(str(standardFolder(SearchFolder::Library, SearchDomain::User)), "/h/.local/share");
    EXPECT_EQ(str(standardFolder(SearchFolder::Library, SearchDomain::Local)), "/usr/local/share");
    // A relative value counts as if the variable were unset.
    setenv("XDG_DATA_HOME", "not/absolute", 1);
    EXPECT_EQ(str(standardFolder(SearchFolder::Library, SearchDomain::User)), "/h/.local/share");
    // Keeps folder settings of whoever runs the test from deciding where Downloads is.
    setenv("XDG_CONFIG_HOME", "/nonexistent-config", 1);
    EXPECT_EQ(str(standardFolder(SearchFolder::Downloads, SearchDomain::User)), "/h/Downloads");
}
