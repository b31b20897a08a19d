#pragma once
// File names made from user-visible names: the forbidden-character rule,
// numbered names ("Bass", "Bass 2", ...), free paths, composing and cutting
// extensions.
#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace OX_STD {

// The characters a file name may not hold: " % * / : < = > ? \ |
// (control characters and non-ASCII bytes are allowed).
extern const char kForbiddenFileNameChars[];

// False when the name holds a forbidden character.
bool isValidFileName(std::string_view name);

// A copy with every forbidden character replaced by a blank.
std::string makeValidFileName(std::string_view name);

// folder / (name + extension), with a "." put in front of an extension that
// does not start with one (an empty extension gives a name ending in ".").
boost::filesystem::path pathWithExtension(const boost::filesystem::path& folder, const std::string& name,
                                          const std::string& extension);

// True when something (a file, folder or link, even a dangling one) is at the
// path. A status error counts as "nothing there".
bool pathIsTaken(const boost::filesystem::path& path);

// The first free path folder / (prefix + number + extension) for `name`:
// a name that ends in separator + digits counts on from that number (keeping
// zero padding), any other name gets separator + firstNumber appended.
// `maxLength` (pass size_t(-1) for none) bounds candidate names to
// maxLength - 1 bytes by shortening the text before the separator, cut on a
// UTF-8 character boundary; when even number and extension alone are too long
// the candidate is number + extension.
boost::filesystem::path incrementCountStr(const boost::filesystem::path& folder, const std::string& name,
                                          size_t maxLength, const std::string& extension, char separator = ' ',
                                          int firstNumber = 2);

// `firstCandidate` when nothing is there, else folder / nameFor(n) for
// n = firstNumber, firstNumber + 1, ... up to 9,998 (the name for 9,999 is
// never accepted). Never throws: every failure (too many files, file-system
// errors, an exception of nameFor) is logged and gives nothing.
std::optional<boost::filesystem::path> uniquePath(const boost::filesystem::path& folder,
                                                  const boost::filesystem::path& firstCandidate,
                                                  const std::function<std::string(int)>& nameFor,
                                                  int firstNumber = 1);

// The decimal text of `value` right-aligned in `width` characters of `fill`;
// a longer text is not cut.
std::string intToPaddedString(int value, int width, char fill);

// Cuts the first matching extension of the comma-separated list (such as
// "vxp,aupreset,fxp") off `path`, point included; exact and case-sensitive.
// Only the first 30 characters of an item count; a leading comma makes the
// rest of the list one item.
void removeExtension(char* path, const char* extensionList);

// The last component: just after the last "/" or "\" that is followed by at
// least one character (a separator at index 0 does not count).
const char* fileNameOf(const char* path);
char* fileNameOf(char* path);

}  // namespace OX_STD
