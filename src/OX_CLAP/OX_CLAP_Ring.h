#pragma once
// The CLAP adapter's rings between threads: the framework's bounded
// multi-producer, single-consumer ring.
#include <cstdint>

#include "OrvexFrame/std/OX_MpscRing.h"

template <typename T, uint32_t N>
using OX_CLAP_Ring = OX_MpscRing<T, N>;
