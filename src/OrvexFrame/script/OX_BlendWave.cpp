/*
 * Combines two sample arrays in place, choosing the mode once outside the loops so that each loop
 * stays a plain pass over the samples. Every result depends only on the two samples at its own
 * index.
 */
#include "OrvexFrame/script/OX_BlendWave.h"

#include <cmath>

void blendWave(float* d, const float* s, int32_t count, uint32_t mode) {
    if (count <= 0 || !d || !s) return;
    switch (mode) {
        case OX_Blend::kAdd:
            for (int32_t i = 0; i < count; ++i) d[i] = s[i] + d[i];
            break;
        case OX_Blend::kSub:
            for (int32_t i = 0; i < count; ++i) d[i] = d[i] - s[i];
            break;
        case OX_Blend::kMultiply:
            for (int32_t i = 0; i < count; ++i) d[i] = s[i] * d[i];
            break;
        case OX_Blend::kMultiplyAbs:
            for (int32_t i = 0; i < count; ++i) d[i] = std::fabs(s[i]) * d[i];
            break;
        case OX_Blend::kDivide:
            for (int32_t i = 0; i < count; ++i) {
                const float r = 1.0f - std::fabs(s[i]);
                d[i] = 1.0f - r * r;
            }
            break;
        case OX_Blend::kDivideAbs:
            for (int32_t i = 0; i < count; ++i) {
                // With both magnitudes at 0.5 this gives 1 - 0.5 * 0.5 = 0.75; a d of -0.5 turns
                // it into -0.75.
                const float v = 1.0f - (1.0f - std::fabs(d[i])) * (1.0f - std::fabs(s[i]));
                d[i] = d[i] < 0.0f ? -v : v;
            }
            break;
        case OX_Blend::kMin:
            // Magnitudes decide but the signed sample is stored: -0.2 against 0.5 keeps -0.2.
            for (int32_t i = 0; i < count; ++i) d[i] = std::fabs(d[i]) < std::fabs(s[i]) ? d[i] : s[i];
            break;
        case OX_Blend::kMax:
            for (int32_t i = 0; i < count; ++i) d[i] = std::fabs(s[i]) < std::fabs(d[i]) ? d[i] : s[i];
            break;
        default:
            for (int32_t i = 0; i < count; ++i) d[i] = s[i];
            break;
    }
}
