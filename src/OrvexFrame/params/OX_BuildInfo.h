#pragma once
// Texts fixed when the build is configured: the branch name and the short
// commit hash the core parameters "BranchN" and "HashSh" serve.
namespace OX_BuildInfo {

// "HEAD".
const char* branchName();
// The first ten hexadecimal digits of the commit the build was configured
// from; ten zeros when it was not built from a checkout.
const char* commitHash();

}  // namespace OX_BuildInfo
