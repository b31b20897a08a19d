// The text operations of OX_CairoContext: FreeType faces loaded from the
// product's font files, measured and drawn one line at a time through
// cairo-ft. No shaping: a line is the text's characters in order, each
// with its advance, which is what single-line control labels need.
//
// A font file's face is loaded once per process and shared by every OX_Font
// of that file (the loader slot holds a reference): editors come and go, and
// each makes its fonts anew, but Cairo keeps the scaled fonts and glyphs of
// a face in caches that outlive it, so a new face per editor grew the heap
// at every open. A scaled font is made for every call and dropped after it,
// so a change of scale or font size takes effect at the next call.
//
// Threads: the GUI thread draws; faces are made and released under one
// lock, because a FreeType library must not open or close faces from two
// threads at once.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "OX_View/OX_Font.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/cairo/OX_CairoContext.h"

namespace {

constexpr const char* kFallbackName = "DejaVu Sans";

std::mutex gFaceLock;
FT_Library gLibrary = nullptr;
std::string gFallbackPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The fallback face and the path it was loaded from (GUI thread).
cairo_font_face_t* gFallbackFace = nullptr;
std::string gFallbackLoadedFrom;
bool gFallbackFailed = false;

const cairo_user_data_key_t kFaceKey{};

void doneFace(void* face) {
    std::lock_guard lock(gFaceLock);
    FT_Done_Face(static_cast<FT_Face>(face));
}

// The font's glyph table from the face's character map (codes as Latin-1
// characters).
void fillGlyphTable(FT_Face face, OX_Font* font) {
    for (int32_t code = 0; code < OX_Font::kGlyphCount; ++code)
        font->setGlyph(static_cast<uint8_t>(code),
                       static_cast<uint16_t>(FT_Get_Char_Index(face, static_cast<FT_ULong>(code))));
}

// A Cairo face over the font file's first face; null when the file is
// missing or no font. With `font`, its glyph table is refilled from the
// face's character map (codes as Latin-1 characters).
cairo_font_face_t* openFace(const std::string& path, OX_Font* font) {
    if (path.empty()) return nullptr;
    FT_Face face = nullptr;
    {
        std::lock_guard lock(gFaceLock);
        if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0) {
            gLibrary = nullptr;
            OX_STD::print("ERROR: FreeType could not start");
            return nullptr;
        }
        if (FT_New_Face(gLibrary, path.c_str(), 0, &face) != 0) return nullptr;
    }
    if (font) fillGlyphTable(face, font);
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(cairoFace, &kFaceKey, face, &doneFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairoFace);
        doneFace(face);
        return nullptr;
    }
    return cairoFace;
}

void releaseFontFace(OX_Font* font) {
    cairo_font_face_destroy(static_cast<cairo_font_face_t*>(font->peekPlatformFont()));
}

// The process's faces by font file (its path, size and time of change, so a
// file replaced in place loads again), each holding one reference (GUI
// thread).
std::map<std::string, cairo_font_face_t*>& sharedFaces() {
    static std::map<std::string, cairo_font_face_t*> faces;
    return faces;
}

std::string faceKey(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return path;
    return path + '\n' + std::to_string(info.st_size) + '\n' + std::to_string(info.st_mtim.tv_sec) + '.' +
           std::to_string(info.st_mtim.tv_nsec);
}

bool loadFontFace(OX_Font* font) {
    const std::string path = font->getPath();
    const std::string key = faceKey(path);
    cairo_font_face_t*& shared = sharedFaces()[key];
    if (!shared) {
        shared = openFace(path, font);
        if (!shared) {
            sharedFaces().erase(key);
            return false;
        }
    } else if (auto* face = static_cast<FT_Face>(cairo_font_face_get_user_data(shared, &kFaceKey))) {
        fillGlyphTable(face, font);
    }
    font->setPlatformFont(cairo_font_face_reference(shared), &releaseFontFace);
    return true;
}

cairo_font_face_t* fallbackFace() {
    if (gFallbackFace && gFallbackLoadedFrom == gFallbackPath) return gFallbackFace;
    if (gFallbackFailed && gFallbackLoadedFrom == gFallbackPath) return nullptr;
    if (gFallbackFace) cairo_font_face_destroy(gFallbackFace);
    gFallbackFace = openFace(gFallbackPath, nullptr);
    gFallbackLoadedFrom = gFallbackPath;
    gFallbackFailed = gFallbackFace == nullptr;
    return gFallbackFace;
}

cairo_font_options_t* makeFontOptions(bool antialias) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    // Unhinted metrics: widths are the design advances, the same at every
    // position and independent of the target.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    return options;
}

// The two option sets, made once: every text call asked for a new one (an
// allocation per line drawn, hundreds per repaint). Cairo only reads them.
const cairo_font_options_t* fixedFontOptions(bool antialias) {
    static cairo_font_options_t* const made[2] = {makeFontOptions(false), makeFontOptions(true)};
    return made[antialias ? 1 : 0];
}

// The scaled font of one text call: the font's face or the fallback at the
// pixel size; null when no face loads. The caller destroys it.
//
// The options are fixed so a line rasterises the same on every machine and
// in every kind of context: grey antialiasing (or none), no hinting of
// outlines or metrics, whatever the desktop's font settings say.
cairo_scaled_font_t* createScaledFont(OX_Font* font, float pixelSize, bool antialias) {
    if (!(pixelSize > 0.0f)) return nullptr;
    cairo_font_face_t* face = font ? static_cast<cairo_font_face_t*>(font->getPlatformFont()) : nullptr;
    if (font && !face) OX_STD::print("failed to create CT front '%s'", font->getName());
    if (!face) {
        face = fallbackFace();
        if (!face) {
            OX_STD::print("failed to create CT front %s", kFallbackName);
            return nullptr;
        }
    }
    cairo_matrix_t fontMatrix, identity;
    cairo_matrix_init_scale(&fontMatrix, pixelSize, pixelSize);
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &fontMatrix, &identity, fixedFontOptions(antialias));
    if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(scaled);
        return nullptr;
    }
    return scaled;
}

float measureWith(cairo_scaled_font_t* scaled, const char* text) {
    cairo_text_extents_t extents{};
    cairo_scaled_font_text_extents(scaled, text, &extents);
    return static_cast<float>(extents.x_advance);
}

// Shows one line in the device box with the source and operator already set
// on `cr`.
void showLine(cairo_t* cr, cairo_scaled_font_t* scaled, const char* text, const OX_Rect& deviceBox, float pixelSize,
              int32_t horizontal, int32_t vertical) {
    cairo_font_extents_t fontExtents{};
    cairo_scaled_font_extents(scaled, &fontExtents);
    cairo_set_scaled_font(cr, scaled);
    const vec2 at = OX_CairoContext::textOrigin(deviceBox, measureWith(scaled, text),
                                              static_cast<float>(fontExtents.descent), pixelSize, horizontal, vertical);
    cairo_move_to(cr, at.x, at.y);
    cairo_show_text(cr, text);
}

float engineMeasure(OX_Font* font, float pixelSize, bool antialias, const char* text) {
    if (!text || !*text) return 0.0f;
    cairo_scaled_font_t* scaled = createScaledFont(font, pixelSize, antialias);
    if (!scaled) return 0.0f;
    const float width = measureWith(scaled, text);
    cairo_scaled_font_destroy(scaled);
    return width;
}

// A line into a software surface: the surface's pixels wrapped (not
// copied) for Cairo, clipped to the context's clip.
void engineDraw(const OX_SurfaceText& line) {
    if (!line.text || !*line.text || !line.pixels) return;
    if (!(line.clip.w > 0.0f) || !(line.clip.h > 0.0f)) return;
    cairo_scaled_font_t* scaled = createScaledFont(line.font, line.pixelSize, line.antialias);
    if (!scaled) return;
    cairo_surface_t* surface = OX_CairoContext::wrapPixels(line.pixels, line.width, line.height, line.rowLength);
    if (surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        cairo_rectangle(cr, line.clip.x, line.clip.y, line.clip.w, line.clip.h);
        cairo_clip(cr);
        OX_CairoContext::applyBlendMode(cr, line.blendMode);
        const OX_Colour* c = line.colour;
        // Red and blue exchanged: Cairo's pixels are B,G,R,A in memory.
        if (c)
            cairo_set_source_rgba(cr, c->blue, c->green, c->red, c->alpha);
        else
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
        showLine(cr, scaled, line.text, line.box, line.pixelSize, line.horizontal, line.vertical);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    if (surface) cairo_surface_destroy(surface);
    cairo_scaled_font_destroy(scaled);
}

const OX_TextEngine kTextEngine{&engineMeasure, &engineDraw};

// Halves away from zero, as the centred start rounds.
float roundHalfAway(float v) { return v < 0.0f ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

}  // namespace

void OX_CairoContext::setFallbackFontPath(const std::string& path) { gFallbackPath = path; }
const std::string& OX_CairoContext::getFallbackFontPath() { return gFallbackPath; }

void OX_CairoContext::installFontLoader() {
    if (OX_Font::getPlatformLoader() != &loadFontFace) OX_Font::setPlatformLoader(&loadFontFace);
    if (OX_Context::getTextEngine() != &kTextEngine) OX_Context::setTextEngine(&kTextEngine);
}

void OX_CairoContext::setFont(OX_Font* aFont) {
    OX_Context::setFont(aFont);
    installFontLoader();
    if (aFont) aFont->getPlatformFont();
}

void OX_CairoContext::setFontSize(float size) {
    OX_Context::setFontSize(size);
    if (!cgContext) OX_STD::print("NULL - setFontSize");
}

cairo_scaled_font_t* OX_CairoContext::createTextFont() { return createScaledFont(font, getFontPixelSize(), textAntialias); }

float OX_CairoContext::getTextWidth(const char* text) {
    if (!text || !*text) return 0.0f;
    cairo_scaled_font_t* scaled = createTextFont();
    if (!scaled) return 0.0f;
    const float width = measureWith(scaled, text);
    cairo_scaled_font_destroy(scaled);
    return width;
}

float OX_CairoContext::getLineHeight() {
    cairo_scaled_font_t* scaled = createTextFont();
    if (!scaled) return 0.0f;
    cairo_font_extents_t extents{};
    cairo_scaled_font_extents(scaled, &extents);
    cairo_scaled_font_destroy(scaled);
    return static_cast<float>(extents.ascent + extents.descent);
}

vec2 OX_CairoContext::textOrigin(const OX_Rect& box, float width, float descent, float s, int32_t horizontal,
                               int32_t vertical) {
    float y = box.y + s;  // top
    if (vertical == 1)
        y = box.y + (box.h + s) * 0.5f;
    else if (vertical == 2)
        y = box.y + box.h - descent;
    float x = box.x;  // left
    if (horizontal == 1)
        x = box.x + roundHalfAway((box.w - width) * 0.5f);
    else if (horizontal == 2)
        x = box.x + box.w - std::floor(width);
    return vec2{x, y};
}

void OX_CairoContext::drawText(const char* text, const OX_Rect& box, int32_t horizontal, int32_t vertical) {
    if (!text || !*text || !bound("drawText")) return;
    cairo_scaled_font_t* scaled = createTextFont();
    if (!scaled) return;
    cairo_save(cgContext);
    applyBlendMode(blendMode);
    setSourceColour(currentColour ? currentColour : &temporaryColour);
    showLine(cgContext, scaled, text, toDeviceRect(box), getFontPixelSize(), horizontal, vertical);
    cairo_restore(cgContext);
    cairo_scaled_font_destroy(scaled);
}
