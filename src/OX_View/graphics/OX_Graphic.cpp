#include "OX_View/graphics/OX_Graphic.h"

#include <cstring>

#include "OrvexFrame/std/OX_Scan.h"

namespace {
// Names "Shape <n>"; every graphic construction takes the next number.
int32_t gGraphicCounter = 0;
}  // namespace

OX_Graphic::OX_Graphic(OX_ViewMan* owner, int32_t setup) : OX_GuiObject(owner), setupIndex(setup) {
    messageMask |= kGraphicFlag;
    char text[32];
    std::snprintf(text, sizeof text, "Shape %d", gGraphicCounter++);
    setName(text);
}

OX_Graphic::~OX_Graphic() = default;

int32_t OX_Graphic::getGraphicCounter() { return gGraphicCounter; }

void OX_Graphic::addChild(OX_Tree* node) {
    if (!node || !dynamic_cast<OX_Graphic*>(node)) {
        OX_STD::print(
            "TROUBLE in OX_Graphic::add! you can only add OX_Graphics as children of OX_Graphic.. right? call will be "
            "ignored");
        return;
    }
    OX_GuiObject::addChild(node);
}

void OX_Graphic::acquire() {
    if (useCount++ != 0) return;
    for (OX_Tree* child = firstChild; child; child = child->getNext()) static_cast<OX_Graphic*>(child)->acquire();
}

OX_Graphic* OX_Graphic::findGraphic(const char* text, int32_t setup) {
    if (!text) return nullptr;
    // Siblings iterate; only the descent recurses.
    for (OX_Graphic* g = this; g; g = static_cast<OX_Graphic*>(g->next)) {
        if (g->setupIndex == setup && std::strncmp(g->name, text, sizeof g->name) == 0) return g;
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
    if (withSiblings)
        for (OX_Tree* s = next; s; s = s->getNext()) any = static_cast<OX_Graphic*>(s)->purgeCached(false) || any;
    return any;
}

bool OX_Graphic::releaseCached(bool withSiblings) {
    bool any = firstChild ? static_cast<OX_Graphic*>(firstChild)->releaseCached(true) : false;
    if (withSiblings)
        for (OX_Tree* s = next; s; s = s->getNext()) any = static_cast<OX_Graphic*>(s)->releaseCached(false) || any;
    return any;
}

void OX_Graphic::setLevel(float level) {
    if (next) static_cast<OX_Graphic*>(next)->setLevel(level);
}

void OX_Graphic::drawScaled(OX_Context* context, OX_Rect rect, float position) {
    draw(context, rect, 0, 0, position, 0.0f, 1.0f);
}

void OX_Graphic::setProperty(const char* propertyName, int32_t, const char* value) {
    if (!propertyName || !value) return;
    float number = 0.0f;
    if (std::strcmp(propertyName, "width") == 0 && OX_STD::SScanf(value, "%f", &number) == 1 && number > 0)
        setWidth(number);
    if (std::strcmp(propertyName, "height") == 0 && OX_STD::SScanf(value, "%f", &number) == 1 && number > 0)
        setHeight(number);
    if (std::strcmp(propertyName, "scalable") == 0) setScalable(std::strcmp(value, "yes") == 0);
    OX_View_Property::Property_string(this, propertyName, value);
}
