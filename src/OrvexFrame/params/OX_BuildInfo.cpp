/*
 * Supplies the build's branch and commit texts, using fixed fallbacks where the build defines no
 * hash macros.
 */
#include "OrvexFrame/params/OX_BuildInfo.h"

#ifndef VELORIN_COMMIT_HASH
#define VELORIN_COMMIT_HASH "0000000000"
#endif
#ifndef VELORIN_FULL_COMMIT_HASH
#define VELORIN_FULL_COMMIT_HASH "unknown"
#endif

namespace OX_BuildInfo {

const char* branchName() { return "HEAD"; }

const char* commitHash() { return VELORIN_COMMIT_HASH; }

const char* fullCommitHash() { return VELORIN_FULL_COMMIT_HASH; }

}  // namespace OX_BuildInfo
