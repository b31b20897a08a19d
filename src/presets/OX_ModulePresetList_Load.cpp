// ModulePresetList: loading preset files into the engine, and the engine's
// preset parameters ("PFile", "PFold", "DFold") the loads write.
//
// A load reads and checks the whole file before anything else happens: the
// engine, the undo history, the current preset and the views change only
// once a state is there to hand over. Files are read with a size cap, never
// mapped (a file shortened meanwhile cannot fault the host).
#include <boost/filesystem/operations.hpp>

#include <array>
#include <cstring>

#include "OrvexFrame/std/OX_StringUtils.h"
#include "OrvexFrame/voice/OX_TuningFile.h"
#include "nks/NKS_File.h"
#include "presets/OX_ForeignPresets.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileRead.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;

using MPL_detail::DepthScope;

namespace {

// The last '.' of the file name on, with the dot, lower-cased ("" without
// one): the loader goes by the kind of file, whatever the case of its name.
std::string extensionOf(const std::string& path) {
    // The folder part is dropped first, so a dot in a folder name cannot be taken for the suffix.
    // Just the last suffix counts: "Lead.v2.FXP" gives ".fxp".
    const std::string name = fs::path(path).filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : OX_STD::lowerAscii(name.substr(dot));
}

// Cuts at the same dot as extensionOf but keeps the case: "Bass.01.vxp" gives "Bass.01". A name
// whose one dot comes first, such as ".vxp", has an empty stem.
std::string stemOf(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Copies the span out because the file's bytes are a local of readStateAs and are gone once the
// state is returned. There is no range check here: the span must lie within data.
std::vector<uint8_t> bytesOf(const std::string& data, const OX_ForeignPresets::Span& span) {
    const auto* begin = reinterpret_cast<const uint8_t*>(data.data()) + span.offset;
    return std::vector<uint8_t>(begin, begin + span.size);
}

// Compares element by element, so "a//b" equals "a/b". The disk is not asked, so links and ".."
// are not resolved, and two empty paths count as the same.
bool samePath(const std::string& a, const std::string& b) { return fs::path(a) == fs::path(b); }

}  // namespace

// ---- Choosing and running a loader -----------------------------------------------------

ModulePresetList::Loader ModulePresetList::loaderFor(const std::string& path) const {
    // Kinds 0 and 1 hold whole presets in several formats and go by the suffix. Kinds 2 and 4 have
    // one format each, so any file name is accepted. Loader::None makes readStateAs give up
    // without a log line.
    switch (presetKind) {
        case 0:
        case 1: {
            const std::string ext = extensionOf(path);
            if (ext == ".vxp") return Loader::Patch;
            if (ext == ".fxp") return Loader::Fxp;
            if (ext == ".vstpreset") return Loader::VstPreset;
            if (ext == ".nksf" || ext == ".nksfx") return Loader::NKS;
            if (ext == ".aupreset") return Loader::AUPreset;
            if (ext == ".tfx") return Loader::Tfx;
            return Loader::None;
        }
        case 2:
            return Loader::ModuleData;
        case 4:
            return Loader::Tuning;
        default:
            return Loader::None;
    }
}

bool ModulePresetList::presetFileExists(const std::string& path) {
    if (checkPathExists(path)) return true;
    OX_PresetsLog::format("Error: preset file not found: {}", path);
    return false;
}

// Gives nullopt, with the reason logged, when the file is absent, unreadable or above the cap. A
// returned string may still be empty, so the caller has to check the size where that matters.
std::optional<std::string> ModulePresetList::readPresetFileBytes(const std::string& path) {
    if (!presetFileExists(path)) return std::nullopt;
    std::string data;
    if (!OX_PresetFiles::readWhole(path, OX_ForeignPresets::kMaxPresetFileBytes, data)) {
        OX_PresetsLog::format("Error: could not read preset file {} (unreadable or larger than {} bytes)", path,
                              OX_ForeignPresets::kMaxPresetFileBytes);
        return std::nullopt;
    }
    return data;
}

// Turns a file into the state bytes that handOver passes on, touching neither the engine nor the
// current preset. Formats that wrap the state in a container are unwrapped here, so handOver does
// not need to know them.
std::optional<std::vector<uint8_t>> ModulePresetList::readStateAs(Loader loader, const std::string& path) {
    using namespace OX_ForeignPresets;
    if (loader == Loader::None) return std::nullopt;
    // Checked before the file is read: handOver writes the pitches to tuneParameterRef, and
    // without it there is nowhere to put them.
    if (loader == Loader::Tuning && !tuneParameterSet) {
        OX_PresetsLog::printf("Error can't load tuning: Tune Parameter ID not set.");
        return std::nullopt;
    }
    if (loader == Loader::NKS) {
        // The NKS reader reads the file itself (bounded).
        if (!presetFileExists(path)) return std::nullopt;
        std::vector<uint8_t> state;
        std::string error;
        // An empty state counts as a failure even when the reader reports success. Its error text
        // is empty in that case, hence the "no state" in the log.
        if (!NKS_readPluginState(path, host ? host->getPlugInID() : 0, &state, &error) || state.empty()) {
            OX_PresetsLog::format("exception while trying to load nksf: {}", error.empty() ? "no state" : error);
            return std::nullopt;
        }
        return state;
    }

    // The pointer below and the spans found from it refer to this buffer, so it has to stay alive
    // and unchanged until the state has been copied out.
    const std::optional<std::string> data = readPresetFileBytes(path);
    if (!data) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data->data());
    const size_t size = data->size();
    std::string error;
    switch (loader) {
        // These kinds have no container: the whole file is the state. An empty file would reach
        // handOver as a state of zero bytes, so it is turned away here.
        case Loader::Patch:
        case Loader::ModuleData:
        case Loader::Tuning:
            if (size == 0) {
                OX_PresetsLog::format("Error while loading '{}': the file is empty", path);
                return std::nullopt;
            }
            return std::vector<uint8_t>(bytes, bytes + size);
        // The state is a part of the file. The finder answers with its offset and size, and just
        // those bytes are returned.
        case Loader::Fxp:
            if (const std::optional<Span> span = fxpState(bytes, size, &error)) return bytesOf(*data, *span);
            OX_PresetsLog::format("exception while trying to load VST2/fxp file: {}", error);
            return std::nullopt;
        case Loader::VstPreset: {
            OX_PresetsLog::printf("loading .vstpreset...");
            // The chunk list is read for the log and to turn a malformed file away early. A "Cont"
            // chunk is logged but not passed on; the state returned is the one vstPresetState
            // finds.
            const std::optional<std::vector<VstChunk>> chunks = readVstChunkList(bytes, size, &error);
            if (!chunks) {
                OX_PresetsLog::format("loading failed obviously. {}", error);
                return std::nullopt;
            }
            for (const VstChunk& c : *chunks)
                if (std::memcmp(c.id, "Cont", 4) == 0)
                    OX_PresetsLog::format("loading the controller state... size: {}", c.size);
            if (const std::optional<Span> span = vstPresetState(bytes, size, &error)) {
                OX_PresetsLog::format("loading the component state... size: {}", span->size);
                return bytesOf(*data, *span);
            }
            OX_PresetsLog::format("exception while trying to load VST3/vstpreset file: {}", error);
            return std::nullopt;
        }
        // This reader builds its own byte vector instead of giving a span of the file, so there is
        // nothing to cut out of data.
        case Loader::AUPreset:
            if (std::optional<std::vector<uint8_t>> state = auPresetState(bytes, size, &error)) return state;
            OX_PresetsLog::format("ERROR: {}.", error);
            return std::nullopt;
        case Loader::Tfx:
            if (const std::optional<Span> span = tfxState(bytes, size, host ? host->getPlugInID() : 0, path, &error))
                return bytesOf(*data, *span);
            OX_PresetsLog::format("{}", error);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The one place where a load writes to the engine. Tuning becomes a parameter array; the other
// kinds go in as a state under this list's module name. Without a host it does nothing, and
// runLoader still answers true.
void ModulePresetList::handOver(Loader loader, const std::vector<uint8_t>& state) {
    if (!host) return;
    if (loader == Loader::Tuning) {
        // The parser reads a zero-terminated text.
        std::string text(reinterpret_cast<const char*>(state.data()), state.size());
        std::array<float, OX_TuningFile::kKeys> table{};
        OX_TuningFile::parseTuningText(table.data(), "", text.c_str());
        // The clamped pitches go to a second array, so the parsed table stays as it was read while
        // getClampedTuning works through the keys.
        std::array<float, OX_TuningFile::kKeys> pitches{};
        for (int32_t n = 0; n < OX_TuningFile::kKeys; ++n)
            pitches[size_t(n)] = OX_TuningFile::getClampedTuning(table.data(), n);
        host->setParameterArray(tuneParameterRef, pitches.data(), OX_TuningFile::kKeys);
        return;
    }
    // Whole presets and module data take the same call. Module data also asks the host to refresh
    // that module's controls.
    host->setStateInfo(state.data(), state.size(), moduleName);
    if (loader == Loader::ModuleData) host->refreshModuleControls(moduleName);
}

// All the loaders come through here. The order matters: the file is read first so that a bad one
// leaves no undo record, and the record is added before handOver so that it precedes the change. A
// null undoName means no record. The mutex is recursive because stepToPreset already holds it when
// its load gets here.
bool ModulePresetList::runLoader(Loader loader, const std::string& path, const char* undoName) {
    assertMainThread();
    std::lock_guard<std::recursive_mutex> lock(mutex);
    try {
        const std::optional<std::vector<uint8_t>> state = readStateAs(loader, path);
        if (!state) return false;
        if (undoName && host) host->addStateUndoRecord(undoName);
        handOver(loader, *state);
    } catch (const std::exception& e) {
        OX_PresetsLog::printf("Error: could not load path %s\n", path.c_str());
        OX_PresetsLog::format("{}", e.what());
        return false;
    }
    // Reached after a successful hand-over, and outside the try block, so an exception from here
    // goes on to the caller.
    _checkIfPresetIsOutdated();
    return true;
}

// ---- The loaders --------------------------------------------------------------------------

bool ModulePresetList::loadPresetFile(const std::string& path) { return runLoader(loaderFor(path), path, nullptr); }

// Loads a preset and tells the engine its name, but leaves the list's current preset, marks and
// undo history alone. Kinds other than 0 and 1 are refused before the file is touched.
bool ModulePresetList::loadPatchOrForeignPreset(const std::string& path) {
    const Loader loader = loaderFor(path);
    if (presetKind != 0 && presetKind != 1) return false;
    if (!runLoader(loader, path, nullptr)) return false;
    const std::string name = stemOf(path);
    const std::string extension = extensionOf(path);
    // currentPresetName was not changed by this load, so the name is passed explicitly. A file
    // "Pad.FXP" is written to "PFile" as "Pad.fxp", since extensionOf lower-cases.
    sendPresetNameToAudioMan(&name, &extension);
    sendSelectedFolderToAudioMan(nullptr);
    return true;
}

// This loader and those below fix the format themselves: neither the suffix nor presetKind is
// asked. They add no undo record and do not change which preset is current.
bool ModulePresetList::loadPatchFile(const std::string& path) { return runLoader(Loader::Patch, path, nullptr); }
bool ModulePresetList::loadModuleDataFile(const std::string& path) {
    return runLoader(Loader::ModuleData, path, nullptr);
}
bool ModulePresetList::loadTuningFile(const std::string& path) { return runLoader(Loader::Tuning, path, nullptr); }
bool ModulePresetList::loadFxpPreset(const std::string& path) { return runLoader(Loader::Fxp, path, nullptr); }
bool ModulePresetList::loadVstPreset(const std::string& path) { return runLoader(Loader::VstPreset, path, nullptr); }
bool ModulePresetList::loadAUPreset(const std::string& path) { return runLoader(Loader::AUPreset, path, nullptr); }
bool ModulePresetList::loadTfxPreset(const std::string& path) { return runLoader(Loader::Tfx, path, nullptr); }
bool ModulePresetList::loadNKSPreset(const std::string& path) { return runLoader(Loader::NKS, path, nullptr); }

// ---- Loads the user starts ------------------------------------------------------------------

bool ModulePresetList::loadPreset(const PresetListItem* row) {
    assertMainThread();
    if (!row) return false;
    // The row may go when the rows are rebuilt; keep what is needed.
    const std::string path = row->getFilePath();
    const std::string name = row->getName();
    const std::string extension = row->getExtension();
    const std::string folderPath = row->getDBFolderPath();
    const int64_t presetID = row->getPresetID();

    // Held until the end of the load. setCurrentPreset returns at once while the depth is above
    // zero, so a report caused by our own writes cannot overwrite the fields set below.
    DepthScope writing(engineWriteDepth);
    // The fields below are set after success, so a failed load leaves the previous preset current.
    if (!runLoader(loaderFor(path), path, "preset")) return false;

    currentPresetName = name;
    currentPresetExtension = extension;
    currentPresetFolderPath = folderPath;
    currentPresetID = presetID;
    hasCurrentPresetID = true;
    // The selection follows the preset unless the rows shown hold it (a
    // search or favourites folder keeps its place).
    if (!samePath(selectedFolderPath, currentPresetFolderPath)) {
        // Example: a search folder is selected and holds the loaded preset, whose own folder is
        // another one. The paths differ but the ID is listed, so the search folder stays selected.
        const bool listed = std::any_of(items.begin(), items.end(),
                                        [&](const PresetListItem& r) { return r.getPresetID() == currentPresetID; });
        if (selectedFolderPath.empty() || !listed) selectedFolderPath = currentPresetFolderPath;
    }
    finishLoad();
    return true;
}

// A file that is among the rows goes through loadPreset and takes its name, folder and ID from the
// row. For others the name comes from the path and the ID from the database.
bool ModulePresetList::loadPresetByPath(const std::string& path) {
    assertMainThread();
    if (database) {
        for (const PresetListItem& row : items)
            if (samePath(row.getFilePath(), path)) return loadPreset(&row);
    }
    DepthScope writing(engineWriteDepth);
    if (!runLoader(loaderFor(path), path, "preset")) return false;

    if (database) {
        // The second member tells whether the ID is valid. A file the database does not know gets
        // ID 0, marked as absent, and an empty folder path; the selection below then becomes empty
        // too.
        const OX_Presets::FoundID found = database->findPresetIDForFile(path);
        currentPresetID = found.second ? found.first : 0;
        hasCurrentPresetID = found.second;
        currentPresetFolderPath =
            found.second ? database->toDatabasePath(fs::path(path).parent_path().string()) : std::string();
    }
    currentPresetName = stemOf(path);
    currentPresetExtension = extensionOf(path);
    if (!samePath(selectedFolderPath, currentPresetFolderPath)) {
        const bool listed =
            hasCurrentPresetID && std::any_of(items.begin(), items.end(), [&](const PresetListItem& r) {
                return r.getPresetID() == currentPresetID;
            });
        if (!listed) selectedFolderPath = currentPresetFolderPath;
    }
    // finishLoad replaces the marks when it finds the preset among the rows. When it is not
    // listed, marks from before would otherwise remain on other presets.
    markedPaths.clear();
    finishLoad();
    return true;
}

// Shared end of both user loads. It reads the current preset's fields, so they must be set before
// the call.
void ModulePresetList::finishLoad() {
    if (hasCurrentPresetID) {
        for (const PresetListItem& r : items)
            if (r.getPresetID() == currentPresetID) {
                markedPaths.clear();
                markPreset(&r, false);
                break;
            }
    }
    sendPresetListViewUpdate();
    // Of all lists, the one named "Presets" owns "PFile" and "PFold"; another module's list would
    // overwrite the name of the whole preset.
    if (moduleName == "Presets") {
        sendPresetNameToAudioMan();
        sendSelectedFolderToAudioMan(nullptr);
    }
    sendPresetChangedToGUI(1);
    if (host) host->sendInterComMessage("AudioMan", "PRESET_CHANGED_VIA_GUI", std::string());
}

// ---- The engine's preset parameters -------------------------------------------------------

void ModulePresetList::sendPresetNameToAudioMan(const std::string* name, const std::string* extension) {
    if (!host) return;
    const std::string& n = name ? *name : currentPresetName;
    const std::string& e = extension ? *extension : currentPresetExtension;
    // The extension may come with or without its dot: "Lead" with "vxp" and "Lead" with ".vxp"
    // both give "Lead.vxp". An empty one leaves "Lead" without a trailing dot.
    const std::string text = (e.empty() || e.front() == '.') ? n + e : n + "." + e;
    OX_PresetsLog::printf("OX_View_Interface::sendPresetNameToAudioMan() %s", text.c_str());
    DepthScope writing(engineWriteDepth);
    host->setCoreStringParameter("PFile", text);
}

void ModulePresetList::sendSelectedFolderToAudioMan(const PresetFolder* folder) {
    if (!host) return;
    // Null stands for the selected folder. If its path is empty, is not in the tree or fails
    // isPresent, nothing is written and "PFold" keeps its value.
    if (!folder) {
        if (selectedFolderPath.empty()) return;
        folder = findFolderByDBPath(selectedFolderPath);
        if (!folder || !isPresent(folder)) return;
    }
    DepthScope writing(engineWriteDepth);
    host->setCoreStringParameter("PFold", folder->getDBPath());
}

void ModulePresetList::sendDisplayRootToAudioMan() {
    if (!host || displayRootPath.empty()) return;
    DepthScope writing(engineWriteDepth);
    host->setCoreStringParameter("DFold", displayRootPath);
}

// The flag is 1 after a load and 0 when setCurrentPreset has taken over a preset; it is passed on
// unchanged by either route.
void ModulePresetList::sendPresetChangedToGUI(int32_t flag) {
    // A save or a rename leaves every parameter's value as it was (the
    // preset's own string parameters reach their controls as they are
    // written): asking for every control to be refreshed from the engine
    // would repaint the whole editor, cords included, for one name and a row.
    if (valuesKeptDepth > 0 && host)
        host->sendDisplayChangeToControls(moduleName.c_str(), flag);
    else
        send(kMessagePresetDisplayChanged, flag);
    if (moduleName == "Presets" && host) host->sendToControls(kMessagePresetNameChanged, 0, currentPresetName.c_str());
}

// ---- The host's preset ---------------------------------------------------------------------

void ModulePresetList::setCurrentPreset(const std::string& name, const std::string& extension, int64_t presetID,
                                        bool hasID) {
    assertMainThread();
    // A report that arrives during one of the list's own engine writes is dropped, because the
    // code doing the write sets the fields itself.
    if (engineWriteDepth > 0) return;
    // The look-up below goes by selectedFolderPath, so the folders are synced before it.
    syncFoldersFromAudioMan();
    currentPresetName = name;
    currentPresetExtension = (extension.empty() || extension.front() == '.') ? extension : "." + extension;
    // The ID comes from the caller, else from the selected folder by name and extension, else from
    // the whole library, the last just when no ID is held yet.
    if (hasID) {
        currentPresetID = presetID;
        hasCurrentPresetID = true;
    } else if (OX_Presets::Database* db = getDatabase(1)) {
        if (!selectedFolderPath.empty() && findFolderByDBPath(selectedFolderPath)) {
            const OX_Presets::FoundID found = db->findPresetID(name, currentPresetExtension, selectedFolderPath);
            // Taken over even when nothing is found: the earlier ID belongs to another preset and
            // must not stay valid beside the new name.
            currentPresetID = found.first;
            hasCurrentPresetID = found.second;
        } else if (!hasCurrentPresetID) {
            // Several folders can hold the same name, and the first match wins. If that preset is
            // not among the rows loaded, the selection moves to its folder.
            const std::vector<int64_t> ids = db->findPresetIDs(name, currentPresetExtension);
            if (!ids.empty()) {
                currentPresetID = ids.front();
                hasCurrentPresetID = true;
                if (!findPresetByID(currentPresetID, false)) selectedFolderPath = db->getPresetPath(currentPresetID);
            }
        }
    }
    if (const auto [row, index] = findCurrentPreset(); row) {
        (void)index;
        currentPresetFolderPath = row->getDBFolderPath();
        markedPaths.clear();
        markPreset(row, true);
    }
    // The first preset the list shows is where the browser can go back to.
    if (!snapshotTaken) {
        snapshotTaken = true;
        storeStateSnapshot();
    }
    sendPresetChangedToGUI(0);
}

// With refresh the rows are read again, which invalidates row pointers obtained earlier. Without a
// selected folder the rows stay and are searched as they are. The result points into items and
// lasts until they next change.
PresetListItem* ModulePresetList::findPresetByID(int64_t presetID, bool refresh) {
    if (refresh) {
        if (PresetFolder* folder = getSelectedFolder()) {
            items = folder->getPresets();
            ++rowReads;
        }
    }
    for (PresetListItem& row : items)
        if (row.getPresetID() == presetID) return &row;
    return nullptr;
}

// Just stores the request; timerCallback carries it out. A second request before the next tick
// replaces the first.
void ModulePresetList::setPendingPresetFromHost(const std::string& name, const std::string& extension) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    pendingPresetName = name;
    pendingPresetExtension = extension;
    pendingPreset.store(true);
}

bool ModulePresetList::timerCallback() {
    // Tested without the lock, so a tick with nothing pending does not wait for a load that holds
    // the mutex.
    if (!pendingPreset.load()) return true;
    std::string name, extension;
    {
        // The flag is cleared under the lock that guards the two strings. A request arriving after
        // the copy sets it again and is taken on the next tick, and name and extension cannot come
        // from different requests.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        name = pendingPresetName;
        extension = pendingPresetExtension;
        pendingPreset.store(false);
    }
    applyingHostPreset = true;
    // The host gives no ID, so setCurrentPreset has to look the preset up by name.
    setCurrentPreset(name, extension, 0, false);
    applyingHostPreset = false;
    if (host) host->presetChangedByHost();
    return true;
}
