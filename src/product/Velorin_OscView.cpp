/*
 * Answers parameter, signal and address queries for a module by asking its owner afresh each time,
 * so a null owner gives zero or null; only the selector ranges are fixed when buildInfos runs.
 */
#include "product/Velorin_OscView.h"

#include <algorithm>
#include <cstring>

Velorin_OscView::Velorin_OscView(OX_EngineServices* engine, const char* name, OX_AudioObject* owner, int32_t index)
    : OX_AudioObject(engine, name), owner(owner), index(index) {
    std::memset(label, 0, sizeof label);
}

const ParamInfo* Velorin_OscView::getParameterInfo(int32_t i) {
    return i >= 0 && i < int32_t(infos.size()) ? &infos[size_t(i)] : nullptr;
}

void Velorin_OscView::buildInfos(const ParamInfo* table, int32_t count, const int32_t* selectors,
                                 int32_t selectorCount) {
    // Refilling the vector can invalidate pointers getParameterInfo already gave out, so call this
    // before handing out any.
    infos.assign(table, table + count);
    // 75 signals give 74; no owner gives 0, not -1.
    const float maximum = float(std::max(sourceCount() - 1, 0));
    for (int32_t s = 0; s < selectorCount; ++s) {
        const int32_t k = selectors[s];
        if (k < 0 || k >= count) continue;
        infos[size_t(k)].ParamID = k;
        infos[size_t(k)].maxValue = maximum;
    }
}

int32_t Velorin_OscView::sourceCount() { return owner ? owner->getSharedParameterCount() : 0; }

int32_t Velorin_OscView::sourceNames(const OX_String32** names) {
    const OX_String32* list = owner ? owner->getSharedParameterTable() : nullptr;
    // On this path *names stays unwritten, so callers must check for 0 first.
    if (!list || !names) return 0;
    *names = list;
    return sourceCount();
}

uint8_t* Velorin_OscView::ownerBlock() const {
    return owner ? static_cast<uint8_t*>(owner->getInstanceState()) : nullptr;
}

void* Velorin_OscView::elementAt(size_t offset, int32_t element) const {
    uint8_t* block = ownerBlock();
    // Four elements per array: offset 100, element 2 gives block + 108. The offset itself is the
    // caller's responsibility.
    if (!block || element < 0 || element > 3) return nullptr;
    return block + offset + 4 * size_t(element);
}
