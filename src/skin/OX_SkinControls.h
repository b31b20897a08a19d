#pragma once
// Gives the control types of the skin edit mode whose classes live in this
// library (they build shapes, stacks and SVG graphics) their classes in the
// view manager's type table. Call once before a script that may hold them is
// read; calling again changes nothing.
//
// Threads: before any editor reads a script (the type table is not locked).
void registerSkinControlClasses();
