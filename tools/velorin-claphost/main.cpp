// velorin-claphost: loads a .clap file the way a Linux CLAP host does and
// drives it from the command line (see Commands.h). Like a real host it
// leaves its standard output and error to itself: the plug-in keeps its own
// log (see OrvexFrame/std/OX_HostedLog.h), which --log FILE names and
// --verbose turns to standard error, through VELORIN_LOG.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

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
    if (verbose) {
        setenv("VELORIN_LOG", "stderr", 1);
    } else if (!logPath.empty()) {
        const std::string why = velorin_tool::whyNotWritable(logPath);
        if (!why.empty()) {
            std::fprintf(stderr, "velorin-claphost: cannot write the log %s: %s\n", logPath.c_str(), why.c_str());
            return velorin_tool::kExitFailed;
        }
        // The plug-in takes an absolute path only.
        std::string path = logPath;
        if (path[0] != '/') {
            char* cwd = getcwd(nullptr, 0);
            path = std::string(cwd ? cwd : ".") + "/" + path;
            std::free(cwd);
        }
        setenv("VELORIN_LOG", path.c_str(), 1);
    }
    velorin_tool::FileStream out(stdout), err(stderr);
    const int code = claphost::runCommandLine(args, out, err);
    out.flush();
    err.flush();
    return code;
}
