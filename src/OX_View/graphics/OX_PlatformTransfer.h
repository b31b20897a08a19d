#pragma once
// How the pixels of a software context reach a platform context that keeps
// no pixel buffer of its own (the editor window's): the platform layer
// registers one drawer, which OX_Context::drawContext calls for such a
// destination. Without a drawer those transfers draw nothing. Controls'
// offscreen images (a scope's trace, a cover) reach the window this way.
//
// Threads: the drawer is set before editors draw (setting it again with the
// same function is harmless); it is called on the drawing thread.
#include <cstdint>

class OX_Context;
struct OX_Rect;

namespace OX_PlatformTransfer {

using Drawer = void (*)(OX_Context* destination, OX_Context* source, const OX_Rect& rect, int32_t blendMode);

void setDrawer(Drawer drawer);
Drawer drawer();

}  // namespace OX_PlatformTransfer
