#pragma once
// Which thread may call what. Every public entry of the engine manager, the
// parameter core and the voice circuit (and of the interfaces between them)
// names its threads with these tags, in a comment on the entry or on the
// section it belongs to: a section's tag holds for each of its entries that
// has no tag of its own. Inside the brackets a tag may be followed by "; "
// and a remark ("[main thread; while no block renders]"); an entry that
// several kinds of thread call carries several tags.
//
//   [main thread]               the host's main (user interface) thread
//   [engaging thread]           the thread that engages the engine; its run
//                               loop serves the idle tick
//   [idle tick]                 inside the idle tick (on the engaging thread)
//   [audio thread]              the thread rendering this engine's block:
//                               render and the block's event handling
//   [voice workers]             the voice-renderer threads of a voice pass
//   [host pool]                 the host's pool threads running voice jobs
//   [any thread]                any of these, the audio thread included: the
//                               entry never waits, allocates or logs there
//   [any thread except audio]   any thread but the one rendering this
//                               engine's block: the entry may wait, allocate
//                               and log
//
// The debug checks below hold an entry to its tag where a wrong thread would
// race the render or stall it: the state and complex-parameter entries must
// not run on the render thread, the block's event entries only there. They
// are active in the sanitizer builds (VELORIN_THREAD_CHECKS); elsewhere
// they cost nothing.
#include <cstdint>

namespace OX_ThreadCheck {

// Records a call on a thread its contract excludes: one log line naming the
// entry and the thread it expects, and the count below. The program goes
// on, as the entry's own guards let it.
void violation(const char* entry, const char* expected);
// The violations recorded since the program started. [any thread]
int64_t violationCount();

}  // namespace OX_ThreadCheck

#if defined(VELORIN_THREAD_CHECKS)
namespace OX_ThreadCheck {
// 1: on the thread rendering the engine's block, 0: not, -1: no engine.
template <class Services>
int renderThreadState(const Services* services) {
    return services ? (services->isRenderThread() ? 1 : 0) : -1;
}
}  // namespace OX_ThreadCheck
// `services` is the engine (an OX_EngineServices, null skips the check).
#define OX_ASSERT_RENDER_THREAD(services)                                               \
    do {                                                                                \
        if (OX_ThreadCheck::renderThreadState(services) == 0)                           \
            OX_ThreadCheck::violation(__func__, "[audio thread]");                      \
    } while (0)
#define OX_ASSERT_NOT_RENDER_THREAD(services)                                           \
    do {                                                                                \
        if (OX_ThreadCheck::renderThreadState(services) == 1)                           \
            OX_ThreadCheck::violation(__func__, "[any thread except audio]");           \
    } while (0)
#else
#define OX_ASSERT_RENDER_THREAD(services) ((void)0)
#define OX_ASSERT_NOT_RENDER_THREAD(services) ((void)0)
#endif
