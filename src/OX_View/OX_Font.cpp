/*
 * Keeps a font's platform handle and loads it lazily through one process-wide loader. The loader
 * answers by calling setPlatformFont, which stores the handle with the function that the
 * destructor later uses to release it.
 */
#include "OX_View/OX_Font.h"

namespace {
OX_Font::PlatformLoader gLoader = nullptr;
}  // namespace

OX_Font::OX_Font(const char* fontName, const char* fontPath) : OX_GuiObject(nullptr), path(fontPath ? fontPath : "") {
    setName(fontName ? fontName : "");
    for (int32_t code = 0; code < kGlyphCount; ++code) glyphs[code] = code < 30 ? 0 : static_cast<uint16_t>(code - 29);
}

OX_Font::~OX_Font() {
    if (release) release(this);
    platformFont = nullptr;
}

void* OX_Font::getPlatformFont() {
    if (!platformFont && !loadAttempted && gLoader) {
        // Set before the call, so a font that fails to load is neither retried nor logged again.
        loadAttempted = true;
        if (!gLoader(this)) OX_STD::print("ERROR: could not load font %s from '%s'", name, path.c_str());
    }
    return platformFont;
}

void OX_Font::setPlatformFont(void* handle, ReleaseFunction releaseFunction) {
    // Runs while the old handle is still stored, so the old release function can find it; setting
    // the same handle again releases nothing.
    if (release && platformFont && platformFont != handle) release(this);
    platformFont = handle;
    release = releaseFunction;
}

void OX_Font::setPlatformLoader(PlatformLoader loader) { gLoader = loader; }
OX_Font::PlatformLoader OX_Font::getPlatformLoader() { return gLoader; }
