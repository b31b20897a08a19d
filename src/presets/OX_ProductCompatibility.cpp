/*
 * Decides whether a patch or module preset from one product may be loaded by another.
 * compareProductModule is the entry for both kinds: two "main" modules are judged by product
 * alone, everything else by the module rules. 0 means it fits, 1 a product mismatch, 2 a module
 * mismatch.
 */
#include "presets/OX_ProductCompatibility.h"

#include <utility>
#include <vector>

namespace OX_Parser {

namespace {

// (file product, expected product): the expected product loads the file's patches.
const std::vector<std::pair<std::string, std::string>>& productCompatibilityTable() {
    // Pairs work in one direction and are not chained, so each must be listed: Strionette files
    // load in Strion2, but not the reverse.
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"Strion2", "StrionDK"},  {"Strionette", "Strion2"}, {"Strionette", "StrionDK"}, {"StrionSE", "Strion2"},
        {"StrionSE", "StrionDK"}, {"Lorvek", "GravelleVA"},  {"Tambrel", "Velorin"},      {"VelorinSE", "Velorin"},
    };
    return table;
}

struct ModuleRow {
    std::string fileProduct, expectedProduct, fileModule, expectedModule;  // empty products match any
};

const std::vector<ModuleRow>& moduleCompatibilityTable() {
    // Built once, on first use: 4 siblings give 12 ordered pairs, so these products exchange
    // modules both ways, plus one row for "Tuning" in every product.
    static const std::vector<ModuleRow> table = [] {
        std::vector<ModuleRow> rows;
        const char* siblings[] = {"StrionDK", "Strion2", "Strionette", "Strionify"};
        for (const char* file : siblings)
            for (const char* expected : siblings)
                if (std::string(file) != expected) rows.push_back({file, expected, "", ""});
        rows.push_back({"", "", "Tuning", "Tuning"});
        return rows;
    }();
    return table;
}

}  // namespace

int compareProducts(const std::string& expectedProduct, const std::string& fileProduct) {
    if (expectedProduct == fileProduct) return 0;
    for (const auto& [file, expected] : productCompatibilityTable())
        if (file == fileProduct && expected == expectedProduct) return 0;
    return 1;
}

int compareModulePresets(const std::string& expectedProduct, const std::string& fileProduct,
                         const std::string& expectedModule, const std::string& fileModule) {
    // Comes before the equality test, so a "main" file never passes as a module preset, even
    // within the same product.
    if (fileModule == "main") return 2;
    if (expectedProduct == fileProduct && expectedModule == fileModule) return 0;
    for (const ModuleRow& row : moduleCompatibilityTable()) {
        if (!row.fileProduct.empty() && row.fileProduct != fileProduct) continue;
        if (!row.expectedProduct.empty() && row.expectedProduct != expectedProduct) continue;
        // Either the row names both modules, or it leaves both empty and the two module names must
        // be equal. A Strion2 file thus fits StrionDK only for the same module.
        const bool modulesFit = (row.fileModule == fileModule && row.expectedModule == expectedModule) ||
                                (row.fileModule.empty() && row.expectedModule.empty() && fileModule == expectedModule);
        if (modulesFit) return 0;
    }
    return 2;
}

int compareProductModule(const std::string& expectedProduct, const std::string& fileProduct,
                         const std::string& expectedModule, const std::string& fileModule) {
    if (expectedModule == "main" && fileModule == "main") return compareProducts(expectedProduct, fileProduct);
    return compareModulePresets(expectedProduct, fileProduct, expectedModule, fileModule);
}

}  // namespace OX_Parser
