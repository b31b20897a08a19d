#pragma once
// The user's copies of the product's data files (the tag list and the NKS
// map). The product installs them with the machine's data; the preset
// database reads the user's copy, which the user may edit.
//
// A copy follows the machine's file while the user has not edited it: a
// hidden record beside it (".<name>.product") holds the hash of the
// machine file the copy was made from. At start, a copy whose content still
// has that hash is replaced by a machine file that has changed since. A
// copy without a record (made before records were kept) counts as unedited
// when its content is one of the files the product shipped earlier. An
// edited copy is kept, and said once in the log for each machine file that
// it holds back (the record notes it).
//
// A replaced copy is newer than the tags database built from the old one,
// which is then rebuilt on opening (and the presets rescanned against it).
//
// Threads: the main thread; two processes starting at once write the same
// bytes through the atomic writer.
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OX_ProductDataCopies {

enum class Outcome {
    NoMachineFile,  // nothing installed under that name: the copy is left as it is
    Copied,         // there was no copy; now there is
    Current,        // the copy holds the machine's content
    Replaced,       // an unedited copy of an older machine file was updated
    KeptEdited,     // the user's edits stay; the machine's file differs
    Failed,         // a file could not be read or written (logged)
};

// The hash the record keeps: 64-bit FNV-1a of the bytes.
uint64_t contentHash(std::string_view bytes);

// Whether the bytes hash to a tag list or NKS map the product shipped
// before copies had a record.
bool isEarlierProductCopy(uint64_t hash);

// The record's name for a copy: ".<name>.product" beside it.
boost::filesystem::path recordPath(const boost::filesystem::path& copy);

struct Record {
    std::optional<uint64_t> copiedFrom;  // the machine file the copy was made from
    std::optional<uint64_t> keptAgainst;  // the last machine file an edited copy was kept against (logged)
};
// None when there is no record or it cannot be read as one.
std::optional<Record> readRecord(const boost::filesystem::path& copy);

// Makes or updates the user's copy `copy` of the machine's file `machine`
// as described above.
Outcome update(const boost::filesystem::path& machine, const boost::filesystem::path& copy);

}  // namespace OX_ProductDataCopies
