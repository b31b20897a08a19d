/*
 * Stateless conversions between the framework's and the platform's types: geometry is copied field
 * by field, while URL, normalization and comparison work goes to the platform layer and utf8proc.
 */
#include "OrvexFrame/files/OX_Cocoa.h"

#include <utf8proc.h>

#include <cstdlib>
#include <cstring>

#include "platform/foundation/LocalizedCompare.h"

namespace OX_Cocoa {

platform::foundation::Rect rectToCGRect(const OX_Rect& r) {
    return platform::foundation::Rect{{r.x, r.y}, {r.w, r.h}};
}

OX_Rect rectFromCGRect(const platform::foundation::Rect& r) {
    // Narrowing to float rounds what it cannot hold: 16777217.0 comes back as 16777216.
    return OX_Rect{static_cast<float>(r.origin.x), static_cast<float>(r.origin.y), static_cast<float>(r.size.width),
                   static_cast<float>(r.size.height)};
}

platform::foundation::Point pointToCGPoint(const vecT<float>& p) { return platform::foundation::Point{p.x, p.y}; }

std::string pathFromURL(const platform::foundation::FileURL& url) {
    const std::string decoded = platform::foundation::percentDecode(url.absoluteString);
    return decoded.size() < 7 ? std::string() : decoded.substr(7);
}

platform::foundation::FileURL urlFromPath(const std::string& path, std::optional<bool> isDirectory) {
    return platform::foundation::fileURLFromPath(path, isDirectory);
}

std::string stringFromNSString(const char* utf8) {
    if (!utf8) return {};
    utf8proc_uint8_t* out = nullptr;
    // The length is passed explicitly, so no terminator option is needed. "é" as C3 A9 becomes 65
    // CC 81, with n = 3; a negative n is an error code.
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8), static_cast<utf8proc_ssize_t>(std::strlen(utf8)),
                     &out, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
    std::string result;
    if (n >= 0 && out) result.assign(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    // utf8proc allocates the output with malloc, so it is freed here once copied; free accepts
    // null after a failure.
    std::free(out);
    return result;
}

int compareNaturally(const std::string& a, const std::string& b) { return compareLocalizedStandard(a, b); }

int compareNaturally(const char* a, const char* b) {
    // Null counts as the empty text, since std::string must not be built from a null pointer.
    return compareLocalizedStandard(a ? std::string(a) : std::string(), b ? std::string(b) : std::string());
}

}  // namespace OX_Cocoa
