#pragma once
// The subcommands of velorin-claphost, callable in-process by the tests.
// Each loads the .clap file itself, writes its report to `out` and its
// failures to `err`, and answers the process exit code (0 success, 1 failure,
// 2 usage). A thread-rule violation of the plug-in is a failure.
#include <ostream>
#include <string>
#include <vector>

namespace claphost {

// Lists the entry, the plug-ins, the converters, the VST 3 and Audio Unit
// information, the preset-discovery factory, the entry's init/deinit
// balance and one instance's extensions and ports.
int runInfo(const std::string& pluginPath, std::ostream& out, std::ostream& err);

// Creates the first plug-in, optionally loads `inputState` (a state or a
// bare patch text) and writes its saved state to `outputPath`.
int runStateSave(const std::string& pluginPath, const std::string& outputPath, const std::string& inputState,
                 std::ostream& out, std::ostream& err);

// Creates the first plug-in, loads the state file and reports the program
// name; with `outputPath`, saves the state again there.
int runStateLoad(const std::string& pluginPath, const std::string& inputPath, const std::string& outputPath,
                 std::ostream& out, std::ostream& err);

// The command line: argv without the program name.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace claphost
