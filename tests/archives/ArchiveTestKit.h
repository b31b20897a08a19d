#pragma once
// What the archive tests share: the names they use, a progress and the texts
// it showed, the user's preset folder of a sub-product, and the fixture that
// lifts the free-space reserve.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/files/LogCapture.h"
#include "OrvexFrame/files/OX_ArchiveLimits.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "RawZip.h"
#include "TestEnv.h"
#include "archives/OX_DisplayInfo.h"

namespace archivetest {

namespace fa = OX_FileArchive;
namespace bfs = boost::filesystem;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::RawZip;
using velorin::test::readFile;
using velorin::test::writeFile;

using Progress = std::shared_ptr<OX_DisplayInfo::SingleReporterProgress>;

inline Progress newProgress() { return std::make_shared<OX_DisplayInfo::SingleReporterProgress>(); }

// What a progress showed after its first text (the title), in order.
inline std::vector<std::string> texts(const Progress& p) { return {p->texts().begin() + 1, p->texts().end()}; }

// Where sub-product `sub` of the product keeps the user's presets.
inline std::string presetFolder(const std::string& sub) {
    return SFindDirectory(OX_FolderKind::AudioPresets, OX_FolderDomain::User, "z-ka", "Velorin", sub,
                          OX_FolderCreate::PathOnly)
        ->string();
}

// The workers refuse to unpack or install when the destination's file system
// would keep less than a reserve free. These tests are not about the
// machine's disk: with the real reserve they failed, or waited forever for a
// question that never came, whenever the shared temporary file system ran low
// (parallel builds).
class AnyFreeSpace : public ::testing::Test {
protected:
    static fa::Limits anyFreeSpace() {
        fa::Limits limits;
        limits.freeSpaceReserve = 0;
        return limits;
    }
    fa::ScopedArchiveLimits limits_{anyFreeSpace()};
};

}  // namespace archivetest
