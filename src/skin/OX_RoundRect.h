#pragma once
// The rectangle shapes live beside the shape base in the view library (the
// colour editor's palette draws its cells with the swatch); this name stays
// for the skin's users.
#include "OX_View/graphics/OX_RoundRect.h"
