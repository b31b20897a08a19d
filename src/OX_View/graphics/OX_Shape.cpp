/*
 * Implements what the vector shapes have in common: colour slots, parameters, script lines,
 * drawing logs and the handling of transparency. The base parameter operations work on descriptors
 * that cacheFor fetches from the shape, and an edit writes through the descriptor's pointer
 * straight into the shape's field. One cache serves the whole process, so asking about another
 * shape replaces its records. Colours are saved by name and looked up again in the view manager on
 * reading. Shapes with parameter operations of their own report through reportOwnParameter
 * instead.
 */
#include "OX_View/graphics/OX_Shape.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_Scan.h"

namespace {

// The descriptors of the shape last asked through the base parameter
// operations.
struct ParameterCache {
    const OX_Shape* shape = nullptr;
    int32_t count = 0;
    OX_PropertyDescriptor records[iView_PropertyInterface::kMaxDescriptors];
};
ParameterCache gCache;

// Refills only when a different shape asks, so a shape whose descriptors change while it is cached
// keeps getting the old records. The limits on count protect later reads only;
// getPropertyDescriptors itself must not write more than kMaxDescriptors records.
ParameterCache& cacheFor(OX_Shape* shape) {
    if (gCache.shape != shape) {
        gCache.shape = shape;
        gCache.count = shape->getPropertyDescriptors(gCache.records);
        if (gCache.count < 0) gCache.count = 0;
        if (gCache.count > iView_PropertyInterface::kMaxDescriptors)
            gCache.count = iView_PropertyInterface::kMaxDescriptors;
    }
    return gCache;
}

}  // namespace

OX_Shape::OX_Shape(OX_ViewMan* vm, int32_t scriptIndex) : OX_Graphic(vm, scriptIndex) {
    messageMask |= kShapeFlag;
    kind = kKindShape;
}

OX_Shape::~OX_Shape() {
    // A later shape at the same address must not be served from the cache.
    if (gCache.shape == this) gCache.shape = nullptr;
}

intptr_t OX_Shape::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgColourChanged && data) {
        const int32_t used = colourCount();
        // Compares addresses without looking into data, and stops at the first match so that a
        // colour held in several slots causes one announcement.
        for (int32_t i = 0; i < used && i < kColourSlots; ++i) {
            if (colours[i] && static_cast<void*>(colours[i]) == data) {
                announceChange();
                break;
            }
        }
    }
    return OX_Graphic::receive(sender, message, argument, data);
}

// A colour is stored by its name, with the slot as id, which is what setProperty needs to find it
// again.
void OX_Shape::writeGraphic(FILE* file) {
    if (!file) return;
    OX_Graphic::writeGraphic(file);
    const int32_t used = colourCount();
    for (int32_t i = 0; i < used && i < kColourSlots; ++i) {
        if (colours[i])
            std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='colour' id='%d' value='%s'", name, i,
                         colours[i]->getName());
    }
}

void OX_Shape::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_Graphic::setProperty(propertyName, id, value);
    if (!propertyName || std::strcmp(propertyName, "colour") != 0) return;
    if (id < 0 || id >= colourCount() || id >= kColourSlots) return;
    // A missing view manager or value empties the slot instead of keeping its former colour.
    colours[id] = viewMan && value ? viewMan->findColour(value) : nullptr;
}

// Passes position on as the shape's value and no colour overrides, so the shape's own slots apply;
// rotation and the two integers have no effect here.
void OX_Shape::draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float position, float, float alpha) {
    drawShape(context, rect, nullptr, nullptr, position, 0.0f, alpha);
}

OX_Colour* OX_Shape::getColour(int32_t index) { return index >= 0 && index < kColourSlots ? colours[index] : nullptr; }

void OX_Shape::setColour(int32_t index, OX_Colour* colour) {
    if (index >= 0 && index < kColourSlots) colours[index] = colour;
}

bool OX_Shape::hasOwnColour(int32_t) { return false; }

void OX_Shape::colourName(int32_t index, char* buffer, int32_t size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "Colour %d", index);
}

int32_t OX_Shape::parameterCount() { return cacheFor(this).count; }

const OX_PropertyDescriptor* OX_Shape::cachedDescriptors(OX_Shape* shape, int32_t* count) {
    if (!shape) {
        if (count) *count = 0;
        return nullptr;
    }
    ParameterCache& c = cacheFor(shape);
    if (count) *count = c.count;
    return c.records;
}

// A name from the cache is valid only until another shape refills it, so copy it if it has to last
// longer.
const char* OX_Shape::parameterName(int32_t index) {
    ParameterCache& c = cacheFor(this);
    return index >= 0 && index < c.count ? c.records[index].name : "none";
}

// Steps a float or integer parameter, limits it to the descriptor's range and shows it in status
// record 0. Other descriptor types are left alone and show nothing.
void OX_Shape::editParameter(int32_t index, float delta) {
    ParameterCache& c = cacheFor(this);
    if (index < 0 || index >= c.count) return;
    const OX_PropertyDescriptor& d = c.records[index];
    char text[64];
    if (d.type == OX_PropertyDescriptor::kFloat) {
        float& v = *static_cast<float*>(d.value);
        v = v + delta * d.step;
        if (v > d.max) v = d.max;
        if (v < d.min) v = d.min;
        std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
    } else if (d.type == OX_PropertyDescriptor::kInteger) {
        int32_t& v = *static_cast<int32_t*>(d.value);
        // Integers move by whole steps and the result is cut towards zero: with step 1, a value of
        // 10 stays 10 for a delta of 0.5 but becomes 9 for -0.5.
        const float step = std::trunc(d.step);
        const float moved = std::trunc(static_cast<float>(v) + step * delta);
        // Converting a float outside the integer range is undefined, so a non-finite or huge
        // result keeps the old value.
        int32_t next = std::isfinite(moved) && std::fabs(moved) < 2.0e9f ? static_cast<int32_t>(moved) : v;
        if (static_cast<float>(next) > d.max) next = static_cast<int32_t>(d.max);
        if (static_cast<float>(next) < d.min) next = static_cast<int32_t>(d.min);
        v = next;
        std::snprintf(text, sizeof text, "%d", v);
    } else {
        return;
    }
    if (!viewMan) return;
    if (OX_ViewStatusInfo* status = viewMan->getStatusInfo(0)) {
        status->owner = nullptr;
        status->setLabel(d.name);
        status->setText(text);
        viewMan->setStatusInfoState(0, 1);
    }
}

// Goes through the virtual count and name, so it also finds the parameters of shapes that override
// them.
int32_t OX_Shape::findParameter(const char* text) {
    if (!text) return -1;
    const int32_t n = parameterCount();
    for (int32_t i = 0; i < n; ++i)
        if (std::strcmp(parameterName(i), text) == 0) return i;
    return -1;
}

int32_t OX_Shape::getOutline(vec2*, const OX_Rect&, int32_t, float, float) { return 0; }

float OX_Shape::scriptFloat(const char* value) {
    // Stays 0 when the scan matches nothing; the test below turns infinity and NaN into 0 as well.
    float v = 0.0f;
    if (value) OX_STD::SScanf(value, "%f", &v);
    return std::isfinite(v) ? v : 0.0f;
}

void OX_Shape::describeFloat(OX_PropertyDescriptor& d, const char* text, float* value, float min, float max,
                             float defaultValue, float step) {
    // Cache records are reused from shape to shape, so the record is reset first to leave nothing
    // of its former content.
    d = OX_PropertyDescriptor{};
    d.type = OX_PropertyDescriptor::kFloat;
    std::snprintf(d.name, sizeof d.name, "%s", text);
    d.value = value;
    d.min = min;
    d.max = max;
    d.defaultValue = defaultValue;
    d.step = step;
}

namespace {
bool gDrawLogging = false;
}

void OX_Shape::setDrawLogging(bool on) { gDrawLogging = on; }

bool OX_Shape::isDrawLogging() { return gDrawLogging; }

void OX_Shape::drawLog(const char* format, ...) {
    // Leaves before any argument is collected, which keeps calls in drawing code cheap while
    // logging is off.
    if (!gDrawLogging || OX_STD::logMuted) return;
    OX_STD::ArgList list;
    va_list ap;
    va_start(ap, format);
    OX_STD::collectArgs(list, format, &ap, false);
    va_end(ap);
    OX_STD::logv(format, list);
}

void OX_Shape::drawLogRect(const char* label, const OX_Rect& rect) {
    if (gDrawLogging) rect.print(label);
}

// With a null parameter the record keeps its previous text. The announcement does not depend on a
// view manager.
void OX_Shape::reportOwnParameter(const char* parameter, float value) {
    if (viewMan) {
        if (OX_ViewStatusInfo* status = viewMan->getStatusInfo(1)) {
            status->owner = this;
            status->setLabel("RRParam");
            if (parameter) {
                char text[64];
                std::snprintf(text, sizeof text, "%s: %.2f", parameter, static_cast<double>(value));
                status->setText(text);
            }
        }
        viewMan->setStatusInfoState(1, 0);
    }
    announceChange();
}

OX_Shape::Paints::Paints(OX_Context* c, float a) : context(c), alpha(a) {}

// Below full alpha the context may last have been given one of the copies deleted here, hence the
// reset of its colour.
OX_Shape::Paints::~Paints() {
    for (int32_t i = 0; i < copyCount; ++i) delete copies[i];
    if (alpha > 0.0f && alpha < 1.0f && context) context->setColour(nullptr);
}

// Copies belong to this object, so the result must not be kept beyond it. There is room for eight;
// at alpha 1, or once eight are made, the colour comes back as it is, unscaled.
OX_Colour* OX_Shape::Paints::use(OX_Colour* colour) {
    if (!colour || alpha >= 1.0f || copyCount == 8) return colour;
    auto* copy = new OX_Colour(*colour, nullptr);
    copy->setDetached(false);  // a copied gradient still paints as one
    copy->scaleAlpha(alpha);
    copies[copyCount++] = copy;
    return copy;
}
