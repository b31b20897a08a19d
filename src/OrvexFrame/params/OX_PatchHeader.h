#pragma once
// Whether a text holds a patch, judged from its header without loading it:
// a patch names the product that wrote it in a line "#OX=<product>" (the
// oldest form: "M=<product>") before its first module section ("#cm="),
// after an optional program-name line ("#pgm=...") and meta block
// ("/*@Meta ... */", whose quoted texts may hold anything). Only the text
// part counts: the bytes up to the first zero byte. A text without such a
// line (garbage, an empty file, some other file) holds no patch.
//
// Used by every reader of outside texts that must tell a patch from anything
// else before loading it: the host state readers, preset discovery and the
// preset scan.
//
// Threads: any; nothing is shared.
#include <string>
#include <string_view>

namespace OX_PatchText {

struct PatchHeader {
    bool found = false;
    std::string product;  // as written, without trailing blanks; never empty when found
};

// The product line of a patch text.
PatchHeader findPatchHeader(std::string_view text);

// Whether `text` holds a patch header (of any product).
inline bool holdsPatchHeader(std::string_view text) { return findPatchHeader(text).found; }

// A name read from outside (a program name of a host state) as it may be
// shown and stored: control characters (below 0x20, 0x7F, and U+0080..U+009F
// whether encoded as UTF-8 or as single bytes) are removed; everything else
// stays as it is.
std::string printableName(std::string_view name);

}  // namespace OX_PatchText
