#pragma once
// Shared test environment. Before anything else runs, every test program
// points HOME and the XDG folders at a fresh temporary folder, so no test ever
// reads or writes the real home folder.
#include <string>

#include "OrvexFrame/std/OX_Sanitizers.h"

namespace velorin::test {

// True in the sanitizer trees. Their instrumentation makes long renders cost
// several times what they cost in the optimised tree, which runs the tests
// of every program labelled "opt" too (a program that uses this must be one):
// the heaviest render tables play shorter there and in full here.
#if VELORIN_ASAN || VELORIN_TSAN
inline constexpr bool kSanitizerTree = true;
#else
inline constexpr bool kSanitizerTree = false;
#endif

// The temporary folder that stands for this test program's home.
const std::string& homeRoot();

// A fresh, empty folder under the temporary root, unique per call.
std::string makeTempDir(const std::string& hint = "t");

// Writes bytes to a file, creating parent folders; returns false on failure.
bool writeFile(const std::string& path, const std::string& bytes);

// Reads a whole file; empty when missing.
std::string readFile(const std::string& path);

// Path of a committed fixture under tests/fixtures.
std::string fixturePath(const std::string& relative);

// Path of a file of the product's own data folder (data/ of the source
// tree), e.g. "Default.vxp", the one copy of the default patch.
std::string dataPath(const std::string& relative);

// The product's published parameter ids (in data/), which the product
// compiles in.
inline constexpr const char* kPublishedParamsFile = "com.z-ka.Velorin.publicparams.txt";

// The editor's script for the machine data folder (the first XDG_DATA_DIRS
// entry): one pane holding one knob (bounds 100, 100, 60 x 60 points) bound
// to Osc1's Tune. False when the folder is unset or cannot be written.
bool installKnobScript();

}  // namespace velorin::test
