#pragma once
// The verifier's strict reading of a sound set's "config.json" (every finding
// a "config: " line in a report) and the install receipt, one small JSON file
// per installed set in the product's "Receipts" folder that tells which files
// the last install wrote and when.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvexFrame/files/OX_FileArchiveConfig.h"

namespace OX_FileArchive {

// Findings of a verification: `errors` fail the archive, `notes` pass it.
struct VerifyReport {
    std::string path;
    std::vector<std::string> errors;
    std::vector<std::string> notes;
};

// Judges every key of the reader's "config.json"; appends to the report.
void checkConfig(Reader& reader, VerifyReport& report);

// Single key checks; true when the key passes. A missing required key is an
// error, a missing optional one a note.
bool checkConfigString(const nlohmann::json& root, const std::string& key, VerifyReport& report, bool required);
bool checkConfigVersion(const nlohmann::json& root, const std::string& key, VerifyReport& report, bool required);
bool checkConfigStringList(const nlohmann::json& root, const std::string& key, VerifyReport& report, bool required);
bool checkConfigInteger(const nlohmann::json& root, const std::string& key, VerifyReport& report, bool required);

// A set's title made fit to be one file name: '/', '\' and control characters
// become '_', a leading '.' becomes '_', at most 200 bytes (cut on a UTF-8
// character boundary); an empty title gives "_".
std::string fileNameSafeTitle(const std::string& title);

// <the user's Receipts folder of the maker's product>/<safe title>.json;
// nothing when the folder cannot be found or created. Receipts are written
// only there: the machine's folders are not the plug-in's to change.
std::optional<std::string> receiptPath(const std::string& manufacturer, const std::string& product,
                                       const std::string& title);

// The parsed receipt, the user's or else one the machine's Receipts folder
// holds; nothing when there is no regular file, and nothing (with a log line)
// when the file is not a readable JSON receipt, so a damaged receipt never
// blocks a set.
std::optional<nlohmann::json> readReceipt(const std::string& manufacturer, const std::string& product,
                                          const std::string& title);

// (start, end) of the last install in seconds since 1970; (0, 0) without a
// receipt or a usable "LastInstallDateStarted"; end = start without a usable
// "LastInstallDateFinished".
std::pair<uint64_t, uint64_t> lastInstallWindow(const std::optional<nlohmann::json>& receipt);

// Replaces the receipt (written beside it, then renamed); false when there is
// no receipt path or it could not be written.
bool writeReceipt(const std::string& manufacturer, const std::string& mainProduct, const std::string& subProduct,
                  uint32_t minProductVersion, const std::string& title, int32_t revision,
                  std::pair<uint64_t, uint64_t> window);

}  // namespace OX_FileArchive
