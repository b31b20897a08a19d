/*
 * Runs a caller's adjustment on each listed parameter the engine can find, logs and counts the
 * others, and turns a lookup number into a one-character mark.
 */
#include "product/Velorin_ParameterAdjustments.h"

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/std/OX_STD.h"

namespace Velorin_ParameterAdjustments {

int32_t apply(OX_AudioMan* engine, const NamedParameter* list, int32_t count, Adjust adjust, void* context) {
    // Without an engine, a list or a callback every entry counts as missing; a negative count
    // answers 0.
    if (!engine || !list || !adjust) return count > 0 ? count : 0;
    int32_t missing = 0;
    for (int32_t i = 0; i < count; ++i) {
        const NamedParameter& p = list[i];
        ParamInfo* info = (p.module && p.parameter) ? engine->findParameter(p.module, p.parameter) : nullptr;
        if (!info) {
            ++missing;
            if (p.missingText)
                OX_STD::print("%s", p.missingText);
            else
                OX_STD::print("Couldn't find %s:%s", p.module ? p.module : "", p.parameter ? p.parameter : "");
            continue;
        }
        adjust(info, i, context);
    }
    return missing;
}

char lookupMark(int32_t n) {
    if (n < 0) return '?';
    // 0 gives '1', 8 gives '9', 9 gives 'a' and 34 gives 'z'.
    if (n < 9) return static_cast<char>('1' + n);
    if (n < 9 + 26) return static_cast<char>('a' + (n - 9));
    return '?';
}

}  // namespace Velorin_ParameterAdjustments
