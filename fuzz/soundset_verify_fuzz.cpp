// Runs every input as a ".zka-soundset" through the sound-set verifier with
// stand-in preset answers (every file belongs, every product is an
// instrument), then writes its report. Seeds: tests/fixtures/fuzz/archive_zip.
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "OrvexFrame/files/OX_ArchiveLimits.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "archives/OX_SoundsetVerify.h"

namespace bfs = boost::filesystem;
namespace fa = OX_FileArchive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    OX_FilesLog::setSink([](const std::string&) {});
    // The process id keeps fuzzers running side by side out of each other's folder.
    static const bfs::path work = bfs::temp_directory_path() / ("velorin-fuzz-verify-" + std::to_string(::getpid()));
    // Leftovers of an earlier run go first, so the verifier starts from a folder that holds this
    // input alone.
    bfs::remove_all(work);
    bfs::create_directories(work);
    const std::string archive = (work / "in.zka-soundset").string();
    {
        // The inner scope closes the stream, which flushes the bytes to disk before the verifier
        // opens the file.
        std::ofstream f(archive, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fa::Limits limits;
    limits.memberBytes = 8 << 20;
    fa::ScopedArchiveLimits scoped(limits);
    auto context = std::make_shared<fa::VerifyThreadContext>();
    // The code runs from 0 to 5 with the length: 13 bytes give 13 % 6 = 1.
    context->services.scan = [](const std::string&, std::string_view bytes, const std::string&, const std::string&,
                                bool) { return fa::VerifyServices::Scan{static_cast<int>(bytes.size() % 6), "x"}; };
    context->services.authorAndBank = [](std::string_view bytes) {
        // substr clamps its count, so empty or one-byte contents give shorter texts and do not
        // throw.
        return std::make_pair(std::string(bytes.substr(0, 1)), std::string(bytes.substr(0, 2)));
    };
    context->services.productKind = [](const std::string& p) { return std::optional<int>(p.size() % 2); };
    context->services.moduleShortNames = {{"LFO", "LFO"}};
    auto progress = std::make_shared<OX_DisplayInfo::SingleReporterProgress>();
    fa::__verifyArchive({archive}, fa::Quiet, progress, context);
    // The text is dropped; the call is there to run the report writer over whatever the verifier
    // collected.
    for (const auto& report : context->reports) fa::verifyReportText(report);
    bfs::remove_all(work);
    return 0;
}
