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
// "#cm=" line) after its meta block. And it must be whole: a binary section
// that is marked must decode (else it was cut short, or is damaged), and a
// patch of this product that gives record numbers to its complex parameters
// must carry the records (a section, or the older form's bytes after the
// text). When not, `why` says what the state holds instead, for the
// refusal's log line.
//
// A state cut short is refused in every format, and the sound the instance
// has stays: the host's state calls are all or nothing (a failure tells the
// host nothing was applied), so loading part of a state while answering
// failure would leave host and instance disagreeing, and loading it while
// answering success would hide the loss from the user, whose project then
// saves the partial sound over the whole one. A preset file the user loads
// from the browser is still loaded as far as it reads (with the reader's
// warning): there the user sees what happened and keeps the file.
bool holdsReadablePatch(OX_AudioMan& engine, std::string_view state, std::string* why);

// The bytes before the text of a state of the older form, whose text
// follows four bytes of its own (a text before the first zero byte shorter
// than a patch's first line): 4, else 0. Every format skips them alike.
size_t olderPrefixBytes(std::string_view state);

// Whether a text holds a module section as the patch reader sees one: a line
// whose key, blanks left out, is "#cm" with a value.
bool holdsModuleSection(std::string_view text);

}  // namespace OX_HostState
