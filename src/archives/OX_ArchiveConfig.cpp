/*
 * Checks a set's JSON configuration key by key, and reads and writes the receipts of past
 * installs. checkConfig parses the file and hands the same root to the key checks, which first
 * call missing and then append an error or a note to the shared report; an exception among them
 * ends the run as a malformed file. For receipts, fileNameSafeTitle gives reading and writing the
 * same file name, and a receipt that cannot be read counts as absent, so lastInstallWindow then
 * yields zeros.
 */
#include "archives/OX_ArchiveConfig.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/files/OX_FileView.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_ProductFolders.h"

namespace OX_FileArchive {

namespace bfs = boost::filesystem;
using json = nlohmann::json;

namespace {

// Common start of every key check: true when the check is over (the key is
// missing), with `passed` set as the key's kind says.
bool missing(const json& root, const std::string& key, VerifyReport& report, bool required, bool& passed) {
    // A root that is not an object lacks every key, so the document [1] yields an error for each
    // required key and a note for each optional one. Callers must stop on true, because operator[]
    // on a const json with an absent key is undefined.
    if (root.is_object() && root.contains(key)) return false;
    if (required) report.errors.push_back(fmt::format("config: missing key '{}'.", key));
    else report.notes.push_back(fmt::format("config: key '{}' not set.", key));
    passed = !required;
    return true;
}

bool isClassicSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A date of a receipt: a non-negative JSON integer.
std::optional<uint64_t> receiptDate(const json& root, const char* key) {
    const auto it = root.find(key);
    if (it == root.end()) return std::nullopt;
    // The parser stores non-negative integers as unsigned; the signed branch takes values built in
    // code from signed types. Negative numbers, fractions and strings give nothing.
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<uint64_t>(it->get<int64_t>());
    return std::nullopt;
}

}  // namespace

void checkConfig(Reader& reader, VerifyReport& report) {
    const auto view = reader.readFile(kConfigFile);
    if (!view) {
        report.errors.push_back(fmt::format("config: file '{}' not found", kConfigFile));
        return;
    }
    report.notes.push_back(fmt::format("'{}' found.", kConfigFile));
    if (view->size() > archiveLimits().configBytes) {
        report.errors.push_back(fmt::format("config: file malformed: '{}'",
                                            fmt::format("larger than {} bytes", archiveLimits().configBytes)));
        return;
    }
    // The block also covers the key checks: a number inside the sub_product array throws, the
    // findings up to main_product stay in the report, and the keys after it are not judged.
    try {
        // The last two arguments make the parser throw on bad input and treat comments as syntax
        // errors.
        const json root = json::parse(view->begin(), view->end(), nullptr, true, false);
        checkConfigString(root, "type", report, true);
        checkConfigString(root, "manufacturer", report, true);
        checkConfigString(root, "main_product", report, true);
        checkConfigStringList(root, "sub_product", report, true);
        checkConfigVersion(root, "min_product_version", report, true);
        checkConfigString(root, "title", report, true);
        checkConfigString(root, "author", report, false);
        checkConfigString(root, "copyright", report, false);
        checkConfigString(root, "description", report, false);
        checkConfigInteger(root, "revision", report, true);
    } catch (const std::exception& e) {
        report.errors.push_back(fmt::format("config: file malformed: '{}'", e.what()));
    }
}

bool checkConfigString(const json& root, const std::string& key, VerifyReport& report, bool required) {
    bool passed = false;
    if (missing(root, key, report, required, passed)) return passed;
    const json& value = root[key];
    if (!value.is_string()) {
        report.errors.push_back(fmt::format("config: key '{}' is not of type string.", key));
        return false;
    }
    const std::string text = value.get<std::string>();
    // Trimming serves to detect padding, not to accept it. A string of three spaces ends with
    // first = last = 3 and fails, while an empty string equals its trimmed form and passes.
    size_t first = 0, last = text.size();
    while (first < last && isClassicSpace(text[first])) ++first;
    while (last > first && isClassicSpace(text[last - 1])) --last;
    const std::string trimmed = text.substr(first, last - first);
    if (trimmed != text) {
        report.errors.push_back(
            fmt::format("config: key '{}' has value '{}' which should be trimmed to '{}'.", key, text, trimmed));
        return false;
    }
    report.notes.push_back(fmt::format("config: key '{}' has value '{}'.", key, text));
    return true;
}

bool checkConfigVersion(const json& root, const std::string& key, VerifyReport& report, bool required) {
    bool passed = false;
    if (missing(root, key, report, required, passed)) return passed;
    const json& value = root[key];
    if (!value.is_string()) {
        report.errors.push_back(fmt::format("config: key '{}' is not of type string.", key));
        return false;
    }
    const std::string text = value.get<std::string>();
    const std::string formatLine =
        fmt::format("config: key '{}' value '{}' has not the correct format of 'x', 'x.x' or 'x.x.x'", key, text);
    int dots = 0;
    bool afterDigit = false;
    for (const char c : text) {
        if (c == '.') {
            if (!afterDigit) {
                report.errors.push_back(formatLine);
                return false;
            }
            ++dots;
            afterDigit = false;
        } else if (c >= '0' && c <= '9') {
            afterDigit = true;
        } else {
            report.errors.push_back(fmt::format("config: key '{}' has invalid string value '{}'.", key, text));
            return false;
        }
    }
    if (dots > 2 || !afterDigit) {
        report.errors.push_back(formatLine);
        return false;
    }
    report.notes.push_back(fmt::format("config: key '{}' has value '{}'.", key, text));
    return true;
}

bool checkConfigStringList(const json& root, const std::string& key, VerifyReport& report, bool required) {
    bool passed = false;
    if (missing(root, key, report, required, passed)) return passed;
    const json& value = root[key];
    if (value.is_string()) {
        report.notes.push_back(fmt::format("config: key '{}' has value '{}'.", key, value.get<std::string>()));
        return true;
    }
    if (value.is_array()) {
        std::vector<std::string> elements;
        // The elements are collected before the note is written, so a throw leaves no note for
        // this key. checkConfig catches it; another caller has to do so itself. An empty array
        // passes.
        for (const json& e : value) elements.push_back(e.get<std::string>());  // a non-string throws: malformed
        report.notes.push_back(fmt::format("config: key '{}' has values: ['{}'].", key, fmt::join(elements, "', '")));
        return true;
    }
    report.errors.push_back(fmt::format("config: wrong type of key '{}'.", key));
    return false;
}

bool checkConfigInteger(const json& root, const std::string& key, VerifyReport& report, bool required) {
    bool passed = false;
    if (missing(root, key, report, required, passed)) return passed;
    const json& value = root[key];
    // True for signed and unsigned integers, so -1 passes and 3.0, stored as a floating-point
    // number, does not.
    if (!value.is_number_integer()) {
        report.errors.push_back(fmt::format("config: key '{}' is not of type integer.", key));
        return false;
    }
    report.notes.push_back(fmt::format("config: key '{}' has value '{}'.", key, value.dump()));
    return true;
}

std::string fileNameSafeTitle(const std::string& title) {
    constexpr size_t kMaxBytes = 200;
    std::string out;
    for (const char c : title) {
        const auto u = static_cast<unsigned char>(c);
        out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) ? '_' : c;
    }
    if (out.size() > kMaxBytes) {
        // out[cut] is the first byte dropped. If a three-byte character fills bytes 198 to 200,
        // the cut steps back from 200 over two continuation bytes to 198, and the character is
        // dropped whole.
        size_t cut = kMaxBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80) --cut;  // not inside a character
        out.resize(cut);
    }
    if (!out.empty() && out[0] == '.') out[0] = '_';
    // Tested last because the cut above can also empty the string, as with 201 continuation bytes
    // in a row.
    if (out.empty()) out = "_";
    return out;
}

std::optional<std::string> receiptPath(const std::string& manufacturer, const std::string& product,
                                       const std::string& title) {
    // CreateMissing applies to lookups too: readReceipt calls this function, so reading can create
    // the user's folder.
    const auto folder = SFindDirectory(OX_FolderKind::Receipts, OX_FolderDomain::User, manufacturer, product, "",
                                       OX_FolderCreate::CreateMissing);
    if (!folder) return std::nullopt;
    return (*folder / (fileNameSafeTitle(title) + ".json")).string();
}

namespace {

std::optional<json> readReceiptAt(const std::optional<std::string>& path);

}  // namespace

std::optional<json> readReceipt(const std::string& manufacturer, const std::string& product,
                                const std::string& title) {
    // A damaged user's receipt also falls through to the machine's copy.
    if (auto receipt = readReceiptAt(receiptPath(manufacturer, product, title))) return receipt;
    // An install made for the whole machine (by its administrator) left its
    // receipt in the machine's folder, which is only read.
    const auto machine = SFindDirectory(OX_FolderKind::Receipts, OX_FolderDomain::Local, manufacturer, product, "",
                                        OX_FolderCreate::ExistingOnly);
    if (!machine) return std::nullopt;
    return readReceiptAt((*machine / (fileNameSafeTitle(title) + ".json")).string());
}

namespace {

std::optional<json> readReceiptAt(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    boost::system::error_code ec;
    // symlink_status does not follow links, so a symbolic link is not a regular file here and is
    // passed over without a log line, like a missing file.
    if (!bfs::is_regular_file(bfs::symlink_status(*path, ec)) || ec) return std::nullopt;
    const auto size = bfs::file_size(*path, ec);
    if (ec || size > archiveLimits().configBytes) {
        OX_FilesLog::format("Error: install receipt '{}' is unreadable and is ignored.", *path);
        return std::nullopt;
    }
    const OX_FileView::FileMap view(*path);
    try {
        json receipt = json::parse(view.begin(), view.end());
        // Caught just below, so valid JSON such as [] is logged and dropped like a syntax error.
        if (!receipt.is_object()) throw std::runtime_error("not a JSON object");
        return receipt;
    } catch (const std::exception& e) {
        OX_FilesLog::format("Error: install receipt '{}' is damaged and is ignored - {}", *path, e.what());
        return std::nullopt;
    }
}

}  // namespace

// Start 1000 and finish 1500 give (1000, 1500); without the finish the result is (1000, 1000). A
// start of -5 gives (0, 0) even when the finish is valid.
std::pair<uint64_t, uint64_t> lastInstallWindow(const std::optional<json>& receipt) {
    if (!receipt || !receipt->is_object()) return {0, 0};
    const auto start = receiptDate(*receipt, "LastInstallDateStarted");
    if (!start) return {0, 0};
    const auto end = receiptDate(*receipt, "LastInstallDateFinished");
    return {*start, end ? *end : *start};
}

bool writeReceipt(const std::string& manufacturer, const std::string& mainProduct, const std::string& subProduct,
                  uint32_t minProductVersion, const std::string& title, int32_t revision,
                  std::pair<uint64_t, uint64_t> window) {
    const auto path = receiptPath(manufacturer, mainProduct, title);
    if (!path) return false;
    // The two date keys must keep the spelling that lastInstallWindow looks up. The pair holds the
    // start first, so a window written as (1000, 1500) reads back the same.
    const json receipt = {
        {"LastInstallDateFinished", window.second},
        {"LastInstallDateStarted", window.first},
        {"main_product", mainProduct},
        {"manufacturer", manufacturer},
        {"min_product_version", minProductVersion},
        {"revision", revision},
        {"sub_product", subProduct},
        {"title", title},
    };
    // Texts that are not UTF-8 are written with replacement characters rather
    // than failing the receipt.
    const std::string text = receipt.dump(4, ' ', false, json::error_handler_t::replace);
    return OX_AtomicFile::replace(*path, text);
}

}  // namespace OX_FileArchive
