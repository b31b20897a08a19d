// The whole-surface pixel filters of the base context.
#include "OX_View/graphics/OX_Context.h"

void OX_Context::fadeSurface(float) {}
void OX_Context::applyMask(OX_Context*, bool, float) {}
void OX_Context::takeAlphaFrom(OX_Context*) {}
void OX_Context::nullFilter() {}
void OX_Context::colourMagnitudeToGrey() {}
void OX_Context::redToAlpha() {}
void OX_Context::smoothExponential(float, float) {}
void OX_Context::smearRamped(float, float, float, float, float, float, float, float) {}
void OX_Context::smear(float, float, float, float) {}
void OX_Context::brightnessContrast(float, float) {}
void OX_Context::applyGamma(float) {}
void OX_Context::gaussianBlur(float) {}
void OX_Context::highPassRecursive(float) {}
void OX_Context::addNoise(float, float) {}
void OX_Context::addRandomNoise(float) {}
void OX_Context::colourize(float, float) {}
void OX_Context::shiftHsv(float, float, float) {}
