#pragma once
// A run-length picture of the opaque pixels of a surface: rows of runs of
// consecutive pixels whose alpha is not 0. Only opaque pixels are stored and
// copied back, without blending, so a mostly transparent picture (a patch
// cord) is kept and redrawn cheaply.
//
// Threads: no lock of its own. A worker may clear and encode it and the GUI
// thread decode it, under a mutex their owner holds around both.
#include <cstdint>
#include <vector>

class OX_Context;

struct OX_ViewPixelRun {
    // Runs are at most this long (the count is 16 bits); longer spans of
    // opaque pixels are split.
    static constexpr int32_t kMaxCount = 65535;

    OX_ViewPixelRun(int32_t x, int32_t y, const uint32_t* pixels, int32_t count);
    ~OX_ViewPixelRun();
    OX_ViewPixelRun(const OX_ViewPixelRun&) = delete;
    OX_ViewPixelRun& operator=(const OX_ViewPixelRun&) = delete;

    int32_t x;
    int32_t y;
    uint32_t* pixels;  // owned; the surface's pixel words as stored
    uint16_t count;
};

class OX_ViewCompressedImageData {
public:
    OX_ViewCompressedImageData() = default;
    ~OX_ViewCompressedImageData();
    OX_ViewCompressedImageData(const OX_ViewCompressedImageData&) = delete;
    OX_ViewCompressedImageData& operator=(const OX_ViewCompressedImageData&) = delete;

    void clear();
    // Appends the surface's opaque pixels as runs; sets encoded.
    void encode(OX_Context* surface);
    // Writes the runs at (dx, dy), inside the surface only; sets decoded.
    void decode(OX_Context* surface, int32_t dx, int32_t dy);
    bool isEncoded() const { return encoded; }
    bool isDecoded() const { return decoded; }
    const std::vector<OX_ViewPixelRun*>& getRuns() const { return runs; }

private:
    std::vector<OX_ViewPixelRun*> runs;
    bool encoded = false;
    bool decoded = false;
};
