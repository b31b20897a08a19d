#pragma once
// ZkaParameter: one engine parameter as a VST 3 parameter: its host id, the
// ParameterInfo record the host sees, and the conversions between
// normalised, plain and text values. Built on the stack from a copy of the
// engine's ParamInfo wherever a conversion is needed (also on the audio
// thread: building one copies the record and converts three texts, nothing
// more), never kept.
//
// Threads: any; an instance is not shared.
#include <cstdint>

#include "OrvexFrame/object/OX_Types.h"
#include "platform/vst3/Vst3Abi.h"

class OX_DeferredLog;
class OX_IParameterProvider;

class ZkaParameter {
public:
    static constexpr int32_t kInternalIdBase = 100000;
    static constexpr int32_t kFirstForeignId = 200000;  // ids from here on are not engine parameters
    static constexpr int32_t kTextUnits = 32;            // toString keeps at most this many characters

    // `log` takes the integer-range warning off the calling thread (the
    // audio thread passes one); without it the warning is printed.
    explicit ZkaParameter(const ParamInfo& info, OX_DeferredLog* log = nullptr);

    // The engine parameter of a host id: below kInternalIdBase a published
    // index, from there an internal index + kInternalIdBase; null for an id
    // that names no parameter (nothing is logged).
    static const ParamInfo* findInfo(OX_IParameterProvider& provider, vst3::ParamID id);
    // The host id of a parameter.
    static vst3::ParamID hostIdOf(const ParamInfo& info);
    // The normalised form of `plain` over a range: clamped to 0..1, 0 for an
    // empty range or a value that is not a number.
    static double normalize(double plain, float minimum, float maximum);

    const vst3::ParameterInfo& getInfo() const { return info; }
    vst3::ParameterInfo& getInfo() { return info; }
    const ParamInfo& getParamInfo() const { return param; }
    void setUnitID(vst3::UnitID id) { info.unitId = id; }
    vst3::UnitID getUnitID() const { return info.unitId; }
    // Clamped to 0..1; false when it did not change.
    bool setNormalized(double value);
    double getNormalized() const { return normalized; }
    int32_t getPrecision() const { return precision; }
    void setPrecision(int32_t digits) { precision = digits; }
    bool canAutomate() const { return (info.flags & vst3::ParameterInfo::kCanAutomate) != 0; }

    // Integers: the minimum plus floor(min(range, (range + 1) x value)), so
    // every step gets an equal share of 0..1; other kinds: linear, in single
    // precision. A value outside 0..1 (or not a number) is clamped first.
    double toPlain(double normalized) const;
    double toNormalized(double plain) const;
    // "%.2f" of the plain value.
    void toString(double normalized, vst3::String128 text) const;
    // The text read as a number; false (value untouched) when it is none.
    bool fromString(const vst3::TChar* text, double& normalizedOut) const;

    // The class-name chain: "Parameter", then "FObject".
    static bool isTypeOf(const char* name, bool askBaseClass = true);

private:
    vst3::ParameterInfo info{};
    double normalized = 0.0;
    int32_t precision = 4;
    ParamInfo param;
    OX_DeferredLog* log;
};
