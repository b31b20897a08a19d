#pragma once
// Installing a sound set in two passes: planInstall decides, entry by entry
// and without writing anything, where each member goes, what is there already
// and what would overwrite a different file; executeInstallPlan carries the
// plan out under the overwrite mode the user chose.
//
// The archive's top folders name the kind of content and map to the
// product's folders in the user's domain (FolderMap): "Presets" to the
// user's preset folder of a sub-product, "NKS Presets" and "NKS Previews" to
// the user's NKS folder of a sub-product, "Documentation", "Modules",
// "Wavetables" and "Tunefiles" to the user's folders of those kinds. Nothing
// is written into the machine's folders. Destinations always lie below their mapped folder:
// entry names are checked when the archive is read, and nothing is written
// through a link below a mapped folder.
//
// Threads: the install worker's thread; the progress object is shared.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "OrvexFrame/files/OX_FileArchive.h"
#include "archives/OX_ArchiveContexts.h"
#include "archives/OX_DisplayInfo.h"

namespace OX_FileArchive {

// Why a whole set is not installed.
enum class Refusal { None, Damaged, TooLarge, NoSpace };

// "'Title' not installed: damaged" and so on: what the progress shows.
std::string refusalText(const std::string& title, Refusal refusal);

// A byte count as a person reads it: "512 bytes", "1.5 MiB", "1 GiB".
std::string describeBytes(uint64_t bytes);

struct SizeRefusal {
    Refusal kind = Refusal::None;  // TooLarge or NoSpace
    std::string text;              // the sentence for the log and the error box
};

// Why writing `totalBytes` (`bytesPerFolder` into each folder) for the set
// `title` would break the limits: more than one install may write, or less
// than the reserve left free (the text names the reserve). Nothing when it fits.
std::optional<SizeRefusal> checkInstallSize(const std::string& title, uint64_t totalBytes,
                                            const std::vector<std::pair<std::string, uint64_t>>& bytesPerFolder);

// Never installed: ".json" files, anything with an element starting with '.',
// anything below a top "__MACOSX".
bool isExcludedByName(const std::string& entryPath);

class FolderMap {
public:
    struct Mapping {
        std::string key;  // the archive's top folder
        int domain = 0;
        int folderKind = 0;
        // 0, 1: the rest below the top folder; 2: below a sub-product folder;
        // 3: as 2, with NKS previews placed in ".previews" folders.
        int mappingKind = 0;
        std::string destination;  // need not exist
        std::string subProduct;
    };

    // One record per table row and sub-product, in that order.
    static FolderMap build(const std::string& maker, const std::string& product,
                           const std::vector<std::string>& subProducts);
    // Resolves one table row for one sub-product (logs when it cannot).
    void addMapping(size_t row, const std::string& maker, const std::string& product, const std::string& subProduct);
    // The first record for the top folder (and, for kinds 2 and 3, the
    // sub-product named exactly by the second element).
    const Mapping* find(const std::string& topFolder, const std::string& second) const;
    // Advances `position` to the first element that names a sub-product,
    // ignoring letter case; false when none does.
    static bool matchSubProduct(const std::vector<std::string>& elements, size_t& position,
                                const std::vector<std::string>& subProducts);
    // (destination folder, path below it), or nothing when the entry is not installed.
    std::optional<std::pair<std::string, std::string>> map(const std::string& entryPath,
                                                           const std::vector<std::string>& subProducts,
                                                           bool nksContent) const;

    const std::vector<Mapping>& mappings() const { return mappings_; }

private:
    std::vector<Mapping> mappings_;
};

struct InstallPlan {
    struct Item {
        std::string entryPath;
        std::string base;
        std::string relative;
        bool isFolder = false;
        bool exists = false;     // something was at the destination when planning
        bool identical = false;  // and it has the entry's bytes
        // It is a file the last install wrote and nobody changed since (its
        // time lies in the install window), with other bytes than the entry:
        // an update replaces it without asking.
        bool ownFile = false;
    };
    int conflicts = 0;  // existing files that differ and are not the last install's
    int toWrite = 0;    // new files, conflicts and own files to update
    uint64_t bytesToWrite = 0;
    std::vector<Item> items;
    // Why the whole archive is refused (damaged, or the limits); the plan
    // then has no items and nothing of it is installed.
    Refusal refusal = Refusal::None;
    std::string error;
};

// Plans one archive. `windowStart`/`windowEnd` are the last install's window
// (seconds since 1970), (0, 0) without a receipt.
InstallPlan planInstall(Reader& reader, bool quiet, const FolderMap& folderMap, int64_t windowStart,
                        int64_t windowEnd, std::unordered_set<std::string>& moduleNames, bool nksContent);

// Carries a plan out. `mode` is Skip, Replace or Backup (anything else throws
// std::runtime_error "ERROR: overwrite mode invalid." when a conflict is met).
// Replacing writes the new file beside the old one and renames it over; a
// backup copies the old file away first; a failure of one item is counted in
// the context and the rest goes on. Progress: (i + 1) / n after item i.
void executeInstallPlan(const InstallPlan& plan, const std::optional<std::string>& backupFolder, Reader& reader,
                        OverwriteMode mode, bool quiet, InstallThreadContext& context,
                        OX_DisplayInfo::Progress* progress);

}  // namespace OX_FileArchive
