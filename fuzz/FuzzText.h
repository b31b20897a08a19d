#pragma once
// Text helpers shared by the fuzz targets.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzztext {

// The folder for a target's own files: TMPDIR (scripts/fuzz points it into
// the build tree), else /tmp.
inline std::string tempFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// Whether the text holds `word` (lower case), ignoring case.
inline bool mentions(const std::string& s, const char* word) {
    const size_t n = std::strlen(word);
    for (size_t i = 0; i + n <= s.size(); ++i) {
        size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(s[i + k])) == word[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

}  // namespace fuzztext
