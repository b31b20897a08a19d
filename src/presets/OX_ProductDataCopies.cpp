#include "presets/OX_ProductDataCopies.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "presets/OX_PresetFileRead.h"
#include "presets/OX_PresetsLog.h"

namespace OX_ProductDataCopies {

namespace fs = boost::filesystem;

namespace {

// A tag list or NKS map is a small text; the record is a few lines.
constexpr size_t kDataFileCap = 16u << 20;
constexpr size_t kRecordCap = 4096;

// The tag list and NKS map of the first product version with a preset
// browser. Copies made from them have no record; one whose content is still
// one of these is unedited.
constexpr uint64_t kEarlierProductCopies[] = {
    0x0cb182152b5aef45ull,  // Velorin_Presets.tags
    0x95ef508a1be49d12ull,  // Velorin.nksmap
};

std::string hashText(uint64_t hash) { return fmt::format("{:016x}", hash); }

std::optional<uint64_t> parseHash(const std::string& text) {
    if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    return std::strtoull(text.c_str(), nullptr, 16);
}

bool writeRecord(const fs::path& copy, const Record& record) {
    std::string text;
    if (record.copiedFrom) text += "copied " + hashText(*record.copiedFrom) + "\n";
    if (record.keptAgainst) text += "kept " + hashText(*record.keptAgainst) + "\n";
    int error = 0;
    if (OX_AtomicFile::replace(recordPath(copy), text, &error)) return true;
    OX_PresetsLog::format("ERROR: the record of '{}' could not be written: {}", copy.string(),
                          std::generic_category().message(error ? error : EIO));
    return false;
}

// Answers false (logged) when the file exists but cannot be read whole.
bool readDataFile(const fs::path& path, std::string& bytes) {
    if (OX_PresetFiles::readWhole(path.string(), kDataFileCap, bytes)) return true;
    OX_PresetsLog::format("ERROR: '{}' could not be read", path.string());
    return false;
}

}  // namespace

uint64_t contentHash(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool isEarlierProductCopy(uint64_t hash) {
    return std::find(std::begin(kEarlierProductCopies), std::end(kEarlierProductCopies), hash) !=
           std::end(kEarlierProductCopies);
}

fs::path recordPath(const fs::path& copy) { return copy.parent_path() / ("." + copy.filename().string() + ".product"); }

std::optional<Record> readRecord(const fs::path& copy) {
    std::string text;
    boost::system::error_code ec;
    const fs::path path = recordPath(copy);
    if (!fs::is_regular_file(path, ec) || !OX_PresetFiles::readWhole(path.string(), kRecordCap, text))
        return std::nullopt;
    Record record;
    std::istringstream lines(text);
    for (std::string key, value; lines >> key >> value;) {
        const std::optional<uint64_t> hash = parseHash(value);
        if (!hash) return std::nullopt;
        if (key == "copied") record.copiedFrom = hash;
        else if (key == "kept") record.keptAgainst = hash;
        else return std::nullopt;
    }
    return record;
}

Outcome update(const fs::path& machine, const fs::path& copy) {
    boost::system::error_code machineError;
    if (!fs::is_regular_file(machine, machineError)) return Outcome::NoMachineFile;
    std::string machineBytes;
    if (!readDataFile(machine, machineBytes)) return Outcome::Failed;
    const uint64_t machineHash = contentHash(machineBytes);

    boost::system::error_code statusError;  // set for a copy that is not there
    const fs::file_status status = fs::symlink_status(copy, statusError);
    // A link is the user's own arrangement: never replaced by a file.
    if (status.type() == fs::symlink_file) return Outcome::KeptEdited;
    if (status.type() == fs::file_not_found) {
        // Through a temporary file: a copy cut short never stands under the
        // name, where it would be taken for the user's own from then on. An
        // existing file (another process's copy made meanwhile) is kept.
        boost::system::error_code ec;
        int error = 0;
        if (!OX_AtomicFile::copy(machine, copy, false, &error))
            ec = boost::system::error_code(error ? error : EIO, boost::system::generic_category());
        // The user's copy is theirs to edit, whatever the machine's mode.
        if (!ec) fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::add_perms, ec);
        if (ec) {
            OX_PresetsLog::format("ERROR: copying '{}' failed: {}", machine.string(), ec.message());
            return Outcome::Failed;
        }
        writeRecord(copy, Record{machineHash, std::nullopt});
        return Outcome::Copied;
    }

    std::string copyBytes;
    if (!readDataFile(copy, copyBytes)) return Outcome::Failed;
    const uint64_t copyHash = contentHash(copyBytes);
    std::optional<Record> record = readRecord(copy);

    if (copyHash == machineHash) {
        // A copy of a record cut short, or one the user made: it follows the
        // machine's file from now on.
        if (!record || record->copiedFrom != machineHash || record->keptAgainst)
            writeRecord(copy, Record{machineHash, std::nullopt});
        return Outcome::Current;
    }

    const bool unedited =
        record && record->copiedFrom ? *record->copiedFrom == copyHash : isEarlierProductCopy(copyHash);
    if (unedited) {
        // The copy first: a kill before the record is written leaves a copy
        // equal to the machine's, which the next start records.
        int error = 0;
        if (!OX_AtomicFile::replace(copy, machineBytes, &error)) {
            OX_PresetsLog::format("ERROR: updating '{}' from '{}' failed: {}", copy.string(), machine.string(),
                                  std::generic_category().message(error ? error : EIO));
            return Outcome::Failed;
        }
        writeRecord(copy, Record{machineHash, std::nullopt});
        OX_PresetsLog::format("'{}' was updated to the product's new version", copy.string());
        return Outcome::Replaced;
    }

    // Edits of the machine's present file hold nothing back; a newer
    // machine file that the edits keep out is told once.
    const bool machineChanged = !record || record->copiedFrom != machineHash;
    if (machineChanged && (!record || record->keptAgainst != machineHash)) {
        OX_PresetsLog::format(
            "'{}' has been edited and is kept; the product's version differs and is at '{}'", copy.string(),
            machine.string());
        Record kept = record ? *record : Record{};
        kept.keptAgainst = machineHash;
        writeRecord(copy, kept);
    }
    return Outcome::KeptEdited;
}

}  // namespace OX_ProductDataCopies
