// Runs every input as a sound set's "config.json" through the quiet loader
// and the verifier, and as an install receipt through the window reader.
// Seeds: tests/fixtures/fuzz/archive_config.
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "OrvexFrame/files/OX_FilesLog.h"
#include "archives/OX_ArchiveConfig.h"

namespace bfs = boost::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    OX_FilesLog::setSink([](const std::string&) {});
    static const bfs::path folder = bfs::temp_directory_path() / ("velorin-fuzz-config-" + std::to_string(::getpid()));
    bfs::create_directories(folder);
    {
        std::ofstream f((folder / "config.json").string(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    OX_FileArchive::DIR::Reader reader;
    reader.load(folder.string(), OX_FileArchive::Reader::RootPathType::Contents);
    reader.getTitle();
    OX_FileArchive::VerifyReport report;
    OX_FileArchive::checkConfig(reader, report);
    const auto parsed = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!parsed.is_discarded()) OX_FileArchive::lastInstallWindow(parsed);
    return 0;
}
