/*
 * Pins the byte layout of ParamInfo at compile time and implements its checked copy and short-name
 * matching, along with the converter-kind lookups and thread naming. Name matching and thread
 * naming both measure text with boundedLength, so neither reads beyond its limit.
 */
#include "OrvexFrame/object/OX_Types.h"

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "OrvexFrame/std/OX_STD.h"

// The layout is shared byte for byte with the adapters and the editor.
static_assert(std::is_trivially_copyable_v<ParamInfo>);
static_assert(std::is_standard_layout_v<ParamInfo>);
static_assert(sizeof(ParamInfo) == 264);
static_assert(offsetof(ParamInfo, shortName) == 4);
static_assert(offsetof(ParamInfo, longName) == 36);
static_assert(offsetof(ParamInfo, partnerName) == 96);
static_assert(offsetof(ParamInfo, unitKind) == 104);
static_assert(offsetof(ParamInfo, altUnitKinds) == 108);
static_assert(offsetof(ParamInfo, altUnitCount) == 140);
static_assert(offsetof(ParamInfo, unitText) == 144);
static_assert(offsetof(ParamInfo, kind) == 176);
static_assert(offsetof(ParamInfo, minValue) == 180);
static_assert(offsetof(ParamInfo, curvation) == 192);
static_assert(offsetof(ParamInfo, flags) == 196);
static_assert(offsetof(ParamInfo, moduleId) == 200);
static_assert(offsetof(ParamInfo, automationIndex) == 208);
static_assert(offsetof(ParamInfo, flags2) == 216);
static_assert(offsetof(ParamInfo, sourceMask) == 220);
static_assert(offsetof(ParamInfo, sourceMaskSet) == 236);
static_assert(offsetof(ParamInfo, aliasList) == 237);
// The two reserved bytes at 238 fill the gap up to this 4-byte field; reserved1 at 244 does the
// same for the 8-byte spare1.
static_assert(offsetof(ParamInfo, spare0) == 240);
static_assert(offsetof(ParamInfo, spare1) == 248);
static_assert(offsetof(ParamInfo, spare2) == 256);

namespace {

// Returns `limit` itself when no zero lies within the first `limit` bytes.
size_t boundedLength(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

}  // namespace

const char* getConverterKindName(int32_t converterKind) {
    if (converterKind < 0 || converterKind >= kConverterKindCount) return "";
    return kConverterKindTable[converterKind].name;
}

// The empty name is refused first because it would match kind 8. "Generic" also gives 0, so only
// the return value tells it from a failure.
bool converterKindFromName(const char* name, int32_t* kind) {
    if (kind) *kind = 0;
    if (!name || !*name) return false;
    for (int32_t k = 0; k < kConverterKindCount; ++k) {
        if (std::strcmp(kConverterKindTable[k].name, name) == 0) {
            if (kind) *kind = k;
            return true;
        }
    }
    return false;
}

void ParamInfo::logOverlongName(bool shortName) {
    if (shortName)
        OX_STD::print("Error! short name is too long!");
    else
        OX_STD::print("Error! long name is too long!");
}

ParamInfo& ParamInfo::copyChecked(const ParamInfo& source) {
    OX_ASSERT(source.selectorIsInteger(), "ModSources must be integers!");
    // A plain byte copy is valid because the record is asserted trivially copyable above; it
    // carries the padding along.
    std::memcpy(static_cast<void*>(this), &source, sizeof *this);
    return *this;
}

// An alias list stores its names one after another, each with its own zero. For "cut", "freq" and
// an empty name, `at` goes 0, 4, 9 and the search ends there.
bool ParamInfo::matchesShortName(const char* name) const {
    if (!name) return false;
    size_t at = 0;
    do {
        const size_t len = boundedLength(shortName + at, kShortNameBytes - at);
        // Passing this test proves a zero inside the field, which keeps the strcmp below within
        // it.
        if (len == kShortNameBytes - at) return false;  // unterminated field
        if (len == 0 && at > 0) return false;           // the empty name ends an alias list
        if (std::strcmp(shortName + at, name) == 0) return true;
        if (!aliasList) return false;
        // A last name whose zero is byte 31 brings `at` to 32, which ends the loop.
        at += len + 1;
    } while (at < static_cast<size_t>(kShortNameBytes));
    return false;
}

void OX_STD::setThreadName(const char* name) {
    if (!name) return;
    // 15 characters and the zero; pthread_setname_np refuses a longer name outright instead of
    // cutting it.
    char cut[16];
    const size_t len = boundedLength(name, sizeof cut - 1);
    std::memcpy(cut, name, len);
    cut[len] = 0;
    pthread_setname_np(pthread_self(), cut);
}
