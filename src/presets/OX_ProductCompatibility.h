#pragma once
// Whether a preset made for one product and module may be used where another
// product and module are expected: the answer behind every compatibility
// question of the preset lists and the clipboard.
#include <string>

namespace OX_Parser {

// 0 when the names are equal or the file's product is one the expected
// product accepts (a one-way table: an edition's patches load in the full
// product, not the other way round); 1 otherwise.
int compareProducts(const std::string& expectedProduct, const std::string& fileProduct);

// 0 when a module preset of the file's product and module fits the expected
// ones (the same pair, a sibling product's same module, any product's
// "Tuning"); 2 otherwise, and always 2 for a file module "main".
int compareModulePresets(const std::string& expectedProduct, const std::string& fileProduct,
                         const std::string& expectedModule, const std::string& fileModule);

// compareProducts when both modules are "main", compareModulePresets otherwise:
// 0 compatible, 1 another product, 2 another module.
int compareProductModule(const std::string& expectedProduct, const std::string& fileProduct,
                         const std::string& expectedModule, const std::string& fileModule);

}  // namespace OX_Parser
