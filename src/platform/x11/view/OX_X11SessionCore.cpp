/*
 * Supports drag sessions: translates operation masks, caches the drag's initiator, builds the
 * picture that follows the pointer and delivers promised files at the drop. For each clipboard
 * item, createDraggingItems first writes a pasteboard item, then picks a position, label and icon,
 * measures the label and fixes a frame; renderDraggingImage later draws that frame into
 * straight-alpha pixels. The dragging item copies its label but only borrows its icon, so the
 * graphic must stay alive until rendering is done. Measuring and drawing must use the same font
 * settings, or the text will not fit its frame.
 */
#include "platform/x11/view/OX_X11SessionCore.h"

#include <cairo.h>

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "OX_View/graphics/OX_Graphic.h"
#include "platform/x11/view/OX_X11PasteboardBridge.h"
#include "platform/cairo/OX_CairoContext.h"

namespace M = DragOperationMask;

// The private bit is set whatever comes in, so Generic with Copy gives kPrivate, kGeneric and
// kCopy, and 0 still gives kPrivate. Assign and Add have no bit of their own and are represented
// by the private one.
uint32_t toPlatformDragOperation(int operations) {
    uint32_t mask = M::kPrivate;
    if (operations & OX_DragDrop::Generic) mask |= M::kGeneric;
    if (operations & OX_DragDrop::Move) mask |= M::kMove;
    if (operations & OX_DragDrop::Copy) mask |= M::kCopy;
    if (operations & OX_DragDrop::Link) mask |= M::kLink;
    return mask;
}

// Not an exact inverse: the private bit expands to both Assign and Add, so a lone Copy sent
// through both functions returns as Copy, Assign and Add.
int fromPlatformDragOperation(uint32_t mask) {
    int operations = 0;
    if (mask & M::kGeneric) operations |= OX_DragDrop::Generic;
    if (mask & M::kMove) operations |= OX_DragDrop::Move;
    if (mask & M::kCopy) operations |= OX_DragDrop::Copy;
    if (mask & M::kLink) operations |= OX_DragDrop::Link;
    if (mask & M::kPrivate) operations |= OX_DragDrop::Assign | OX_DragDrop::Add;
    return operations;
}

// The raw pointer cannot tell whether the initiator still exists, so its liveness handle is kept
// beside it and the two are set together. Null clears both.
void OX_X11SessionCore::setInitiatorCache(OX_Clipboard::Initiator* initiator) {
    initiator_ = initiator;
    initiatorAlive_ = initiator ? initiator->liveness() : std::weak_ptr<const void>();
}

void OX_X11SessionCore::reset() {
    OX_DragDrop::SessionCore::reset();
    setInitiatorCache(nullptr);
}

namespace OX_X11::Clipboard {

namespace {

// The label's text size: measured in the fallback face (the system font's
// stand-in) at the given size.
struct LabelMetrics {
    float width = 0.0f, height = 0.0f;
};

// The 1x1 surface exists only to give cairo a context, as measuring needs no pixels. Font and size
// are set as in renderDraggingImage so that the measured width fits the drawn text.
LabelMetrics measureLabel(const std::string& label, float fontSize) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    OX_CairoContext context(nullptr, nullptr, nullptr);
    context.setCGContextRef(cr, 1.0f, 1.0f);
    context.setFont(nullptr);
    context.setFontSize(fontSize);
    LabelMetrics metrics{context.getTextWidth(label.c_str()), context.getLineHeight()};
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return metrics;
}

// A value of another type under the key is treated like a missing one, so callers have just null
// to test for.
template <class T>
const T* userData(const OX_Clipboard::Item& item, const char* key) {
    try {
        return item.findUserData<T>(key);
    } catch (const std::bad_any_cast&) {
        return nullptr;
    }
}

// The item must have at least one entry. A plain file is labelled by the last part of its path,
// "/tmp/Bass.wav" as "Bass.wav"; without a path the result is empty, which createDraggingItem
// treats as no label.
std::string fileLabel(const OX_Clipboard::Item& item) {
    const OX_Clipboard::Entry& first = item.entries().front();
    if (first.promised) {
        const std::string* name = userData<std::string>(item, OX_Clipboard::kDropName);
        // A promise without a display name is labelled by its type.
        if (name) return *name;
        return OX_Clipboard::hasTypeInfo(first.type) ? OX_Clipboard::typeInfo(first.type).name : std::string("Item");
    }
    if (std::optional<std::string> path = item.getPath(first.type))
        return boost::filesystem::path(*path).filename().string();
    return std::string();
}

}  // namespace

void setDraggingImage(DraggingItem& item, const std::string* label, OX_Graphic* icon, float iconWidth,
                      float iconHeight, float x, float y, float fontSize) {
    item.icon = icon;
    // Without an icon its size is forced to zero, so the label starts at the left edge and the
    // frame has no blank space.
    item.iconWidth = icon ? iconWidth : 0.0f;
    item.iconHeight = icon ? iconHeight : 0.0f;
    item.fontSize = fontSize;
    item.label = label ? *label : std::string();
    item.labelWidth = 0.0f;
    item.textHeight = 0.0f;
    if (label) {
        const LabelMetrics metrics = measureLabel(*label, fontSize);
        // The extra 4 is the horizontal margin; drawing starts the text 2 to the right of the
        // icon.
        item.labelWidth = metrics.width + 4.0f;
        item.textHeight = metrics.height;
    }
    // Icon and label sit side by side, so widths add up while the taller one sets the height. A 32
    // by 32 icon with text 50 wide and 14 high gives a label width of 54 and a frame of 86 by 32.
    item.frame = OX_Rect{x, y, item.iconWidth + item.labelWidth, std::max(item.iconHeight, item.textHeight)};
}

DraggingItem createDraggingItem(std::shared_ptr<platform::x11::PasteboardItem> pasteboardItem,
                                OX_Clipboard::Clipboard& clipboard, OX_Clipboard::Item& item, vec2 pointer) {
    DraggingItem out;
    out.pasteboardItem = std::move(pasteboardItem);
    // The pointer is the fallback; a position stored on the item replaces it.
    vec2 at = pointer;
    // Initiators store the position in window points, which are this view's
    // points (both have their origin at the top left).
    if (const vec2* position = userData<vec2>(item, OX_Clipboard::kPathItemPosition)) at = *position;
    OX_Clipboard::DragPreview preview;
    // Without an initiator the preview stays at its defaults and the label is chosen from the
    // item. A label from the initiator wins over the file name.
    if (OX_Clipboard::Initiator* initiator = clipboard.getInitiator())
        preview = initiator->getDragPreview(item, at.x, at.y);
    std::optional<std::string> label;
    if (!preview.label.empty())
        label = preview.label;
    else if (!item.entries().empty() && item.entries().front().flavour == OX_Clipboard::FileFlavour)
        label = fileLabel(item);
    // An empty file name becomes no label at all, so that the next line can supply a default. An
    // icon without a label is left as it is.
    if (label && label->empty()) label.reset();
    if (!label && !preview.graphic) label = "Item";
    setDraggingImage(out, label ? &*label : nullptr, preview.graphic, preview.width, preview.height, at.x, at.y,
                     preview.fontSize);
    return out;
}

// Results follow the order of the clipboard's items. The pasteboard item is created as an
// argument, so its handle is already on the clipboard item when the initiator is asked for a
// preview.
std::vector<DraggingItem> createDraggingItems(OX_Clipboard::Clipboard& clipboard,
                                              const std::weak_ptr<platform::x11::PasteboardDataProvider>& provider,
                                              vec2 pointer) {
    std::vector<DraggingItem> out;
    for (OX_Clipboard::Item& item : clipboard.items())
        out.push_back(createDraggingItem(createPasteboardItem(item, provider), clipboard, item, pointer));
    return out;
}

DraggingImage renderDraggingImage(const DraggingItem& item) {
    DraggingImage image;
    // Rounded up so that a fractional edge is not cut off: a width of 86.2 gives 87 pixels.
    image.width = static_cast<int32_t>(std::ceil(item.frame.w));
    image.height = static_cast<int32_t>(std::ceil(item.frame.h));
    // An empty frame returns without pixels, before a surface is created.
    if (image.width <= 0 || image.height <= 0) return image;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_t* cr = cairo_create(surface);
    {
        OX_CairoContext context(nullptr, nullptr, nullptr);
        context.setCGContextRef(cr, static_cast<float>(image.height), 1.0f);
        context.setSurfaceSize(image.width, image.height);
        // Drawing uses coordinates local to the image; the frame's x and y play no part.
        if (item.icon) item.icon->drawScaled(&context, OX_Rect{0, 0, item.iconWidth, item.iconHeight}, 0.0f);
        if (!item.label.empty()) {
            const double x = item.iconWidth, w = item.labelWidth, h = item.textHeight, r = 4.0;
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.8);
            // A rounded box behind the label, clockwise from the top right corner. Each cairo_arc
            // joins itself to the previous one with a straight line, which forms the sides.
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + w - r, r, r, -M_PI / 2, 0);
            cairo_arc(cr, x + w - r, h - r, r, 0, M_PI / 2);
            cairo_arc(cr, x + r, h - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, x + r, r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            cairo_fill(cr);
            cairo_restore(cr);
            context.setFont(nullptr);
            context.setFontSize(item.fontSize);
            context.setColourRGBA(1.0f, 1.0f, 1.0f, 1.0f);
            context.drawText(item.label.c_str(), OX_Rect{item.iconWidth + 2.0f, 0.0f, item.labelWidth - 2.0f, item.textHeight},
                             0, 0);
        }
    }
    cairo_destroy(cr);
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surface);
    // The context writes framework order (R,G,B,A bytes, premultiplied) into
    // the surface; straight alpha out.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so the source is stepped by stride while the output is packed at
    // width * 4 bytes per row.
    const int stride = cairo_image_surface_get_stride(surface);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = data + y * stride + x * 4;
            uint8_t* o = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            const int a = p[3];
            // Undoes the premultiplication, with a / 2 added for rounding: colour 64 at alpha 128
            // gives (16320 + 64) / 128 = 128. Alpha 0 is handled apart to avoid dividing by zero,
            // and the cap at 255 covers a colour value above its alpha.
            for (int c = 0; c < 3; ++c) o[c] = a ? static_cast<uint8_t>(std::min(255, (p[c] * 255 + a / 2) / a)) : 0;
            o[3] = static_cast<uint8_t>(a);
        }
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace OX_X11::Clipboard

// Writes a promised file into the folder and returns its bare name, or an empty list if nothing
// was written. The loop does not stop at a match, so with several promised items the last one is
// used, and at most one name is returned.
std::vector<std::string> namesOfPromisedFilesDroppedAtDestination(OX_Clipboard::Clipboard& clipboard,
                                                                  const std::string& folder) {
    const OX_Clipboard::Item* chosen = nullptr;
    for (const OX_Clipboard::Item& item : clipboard.items())
        if (!item.entries().empty() && item.entries().front().flavour == OX_Clipboard::FileFlavour &&
            item.entries().front().promised)
            chosen = &item;
    if (!chosen) return {};
    std::optional<std::string> written = chosen->fulfilPromise(folder, std::nullopt);
    if (!written || written->empty()) return {};
    std::string name = boost::filesystem::path(*written).filename().string();
    // A path that ends in no real file name is reported as nothing delivered.
    if (name.empty() || name == "." || name == "/") return {};
    return {name};
}
