#pragma once
// Kinds, flag bits and the relaxed field accesses the parameter core's
// table code and its value and ramp code share. Internal to the params area.
#include <atomic>
#include <cstdint>

#include "OrvexFrame/object/OX_Types.h"

namespace OX_ParaManCommon {

// Parameter kinds and kind words.
constexpr int32_t kKindText = ParamInfo::kKindText;
constexpr int32_t kKindLevels = ParamInfo::kKindLevels;

// The flag bits are ParamInfo's (OrvexFrame/object/OX_Types.h).

// Source flags of the modulation source list.
constexpr int32_t kSourceAlwaysUsed = 0x1;
constexpr int32_t kSourceSetTwo = 0x2;
constexpr int32_t kSourcePreferred = 0x100000;
constexpr int32_t kSourceFiltered = 0x400000;
constexpr int32_t kSourceDefault = 0x800000;
constexpr int32_t kMaxSetTwoSources = 128;
constexpr int32_t kCategories = 16;  // 1..15; 0 is none
constexpr int32_t kCategoryFlagTwo = 14;

constexpr uint32_t kOneExponent = 0x3F800000u;  // the bits of 1.0f
constexpr uint32_t kMantissa = 0x007FFFFFu;

// Relaxed single-field accesses: a value set on one thread and read by the
// audio thread is never seen half-written.
template <typename T>
T loadRelaxed(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <typename T>
void storeRelaxed(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

inline bool isNaN(float x) { return x != x; }

inline int32_t baseKind(const ParamInfo& info) { return info.baseKind(); }

}  // namespace OX_ParaManCommon
