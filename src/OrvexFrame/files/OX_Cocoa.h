#pragma once
// Conversions between the framework's float geometry and the platform's
// double geometry, between paths and file URLs, and of platform texts to
// decomposed UTF-8. Pure functions.
#include <optional>
#include <string>

#include "OrvexFrame/files/OX_Geometry.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/Geometry.h"

namespace OX_Cocoa {

platform::foundation::Rect rectToCGRect(const OX_Rect& rect);
OX_Rect rectFromCGRect(const platform::foundation::Rect& rect);
platform::foundation::Point pointToCGPoint(const vecT<float>& point);

// The URL's path with percent escapes removed ("file:///a/My%20Presets/"
// gives "/a/My Presets/"). A text shorter than the scheme gives "".
std::string pathFromURL(const platform::foundation::FileURL& url);

// The file URL of a path, with the directory hint when one is given.
platform::foundation::FileURL urlFromPath(const std::string& path, std::optional<bool> isDirectory = std::nullopt);

// The UTF-8 text in canonical decomposition (NFD); "" for null or for a text
// that is not valid UTF-8.
std::string stringFromNSString(const char* utf8);

}  // namespace OX_Cocoa
