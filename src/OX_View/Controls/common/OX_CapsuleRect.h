#pragma once
// fillCapsuleRect: fills a rectangle in a colour, optionally as a capsule
// (round ends along its length), as scroll thumbs and rack scroll bars are
// drawn. A capsule stops 4 units before the rectangle's far end.
//
// Threads: whichever thread owns the context.
#include "OrvexFrame/files/OX_Geometry.h"

class OX_Context;
class OX_Colour;

void fillCapsuleRect(OX_Context* context, OX_Colour* colour, const OX_Rect& rect, bool rounded, bool horizontal);
