#pragma once
// How sound sets reach the product from the user: the editor's receiver for
// sound-set archives and folders dragged in from outside, and the engine of
// the help menu's "Install Soundset...". A plain drop installs, Shift unpacks
// dropped archives beside themselves, Shift on folders verifies them and
// packs them when clean. Before accepting, every dragged archive or folder is
// opened and checked against the product (name, edition, version,
// sub-product). The work runs on a worker; the receiver, a timer client of
// the view manager, answers the worker's questions and, once it has ended,
// joins it and runs its completion, then asks the view manager to let it go.
//
// The preset system lives above the view library: it registers a PresetSide
// factory that gives the receiver what an installation and a verification
// need of it.
//
// Threads: the main thread; the install finish step and the install's end
// (the database brought back in step) run on the worker and touch only the
// preset side's database and the progress.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_Dialog.h"
#include "OX_View/OX_ViewTask.h"
#include "archives/OX_ArchiveJobs.h"
#include "archives/OX_InstallWorker.h"
#include "archives/OX_SoundsetVerify.h"
#include "clipboard/OX_DragDrop.h"

class OX_ViewMan;

class OX_ArchiveReceiver : public OX_DragDrop::Receiver, public OX_TimerClient {
public:
    // What an installation needs of the preset system, for one editor.
    class PresetSide {
    public:
        virtual ~PresetSide() = default;
        // [main] The database will change: it rescans when the editor restarts meanwhile.
        virtual void markScanRequired() = 0;
        // [worker] Stores the installed preset files; `report` (total - 1, index).
        virtual void updatePresetFiles(const std::vector<std::string>& updated, const std::vector<std::string>& added,
                                       const std::function<void(int, int)>& report) = 0;
        // [worker; main when no worker started] Rebuilds the folder cache
        // and clears the scan flag, on a connection of its own.
        virtual void finishDatabase() = 0;
        // [main, editor open] Refreshes the "Presets" list once and selects
        // the user folder of `lastTitle` (empty: none).
        virtual void refreshLists(OX_ViewMan& viewMan, const std::string& lastTitle) = 0;
        // [main] What the verifier asks of the preset code, copied now.
        virtual OX_FileArchive::VerifyServices verifyServices() = 0;
    };
    // The preset side of the "Presets" list of `viewMan`; null while there
    // is no such list or its database is not ready.
    using PresetSideFactory = std::shared_ptr<PresetSide> (*)(OX_ViewMan& viewMan);
    static void setPresetSideFactory(PresetSideFactory factory);
    static std::shared_ptr<PresetSide> presetSideFor(OX_ViewMan& viewMan);
    // Tests: runs on the main thread just before each worker thread is made
    // and may throw as the thread's constructor does when the system has no
    // thread to give (empty: none).
    static void setBeforeThreadStartForTesting(std::function<void()> hook);

    explicit OX_ArchiveReceiver(OX_ViewMan* viewMan);
    // Cancels a running worker and joins it; the database is brought back in
    // step, the editor's views are not touched any more.
    ~OX_ArchiveReceiver() override;

    // Does a drag carry sound-set archives, or folders that all hold a "config.json"?
    static bool wantsSession(OX_DragDrop::Session& session);

    void dragEntered(OX_DragDrop::Session& session) override;
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override;
    void dragExited(OX_DragDrop::Session&) override {}
    bool performDrop(OX_DragDrop::Session& session) override;
    bool timerCallback() override;

    // Starts an installation of the paths; false when it could not start.
    bool install(const std::vector<std::string>& paths, OX_FileArchive::Verbose verbose);
    bool checkArchives(const std::vector<std::string>& paths);
    bool checkFolders(const std::vector<std::string>& paths);
    bool checkCompatibility(const OX_FileArchive::Reader& reader);
    void takeTitle(const OX_FileArchive::Reader& reader);

    // The "Install Soundset..." action. The chooser answers later (the
    // editor runs on meanwhile); the chosen archive is then checked and
    // installed, once the preset system is free again.
    static void selectAndInstallSoundset(OX_ViewMan* viewMan);
    // The install of an archive the chooser answered with.
    static void installChosenSoundset(OX_ViewMan* viewMan, const std::string& chosen);

    // A worker was started and has not been finished yet.
    bool isRunning() const { return context_ != nullptr; }
    // Its worker waits for the user (the question is shown at the next tick).
    bool isWaitingForAnswer() const {
        return context_ && context_->getState() == OX_FileArchive::ThreadContext::RequestPending;
    }
    const std::string& getTitle() const { return title_; }
    // The progress of the last worker started (null before the first).
    const std::shared_ptr<OX_DisplayInfo::Progress>& getProgress() const { return progress_; }
    // Why the last check refused what it was given: an archive that cannot
    // be read (or whose "config.json" cannot), one beyond the limits, or a
    // set made for another product.
    enum class Refusal { None, Damaged, TooLarge, Incompatible };
    Refusal refusal() const { return refusal_; }
    bool isIncompatible() const { return refusal_ != Refusal::None; }
    bool hasContent() const { return hasContent_; }

private:
    // Starts a worker under the jobs owner; false (with an alert) when no
    // thread could be made.
    bool startJob(const std::shared_ptr<OX_FileArchive::ThreadContext>& context,
                  const std::function<std::thread()>& launch);
    std::shared_ptr<OX_DisplayInfo::Progress> announceProgress();
    void alert(const std::string& title, const std::string& text, int style);

    // Checks one opened reader: its config, then the product's rules.
    bool checkReader(const OX_FileArchive::Reader& reader, const std::string& path);

    Refusal refusal_ = Refusal::None;
    bool hasContent_ = false;
    OX_ViewMan* viewMan_;
    std::string title_;
    bool packFolders_ = false;
    std::shared_ptr<OX_FileArchive::ThreadContext> context_;
    std::vector<std::string> checked_;  // the paths dragEntered checked
    std::shared_ptr<OX_DisplayInfo::Progress> progress_;
    // Cleared when the receiver goes: a completion run then keeps to the database.
    std::shared_ptr<bool> viewAlive_ = std::make_shared<bool>(true);
    OX_Dialog::PresenterHost host_;
    OX_FileArchive::ArchiveJobs jobs_;
};
