/*
 * Gives a pane's child its compositing settings and, on request, a private drawing buffer. The
 * surface measures itself by its parent's rectangle, so the buffer, its origin and the background
 * graphic follow the parent. addOffScreenContext makes the buffer, boundsChanged keeps it fitted
 * afterwards, and the destructor frees it.
 */
#include "OX_View/Controls/containers/OX_View_Surface.h"

#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_SharedTables.h"

namespace {

const OX_String32 kSurfaceGraphics[] = {"SurfaceBackground"};
// The position of a name is the stored compositing value, so the order must follow the enum
// Compositing.
const OX_String32 kCompositingNames[] = {"switch blendmode", "offscreen buffer", "live drawing", ""};

}  // namespace

OX_View_Surface::OX_View_Surface(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("Surface");
    factory = &OX_View_Surface::create;
    initControl(kClassSurface, 0, nullptr, 0, nullptr, 0, nullptr, 1, kSurfaceGraphics, false);
}

OX_View_Surface::~OX_View_Surface() {
    delete offscreen;
    offscreen = nullptr;
}

OX_ViewControl* OX_View_Surface::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Surface(owner, rect);
}

int32_t OX_View_Surface::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    out[0] = intRow("BlendMode", &blendMode, blendModeNames, 0, 12, 0, 1);
    out[1] = intRow("compositing", &compositing, kCompositingNames, 0, 2, 0, 1);
    out[2] = boolRow("keepOffscreenCached", &keepOffscreenCached, true);
    return 3;
}

OX_Rect* OX_View_Surface::getBounds() {
    if (OX_ViewControl* p = getParentControl()) return p->getRect();
    return &bounds;
}

void OX_View_Surface::draw(OX_Context* context) {
    OX_Graphic* graphic = numGraphics > 0 ? graphics[0] : nullptr;
    if (context && graphic) graphic->drawScaled(context, *getBounds(), 1.0f);
}

void OX_View_Surface::addOffScreenContext() {
    OX_ViewControl* p = getParentControl();
    if (!p) {
        OX_STD::print("OX_View_Surface::addOffScreenContext() with parent NULL");
        return;
    }
    if (!viewMan) return;
    // The surface owns one buffer at a time, so a repeated call frees the old one before the
    // pointer is replaced.
    delete offscreen;
    offscreen = viewMan->createContext(*p->getRect());
    // A new buffer holds none of the earlier image, so the cached mark must go with the old one.
    cached = false;
    // The negated corner maps the parent's corner to the buffer's start: with the parent at (40,
    // 25) the origin is (-40, -25).
    if (offscreen) offscreen->setOrigin(-p->getRect()->x, -p->getRect()->y);
}

void OX_View_Surface::boundsChanged() {
    OX_ViewControl* p = getParentControl();
    if (!offscreen || !p) return;
    const OX_Rect& r = *p->getRect();
    const float s = offscreen->getScale();
    const int32_t w = OX_Context::surfaceSide(r.w, s), h = OX_Context::surfaceSide(r.h, s);
    // Compared in pixels after scaling, so a parent that only moves keeps its surface and just
    // gets a new origin.
    if (offscreen->getWidth() != w || offscreen->getHeight() != h) offscreen->setSurfaceSize(w, h);
    offscreen->setOrigin(-r.x, -r.y);
}

bool OX_View_Surface::noteMissingBuffer() {
    if (missingBufferLogged) return false;
    missingBufferLogged = true;
    OX_STD::print("%s has no offscreen buffer; drawn as \"switch blendmode\"", name);
    return true;
}
