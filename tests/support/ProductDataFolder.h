#pragma once
// The machine data folder of one test: a copy of the staged product data
// (the skin, its pictures and fonts) in a temporary folder that
// XDG_DATA_DIRS points at while the object lives, so the plug-in never runs
// on the build tree's own copy. For test programs that define
// VELORIN_DATA_STAGE.
#include <boost/filesystem.hpp>
#include <cstdlib>
#include <optional>
#include <string>

#include "TestEnv.h"

namespace velorin::test {

class ProductDataFolder {
public:
    explicit ProductDataFolder(const std::string& stage) {
        if (const char* old = std::getenv("XDG_DATA_DIRS")) saved = old;
        root = makeTempDir("product-data");
        const std::string product = root + "/z-ka/Velorin";
        boost::filesystem::create_directories(product);
        boost::filesystem::copy(stage, product,
                                boost::filesystem::copy_options::recursive |
                                    boost::filesystem::copy_options::overwrite_existing);
        setenv("XDG_DATA_DIRS", root.c_str(), 1);
    }
    ~ProductDataFolder() {
        if (saved)
            setenv("XDG_DATA_DIRS", saved->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
    }
    std::string root;

private:
    std::optional<std::string> saved;
};

}  // namespace velorin::test
