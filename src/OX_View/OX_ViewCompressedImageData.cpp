/*
 * Stores the non-transparent pixels of a surface as horizontal runs and writes them back at an
 * offset. encode scans row by row and appends runs, and decode copies each run pixel by pixel,
 * clipped to the target. The runs are owned here and freed by clear, which has to come before
 * encode when a picture is replaced rather than extended.
 */
#include "OX_View/OX_ViewCompressedImageData.h"

#include <algorithm>
#include <cstring>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"

// Clamps the length to what the 16-bit count holds: 70000 becomes 65535, and zero or a negative
// length becomes 0, which leaves pixels null.
OX_ViewPixelRun::OX_ViewPixelRun(int32_t px, int32_t py, const uint32_t* source, int32_t n)
    : x(px), y(py), pixels(nullptr), count(static_cast<uint16_t>(n > 0 ? (n > kMaxCount ? kMaxCount : n) : 0)) {
    if (count == 0) {
        OX_STD::print("error: OX_ViewPixelRun::OX_ViewPixelRun -> dataLengthInPixels == 0");
        return;
    }
    pixels = new uint32_t[count];
    std::memcpy(pixels, source, count * sizeof(uint32_t));
}

OX_ViewPixelRun::~OX_ViewPixelRun() { delete[] pixels; }

OX_ViewCompressedImageData::~OX_ViewCompressedImageData() { clear(); }

void OX_ViewCompressedImageData::clear() {
    for (OX_ViewPixelRun* run : runs) delete run;
    runs.clear();
    encoded = false;
    decoded = false;
}

void OX_ViewCompressedImageData::encode(OX_Context* surface) {
    if (surface) {
        const int32_t width = surface->getWidth();
        const int32_t height = surface->getHeight();
        const OX_PackedColour* buffer = surface->getPixels();
        const int32_t stride = surface->getRowLength();
        const int32_t storedWidth = surface->getPixelWidth();
        const int32_t storedHeight = surface->getPixelHeight();
        std::vector<uint32_t> row;
        for (int32_t y = 0; y < height; ++y) {
            // -1 means that no run is open.
            int32_t start = -1;
            row.clear();
            auto flush = [&] {
                // A run longer than the 16-bit count is split.
                for (size_t at = 0; at < row.size(); at += OX_ViewPixelRun::kMaxCount) {
                    const size_t n = std::min<size_t>(OX_ViewPixelRun::kMaxCount, row.size() - at);
                    // A span of 70000 pixels from x = 10 becomes a run of 65535 at x = 10 and one
                    // of 4465 at x = 65545.
                    runs.push_back(new OX_ViewPixelRun(start + static_cast<int32_t>(at), y, row.data() + at,
                                                       static_cast<int32_t>(n)));
                }
                row.clear();
                start = -1;
            };
            for (int32_t x = 0; x < width; ++x) {
                uint32_t word = 0;
                if (buffer && x < storedWidth && y < storedHeight)
                    std::memcpy(&word, &buffer[static_cast<size_t>(y) * stride + x], sizeof word);
                // Positions inside the surface's size but beyond its stored pixels count as
                // transparent, and so does a surface without a buffer.
                const bool opaque = buffer && x < storedWidth && y < storedHeight &&
                                    buffer[static_cast<size_t>(y) * stride + x].a != 0;
                if (opaque) {
                    if (start < 0) start = x;
                    row.push_back(word);
                } else if (start >= 0) {
                    flush();
                }
            }
            // Closes a run that reaches the right edge, where no transparent pixel follows to end
            // it.
            if (start >= 0) flush();
        }
    }
    // Set even for a null surface, so encoded does not imply that there are runs.
    encoded = true;
}

void OX_ViewCompressedImageData::decode(OX_Context* surface, int32_t dx, int32_t dy) {
    OX_PackedColour* buffer = surface ? surface->getPixels() : nullptr;
    if (buffer) {
        const int32_t width = surface->getWidth();
        const int32_t height = surface->getHeight();
        const int32_t stride = surface->getRowLength();
        for (const OX_ViewPixelRun* run : runs) {
            const int32_t row = run->y + dy;
            if (run->count == 0 || row < 0 || row >= height) continue;
            for (int32_t k = 0; k < run->count; ++k) {
                // A run of 10 pixels at x = 5 with dx = -8 covers columns -3 to 6; the first three
                // pixels are skipped and the other seven are written.
                const int32_t column = run->x + k + dx;
                if (column < 0 || column >= width) continue;
                std::memcpy(&buffer[static_cast<size_t>(row) * stride + column], &run->pixels[k], sizeof(uint32_t));
            }
        }
    }
    // Set even when there was no buffer or each pixel was clipped away.
    decoded = true;
}
