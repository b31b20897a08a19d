/*
 * Orders names as a file browser does, by walking two folded keys side by side and comparing digit
 * runs as numbers. The original names matter only when the keys tie, so callers that sort many
 * names can fold each once and pass key and name together.
 */
#include "platform/os/LocalizedCompare.h"

#include <utf8proc.h>

#include <cstdlib>
#include <cstring>

namespace {

// Case-folded compatibility form; invalid UTF-8 falls back to ASCII lower case.
std::string fold(const std::string& s) {
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                            static_cast<utf8proc_ssize_t>(s.size()), &out,
                                            static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE |
                                                                           UTF8PROC_COMPAT | UTF8PROC_CASEFOLD));
    // The library allocates the result with malloc, so it is copied and then freed here.
    if (n >= 0 && out) {
        std::string r(reinterpret_cast<char*>(out), static_cast<size_t>(n));
        std::free(out);
        return r;
    }
    std::free(out);
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

std::string localizedSortKey(const std::string& s) { return fold(s); }

int compareLocalizedStandard(const std::string& a, const std::string& b) {
    return compareLocalizedSortKeys(fold(a), a, fold(b), b);
}

int compareLocalizedSortKeys(const std::string& fa, const std::string& a, const std::string& fb, const std::string& b) {
    size_t i = 0, j = 0;
    int zeroTie = 0;  // fewer leading zeros first when values are equal
    while (i < fa.size() && j < fb.size()) {
        if (isDigit(fa[i]) && isDigit(fb[j])) {
            size_t si = i, sj = j;
            while (si < fa.size() && fa[si] == '0') ++si;
            while (sj < fb.size() && fb[sj] == '0') ++sj;
            size_t ei = si, ej = sj;
            while (ei < fa.size() && isDigit(fa[ei])) ++ei;
            while (ej < fb.size() && isDigit(fb[ej])) ++ej;
            const size_t li = ei - si, lj = ej - sj;
            // With leading zeros skipped, the longer run is the larger number: "10" beats "9" by
            // length alone. No integer is built, so long runs cannot overflow.
            if (li != lj) return li < lj ? -1 : 1;
            if (int c = fa.compare(si, li, fb, sj, lj); c != 0) return sign(c);
            // Only the first difference in zeros is remembered, and it counts only if all else is
            // equal: "a 2" sorts before "a 02", yet "a 02" before "a 2b".
            if (zeroTie == 0 && (si - i) != (sj - j)) zeroTie = (si - i) < (sj - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // Unsigned bytes keep UTF-8 in code point order.
        const unsigned char ca = static_cast<unsigned char>(fa[i]), cb = static_cast<unsigned char>(fb[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < fa.size()) return 1;
    if (j < fb.size()) return -1;
    if (zeroTie) return zeroTie;
    return sign(a.compare(b));
}
