#pragma once
// OX_View_GraphicsPlotter ("GraphicsScene"): draws a scene of up to 16
// placed copies of the control's 20 graphics from one engine block, and
// redraws when the sender marks the block as changed.
//
// The block is engine data: it is read once per draw into a copy, only when
// the parameter declares at least the scene's 329 bytes, and entries past 16
// or naming a graphic past 20 are ignored. The changed byte is read and
// cleared in one atomic step, because the engine sets it from its side.
//
// Threads: [main thread] (view timer and drawing).
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_GraphicsPlotter : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kMaxEntries = 16;
    static constexpr int32_t kNumGraphics = 20;
    static constexpr int32_t kEntryBytes = 20;
    static constexpr int32_t kCountOffset = 320;
    static constexpr int32_t kChangedOffset = 328;
    static constexpr int32_t kSceneBytes = 329;

    // One placed graphic as the block holds it.
    struct Entry {
        float x, y;  // centre as fractions of the width and height
        uint32_t graphic;
        float alpha;
        float scale;
    };
    static_assert(sizeof(Entry) == kEntryBytes, "a scene entry is 20 bytes");

    static OX_String32 plotterGraphicNames[kNumGraphics];
    static void buildGraphicNames();

    OX_View_GraphicsPlotter(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void timer() override;
    void draw(OX_Context* context) override;

private:
    // The engine's scene block, or null when unbound, unpublished or short.
    uint8_t* sceneBlock();
};
