// Pictures kept between paints (OX_Context::drawKeptPicture on Cairo). A
// picture is cut into tiles of device pixels; for each tile the view's
// pixels just before the picture was drawn there and just after are kept.
// When a later paint finds the same pixels under every tile it reaches, the
// kept results are copied in, which is exactly what drawing the picture
// again would give; else the picture is drawn again and its tiles are kept
// anew, or, when the clip cuts a tile, the caller draws it directly there
// (the tiles keep their pairs: each still says what the picture makes of
// the pixels below it).
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <unordered_map>
#include <vector>

#include "platform/cairo/OX_CairoContext.h"

namespace {

constexpr int kTile = 16;
// About four full views at scale 2, before and after.
constexpr size_t kBudgetBytes = 96u << 20;
// A picture wider or taller than this is drawn directly.
constexpr int kLargestSide = 8192;

struct Tile {
    int x = 0, y = 0, w = 0, h = 0;  // in the surface's pixels
    // Unknown until drawn whole; blank when drawing it changed no pixel
    // (the picture has nothing there), else kept.
    enum State { kUnknown, kBlank, kKept } state = kUnknown;
    std::vector<uint32_t> before, after;
};

struct Picture {
    uint64_t key = 0;
    // Where the picture lies on the surface: its transform and offset.
    double sx = 0, sy = 0, ox = 0, oy = 0;
    std::vector<Tile> tiles;
    size_t bytes = 0;
};

struct SurfacePixels {
    unsigned char* data = nullptr;
    int stride = 0, width = 0, height = 0;
    uint32_t* row(int y, int x) const {
        return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride) + x;
    }
    // The pixels of `part` (inside the tile) against the tile's copy.
    bool equals(const Tile& t, const std::vector<uint32_t>& pixels, const cairo_rectangle_int_t& part) const {
        for (int y = part.y; y < part.y + part.height; ++y)
            if (std::memcmp(row(y, part.x), &pixels[static_cast<size_t>(y - t.y) * t.w + (part.x - t.x)],
                            sizeof(uint32_t) * part.width) != 0)
                return false;
        return true;
    }
    void write(const Tile& t, const std::vector<uint32_t>& pixels, const cairo_rectangle_int_t& part) const {
        for (int y = part.y; y < part.y + part.height; ++y)
            std::memcpy(row(y, part.x), &pixels[static_cast<size_t>(y - t.y) * t.w + (part.x - t.x)],
                        sizeof(uint32_t) * part.width);
    }
    void read(const Tile& t, std::vector<uint32_t>& pixels) const {
        pixels.resize(static_cast<size_t>(t.w) * t.h);
        read(t, pixels.data());
    }
    void read(const Tile& t, uint32_t* pixels) const {
        for (int r = 0; r < t.h; ++r)
            std::memcpy(pixels + static_cast<size_t>(r) * t.w, row(t.y + r, t.x), sizeof(uint32_t) * t.w);
    }
    void write(const Tile& t, const uint32_t* pixels) const {
        for (int r = 0; r < t.h; ++r)
            std::memcpy(row(t.y + r, t.x), pixels + static_cast<size_t>(r) * t.w, sizeof(uint32_t) * t.w);
    }
};

struct ClipBoxes {
    std::vector<cairo_rectangle_t> boxes;  // in surface pixels
    bool contains(const Tile& t) const {
        for (const cairo_rectangle_t& b : boxes)
            if (t.x >= b.x && t.y >= b.y && t.x + t.w <= b.x + b.width && t.y + t.h <= b.y + b.height) return true;
        return false;
    }
    bool meets(const Tile& t) const {
        for (const cairo_rectangle_t& b : boxes)
            if (t.x < b.x + b.width && b.x < t.x + t.w && t.y < b.y + b.height && b.y < t.y + t.h) return true;
        return false;
    }
    // The pieces of the tile inside the clip (the boxes do not overlap).
    void partsOf(const Tile& t, std::vector<cairo_rectangle_int_t>& out) const {
        out.clear();
        for (const cairo_rectangle_t& b : boxes) {
            const int x0 = std::max(t.x, static_cast<int>(b.x)), y0 = std::max(t.y, static_cast<int>(b.y));
            const int x1 = std::min(t.x + t.w, static_cast<int>(b.x + b.width));
            const int y1 = std::min(t.y + t.h, static_cast<int>(b.y + b.height));
            if (x0 < x1 && y0 < y1) out.push_back(cairo_rectangle_int_t{x0, y0, x1 - x0, y1 - y0});
        }
    }
};

}  // namespace

struct OX_CairoContext::KeptPictures {
    std::list<Picture> pictures;  // most recently used first
    std::unordered_map<uint64_t, std::list<Picture>::iterator> byKey;
    size_t bytes = 0;

    // A paint's working lists, kept from call to call: a repaint asks for
    // hundreds of pictures (every cord, every knob's arc), and lists made
    // afresh for each call were thousands of heap allocations a repaint.
    // Each call clears them before use; the blank tiles' pixels lie one
    // tile after the other in blankPixels.
    ClipBoxes clip;
    std::vector<Tile*> redraw, copied, blank, taken;
    std::vector<cairo_rectangle_int_t> parts;
    std::vector<uint32_t> blankPixels;
    // True while a painter runs: the lists above are in use.
    bool painting = false;

    void drop(std::list<Picture>::iterator it) {
        bytes -= it->bytes;
        byKey.erase(it->key);
        pictures.erase(it);
    }
};

void OX_CairoContext::dropKeptPictures() {
    delete kept;
    kept = nullptr;
}

size_t OX_CairoContext::getKeptPictureBytes() const { return kept ? kept->bytes : 0; }

bool OX_CairoContext::drawKeptPicture(uint64_t key, const OX_Rect& box, PicturePainter paint, void* data) {
    if (!cgContext || pixels || !paint || box.w <= 0 || box.h <= 0) return false;
    cairo_surface_t* target = cairo_get_group_target(cgContext);
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cgContext, &m);
    if (m.xy != 0.0 || m.yx != 0.0 || m.xx <= 0.0 || m.yy <= 0.0) return false;
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    const double sx = m.xx * scale, sy = m.yy * scale;
    const double ox = m.x0 + m.xx * secondaryOriginX + offsetX, oy = m.y0 + m.yy * secondaryOriginY + offsetY;
    const double left = std::floor(ox + box.x * sx), top = std::floor(oy + box.y * sy);
    const double right = std::ceil(ox + (box.x + box.w) * sx), bottom = std::ceil(oy + (box.y + box.h) * sy);
    if (right - left > kLargestSide || bottom - top > kLargestSide) return false;

    SurfacePixels surface;
    cairo_surface_flush(target);
    surface.data = cairo_image_surface_get_data(target);
    surface.stride = cairo_image_surface_get_stride(target);
    surface.width = cairo_image_surface_get_width(target);
    surface.height = cairo_image_surface_get_height(target);
    if (!surface.data) return false;

    if (!kept) kept = new KeptPictures;
    // A picture asked for by another's painter draws directly: the working
    // lists belong to the paint under way.
    if (kept->painting) return false;
    // The clip in surface pixels.
    ClipBoxes& clip = kept->clip;
    clip.boxes.clear();
    {
        cairo_save(cgContext);
        cairo_identity_matrix(cgContext);
        cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cgContext);
        if (list->status == CAIRO_STATUS_SUCCESS) {
            for (int i = 0; i < list->num_rectangles; ++i) {
                cairo_rectangle_t r = list->rectangles[i];
                r.x += offsetX;
                r.y += offsetY;
                clip.boxes.push_back(r);
            }
        }
        // A clip that cuts pixels would blend the picture into them: such
        // a paint draws directly.
        bool usable = list->status == CAIRO_STATUS_SUCCESS;
        for (const cairo_rectangle_t& r : clip.boxes)
            usable = usable && r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
                     r.height == std::floor(r.height);
        cairo_rectangle_list_destroy(list);
        cairo_restore(cgContext);
        if (!usable) return false;
    }

    std::list<Picture>::iterator picture;
    const auto found = kept->byKey.find(key);
    if (found != kept->byKey.end() && found->second->sx == sx && found->second->sy == sy &&
        found->second->ox == ox && found->second->oy == oy) {
        picture = found->second;
        kept->pictures.splice(kept->pictures.begin(), kept->pictures, picture);
    } else {
        if (found != kept->byKey.end()) kept->drop(found->second);
        kept->pictures.emplace_front();
        picture = kept->pictures.begin();
        Picture& made = *picture;
        made.key = key;
        made.sx = sx, made.sy = sy, made.ox = ox, made.oy = oy;
        const int x0 = std::max(0, static_cast<int>(left)), y0 = std::max(0, static_cast<int>(top));
        const int x1 = std::min(surface.width, static_cast<int>(right));
        const int y1 = std::min(surface.height, static_cast<int>(bottom));
        for (int y = y0; y < y1; y += kTile)
            for (int x = x0; x < x1; x += kTile) {
                Tile t;
                t.x = x, t.y = y, t.w = std::min(kTile, x1 - x), t.h = std::min(kTile, y1 - y);
                made.tiles.push_back(std::move(t));
            }
        kept->byKey[key] = picture;
    }

    // Each pixel of a picture is the same function of the pixel below it,
    // whatever lies elsewhere: where the pixels of a kept tile inside the
    // clip are those below it when it was kept, its kept result is the
    // pixels drawing gives there. When every tile the clip meets is so, the
    // results are copied in. Otherwise the picture is painted through the
    // clip as it is (another clip would round its edges' coverage), the
    // painter told the area of the tiles left (never drawn whole, or over
    // other pixels now), and the tiles that lie wholly in the clip are kept
    // anew; then the kept results are copied over the others, and the
    // empty tiles get back what lay there, whatever the painter left out
    // far from that area. A picture with a few tiles over changed pixels
    // (a knob turned under a cord) costs those tiles' part of the picture.
    std::vector<Tile*>& redraw = kept->redraw;
    std::vector<Tile*>& copied = kept->copied;
    std::vector<Tile*>& blank = kept->blank;
    std::vector<cairo_rectangle_int_t>& parts = kept->parts;
    redraw.clear(), copied.clear(), blank.clear();
    for (Tile& t : picture->tiles) {
        if (!clip.meets(t)) continue;
        if (t.state == Tile::kBlank) {
            blank.push_back(&t);
            continue;
        }
        clip.partsOf(t, parts);
        bool same = t.state == Tile::kKept;
        for (size_t i = 0; same && i < parts.size(); ++i) same = surface.equals(t, t.before, parts[i]);
        (same ? copied : redraw).push_back(&t);
    }
    const auto copyKept = [&] {
        for (const Tile* t : copied) {
            clip.partsOf(*t, parts);
            for (const cairo_rectangle_int_t& part : parts) {
                surface.write(*t, t->after, part);
                cairo_surface_mark_dirty_rectangle(target, part.x, part.y, part.width, part.height);
            }
        }
    };
    if (redraw.empty()) {
        copyKept();
        return true;
    }
    std::vector<Tile*>& taken = kept->taken;
    taken.clear();
    int ax0 = surface.width, ay0 = surface.height, ax1 = 0, ay1 = 0;
    for (Tile* t : redraw) {
        clip.partsOf(*t, parts);
        for (const cairo_rectangle_int_t& part : parts) {
            ax0 = std::min(ax0, part.x), ay0 = std::min(ay0, part.y);
            ax1 = std::max(ax1, part.x + part.width), ay1 = std::max(ay1, part.y + part.height);
        }
        if (!clip.contains(*t)) continue;
        surface.read(*t, t->before);
        taken.push_back(t);
    }
    // Every tile is at most kTile by kTile pixels.
    constexpr size_t kTilePixels = static_cast<size_t>(kTile) * kTile;
    std::vector<uint32_t>& blankPixels = kept->blankPixels;
    if (blankPixels.size() < blank.size() * kTilePixels) blankPixels.resize(blank.size() * kTilePixels);
    for (size_t i = 0; i < blank.size(); ++i) surface.read(*blank[i], blankPixels.data() + i * kTilePixels);
    const OX_Rect area{static_cast<float>((ax0 - ox) / sx), static_cast<float>((ay0 - oy) / sy),
                       static_cast<float>((ax1 - ax0) / sx), static_cast<float>((ay1 - ay0) / sy)};
    // The tiles drawn again, a row's neighbours as one rectangle: a painter
    // may draw only near them (a cord over two turned knobs far apart
    // strokes the segments near each, not all between).
    keptPictureParts.clear();
    for (const Tile* t : redraw) {
        clip.partsOf(*t, parts);
        for (const cairo_rectangle_int_t& part : parts) {
            const OX_Rect r{static_cast<float>((part.x - ox) / sx), static_cast<float>((part.y - oy) / sy),
                            static_cast<float>(part.width / sx), static_cast<float>(part.height / sy)};
            OX_Rect* last = keptPictureParts.empty() ? nullptr : &keptPictureParts.back();
            if (last && last->y == r.y && last->h == r.h && last->x + last->w == r.x)
                last->w += r.w;
            else
                keptPictureParts.push_back(r);
        }
    }
    kept->painting = true;
    paint(this, data, area);
    kept->painting = false;
    keptPictureParts.clear();
    cairo_surface_flush(target);
    for (size_t i = 0; i < blank.size(); ++i) {
        const Tile& t = *blank[i];
        surface.write(t, blankPixels.data() + i * kTilePixels);
        cairo_surface_mark_dirty_rectangle(target, t.x, t.y, t.w, t.h);
    }
    copyKept();
    cairo_surface_flush(target);
    const size_t bytesBefore = picture->bytes;
    for (Tile* t : taken) {
        surface.read(*t, t->after);
        t->state = t->after == t->before ? Tile::kBlank : Tile::kKept;
        if (t->state == Tile::kBlank) {
            std::vector<uint32_t>().swap(t->before);
            std::vector<uint32_t>().swap(t->after);
        }
    }
    size_t bytes = 0;
    for (const Tile& t : picture->tiles) bytes += (t.before.capacity() + t.after.capacity()) * sizeof(uint32_t);
    picture->bytes = bytes;
    kept->bytes = kept->bytes - bytesBefore + bytes;
    // The least recently used go, never the one in hand.
    while (kept->bytes > kBudgetBytes && std::prev(kept->pictures.end()) != picture)
        kept->drop(std::prev(kept->pictures.end()));
    return true;
}
