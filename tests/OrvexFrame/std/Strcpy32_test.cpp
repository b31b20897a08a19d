/*
 * Checks the bounded copy into an OX_String32, with sources shorter than, equal to and longer than
 * its 31 usable characters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "OrvexFrame/std/OX_STD.h"

TEST(Strcpy32, CopiesAtMost31CharactersAndTerminates) {
    struct Case {
        std::string src;
        std::string stored;
        // The 31st character of the source, or 0 if it is shorter.
        char result;
    };
    const Case cases[] = {
        {"", "", 0},
        {"abc", "abc", 0},
        {std::string(31, 'x'), std::string(31, 'x'), 'x'},
        {std::string(30, 'a') + "bcdefghij", std::string(30, 'a') + "b", 'b'},
    };
    for (const Case& c : cases) {
        OX_String32 name;
        // Without a terminator, the '#' filling would show up in the comparison.
        std::memset(name, '#', sizeof name);
        EXPECT_EQ(OX_STD::Strcpy32(name, c.src.c_str()), c.result) << c.src;
        EXPECT_EQ(std::string(name), c.stored);
    }
}
