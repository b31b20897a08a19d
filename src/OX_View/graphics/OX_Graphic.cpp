/*
 * Implements the behaviour shared by drawable graphics, plus the parts of a file-backed bitmap and
 * of a filmstrip that do not depend on the platform. Script messages arrive in receive and lead to
 * writeGraphic, and setProperty takes the same property names back, partly through the descriptors
 * that point into the object. The use count set by acquire decides whether a bitmap is loaded and
 * whether bitmaps and filmstrips respond to the script message. Decoded pixels pass through
 * applyAdjustments, which sums colour adjustments up the parent chain. A filmstrip keeps its
 * frames as name-sorted children and turns a value or level into one frame or a blend of two
 * neighbours.
 */
#include "OX_View/graphics/OX_Graphic.h"

#include <cmath>
#include <cstring>

#include "OX_View/graphics/OX_PixelBlend.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "OrvexFrame/std/OX_StringUtils.h"

namespace {

// Names "Shape <n>"; every graphic construction takes the next number.
int32_t gGraphicCounter = 0;

// The negated test also catches NaN, which fails every comparison and so becomes 0.
float clampColourUnit(float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The range is tested before the cast
// because converting an out-of-range float or NaN to an integer is undefined.
uint8_t unitToByte(float v) {
    const float scaled = v * 255.0f + 0.5f;
    return !(scaled > 0.0f) ? 0 : (scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled));
}

}  // namespace

// ---- OX_Graphic -------------------------------------------------------------

OX_Graphic::OX_Graphic(OX_ViewMan* owner, int32_t setup) : OX_GuiObject(owner), setupIndex(setup) {
    messageMask |= kGraphicFlag;
    char text[32];
    std::snprintf(text, sizeof text, "Shape %d", gGraphicCounter++);
    // The qualified call runs the base version directly; a virtual call could not reach a subclass
    // override during construction anyway.
    OX_GuiObject::setName(text);
}

OX_Graphic::~OX_Graphic() = default;

int32_t OX_Graphic::getGraphicCounter() { return gGraphicCounter; }

intptr_t OX_Graphic::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // The script is written before the base class handles the message, so the graphic's own block
    // precedes whatever that handling does.
    if (message == kMsgWriteScript && isStateBitBClear()) writeGraphic(static_cast<FILE*>(data));
    if (message == kMsgEndWriteScript && isStateBitBClear()) endWriteGraphic(static_cast<FILE*>(data));
    return OX_GuiObject::receive(sender, message, argument, data);
}

void OX_Graphic::addChild(OX_Tree* node) {
    // Other methods cast children with static_cast and no check, so this refusal is what keeps
    // those casts valid.
    if (!node || !dynamic_cast<OX_Graphic*>(node)) {
        OX_STD::print(
            "TROUBLE in OX_Graphic::add! you can only add OX_Graphics as children of OX_Graphic.. right? call will be "
            "ignored");
        return;
    }
    OX_GuiObject::addChild(node);
}

int32_t OX_Graphic::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // The defaults are the values a graphic is made with, so an untouched
    // graphic writes no adjustment lines.
    struct Row {
        const char* name;
        int32_t index;
        float min, max, step;
    };
    static constexpr Row kRows[] = {{"Exposure", kExposure, 0, 360, 5},
                                    {"Offset", kOffset, 0, 20, 1},
                                    {"Gamma", kGamma, 0, 1, 0.01f},
                                    {"Hue", kHue, 0, 1, 0.01f},
                                    {"Saturation", kSaturation, 0, 4, 0.01f}};
    int32_t n = 0;
    // The caller's array needs room for one record per row, and an override that adds its own must
    // append after the returned count.
    for (const Row& r : kRows) {
        OX_PropertyDescriptor& d = out[n++];
        d = OX_PropertyDescriptor{};
        d.type = OX_PropertyDescriptor::kFloat;
        std::snprintf(d.name, sizeof d.name, "%s", r.name);
        // The descriptor points into this object, so setProperty writes straight into the
        // adjustment; the records must not outlive the graphic.
        d.value = &adjustments[r.index];
        d.min = r.min;
        d.max = r.max;
        d.defaultValue = 0.0f;
        d.step = r.step;
    }
    return n;
}

void OX_Graphic::acquire() {
    // fetch_add returns the count before the addition, so only the step from 0 to 1 goes on to the
    // children. A graphic taken three times has a count of 3 but has added just 1 to each child.
    if (useCount.fetch_add(1, std::memory_order_relaxed) != 0) return;
    for (OX_Tree* child = firstChild; child; child = child->getNext()) static_cast<OX_Graphic*>(child)->acquire();
}

OX_Graphic* OX_Graphic::findGraphic(const char* text, int32_t setup) {
    // Because siblings are followed too, calling this on the first graphic of a chain searches the
    // whole chain. A null text gives null.
    if (!text) return nullptr;
    // Siblings iterate; only the descent recurses.
    for (OX_Graphic* g = this; g; g = static_cast<OX_Graphic*>(g->next)) {
        // The setup index and first character reject most candidates cheaply before the bounded
        // string comparison.
        if (g->setupIndex == setup && g->name[0] == text[0] && std::strncmp(g->name, text, sizeof g->name) == 0)
            return g;
        if (g->firstChild) {
            if (OX_Graphic* hit = static_cast<OX_Graphic*>(g->firstChild)->findGraphic(text, setup)) return hit;
        }
    }
    return nullptr;
}

// The following siblings are walked here, each asked without siblings, so a
// long chain of graphics does not recurse once per graphic.
bool OX_Graphic::purgeCached(bool withSiblings) {
    bool any = firstChild ? static_cast<OX_Graphic*>(firstChild)->purgeCached(true) : false;
    // The call stands to the left of the || so that it runs for each sibling; with `any` first,
    // the first success would short-circuit the rest.
    if (withSiblings)
        for (OX_Tree* s = next; s; s = s->getNext()) any = static_cast<OX_Graphic*>(s)->purgeCached(false) || any;
    return any;
}

// Has the same shape as purgeCached. This base version holds no cache itself and just passes the
// request on and merges the answers, so a subclass that owns a cache has to override it and still
// call the base to reach the others.
bool OX_Graphic::releaseCached(bool withSiblings) {
    bool any = firstChild ? static_cast<OX_Graphic*>(firstChild)->releaseCached(true) : false;
    if (withSiblings)
        for (OX_Tree* s = next; s; s = s->getNext()) any = static_cast<OX_Graphic*>(s)->releaseCached(false) || any;
    return any;
}

// Recurses along the chain one sibling at a time, so an override has to call this version or the
// graphics after it never get the level.
void OX_Graphic::setLevel(float value) {
    if (next) static_cast<OX_Graphic*>(next)->setLevel(value);
}

void OX_Graphic::drawScaled(OX_Context* context, OX_Rect rect, float position) {
    draw(context, rect, 0, 0, position, 0.0f, 1.0f);
}

void OX_Graphic::writeGraphic(FILE* file) {
    if (!file) return;
    // The names and value forms here are what setProperty understands, so the two must change
    // together. Sizes are written with two decimals, so finer fractions are lost on the way
    // through a script.
    std::fprintf(file, "\n\nGRAPHIC name='%s' path='%d' type='%s'", name, getPathIndex(), getTypeName());
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='width' id='0' value='%.2f'", name,
                 static_cast<double>(getWidth()));
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='height' id='0' value='%.2f'", name,
                 static_cast<double>(getHeight()));
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='scalable' id='0' value='%s'", name,
                 isScalable() ? "yes" : "no");
    OX_View_Property::writeProperties(file, this, "GR_PROPERTY", "graphic", name, 0);
}

void OX_Graphic::endWriteGraphic(FILE*) {}

void OX_Graphic::setProperty(const char* propertyName, int32_t, const char* value) {
    if (!propertyName || !value) return;
    if (std::strcmp(propertyName, "width") == 0 || std::strcmp(propertyName, "height") == 0) {
        // Starts at 0 so that text which does not parse fails the test below and leaves the size
        // unchanged, as a zero or negative size does.
        float size = 0.0f;
        OX_STD::SScanf(value, "%f", &size);
        if (size > 0.0f) {
            // The name is already known to be one of the two, so its first letter is enough to
            // tell them apart.
            if (propertyName[0] == 'w')
                setWidth(size);
            else
                setHeight(size);
        }
    }
    if (std::strcmp(propertyName, "scalable") == 0) setScalable(std::strcmp(value, "yes") == 0);

    // The first descriptor of the name takes the value (a graphic may list a
    // name twice, its own after the base's).
    OX_PropertyDescriptor records[iView_PropertyInterface::kMaxDescriptors];
    // The records are rebuilt for each call because their value pointers refer to this object's
    // current fields.
    int32_t count = getPropertyDescriptors(records);
    if (count > iView_PropertyInterface::kMaxDescriptors) count = iView_PropertyInterface::kMaxDescriptors;
    for (int32_t i = 0; i < count; ++i) {
        const OX_PropertyDescriptor& d = records[i];
        if (std::strcmp(d.name, propertyName) != 0) continue;
        switch (d.type) {
            case OX_PropertyDescriptor::kFloat: OX_STD::SScanf(value, "%f", static_cast<float*>(d.value)); return;
            case OX_PropertyDescriptor::kString: {
                // For a string, max carries the size of the destination buffer. The bounds are
                // checked before the cast since a float outside the int range, or NaN, cannot be
                // converted; 2147483520 is the largest float below 2^31.
                const int32_t capacity = d.max >= 1.0f && d.max < 2147483520.0f ? static_cast<int32_t>(d.max) : 0;
                if (capacity <= 0) return;
                // Leaves one byte for the terminator: a capacity of 32 takes at most 31 characters
                // and cuts longer text.
                const size_t n = strnlen(value, static_cast<size_t>(capacity - 1));
                std::memcpy(d.value, value, n);
                static_cast<char*>(d.value)[n] = '\0';
                return;
            }
            case OX_PropertyDescriptor::kInteger: {
                int32_t* target = static_cast<int32_t*>(d.value);
                if (d.enumNames) {
                    int32_t v = findEnumIndex(d.enumNames, value);
                    // An index outside the descriptor's range falls back to the default, so the
                    // target always receives a value here, unlike the plain number case below.
                    if (static_cast<float>(v) < d.min || static_cast<float>(v) > d.max)
                        v = static_cast<int32_t>(d.defaultValue);
                    *target = v;
                } else {
                    OX_STD::SScanf(value, "%d", target);
                }
                return;
            }
            // Just the exact text "YES" counts as true; anything else, including "yes", stores 0.
            // The "scalable" property above compares with lower case instead.
            case OX_PropertyDescriptor::kBoolean:
                *static_cast<uint8_t*>(d.value) = std::strcmp(value, "YES") == 0 ? 1 : 0;
                return;
            default: break;
        }
    }
}

float OX_Graphic::getAdjustment(int32_t index) const {
    return index >= 0 && index < kAdjustmentCount ? adjustments[index] : 0.0f;
}

void OX_Graphic::setAdjustment(int32_t index, float value) {
    if (index >= 0 && index < kAdjustmentCount) adjustments[index] = value;
}

// The dynamic cast yields null for a missing parent or one that is not a graphic, and that null
// ends the loops that climb the chain.
OX_Graphic* OX_Graphic::getParentGraphic() { return dynamic_cast<OX_Graphic*>(parent); }

// Adds the graphic's own value to those of its parent graphics: an own exposure of 1 under a
// parent with 2 gives 3. Nothing is cached, so a changed parent counts from the next call.
float OX_Graphic::getEffectiveAdjustment(int32_t index) {
    if (index < 0 || index >= kAdjustmentCount) return 0.0f;
    float sum = 0.0f;
    for (OX_Graphic* g = this; g; g = g->getParentGraphic()) sum += g->adjustments[index];
    return sum;
}

bool OX_Graphic::logAdjustments() {
    for (OX_Graphic* g = this; g; g = g->getParentGraphic()) {
        bool any = false;
        for (int32_t i = 0; i < kAdjustmentCount; ++i) {
            // These sums already include the parents, so climbing further matters only when they
            // are all zero here, for instance when a child's -2 cancels its parent's 2.
            const float v = g->getEffectiveAdjustment(i);
            if (v != 0.0f) {
                OX_STD::print("%s Adjustment %d = %f", g->name, i, static_cast<double>(v));
                any = true;
            }
        }
        if (any) return true;
    }
    return false;
}

void OX_Graphic::announceChange() { send(kGraphicChangedMask, kMsgGraphicChanged, 0, this); }

// ---- OX_PngGraphic ----------------------------------------------------------

OX_PngGraphic::OX_PngGraphic(OX_ViewMan* owner, const char* file, int32_t setup) : OX_Graphic(owner, setup) {
    kind = kKindBitmap;
    setFileName(file);
}

void OX_PngGraphic::setFileName(const char* file) {
    std::snprintf(fileName, sizeof fileName, "%s", file ? file : "");
    const size_t length = std::strlen(fileName);
    char text[32] = {};
    if (length > 30) {
        // The base constructor has already advanced the counter, so the number is one above that
        // of the default name: the graphic first called "Shape 0" becomes "png 1".
        std::snprintf(text, sizeof text, "png %d", getGraphicCounter());
    } else {
        std::memcpy(text, fileName, length);
        // "knob.png" has 8 characters, so the cut at index 4 leaves "knob". Names of up to four
        // characters stay whole.
        if (length >= 5) text[length - 4] = '\0';  // without the extension
    }
    OX_GuiObject::setName(text);
}

intptr_t OX_PngGraphic::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgWriteScript && useCount.load(std::memory_order_relaxed) == 0) return 0;
    if (message == kMsgLoadBitmap && data) {
        int32_t* loaded = static_cast<int32_t*>(data);
        const bool used = useCount.load(std::memory_order_relaxed) > 0;
        if (used && !hasLoadFailed() && !hasBitmap() && *loaded < kLoadsPerBroadcast) {
            // Counted before the attempt, so a failed load also uses up one of the broadcast's
            // places. The counter belongs to the sender and is shared by the graphics that receive
            // its pointer.
            ++*loaded;
            // A bitmap that cannot be loaded is not counted again on every
            // later broadcast.
            if (!ensureLoaded()) loadFailed.store(true, std::memory_order_release);
        }
    }
    return OX_Graphic::receive(sender, message, argument, data);
}

void OX_PngGraphic::writeGraphic(FILE*) {}

OX_PngGraphic* OX_PngGraphic::findByFileName(const char* file) {
    if (!file) return nullptr;
    for (OX_Tree* t = this; t; t = t->getNext()) {
        // Siblings of other types give null here and are passed over.
        auto* g = dynamic_cast<OX_PngGraphic*>(t);
        if (g && std::strcmp(g->fileName, file) == 0) return g;
    }
    return nullptr;
}

void OX_PngGraphic::applyAdjustments(uint8_t* pixels, int32_t count, float gamma) {
    if (!pixels || count <= 0) return;
    // Worked out before the early return below, so the flag is right even when the colours stay as
    // they are.
    transparent = false;
    for (int32_t i = 0; i < count; ++i) {
        if (pixels[i * 4 + 3] != 255) {
            transparent = true;
            break;
        }
    }
    // With neutral gamma and no adjustments the pixels are left untouched, which also spares them
    // the rounding of the conversion to straight colour and back. The log is written only when
    // gamma is neutral, because of the short-circuit.
    if (std::fabs(gamma - 1.0f) <= 0.001f && !logAdjustments()) return;

    const OX_UnpremultiplyTable& un = OX_UnpremultiplyTable::instance();
    // The curve and the hue step need straight colour, since premultiplied values are darkened by
    // their alpha. Opaque images are the same in both forms and skip this.
    if (transparent) {
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* p = pixels + i * 4;
            for (int c = 0; c < 3; ++c) p[c] = un.lookup(p[3], p[c]);
        }
    }
    // Three units of exposure double the brightness: 3 gives 2^1 = 2, and -3 gives 0.5.
    const float m = std::pow(2.0f, getEffectiveAdjustment(kExposure) / 3.0f);
    const double o = getEffectiveAdjustment(kOffset);
    const float exponentBase = getEffectiveAdjustment(kGamma) + gamma;
    // The lower limit keeps the division finite when a negative adjustment cancels the gamma.
    const double p = 1.0 / static_cast<double>(exponentBase > 0.001f ? exponentBase : 0.001f);
    // A channel has just 256 possible values, so the power is computed once per value rather than
    // per pixel. With exposure 3, offset 0 and an exponent of 1, input 100 maps to 200 and 128 or
    // more saturates at 255.
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        const double e = std::pow((v * static_cast<double>(m) + o) / 255.0, p) * 255.0 + 0.5;
        table[v] = !(e > 0.0) ? 0 : (e >= 255.0 ? 255 : static_cast<uint8_t>(e));
    }
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* q = pixels + i * 4;
        for (int c = 0; c < 3; ++c) q[c] = table[q[c]];
    }

    const float hue = getEffectiveAdjustment(kHue);
    const float saturation = getEffectiveAdjustment(kSaturation);
    const float brightness = getEffectiveAdjustment(kBrightness);
    if (hue != 0.0f || saturation != 0.0f || brightness != 0.0f) {
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* q = pixels + i * 4;
            float h, s, mx;
            rgbToHsv(q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f, h, s, mx);
            float h2 = h + hue;
            if (h2 < 0.0f) h2 += 360.0f;
            // Saturation and brightness count in hundredths: 20 adds 0.2 to a channel that runs
            // from 0 to 1.
            const float s2 = clampColourUnit(s + 0.01f * saturation);
            const float v2 = clampColourUnit(mx + 0.01f * brightness);
            // Without saturation the result is grey whatever the hue, so the sector arithmetic is
            // skipped.
            if (s2 == 0.0f) {
                q[0] = q[1] = q[2] = unitToByte(v2);
                continue;
            }
            if (h2 > 360.0f) h2 -= 360.0f;
            // Turns exactly 360 into 0, and NaN as well, so the sector below stays within 0 to 5.
            if (!(h2 < 360.0f)) h2 = 0.0f;
            const float x = h2 / 60.0f;
            const int32_t sector = x >= 0.0f && x < 6.0f ? static_cast<int32_t>(x) : 0;
            // The position inside the 60 degree sector: hue 90 gives x = 1.5, sector 1 and f =
            // 0.5, so at full saturation and brightness pv is 0 while qv and tv are 0.5.
            const float f = x - static_cast<float>(sector);
            const float pv = clampColourUnit((1.0f - s2) * v2), qv = clampColourUnit((1.0f - s2 * f) * v2),
                        tv = clampColourUnit((1.0f - s2 * (1.0f - f)) * v2);
            float rgb[3];
            hsvSectorToRgb(sector, pv, qv, tv, v2, rgb);
            for (int c = 0; c < 3; ++c) q[c] = unitToByte(rgb[c]);
        }
    }
    // Goes back to premultiplied form with the alpha that was left unchanged throughout; a colour
    // of 200 at alpha 128 ends near 100.
    if (transparent) {
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* q = pixels + i * 4;
            for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(div255Rounded(q[c] * q[3]));
        }
    }
}

// ---- OX_MultiFrameGraphic ---------------------------------------------------

OX_MultiFrameGraphic::OX_MultiFrameGraphic(OX_ViewMan* owner, int32_t setup) : OX_Graphic(owner, setup) {}

OX_MultiFrameGraphic::~OX_MultiFrameGraphic() = default;

intptr_t OX_MultiFrameGraphic::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgWriteScript && useCount.load(std::memory_order_relaxed) == 0) return 0;
    return OX_Graphic::receive(sender, message, argument, data);
}

void OX_MultiFrameGraphic::addChild(OX_Tree* node) {
    auto* frame = dynamic_cast<OX_Graphic*>(node);
    // An empty strip has nothing to sort against, and a node that is no graphic goes to the base
    // to be refused. The count follows a change of firstChild, so a refused node does not count.
    if (!frame || !firstChild) {
        const OX_Tree* before = firstChild;
        OX_Graphic::addChild(node);  // refuses what is not a graphic
        if (firstChild != before) ++frameCount;
        return;
    }
    insertFrameSorted(frame);
}

void OX_MultiFrameGraphic::insertFrameSorted(OX_Graphic* frame) {
    if (!frame || frame == this) return;
    // This does not loop back endlessly: with no first child, addChild hands the frame to the base
    // class instead of returning here.
    if (!firstChild) {
        addChild(frame);
        return;
    }
    const char* newName = frame->getName();
    OX_Tree* current = firstChild;
    while (current->getNext() && std::strcmp(current->getName(), newName) < 0) current = current->getNext();
    // This path bypasses the base addChild, so the host is passed on here.
    if (host) frame->setHost(host);
    // The walk stops at the first name not below the new one, or at the last frame. Adding "b" to
    // "a", "c" stops at "c" and goes before it; adding "d" stops there too and goes after it. An
    // equal name also goes after.
    if (std::strcmp(current->getName(), newName) > 0)
        frame->moveBefore(current);
    else
        frame->moveAfter(current);
    ++frameCount;
}

void OX_MultiFrameGraphic::setName(const char* text) {
    OX_GuiObject::setName(text);
    const int32_t rot = OX_STD::findString("_rot", name);
    if (rot >= 0) {
        int32_t degrees = 0;
        OX_STD::SScanf(name + rot, "_rot%d", &degrees);
        // A missing or zero angle keeps the previous rotation.
        if (degrees != 0) rotation = static_cast<float>(degrees);
    }
    // The search starts at "_rot" when that is present, so "_LED" has to follow it, as in
    // "knob_rot300_LED". The flag is only ever set here, not cleared.
    if (OX_STD::findString("_LED", name + (rot >= 0 ? rot : 0)) >= 0) led = true;
}

void OX_MultiFrameGraphic::acquire() {
    OX_Graphic::acquire();
    if (auto* first = static_cast<OX_Graphic*>(firstChild)) {
        // Keeps the first frame's size as the answer of getWidth and getHeight for as long as no
        // frame has a loaded bitmap.
        width = first->getWidth();
        height = first->getHeight();
    }
}

OX_PngGraphic* OX_MultiFrameGraphic::firstLoadedBitmap() {
    // A strip whose first frame is not a bitmap reports its stored size, even if a later frame is
    // one.
    if (!dynamic_cast<OX_PngGraphic*>(firstChild)) return nullptr;
    for (OX_Tree* t = firstChild; t; t = t->getNext()) {
        auto* g = dynamic_cast<OX_PngGraphic*>(t);
        if (g && g->hasBitmap()) return g;
    }
    return nullptr;
}

float OX_MultiFrameGraphic::getWidth() {
    OX_PngGraphic* g = firstLoadedBitmap();
    return g ? g->getWidth() : width;
}

float OX_MultiFrameGraphic::getHeight() {
    OX_PngGraphic* g = firstLoadedBitmap();
    return g ? g->getHeight() : height;
}

void OX_MultiFrameGraphic::setLevel(float value) {
    if (led) {
        announceChange();
        level = value;
    }
    OX_Graphic::setLevel(value);
}

OX_Graphic* OX_MultiFrameGraphic::frameAt(int32_t k) {
    OX_Tree* t = firstChild;
    for (int32_t i = 0; t && i < k; ++i) t = t->getNext();
    return static_cast<OX_Graphic*>(t);
}

OX_Graphic* OX_MultiFrameGraphic::findFrame(const char* text) {
    if (!text) return nullptr;
    for (OX_Tree* t = firstChild; t; t = t->getNext())
        if (std::strcmp(t->getName(), text) == 0) return static_cast<OX_Graphic*>(t);
    return nullptr;
}

int32_t OX_MultiFrameGraphic::indexOfFrame(const char* text) {
    if (!text) return -1;
    int32_t i = 0;
    for (OX_Tree* t = firstChild; t; t = t->getNext(), ++i)
        if (std::strcmp(t->getName(), text) == 0) return i;
    return -1;
}

// An index past the end gives the last frame and a negative one the first, while frameAt returns
// null past the end. The result is null only for an empty strip.
OX_Graphic* OX_MultiFrameGraphic::getFrame(int32_t index) {
    if (!firstChild) return nullptr;
    OX_Tree* t = firstChild;
    for (int32_t i = 0; i < index && t->getNext(); ++i) t = t->getNext();
    return static_cast<OX_Graphic*>(t);
}

void OX_MultiFrameGraphic::getFrameName(int32_t index, char* out) {
    if (!out) return;
    OX_Graphic* frame = getFrame(index);
    OX_STD::Strcpy32(out, frame ? frame->getName() : "");
}

void OX_MultiFrameGraphic::draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float value, float,
                                float) {
    const int32_t n = frameCount > 1 ? frameCount : 1;
    // A position along the frames as a frame number (NaN as the first).
    const auto frameNumber = [n](float pos) {
        // The result is limited to n, one past the last frame, for which frameAt finds nothing;
        // NaN and negatives give 0.
        const float f = std::floor(pos);
        return !(f > 0.0f) ? 0 : (f >= static_cast<float>(n) ? n : static_cast<int32_t>(f));
    };
    // In level mode the stored level picks the frame and `value` serves as opacity. With 5 frames
    // and level 0.6 the position is 2.4: frame 2 is drawn at full value, then frame 3 over it at
    // 0.4 of that. At level 1 the last frame has no successor and stands alone.
    if (led) {
        const float pos = static_cast<float>(n - 1) * level;
        const int32_t k = frameNumber(pos);
        OX_Graphic* frame = frameAt(k);
        if (!frame) return;
        frame->draw(context, rect, 0, 0, 1.0f, 0.0f, value);
        if (auto* over = static_cast<OX_Graphic*>(frame->getNext()))
            over->draw(context, rect, 0, 0, 1.0f, 0.0f, (pos - static_cast<float>(k)) * value);
        return;
    }
    // The end values 0 and 1 land exactly on a frame, so they need no cross-fade and take the
    // plain path below.
    if (n >= 2 && value != 0.0f && value != 1.0f && rotation != 0.0f) {
        const float pos = static_cast<float>(n - 1) * value;
        const int32_t k = frameNumber(pos);
        const float f = pos - static_cast<float>(k);
        // The angle between neighbouring frames. With 5 frames, rotation 40 and value 0.6, the
        // step is -10 and f is 0.4: frame 2 is turned by -4 and frame 3 by 6, so that both line up
        // at the same in-between position while frame 3 fades in at 0.4.
        const float step = -rotation / static_cast<float>(n - 1);
        OX_Graphic* frame = frameAt(k);
        if (!frame) return;
        frame->draw(context, rect, 0, 0, value, f * step, 1.0f);
        if (auto* over = static_cast<OX_Graphic*>(frame->getNext()))
            over->draw(context, rect, 0, 0, value, (f - 1.0f) * step, f);
        return;
    }
    // Adding a half before truncation picks the nearest frame: 5 frames at 0.6 give 2.9, hence
    // frame 2. A value far enough above 1 yields n, and nothing is drawn.
    const float nearest = static_cast<float>(n - 1) * value + 0.5f;
    const int32_t k = !(nearest > 0.0f) ? 0 : (nearest >= static_cast<float>(n) ? n : static_cast<int32_t>(nearest));
    if (OX_Graphic* frame = frameAt(k)) frame->drawScaled(context, rect, value);
}
