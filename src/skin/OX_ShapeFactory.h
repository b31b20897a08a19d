#pragma once
// Makes the GUI-script reader build the skin's graphics from their GRAPHIC
// lines: every shape type (OX_Shape::createFromType), graphic stacks ("stack")
// and their filter stages ("blur", "hsv"). Call once before a script that may
// hold them is read; calling again changes nothing.
//
// Threads: before any editor reads a script (the type table is not locked).
#include "OX_View/graphics/OX_Shape.h"

void registerSkinGraphicTypes();
