// velorin-claphost: loads a .clap file the way a Linux CLAP host does and
// drives it from the command line (see Commands.h). The plug-in's log (and
// whatever else it prints) goes to a log file; --verbose mirrors it to
// standard error.
#include <string>
#include <vector>

#include "Commands.h"
#include "ToolKit.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string logPath;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--log" && i + 1 < argc) {
            logPath = argv[++i];
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            args.push_back(a);
        }
    }
    if (logPath.empty()) logPath = velorin_tool::defaultLogPath("velorin-claphost");
    const std::string why = velorin_tool::whyNotWritable(logPath);
    velorin_tool::EngineLog log;
    std::string error;
    if (!why.empty() || !log.open(logPath, verbose, &error)) {
        std::fprintf(stderr, "velorin-claphost: cannot write the log %s: %s\n", logPath.c_str(),
                     why.empty() ? error.c_str() : why.c_str());
        return velorin_tool::kExitFailed;
    }
    velorin_tool::FileStream out(log.out()), err(log.err());
    const int code = claphost::runCommandLine(args, out, err);
    out.flush();
    err.flush();
    return code;
}
