// Runs every input as a zip archive through the archive reader: load (with the
// configuration), read and extract every entry, into a folder that is emptied
// after each run. Seeds: tests/fixtures/fuzz/archive_zip.
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "OrvexFrame/files/OX_FileArchive.h"
#include "OrvexFrame/files/OX_FilesLog.h"

namespace bfs = boost::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    OX_FilesLog::setSink([](const std::string&) {});
    static const bfs::path work = bfs::temp_directory_path() / ("velorin-fuzz-zip-" + std::to_string(::getpid()));
    bfs::remove_all(work);
    bfs::create_directories(work / "out");
    const std::string archive = (work / "in.zip").string();
    {
        std::ofstream f(archive, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    OX_FileArchive::Limits limits;
    limits.memberBytes = 8 << 20;  // keeps one run small; the checks are the same
    OX_FileArchive::ScopedArchiveLimits scoped(limits);
    OX_FileArchive::ZIP::Reader reader;
    if (reader.load(archive, OX_FileArchive::Reader::RootPathType::Contents)) {
        reader.getTitle();
        int n = 0;
        for (const auto& entry : reader.entries()) {
            reader.readFile(entry.path);
            if (!entry.isDir) reader.extractFile(entry.path, (work / "out" / std::to_string(n++)).string());
        }
    }
    bfs::remove_all(work);
    return 0;
}
