// Runs every input as a wave script (its first lines, on one to three frames)
// and as a formula of the expression evaluator. Seeds: tests/fixtures/wavescript
// and tests/fixtures/fuzz/wavescript.
#include <cctype>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdlib.h>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzText.h"
#include "OrvexFrame/script/OX_Expr.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Every generator line evaluates its formula for each of the 2048 samples of
// each frame, so the lines and frames of a run bound its work: a script runs
// its first eight lines, on one frame unless it moves or interpolates frames
// (three then: a first, a last and one between them). The seeds are short
// scripts of one command family each.
constexpr size_t kMaxLines = 8;

std::string firstLines(const std::string& s) {
    size_t lines = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n' && ++lines == kMaxLines) return s.substr(0, i + 1);
    return s;
}

int32_t framesFor(const std::string& s) {
    return fuzztext::mentions(s, "move") || fuzztext::mentions(s, "interp") ? 3 : 1;
}

const char* scriptFolder() {
    static std::string folder = [] {
        std::string pattern = fuzztext::tempFolder() + "/velorin-fuzz-wavescript-XXXXXX";
        const char* made = mkdtemp(pattern.data());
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

    // Curve fitting searches for seconds by design; its cost says nothing
    // about the reader, so inputs that could reach it are only evaluated as
    // formulas.
    if (!fuzztext::mentions(text, "fit")) {
        auto loader = std::make_unique<OX_WavLoader>();
        // Import and Export resolve their files from the script's folder:
        // a private one, so no input writes anywhere else.
        std::snprintf(loader->scriptPath, sizeof loader->scriptPath, "%s/script.zkm", scriptFolder());
        const std::string script = firstLines(text);
        const int32_t frames = framesFor(script);
        const int32_t result = loader->runWaveScript(frames, 2048, script.c_str(), nullptr);
        if (result != 0 && (result < 6 || result > 13)) {
            std::fprintf(stderr, "unexpected result %d, message '%s'\n", result, loader->message);
            std::abort();
        }
        if (std::strlen(loader->message) >= sizeof loader->message) std::abort();
        if (loader->frameCount < 1 || loader->frameCount > frames) std::abort();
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
