// Drawing one context's surface into another.
#include "OX_View/graphics/OX_Context.h"

void OX_Context::drawContext(OX_Context*, const OX_Rect&, int32_t) {}
void OX_Context::blit(OX_Context*, const OX_Rect&, int32_t) {}
