/*
 * Translates rectangles, points, paths and texts between the framework's own types and the
 * platform layer's, each call standing alone without shared state.
 */
#include "OrvexFrame/files/OX_PlatformConvert.h"

#include <utf8proc.h>

#include <cstdlib>
#include <cstring>

#include "platform/os/LocalizedCompare.h"

namespace OX_PlatformConvert {

platform::os::Rect rectToCGRect(const OX_Rect& r) {
    return platform::os::Rect{{r.x, r.y}, {r.w, r.h}};
}

OX_Rect rectFromCGRect(const platform::os::Rect& r) {
    return OX_Rect{static_cast<float>(r.origin.x), static_cast<float>(r.origin.y), static_cast<float>(r.size.width),
                   static_cast<float>(r.size.height)};
}

platform::os::Point pointToCGPoint(const vecT<float>& p) { return platform::os::Point{p.x, p.y}; }

std::string pathFromURL(const platform::os::FileURL& url) {
    const std::string decoded = platform::os::percentDecode(url.absoluteString);
    return decoded.size() < 7 ? std::string() : decoded.substr(7);
}

platform::os::FileURL urlFromPath(const std::string& path, std::optional<bool> isDirectory) {
    return platform::os::fileURLFromPath(path, isDirectory);
}

std::string stringFromNSString(const char* utf8) {
    if (!utf8) return {};
    utf8proc_uint8_t* out = nullptr;
    // On an error utf8proc_map returns a negative count and sets the buffer to null, which leaves
    // the result empty. On success the buffer comes from malloc and belongs to this function,
    // hence the free below.
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8), static_cast<utf8proc_ssize_t>(std::strlen(utf8)),
                     &out, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
    std::string result;
    if (n >= 0 && out) result.assign(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    std::free(out);
    return result;
}

int compareNaturally(const std::string& a, const std::string& b) { return compareLocalizedStandard(a, b); }

int compareNaturally(const char* a, const char* b) {
    // Building a std::string from a null pointer is undefined, so null is replaced first.
    return compareLocalizedStandard(a ? std::string(a) : std::string(), b ? std::string(b) : std::string());
}

}  // namespace OX_PlatformConvert
