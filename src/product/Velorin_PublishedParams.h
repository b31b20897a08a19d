#pragma once
// The product's published parameter table: the id under which hosts see and
// automate each automatable parameter, in the text format CustomParamTable
// reads (OrvexFrame/params/OX_CustomParams.h).
//
// Its one source is data/com.z-ka.Velorin.publicparams.txt, which the build
// compiles in byte for byte (velorin_embed_text): the ids are part of the
// binary, so a plug-in copied alone, run from the build tree or installed
// without its data folder gives every parameter the id it always had.
// scripts/regen writes the file when a parameter is added (a new parameter
// takes the next id after the last); a test checks the binary against it.
#include <cstdint>

namespace Velorin_PublishedParams {

// The table's text (zero-terminated) and its length without the zero.
const char* text();
int32_t length();

}  // namespace Velorin_PublishedParams
