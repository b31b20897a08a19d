// The shape lab's drawing: three previews, the parameter and colour strips,
// the colour-slot highlight and the render statistics of the benchmark.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Shape.h"
#include "OrvexFrame/std/OX_STD.h"
#include "skin/OX_View_ShapeView.h"

namespace {

// Both colours are packed 32-bit values handed to setColourComponents. The frame colour also
// serves the "no shape selected" text and the benchmark lines; the text colour is used for the
// names and values in the strip cells.
constexpr uint32_t kFrameColour = 0xffffff40u;
constexpr uint32_t kTextColour = 0xffffffc0u;

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. A NaN or infinite input gives 0,
// which in draw means no inset, so the centre render falls back to the full centre preview.
float roundedShapePixels(double v) { return std::isfinite(v) ? static_cast<float>(std::round(v)) : 0.0f; }

}  // namespace

// The descriptor's type decides how the untyped value pointer is read, so type and pointee must
// agree. A null value gives "0.000000", "0", an empty text or "No". An unknown type writes
// nothing, so the caller has to terminate its buffer beforehand.
void OX_View_ShapeView::descriptorValueText(const OX_PropertyDescriptor& d, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    const size_t room = static_cast<size_t>(size);
    switch (d.type) {
        case OX_PropertyDescriptor::kFloat:
            std::snprintf(buffer, room, "%f", d.value ? static_cast<double>(*static_cast<const float*>(d.value)) : 0.0);
            break;
        case OX_PropertyDescriptor::kInteger:
            std::snprintf(buffer, room, "%d", d.value ? *static_cast<const int32_t*>(d.value) : 0);
            break;
        case OX_PropertyDescriptor::kString: {
            // The text buffer holds at most `max` bytes and need not end.
            const char* text = d.value ? static_cast<const char*>(d.value) : "";
            const size_t capacity = d.max > 0 ? static_cast<size_t>(d.max) : 0;
            // The search for the end stops at the descriptor's max, because the text may lack a
            // terminator. With max 64, a text of 40 characters and a buffer of 31 bytes, length is
            // 40 and n is 30, which leaves the last byte for the terminator. The check on size at
            // the top keeps room - 1 from wrapping.
            const size_t length = d.value ? strnlen(text, capacity) : 0;
            const size_t n = std::min(length, room - 1);
            std::memcpy(buffer, text, n);
            buffer[n] = 0;
            break;
        }
        case OX_PropertyDescriptor::kBoolean:
            std::snprintf(buffer, room, "%s", d.value && *static_cast<const uint8_t*>(d.value) ? "Yes" : "No");
            break;
        default: break;
    }
}

void OX_View_ShapeView::draw(OX_Context* context) {
    // Counts every call, including those that return early below without drawing.
    ++drawCount;
    OX_Shape* shape = getShape();
    OX_Graphic* background = getBackground();

    OX_Context* dc = nullptr;
    // dc is the target of the previews: the window context itself or the lab's own surface. Only
    // the surface gets an origin, a clear and the chosen tolerance here; in native mode the
    // context keeps the settings it came with.
    if (preferNativeDrawing) {
        if (!context) {
            OX_STD::print("Woops, inContext == NULL");
            return;
        }
        dc = context;
    } else {
        if (!offscreen) return;
        dc = offscreen;
        // Shifts view coordinates so that the corner of the bounds lands on the corner of the
        // surface: with bounds.x at 50, something drawn at x 60 goes to 10. drawStatistics reads
        // this origin back to find the pixels of the centre rectangle.
        dc->setOrigin(-bounds.x, -bounds.y);
        dc->clearSurface();
        dc->setSimplifyTolerance(toleranceFor(toleranceIndex));
    }

    // The pane's own backdrop goes into the window context in both modes, before the surface is
    // transferred over it. Without a context the surface is still rendered, and so is the
    // benchmark.
    if (context) {
        if (numGraphics > 0 && graphics[0]) graphics[0]->drawScaled(context, bounds, 1.0f);
        if (numColours > 0 && colours[0]) {
            context->setColour(colours[0]);
            context->fillRect(OX_Rect{bounds.x + 1, bounds.y + 1, bounds.w - 2, bounds.h - 2});
        }
    }

    if (!shape) {
        dc->setFontSize(24);
        dc->setColourComponents(kFrameColour);
        dc->drawText("no shape selected", bounds, 1, 1);
    } else {
        // The hovered slot alone: the other slots draw invisible for this
        // draw only. The overrides are put straight into the slots and back,
        // without announcing a change, so nobody redraws because of them.
        OX_Colour* saved[OX_Shape::kColourSlots];
        // The clamp keeps the index inside saved, whatever count the shape reports.
        const int32_t used = std::clamp(shape->colourCount(), 0, OX_Shape::kColourSlots);
        const bool highlight = hoverColour >= 0 && hoverColour < used && viewMan;
        // From here to the restore below the shape carries borrowed colours. A return added in
        // between would leave the other slots invisible for good. The hovered slot keeps its
        // colour; it borrows "trans white" only if it has no colour and the shape has none of its
        // own for it.
        if (highlight) {
            OX_Colour* invisible = viewMan->findColour("invisible");
            OX_Colour* transWhite = viewMan->findColour("trans white");
            for (int32_t i = 0; i < used; ++i) saved[i] = shape->getColour(i);
            for (int32_t i = 0; i < used; ++i) {
                if (i != hoverColour)
                    shape->setColour(i, invisible);
                else if (!saved[i] && !shape->hasOwnColour(i))
                    shape->setColour(i, transWhite);
            }
        }

        dc->setFontSize(8);
        dc->setColourComponents(kFrameColour);
        const OX_Rect grown{leftPreview.x - 0.7f, leftPreview.y - 0.7f, leftPreview.w + 1.4f, leftPreview.h + 1.4f};
        dc->strokeRect(grown, 1.0f);
        if (background) background->drawScaled(dc, grown, 0.0f);
        shape->drawScaled(dc, grown, 0.0f);
        dc->setColourComponents(kFrameColour);
        dc->strokeRect(rightPreview, 1.0f);
        if (background) background->drawScaled(dc, rightPreview, 1.0f);
        shape->drawScaled(dc, rightPreview, 1.0f);

        const OX_Rect& c = centrePreview;
        // The inset on each side runs from 40 percent of the preview at size 0 down to nothing at
        // size 1. For c.w of 100 and a previewWidth of 0.5, dx is 40 - 20 = 20, and the centre
        // rectangle is 100 - 2 * 20 = 60 wide; at size 0 it is 20 wide. Whole-pixel insets move
        // the rectangle in steps of full pixels.
        const float dx = roundedShapePixels(0.4 * c.w - static_cast<double>(previewWidth) * 0.4 * c.w);
        const float dy = roundedShapePixels(0.4 * c.h - static_cast<double>(previewHeight) * 0.4 * c.h);
        centreRect = {c.x + dx, c.y + dy, c.w - 2 * dx, c.h - 2 * dy};

        int32_t points0 = 0, removed0 = 0;
        uint64_t start = 0;
        if (benchmark) {
            // The point counters keep running across draws, so their values are noted here and
            // subtracted later, while the raster figure is simply reset. The clock is read last,
            // to keep this preparation out of the measured time.
            points0 = dc->getPointsKept();
            removed0 = dc->getPointsDropped();
            dc->resetRasterStat();
            start = clock();
        }
        shape->drawScaled(dc, centreRect, value);
        // The statistics have to come before the frame and the background square, because those
        // would add pixels to the covered count.
        if (benchmark) drawStatistics(dc, shape, points0, removed0, start);
        dc->setColourComponents(kFrameColour);
        dc->strokeRect(centreRect, 1.0f);
        if (background) background->drawScaled(dc, centreRect, value);

        if (highlight)
            for (int32_t i = 0; i < used; ++i) shape->setColour(i, saved[i]);
    }

    if (!preferNativeDrawing && context) {
        // The transfer works in the target's pixels.
        const float s = context->getScale();
        // With a scale of 2, bounds of 10, 20, 300, 200 become 20, 40, 600, 400. The offscreen
        // pointer is valid here, since this mode returned earlier without it.
        offscreen->drawContext(context, OX_Rect{bounds.x * s, bounds.y * s, bounds.w * s, bounds.h * s}, 0);
    }
    // The strips go straight into the window context, on top of the transferred previews. They
    // also follow the restore of the slots, so the colour cells show the real colours even while
    // one is hovered.
    if (shape && context) drawStrips(context, shape);
}

void OX_View_ShapeView::drawStatistics(OX_Context* dc, OX_Shape*, int32_t points0, int32_t removed0,
                                       uint64_t start) {
    Statistics s;
    // Pixels of the centre rectangle with some alpha, in whole pixels and
    // kept inside the surface (the rectangle may reach beyond it).
    // At an interface scale above 1 the surface holds scale x the view.
    const OX_PackedColour* pixels = dc->getPixels();
    const float scale = dc->getScale();
    const int32_t w = static_cast<int32_t>(centreRect.w * scale), h = static_cast<int32_t>(centreRect.h * scale);
    if (pixels && w >= 1 && h >= 1) {
        const vec2 origin = dc->getOrigin();
        const int32_t stride = dc->getRowLength();
        // View position and origin lose their fractions before scaling: x 60.7 with origin -50 at
        // scale 2 gives (60 - 50) * 2 = 20. The clipping below then cuts what lies outside: left
        // -5 with w 20 scans columns 0 to 14, and a rectangle wholly outside scans none.
        const int32_t left = static_cast<int32_t>((std::trunc(centreRect.x) + std::trunc(origin.x)) * scale);
        const int32_t top = static_cast<int32_t>((std::trunc(centreRect.y) + std::trunc(origin.y)) * scale);
        const int32_t x0 = std::max(left, 0), x1 = std::min(left + w, dc->getWidth());
        const int32_t y0 = std::max(top, 0), y1 = std::min(top + h, dc->getHeight());
        for (int32_t row = y0; row < y1; ++row) {
            const OX_PackedColour* line = pixels + static_cast<ptrdiff_t>(row) * stride;
            for (int32_t col = x0; col < x1; ++col)
                if (line[col].a != 0) ++s.covered;
        }
    }
    s.points = dc->getPointsKept() - points0;
    s.removed = dc->getPointsDropped() - removed0;
    s.tolerance = dc->getSimplifyTolerance();
    const uint64_t end = clock();
    s.micros = static_cast<uint32_t>((end - start) / 1000u);

    dc->setFontSize(16);
    dc->setColourComponents(kFrameColour);
    char line[96];
    OX_Rect box{centrePreview.x, centrePreview.y, centrePreview.w, 50};
    // Draws whatever line holds at that moment and moves 20 down, so each text must be formatted
    // before its call. The box is 50 high and overlaps the following one.
    auto next = [&] {
        dc->drawText(line, box, 0, 1);
        box.y += 20;
    };
    std::snprintf(line, sizeof line, "Rendered micros: %d", static_cast<int32_t>(s.micros));
    next();
    std::snprintf(line, sizeof line, "Points: %d", s.points);
    next();
    std::snprintf(line, sizeof line, "Optimized: %d", s.removed);
    next();
    std::snprintf(line, sizeof line, "Tolerance [px]: %.4f", static_cast<double>(s.tolerance));
    next();
    s.raster = dc->getRasterStat();
    // The product is formed in 64 bits, since raster * 100 would overflow 32 bits from about 21.5
    // million. A raster of 300 on 200 covered pixels gives 150 percent; no covered pixels gives 0
    // instead of a division by zero.
    const int32_t percent =
        s.covered ? static_cast<int32_t>(static_cast<int64_t>(s.raster) * 100 / s.covered) : 0;
    std::snprintf(line, sizeof line, "Cover: ca. %d on %d px (percent %d)", s.raster, s.covered, percent);
    next();
    statistics = s;
}

void OX_View_ShapeView::drawStrips(OX_Context* context, OX_Shape* shape) {
    int32_t descriptorCount = 0;
    const OX_PropertyDescriptor* descriptors = OX_Shape::cachedDescriptors(shape, &descriptorCount);
    context->setFontSize(8);
    context->setColourComponents(kFrameColour);

    const int32_t n = parameterCount;
    const OX_Rect& p = parameterStrip;
    // The strip is split evenly: x 10, width 300 and three parameters give cells at 10, 110 and
    // 210, each 100 wide. With no parameters the loop never runs, so nothing is divided by zero.
    for (int32_t i = 0; i < n; ++i) {
        const OX_Rect cell{p.x + static_cast<float>(i) * p.w / static_cast<float>(n), p.y,
                           p.w / static_cast<float>(n), p.h};
        context->setColourComponents(kFrameColour);
        context->strokeRect(cell, 1.0f);
        context->setColourComponents(kTextColour);
        context->drawText(shape->parameterName(i), OX_Rect{cell.x, cell.y, cell.w, p.h * 0.5f}, 1, 1);
        // Shapes whose parameters are their own operations show the value of
        // the descriptor at the same position; positions past the list show none.
        if (i < descriptorCount) {
            char text[31];
            // Needed because descriptorValueText leaves the buffer alone for a type it doesn't
            // know; drawText would then read uninitialised bytes.
            text[0] = 0;
            descriptorValueText(descriptors[i], text, sizeof text);
            context->drawText(text, cell, 1, 1);
        }
    }

    const int32_t m = std::clamp(shape->colourCount(), 0, OX_Shape::kColourSlots);
    const OX_Rect& s = colourStrip;
    for (int32_t j = 0; j < m; ++j) {
        const OX_Rect cell{s.x + static_cast<float>(j) * s.w / static_cast<float>(m), s.y,
                           s.w / static_cast<float>(m), s.h};
        // An empty slot gets no fill, only its frame and name.
        if (OX_Colour* colour = shape->getColour(j)) {
            context->setColour(colour);
            context->fillRect(OX_Rect{cell.x + 2, cell.y + 2, cell.w - 4, cell.h - 4});
        }
        context->setColourComponents(kFrameColour);
        context->strokeRect(cell, 1.0f);
        context->setColourComponents(kTextColour);
        char name[32];
        name[0] = 0;
        shape->colourName(j, name, sizeof name);
        context->drawText(name, cell, 1, 1);
    }
}
