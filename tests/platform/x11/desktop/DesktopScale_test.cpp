// The host's scale from its toolkit, the environment and the X resources:
// each toolkit reads only its own settings, garbage never counts, the result
// stays in range.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/x11/DesktopScale.h"

namespace {

using platform::x11::HostToolkit;
using platform::x11::hostScaleOf;

TEST(HostScale, EachToolkitReadsItsOwnSettingsAndGarbageIsPassedOver) {
    struct Case {
        HostToolkit toolkit;
        const char* gdk;
        const char* qt;
        const char* screens;
        const char* resources;
        double scale;
    };
    constexpr HostToolkit qt6 = HostToolkit::Qt6, qt5 = HostToolkit::Qt5, gtk3 = HostToolkit::Gtk3,
                          other = HostToolkit::Other;
    const char* dpi192 = "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";
    const Case cases[] = {
        {qt6, nullptr, nullptr, nullptr, nullptr, 1.0},
        {qt6, nullptr, nullptr, nullptr, "", 1.0},
        {qt6, nullptr, "2", nullptr, nullptr, 2.0},
        {qt6, nullptr, "1.5", nullptr, nullptr, 1.5},
        {qt6, nullptr, nullptr, "2", nullptr, 2.0},
        {qt6, "3", "1.5", "2", dpi192, 3.0},  // Qt multiplies its global and screen factors; GDK_SCALE is GTK's
        {qt6, nullptr, nullptr, nullptr, dpi192, 2.0},  // Qt 6 takes the display's resolution...
        {qt6, nullptr, "1.5", nullptr, dpi192, 3.0},
        {qt6, nullptr, nullptr, "1", dpi192, 1.0},  // ...unless the screen's factor is set
        {qt6, nullptr, nullptr, "HDMI-1=2;DP-1=1", dpi192, 1.0},  // a per-screen list is not ours to pick from
        {qt6, nullptr, "2", "2;1", nullptr, 2.0},
        {qt6, nullptr, nullptr, nullptr, "Xft.dpi: 144", 1.5},
        {qt6, nullptr, nullptr, nullptr, "*background:\tgrey\n  Xft.dpi :  120.0  \r\n", 1.25},
        {qt6, nullptr, nullptr, nullptr, "Xft.dpi: 96\nXft.dpi: 192\n", 1.0},  // the first line counts, as xrdb keeps one
        {qt6, nullptr, nullptr, nullptr, "MyXft.dpi: 192\nXft.dpix: 192\n", 1.0},
        {qt5, nullptr, nullptr, nullptr, dpi192, 1.0},  // Qt 5 scales only when told
        {qt5, "2", "2", nullptr, dpi192, 2.0},
        {qt5, nullptr, "1.5", "2", nullptr, 3.0},
        {gtk3, "2", "3", "3", dpi192, 2.0},
        {gtk3, " 3\\n", nullptr, nullptr, nullptr, 1.0},
        {gtk3, " 3\n", nullptr, nullptr, nullptr, 3.0},
        {gtk3, nullptr, "2", "2", dpi192, 1.0},  // GTK 3 reads none of Qt's settings, nor the resolution
        {other, "2", "2", "2", dpi192, 1.0},  // a toolkit of the host's own scales nothing we report
        // Garbage, zero, negative and non-finite values count as unset.
        {gtk3, "1.5", nullptr, nullptr, nullptr, 1.0},
        {gtk3, "0", nullptr, nullptr, nullptr, 1.0},
        {gtk3, "-2", nullptr, nullptr, nullptr, 1.0},
        {gtk3, "99999999999999999999", nullptr, nullptr, nullptr, 1.0},
        {qt6, nullptr, "abc", "", dpi192, 2.0},
        {qt6, nullptr, "2,5", "nan", dpi192, 1.0},
        {qt6, nullptr, "inf", "-1", nullptr, 1.0},
        {qt6, nullptr, "0", nullptr, dpi192, 2.0},
        {qt6, nullptr, nullptr, nullptr, "Xft.dpi: -192", 1.0},
        {qt6, nullptr, nullptr, nullptr, "Xft.dpi: nan", 1.0},
        {qt6, nullptr, nullptr, nullptr, "Xft.dpi:", 1.0},
        {qt6, nullptr, nullptr, nullptr, "Xft.dpi 192", 1.0},
        {qt6, nullptr, nullptr, nullptr, "\n\n:\n", 1.0},
        // Clamped to the range the editor draws at.
        {gtk3, "8", nullptr, nullptr, nullptr, 4.0},
        {qt6, nullptr, "0.5", nullptr, nullptr, 1.0},
        {qt6, nullptr, nullptr, nullptr, "Xft.dpi: 72", 1.0},
        {qt6, nullptr, nullptr, nullptr, "Xft.dpi: 1e300", 4.0},
        {qt6, nullptr, "1e300", "1e300", nullptr, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "toolkit " << static_cast<int>(c.toolkit)
                                          << " GDK_SCALE=" << (c.gdk ? c.gdk : "(unset)") << " QT_SCALE_FACTOR="
                                          << (c.qt ? c.qt : "(unset)") << " QT_SCREEN_SCALE_FACTORS="
                                          << (c.screens ? c.screens : "(unset)") << " resources="
                                          << (c.resources ? c.resources : "(none)"));
        EXPECT_EQ(hostScaleOf(c.toolkit, c.gdk, c.qt, c.screens, c.resources), c.scale);
    }
}

// A process with no toolkit library loaded (this test program) is a host
// whose toolkit scales nothing: its scale is 1 whatever the environment says.
TEST(HostScale, WithoutAToolkitInTheProcessTheScaleIsOne) {
    EXPECT_EQ(platform::x11::hostToolkit(), HostToolkit::Other);
    setenv("GDK_SCALE", "2", 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    const double scale = platform::x11::hostScale();
    unsetenv("GDK_SCALE");
    unsetenv("QT_SCALE_FACTOR");
    EXPECT_EQ(scale, 1.0);
}

}  // namespace
