#pragma once
// The name a host shows for a parameter, the same in every plug-in format:
// "<module> | <name>", the module's short id (as patches and the editor
// write it) and the parameter's long name. A host that lists parameters by
// name alone (automation lanes and menus, generic editors) tells the four
// oscillators' "Phase" apart, and the separator occurs in no module id or
// parameter name ("VCA1 | Pan/Mod", "Seq1 | Mod: Snapshot S"), so a name
// splits back into its two parts.
//
// Hosts store automation by id, never by name: the names may change, the
// ids (the published indexes) do not.
#include <cstddef>
#include <string>

class OX_AudioMan;
struct ParamInfo;

namespace OX_HostParamNames {

inline constexpr const char* kSeparator = " | ";

// The name of `info` in at most `maxCharacters` characters: the long name
// when the whole fits, else the short name, else cut. A parameter of no
// known module is its long name alone.
std::string nameOf(OX_AudioMan& engine, const ParamInfo& info, size_t maxCharacters = 255);

}  // namespace OX_HostParamNames
