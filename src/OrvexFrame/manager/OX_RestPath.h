#pragma once
// The resting engine's short path (OX_AudioMan::restShortBlock) for tests:
// turned off, every block goes through the whole block loop, which gives the
// same output; counted, the blocks that rested on it are counted. Both are
// settings of the process: an engine in production only reads one flag that
// nobody writes, so instances on other cores share its line undisturbed.
#include <cstdint>

namespace OX_RestPath {

// Whether a block after a whole rest may take the short path (it may by
// default). [any thread]
void setShortPathAllowed(bool allowed);
// Starts counting the blocks that rest on the short path, from 0. [any
// thread, no engine rendering]
void startCounting();
// The blocks counted since startCounting. [any thread]
uint64_t countedBlocks();

}  // namespace OX_RestPath
