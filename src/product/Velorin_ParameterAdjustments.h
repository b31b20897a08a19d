#pragma once
// The adjustments the product engine makes to named parameters of the
// modules it has built (ranges of fixed source selectors, long names) before
// any patch loads. Each adjustment finds its parameter by module short id and
// parameter short name. A lookup that finds nothing logs its own text and the
// following adjustments still run: one missing module must not silently leave
// every later selector with its unadjusted range.
#include <cstdint>

class OX_AudioMan;
struct ParamInfo;

namespace Velorin_ParameterAdjustments {

struct NamedParameter {
    const char* module;       // short id, "LFO1"
    const char* parameter;    // short name, "DMS1"
    const char* missingText;  // logged when absent; null: "Couldn't find <module>:<parameter>"
};

using Adjust = void (*)(ParamInfo* info, int32_t position, void* context);

// Runs `adjust` on each parameter of `list` that exists, in list order, with
// its position in the list. Answers how many were not found. [main thread]
int32_t apply(OX_AudioMan* engine, const NamedParameter* list, int32_t count, Adjust adjust, void* context);

// The mark that numbers the n-th map-source lookup in its missing text:
// '1'..'9', then 'a', 'b', ...
char lookupMark(int32_t n);

}  // namespace Velorin_ParameterAdjustments
