// Runs every input as a wave script (two frames) and as a formula of the
// expression evaluator. Seeds: tests/fixtures/wavescript.
#include <cctype>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdlib.h>
#include <cstring>
#include <memory>
#include <string>

#include "OrvexFrame/script/OX_Expr.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Curve fitting searches for seconds by design; its cost says nothing about
// the reader, so inputs that could reach it are only evaluated as formulas.
bool mentionsFit(const std::string& s) {
    for (size_t i = 0; i + 2 < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) == 'f' &&
            std::tolower(static_cast<unsigned char>(s[i + 1])) == 'i' &&
            std::tolower(static_cast<unsigned char>(s[i + 2])) == 't')
            return true;
    return false;
}

const char* scriptFolder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/velorin-fuzz-wavescript-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made);
    }();
    return folder.c_str();
}

double twice(void*, double a) { return a * 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    OX_STD::logMuted = 1;
    const std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated copy

    if (!mentionsFit(text)) {
        auto loader = std::make_unique<OX_WavLoader>();
        // Import and Export resolve their files from the script's folder:
        // a private one, so no input writes anywhere else.
        std::snprintf(loader->scriptPath, sizeof loader->scriptPath, "%s/script.zkm", scriptFolder());
        const int32_t result = loader->runWaveScript(2, 2048, text.c_str(), nullptr);
        if (result != 0 && (result < 6 || result > 13)) {
            std::fprintf(stderr, "unexpected result %d, message '%s'\n", result, loader->message);
            std::abort();
        }
        if (std::strlen(loader->message) >= sizeof loader->message) std::abort();
        if (loader->frameCount < 1 || loader->frameCount > 2) std::abort();
    }

    double x = 0.5, y = -0.25;
    const OX_Expr::Binding bindings[] = {
        {"x", &x, OX_Expr::kVariable, nullptr},
        {"y", &y, OX_Expr::kVariable, nullptr},
        {"g", OX_Expr::functionAddress(twice), OX_Expr::kClosure0 + 1, nullptr},
    };
    int32_t error = 0;
    OX_Expr::Node* tree = OX_Expr::compile(text.c_str(), bindings, 3, &error);
    if (tree) {
        OX_Expr::evaluate(tree);
        OX_Expr::release(tree);
    } else if (error < 1) {
        std::abort();
    }
    return 0;
}
