#pragma once
// Flag words of folder-change records and of stream creation. The bit values
// are the ones stored and logged by the folder observer; keep them as they are.
#include <cstdint>

namespace platform::fswatch {

// Per-record flags.
constexpr uint32_t kFlagMustScanSubDirs = 0x1;
constexpr uint32_t kFlagUserDropped = 0x2;
constexpr uint32_t kFlagKernelDropped = 0x4;
constexpr uint32_t kFlagEventIdsWrapped = 0x8;
constexpr uint32_t kFlagHistoryDone = 0x10;
constexpr uint32_t kFlagRootChanged = 0x20;
constexpr uint32_t kFlagMount = 0x40;
constexpr uint32_t kFlagUnmount = 0x80;
constexpr uint32_t kFlagItemCreated = 0x100;
constexpr uint32_t kFlagItemRemoved = 0x200;
constexpr uint32_t kFlagItemInodeMetaMod = 0x400;
constexpr uint32_t kFlagItemRenamed = 0x800;
constexpr uint32_t kFlagItemModified = 0x1000;
constexpr uint32_t kFlagItemFinderInfoMod = 0x2000;
constexpr uint32_t kFlagItemChangeOwner = 0x4000;
constexpr uint32_t kFlagItemXattrMod = 0x8000;
constexpr uint32_t kFlagItemIsFile = 0x10000;
constexpr uint32_t kFlagItemIsDir = 0x20000;
constexpr uint32_t kFlagItemIsSymlink = 0x40000;
constexpr uint32_t kFlagItemIsOwnEvent = 0x80000;
constexpr uint32_t kFlagItemIsHardLink = 0x100000;
constexpr uint32_t kFlagItemIsLastHardLink = 0x200000;
constexpr uint32_t kFlagItemCloned = 0x400000;

// Stream creation flags.
constexpr uint32_t kCreateFlagNoDefer = 0x2;     // deliver the first change after a quiet period at once
constexpr uint32_t kCreateFlagIgnoreSelf = 0x8;  // drop changes this process noted (see OwnChanges.h)
constexpr uint32_t kCreateFlagFileEvents = 0x10; // one record per item (always the case here)

}  // namespace platform::fswatch
