#pragma once
// The size of a one-line text as the dialogs' widgets show it: DejaVu Sans
// measured with FreeType (the advance width and the font's line height), so
// dialogs measure alike on every machine.
//
// Threads: the main thread only.
#include <string>

namespace platform::x11 {

struct TextSize {
    float width = 0;
    float height = 0;
};

TextSize measureDialogText(const std::string& utf8, float pointSize);

}  // namespace platform::x11
