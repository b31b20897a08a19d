#pragma once
// OX_Font: one font file of the product's "Fonts" folder, a GUI object named
// by the file's name without extension. The platform text context loads the
// file on first use and keeps its handle here together with the function
// that releases it; until then the font is only its name, its path and the
// default glyph table.
//
// The loader hook: the text context installs one process-wide function
// (setPlatformLoader) that opens a font's file and hands back the handle
// with setPlatformFont; getPlatformFont calls it once, on first use. Without
// a loader fonts stay unloaded and text falls back to the context's default.
//
// Threads: GUI thread (fonts belong to the process-wide font list of the
// font controls, see OX_FontControl.h).
#include <cstdint>
#include <string>

#include "OX_View/OX_GuiObject.h"

class OX_Font : public OX_GuiObject {
public:
    using ReleaseFunction = void (*)(OX_Font* font);
    // Loads the font's file and calls setPlatformFont; false when it cannot.
    using PlatformLoader = bool (*)(OX_Font* font);
    static constexpr int32_t kGlyphCount = 256;

    // Name cut to 31 characters; no view manager; default glyph table.
    OX_Font(const char* name, const char* path);
    // Releases the platform handle, then (as every tree node) deletes the
    // children and the following siblings: deleting the first font of a
    // list deletes the list.
    ~OX_Font() override;

    const std::string& getPath() const { return path; }

    // The handle, loading it through the platform loader on first use (one
    // attempt); null when there is no loader or loading failed.
    void* getPlatformFont();
    // The handle as it is, without loading.
    void* peekPlatformFont() const { return platformFont; }
    // Called by the platform context; the release function runs when the
    // font is destroyed (or the handle replaced).
    void setPlatformFont(void* handle, ReleaseFunction release);
    static void setPlatformLoader(PlatformLoader loader);
    static PlatformLoader getPlatformLoader();

    // Glyph index by character code. The default is the standard glyph
    // order of TrueType fonts: 0 for codes 0 to 29, code - 29 above (space,
    // code 32, is glyph 3); the platform context refills it on loading.
    uint16_t getGlyph(uint8_t code) const { return glyphs[code]; }
    void setGlyph(uint8_t code, uint16_t glyph) { glyphs[code] = glyph; }

private:
    std::string path;
    void* platformFont = nullptr;
    ReleaseFunction release = nullptr;
    bool loadAttempted = false;
    uint16_t glyphs[kGlyphCount];
};
