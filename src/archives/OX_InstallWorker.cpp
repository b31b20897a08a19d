/*
 * Runs a sound set installation on a worker thread, from opening the archives to the closing
 * message. The body opens a reader for each path and hands them to the installation, which first
 * plans the sets, then settles conflicts with one question, and only then writes set by set. The
 * plans and the readers are two lists matched by index, so a refused set still needs its place in
 * both. The overwrite mode, the file counters and the first error live in the shared context, and
 * the counters run on across sets. A receipt follows the files it covers, because it records the
 * time window in which they were written.
 */
#include "archives/OX_InstallWorker.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <cstdint>
#include <ctime>

#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/object/OX_Types.h"
#include "archives/OX_ArchiveConfig.h"
#include "archives/OX_InstallPlan.h"

namespace OX_FileArchive {

namespace bfs = boost::filesystem;

namespace {

// Reads an optional key of the set's config and gives `fallback` when the key is missing, so a set
// without a "revision" gets 0. The caller names `T`, and it must be the type the reader stored
// under that key.
template <class T>
T userValue(const Reader& reader, const std::string& key, T fallback) {
    const T* value = reader.findUserData<T>(key);  // another type throws bad_any_cast
    return value ? *value : fallback;
}

// Asks once what to do with `existing` of `planned` files; the answer goes
// into the context's mode (a question that could not be shown stops).
void askAboutConflicts(InstallThreadContext& context, int existing, int planned) {
    InstallThreadContext* target = &context;  // the worker waits, holding a share, while this runs
    const bool asked = context.requestMainThread([target, existing, planned](OX_DialogHost& host) {
        const std::string answer = host.showMessageBoxWithButtons(
            host.translate("Items already exist in the location. Do you want to replace them?"),
            host.translate("Replaced files will lose all user defined edits and tags."), {"Replace", "Skip", "Stop"}, 2);
        // "Replace" stores Backup rather than Replace, so the files the user agrees to overwrite
        // go through the mode that copies the old file away first.
        if (answer == "Replace") {
            OX_FilesLog::format("installing soundset overwriting {} of {} files.", existing, planned);
            target->mode.store(Backup);
        } else if (answer == "Skip") {
            OX_FilesLog::format("installing soundset skipping {} of {} files, that already exist.", existing, planned);
            target->mode.store(Skip);
        } else {
            // This branch takes the "Stop" button and also any other text the dialog may return,
            // so an unexpected answer leaves the user's files alone.
            OX_FilesLog::format("installing soundset aborted by user. {} of {} files already exist.", existing,
                                planned);
            target->mode.store(Stop);
        }
    });
    // Released unanswered (the editor is closing): touch nothing.
    if (!asked || context.mode.load() == Ask) context.mode.store(Stop);
}

}  // namespace

std::thread install(std::vector<std::string> paths, Verbose verbose, ProgressPtr progress, InstallContextPtr context,
                    InstallFinish finish) {
    // The closure owns its copies of the paths, the callback and both shared pointers. The
    // progress and the context therefore live at least as long as the thread, even if the caller
    // drops its own references.
    return std::thread([paths = std::move(paths), verbose, progress = std::move(progress),
                        context = std::move(context), finish = std::move(finish)] {
        installThreadMain(paths, verbose, progress, context, finish);
    });
}

void installThreadMain(const std::vector<std::string>& paths, Verbose verbose, ProgressPtr progress,
                       InstallContextPtr context, const InstallFinish& finish) {
    // An archive that cannot be opened still ends the job, or the main
    // thread would wait for it for ever.
    Finisher finisher(progress, context);
    try {
        // All archives are opened before the first one is planned. One bad path among several
        // therefore ends the job here, before anything is written, and the good ones are not
        // installed either.
        std::vector<std::unique_ptr<Reader>> readers;
        for (const std::string& path : paths) {
            const Type type = classifyPath(path);
            std::unique_ptr<Reader> reader;
            // Only a folder gets the DIR reader. Each other recognised type goes to the ZIP
            // reader, and None leaves the pointer empty for the check that follows.
            if (type == Type::DIR) reader = std::make_unique<DIR::Reader>();
            else if (type != Type::None) reader = std::make_unique<ZIP::Reader>();
            if (!reader) {
                OX_FilesLog::format("ERROR: install failed, archive path '{}' has no reader.", path);
                progress->pushText(kInstallFailed);
                return;
            }
            if (!reader->load(path, Reader::RootPathType::Contents, Reader::defaultFilter)) {
                OX_FilesLog::format("ERROR: install failed to load archive at path '{}'.", path);
                progress->pushText(kInstallFailed);
                return;
            }
            readers.push_back(std::move(reader));
        }
        __install(readers, verbose, progress, context, finish);
    } catch (const std::exception& e) {
        OX_FilesLog::format("{}", e.what());
    } catch (...) {
        OX_FilesLog::format("ERROR: install failed with an unknown error.");
    }
}

void __install(std::vector<std::unique_ptr<Reader>>& readers, Verbose verbose, ProgressPtr progress,
               InstallContextPtr context, const InstallFinish& finish) {
    OX_STD::setThreadName("com.z-ka.install-soundarchive");
    Finisher finisher(progress, context);
    const bool quiet = verbose != Loud;
    const ProductIdentity& product = context->productInfo;
    try {
        progress->pushText("preparing installation");
        // Each pass of the loop adds exactly one plan, for refused sets too, because the install
        // loop below pairs plans[i] with readers[i]. Leaving one out would install a set by its
        // neighbour's plan.
        std::vector<InstallPlan> plans;
        int existing = 0, toWrite = 0, planned = 0;
        for (auto& reader : readers) {
            if (reader->configState() == Reader::ConfigState::Damaged) {
                // What a damaged "config.json" says cannot be trusted, and
                // without it nothing maps: the set is refused whole.
                InstallPlan refused;
                // A refused plan adds nothing to `existing`, `toWrite` or `planned`, so it neither
                // triggers the question nor hides that the other sets had nothing to do.
                refused.refusal = Refusal::Damaged;
                refused.error =
                    fmt::format("'{}' is damaged: its config.json cannot be read.", printableName(reader->getTitle()));
                OX_FilesLog::format("ERROR: {}", refused.error);
                plans.push_back(std::move(refused));
                context->installedTitles.push_back(reader->getTitle());
                continue;
            }
            // A set without sub-products maps nothing below the product folders.
            const auto subs = userValue<std::vector<std::string>>(*reader, "sub_product", {});
            const FolderMap map = FolderMap::build(product.maker, product.product, subs);
            // NKS content goes along where NKS is in use: the set asks for it,
            // or the sub-product's NKS folder is there, the user's own or the
            // one an administrator's install made.
            bool nks = reader->hasUserData("install_nks_content");
            // Stops at the first sub-product with an NKS folder: one hit switches NKS content on
            // for the whole set. With the config key present the loop does not run at all.
            for (size_t i = 0; !nks && i < subs.size(); ++i) {
                const FolderMap::Mapping* m = map.find("NKS Presets", subs[i]);
                boost::system::error_code ec;
                nks = m && !m->destination.empty() && bfs::exists(m->destination, ec);
                // The sub-product "Strion2" of "StrionDK" is looked up in the machine's domain
                // under the product name "Strion2". Other pairs keep the name of the product being
                // installed.
                const std::string productName =
                    product.product == "StrionDK" && subs[i] == "Strion2" ? "Strion2" : product.product;
                nks = nks || SFindDirectory(OX_FolderKind::NKSPresets, OX_FolderDomain::Local, product.maker,
                                            productName, subs[i], OX_FolderCreate::ExistingOnly)
                                 .has_value();
            }
            const auto window =
                lastInstallWindow(readReceipt(product.maker, product.product, reader->getTitle()));
            // The same `moduleNames` set is passed to each plan in turn, so it is shared by the
            // whole job and not by one archive. The window comes from the set's previous receipt
            // and lets the plan tell its own old files from changed ones.
            plans.push_back(planInstall(*reader, quiet, map, static_cast<int64_t>(window.first),
                                        static_cast<int64_t>(window.second), context->moduleNames, nks));
            existing += plans.back().conflicts;
            toWrite += plans.back().toWrite;
            planned += static_cast<int>(plans.back().items.size());
            context->installedTitles.push_back(reader->getTitle());
        }

        // `existing` is the sum over all sets, so the user is asked once for the job. Files
        // identical to the entry and files of the last install that nobody changed are not
        // conflicts and raise no question.
        if (existing != 0) {
            context->conflictsFound = true;
            if (context->mode.load() == Ask) askAboutConflicts(*context, existing, planned);
            // The mode is read again because the answer was stored by the main thread. Nothing has
            // been written yet at this point, and the finish callback is not run.
            if (context->mode.load() == Stop) return;
        }

        // Backups go to the user's folders: the machine's belong to whoever
        // installed the product, and a user who may replace a file may
        // always keep the old one.
        std::optional<bfs::path> backups;
        // The parent folder is only looked up when a conflict exists and old files are to be kept.
        // A job without conflicts leaves no empty Backups folder behind.
        if (existing != 0 && context->mode.load() == Backup)
            backups = SFindDirectory(OX_FolderKind::Backups, OX_FolderDomain::User, product.maker, product.product,
                                     product.subProduct, OX_FolderCreate::CreateMissing);
        progress->setTotal(static_cast<int>(readers.size()));
        bool cancelled = false;
        int refusedSets = 0;
        for (size_t i = 0; i < readers.size(); ++i) {
            // Only the editor closing cancels: the archives done so far stay installed.
            if (context->isCancelled()) {
                cancelled = true;
                break;
            }
            Reader& reader = *readers[i];
            const InstallPlan& plan = plans[i];
            const std::string rawTitle = reader.getTitle();
            // What the progress shows: the set's own title may hold any byte
            // (a line break, an escape, a zero), shown as "\xNN".
            const std::string title = printableName(rawTitle);
            progress->setCurrent(static_cast<int>(i + 1));
            if (plan.refusal != Refusal::None) {
                // Nothing of it is written, so it gets no receipt either.
                ++refusedSets;
                // A refused set counts as one error, however many files it holds. `firstError`
                // keeps the earliest message, so later refusals do not replace it.
                ++context->errorCount;
                if (context->firstError.empty()) context->firstError = plan.error;
                progress->pushText(refusalText(title, plan.refusal));
                continue;
            }
            // Must be read before the first file of this set is written. A later start could leave
            // early files outside the window, and the next install would then take them for files
            // the user changed.
            const uint64_t started = installWindowStart();
            progress->pushText(fmt::format("installing '{}'", title));
            std::optional<std::string> backupFolder;
            if (backups) {
                // Each set that gets this far has a folder of its own, named after its raw title;
                // makeBackupFolder turns that title into a valid file name.
                backupFolder = makeBackupFolder(backups->string(), "install", rawTitle);
            } else if (existing != 0 && context->mode.load() == Backup) {
                OX_FilesLog::format("ERROR: no Backups folder could be made in the user's folders for '{}'.", title);
            }
            // The context's counters run over the whole job, so the figures for one set are
            // differences. If filesPlanned goes from 5 to 12 and filesFailed from 1 to 3, this set
            // reports 2 of 7 files.
            const int plannedBefore = context->filesPlanned, failedBefore = context->filesFailed;
            executeInstallPlan(plan, backupFolder, reader, static_cast<OverwriteMode>(context->mode.load()), quiet,
                               *context, progress.get());
            const int failedHere = context->filesFailed - failedBefore;
            // Read after the last file of the set and before the receipt, so the window closes
            // around the set's files.
            const uint64_t finished = installWindowEnd();
            fileStep("receipt", rawTitle);
            if (!writeReceipt(product.maker, product.product, product.subProduct,
                              userValue<uint32_t>(reader, "min_product_version", 0u), rawTitle,
                              userValue<int32_t>(reader, "revision", 0), {started, finished}))
                OX_FilesLog::format("ERROR: could not write the install receipt of '{}'.", title);
            if (failedHere > 0)
                progress->pushText(fmt::format("'{}': {}", title,
                                               failedFilesText(failedHere, context->filesPlanned - plannedBefore)));
            else if (plan.items.empty())
                progress->pushText(fmt::format("'{}': nothing to install", title));
            else if (plan.toWrite == 0)
                progress->pushText(fmt::format("'{}' already installed", title));
            else
                progress->pushText(fmt::format("'{}' installed", title));
        }
        // Clears the set counter before the closing message, on the cancelled path as well.
        progress->setTotal(0);
        progress->setCurrent(0);
        if (cancelled) {
            progress->pushText(kInstallAborted);
            return;
        }
        // Runs before the outcome is pushed, so the outcome text comes after whatever the callback
        // writes to the progress. A cancelled job has returned above and does not call it.
        if (finish) finish(context.get(), progress.get());
        // Success only for what was installed: failed files and refused sets
        // are never reported as such.
        const int sets = static_cast<int>(readers.size());
        // The first match wins, so the order ranks the outcomes: a stop, then all sets refused,
        // then failed files, then some sets refused. With 3 sets and 1 refused the text is "2 of 3
        // soundsets installed", unless files failed too, which is told instead.
        if (context->mode.load() == Stop) progress->pushText(kInstallAborted);
        else if (refusedSets > 0 && refusedSets == sets) progress->pushText(kInstallFailed);
        else if (context->filesFailed > 0) progress->pushText(failedFilesText(context->filesFailed, context->filesPlanned));
        else if (refusedSets > 0) progress->pushText(someSetsInstalledText(sets - refusedSets, sets));
        else if (planned == 0 && existing == 0 && toWrite == 0) progress->pushText(kInstallFailed);
        else if (toWrite != 0) progress->pushText(kInstallDone);
        else progress->pushText(kAlreadyInstalled);
    } catch (const std::exception& e) {
        OX_FilesLog::format("{}", e.what());
    }
}

std::string someSetsInstalledText(int installed, int total) {
    return fmt::format("{} of {} soundsets installed", installed, total);
}

std::string failedFilesText(int failed, int total) {
    return fmt::format("{} of {} files could not be installed", failed, total);
}

uint64_t installWindowStart() {
    timespec now{};
    // The coarse clock may lag the precise one by a tick but does not run ahead of it, so the
    // start errs on the early side. If the clock cannot be read, `std::time` stands in.
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return static_cast<uint64_t>(std::time(nullptr));
    return static_cast<uint64_t>(now.tv_sec);
}

uint64_t installWindowEnd() {
    timespec now{};
    // The fallback adds a second because `std::time` may still show the old second: at 101.001 it
    // can return 100, and a file stamped 101 would then fall outside the window.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return static_cast<uint64_t>(std::time(nullptr)) + 1;
    return static_cast<uint64_t>(now.tv_sec);
}

std::optional<std::string> makeBackupFolder(const std::string& parent, const std::string& kind,
                                            const std::string& title, std::optional<std::time_t> now) {
    const std::time_t t = now.value_or(std::time(nullptr));
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, hence the additions below. 7 March 2021,
    // 09:05:02, kind "install" and title "Deep" give "Y2021M3D7h9m5s2-install-Deep".
    if (!::localtime_r(&t, &local)) return std::nullopt;
    // The title becomes part of one file name: no separators, no "..".
    const std::string name = fmt::format("Y{}M{}D{}h{}m{}s{}-{}-{}", local.tm_year + 1900, local.tm_mon + 1,
                                         local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, kind,
                                         fileNameSafeTitle(title));
    bfs::path candidate = bfs::path(parent) / name;
    // The name is only exact to the second, so two backups of one title within a second would
    // collide. The second one gets " 2" appended instead of sharing the folder.
    if (OX_STD::pathIsTaken(candidate)) candidate = OX_STD::incrementCountStr(parent, name, size_t(-1), "", ' ', 2);
    boost::system::error_code ec;
    fileStep("mkdir", candidate.string());
    bfs::create_directories(candidate, ec);
    // create_directories reports no error for a folder that already exists, so the result is
    // judged by the error code and by a folder really being there. A missing parent is created
    // along the way.
    if (ec || !bfs::is_directory(candidate, ec)) {
        OX_FilesLog::format("ERROR: could not create backup folder '{}'.", candidate.string());
        return std::nullopt;
    }
    return candidate.string();
}

}  // namespace OX_FileArchive
