// Preset files the engine loads itself, and MIDI programs: a scan of the
// product's "MIDI Programs" folder loads every preset once and keeps the
// resulting parameter values as a program; a program change then applies a
// program's values in one step, without touching a file.
//
// The program list of a plug-in ID is read by program changes without a
// lock. A scan builds a new list, publishes it with one atomic swap and
// retires the old one; a retired list is freed once the count of running
// program changes has been seen at 0 after the swap (any later program
// change can only find the new list).
#include <boost/filesystem/operations.hpp>
#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_FileView.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/files/OX_PropertyList.h"
#include "OrvexFrame/std/OX_HotPath.h"

namespace {

// The header of an FXP file in front of the state it carries.
constexpr uint64_t kFxpHeaderBytes = 60;

std::atomic<OX_AudioMan::NksStateReader> gNksReader{nullptr};

void couldNotLoad(const std::string& path, const std::string& reason) {
    OX_STD::print("ERROR: Could not load preset at '%s' - %s", path.c_str(), reason.c_str());
}

// The extension with its point, as the path's last component has it.
std::string extensionOf(const boost::filesystem::path& path) { return path.extension().string(); }

// The entries of one folder: full paths, files and folders, hidden entries
// left out, sorted naturally.
std::vector<std::string> listFolder(const boost::filesystem::path& folder) {
    return OX_FilesystemSupport::list(folder, 2, true, 1);
}

bool isFolder(const std::string& path) {
    boost::system::error_code ec;
    return boost::filesystem::is_directory(path, ec);
}

}  // namespace

void OX_AudioMan::setNksStateReader(NksStateReader reader) { gNksReader.store(reader, std::memory_order_release); }

// --- preset files --------------------------------------------------------------------

bool OX_AudioMan::loadPreset(const char* pathText) {
    const std::string pathString = pathText ? pathText : "";
    OX_STD::print("void OX_AudioMan::loadPreset(%s)", pathString.c_str());
    const boost::filesystem::path path(pathString);
    const std::string extension = extensionOf(path);
    if (extension != ".vxp" && extension != ".fxp" && extension != ".aupreset" && extension != ".nksf" &&
        extension != ".nksfx") {
        couldNotLoad(pathString, "not a preset file");
        return false;
    }
    try {
        if (extension == ".nksf" || extension == ".nksfx") {
            const NksStateReader reader = gNksReader.load(std::memory_order_acquire);
            if (!reader) {
                couldNotLoad(pathString, "NKS files cannot be read yet");
                return false;
            }
            std::vector<uint8_t> state;
            std::string reason;
            if (!reader(pathString, plugInID, &state, &reason)) {
                couldNotLoad(pathString, reason.empty() ? "not an NKS file" : reason);
                return false;
            }
            if (state.empty() || state.size() > static_cast<size_t>(kMaxStateBytes)) {
                couldNotLoad(pathString, "the NKS file holds no usable state");
                return false;
            }
            setStateInfo(reinterpret_cast<const char*>(state.data()), static_cast<int32_t>(state.size()), 0);
            return true;
        }

        boost::system::error_code ec;
        const uint64_t size = boost::filesystem::file_size(path, ec);
        if (ec) {
            couldNotLoad(pathString, ec.message());
            return false;
        }
        if (size == 0 || size > static_cast<uint64_t>(kMaxStateBytes) + kFxpHeaderBytes) {
            couldNotLoad(pathString, size == 0 ? "the file is empty" : "the file is too large");
            return false;
        }
        OX_FileView::FileMap view(path);
        if (view.empty()) {
            couldNotLoad(pathString, "the file cannot be mapped");
            return false;
        }

        if (extension == ".vxp") {
            if (view.size() > static_cast<uint64_t>(kMaxStateBytes)) {
                couldNotLoad(pathString, "the file is too large");
                return false;
            }
            setStateInfo(view.chars(), static_cast<int32_t>(view.size()), 0);
            return true;
        }
        if (extension == ".fxp") {
            if (view.size() <= kFxpHeaderBytes) {
                couldNotLoad(pathString, "the file is shorter than an FXP header");
                return false;
            }
            setStateInfo(view.chars() + kFxpHeaderBytes, static_cast<int32_t>(view.size() - kFxpHeaderBytes), 0);
            return true;
        }

        // ".aupreset": a property list whose dictionary holds the state.
        std::string reason;
        const std::optional<OX_PropertyList::Value> list = OX_PropertyList::parse(view.data(), view.size(), &reason);
        if (!list) {
            couldNotLoad(pathString, reason);
            return false;
        }
        const OX_PropertyList::Value* state = list->find("OX_STATE");
        if (!state || state->kind != OX_PropertyList::Kind::Data || state->data.empty()) {
            couldNotLoad(pathString, "no \"OX_STATE\" data in the preset");
            return false;
        }
        if (state->data.size() > static_cast<size_t>(kMaxStateBytes)) {
            couldNotLoad(pathString, "the state is too large");
            return false;
        }
        setStateInfo(reinterpret_cast<const char*>(state->data.data()), static_cast<int32_t>(state->data.size()), 0);
        return true;
    } catch (const std::exception& e) {
        couldNotLoad(pathString, e.what());
    } catch (...) {
        couldNotLoad(pathString, "unknown error");
    }
    return false;
}

// --- the program list [main thread] ------------------------------------------------------

void OX_AudioMan::createMidiBank(const std::vector<std::string>& paths, int32_t bank, OX_MidiProgramList* list) {
    OX_STD::print("void OX_AudioMan::createMidiBank()");
    if (!list) return;
    OX_ParameterInterface* core = activeParameterCore;
    const ParamInfo* folderInfo = findModuleIndex("PCore") >= 0 ? findParameter("PCore", "PFold") : nullptr;
    const int32_t folderIndex = folderInfo ? folderInfo->ParamID : -1;
    const int32_t displayIndex = findCoreParameterQuietly("DFold");
    const size_t folderChars = folderInfo && folderInfo->maxValue >= 1.0f ? static_cast<size_t>(folderInfo->maxValue) - 1 : 0;

    int32_t program = 0;
    for (const std::string& entry : paths) {
        const boost::filesystem::path path(entry);
        if (isFolder(entry)) continue;
        const std::string extension = extensionOf(path);
        if (extension != ".vxp" && extension != ".fxp") continue;
        if (!loadPreset(entry.c_str())) {
            OX_STD::print("ERROR: MIDI program bank %d skips '%s'", bank, entry.c_str());
            continue;
        }

        std::string folder = path.parent_path().string();
        if (folder.size() > folderChars) folder.resize(folderChars);
        for (const int32_t index : {folderIndex, displayIndex})
            if (index >= 0) setParameterValueComplex(index, folder.c_str(), static_cast<int32_t>(folder.size()) + 1);

        const std::string label = fmt::format("{}:{} {}", bank, program, path.filename().string());
        setPresetFileName(label.c_str());
        OX_MidiProgram record;
        record.path = entry;
        std::memset(record.name, 0, sizeof record.name);
        std::memcpy(record.name, label.data(), std::min<size_t>(label.size(), sizeof record.name - 2));
        OX_STD::removeExtension(record.name, kPresetExtensions);
        record.bank = bank;
        record.program = program;

        int32_t size = 0;
        const uint8_t* packet = core ? core->writeParameterPacket(&size) : nullptr;
        // The packet's records and its end mark: the length the writer gives
        // counts 20 bytes beyond the records.
        const int32_t records = size - 20;
        if (packet && records > 0) {
            record.snapshot.assign(packet, packet + records);
            record.snapshot.insert(record.snapshot.end(), 4, uint8_t{0});
            list->programs.push_back(std::move(record));
        }
        ++program;
    }
}

void OX_AudioMan::createMidiPrograms() {
    OX_STD::print("void OX_AudioMan::createMidiPrograms()");
    OX_InstanceRecord* record = getInstanceRecord();

    std::string saved;
    try {
        int32_t length = 0;
        const char* state = getStateInfo(&length, 0, nullptr);
        if (state && length > 0) saved.assign(state, static_cast<size_t>(length));
    } catch (const std::exception& e) {
        OX_STD::print("ERROR: createMidiPrograms can't save the state - %s", e.what());
    }

    // The banks' loads point the display folder at the programs' folder, and
    // the state restore at the end leaves alone what a preset load may not
    // change, the display folder among it: it is put back by hand, so a new
    // instance on a machine with MIDI programs starts as one without them.
    const int32_t displayIndex = findCoreParameterQuietly("DFold");
    std::string displayFolder;
    if (displayIndex >= 0)
        if (const auto* text = static_cast<const char*>(getParameterValueComplex(displayIndex)))
            displayFolder.assign(text, ::strnlen(text, 255));

    if (record) {
        auto programs = std::make_unique<OX_MidiProgramList>();
        const OX_ProductInfo info = getProductInfo();
        const OX_OptionalPath folder = SFindDirectoryForProduct(OX_FolderKind::MIDIPrograms, OX_FolderDomain::Local,
                                                                &info, OX_FolderCreate::ExistingOnly);
        std::vector<std::string> entries;
        if (folder) entries = listFolder(*folder);
        {
            std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
            record->midiBankFiles = entries;
        }
        // A folder holding nothing but one file has no programs.
        const bool lonelyFile = entries.size() == 1 && !isFolder(entries.front());
        if (!entries.empty() && !lonelyFile) {
            createMidiBank(entries, 0, programs.get());
            int32_t bank = 1;
            for (const std::string& entry : entries) {
                if (!isFolder(entry)) continue;
                createMidiBank(listFolder(entry), bank++, programs.get());
            }
        }

        OX_MidiProgramList* retired = record->midiPrograms.exchange(programs.release(), std::memory_order_seq_cst);
        if (retired) {
            std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
            record->retiredMidiPrograms.emplace_back(retired);
        }
        instanceRecordCache.store(record, std::memory_order_release);
        reclaimMidiPrograms(record);
    }

    if (!saved.empty()) setStateInfo(saved.data(), static_cast<int32_t>(saved.size()), 0);
    if (displayIndex >= 0)
        setParameterValueComplex(displayIndex, displayFolder.c_str(), static_cast<int32_t>(displayFolder.size()) + 1);
}

void OX_AudioMan::reclaimMidiPrograms(OX_InstanceRecord* record) {
    if (!record) return;
    std::vector<std::unique_ptr<OX_MidiProgramList>> freed;
    {
        std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
        if (record->retiredMidiPrograms.empty()) return;
        // Every retired list was swapped out before now; a program change
        // that starts from here on finds only the current one.
        if (record->programChangeCount.load(std::memory_order_seq_cst) != 0) return;
        freed.swap(record->retiredMidiPrograms);
    }
}

// --- a program change ---------------------------------------------------------------------

const OX_MidiProgram* OX_AudioMan::findMidiProgram(OX_InstanceRecord* record, int32_t bank, int32_t program) {
    const OX_MidiProgramList* list = record ? record->midiPrograms.load(std::memory_order_seq_cst) : nullptr;
    if (!list) return nullptr;
    for (const OX_MidiProgram& entry : list->programs)
        if (entry.bank == bank && entry.program == program) return &entry;
    return nullptr;
}

bool OX_AudioMan::isIdleTickThread() const {
    return engageState != 2 || idleTickThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void OX_AudioMan::applyMidiProgram(const OX_MidiProgram& entry) {
    OX_ParameterInterface* core = activeParameterCore;
    if (!core) return;
    const auto lock = lockStateRequests();
    const StateLoadScope load(this);
    core->readParameterPacket(entry.snapshot.data(), static_cast<int32_t>(entry.snapshot.size()));
}

// [any thread]
bool OX_AudioMan::setMidiProgram(int32_t program, char* outText) {
    serviceLog.post("OX_AudioMan::setMidiProgram( int inProgram, char* outText )");
    std::atomic_ref<float>(displayValues.midiActivity).store(1.0f, std::memory_order_relaxed);
    OX_InstanceRecord* record = instanceRecordCache.load(std::memory_order_acquire);
    if (!record) return false;
    // Applying values may log, allocate and wait for the render: only the
    // idle tick's thread does it, outside a block. Any other thread leaves
    // the request for the next tick.
    const bool applyHere = !isRenderThread() && isIdleTickThread();
    const int32_t bank = midiLearn ? getMidiBankSelect() : 0;

    record->programChangeCount.fetch_add(1, std::memory_order_seq_cst);
    const OX_MidiProgram* entry = findMidiProgram(record, bank, program);
    if (entry) {
        if (outText) std::memcpy(outText, entry->name, sizeof entry->name);
        currentMidiProgram.store(program, std::memory_order_release);
        if (applyHere) {
            // Newer than anything still waiting for the tick.
            midiProgramRequest.store(kNoProgramRequest, std::memory_order_release);
            applyMidiProgram(*entry);
        } else {
            midiProgramRequest.store(static_cast<int64_t>(bank) << 32 | static_cast<uint32_t>(program),
                                     std::memory_order_release);
        }
    }
    record->programChangeCount.fetch_sub(1, std::memory_order_seq_cst);
    return entry != nullptr;
}

void OX_AudioMan::applyRequestedMidiProgram() {
    // The render mode that ticks from the first block does so on the render
    // thread, which leaves the request for a later tick.
    if (isRenderThread()) return;
    takeRequestedMidiProgram();
}

OX_RESTING_PATH void OX_AudioMan::applyRequestedMidiProgramOffline() {
    if (renderMode.load(std::memory_order_relaxed) != 1 || midiProgramRequest.load(std::memory_order_acquire) == kNoProgramRequest) return;
    // A bounce has no deadline, but a state load or save on the main thread
    // must not meet the values half changed: that one waits a block.
    std::unique_lock<std::recursive_mutex> lock(stateMutex, std::try_to_lock);
    if (lock.owns_lock()) takeRequestedMidiProgram();
}

void OX_AudioMan::takeRequestedMidiProgram() {
    const int64_t request = midiProgramRequest.exchange(kNoProgramRequest, std::memory_order_acq_rel);
    if (request == kNoProgramRequest) return;
    OX_InstanceRecord* record = instanceRecordCache.load(std::memory_order_acquire);
    if (!record) return;
    record->programChangeCount.fetch_add(1, std::memory_order_seq_cst);
    // The program as the list holds it now: a scan since the request may
    // have replaced it.
    if (const OX_MidiProgram* entry =
            findMidiProgram(record, static_cast<int32_t>(request >> 32), static_cast<int32_t>(request & 0xFFFFFFFF)))
        applyMidiProgram(*entry);
    record->programChangeCount.fetch_sub(1, std::memory_order_seq_cst);
}
