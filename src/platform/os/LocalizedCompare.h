#pragma once
#include <string>

// Compares two UTF-8 names the way a file browser sorts them: case-insensitive,
// width-insensitive (full-width forms equal their plain forms), digit runs
// compared by their numeric value ("a 2" before "a 10"); names that are equal
// under these rules are ordered by their bytes so that the order is total.
// Letters are compared by code point after case folding, not by a language's
// collation. Negative, 0 or positive.
int compareLocalizedStandard(const std::string& a, const std::string& b);

// The same order for sorting many names: each name's key once
// (localizedSortKey), then its key and the name itself compared, instead of
// folding both names again in every comparison.
std::string localizedSortKey(const std::string& s);
int compareLocalizedSortKeys(const std::string& keyA, const std::string& a, const std::string& keyB,
                             const std::string& b);
