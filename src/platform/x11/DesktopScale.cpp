#include "platform/x11/DesktopScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <dlfcn.h>

// After the product's headers: Xlib's macros (None, Status) would change
// their names. This file is compiled on its own for the same reason.
#include <X11/Xlib.h>

namespace platform::x11 {

namespace desktop_scale {

// The X resource whose value is the desktop's text resolution.
constexpr std::string_view kDpiResource = "Xft.dpi";
// The resolution at which X desktops draw at scale 1.
constexpr double kBaseDpi = 96.0;

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The whole text as a number > 0 (no trailing characters, the C locale's
// decimal point whatever the host's locale), or nothing.
std::optional<double> positiveNumber(std::string_view text) {
    text = trimmed(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || !(value > 0.0)) return std::nullopt;
    return value;
}

std::optional<double> wholeScale(std::string_view text) {
    text = trimmed(text);
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return static_cast<double>(value);
}

std::optional<double> number(const char* text, bool whole) {
    if (!text) return std::nullopt;
    return whole ? wholeScale(text) : positiveNumber(text);
}

// The Xft.dpi line of the resource text ("name:\tvalue" lines) over 96.
std::optional<double> dpiScale(const char* resources) {
    if (!resources) return std::nullopt;
    std::string_view rest = resources;
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != kDpiResource) continue;
        const std::optional<double> dpi = positiveNumber(line.substr(colon + 1));
        return dpi ? std::optional<double>(*dpi / kBaseDpi) : std::nullopt;
    }
    return std::nullopt;
}

double clamped(std::optional<double> scale) {
    // Two huge Qt factors multiply to infinity: as large as it goes.
    if (!scale || std::isnan(*scale)) return kMinHostScale;
    return std::clamp(*scale, kMinHostScale, kMaxHostScale);
}

// Qt's factor: its global one times the screen's. A screen list set but not
// one number replaces what the platform would say, so it counts as 1.
std::optional<double> qtScale(bool readsDpi, const char* qtScaleFactor, const char* qtScreenScaleFactors,
                              const char* resources) {
    const double global = number(qtScaleFactor, false).value_or(1.0);
    if (qtScreenScaleFactors && *qtScreenScaleFactors)
        return global * number(qtScreenScaleFactors, false).value_or(1.0);
    return global * (readsDpi ? dpiScale(resources).value_or(1.0) : 1.0);
}

// The library's soname is loaded already (nothing is loaded by asking).
bool loaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);  // drops the reference the query took
    return true;
}

// The display's resource text, read through a short connection of our own.
std::string displayResources() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    // Xlib reads the root window's RESOURCE_MANAGER as it connects.
    const char* text = XResourceManagerString(display);
    std::string resources = text ? text : "";
    XCloseDisplay(display);
    return resources;
}

}  // namespace desktop_scale

double hostScaleOf(HostToolkit toolkit, const char* gdkScale, const char* qtScaleFactor,
                   const char* qtScreenScaleFactors, const char* resources) {
    using namespace desktop_scale;
    switch (toolkit) {
        case HostToolkit::Qt5: return clamped(qtScale(false, qtScaleFactor, qtScreenScaleFactors, resources));
        case HostToolkit::Qt6: return clamped(qtScale(true, qtScaleFactor, qtScreenScaleFactors, resources));
        case HostToolkit::Gtk3: return clamped(number(gdkScale, true));
        case HostToolkit::Other: break;
    }
    return kMinHostScale;
}

HostToolkit hostToolkit() {
    using namespace desktop_scale;
    if (loaded("libQt6Gui.so.6")) return HostToolkit::Qt6;
    if (loaded("libQt5Gui.so.5")) return HostToolkit::Qt5;
    if (loaded("libgtk-3.so.0")) return HostToolkit::Gtk3;
    return HostToolkit::Other;
}

double hostScale() {
    using namespace desktop_scale;
    const HostToolkit toolkit = hostToolkit();
    if (toolkit == HostToolkit::Other) return kMinHostScale;
    // The display is asked only when Qt 6 would read it.
    const char* screens = std::getenv("QT_SCREEN_SCALE_FACTORS");
    const bool readsDisplay = toolkit == HostToolkit::Qt6 && !(screens && *screens);
    const std::string resources = readsDisplay ? displayResources() : std::string();
    return hostScaleOf(toolkit, std::getenv("GDK_SCALE"), std::getenv("QT_SCALE_FACTOR"), screens,
                       readsDisplay ? resources.c_str() : nullptr);
}

}  // namespace platform::x11
