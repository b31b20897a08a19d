/*
 * Turns a folder kind, a domain and the product's names into a path, starting from a platform
 * folder and adding one level after another. The public lookups normalise the domain, then resolve
 * picks the base and the chain of levels, with some kinds built upon others. Prepared levels go
 * through prepare, which looks at the disk and creates, refuses or passes over a missing folder as
 * the mode says, so a lookup can change the disk. An empty result from one level passes through
 * the levels after it, so the first refusal ends the lookup.
 */
#include "OrvexFrame/files/OX_ProductFolders.h"

#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <stdexcept>

#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "platform/os/FileAttributes.h"
#include "platform/os/StandardFolders.h"

namespace bfs = boost::filesystem;
using boost::system::error_code;

namespace {

// Level names, fixed for the life of the program.
const std::string kModules = "Modules", kTunefiles = "Tunefiles", kPresets = "Presets", kNKS = "NKS",
                  kCCMaps = "CCMaps", kMetaAssignment = "MetaAssignment", kPresetDatabase = "PresetDatabase",
                  kWavetables = "Wavetables", kSamples = "Samples", kPreviews = ".previews",
                  kBackups = "Backups", kReceipts = "Receipts", kThemes = "Themes", kLocale = "Locale",
                  kAudio = "Audio", kPlugIns = "Plug-Ins", kVST = "VST", kComponents = "Components",
                  kMIDIPrograms = "MIDI Programs";

// Holds references only, so the strings must outlive it. SFindDirectory builds it from its own
// parameters for the length of one resolve call.
struct Names {
    const std::string& maker;
    const std::string& product;
    const std::string& subProduct;
};

// Joins with "/"; a name that begins with "/" gets no second one. Unlike
// path::operator/ this never lets a name replace the base.
bfs::path join(const bfs::path& base, const std::string& name) {
    if (name.empty()) return base;
    std::string s = base.string();
    // Exactly one slash ends up between the parts: "/a" or "/a/" with "b", and "/a" with "/b", all
    // give "/a/b" or its like without doubling.
    if (s.empty() || (s.back() != '/' && name[0] != '/')) s += '/';
    s += name;
    return bfs::path(s);
}

// Declared early because level calls it; the definition further down is in the same unnamed
// namespace.
OX_OptionalPath prepare(const bfs::path& path, int mode, bool repair);

// A bracketed level: joined and prepared. An empty name leaves the path as it
// is (already prepared). Only the user's own folders get their owner
// permissions repaired: the machine's folders belong to whoever installed
// the product, and the plug-in only reads them.
OX_OptionalPath level(const OX_OptionalPath& base, const std::string& name, int mode, bool repair) {
    if (!base) return std::nullopt;
    if (name.empty()) return base;
    return prepare(join(*base, name), mode, repair);
}

// A level taken as it is.
OX_OptionalPath plain(const OX_OptionalPath& base, const std::string& name) {
    if (!base) return std::nullopt;
    // Nothing is checked on the disk here. If this folder is missing, the next prepared level
    // notices it, and in create mode makes it along with its own folder.
    return join(*base, name);
}

OX_OptionalPath system(int domain, int which) { return SSystemDirectory(domain, which); }

// The nested calls run from the inside out, so outer folders are prepared before the ones they
// hold. The domain must already be normalised, since the repair flag compares it with User.
OX_OptionalPath resolve(int kind, int domain, const Names& n, int mode) {
    using namespace OX_FolderKind;
    const bool repair = domain == OX_FolderDomain::User;
    // Hides the function of the same name to fix the repair flag for this domain; ::level still
    // reaches the original where another flag is needed.
    const auto level = [repair](const OX_OptionalPath& base, const std::string& name, int m) {
        return ::level(base, name, m, repair);
    };
    const auto appSupport = [&] { return system(domain, OX_SystemFolder::ApplicationSupport); };
    const auto library = [&] { return system(domain, OX_SystemFolder::Library); };
    // Goes through the ProductData case, so the maker and product folders are prepared with the
    // same mode before anything is added below them.
    const auto productData = [&] { return resolve(ProductData, domain, n, mode); };
    switch (kind) {
        case ProductData: return level(level(appSupport(), n.maker, mode), n.product, mode);
        // With maker "z-ka", product "Velorin" and no sub-product this gives
        // <Library>/Audio/Presets/z-ka/Velorin; a sub-product name takes the place of the product
        // name and does not go below it.
        case AudioPresets:
            return level(level(level(plain(library(), kAudio), kPresets, mode), n.maker, mode),
                         n.subProduct.empty() ? n.product : n.subProduct, mode);
        case Modules: return level(productData(), kModules, mode);
        // An empty sub-product stops at the NKS folder itself, and NKSPreviews then puts its
        // ".previews" directly in there.
        case NKSPresets: return level(level(productData(), kNKS, mode), n.subProduct, mode);
        case MetaAssignment: return level(productData(), kMetaAssignment, mode);
        case Tunefiles: return level(level(appSupport(), n.maker, mode), kTunefiles, mode);
        case CCMaps: return level(level(appSupport(), n.maker, mode), kCCMaps, mode);
        // Returned without a prepare step, so the mode has no effect and the folder may not exist.
        // The same holds for Desktop, Downloads and UserLibrary, which also ignore the domain.
        case Library: return library();
        case MakerSupport: return level(appSupport(), n.maker, mode);
        case VSTPlugins: return level(plain(plain(library(), kAudio), kPlugIns), kVST, mode);
        case AUComponents: return level(plain(plain(library(), kAudio), kPlugIns), kComponents, mode);
        case Desktop: return system(OX_FolderDomain::User, OX_SystemFolder::Desktop);
        case Documentation:
            return level(level(system(domain, OX_SystemFolder::Documentation), n.maker, mode), n.product, mode);
        case Downloads: return system(OX_FolderDomain::User, OX_SystemFolder::Downloads);
        case PresetDatabase: return level(productData(), kPresetDatabase, mode);
        case Wavetables: return level(productData(), kWavetables, mode);
        case NKSPreviews: return level(resolve(NKSPresets, domain, n, mode), kPreviews, mode);
        case UserLibrary: return system(OX_FolderDomain::User, OX_SystemFolder::Library);
        case NIServiceCenter: return std::nullopt;  // no such vendor service on Linux
        case Backups: return level(productData(), kBackups, mode);
        case Receipts: return level(productData(), kReceipts, mode);
        case Themes: return level(level(appSupport(), n.maker, mode), kThemes, mode);
        case Locale: return level(productData(), kLocale, mode);
        // Resolved below the machine's presets whatever domain was asked for. The inner call
        // derives its repair flag from Local, but the lambda here would still repair for a User
        // request, so the last level passes false itself.
        case MIDIPrograms:
            return ::level(resolve(AudioPresets, OX_FolderDomain::Local, n, mode), kMIDIPrograms, mode, false);
        case Samples: return level(productData(), kSamples, mode);
        default: return std::nullopt;  // 21 and anything outside 0..25
    }
}

// Maps unknown numbers to Local, so 7 and -1 both become 1. Applying it twice changes nothing,
// which lets both the lookups and SSystemDirectory call it.
int normalisedDomain(int domain) {
    return (domain == OX_FolderDomain::User || domain == OX_FolderDomain::Network) ? domain
                                                                                  : OX_FolderDomain::Local;
}

// The length is bounded by the field's size, so a field without a terminating zero gives all its
// bytes and is not read past its end.
std::string field(const char* text) { return std::string(text, strnlen(text, sizeof(OX_String32))); }

}  // namespace

OX_OptionalPath SSystemDirectory(int domain, int which) {
    using platform::os::SearchDomain;
    using platform::os::SearchFolder;
    // Indexed by `which`, so the order must match the numbers in OX_SystemFolder, and a new entry
    // needs the range check below widened.
    static const SearchFolder folders[] = {SearchFolder::Library, SearchFolder::Documentation, SearchFolder::Desktop,
                                           SearchFolder::ApplicationSupport, SearchFolder::Downloads};
    if (which < 0 || which > 4) return std::nullopt;
    const int d = normalisedDomain(domain);
    const SearchDomain sd = d == 0 ? SearchDomain::User : d == 2 ? SearchDomain::Network : SearchDomain::Local;
    auto p = platform::os::standardFolder(folders[which], sd);
    if (!p) return std::nullopt;
    return bfs::path(*p);
}

// There is no domain to judge by here, so the owner permissions are repaired for whatever folder
// is passed.
OX_OptionalPath SPrepareDirectory(const bfs::path& path, int mode) { return prepare(path, mode, true); }

namespace {

OX_OptionalPath prepare(const bfs::path& path, int mode, bool repair) {
    error_code ec;
    // status follows symbolic links, so a link to a folder counts as a folder. A status call that
    // fails counts as a missing path, and the mode then decides.
    const auto st = bfs::status(path, ec);
    const bool exists = !ec && bfs::exists(st);
    if (exists && bfs::is_directory(st)) {
        if (repair) OX_FilesystemSupport::fixPermissions(path);
        return path;
    }
    if (exists) {
        // Something other than a folder is in the way: an alias would be
        // followed here, but there are none on this platform, so nothing is
        // created over it and the lookup ends.
        bool changed = false, isDirectory = false;
        auto resolved = OX_FilesystemSupport::resolveSystemLink(path, changed, isDirectory);
        if (resolved && changed && isDirectory) {
            if (repair) OX_FilesystemSupport::fixPermissions(path);
            return resolved;
        }
        return std::nullopt;
    }
    // Reached only when nothing was found at the path, so even PathOnly yields nothing when a
    // plain file is in the way.
    if (mode == OX_FolderCreate::PathOnly) return path;
    if (mode == OX_FolderCreate::ExistingOnly) return std::nullopt;

    const bfs::path parent = path.parent_path();
    // The parent's owner and permissions decide whether the creation can succeed, so they are
    // logged before the attempt.
    if (auto a = platform::os::fileAttributes(parent.string()))
        OX_FilesLog::format("file attributes for '{}': posix {} owner '{}' group '{}'", parent.string(),
                            a->posixPermissions, a->owner, a->group);
    OX_FilesLog::format("Creating directories '{}'", path.string());
    // Creates missing parents too, which is how unprepared levels such as "Audio" come into being.
    bfs::create_directories(path, ec);
    if (ec || !bfs::is_directory(path, ec)) return std::nullopt;
    if (repair) OX_FilesystemSupport::fixPermissions(path);
    return path;
}

}  // namespace

OX_OptionalPath SFindDirectory(int kind, int domain, const std::string& maker, const std::string& product,
                               const std::string& subProduct, int mode) {
    // Path and filesystem calls may throw; a failure is logged and becomes an empty result, as the
    // callers are promised.
    try {
        return resolve(kind, normalisedDomain(domain), Names{maker, product, subProduct}, mode);
    } catch (const std::exception& e) {
        OX_FilesLog::format("SFindDirectory failed for domain:{} type:{} - {}", domain, kind, e.what());
    }
    return std::nullopt;
}

OX_OptionalPath SFindDirectoryForProduct(int kind, int domain, const OX_ProductInfo* record, int mode) {
    // Empty names add no level, so ProductData for a null record is the Application Support folder
    // itself.
    if (!record) return SFindDirectory(kind, domain, {}, {}, {}, mode);
    return SFindDirectory(kind, domain, field(record->maker), field(record->product), field(record->subProduct),
                          mode);
}

OX_OptionalPath SFindModuleDirectory(int domain, const std::string& maker, const std::string& product,
                                     const std::string& subProduct, const std::string& module, int mode) {
    try {
        // Tunings are shared by the maker's products, so the product names play no part in this
        // path.
        if (module == "Tuning") return SFindDirectory(OX_FolderKind::Tunefiles, domain, maker, product, subProduct, mode);
        auto modules = SFindDirectory(OX_FolderKind::Modules, domain, maker, product, subProduct, mode);
        // This level is added outside resolve, so the repair flag is worked out again from the
        // domain. An empty module name yields the Modules folder.
        return level(modules, module, mode, normalisedDomain(domain) == OX_FolderDomain::User);
    } catch (const std::exception& e) {
        OX_FilesLog::format("SFindModuleDirectory failed for module :{} - {}", module, e.what());
    }
    return std::nullopt;
}

const std::string& getTempDirectory() {
    static const std::string tmp = "/tmp";
    return tmp;
}
