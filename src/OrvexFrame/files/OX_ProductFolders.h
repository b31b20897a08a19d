#pragma once
// The product's folder layout: every folder the system reads or writes outside
// a host project, as numbered folder kinds resolved per domain.
//
// On Linux the platform folders follow XDG (see platform/os/
// StandardFolders.h): the user's Library and Application Support are
// $XDG_DATA_HOME, the machine's are the first entry of $XDG_DATA_DIRS,
// Documentation is <that base>/doc. So the plain product's data lives in
// /usr/local/share/z-ka/Velorin, its user files in ~/.local/share/z-ka, its
// presets in <base>/Audio/Presets/z-ka/Velorin.
#include <boost/filesystem/path.hpp>

#include <optional>
#include <string>

#include "OrvexFrame/files/OX_ProductInfo.h"

// Folder kinds (plain ints in every interface).
namespace OX_FolderKind {
enum : int {
    ProductData = 0,
    AudioPresets = 1,
    Modules = 2,
    NKSPresets = 3,
    MetaAssignment = 4,
    Tunefiles = 5,
    CCMaps = 6,
    Library = 7,
    MakerSupport = 8,
    VSTPlugins = 9,
    AUComponents = 10,
    Desktop = 11,
    Documentation = 12,
    Downloads = 13,
    PresetDatabase = 14,
    Wavetables = 15,
    NKSPreviews = 16,
    UserLibrary = 17,
    NIServiceCenter = 18,  // the vendor's service folder: never present on Linux
    Backups = 19,
    Receipts = 20,
    // 21: no folder
    Themes = 22,
    Locale = 23,
    MIDIPrograms = 24,
    Samples = 25,
};
}

// Domains: 0 user, 1 machine-wide (any other value), 2 network (no folders here).
namespace OX_FolderDomain {
enum : int { User = 0, Local = 1, Network = 2 };
}

// What a lookup does with a level that does not exist: 0 creates it (any value
// other than 1 and 2), 1 ends the lookup with nothing, 2 passes over it and
// yields the path anyway.
namespace OX_FolderCreate {
enum : int { CreateMissing = 0, ExistingOnly = 1, PathOnly = 2 };
}

using OX_OptionalPath = std::optional<boost::filesystem::path>;

// Resolves a folder kind for a domain and the maker, product and sub-product
// names, preparing every bracketed level with the creation mode. Never throws.
OX_OptionalPath SFindDirectory(int kind, int domain, const std::string& maker, const std::string& product,
                               const std::string& subProduct, int mode);

// The same with the names of a product record (all empty for null).
OX_OptionalPath SFindDirectoryForProduct(int kind, int domain, const OX_ProductInfo* record, int mode);

// The preset folder of one module: the maker's Tunefiles folder for the module
// "Tuning", else <ProductData>/Modules/<module>.
OX_OptionalPath SFindModuleDirectory(int domain, const std::string& maker, const std::string& product,
                                     const std::string& subProduct, const std::string& module, int mode);

// One folder level: an existing folder gets its owner permissions repaired and
// is yielded; a missing one is created (mode 0), yielded as a path (mode 2) or
// refused (mode 1); anything else standing there yields nothing and is left alone.
OX_OptionalPath SPrepareDirectory(const boost::filesystem::path& path, int mode);

// The platform folder kinds SSystemDirectory knows.
namespace OX_SystemFolder {
enum : int { Library = 0, Documentation = 1, Desktop = 2, ApplicationSupport = 3, Downloads = 4 };
}

// A platform folder of a domain (it need not exist); nothing when the domain
// has none.
OX_OptionalPath SSystemDirectory(int domain, int which);

// Always "/tmp".
const std::string& getTempDirectory();
