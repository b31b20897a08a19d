#pragma once
// Conversions between the framework's float geometry and the platform's
// double geometry, between paths and file URLs, and of platform texts to
// decomposed UTF-8, and the natural order of names. Pure functions.
#include <optional>
#include <string>

#include "OrvexFrame/files/OX_Geometry.h"
#include "platform/os/FileURL.h"
#include "platform/os/Geometry.h"

namespace OX_PlatformConvert {

platform::os::Rect rectToCGRect(const OX_Rect& rect);
OX_Rect rectFromCGRect(const platform::os::Rect& rect);
platform::os::Point pointToCGPoint(const vecT<float>& point);

// The URL's path with percent escapes removed ("file:///a/My%20Presets/"
// gives "/a/My Presets/"). A text shorter than the scheme gives "".
std::string pathFromURL(const platform::os::FileURL& url);

// The file URL of a path, with the directory hint when one is given.
platform::os::FileURL urlFromPath(const std::string& path, std::optional<bool> isDirectory = std::nullopt);

// The UTF-8 text in canonical decomposition (NFD); "" for null or for a text
// that is not valid UTF-8.
std::string stringFromNSString(const char* utf8);

// The order in which the file browser lists names: compatibility forms and
// case folded (utf8proc NFKC + case fold), digit runs compared by value
// ("Lead 2" before "Lead 10"), names equal under these rules ordered by their
// bytes so the order is total. Letters compare by code point after folding,
// not by a language's collation. Negative, 0 or positive. The C-string form
// fits OX_Presets::Database::NameCompare; a null text counts as "".
int compareNaturally(const std::string& a, const std::string& b);
int compareNaturally(const char* a, const char* b);

}  // namespace OX_PlatformConvert
