// ModulePresetList: saving the engine's state as a preset file, the NKS
// writer, the names a save proposes, and the revert point.
//
// A save never destroys what was there: the bytes go to a temporary file
// beside the target, which is synced and renamed over it. The list, the
// database and the engine's preset parameters only take the new file once it
// is really there; on a failure they are put back as they were.
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <locale>
#include <string_view>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "nks/NKS_File.h"
#include "nks/NKS_PresetConverter.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetListMessages.h"
#include "presets/OX_PresetsLog.h"
#include "presets/tags/OX_Tags.h"

namespace fs = boost::filesystem;

using MPL_detail::DepthScope;
using MPL_detail::FlagScope;
using MPL_detail::fillTemplate;
using MPL_detail::permissionText;
using MPL_detail::showError;

namespace {

const char* const kSaveFailedTitle = "Saving preset failed!";
const char* const kForbiddenNameText = "The name '{filename}' contains characters that are not allowed.";
const char* const kSaveDiskFullText =
    "There is not enough space left on the disk to save the preset.\nPlease free some space and try again.";

// Follows symbolic links and never throws: a dangling link, or a path whose status can't be read,
// counts as absent, so callers go on as for a new file.
bool presetPathExists(const fs::path& path) {
    boost::system::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// A failed write after "Backup and Save": the preset is as it was, so the
// copy just made of it goes again.
void dropBackup(const std::string& backup) {
    // An empty path means no copy was made, which lets the failure branches call this without
    // checking what the user answered.
    if (backup.empty()) return;
    if (const int error = OX_AtomicFile::removeFile(backup))
        OX_PresetsLog::format("ERROR: could not remove '{}': {}", backup, std::strerror(error));
}

// What a failed file step tells the user: a full disk as such, anything
// else as a matter of permissions.
std::string failureText(OX_PresetListHost* host, int error) {
    // A used-up quota (EDQUOT) counts as a full disk. Without a host the untranslated English text
    // is returned.
    if (error == ENOSPC || error == EDQUOT) return host ? host->translate(kSaveDiskFullText) : std::string(kSaveDiskFullText);
    return permissionText(host);
}

void showForbiddenName(OX_PresetListHost* host, const char* title, const std::string& name) {
    showError(host, title, fillTemplate(host, kForbiddenNameText, {{"filename", name}}));
}

// The seven meta texts of the engine, in the order they are emptied.
constexpr const char* kMetaParameters[] = {"MetaA", "MetaD", "MetaH", "MetaB", "MetaCat", "MetaF", "MetaCha"};

// The controller pages of an NKS file. The engine reports no controller
// pages; as an NKS file needs one page, it gets one of unassigned slots.
ControllerAssignmentChunk buildControllerAssignments() {
    ControllerAssignmentChunk chunk;
    chunk.addPage();
    return chunk;
}

}  // namespace

// ---- Backups ------------------------------------------------------------------------------------

std::string copyToBackup(const std::string& filePath, std::string* made, int* errorOut) {
    namespace fs = boost::filesystem;
    // Three slots hold the backups, from oldest to newest. With all three taken, .bak is deleted,
    // .bak1 becomes .bak, .bak2 becomes .bak1 and the new copy goes to .bak2. The result is an
    // empty string on success and the system's error text otherwise, so callers test it with
    // empty().
    const std::string names[3] = {filePath + ".bak", filePath + ".bak1", filePath + ".bak2"};
    auto failed = [&](int error) {
        const std::string message = std::strerror(error);
        OX_PresetsLog::format("ERROR: [copyToBackup()] - {}", message);
        if (errorOut) *errorOut = error;
        return message;
    };
    // The backups there, oldest first.
    std::vector<size_t> present;
    for (size_t i = 0; i < 3; ++i) {
        boost::system::error_code ec;
        // symlink_status looks at the link itself, so even a dangling link occupies its slot and
        // is moved or removed like a file.
        if (fs::exists(fs::symlink_status(names[i], ec))) present.push_back(i);
    }
    // The oldest copy is given up only when no slot is free; with one or two backups nothing is
    // deleted.
    if (present.size() == 3) {
        if (const int error = OX_AtomicFile::removeFile(names[0])) return failed(error);
        present.erase(present.begin());
    }
    // The remaining ones move down into the gaps, in order, so the newest
    // name stays free for the new copy.
    for (size_t k = 0; k < present.size(); ++k)
        if (present[k] != k)
            if (const int error = OX_AtomicFile::renameFile(names[present[k]], names[k])) return failed(error);
    // After the moves the survivors fill the first slots, so their count is the index of the first
    // free one. If only .bak1 existed, it is now .bak, the count is 1 and the copy goes to .bak1.
    const std::string& target = names[present.size()];
    int error = 0;
    // EIO stands in when the copy fails without giving a reason, since an error of 0 in errorOut
    // would read as success.
    if (!OX_AtomicFile::copy(filePath, target, true, &error)) return failed(error ? error : EIO);
    if (made) *made = target;
    if (errorOut) *errorOut = 0;
    return {};
}

// ---- Targets and folders --------------------------------------------------------------

ModulePresetList::ConvertTarget ModulePresetList::makeConvertTarget(const std::string& name,
                                                                    const PresetFileFolder* folder,
                                                                    int32_t saveFormat) {
    // Reduces the host's save format to the three codes savePatch handles: 3 for NKS, 0 for the
    // host's own format and 1 for the product's patch, which takes every other value. An empty
    // targetPath is the failure signal, and savePatch stops on it.
    ConvertTarget target;
    if (saveFormat == 3) {
        target.formatCode = 3;
        target.extension = host && !host->isInstrument() ? ".nksfx" : ".nksf";
        // The NKS folder is used whatever folder was passed in. If it can't be used the path stays
        // empty, which savePatch turns into its message about the NKS directory.
        target.targetPath = getNKSPresetPath(name + target.extension).value_or(std::string());
        return target;
    }
    if (saveFormat == 0) {
        target.formatCode = 0;
        // This extension may come without a leading dot, as the fallback does; savePatch adds the
        // dot before it searches the database.
        target.extension = host ? host->getPresetFileExtension() : std::string("vxp");
    } else {
        // Another program's device patch format is not available here: such
        // a choice saves the product's own patch.
        if (saveFormat == 45) OX_PresetsLog::printf("device patch format not available, saving as .vxp");
        target.formatCode = 1;
        target.extension = ".vxp";
    }
    // Without a folder the path stays empty and the caller refuses the save.
    if (folder) target.targetPath = OX_STD::pathWithExtension(folder->getDirectory(), name, target.extension).string();
    return target;
}

PresetFileFolder* ModulePresetList::findSaveFolder() {
    // Tries the candidates from most to least specific and keeps the first that is a file folder:
    // the selected folder, the current preset's row, the remembered preset folder, the displayed
    // root, then User and Local. A lookup that finds nothing, or finds another kind of folder,
    // gives null from the cast and falls through to the next.
    if (!root) return nullptr;
    auto fileFolder = [](PresetFolder* folder) { return dynamic_cast<PresetFileFolder*>(folder); };
    PresetFileFolder* found = nullptr;
    if (!selectedFolderPath.empty()) {
        PresetFileFolder* selected = fileFolder(root->findDBPathInPresets(selectedFolderPath, false));
        // Only the selected folder is also checked for existing on disk; a selection whose
        // directory has gone gives way to the next candidate.
        if (selected && selected->directoryExists()) found = selected;
    }
    if (!found) {
        if (const auto [row, index] = findCurrentPreset(); row) {
            (void)index;
            found = fileFolder(root->findDBPathInPresets(row->getDBFolderPath(), false));
        }
    }
    if (!found && !currentPresetFolderPath.empty())
        found = fileFolder(root->findDBPathInPresets(currentPresetFolderPath, false));
    if (!found && !displayRootPath.empty()) found = fileFolder(findFolderByDBPath(displayRootPath));
    PresetFileFolder* user = fileFolder(root->find("User", false));
    if (!found) found = user;
    if (!found) found = fileFolder(root->find("Local", false));
    // With the preference on, a folder outside the user's tree is swapped for the User folder. One
    // inside it stays, so a preset from a subfolder of User is still saved there.
    // keepChosenSaveFolder switches the swap off, and without a User folder nothing is swapped.
    if (found && preferences->get(kAlwaysSaveIntoUserFolder) && !keepChosenSaveFolder && user &&
        !user->isSelfOrAncestorOf(found))
        found = user;
    return found;
}

ModulePresetList::CurrentPresetRecord ModulePresetList::rememberCurrentPreset() const {
    CurrentPresetRecord record;
    record.name = currentPresetName;
    record.extension = currentPresetExtension;
    record.folderPath = currentPresetFolderPath;
    record.presetID = currentPresetID;
    record.hasPresetID = hasCurrentPresetID;
    // File and folder are optional values: a parameter the engine doesn't report stays empty here,
    // and restoreCurrentPreset then leaves it alone instead of writing an empty text.
    if (host) {
        record.file = host->getCoreStringParameter("PFile");
        record.folder = host->getCoreStringParameter("PFold");
    }
    return record;
}

void ModulePresetList::restoreCurrentPreset(const CurrentPresetRecord& record) {
    currentPresetName = record.name;
    currentPresetExtension = record.extension;
    currentPresetFolderPath = record.folderPath;
    currentPresetID = record.presetID;
    hasCurrentPresetID = record.hasPresetID;
    // The list's own fields are put back even without a host; only the engine's two parameters
    // need one.
    if (!host) return;
    DepthScope restoring(engineWriteDepth);
    if (record.file) host->setCoreStringParameter("PFile", *record.file);
    if (record.folder) host->setCoreStringParameter("PFold", *record.folder);
}

// ---- Questions and files ------------------------------------------------------------------

int ModulePresetList::askOverwrite() {
    // Returns 0 for cancel, 1 for backup and then save, 2 for overwrite. Without a host nobody can
    // be asked, so the answer is cancel and the old file stays.
    if (!host) return 0;
    const std::string answer = host->showMessageBoxWithButtons(
        host->translate("File already exists"),
        host->translate("There is already a preset file with the same name. You can overwrite the existing file or "
                        "create a backup first."),
        {"Overwrite", "Cancel", "Backup and Save"}, 0);
    // Answers are compared with the untranslated button labels, so a label changed above must be
    // changed here too. Anything unknown, such as an empty answer, counts as cancel.
    if (answer == "Overwrite") return 2;
    if (answer == "Backup and Save") return 1;
    return 0;
}

// Finds out whether a file can be created in the target's directory before the engine is touched.
// Nothing is written into the probe, so a disk too full for the data may still show only when
// writeStateFile runs.
bool ModulePresetList::testWriteFile(const std::string& path, int* error) {
    // A file of its own beside the target: the preset that may be there is
    // never opened for writing. Named as the atomic writer names its
    // temporary files, so one left by a kill is removed by the next write.
    try {
        const fs::path target(path);
        // For a target Bass.vxp the probe is called something like .Bass.vxp.tmp-3fa91c: hidden by
        // its leading dot, with six random hex digits to avoid clashes.
        const fs::path probe =
            target.parent_path() / ("." + target.filename().string() + ".tmp-" + fs::unique_path("%%%%%%").string());
        // The x in the mode makes creation exclusive: if the name is already taken the call fails
        // instead of emptying that file.
        FILE* file = std::fopen(probe.c_str(), "wx");
        if (!file) {
            if (error) *error = errno;
            return false;
        }
        std::fclose(file);
        boost::system::error_code ec;
        // A failed removal is ignored, since creating the file has already answered the question.
        fs::remove(probe, ec);
        return true;
    } catch (const std::exception&) {
        if (error) *error = EIO;
        return false;
    }
}

bool ModulePresetList::writeStateFile(const std::string& path, const std::vector<uint8_t>& bytes, int* error) {
    // An empty state is refused before the target is touched, so an existing preset is never
    // replaced by an empty file. The error code is left as the caller set it.
    if (bytes.empty()) {
        OX_PresetsLog::format("ERROR: state of plugin empty on saving '{}'.", path);
        return false;
    }
    try {
        // The view points straight into the byte vector, which must stay alive and unchanged until
        // the call returns.
        if (!OX_AtomicFile::replace(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                    error)) {
            OX_PresetsLog::format("ERROR: could not open state info file '{}' for writing.", path);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        OX_PresetsLog::format("ERROR: saving state info '{}': {}", path, e.what());
        return false;
    }
}

void ModulePresetList::clearMetaParameters() {
    if (!host) return;
    // All or nothing: every parameter is looked up first, and if the engine lacks a single one
    // none is emptied.
    for (const char* name : kMetaParameters)
        if (!host->getCoreStringParameter(name)) return;
    for (const char* name : kMetaParameters) host->setCoreStringParameter(name, std::string());
}

// ---- Saving ---------------------------------------------------------------------------------

bool ModulePresetList::saveNativePreset(const std::string& name, bool overwriteWithoutAsking, bool keepSelection,
                                        PresetFileFolder* folder) {
    // The name is checked as given and trimmed afterwards, so ' Bass ' is saved as 'Bass'.
    // savePatch and saveModulePreset check the trimmed name again, because both do their own
    // validation.
    if (!OX_STD::isValidFileName(name)) {
        showForbiddenName(host, kSaveFailedTitle, name);
        return false;
    }
    FlagScope applying(applyingHostPreset);
    std::string trimmed = name;
    trimName(trimmed, std::locale());
    // Kinds 0 and 1 save a patch and kind 2 a module preset, which takes its folder from the
    // selection and ignores the other arguments. Any other kind saves nothing.
    if (presetKind == 0 || presetKind == 1) return savePatch(trimmed, overwriteWithoutAsking, keepSelection, folder);
    if (presetKind == 2) return saveModulePreset(trimmed);
    return false;
}

// Runs in a fixed order: settle the target, ask about an existing file, make the backup or probe
// the directory, and only then change the current preset and the engine. The state is read after
// that, because it carries the new name. A failed write undoes these changes; a successful one
// goes on to the database, the rows and the views.
bool ModulePresetList::savePatch(const std::string& name, bool overwriteWithoutAsking, bool keepSelection,
                                 PresetFileFolder* folder) {
    assertMainThread();
    // A save names the patch and files it: the preset's name, file and
    // folder change, and the rows that show them; every other value stays.
    const DepthScope keepingValues(valuesKeptDepth);
    // A folder passed by the caller wins; the search is only the fallback.
    if (!folder) folder = findSaveFolder();
    if (!folder) return false;
    if (!OX_STD::isValidFileName(name)) {
        showForbiddenName(host, kSaveFailedTitle, name);
        return false;
    }
    // Without a host the format is 1, the product's own patch.
    const ConvertTarget target = makeConvertTarget(name, folder, host ? host->getSaveFormat() : 1);
    if (target.targetPath.empty()) {
        if (target.formatCode == 3 && host)
            host->showMessageBoxWithButtons(host->translate("Error"), host->translate("Can't access NKS directory"),
                                            {"OK"}, 4);
        return false;
    }

    const bool existed = presetPathExists(target.targetPath);
    std::string backup;  // the copy "Backup and Save" made of the old file
    int answer = overwriteWithoutAsking ? 2 : 0;
    OX_Presets::FoundID existing{0, false};
    if (existed) {
        if (!overwriteWithoutAsking) {
            answer = askOverwrite();
            if (answer == 0) return false;
            // The backup is made before anything in the list or engine changes, so a failed copy
            // can simply end the save.
            if (answer == 1) {
                OX_PresetsLog::printf("backing up Patch @ path '%s'", target.targetPath.c_str());
                int error = 0;
                if (!copyToBackup(target.targetPath, &backup, &error).empty()) {
                    showError(host, kSaveFailedTitle, failureText(host, error));
                    return false;
                }
            } else {
                OX_PresetsLog::printf("overwriting Patch @ path '%s'", target.targetPath.c_str());
            }
        }
        // Looked up before the write so that an overwritten preset can keep its database ID. The
        // second member tells whether a row was found, and it is checked below along with the
        // file's existence.
        if (OX_Presets::Database* db = getDatabase(1))
            existing = db->findPresetID(name, target.extension.front() == '.' ? target.extension : "." + target.extension,
                                        folder->getDBPath());
    }
    // The probe runs for a new file or an unasked overwrite. After the user has answered the
    // question it is skipped, and a target that can't be written then shows in the write itself.
    if (int error = 0; (!existed || overwriteWithoutAsking) && !testWriteFile(target.targetPath, &error)) {
        OX_PresetsLog::printf("Error occured while test writing file: '%s'", target.targetPath.c_str());
        showError(host, kSaveFailedTitle, failureText(host, error));
        return false;
    }

    const CurrentPresetRecord before = rememberCurrentPreset();  // what a failed write puts back
    // Saved into the user's folders, a factory preset's bank and author give
    // way to the user's.
    const SavedMetaRecord metaBefore = adoptMetaForUserSave(folder, target.formatCode);

    // The state written names its own file and folder. An NKS file goes to
    // the NKS folder whatever folder was given, so the engine's folder stays.
    if (target.formatCode != 3) sendSelectedFolderToAudioMan(folder);
    // The new file has no database row yet, so the current preset is set with ID 0 and the flag
    // false. The real ID can only follow once the write has succeeded and the row has been added.
    setCurrentPreset(name, target.extension, 0, false);
    sendPresetNameToAudioMan();

    bool written = false;
    int writeError = 0;
    {
        // The braces end this scope before the failure branch below talks to the host.
        MPL_detail::InstanceFlagScope notSavingInstance(host);
        if (target.formatCode == 3) {
            written = saveNKSPreset(name, target.targetPath);
        } else {
            // Must come before getNativePresetData, which is called with the meta texts already
            // emptied. The other formats keep theirs.
            if (target.formatCode == 0) clearMetaParameters();
            // Without a host the vector stays empty and writeStateFile refuses it, so the save
            // takes the failure path.
            const std::vector<uint8_t> bytes =
                !host ? std::vector<uint8_t>()
                      : target.formatCode == 0 ? host->getNativePresetData(name) : host->getStateInfo(moduleName);
            written = writeStateFile(target.targetPath, bytes, &writeError);
        }
    }
    // Undoes the steps above: the backup goes, then the old preset name, file, folder and ID
    // return, then the bank and author. An NKS failure shows no message here because saveNKSPreset
    // hands back no error code and only logs.
    if (!written) {
        dropBackup(backup);
        restoreCurrentPreset(before);
        restoreSavedMeta(metaBefore);
        sendPresetChangedToGUI(0);
        if (target.formatCode != 3) showError(host, kSaveFailedTitle, failureText(host, writeError));
        return false;
    }
    // NKS files are not entered into the database.
    if (target.formatCode == 3) return true;

    PresetFolder* displayRoot = displayRootPath.empty() ? nullptr : findFolderByDBPath(displayRootPath);
    // The selection may only move to the new preset's folder if that folder lies under the root
    // the list displays.
    const bool insideDisplay = displayRoot && displayRoot->isSelfOrAncestorOf(folder);

    int64_t savedID = 0;
    // Comparing this count before and after the database call shows whether the rows were read
    // again meanwhile. If it was 7 and is now 8, the rows already hold the new preset and a second
    // read is skipped.
    const uint64_t readsBefore = rowReads;
    if (OX_Presets::Database* db = getDatabase(1)) {
        // An overwritten preset with a known row passes its old ID along; otherwise 0 is passed,
        // as there is no row to reuse.
        if (existed && existing.second) {
            savedID = db->addSavedPreset(target.targetPath, existing.first).first;
        } else {
            const OX_Presets::FoundID added = db->addSavedPreset(target.targetPath, 0);
            savedID = added.first;
            if (!keepSelection) setCurrentPreset(name, target.extension, added.first, added.second);
        }
    }
    // The database's notification of the new row brought every list's rows
    // up to date, this one's too: reading them once more would only repeat
    // that (a whole folder's query and sort for one row).
    PresetListItem* row = findPresetByID(savedID, rowReads == readsBefore);
    if (insideDisplay) {
        PresetFolder* selected = getSelectedFolder();
        // The list moves to the target folder only if the saved preset isn't among the rows,
        // another folder is selected and the caller didn't ask to keep the selection.
        if (!row && folder != selected && !keepSelection) {
            setSelectedFolder(folder, true);
            if (host) host->sendToControls(kMessageSavedIntoFolder, 0, this);
        }
    }
    // The file went into a folder the tree holds, so the tree stays as it
    // is; the rows are current (above). The views only redraw.
    if (database && rowReads != readsBefore)
        database->notifyPresetFoldersRedrawn();
    else if (database)
        database->notifyPresetFoldersChanged(true);
    else
        handlePresetFoldersChanged(nullptr, true);
    return true;
}

// Unlike savePatch, this changes the list's fields only after the file is written, so a failure
// has nothing to put back except the backup copy. The state is fetched first, so an empty one ends
// the save before any question is asked.
bool ModulePresetList::saveModulePreset(const std::string& name) {
    assertMainThread();
    const std::vector<uint8_t> state = host ? host->getStateInfo(moduleName) : std::vector<uint8_t>();
    if (state.empty()) {
        OX_PresetsLog::printf("Error can't save module preset: state empty.");
        return false;
    }
    // Only the selected folder will do: there is no fallback chain as in findSaveFolder, and a
    // missing directory ends the save.
    auto* folder = dynamic_cast<PresetFileFolder*>(selectedFolderPath.empty() ? nullptr
                                                                              : findFolderByDBPath(selectedFolderPath));
    if (!folder || !folder->directoryExists()) {
        OX_PresetsLog::printf("Error can't save module preset: no target folder selected.");
        return false;
    }
    if (!OX_STD::isValidFileName(name)) {
        showForbiddenName(host, "Saving module preset failed!", name);
        return false;
    }
    const std::string path = OX_STD::pathWithExtension(folder->getDirectory(), name, ".vxp").string();
    std::string backup;
    if (presetPathExists(path)) {
        const int answer = askOverwrite();
        if (answer == 0) return false;
        if (answer == 1) {
            OX_PresetsLog::printf("backing up Module Patch @ path '%s'", path.c_str());
            // The old file must be kept safe before it is replaced.
            int error = 0;
            if (!copyToBackup(path, &backup, &error).empty()) {
                showError(host, kSaveFailedTitle, failureText(host, error));
                return false;
            }
        } else {
            OX_PresetsLog::printf("overwriting Module Patch @ path '%s'", path.c_str());
        }
    } else if (int error = 0; !testWriteFile(path, &error)) {
        OX_PresetsLog::printf("Error occured while test writing file: '%s'", path.c_str());
        showError(host, kSaveFailedTitle, failureText(host, error));
        return false;
    }
    if (int error = 0; !writeStateFile(path, state, &error)) {
        dropBackup(backup);
        // A module save logs an ordinary failure only; a full disk is worth
        // a word to the user.
        if (error == ENOSPC || error == EDQUOT) showError(host, "Saving module preset failed!", failureText(host, error));
        return false;
    }
    // The rows must be rebuilt before the loop below, which finds the new preset by comparing file
    // paths.
    rebuildPresetList(true);
    currentPresetName = name;
    if (nameParameterSet && host) host->setStringParameterById(nameParameterRef, name);
    // Old marks are cleared only once the saved file's row is found; if no row has that path, the
    // marks stay as they were.
    for (const PresetListItem& row : items)
        if (row.getFilePath() == path) {
            markedPaths.clear();
            markPreset(&row, true);
            break;
        }
    sendPresetChangedToGUI(1);
    return true;
}

// ---- NKS ---------------------------------------------------------------------------------------

std::optional<std::string> ModulePresetList::getNKSPresetPath(const std::string& fileName) {
    // Gives the full path for a file in the user's NKS folder, or nothing if the folder is missing
    // or lacks permissions. ExistingOnly asks for a folder that is already there.
    const OX_ProductInfo product = host ? host->getProcessDescription() : OX_ProductInfo{};
    const OX_OptionalPath folder = SFindDirectory(OX_FolderKind::NKSPresets, OX_FolderDomain::User, product.maker,
                                                  product.product, product.subProduct, OX_FolderCreate::ExistingOnly);
    if (!folder) {
        OX_PresetsLog::printf("OX_FileErr occurred while trying to get the NKS preset folder");
        return std::nullopt;
    }
    struct stat info {};
    const bool known = ::stat(folder->c_str(), &info) == 0;
    // The mask drops the file type bits, so a directory mode of 040755 is logged as 755.
    const std::string permissions = known ? fmt::format("{:o}", info.st_mode & 07777) : std::string("unknown");
    OX_PresetsLog::format("{} - {}", folder->string(), permissions);
    // The owner needs read, write and search rights together. Mode 0755 masked with 0700 leaves
    // 0700 and passes; 0555 leaves 0500 and is refused, as is a folder whose stat call failed.
    if (known && (info.st_mode & S_IRWXU) == S_IRWXU) return (*folder / fileName).string();
    OX_PresetsLog::format("No permission to save in nks preset directory: '{}' - {}", folder->string(), permissions);
    return std::nullopt;
}

bool ModulePresetList::saveNKSPreset(const std::string& name, const std::string& targetPath) {
    // The state written holds no folder of this computer.
    const std::optional<std::string> pfold = host ? host->getCoreStringParameter("PFold") : std::nullopt;
    const std::optional<std::string> dfold = host ? host->getCoreStringParameter("DFold") : std::nullopt;
    {
        DepthScope writing(engineWriteDepth);
        // Both folder parameters are blanked before getStateInfo is called and put back after the
        // file is written. One the engine doesn't report is neither blanked nor restored.
        if (pfold) host->setCoreStringParameter("PFold", std::string());
        if (dfold) host->setCoreStringParameter("DFold", std::string());
    }
    // The plugin state in the file starts with this text line, followed by a newline and the raw
    // state bytes.
    const std::string header = "#pgm=" + name;
    const std::vector<uint8_t> state = host ? host->getStateInfo(moduleName) : std::vector<uint8_t>();
    bool saved = false;
    try {
        NKS_Riff riff("NIKS");
        NKS_File::prepareFile(&riff);
        NKS_Data data;
        data.pluginInfo.setValue(&PluginInfoChunkProperty::VSTMagic, host ? host->getPlugInID() : 0);
        const OX_ProductInfo product = host ? host->getProcessDescription() : OX_ProductInfo{};
        NKS_PresetConverter::PresetInfo info;
        info.name = name;
        info.vendor = "z-ka";
        info.deviceType = host && !host->isInstrument() ? "FX" : "INST";
        info.bankChain = {std::string(product.product)};
        const OX_Tags::Description* description = getTagDescription();
        // A conversion that returns false is only logged; the file is still written with the
        // plugin state. Without a tag description the mapping passed is null.
        if (!NKS_PresetConverter::convert(&data, info, description ? description->getNKSMapping() : nullptr,
                                          reinterpret_cast<const char*>(state.data()), state.size(), description))
            OX_PresetsLog::printf("NKS_PresetConverter::convert returned false with Preset %s", name.c_str());
        data.controllerAssignment = buildControllerAssignments();
        // The extra byte is the newline between header and state. For the name 'Bass' the header
        // has 9 bytes, so the state starts at offset 10.
        uint8_t* payload = data.allocatePluginState(header.size() + 1 + state.size());
        std::copy(header.begin(), header.end(), payload);
        payload[header.size()] = '\n';
        std::copy(state.begin(), state.end(), payload + header.size() + 1);
        OX_PresetsLog::printf("saving nks preset %s", targetPath.c_str());
        // The writer is given pointers to riff and data; both are declared earlier in this block
        // and so outlive it.
        NKS_File file(&riff, &data);
        file.save(targetPath);
        // Reached only if save() didn't throw. After an exception in this block the handler logs
        // it, control goes on to the folder restore below, and false is returned.
        saved = true;
    } catch (const std::exception& e) {
        OX_PresetsLog::printf("Error while trying to write nks file! %s\n", e.what());
    }
    {
        DepthScope writing(engineWriteDepth);
        if (dfold) host->setCoreStringParameter("DFold", *dfold);
        if (pfold) host->setCoreStringParameter("PFold", *pfold);
    }
    return saved;
}

// ---- Names ---------------------------------------------------------------------------------------

std::string ModulePresetList::makeSaveName(bool useGenerational, const std::string& name) {
    // An empty name falls back to presetFolderName and then to '...', so the proposal is never
    // empty.
    std::string base = name.empty() ? presetFolderName : name;
    if (base.empty()) base = "...";
    // A numbered name is proposed only if the caller asks for it, the preference is on and
    // noGenerationalSave is unset. Otherwise the plain name is returned, even if a file of that
    // name exists.
    if (!useGenerational || !preferences->get(kGenerationalSave) || noGenerationalSave) return base;
    const PresetFileFolder* folder = findSaveFolder();
    if (!folder || !folder->directoryExists()) return base;
    const std::string extension = currentPresetExtension == "host" ? ".vxp" : currentPresetExtension;
    // A name not yet used in the save folder needs no number and is proposed unchanged.
    if (!presetPathExists(OX_STD::pathWithExtension(folder->getDirectory(), base, extension))) return base;
    // With no positive maximum the limit becomes the largest size_t value, which in practice means
    // none.
    const size_t limit = maxNameLength > 0 ? static_cast<size_t>(maxNameLength) : static_cast<size_t>(-1);
    // stem() takes off the directory and only the last extension, so a path ending in 'Bass
    // v1.5.vxp' comes back as 'Bass v1.5'.
    return OX_STD::incrementCountStr(folder->getDirectory(), base, limit, extension, ' ', 2).stem().string();
}

// ---- The revert point --------------------------------------------------------------------------

void ModulePresetList::storeStateSnapshot() {
    // The snapshot is completed on the side and moved in at the end, so the earlier revert point
    // stays in place until then. The folder path remains empty if the current preset has no row,
    // and the state remains empty without a host.
    auto snapshot = std::make_unique<StateSnapshot>();
    snapshot->name = currentPresetName;
    snapshot->extension = currentPresetExtension;
    if (const auto [row, index] = findCurrentPreset(); row) {
        (void)index;
        snapshot->folderPath = row->getDBFolderPath();
    }
    snapshot->presetID = currentPresetID;
    snapshot->hasPresetID = hasCurrentPresetID;
    if (host) snapshot->state = host->getStateInfo(moduleName);
    stateSnapshot = std::move(snapshot);
}

void ModulePresetList::restoreStateSnapshot() {
    assertMainThread();
    if (!stateSnapshot) return;
    // Works on a copy, so the restore stays consistent even if stateSnapshot is replaced during
    // the calls below.
    const StateSnapshot snapshot = *stateSnapshot;
    const bool presets = moduleName == "Presets";
    auto putStateBack = [&] {
        // An empty state is never sent to the engine; in that case only the name, ID and folder
        // are restored.
        if (host && !snapshot.state.empty()) host->setStateInfo(snapshot.state.data(), snapshot.state.size(), moduleName);
    };
    putStateBack();
    if (presets) {
        sendPresetNameToAudioMan();
        sendSelectedFolderToAudioMan();
    }
    if (host) host->addStateUndoRecord("preset");
    currentPresetName = snapshot.name;
    currentPresetExtension = snapshot.extension;
    hasCurrentPresetID = snapshot.hasPresetID;
    currentPresetID = snapshot.presetID;
    // A snapshot taken without a row has no folder path, and the present one is kept.
    if (!snapshot.folderPath.empty()) currentPresetFolderPath = snapshot.folderPath;
    DepthScope writing(engineWriteDepth);
    // The state is put back a second time, now that the list's own fields hold the snapshot's
    // values and with engineWriteDepth raised.
    putStateBack();
    // If the preset lives in another folder, that folder is selected and its rows are read first,
    // because the search by ID below looks through the rows without reading them again.
    if (!currentPresetFolderPath.empty() && currentPresetFolderPath != selectedFolderPath) {
        selectedFolderPath = currentPresetFolderPath;
        rebuildPresetList(true);
        sendSelectedFolderToAudioMan();
        if (host) host->sendToControls(kMessageSelectedFolderChanged, 0, moduleType.c_str());
    }
    if (presets) {
        sendPresetNameToAudioMan();
        sendSelectedFolderToAudioMan();
    }
    markedPaths.clear();
    // Without a database ID, or without a row for it, nothing can be marked. The old marks are
    // already gone by then, so the views still have to be told.
    PresetListItem* row = hasCurrentPresetID ? findPresetByID(currentPresetID, false) : nullptr;
    if (row)
        markPreset(row, true);
    else
        send(kMessageRowsOrMarksChanged);
    sendPresetChangedToGUI(1);
}
