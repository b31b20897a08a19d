/*
 * Checks sound sets that were dragged in or chosen against the running product and hands
 * installing, unpacking or packing to a worker. dragEntered leaves its findings in checked_,
 * title_, packFolders_ and refusal_; validateDrop turns them into the hover text, and performDrop
 * acts on the same paths. The menu route runs the same archive check and the same install on a
 * receiver of its own. startJob sets context_, which marks the receiver as running until
 * timerCallback finds jobs_ empty, clears it and asks for release. A preset side factory must be
 * registered first, since drops and installs are refused without one.
 */
#include "OX_View/OX_ArchiveReceiver.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/args.h>
#include <fmt/format.h>

#include <cstring>
#include <system_error>

#include "OX_View/OX_Dialog.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/OX_ArchiveLimits.h"
#include "OrvexFrame/files/OX_FileArchiveConfig.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/files/OX_ProductInfo.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_ClipboardTypes.h"

namespace fa = OX_FileArchive;
namespace bfs = boost::filesystem;

namespace {

// Both messages carry their payload as a bare pointer, so sender and handler must agree on the
// type: the progress message passes the address of a shared_ptr to Progress, the module message a
// module name as a C string.
constexpr int32_t kMsgProgress = 63;
constexpr int32_t kMsgModuleFoldersChanged = 74;

OX_ArchiveReceiver::PresetSideFactory gPresetSideFactory = nullptr;
std::function<void()> gBeforeThreadStart;

// Fixed-size fields may be filled to the last byte with no terminator, so the scan stops at
// `size`: "abc" in an 8-byte field gives 3 characters, a full field gives all 8.
std::string field(const char* text, size_t size) { return std::string(text, ::strnlen(text, size)); }

// The product as the editor's description names it (the plain product is
// its own sub-product).
struct Product {
    std::string maker, name;
    uint32_t version = 0;
    bool instrument = false;
};
// Without a view manager or a description the product stays blank with version 0. The strings are
// copied, so the result does not depend on the description's lifetime.
Product productOf(OX_ViewMan* viewMan) {
    Product p;
    if (const OX_ProcessDescription* d = viewMan ? viewMan->getProcessDescription() : nullptr) {
        p.maker = field(d->makerName, sizeof d->makerName);
        p.name = field(d->productName, sizeof d->productName);
        p.version = static_cast<uint32_t>(d->versionNumber);
        p.instrument = d->isInstrument != 0;
    }
    return p;
}

std::vector<std::string> pathsOf(OX_DragDrop::Session& session, std::vector<OX_Clipboard::Type> types) {
    OX_Clipboard::Filter filter;
    filter.types = std::move(types);
    filter.promised = false;
    return session.clipboard().collectCompatiblePaths(filter, nullptr);
}

// Only the "config.json" of a folder, read with the size cap: a check on
// drag entry must not walk (and checksum) a whole folder on the GUI thread.
class ConfigOnlyReader : public fa::Reader {
public:
    // The root path type and the filter are ignored, because this reader serves one file. path_
    // must be set before loadConfig, since readFile resolves entries against it.
    bool load(const std::string& path, RootPathType, const Filter& = defaultFilter) override {
        path_ = path;
        return loadConfig();
    }
    bool close() override { return true; }
    std::optional<OX_FileView::Buffer> readFile(const std::string& entryPath) override {
        // Asking for another entry gives the same empty answer as a missing file, so nothing else
        // in the folder is opened.
        if (entryPath != fa::kConfigFile) return std::nullopt;
        const auto inside = fa::containedPath(path_, entryPath);
        boost::system::error_code ec;
        // symlink_status does not follow links, so a config file that is itself a symbolic link is
        // turned down. A failed status query is not a regular file either, which is why `ec` needs
        // no test of its own here.
        if (!inside || !bfs::is_regular_file(bfs::symlink_status(*inside, ec))) return std::nullopt;
        // The size is compared before the file is mapped, so an oversized config costs one query
        // and no mapping. A size equal to the limit still passes.
        const auto size = bfs::file_size(*inside, ec);
        if (ec || size > fa::archiveLimits().configBytes) return std::nullopt;
        return OX_FileView::Buffer(OX_FileView::FileMap(*inside));
    }

protected:
    std::unique_ptr<EntryStream> openEntry(const std::string&, std::string& error) override {
        error = "not available";
        return nullptr;
    }
};

}  // namespace

void OX_ArchiveReceiver::setPresetSideFactory(PresetSideFactory factory) { gPresetSideFactory = factory; }

void OX_ArchiveReceiver::setBeforeThreadStartForTesting(std::function<void()> hook) {
    gBeforeThreadStart = std::move(hook);
}

// Null has two causes for a caller: no factory was registered, or the factory has no preset side
// to give for this view manager. Callers test the result before using it.
std::shared_ptr<OX_ArchiveReceiver::PresetSide> OX_ArchiveReceiver::presetSideFor(OX_ViewMan& viewMan) {
    return gPresetSideFactory ? gPresetSideFactory(viewMan) : nullptr;
}

// jobs_ keeps the address of host_, so host_ must be declared before it in the class: it is then
// built first and destroyed last. A null view manager is accepted; the timer is then not
// registered, so timerCallback is not driven from there.
OX_ArchiveReceiver::OX_ArchiveReceiver(OX_ViewMan* viewMan)
    : viewMan_(viewMan), host_(viewMan ? viewMan->getLocale() : nullptr, viewMan ? viewMan->getAlertPresenter() : nullptr),
      jobs_(&host_) {
    if (viewMan_) viewMan_->addTimerClient(this);
}

OX_ArchiveReceiver::~OX_ArchiveReceiver() {
    *viewAlive_ = false;
    // A question still open is released unanswered; the worker stops
    // before touching anything further and its completion keeps to the database.
    jobs_.cancelAll();
    if (viewMan_) viewMan_->removeTimerClient(this);
}

// Archives settle the answer before folders are looked at. The folder list is tested for emptiness
// first because all_of is true for an empty range, which would claim drags that hold neither kind.
// One folder without a config file makes the receiver decline a drag of folders.
bool OX_ArchiveReceiver::wantsSession(OX_DragDrop::Session& session) {
    OX_Clipboard::Filter soundsets;
    soundsets.flavour = OX_Clipboard::FileFlavour;
    soundsets.types = {OX_Clipboard::Soundset};
    if (!session.clipboard().findEntries(soundsets).empty()) return true;
    const auto folders = pathsOf(session, {OX_Clipboard::Folder});
    if (folders.empty()) return false;
    return std::all_of(folders.begin(), folders.end(), [](const std::string& f) { return fa::hasConfigFile(f); });
}

// Archives win over folders in a mixed drag, and the folders are then ignored. hasContent_ is set
// even when the check fails, so that validateDrop can name the refused set and say why.
void OX_ArchiveReceiver::dragEntered(OX_DragDrop::Session& session) {
    packFolders_ = false;
    if (auto archives = pathsOf(session, {OX_Clipboard::Soundset}); !archives.empty()) {
        hasContent_ = true;
        checkArchives(archives);
        // The move comes after the check, which still reads the list. performDrop later works from
        // checked_ and does not ask the clipboard again.
        checked_ = std::move(archives);
    } else if (auto folders = pathsOf(session, {OX_Clipboard::Folder}); !folders.empty()) {
        hasContent_ = true;
        checkFolders(folders);
        packFolders_ = true;
        checked_ = std::move(folders);
    }
}

// The order of the tests decides which text the user sees: a running job comes first, then an
// unavailable preset system, then the result of the check made on entry. That check is not
// repeated here, so hovering stays cheap.
OX_DragDrop::DropStatus OX_ArchiveReceiver::validateDrop(OX_DragDrop::Session& session) {
    OX_DragDrop::DropStatus status;
    if (isRunning()) {
        status.text = "operation in progress";
        status.chooseOperation(session, 0, true);
        return status;
    }
    if (!viewMan_ || viewMan_->isPresetListUnavailable() || !presetSideFor(*viewMan_)) {
        status.text = "blocked during preset scan";
        return status;
    }
    if (!hasContent_) return status;
    status.argument = title_;
    if (refusal_ != Refusal::None) {
        status.text = refusal_ == Refusal::Damaged    ? "'%1' damaged"
                      : refusal_ == Refusal::TooLarge ? "'%1' too large"
                                                      : "'%1' not compatible";
        status.chooseOperation(session, 0, true);
        return status;
    }
    // Bit 0 of the flags is Shift, and other modifiers are masked out: flags 3 count as Shift,
    // flags 2 do not. Without Shift both archives and folders are installed; with it, packFolders_
    // picks between packing and unpacking.
    const bool shift = (session.modifierFlags() & 1) != 0;
    status.text = !shift ? "install '%1'" : packFolders_ ? "pack '%1'" : "unpack '%1'";
    status.chooseOperation(session, 7, true);
    return status;
}

// The state is tested again because a preset scan may have begun since the last hover. Shift is
// read afresh too, so the key's state at the moment of the drop decides the operation.
bool OX_ArchiveReceiver::performDrop(OX_DragDrop::Session& session) {
    if (!viewMan_ || viewMan_->isPresetSystemBusy() || !presetSideFor(*viewMan_)) {
        OX_FilesLog::format("ERROR: on drop blocked.");
        return false;
    }
    if (!hasContent_ || refusal_ != Refusal::None) {
        OX_FilesLog::format("ERROR: on drop archive rejected.");
        return false;
    }
    const bool shift = (session.modifierFlags() & 1) != 0;
    // Only what dragEntered checked: archives when the drag had any, else its folders.
    const std::vector<std::string> paths = checked_;
    if (!shift) return !paths.empty() && install(paths, fa::Quiet);
    if (!packFolders_) {
        if (paths.empty()) {
            OX_FilesLog::format("ERROR[unpack]: no archive in clipboard.");
            return false;
        }
        // The worker shares this context with the receiver: questions are raised through it, and
        // Ask is set before the launch so that the worker starts in that mode.
        auto context = std::make_shared<fa::PackThreadContext>();
        context->mode = fa::Ask;
        auto progress = announceProgress();
        return startJob(context, [&] { return fa::unpack(paths, std::nullopt, fa::Quiet, progress, context); });
    }
    if (paths.empty()) {
        OX_FilesLog::format("ERROR[pack]: no folders in clipboard.");
        return false;
    }
    // The fields are filled before startJob, because the worker may read them as soon as its
    // thread exists. The verifier's services are taken here, on the main thread, so the worker
    // need not call the preset side for them.
    auto context = std::make_shared<fa::VerifyThreadContext>();
    context->mode = fa::Ask;
    context->verifyOnly = 0;
    context->expectedName = productOf(viewMan_).name;
    if (auto side = presetSideFor(*viewMan_)) context->services = side->verifyServices();
    auto progress = announceProgress();
    return startJob(context, [&] { return fa::pack(fa::Type::Soundset, paths, fa::Quiet, progress, context); });
}

// The launch functions capture locals of their caller by reference, so they must run before this
// method returns. The catch relies on that as well: a thread that cannot be made throws
// std::system_error out of jobs_.start.
bool OX_ArchiveReceiver::startJob(const std::shared_ptr<fa::ThreadContext>& context,
                                  const std::function<std::thread()>& launch) {
    try {
        jobs_.start(context, [&] {
            if (gBeforeThreadStart) gBeforeThreadStart();
            return launch();
        });
    } catch (const std::system_error& e) {
        OX_FilesLog::format("ERROR: could not start the archive worker - {}", e.what());
        alert("Error During Installation!", e.what(), OX_Dialog::StyleCritical);
        return false;
    }
    // Set after a successful start, so a failed launch leaves isRunning false and the receiver
    // free for another try.
    context_ = context;
    return true;
}

std::shared_ptr<OX_DisplayInfo::Progress> OX_ArchiveReceiver::announceProgress() {
    // Declared with the base type on purpose: the address sent below arrives untyped, and a
    // handler has to find a shared_ptr to Progress there, not one to the derived class. It points
    // to a local, so a handler that keeps the progress must copy the shared_ptr during the call.
    std::shared_ptr<OX_DisplayInfo::Progress> progress = std::make_shared<OX_DisplayInfo::SingleReporterProgress>();
    if (viewMan_ && viewMan_->getRootControl()) viewMan_->getRootControl()->send(0, kMsgProgress, 0, &progress);
    progress_ = progress;
    return progress;
}

void OX_ArchiveReceiver::alert(const std::string& title, const std::string& text, int style) {
    if (viewMan_) OX_Dialog::showMessageBox(viewMan_, {title, true}, {text, false}, OX_Dialog::ButtonsOK, style);
}

// Prepares everything the worker needs, then launches it. The context carries three callbacks that
// run at different times: `finish` stores preset files on the worker, `ending` repairs the
// database as the worker ends, and `completion` updates the editor on the main thread.
bool OX_ArchiveReceiver::install(const std::vector<std::string>& paths, fa::Verbose verbose) {
    std::shared_ptr<PresetSide> side = viewMan_ ? presetSideFor(*viewMan_) : nullptr;
    if (!side) {
        OX_FilesLog::format("ERROR: on drop blocked.");
        return false;
    }
    auto context = std::make_shared<fa::InstallThreadContext>();
    // Edited files are only replaced (with a backup) when the user agrees.
    context->mode = fa::Ask;
    // Marked before the worker can change a file, so that an installation cut short still leads to
    // a rescan. finishDatabase clears the mark again, through `ending` or, when no thread started,
    // at the end of this method.
    side->markScanRequired();
    const Product product = productOf(viewMan_);
    const OX_ProductInfo info = makeProductInfo("", product.maker.c_str(), product.name.c_str(), product.name.c_str());
    // Where the worker keeps what it replaces: the user's Backups folder.
    const OX_OptionalPath backups =
        SFindDirectoryForProduct(OX_FolderKind::Backups, OX_FolderDomain::User, &info, OX_FolderCreate::PathOnly);
    // The completion runs from the context's finalize, so the context
    // outlives it: a plain pointer, no share (which would keep it for ever).
    fa::InstallThreadContext* c = context.get();
    OX_ViewMan* vm = viewMan_;
    // The completion captures this shared flag instead of `this`, so it can still run while or
    // after the receiver is destroyed. `vm` is a plain pointer and may be used only while the flag
    // is true.
    std::shared_ptr<bool> alive = viewAlive_;
    context->completion = [c, vm, side, backups, alive] {
        if (*alive) {
            if (c->errorCount > 0) {
                std::string text;
                // The pattern goes through translation, so its placeholders are known only at run
                // time. A translation with a malformed or unknown placeholder makes fmt throw, and
                // the fallback then builds the English text: 3 errors with "disk full" first gives
                // "3 errors during install, first error: disk full".
                const std::string pattern = vm->translate("{ErrorCount} errors during install, first error: {SystemMessage}");
                try {
                    text = fmt::format(fmt::runtime(pattern), fmt::arg("ErrorCount", c->errorCount),
                                       fmt::arg("SystemMessage", c->firstError));
                } catch (const fmt::format_error&) {
                    text = fmt::format("{} errors during install, first error: {}", c->errorCount, c->firstError);
                }
                OX_Dialog::showMessageBox(vm, {"Error During Installation!", true}, {text, false}, OX_Dialog::ButtonsOK,
                                          OX_Dialog::StyleInformational);
            }
            // Only when the files were replaced (not after "Skip" or "Stop").
            if (c->conflictsFound && c->mode.load() == fa::Backup) {
                // The answer is compared with the button's text as written here, so the label and
                // the comparison below must change together.
                const std::string answer = OX_Dialog::showMessageBoxWithButtons(
                    vm, {"Installation completed", true}, {"Some modified files were found and have been backed up", true},
                    {"OK", "Show Backups..."}, 1);
                // A file manager cannot select an item: open the Backups folder itself.
                if (answer == "Show Backups..." && backups) OX_FilesystemSupport::reveal(*backups);
            }
        }
        // The database was brought back in step on the worker: the lists
        // are refreshed once, from it.
        if (!*alive) return;
        // The flag is tested a second time just above because the receiver may have gone while a
        // message box was open. The last installed title is the one to select; with no titles an
        // empty string selects none.
        side->refreshLists(*vm, c->installedTitles.empty() ? std::string() : c->installedTitles.back());
        if (OX_ViewControl* root = vm->getRootControl())
            for (const std::string& module : c->moduleNames)
                root->send(OX_ViewMan::kGuiMask, kMsgModuleFoldersChanged, 0, const_cast<char*>(module.c_str()));
    };
    // Its commits wait for the disk and its rescan walks the preset folders:
    // on the worker, as it ends (cancelled or not), never on the main thread.
    context->ending = [side] { side->finishDatabase(); };
    auto progress = announceProgress();
    context->productInfo = fa::ProductIdentity{product.maker, product.name, product.name, product.instrument};
    // Runs on the worker, so it keeps to the preset side and the progress. When no preset file was
    // added or updated it returns before showing "scanning".
    fa::InstallFinish finish = [side](fa::InstallThreadContext* ctx, OX_DisplayInfo::Progress* p) {
        if (ctx->updatedPresetPaths.empty() && ctx->addedPresetPaths.empty()) return;
        p->pushText("scanning");
        // `total` is the highest index, not the number of files: five files report a total of 4,
        // so index 1 gives 25 percent and index 4 gives 100.
        side->updatePresetFiles(ctx->updatedPresetPaths, ctx->addedPresetPaths, [p](int total, int index) {
            // One file reports total 0: it is then all done.
            p->setProgress(total > 0 ? static_cast<float>(index) / static_cast<float>(total) * 100.0f : 100.0f);
        });
    };
    if (!startJob(context, [&] { return fa::install(paths, verbose, progress, context, finish); })) {
        // No worker exists to run `ending`, so the database is put back in step here. Without this
        // the scan mark set above would stay.
        side->finishDatabase();
        return false;
    }
    return true;
}

// poll does the main-thread part of the work: it answers the worker's questions and finishes ended
// jobs. context_ is cleared before the release is requested, so isRunning is already false by
// then. A receiver that is not the view manager's current one does not ask for release.
bool OX_ArchiveReceiver::timerCallback() {
    if (!context_) return true;
    jobs_.poll();
    if (jobs_.count() == 0) {
        context_.reset();
        // Deferred by the view manager while its timer walks the clients.
        if (viewMan_ && viewMan_->getDropReceiver() == this) viewMan_->releaseDropReceiver();
    }
    return true;
}

// Stops at the first archive that fails, so title_ and refusal_ describe that one. When every
// archive passes, title_ holds the title of the last, which is what the hover text shows for a
// drag of several.
bool OX_ArchiveReceiver::checkArchives(const std::vector<std::string>& paths) {
    refusal_ = Refusal::None;
    for (const std::string& path : paths) {
        // An archive that cannot be read is named by its file in the refusal.
        title_ = bfs::path(path).stem().string();
        auto reader = fa::Reader::create(path);
        if (!reader) {
            OX_FilesLog::format("ERROR: no reader for path '{}'", path);
            refusal_ = Refusal::Incompatible;
            return false;
        }
        if (!reader->load(path, fa::Reader::RootPathType::Contents, fa::Reader::defaultFilter)) {
            OX_FilesLog::format("ERROR: reader could not open path '{}'", path);
            // The reader tells an archive beyond the limits from an unreadable one, so the user
            // gets "too large" instead of "damaged".
            refusal_ = reader->loadProblem() == fa::Reader::LoadProblem::TooLarge ? Refusal::TooLarge : Refusal::Damaged;
            return false;
        }
        if (!checkReader(*reader, path)) return false;
    }
    return true;
}

bool OX_ArchiveReceiver::checkFolders(const std::vector<std::string>& paths) {
    refusal_ = Refusal::None;
    for (const std::string& path : paths) {
        title_ = bfs::path(path).stem().string();
        if (!fa::hasConfigFile(path)) {
            OX_FilesLog::format("ERROR: path '{}' is not an archive.", path);
            refusal_ = Refusal::Incompatible;
            return false;
        }
        ConfigOnlyReader reader;
        // The return value is not used; configState is read instead because it separates a config
        // that is absent from one that is present but damaged. The second case goes on to
        // checkReader, which reports it under its own log text.
        reader.load(path, fa::Reader::RootPathType::Contents);
        if (reader.configState() == fa::Reader::ConfigState::Absent) {
            OX_FilesLog::format("ERROR: could not load archive '{}'.", path);
            refusal_ = Refusal::Damaged;
            return false;
        }
        if (!checkReader(reader, path)) return false;
    }
    return true;
}

// The title is taken before the tests so that a refusal can name the set. The caller has already
// reset refusal_, which is changed here only on failure.
bool OX_ArchiveReceiver::checkReader(const fa::Reader& reader, const std::string& path) {
    takeTitle(reader);
    // What a damaged "config.json" says cannot be trusted: the set is damaged,
    // whatever it was made for.
    if (reader.configState() == fa::Reader::ConfigState::Damaged) {
        OX_FilesLog::format("ERROR: archive '{}' is damaged: its config.json cannot be read.", path);
        refusal_ = Refusal::Damaged;
        return false;
    }
    if (!checkCompatibility(reader)) {
        OX_FilesLog::format("ERROR: archive '{}' does not conform to plugin.", path);
        refusal_ = Refusal::Incompatible;
        return false;
    }
    return true;
}

void OX_ArchiveReceiver::takeTitle(const fa::Reader& reader) {
    try {
        // A title stored as another type throws bad_any_cast, which is swallowed, so it is handled
        // like a missing title and the path supplies the name.
        if (const auto* title = reader.findUserData<std::string>("title")) {
            title_ = *title;
            return;
        }
    } catch (const std::bad_any_cast&) {
    }
    // The stem drops the directory and the last extension: "/tmp/Pads.zka-soundset" becomes
    // "Pads".
    title_ = bfs::path(reader.getPath()).stem().string();
}

// Applies the rules in order: main product, minimum version, then sub-products. The first rule
// broken is logged and ends the check. A value of an unexpected type throws inside the try and
// counts as incompatible.
bool OX_ArchiveReceiver::checkCompatibility(const fa::Reader& reader) {
    const Product product = productOf(viewMan_);
    const std::string t = reader.getTitle();
    try {
        const auto* main = reader.findUserData<std::string>("main_product");
        if (!main) {
            // A set without a main product has one way in, the preview archive test. Passing it
            // accepts the set at once, with no version or sub-product check.
            if (fa::isNKSPreviewArchive(reader, product.name)) return true;
            OX_FilesLog::format("ERROR: soundset '{}' hasn't required key '{}'.", t, "main_product");
            return false;
        }
        bool edition = false;
        if (*main != product.name) {
            // The one accepted mismatch of names. It only sets `edition`, so the version rule
            // still applies and the sub-product rule below becomes stricter.
            if (product.name == "StrionDK" && *main == "Strion2") {
                OX_FilesLog::format("NOTE: found StrionDK compatible soundset");
                edition = true;
            } else {
                OX_FilesLog::format("ERROR: soundset '{}' product {} not compatible with product {}.", t, *main,
                                    product.name);
                return false;
            }
        }
        // This key is optional: a set without it has no lower limit. Equal versions pass, so a
        // required 5 accepts product version 5 and refuses 4.
        if (const auto* required = reader.findUserData<uint32_t>("min_product_version");
            required && product.version < *required) {
            OX_FilesLog::format("ERROR: product version {} is smaller than required value {} in soundset '{}' key '{}'.",
                                product.version, *required, t, "min_product_version");
            return false;
        }
        const auto* subs = reader.findUserData<std::vector<std::string>>("sub_product");
        if (!subs) {
            OX_FilesLog::format("ERROR: soundset '{}' hasn't required key '{}'.", t, "sub_product");
            return false;
        }
        if (edition) {
            // Under StrionDK the list must hold exactly "Strion2". A list of "Strion2" and
            // "StrionDK" has size 2 and is refused, even though it names the running product.
            if (subs->size() == 1 && subs->front() == "Strion2") return true;
            OX_FilesLog::format("ERROR: can only install Strion2 only soundsets in StrionDK. Soundset '{}' has subproduts '{}'.",
                                t, fa::joinNames(*subs, ", "));
            return false;
        }
        if (std::find(subs->begin(), subs->end(), product.name) != subs->end()) return true;
        OX_FilesLog::format("ERROR: subproduct {} not compatible with soundset '{}' subproducts '{}'.", product.name, t,
                            fa::joinNames(*subs, ", "));
        return false;
    } catch (const std::exception& e) {
        OX_FilesLog::format("ERROR: soundset '{}' produced error {}", t, e.what());
        return false;
    }
}

namespace {
// Installing needs the preset list and its database, and one job at a time.
bool refuseWhileBusy(OX_ViewMan* viewMan) {
    // Dereferences the view manager, so callers test for null first. True means the action was
    // refused and the user has already been told, so the caller just returns.
    if (!viewMan->isPresetSystemBusy() && OX_ArchiveReceiver::presetSideFor(*viewMan)) return false;
    OX_FilesLog::format("ERROR: on drop blocked.");
    OX_Dialog::showMessageBox(viewMan, {"Error During Installation!", true}, {"ERROR: on drop blocked.", true},
                              OX_Dialog::ButtonsOK, OX_Dialog::StyleCritical);
    return true;
}
}  // namespace

void OX_ArchiveReceiver::selectAndInstallSoundset(OX_ViewMan* viewMan) {
    if (!viewMan || refuseWhileBusy(viewMan)) return;
    // The chooser's answer arrives while the editor lives: its window's
    // chooser is cancelled when the window closes.
    OX_Dialog::chooseFileToOpen(viewMan, "Select zka Soundset", OX_Dialog::FileFilter{"", {".zka-soundset"}},
                                OX_Dialog::downloadsFolder(), [viewMan](std::optional<std::string> chosen) {
                                    // An empty answer means nothing was chosen, and the action
                                    // ends without a message.
                                    if (chosen) installChosenSoundset(viewMan, *chosen);
                                });
}

void OX_ArchiveReceiver::installChosenSoundset(OX_ViewMan* viewMan, const std::string& chosen) {
    // Something else may have started while the chooser was open.
    if (!viewMan || refuseWhileBusy(viewMan)) return;
    // Held locally until the check has passed, so a refused archive destroys the receiver on
    // return and the view manager never sees it.
    auto receiver = std::make_unique<OX_ArchiveReceiver>(viewMan);
    if (!receiver->checkArchives({chosen})) {
        const std::string stem = bfs::path(chosen).stem().string();
        const Refusal refusal = receiver->refusal();
        const std::string pattern = viewMan->translate(refusal == Refusal::Damaged    ? "Soundarchive '{archive}' damaged"
                                                       : refusal == Refusal::TooLarge ? "Soundarchive '{archive}' too large"
                                                                                      : "Soundarchive '{archive}' not compatible");
        std::string text;
        try {
            text = fmt::format(fmt::runtime(pattern), fmt::arg("archive", stem));
        } catch (const fmt::format_error&) {
            text = fmt::format("Soundarchive '{}' cannot be installed", stem);
        }
        OX_Dialog::showMessageBox(viewMan, {"Error During Installation!", true}, {text, false}, OX_Dialog::ButtonsOK,
                                  OX_Dialog::StyleCritical);
        return;
    }
    OX_FilesLog::format("Install Soundset: installing '{}'", chosen);
    // Taken before the move, which leaves `receiver` empty. The view manager must own the receiver
    // before the install begins, because timerCallback compares itself with the current drop
    // receiver when the job ends.
    OX_ArchiveReceiver* raw = receiver.get();
    viewMan->setDropReceiver(std::move(receiver));
    // A failed start leaves context_ null, and timerCallback then returns before its release step,
    // so the receiver has to be released here.
    if (!raw->install({chosen}, fa::Quiet)) viewMan->releaseDropReceiver();
}
