#pragma once
// What the container controls (pane, rack, stacked rack) share: numbered
// default names, drawing children inside the container's rectangle, the
// plain background (graphic, fill, border), the edit-mode caption and the
// rule for taking in a control by message.
//
// Threads: GUI thread.
#include "OX_View/OX_ViewControl.h"

namespace OX_ContainerKit {

// names[i] = format with i + 1 (one "%d").
void numberNames(OX_String32* names, int32_t count, const char* format);
// The control's drawTree inside its own rectangle, then its followers.
void drawClipped(OX_ViewControl* control, OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                 bool withSiblings);
// The graphic stretched over the rectangle, the background fill and a
// 0.8-wide border, each when given.
void drawBackground(OX_Context* context, const OX_Rect& rect, OX_Graphic* graphic, OX_Colour* background,
                    OX_Colour* border);
// "<name> - Layer <layer + 1>" faintly over the rectangle (edit mode).
void drawLayerCaption(OX_Context* context, const OX_Rect& rect, const char* name, int32_t layer);
// Whether `sender` may become a child of `container`: not the container,
// not one of its ancestors (the tree would become a loop) and not while
// the container lies inside a control selected in edit mode.
bool mayEmbed(OX_ViewControl* container, OX_ViewControl* sender);

}  // namespace OX_ContainerKit
