/*
 * Turns an archive's entries into an install plan and then carries that plan out. FolderMap
 * translates an entry path into a base folder and a path below it; planInstall does this for the
 * entries that pass its filters, compares each target with the disk, and checks the sum against
 * the limits. executeInstallPlan then walks the items in order, settles what happens to files
 * already there, and has the reader extract the rest in batches. It relies on the plan's view of
 * the disk (exists, identical, ownFile), so both need the same archive and should run close
 * together. Errors gather in the shared context.
 */
#include "archives/OX_InstallPlan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "OrvexFrame/files/OX_FileArchiveConfig.h"
#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_FileView.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_ProductFolders.h"

namespace OX_FileArchive {

namespace bfs = boost::filesystem;

namespace {

// Members extracted between two flushes of the disk.
constexpr size_t kInstallBatchFiles = 512;

// mappingKind steers FolderMap::map: 2 and 3 are chosen by sub-product and drop the path up to and
// including its name, 3 also sends files into ".previews" folders, and the other kinds drop just
// the top folder.
struct FolderRow {
    const char* key;
    int domain;
    int folderKind;
    int mappingKind;
};

// The archive's top folders and where they go: every kind into the user's
// own folders, which the user may always write. The machine's folders belong
// to whoever installed the product; what an administrator put there is still
// read beside the user's (the readers look in both domains).
constexpr FolderRow kFolderTable[] = {
    {"Presets", OX_FolderDomain::User, OX_FolderKind::AudioPresets, 2},
    {"NKS Presets", OX_FolderDomain::User, OX_FolderKind::NKSPresets, 2},
    {"NKS Previews", OX_FolderDomain::User, OX_FolderKind::NKSPresets, 3},
    {"Documentation", OX_FolderDomain::User, OX_FolderKind::Documentation, 1},
    {"Modules", OX_FolderDomain::User, OX_FolderKind::Modules, 1},
    {"Wavetables", OX_FolderDomain::User, OX_FolderKind::Wavetables, 1},
    {"Tunefiles", OX_FolderDomain::User, OX_FolderKind::Tunefiles, 0},
};

// Empty elements are dropped, so "/a//b/" gives "a" and "b". When no slash is left, `end` becomes
// the size and `start` moves one past it, which ends the loop.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Gives an empty string when `first` is at or past the end; map reads that as the mapped folder
// itself.
std::string joinFrom(const std::vector<std::string>& elements, size_t first) {
    std::string out;
    for (size_t i = first; i < elements.size(); ++i) {
        if (!out.empty()) out += '/';
        out += elements[i];
    }
    return out;
}

// Compares byte by byte. The casts matter because tolower is undefined for negative char values,
// which bytes of UTF-8 text can be.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string firstElement(const std::string& path) { return path.substr(0, path.find('/')); }

// The last element's extension as a path gives it (from its last '.', the
// whole of ".name"), without making a path of it: the plan looks at every
// member's.
std::string_view extensionOf(const std::string& path) {
    // The dot is searched in the last element alone: "a.b/c" has no extension, "a/.json" has
    // ".json". The result points into `path` and must not outlive it.
    const size_t slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name == "." || name == "..") return {};
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// The text of the first error is kept and later ones just raise the count, so call it in the order
// in which errors should matter.
void recordError(InstallThreadContext& context, const std::string& text) {
    ++context.errorCount;
    if (context.firstError.empty()) context.firstError = text;
}

// The old file's bytes under `backup`, complete or not at all: a hard link
// where both lie on one file system, else a copy made under a hidden name
// beside the backup and renamed into place once it is whole.
bool keepCopy(const bfs::path& original, const bfs::path& backup) {
    fileStep("link", backup.string());
    // A link shares the old file's data, so it preserves the old content as long as the new file
    // takes over the name rather than being written into the old file. Linking also fails when the
    // backup name is taken; the copy below then takes that case too.
    if (::link(original.c_str(), backup.c_str()) == 0) return true;
    const bfs::path partial = backup.parent_path() / ("." + backup.filename().string() + ".vlr-backup");
    boost::system::error_code ec;
    // Clears what an interrupted earlier copy may have left under the hidden name.
    bfs::remove(partial, ec);
    fileStep("copy", partial.string());
    if (!OX_FilesystemSupport::copy(original, partial)) {
        bfs::remove(partial, ec);
        return false;
    }
    fileStep("rename", backup.string());
    // Both names lie in one folder, so the rename is a single step, and it replaces a file that
    // already has the backup's name.
    if (::rename(partial.c_str(), backup.c_str()) != 0) {
        bfs::remove(partial, ec);
        return false;
    }
    return true;
}

// Free bytes on the file system that holds `folder` (or would hold it).
std::optional<uint64_t> freeBytesFor(bfs::path folder) {
    // Climbs to the nearest folder that exists, since the target may not have been made yet. A
    // relative path with no existing part ends up empty and gives no answer, which
    // checkInstallSize takes as no objection.
    boost::system::error_code ec;
    while (!folder.empty() && !bfs::exists(folder, ec)) folder = folder.parent_path();
    if (folder.empty()) return std::nullopt;
    const bfs::space_info info = bfs::space(folder, ec);
    if (ec) return std::nullopt;
    return static_cast<uint64_t>(info.available);
}

}  // namespace

// Refusal::None leaves the switch and gives the success text.
std::string refusalText(const std::string& title, Refusal refusal) {
    switch (refusal) {
        case Refusal::Damaged: return fmt::format("'{}' not installed: damaged", title);
        case Refusal::TooLarge: return fmt::format("'{}' not installed: too large", title);
        case Refusal::NoSpace: return fmt::format("'{}' not installed: not enough free space", title);
        case Refusal::None: break;
    }
    return fmt::format("'{}' installed", title);
}

std::string describeBytes(uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} {}", bytes, bytes == 1 ? "byte" : "bytes");
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // 1536 bytes give 1.5 and stay in KiB; 1048576 bytes give 1024.0 KiB, are divided once more
    // and become 1 MiB. The second condition keeps `unit` inside the table.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    std::string text = fmt::format("{:.1f}", value);
    // Whole values lose their ".0": "2.0" becomes "2", while "2.5" stays.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text + " " + kUnits[unit];
}

// The total is judged first, then each folder in the order given; the first refusal is returned.
// No value means that the install may go on.
std::optional<SizeRefusal> checkInstallSize(const std::string& title, uint64_t totalBytes,
                                            const std::vector<std::pair<std::string, uint64_t>>& bytesPerFolder) {
    const Limits& limits = archiveLimits();
    if (totalBytes > limits.installBytes)
        return SizeRefusal{Refusal::TooLarge,
                           fmt::format("Installing '{}' needs {}, more than the {} one install may write.", title,
                                       describeBytes(totalBytes), describeBytes(limits.installBytes))};
    for (const auto& [folder, bytes] : bytesPerFolder) {
        const auto free = freeBytesFor(folder);
        // The reserve is compared before it is subtracted, because the unsigned difference would
        // otherwise wrap to a huge number. With 10 GiB free and a reserve of 1 GiB, exactly 9 GiB
        // still fit.
        if (free && (*free < limits.freeSpaceReserve || bytes > *free - limits.freeSpaceReserve))
            return SizeRefusal{
                Refusal::NoSpace,
                fmt::format("Installing '{}' needs {} in '{}', which has {} free, and {} must stay free.", title,
                            describeBytes(bytes), folder, describeBytes(*free), describeBytes(limits.freeSpaceReserve))};
    }
    return std::nullopt;
}

// Names are compared with case. ".json" counts at any depth and so does a hidden element, while
// "__MACOSX" counts as the top folder alone.
bool isExcludedByName(const std::string& entryPath) {
    if (extensionOf(entryPath) == ".json") return true;
    const size_t first = entryPath.find_first_not_of('/');
    if (first == std::string::npos) return false;
    // Without a further slash the length is a huge number, which substr cuts to the end of the
    // text.
    const std::string_view top = std::string_view(entryPath).substr(first, entryPath.find('/', first) - first);
    // An element that starts with '.': the first, or one after a separator.
    return top == "__MACOSX" || entryPath[first] == '.' || entryPath.find("/.") != std::string::npos;
}

// Makes one mapping per table row and sub-product, in that order. With no sub-products the map
// stays empty and no entry gets a destination.
FolderMap FolderMap::build(const std::string& maker, const std::string& product,
                           const std::vector<std::string>& subProducts) {
    FolderMap map;
    for (size_t row = 0; row < std::size(kFolderTable); ++row)
        for (const std::string& sub : subProducts) map.addMapping(row, maker, product, sub);
    return map;
}

void FolderMap::addMapping(size_t row, const std::string& maker, const std::string& product,
                           const std::string& subProduct) {
    const FolderRow& r = kFolderTable[row];
    const std::string productName = (product == "StrionDK" && subProduct == "Strion2") ? "Strion2" : product;
    const auto folder = SFindDirectory(r.folderKind, r.domain, maker, productName, subProduct, OX_FolderCreate::PathOnly);
    if (!folder) {
        // A row without a folder is logged and left out; entries below that top folder then find
        // no mapping for this sub-product.
        OX_FilesLog::format("FolderMap: Can't find mapping for sub-dir {}.", r.key);
        return;
    }
    mappings_.push_back(Mapping{r.key, r.domain, r.folderKind, r.mappingKind, folder->string(), subProduct});
}

// The first match wins, so for kinds other than 2 and 3, which ignore the sub-product, the mapping
// of the first sub-product is used. The sub-product is compared with case here, unlike in
// matchSubProduct. The pointer refers into mappings_ and lasts until that list changes.
const FolderMap::Mapping* FolderMap::find(const std::string& topFolder, const std::string& second) const {
    for (const Mapping& m : mappings_) {
        if (m.key != topFolder) continue;
        if ((m.mappingKind == 2 || m.mappingKind == 3) && m.subProduct != second) continue;
        return &m;
    }
    return nullptr;
}

// Moves `position` forward to the first element that names one of the sub-products and leaves it
// there; on failure it stands at the end of the elements.
bool FolderMap::matchSubProduct(const std::vector<std::string>& elements, size_t& position,
                                const std::vector<std::string>& subProducts) {
    for (; position < elements.size(); ++position)
        for (const std::string& sub : subProducts)
            if (equalsIgnoringCase(elements[position], sub)) return true;
    return false;
}

// Returns the base folder and the path below it, or nothing when the entry is not to be installed.
// With sub-product "Pads", "Presets/Pads/Warm/a.x" becomes "Warm/a.x" below the Pads preset
// folder; "Modules/Foo/b" becomes "Foo/b".
std::optional<std::pair<std::string, std::string>> FolderMap::map(const std::string& entryPath,
                                                                  const std::vector<std::string>& subProducts,
                                                                  bool nksContent) const {
    const auto elements = splitPath(entryPath);
    if (elements.empty()) return std::nullopt;
    const std::string& top = elements[0];
    const std::string second = elements.size() > 1 ? elements[1] : std::string();
    // Both top folders are in the table, so without this test their entries would be installed for
    // content that is not NKS.
    if (!nksContent && (top == "NKS Presets" || top == "NKS Previews")) return std::nullopt;
    const Mapping* m = find(top, second);
    if (!m) return std::nullopt;
    std::string relative;
    if (m->mappingKind == 2 || m->mappingKind == 3) {
        if (elements.size() == 1) return std::nullopt;
        size_t position = 0;
        if (!subProducts.empty()) {
            if (!matchSubProduct(elements, position, subProducts)) {
                OX_FilesLog::format("ERROR[map]: no subproduct for path {}", entryPath);
                return std::nullopt;
            }
            // Steps over the sub-product's own name, as the mapping was made for that sub-product.
            // When the archive names none, `position` stays 0 and the top folder remains in the
            // path.
            ++position;
        }
        relative = joinFrom(elements, position);
    } else {
        relative = joinFrom(elements, 1);
    }
    if (m->mappingKind == 3) {
        const bfs::path rel(relative);
        // A preview goes into a hidden folder beside its preset's place: "Warm/a.ogg" becomes
        // "Warm/.previews/a.ogg". A folder entry "Warm" becomes "Warm/.previews", so the folder
        // made is the one its files need.
        if (rel.extension() == ".ogg") relative = (rel.parent_path() / ".previews" / rel.filename()).generic_string();
        else relative = relative.empty() ? ".previews" : relative + "/.previews";
    }
    return std::make_pair(m->destination, relative);
}

// Looks at the disk without creating or replacing anything. A plan with an error text holds no
// items, so executing it writes no members. The caller's moduleNames is added to, not cleared, and
// gains names even when the plan is later refused for its size.
InstallPlan planInstall(Reader& reader, bool quiet, const FolderMap& folderMap, int64_t windowStart,
                        int64_t windowEnd, std::unordered_set<std::string>& moduleNames, bool nksContent) {
    InstallPlan plan;
    // A member larger than one file may be makes the whole set too large:
    // installed without it, the set would be incomplete.
    if (const size_t oversized = reader.oversizedEntries()) {
        plan.refusal = Refusal::TooLarge;
        plan.error = fmt::format("'{}' holds {} larger than the {} one file may have.", printableName(reader.getTitle()),
                                 oversized == 1 ? std::string("a file") : fmt::format("{} files", oversized),
                                 describeBytes(archiveLimits().memberBytes));
        OX_FilesLog::format("ERROR: {}", plan.error);
        return plan;
    }
    // An archive without this user data leaves the list empty, which makes map keep the whole path
    // for kinds 2 and 3.
    std::vector<std::string> subProducts;
    if (const auto* list = reader.findUserData<std::vector<std::string>>("sub_product")) subProducts = *list;
    std::vector<std::pair<std::string, uint64_t>> bytesPerBase;
    plan.items.reserve(reader.entries().size());
    // The members of a folder come one after another: the folder is looked
    // at once, and in a folder that is not there (a new set's) nothing is
    // looked for file by file.
    std::string lookedAtFolder;
    bool folderMissing = false;

    for (const Entry& entry : reader.entries()) {
        if (isExcludedByName(entry.path)) {
            if (!quiet) OX_FilesLog::format("note: skipping {} by name filter.", entry.path);
            continue;
        }
        const std::string_view ext = extensionOf(entry.path);
        if (ext == ".plist" || ext == ".xml") continue;
        const auto mapped = folderMap.map(entry.path, subProducts, nksContent);
        if (!mapped) continue;
        // A file never takes the place of a mapped folder itself.
        if (!entry.isDir && mapped->second.empty()) continue;
        // Runs after the mapping, so just modules that have a destination are named.
        // "Modules/Foo/b" adds "Foo"; an identical file adds its module too.
        if (entry.path.compare(0, 8, "Modules/") == 0) {
            const auto elements = splitPath(entry.path);
            if (elements.size() > 1) moduleNames.insert(elements[1]);
        }

        InstallPlan::Item item;
        item.entryPath = entry.path;
        item.base = mapped->first;
        item.relative = mapped->second;
        item.isFolder = entry.isDir;
        // base / relative and its folder, put together as text: relative is
        // a clean entry path.
        std::string destinationText = item.base;
        // An empty relative path stands for the mapped folder itself, so the base is used as it
        // is.
        if (!item.relative.empty()) {
            if (!destinationText.empty() && destinationText.back() != '/') destinationText += '/';
            destinationText += item.relative;
        }
        // The slash is kept when it is the first character: the folder of "/a" is "/", not an
        // empty text.
        const size_t cut = destinationText.rfind('/');
        const std::string folder =
            cut == std::string::npos ? std::string() : destinationText.substr(0, cut == 0 ? 1 : cut);
        const bfs::path destination(std::move(destinationText));
        boost::system::error_code ec;
        if (folder != lookedAtFolder) {
            lookedAtFolder = folder;
            struct stat st {};
            // Just these two errors prove that the folder is not there. After another one, such as
            // a denied access, each file is still looked at by itself.
            folderMissing = ::lstat(folder.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
        }
        const bool exists = !folderMissing && OX_STD::pathIsTaken(destination);

        if (entry.isDir) {
            // An existing folder needs no work and gets no item, unlike an identical file, which
            // stays in the plan to be counted.
            if (exists) {
                if (!quiet) OX_FilesLog::format("nothing to do for {} - directory already exists.", destination.string());
                continue;
            }
            if (!quiet) OX_FilesLog::format("marking directory {} for creation.", destination.string());
            plan.items.push_back(std::move(item));
            continue;
        }

        item.exists = exists;
        if (exists) {
            const int64_t written = static_cast<int64_t>(bfs::last_write_time(destination, ec));
            // Both ends of the window count as inside. This has to be settled before file_size
            // below reuses `ec`, or a failed time lookup would go unnoticed.
            const bool inWindow = !ec && windowStart <= written && written <= windowEnd;
            // Judged by content: the size first, the CRC-32 only when the sizes agree.
            const auto size = bfs::file_size(destination, ec);
            bool same = !ec && size == entry.size;
            // An entry without a CRC is not taken as identical, even when the sizes agree. Testing
            // that first also spares reading the file.
            if (same) same = entry.hasCrc && OX_FileView::FileMap(destination).crc32() == entry.crc;
            item.identical = same;
            // An existing file gets exactly one verdict: identical, own (written within the
            // window, replaced without asking) or conflict. Only conflicts are counted for the
            // question to the user.
            item.ownFile = !same && inWindow;
            if (!same && !inWindow) ++plan.conflicts;
        }
        if (!item.identical) {
            // Folders and identical files add nothing here. A file that replaces another counts
            // with its full size, because the old one stays until the new one is complete.
            ++plan.toWrite;
            plan.bytesToWrite += entry.size;
            auto it = std::find_if(bytesPerBase.begin(), bytesPerBase.end(),
                                   [&](const auto& p) { return p.first == item.base; });
            // The insert may move the list's elements, so `it` is taken anew from its result.
            if (it == bytesPerBase.end()) it = bytesPerBase.insert(bytesPerBase.end(), {item.base, 0});
            it->second += entry.size;
        }
        if (!quiet)
            OX_FilesLog::format("marking file {} to install{}", destination.string(),
                                !exists           ? "."
                                : item.identical ? ", file already exists, but is identical."
                                                 : ", file already exists.");
        plan.items.push_back(std::move(item));
    }

    // The limits: what one install may write, and what the disk can take.
    if (auto refusal = checkInstallSize(reader.getTitle(), plan.bytesToWrite, bytesPerBase)) {
        plan.refusal = refusal->kind;
        plan.error = refusal->text;
    }
    if (!plan.error.empty()) {
        OX_FilesLog::format("ERROR: {}", plan.error);
        // Dropping the items is what keeps a refused plan from being carried out; bytesToWrite
        // keeps its value.
        plan.items.clear();
        plan.conflicts = plan.toWrite = 0;
    }
    return plan;
}

// A failed item is recorded and the loop goes on with the next. Skipped and identical files count
// as planned but not as failed.
void executeInstallPlan(const InstallPlan& plan, const std::optional<std::string>& backupFolder, Reader& reader,
                        OverwriteMode mode, bool quiet, InstallThreadContext& context,
                        OX_DisplayInfo::Progress* progress) {
    // Members refused when the archive was read count as files that could
    // not be installed.
    const int refused = static_cast<int>(reader.refusedEntries());
    context.filesPlanned += refused;
    context.filesFailed += refused;
    if (refused > 0) {
        // One error for each member left out, as the log lists each of them.
        recordError(context, fmt::format("{} entries of '{}' were left out as unsafe or too large.",
                                         reader.refusedEntries(), printableName(reader.getTitle())));
        // recordError has already counted one: with 3 refused members it adds 1 and this line adds
        // 2.
        context.errorCount += refused - 1;
    }
    if (!plan.error.empty()) recordError(context, plan.error);
    const size_t n = plan.items.size();
    // Identical files count as planned too; folders do not, which is why their errors go to
    // recordError and not to fileFailed.
    for (const InstallPlan::Item& item : plan.items)
        if (!item.isFolder) ++context.filesPlanned;
    const auto fileFailed = [&context](const std::string& text) {
        recordError(context, text);
        ++context.filesFailed;
    };
    // The members are written in batches, each flushed to the disk once
    // before its files take their names (a power loss leaves no empty file
    // under a name). A file that cannot be placed then counts as failed
    // and is no preset to add.
    reader.beginBatch(kInstallBatchFiles, [&context, &fileFailed](const std::string& destination, const std::string& error) {
        // A file reported here had already been listed as a preset after its extraction, so its
        // path is taken out again. The match is by text, so the lists must hold the same spelling
        // that extractFile was given.
        fileFailed(fmt::format("Could not install '{}': {}", destination, error));
        for (auto* list : {&context.updatedPresetPaths, &context.addedPresetPaths})
            list->erase(std::remove(list->begin(), list->end(), destination), list->end());
    });
    // Finishes the last, partly filled batch on every way out of the function, exceptions
    // included. It is declared after fileFailed so that it is destroyed first: the callback refers
    // to fileFailed and may still run during finishBatch.
    struct FinishBatch {
        Reader& reader;
        ~FinishBatch() { reader.finishBatch(); }
    } finishBatch{reader};
    // The files of one folder come one after another: its chain of folders
    // is checked, made and repaired once, not once per file.
    std::string checkedFolder, preparedParent;
    for (size_t i = 0; i < n; ++i) {
        const InstallPlan::Item& item = plan.items[i];
        const auto reportProgress = [&] {
            if (progress) progress->setProgress(static_cast<float>(i + 1) / static_cast<float>(n) * 100.0f);
        };
        if (item.identical) {
            if (!quiet) OX_FilesLog::format("skipping identical file {}.", item.entryPath);
            reportProgress();
            continue;
        }
        std::optional<std::string> contained;
        // The zero character cannot occur in a path, so it keeps base and folder apart: "/a" with
        // "b/c" and "/a/b" with "c" give different keys. Folders and files directly in the base
        // have an empty key and go through the full check.
        const size_t slash = item.relative.rfind('/');
        const std::string folderKey =
            item.isFolder || slash == std::string::npos ? std::string() : item.base + '\0' + item.relative.substr(0, slash);
        if (item.relative.empty()) {
            contained = item.base;
        } else if (!folderKey.empty() && folderKey == checkedFolder && checkEntryPath(item.relative)) {
            contained = item.base + "/" + item.relative;  // its folders were checked for the file before
        } else {
            contained = containedPath(item.base, item.relative);
            // A failed check clears the key, so the next file of that folder is checked in full
            // and cannot take the short way above.
            checkedFolder = contained ? folderKey : std::string();
        }
        // A file with an empty relative path would take the place of the mapped folder itself, so
        // it is refused here as well as in the plan.
        if (!contained || (item.relative.empty() && !item.isFolder)) {
            logUnsafeEntry(item.entryPath, reader.getPath());
            const std::string text =
                fmt::format("Could not install '{}': its destination leaves '{}'.", item.entryPath, item.base);
            if (item.isFolder) recordError(context, text);
            else fileFailed(text);
            reportProgress();
            continue;
        }
        const bfs::path destination(*contained);
        boost::system::error_code ec;

        if (item.isFolder) {
            // The disk is asked again because the plan may be out of date by now: an earlier item
            // of this loop may have made the folder.
            if (!OX_STD::pathIsTaken(destination)) {
                if (bfs::exists(destination.parent_path(), ec)) OX_FilesystemSupport::fixPermissions(destination.parent_path());
                fileStep("mkdir", destination.string());
                bfs::create_directories(destination, ec);
                if (ec) {
                    recordError(context, ec.message());
                    OX_FilesLog::format("Error: Could not create directory at '{}', error: '{}'.", destination.string(),
                                        ec.message());
                }
            }
            reportProgress();
            continue;
        }

        // Decided by the entry's top folder in the archive, so files from "NKS Presets" do not
        // enter the preset lists.
        const bool isPreset = firstElement(item.entryPath) == "Presets";
        bool replace = false;
        if (item.exists && item.ownFile) {
            // Applies whatever the mode, even Skip: the file was written within the window and was
            // not part of the question.
            replace = true;
        } else if (item.exists) {
            // Reached just for files that differ from the archive's and lie outside the window,
            // the ones counted as conflicts.
            switch (mode) {
                case Skip:
                    if (!quiet) OX_FilesLog::format("skipping file {}.", item.entryPath);
                    reportProgress();
                    continue;
                case Replace:
                    if (!quiet) OX_FilesLog::format("deleting file {}.", destination.string());
                    replace = true;
                    break;
                case Backup:
                    if (backupFolder) {
                        // Uses the full entry path, not the relative one, so files with equal
                        // relative paths from different top folders do not meet in the backup:
                        // "Presets/Pads/a" keeps all three elements.
                        const auto backupPath = containedPath(*backupFolder, item.entryPath);
                        if (!backupPath) {
                            fileFailed(fmt::format("Could not back up '{}'.", destination.string()));
                            reportProgress();
                            continue;
                        }
                        if (!quiet) OX_FilesLog::format("moving old file {} to {}.", destination.string(), *backupPath);
                        const bfs::path backup(*backupPath);
                        if (!OX_STD::pathIsTaken(backup.parent_path())) {
                            fileStep("mkdir", backup.parent_path().string());
                            // `ec` is fresh for each item, so when the folder is already there it
                            // holds no error and the copy below goes ahead.
                            bfs::create_directories(backup.parent_path(), ec);
                        }
                        // The old file stays in place until the new one is
                        // complete: a failed extraction costs the user nothing.
                        const bool saved = !ec && keepCopy(destination, backup);
                        if (!saved) {
                            const std::string text =
                                fmt::format("Could not back up '{}' to '{}'.", destination.string(), *backupPath);
                            OX_FilesLog::format("Error: {}", text);
                            fileFailed(text);
                            reportProgress();
                            continue;
                        }
                        // Set just after the old file has been saved; each failure above leaves
                        // with the old file untouched.
                        replace = true;
                    } else {
                        // Replacing without a backup would lose the user's
                        // edit, which the question promised to keep.
                        const std::string text = fmt::format(
                            "Could not replace '{}': no backup folder could be made to keep the old file in.",
                            destination.string());
                        OX_FilesLog::format("Error: {}", text);
                        fileFailed(text);
                        reportProgress();
                        continue;
                    }
                    break;
                // An unknown mode ends the whole install, not just this file; finishBatch still
                // runs for the members extracted before.
                default: throw std::runtime_error("ERROR: overwrite mode invalid.");
            }
        }

        const bfs::path parent = destination.parent_path();
        // The comparison comes first to spare a look at the disk for each further file in the same
        // folder.
        if (parent.string() != preparedParent && !OX_STD::pathIsTaken(parent)) {
            fileStep("mkdir", parent.string());
            bfs::create_directories(parent, ec);
            if (ec) {
                const std::string text =
                    fmt::format("Destination parent directory '{}' could not be created. Could not copy '{}', error: '{}'",
                                parent.string(), item.entryPath, ec.message());
                fileFailed(text);
                OX_FilesLog::format("Error: {}", text);
                reportProgress();
                continue;
            }
            reader.noteFolderMade(parent.string());
        }
        // The parent is remembered once it exists and its permissions are repaired. A failure
        // above continues before this point, so the next file of that folder tries to create it
        // again.
        if (parent.string() != preparedParent) {
            OX_FilesystemSupport::fixPermissions(parent);
            preparedParent = parent.string();
        }
        if (reader.extractFile(item.entryPath, destination.string(), replace)) {
            // Whether the preset counts as updated or added follows from what the plan found on
            // the disk. The entry is provisional: the batch callback removes it when the file
            // cannot be put in place.
            if (isPreset) (item.exists ? context.updatedPresetPaths : context.addedPresetPaths).push_back(destination.string());
        } else {
            fileFailed(reader.lastError());
        }
        reportProgress();
    }
}

}  // namespace OX_FileArchive
