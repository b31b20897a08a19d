#pragma once
// The host's scale: by how much the host's toolkit multiplies the editor
// sizes it hears before it sizes its window in device pixels. A host whose
// toolkit scales its windows (Qt at a scale factor, GTK 3 at GDK_SCALE)
// makes a window of the size we report in its own logical pixels: the
// editor draws at that scale and reports its size divided by it, so it fills
// the window sharp. A host's explicit scale (CLAP set_scale, VST 3's content
// scale) always replaces it: such a host speaks device pixels.
//
// The toolkit is the one loaded in this (the host's) process, and its
// settings are the process's environment and the display's resources:
//   Qt 5 or 6: QT_SCALE_FACTOR times the screen's factor, which is
//     QT_SCREEN_SCALE_FACTORS when it is one plain number (a per-screen list
//     counts as 1: which screen the host shows us on is unknown), else, for
//     Qt 6 only, the X server's Xft.dpi (the RESOURCE_MANAGER property of
//     the root window, as xrdb sets it) over 96, else 1;
//   GTK 3: GDK_SCALE, a whole number >= 1, else 1;
//   anything else (GTK 2, a toolkit of the host's own): 1.
// Garbage, 0, negative or non-finite values are passed over as unset. The
// result is clamped to kMinHostScale .. kMaxHostScale.
//
// Threads: the main thread (it reads the environment and opens a short
// connection to the display named by DISPLAY).

namespace platform::x11 {

inline constexpr double kMinHostScale = 1.0;
inline constexpr double kMaxHostScale = 4.0;

enum class HostToolkit { Other, Qt5, Qt6, Gtk3 };

// The rule above on the given texts (null: not set). `resources` is the
// RESOURCE_MANAGER text.
double hostScaleOf(HostToolkit toolkit, const char* gdkScale, const char* qtScaleFactor,
                   const char* qtScreenScaleFactors, const char* resources);

// The toolkit whose library is loaded in this process (Qt before GTK 3).
HostToolkit hostToolkit();

// The rule on this process's toolkit, environment and display.
double hostScale();

}  // namespace platform::x11
