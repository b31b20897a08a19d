/*
 * Unpacks archives into folders and packs sources into archives, on a worker thread or, in
 * unpackSynced, on the caller's own. The thread mains pair each source with a destination and hand
 * the pairs to __unpack or __pack. Those load the source first, then settle what happens to an
 * existing destination, asking the main thread when the mode is Ask, and only then write. An item
 * that fails a check is logged and passed over, while a cancel ends the whole run. The context
 * carries the mode, the cancel flag and errorCount between worker and owner.
 */
#include "archives/OX_ArchiveWorkers.h"

#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <fmt/args.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdio>

#include "guihost/OX_DialogHost.h"
#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/object/OX_Types.h"
#include "archives/OX_InstallPlan.h"

namespace OX_FileArchive {

namespace bfs = boost::filesystem;

namespace {

std::string stemOf(const std::string& path) { return bfs::path(path).stem().string(); }

std::string withoutTrailingSeparator(const std::string& path) {
    // A final "." element is dropped, so "/a/Kit/." becomes "/a/Kit" and later filename, stem and
    // parent calls see the real last element. A lone "." has no parent and stays as it is.
    bfs::path p(path);
    while (p.filename() == "." && p.has_parent_path()) p = p.parent_path();
    return p.string();
}

// The text of "{filename}" templates, translated; a translation that does not
// format falls back to the template itself.
std::string namedText(OX_DialogHost& host, const std::string& text, const std::string& filename) {
    try {
        return fmt::format(fmt::runtime(host.translate(text)), fmt::arg("filename", filename));
    } catch (const fmt::format_error&) {
        return fmt::format(fmt::runtime(text), fmt::arg("filename", filename));
    }
}

// Asks whether an existing destination may be replaced; the answer goes into
// the context's mode: "Replace" gives Backup, anything else Skip.
void askReplace(PackThreadContext& context, const std::string& title, const std::string& text,
                const std::string& filename) {
    PackThreadContext* target = &context;  // the worker waits (and holds a share) while this runs
    // The result is not needed: if a cancel kept the question from running, the mode is still Ask,
    // which the callers treat as a refusal. Once a question has been answered the mode is no
    // longer Ask, so the same answer holds for the rest of the run.
    context.requestMainThread([target, title, text, filename](OX_DialogHost& host) {
        const std::string answer =
            host.showMessageBoxWithButtons(title, namedText(host, text, filename), {"Replace", "Skip"}, 2);
        target->mode.store(answer == "Replace" ? Backup : Skip);
    });
}

// The bytes an archive's files take, checked against the limits for `folder`.
std::optional<std::string> checkUnpackSize(const Reader& reader, const std::string& folder) {
    uint64_t total = 0;
    for (const Entry& e : reader.entries())
        if (!e.isDir) total += e.size;
    if (auto refusal = checkInstallSize(reader.getTitle(), total, {{folder, total}})) return refusal->text;
    return std::nullopt;
}

bool createFolders(const bfs::path& path) {
    boost::system::error_code ec;
    // An existing folder is success: create_directories then reports no error, and the check below
    // confirms that a directory really stands there.
    bfs::create_directories(path, ec);
    return !ec && bfs::is_directory(path, ec);
}

// A hidden name beside the archive being made, unique in this process.
std::string buildingName(const bfs::path& archive) {
    // fetch_add gives the old value, so in process 812 the third name, if made for "/a/Kit.zip",
    // is "/a/.Kit.zip.812-2.building". It lies in the archive's own folder, so the later rename
    // does not cross file systems.
    static std::atomic<unsigned> counter{0};
    return (archive.parent_path() / ("." + archive.filename().string() + "." + std::to_string(::getpid()) + "-" +
                                     std::to_string(counter.fetch_add(1)) + ".building"))
        .string();
}

// A null pointer marks something thrown that is not a std::exception; only then is the worker
// named.
void logThrown(const char* worker, const std::exception* e) {
    if (e) OX_FilesLog::format("{}", e->what());
    else OX_FilesLog::format("ERROR: {} failed with an unknown error.", worker);
}

}  // namespace

bool ensureDirectory(const std::string& path) {
    try {
        // False also when the path exists but is a file: nothing is created then and the directory
        // test fails.
        if (!bfs::exists(path)) bfs::create_directories(path);
        return bfs::is_directory(path);
    } catch (const std::exception& e) {
        OX_FilesLog::format("Error: exception for desintation dir {} - {}", path, e.what());
        return false;
    }
}

// True when one element of the path starts with a dot, not just the last: "Kit/.git/config" is
// hidden, while "./Kit/a.wav" is not, because "." and ".." are exempt.
bool isHiddenEntry(const std::string& entryPath) {
    for (const auto& element : bfs::path(entryPath))
        if (!element.empty() && element.string()[0] == '.' && element != "." && element != "..") return true;
    return false;
}

std::thread unpack(std::vector<std::string> archives, std::optional<std::string> destination, Verbose verbose,
                   ProgressPtr progress, PackContextPtr context) {
    // The lists are moved into the thread's closure, so the references passed on stay valid until
    // the worker function returns, whatever the caller does with its own copies.
    return std::thread([archives = std::move(archives), destination = std::move(destination), verbose,
                        progress = std::move(progress), context = std::move(context)] {
        unpackThreadMain(archives, destination, verbose, progress, context);
    });
}

void unpackThreadMain(const std::vector<std::string>& archives, const std::optional<std::string>& destination,
                      Verbose verbose, ProgressPtr progress, PackContextPtr context) {
    Finisher finisher(progress, context);
    try {
        if (destination && !ensureDirectory(*destination)) return;
        PathPairs pairs;
        for (const std::string& archive : archives) {
            // Up to two extensions are removed, here and where the folder is built:
            // "/in/Kit.tar.gz" becomes "/in/Kit.tar", then "/out/Kit" with the destination "/out",
            // or "/in/Kit" without one. Two archives that give the same folder name meet in
            // __unpack, where the second finds the first one's folder as an existing destination.
            bfs::path shortened(withoutTrailingSeparator(archive));
            shortened.replace_extension();
            const bfs::path folder = destination ? bfs::path(*destination) / shortened.stem()
                                                 : bfs::path(shortened).replace_extension();
            pairs.emplace_back(archive, folder.string());
        }
        __unpack(pairs, verbose, progress, context);
    } catch (const std::exception& e) {
        logThrown("unpack", &e);
    } catch (...) {
        logThrown("unpack", nullptr);
    }
}

void __unpack(const PathPairs& pairs, Verbose verbose, ProgressPtr progress, PackContextPtr context) {
    OX_STD::setThreadName("com.z-ka.unpack-soundarchive");
    Finisher finisher(progress, context);
    const bool loud = verbose == Loud;
    // Total and current count archives, not entries; the current number rises before the checks,
    // so a skipped archive still counts as passed.
    progress->setTotal(static_cast<int>(pairs.size()));
    int i = 0;
    for (const auto& pair : pairs) {
        const std::string& archive = pair.first;
        const std::string& destination = pair.second;
        if (context->isCancelled()) break;
        progress->setCurrent(++i);
        progress->setProgress(0.0f);
        progress->pushText(fmt::format("preparing unpacking '{}'", stemOf(archive)));
        const auto aborted = [&] { progress->pushText(fmt::format("unpacking '{}' aborted", stemOf(destination))); };

        // The archive is loaded before anything happens to an existing destination.
        auto reader = Reader::create(archive);
        if (!reader) {
            OX_FilesLog::format("ERROR: unpack failed, source path '{}' has no reader.", archive);
            continue;
        }
        if (!reader->load(archive, Reader::RootPathType::Contents)) {
            OX_FilesLog::format("ERROR: unpack failed, source path '{}' could not be loaded.", archive);
            continue;
        }
        // Entries refused on loading count as errors, but the remaining ones are still unpacked;
        // unpackSynced gives up in the same case.
        context->errorCount += static_cast<int>(reader->refusedEntries());
        // Measured against the parent, since the folder itself may not exist yet. The check comes
        // before the trash step, so an archive refused for its size leaves an existing folder
        // alone.
        if (const auto refusal = checkUnpackSize(*reader, bfs::path(destination).parent_path().string())) {
            OX_FilesLog::format("ERROR: unpack failed, {}", *refusal);
            aborted();
            continue;
        }

        if (OX_STD::pathIsTaken(destination)) {
            if (context->mode.load() == Ask)
                askReplace(*context, "Error", "Folder '{filename}' already exists.", destination);
            // Read again because the question may have changed it. Ask at this point means the
            // question never ran; Replace and Backup both go on to the trash step.
            const int mode = context->mode.load();
            if (context->isCancelled() || mode == Skip || mode == Stop || mode == Ask) {
                OX_FilesLog::format("ERROR: pack failed, destination archive '{}' already exists.", destination);
                aborted();
                continue;
            }
            if (loud) OX_FilesLog::format("pack: '{}' already exists, will remove.", destination);
            // The old folder is moved away whole, so its files do not mix with the archive's. If
            // that fails, the archive is passed over.
            if (!OX_FilesystemSupport::trash(destination)) {
                OX_FilesLog::format("ERROR: unpack failed, could not move '{}' to the trash.", destination);
                aborted();
                continue;
            }
        }
        if (!createFolders(destination)) {
            OX_FilesLog::format("ERROR: unpack failed, can't create destination directories for path {}.", destination);
            continue;
        }
        if (loud) OX_FilesLog::format("unpack: created path '{}'.", destination);

        progress->pushText(fmt::format("unpacking '{}'", stemOf(archive)));
        OX_FilesLog::format("unpacking '{}' into '{}'.", archive, destination);
        const auto& entries = reader->entries();
        bool cancelled = false;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (context->isCancelled()) {
                cancelled = true;
                break;
            }
            const Entry& entry = entries[k];
            // An entry for which containedPath gives no target is logged and counted, and the loop
            // goes on with the next one.
            const auto target = containedPath(destination, entry.path);
            if (!target) {
                logUnsafeEntry(entry.path, archive);
                ++context->errorCount;
            } else if (entry.isDir) {
                boost::system::error_code ec;
                // A folder made earlier as the parent of a file is fine.
                bfs::create_directories(*target, ec);
                if (ec) {
                    OX_FilesLog::format("ERROR: could not create directory {}:{} - {}.", archive, *target, ec.message());
                    ++context->errorCount;
                } else if (!bfs::is_directory(bfs::symlink_status(*target, ec))) {
                    // symlink_status does not follow links, so a link standing in the folder's
                    // place ends here even when it points to a directory.
                    OX_FilesLog::format("ERROR: could not create directory {}:{}.", archive, *target);
                    ++context->errorCount;
                }
            } else {
                // Archives often list files without their folders.
                const bfs::path parent = bfs::path(*target).parent_path();
                const bool parentReady = OX_STD::pathIsTaken(parent) || createFolders(parent);
                if (parentReady && reader->extractFile(entry.path, *target)) {
                    if (loud) OX_FilesLog::format("unpack: copied archive file {} to {}.", entry.path, *target);
                } else {
                    OX_FilesLog::format("ERROR: could not copy file {}:{} to {}.", archive, entry.path, *target);
                    ++context->errorCount;
                }
            }
            // Handled entries as a percentage, failed ones included: the first of four gives 25,
            // the last 100.
            progress->setProgress(static_cast<float>(k + 1) / static_cast<float>(entries.size()) * 100.0f);
        }
        if (cancelled) {
            aborted();
            // Leaves the loop over the archives, so those still waiting are not started; files
            // already written stay in the folder.
            break;
        }
        progress->pushText(fmt::format("soundset '{}' unpacked", stemOf(archive)));
    }
}

std::thread startPack(Type type, std::vector<std::string> sources, std::optional<std::string> destination,
                      Verbose verbose, ProgressPtr progress, PackContextPtr context) {
    return std::thread([type, sources = std::move(sources), destination = std::move(destination), verbose,
                        progress = std::move(progress), context = std::move(context)] {
        packThreadMain(type, sources, destination, verbose, progress, context);
    });
}

void packThreadMain(Type type, const std::vector<std::string>& sources, const std::optional<std::string>& destination,
                    Verbose verbose, ProgressPtr progress, PackContextPtr context) {
    Finisher finisher(progress, context);
    try {
        if (destination && !ensureDirectory(*destination)) return;
        PathPairs pairs;
        for (const std::string& source : sources) {
            // Trimmed first because the parent decides where the archive goes: "/a/Kit/." gives
            // "/a", while the untrimmed path would give "/a/Kit", inside the source itself.
            const std::string s = withoutTrailingSeparator(source);
            pairs.emplace_back(s, destination ? *destination : bfs::path(s).parent_path().string());
        }
        __pack(type, pairs, verbose, progress, context);
    } catch (const std::exception& e) {
        logThrown("pack", &e);
    } catch (...) {
        logThrown("pack", nullptr);
    }
}

void __pack(Type type, const PathPairs& pairs, Verbose verbose, ProgressPtr progress, PackContextPtr context) {
    OX_STD::setThreadName("com.z-ka.pack-archive");
    Finisher finisher(progress, context);
    const bool loud = verbose == Loud;
    // A trial writer, dropped at once: it ends the run early for a type that cannot be written,
    // and the loop below uses its own writer without testing it again.
    if (!Writer::create(type)) {
        OX_FilesLog::format("ERROR: pack failed, no archive writer for archive type {}.", static_cast<int>(type));
        return;
    }
    progress->setTotal(static_cast<int>(pairs.size()));
    int i = 0;
    for (const auto& [source, folder] : pairs) {
        if (context->isCancelled()) break;
        progress->setCurrent(++i);
        progress->setProgress(0.0f);
        auto writer = Writer::create(type);
        // A folder keeps its full name, since a dot there need not start an extension: folder "Kit
        // 1.5" gives "Kit 1.5" plus the writer's extension. A file such as "Kit.rar" gives "Kit"
        // plus that extension.
        const bool sourceIsFolder = classifyPath(source) == Type::DIR;
        const std::string name = sourceIsFolder ? bfs::path(source).filename().string() : stemOf(source);
        const std::string archive = (bfs::path(folder) / (name + writer->getExtension())).string();
        const std::string shown = stemOf(archive);
        progress->pushText(fmt::format("preparing packing '{}'", shown));

        auto reader = Reader::create(source);
        if (!reader) {
            OX_FilesLog::format("ERROR: pack failed, source dir '{}' has not archive format or doesn't exists.", source);
            continue;
        }
        // A relative source with no folder part, such as "Kit", has an empty parent path, which
        // does not exist, and is turned away here.
        if (!bfs::exists(folder)) {
            OX_FilesLog::format("ERROR: pack failed, destination dir '{}' doesn't exists.", folder);
            continue;
        }
        OX_FilesLog::format("packing '{}' into '{}'", source, archive);
        if (!reader->load(source, Reader::RootPathType::Contents)) {
            OX_FilesLog::format("ERROR: pack failed, could not load source file list for '{}'.", source);
            continue;
        }
        context->errorCount += static_cast<int>(reader->refusedEntries());

        const bool existed = OX_STD::pathIsTaken(archive);
        if (existed) {
            if (context->mode.load() == Ask)
                askReplace(*context, "File already exists", "Soundarchive '{filename}' already exists.", archive);
            const int mode = context->mode.load();
            if (context->isCancelled() || mode == Stop || mode == Skip || mode == Ask) {
                OX_FilesLog::format("ERROR: pack failed, destination archive '{}' already exists.", archive);
                progress->pushText(fmt::format("packing '{}' aborted", shown));
                continue;
            }
        }

        // Built under a hidden name and moved into place only when complete,
        // so a failed or cancelled pack never costs the archive that was there.
        const std::string building = buildingName(archive);
        if (!writer->open(building)) {
            OX_FilesLog::format("ERROR: pack failed, writer could not create archive at '{}'.", archive);
            continue;
        }
        progress->pushText(fmt::format("packing '{}'", shown));
        bool failed = false;
        // Failures and a cancel are thrown to the one handler below, so the writer is closed and
        // the unfinished file removed on each of these paths. After a cancel the next pass of the
        // outer loop then stops the run.
        try {
            const auto& entries = reader->entries();
            for (size_t k = 0; k < entries.size(); ++k) {
                if (context->isCancelled()) throw std::runtime_error(fmt::format("packing '{}' cancelled", archive));
                const Entry& entry = entries[k];
                if (isHiddenEntry(entry.path)) continue;
                if (entry.isDir) {
                    if (!writer->addDirectory(entry.path)) {
                        OX_FilesLog::format("Error: could not add dir '{}' to archive '{}'.", entry.path, archive);
                        throw std::runtime_error(fmt::format("could not add dir '{}' to archive '{}'.", entry.path, archive));
                    }
                    if (loud) OX_FilesLog::format("pack: adding dir '{}' to archive.", entry.path);
                } else {
                    auto data = reader->readFile(entry.path);
                    if (!data) {
                        OX_FilesLog::format("Error: could not get file '{}' in archive '{}'.", entry.path, archive);
                        throw std::runtime_error(fmt::format("could not get file '{}' in archive '{}'.", entry.path, archive));
                    }
                    if (!writer->addData(entry.path, std::move(*data), false)) {
                        OX_FilesLog::format("Error: could not write file '{}' to archive '{}'.", entry.path, archive);
                        throw std::runtime_error(fmt::format("could not write file '{}' to archive '{}'.", entry.path, archive));
                    }
                    if (loud) OX_FilesLog::format("pack: adding file '{}' to archive.", entry.path);
                    // Limits how many files the writer holds before they are written out; the
                    // limit is a count, whatever their size.
                    if (writer->heldCount() >= kPackFlushEvery) {
                        const size_t held = writer->heldCount();
                        if (!writer->flush())
                            throw std::runtime_error(fmt::format("could not write archive '{}'", archive));
                        if (loud) OX_FilesLog::format("pack: {} files written to '{}'.", held, archive);
                    }
                }
                progress->setProgress(static_cast<float>(k + 1) / static_cast<float>(entries.size()) * 100.0f);
            }
        } catch (const std::exception& e) {
            OX_FilesLog::format("ERROR: pack failed, {}.", e.what());
            failed = true;
        }
        // Closed on failure too, before the file is renamed or removed. A close that fails makes
        // the pack a failure even when each entry went in.
        if (!writer->close()) failed = true;
        boost::system::error_code ec;
        // The first step that touches the old archive, reached only once the new one is closed
        // without failure.
        if (!failed && existed) {
            if (loud) OX_FilesLog::format("pack: '{}' already exists, will remove.", archive);
            if (!OX_FilesystemSupport::trash(archive)) {
                OX_FilesLog::format("ERROR: pack failed, could not move '{}' to the trash.", archive);
                failed = true;
            }
        }
        if (!failed && bfs::exists(building, ec)) {
            bfs::rename(building, archive, ec);
            if (ec) {
                OX_FilesLog::format("ERROR: pack failed, could not move the new archive to '{}' - {}.", archive,
                                    ec.message());
                failed = true;
            }
        }
        // Clears what a failed pack left behind. After a successful rename there is nothing at
        // this path, and removing a missing file is no error.
        bfs::remove(building, ec);
        if (failed) {
            // One failed or cancelled archive counts as one error here, however many entries it
            // had.
            ++context->errorCount;
            progress->pushText(fmt::format("packing '{}' failed", shown));
            continue;
        }
        if (loud) OX_FilesLog::format("soundset '{}' packed.", archive);
        progress->pushText(fmt::format("soundset '{}' packed", shown));
    }
}

// Unpacks on the calling thread with no questions, progress or cancelling; `replace` alone decides
// about an existing destination. The first problem ends it with false, and what was written until
// then stays in the folder.
bool unpackSynced(const std::string& archive, const std::string& destination, bool replace) {
    const char* tag = "ERROR[OX_FileArchive::unpackSynced]";
    const bool exists = OX_STD::pathIsTaken(destination);
    if (exists && !replace) {
        OX_FilesLog::format("{}: pack failed, destination '{}' already exists.", tag, destination);
        return false;
    }
    auto reader = Reader::create(archive);
    if (!reader) {
        OX_FilesLog::format("{}: unpack failed, source path '{}' has no reader.", tag, archive);
        return false;
    }
    if (!reader->load(archive, Reader::RootPathType::Contents)) {
        OX_FilesLog::format("{}: unpack failed, source path '{}' could not be loaded.", tag, archive);
        return false;
    }
    if (reader->refusedEntries() > 0) return false;  // logged entry by entry
    if (const auto refusal = checkUnpackSize(*reader, bfs::path(destination).parent_path().string())) {
        OX_FilesLog::format("{}: unpack failed, {}", tag, *refusal);
        return false;
    }
    // Comes after loading and the size check, so an archive refused by them does not cost the
    // existing folder.
    if (exists && !OX_FilesystemSupport::trash(destination)) {
        OX_FilesLog::format("{}: unpack failed, could not move '{}' to the trash.", tag, destination);
        return false;
    }
    if (!createFolders(destination)) {
        OX_FilesLog::format("{}: unpack failed, can't create destination directories for path {}.", tag, destination);
        return false;
    }
    OX_FilesLog::format("unpacking synced '{}' into '{}'.", archive, destination);
    for (const Entry& entry : reader->entries()) {
        // Skips the top-level "__MACOSX" entry and what lies below it. The name has 8 characters,
        // so in a longer path index 8 must be the slash: "__MACOSX/a" is skipped, "__MACOSX2/a" is
        // not.
        if (entry.path.rfind("__MACOSX", 0) == 0 && (entry.path.size() == 8 || entry.path[8] == '/')) continue;
        // Hidden entries are skipped here, while __unpack writes them. Both skips come before the
        // target check, so a skipped entry cannot fail the run.
        if (isHiddenEntry(entry.path)) continue;
        const auto target = containedPath(destination, entry.path);
        if (!target) {
            logUnsafeEntry(entry.path, archive);
            return false;
        }
        if (entry.isDir) {
            boost::system::error_code ec;
            bfs::create_directories(*target, ec);
            if (ec) {
                OX_FilesLog::format("{}: could not create directory {}:{} - {}.", tag, archive, *target, ec.message());
                return false;
            }
            if (!bfs::is_directory(bfs::symlink_status(*target, ec))) {
                OX_FilesLog::format("{}: could not create directory {}:{}.", tag, archive, *target);
                return false;
            }
        } else {
            const bfs::path parent = bfs::path(*target).parent_path();
            if (!(OX_STD::pathIsTaken(parent) || createFolders(parent)) || !reader->extractFile(entry.path, *target)) {
                OX_FilesLog::format("{}: could not copy file {}:{} to {}.", tag, archive, entry.path, *target);
                return false;
            }
        }
    }
    return true;
}

}  // namespace OX_FileArchive
