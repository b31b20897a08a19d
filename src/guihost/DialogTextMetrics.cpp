#include "guihost/DialogTextMetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

namespace platform::x11 {

namespace {

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The face is opened once and kept for the process (measuring runs on the
// main thread only).
FT_Face dialogFace() {
    static FT_Library library = nullptr;
    static FT_Face face = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, kFontFile, 0, &face) != 0) face = nullptr;
    }
    return face;
}

// The next code point of UTF-8 text; a broken sequence gives U+FFFD.
uint32_t nextCodePoint(const std::string& text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at++);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    uint32_t cp = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (at >= text.size() || (byte(at) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (byte(at++) & 0x3F);
    }
    return cp;
}

}  // namespace

TextSize measureDialogText(const std::string& utf8, float pointSize) {
    FT_Face face = dialogFace();
    if (!face || FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pointSize * 64.0f), 72, 72) != 0) {
        // Without the font: an average advance of 0.6 em per character.
        size_t count = 0;
        for (size_t at = 0; at < utf8.size();) nextCodePoint(utf8, at), ++count;
        return TextSize{0.6f * pointSize * static_cast<float>(count), 1.2f * pointSize};
    }
    FT_Pos advance = 0;
    for (size_t at = 0; at < utf8.size();) {
        const uint32_t cp = nextCodePoint(utf8, at);
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) == 0) advance += face->glyph->advance.x;
    }
    const FT_Size_Metrics& m = face->size->metrics;
    return TextSize{static_cast<float>(advance) / 64.0f, static_cast<float>(m.ascender - m.descender) / 64.0f};
}

}  // namespace platform::x11
