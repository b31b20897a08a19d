#pragma once
// Checking sound-set folders (or archives) before they are packed: the
// configuration, the folder layout, the names of files and folders, the kind
// of every file, the product each preset belongs to, the presets' Author and
// Bank, and the pairing of presets with NKS presets and previews. Each checked
// path gets a report (problems and a manifest); when no report has a problem
// the same worker packs the folders. The main thread writes the reports into
// logs beside the checked paths once the worker has ended.
//
// What a file is (its product, its module, its meta data) is answered by the
// preset code through VerifyServices, given to the context before the worker
// starts; the worker reads nothing the main thread may change meanwhile.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "archives/OX_ArchiveConfig.h"
#include "archives/OX_ArchiveContexts.h"
#include "archives/OX_ArchiveWorkers.h"

namespace OX_FileArchive {

// What the verifier asks of the preset code. Every function is called on the
// worker thread and must not touch state the main thread changes.
struct VerifyServices {
    struct Scan {
        int type = 4;       // 0 the product's and module's, 1 another product, 2 another module, 3 support file, 4 unknown
        std::string found;  // the product or module the file names (types 1 and 2)
    };
    // (entry path, bytes, product, module, NKS formats accepted)
    std::function<Scan(const std::string&, std::string_view, const std::string&, const std::string&, bool)> scan;
    // The Author and the Bank of a preset text.
    std::function<std::pair<std::string, std::string>(std::string_view)> authorAndBank;
    // 0 for an instrument product, another value for an effect; nothing for
    // a product the system does not have.
    std::function<std::optional<int>(const std::string&)> productKind;
    // Module preset folder name -> module short name, copied before the start.
    std::map<std::string, std::string> moduleShortNames;
};

class VerifyThreadContext : public PackThreadContext {
public:
    // [main thread] Writes every report into its log and opens the logs that
    // have problems (all of them when `verifyOnly` is set).
    void finalize() override;

    // The product (or module) the files should name, when an entry does not tell.
    std::string expectedName;
    std::vector<VerifyReport> reports;
    // Set: verify only, show every log. Clear: pack after a clean run.
    int verifyOnly = 1;
    VerifyServices services;
};

using VerifyContextPtr = std::shared_ptr<VerifyThreadContext>;

// [main thread] Starts the worker: verify, then (verifyOnly clear, no
// problem) pack each path beside itself. Throws std::system_error when no
// thread can be made; the caller stores the thread in the context.
std::thread pack(Type type, std::vector<std::string> paths, Verbose verbose, ProgressPtr progress,
                 VerifyContextPtr context);
void verifyThreadMain(Type type, const std::vector<std::string>& paths, Verbose verbose, ProgressPtr progress,
                      VerifyContextPtr context);
// Checks every path, one report each; true when none has a problem.
bool __verifyArchive(const std::vector<std::string>& paths, Verbose verbose, ProgressPtr progress,
                     VerifyContextPtr context);

// The report as its log holds it.
void writeVerifyReport(const VerifyReport& report, std::FILE* out);
std::string verifyReportText(const VerifyReport& report);
// "<path without one trailing '/'>.zka-soundset-log.txt"
std::string verifyLogPath(const std::string& path);

// A reader of "<product>_NKS_Previews.zip" whose entries all lie below ".previews".
bool isNKSPreviewArchive(const Reader& reader, const std::string& product);

std::string joinNames(const std::vector<std::string>& names, const std::string& separator);

}  // namespace OX_FileArchive
