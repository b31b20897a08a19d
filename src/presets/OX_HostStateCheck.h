#pragma once
// Whether a state a host hands back (a CLAP state, a VST 3 state, a VST 2
// chunk) holds a patch this engine reads, judged before the engine sees it.
// The engine loads whatever it is given and answers anything it does not
// recognise with the default patch, so without this check garbage or another
// product's patch would silently replace the user's sound.
//
// Threads: any; reads only the engine's product name and its preset adapters.
#include <string>
#include <string_view>

class OX_AudioMan;

namespace OX_HostState {

// Only the text part counts (the bytes up to the first zero byte, as the
// engine reads them), after an optional "#pgm=" name line. It must hold a
// patch header (OX_Parser::patchHeaderProduct) naming this product or one a
// preset adapter of the engine converts, and at least one module section (a
// "#cm=" line) after its meta block. When not, `why` says what the state
// holds instead, for the refusal's log line.
bool holdsReadablePatch(OX_AudioMan& engine, std::string_view state, std::string* why);

// Whether a text holds a module section as the patch reader sees one: a line
// whose key, blanks left out, is "#cm" with a value.
bool holdsModuleSection(std::string_view text);

}  // namespace OX_HostState
