// velorin-info: prints the product's identity and where its log goes.
#include <cstdio>

#include "OrvexFrame/std/OX_STD.h"

int main() {
    std::printf("Velorin %s\n", VELORIN_VERSION);
    std::printf("a polyphonic modular software synthesizer\n");
    OX_STD::print("velorin-info: log started");
    return 0;
}
