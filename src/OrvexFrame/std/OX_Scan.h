#pragma once
// The framework's scanf-like reader and its decimal number reader.
//
// The scanner shares the formatter's conversion letters and packed argument
// list: every conversion takes a destination pointer. It is lenient on
// purpose: literal format characters skip one text character each without
// comparing, and a numeric conversion that finds no digits still counts.
// Callers compare the result with the number of conversions they expect and
// set defaults before scanning, since an unread destination keeps its value.
//
//   %d %u %x %X  store a 32-bit int (digit runs wrap on overflow)
//   %f           stores a 32-bit float (parseNumber, "." or "," as the point)
//   %c           stores one char
//   %s           copies up to the character that follows "%s" in the format
//                (not consumed), or to the end of the text
//   %S           not supported: logged, its pointer consumed, nothing counted
//
// A null destination skips its conversion. More conversions than pointers
// throw the text "Error in getNextPtr" (as a const char*).
#include <cstddef>

#include "OrvexFrame/std/OX_STD.h"

namespace OX_STD {

// Unbounded "%s": the caller sizes every string destination for the longest
// field its text can hold. Use only on the system's own texts.
int SScanf(const char* text, const char* format, ...);
int sscanv(const char* text, const char* format, ArgList args);

// The form for text that comes from outside (files, hosts, the clipboard):
// every "%s" destination holds `stringCapacity` bytes, terminating zero
// included. A longer field is cut to fit and the rest of it is skipped, so
// the conversions after it stay in step with the text.
int SScanfBounded(const char* text, size_t stringCapacity, const char* format, ...);
int sscanvBounded(const char* text, const char* format, ArgList args, size_t stringCapacity);

// Reads an optional "-", digits, an optional fraction after "." (or "," when
// `acceptComma`) and an optional exponent ("e" or "E", optional "-", digits;
// read only once two characters have been consumed, so "5e3" is 5). Always
// stores a float (0 when the text holds no number) and returns the number of
// characters consumed.
int parseNumber(const char* text, float* destination, bool acceptComma);

}  // namespace OX_STD

// The same scanner under the name the script machine and the modules call.
int SScanf(const char* text, const char* format, ...);
