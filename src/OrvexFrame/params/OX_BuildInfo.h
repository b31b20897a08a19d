#pragma once
// Texts fixed when the build is configured: the branch name and the commit
// hash, served by the core parameters "BranchN" and "HashSh" and copied by
// the editor's help menu.
namespace OX_BuildInfo {

// "HEAD".
const char* branchName();
// The first ten hexadecimal digits of the commit the build was configured
// from; ten zeros when it was not built from a checkout.
const char* commitHash();
// All 40 hexadecimal digits of that commit; "unknown" when it was not built
// from a checkout.
const char* fullCommitHash();

}  // namespace OX_BuildInfo
