// velorin-claphost: loads a .clap file the way a Linux CLAP host does and
// drives it from the command line (see Commands.h).
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return claphost::runCommandLine(args, std::cout, std::cerr);
}
