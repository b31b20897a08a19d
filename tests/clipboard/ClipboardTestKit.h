/*
 * Stands in for a preset list, so that clipboard items can be described and compared without a
 * real one. The strings given at construction come back unchanged, while the kind number selects
 * the file type offered and the types accepted. Product and module comparison is passed on to the
 * preset code, so compatibility results in the tests follow its rules and not a copy of them.
 */
#pragma once
// A preset list for clipboard tests: the kinds and texts a module preset list
// answers with, and the product comparison the preset code makes.
#include <stdexcept>

#include "clipboard/OX_Clipboard.h"
#include "presets/OX_ProductCompatibility.h"

namespace velorin::test {

class FakePresetList : public OX_Clipboard::PresetList {
public:
    // kind 0 patch list, 2 module presets, 4 tunings
    FakePresetList(int kind, std::string product, std::string subProduct, std::string module)
        : kind_(kind), product_(std::move(product)), subProduct_(std::move(subProduct)), module_(std::move(module)) {}
    std::string productName() const override { return product_; }
    std::string subProductName() const override { return subProduct_; }
    std::string moduleTypeName() const override { return module_; }
    OX_Clipboard::Type getClipboardFileType() const override {
        switch (kind_) {
            case 0: return OX_Clipboard::Patch;
            case 2: return OX_Clipboard::ModulePreset;
            case 4: return OX_Clipboard::Tuning;
            // The constructor takes any number, so an unsupported kind such as 7 shows up here,
            // when the type is first asked for.
            default: throw std::runtime_error("unsupported type");
        }
    }
    std::vector<OX_Clipboard::Type> getAcceptedFileTypes() const override {
        switch (kind_) {
            // A patch list accepts the concrete formats below Patch, not the Patch type itself.
            case 0: return OX_Clipboard::subTypes(OX_Clipboard::Patch, false);
            case 2: return {OX_Clipboard::ModulePreset};
            case 4: return {OX_Clipboard::Tuning};
            default: throw std::runtime_error("unsupported type");
        }
    }
    int compareProductModule(const std::string& expectedProduct, const std::string& foundProduct,
                             const std::string& expectedModule, const std::string& foundModule) const override {
        return OX_Parser::compareProductModule(expectedProduct, foundProduct, expectedModule, foundModule);
    }

private:
    int kind_;
    std::string product_, subProduct_, module_;
};

}  // namespace velorin::test
