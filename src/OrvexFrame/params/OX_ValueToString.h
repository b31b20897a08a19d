#pragma once
// The value-to-text converters: every place that shows a parameter value as
// text (knob and display texts, the texts handed to hosts, value-name menus)
// goes through one of these. A converter turns a value into an
// OX_ValueString (value text, unit text and the pattern that joins them).
// The parameter's converter kind (ParamInfo::unitKind) selects the
// converter; the GUI may also make converters by name.
//
// Threads: converters keep no state beyond their name, so one converter may
// serve several threads. Nothing here allocates except getName,
// formatValueString and buildValueNameList.
#include <cstdint>
#include <string>

#include "OrvexFrame/engine/OX_IParameterProvider.h"
#include "OrvexFrame/engine/OX_ValueString.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_MidiControllerNames.h"

namespace OX_ValueToString {

// Flags shared by every converter.
enum : int32_t {
    kShowDecimals = 1,  // mix and balance: show decimals
    kBaseUnit = 2,      // hertz and milliseconds: never switch to kHz or s
    kPlainNumber = 4,   // mix and balance: the plain number, as the generic converter
};

// The generic converter; the subclasses below refine it.
class Converter {
public:
    static constexpr int kNameBytes = 32;

    // A generic converter with that name (at most 31 characters kept).
    explicit Converter(const char* name);
    virtual ~Converter();

    // The text of a value of a described parameter: kinds 1-3 go to
    // formatFloat, kind 0 to formatInt, kind 5 names the referenced
    // parameter ("none" for -1), other kinds give "unknown value".
    virtual OX_ValueString toValueString(OX_IParameterProvider* provider, const ParamInfo* info,
                                         OX_ParamValue value, int32_t flags) const;
    virtual OX_ValueString formatInt(int32_t value, int32_t flags) const;
    virtual OX_ValueString formatFloat(float value, int32_t flags) const;

    // A copy of the name.
    std::string getName() const { return name; }
    const char* getNameText() const { return name; }

    // Wraps a stored 32-bit value (an int for kinds 0 and 5, else a float)
    // and calls toValueString; no description, kind 4 or no value give the
    // empty value string.
    OX_ValueString convert(OX_IParameterProvider* provider, const ParamInfo* info, const void* rawValue,
                           int32_t flags) const;

protected:
    char name[kNameBytes];
};

class RatioConverter : public Converter {
public:
    RatioConverter();
    OX_ValueString formatInt(int32_t value, int32_t flags) const override;
    OX_ValueString formatFloat(float value, int32_t flags) const override;
};

class HertzConverter : public Converter {
public:
    HertzConverter();
    OX_ValueString formatInt(int32_t value, int32_t flags) const override;
    OX_ValueString formatFloat(float value, int32_t flags) const override;
};

class MillisecondsConverter : public Converter {
public:
    MillisecondsConverter();
    OX_ValueString formatInt(int32_t value, int32_t flags) const override;
    OX_ValueString formatFloat(float value, int32_t flags) const override;
};

class PercentConverter : public Converter {
public:
    PercentConverter();
    OX_ValueString formatInt(int32_t value, int32_t flags) const override;
    OX_ValueString formatFloat(float value, int32_t flags) const override;
};

// Two sides summing to 100: 30 reads 70:30.
class MixConverter : public Converter {
public:
    MixConverter();
    OX_ValueString formatInt(int32_t value, int32_t flags) const override;
    OX_ValueString formatFloat(float value, int32_t flags) const override;
};

// 0..100 with both sides at 100 in the middle: 25 reads 100 : 50.
class BalanceConverter : public Converter {
public:
    BalanceConverter();
    OX_ValueString formatInt(int32_t value, int32_t flags) const override;
    OX_ValueString formatFloat(float value, int32_t flags) const override;
};

class DecibelConverter : public Converter {
public:
    DecibelConverter();
    OX_ValueString formatInt(int32_t value, int32_t flags) const override;
    OX_ValueString formatFloat(float value, int32_t flags) const override;
};

// Note names with octave: 60 reads C4.
class NoteConverter : public Converter {
public:
    NoteConverter();
    OX_ValueString formatInt(int32_t value, int32_t flags) const override;
    OX_ValueString formatFloat(float value, int32_t flags) const override;
};

class IpsConverter : public Converter {
public:
    IpsConverter();
    OX_ValueString formatInt(int32_t value, int32_t flags) const override;
    OX_ValueString formatFloat(float value, int32_t flags) const override;
};

// An integer at or below 0 shows the off text, above 0 the on text. The
// texts must outlive the converter.
class BooleanConverter : public Converter {
public:
    BooleanConverter(const char* name, const char* offText, const char* onText);
    OX_ValueString formatInt(int32_t value, int32_t flags) const override;

private:
    const char* offText;
    const char* onText;
};

// Always the empty value string.
class EmptyConverter : public Converter {
public:
    EmptyConverter();
    OX_ValueString toValueString(OX_IParameterProvider* provider, const ParamInfo* info, OX_ParamValue value,
                                 int32_t flags) const override;
};

// The text of `value` by the converter of the record's unitKind: 0 generic,
// 1 ratio, 2 mix, 3 percent, 4 hertz, 5 milliseconds, 6 decibel, 7 inches per
// second, 8 note, 9 balance, any other generic. The converter lives on the
// stack for the call.
OX_ValueString convertByKind(OX_IParameterProvider* provider, const ParamInfo* info, const OX_ParamValue* value,
                             int32_t flags);

// The value names of an integer parameter, one per whole number from the
// minimum to the maximum: the provider's valueToText of each, cut to 31
// characters. Empty when the maximum is below the minimum.
OX_String32List buildValueNameList(OX_IParameterProvider* provider, const ParamInfo& info, int32_t flags);

// A value string of three texts, each cut to 32 characters.
OX_ValueString makeValueString(const char* value, const char* unit, const char* pattern = "{value}{unit}");
// The display text: the pattern expanded with the named fields "value" and
// "unit" ("{value}{unit}" of 440 and "Hz" reads 440Hz). A pattern that does
// not parse gives the value text followed by the unit text.
std::string formatValueString(const OX_ValueString& text);

// The note name of n: "C" .. "B" by n modulo 12 (counting down from "B" for
// negative n), then the octave floor(n / 12) - 1.
std::string noteName(int32_t n);

}  // namespace OX_ValueToString
