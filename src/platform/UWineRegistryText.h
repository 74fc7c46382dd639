// The text of Wine's registry files (system.reg, user.reg): plain string values found in it,
// in one pass, as Wine itself would read them. Text in, values out: no files, no prefix, no
// paths; other value types, registry links and the writing of registry files are out of scope.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A value wanted from a registry file: the key (a path below the file's root, parts joined by
// `\`) and the value's name (empty for the key's default value), both compared without regard
// to letter case.
struct TWineRegistryQuery {
  std::string Key;
  std::string ValueName;
};

// For each of `keys`, the plain string value named `valueName` in the registry file `text`,
// read whole, in one pass. A slot stays nullopt when the key or value is missing, the value is
// of another type or malformed, or the key is a link; every slot is nullopt when `text` is not
// a registry file.
std::vector<std::optional<std::string>> FindWineRegistryStrings(std::string_view text,
                                                                std::span<const std::string> keys,
                                                                std::string_view valueName);

// Fills the buffer with the text's next bytes; how many (0: the text has ended).
using TWineRegistrySource = std::function<std::size_t(std::span<char> buffer)>;

// The same answers, one for each query, from a registry file read piece by piece from
// `source`, in one pass that holds one piece and one line at a time. Lines outside the wanted
// keys cost a glance; and since Wine writes a file's keys in its own order (each key's
// subkeys after it, sorted without regard to case), the reading stops at the first key that
// sorts after every wanted one, as long as the keys met so far were in that order: no later
// line of such a file can change an answer. A file whose keys were in order up to there
// and that names a wanted key again after it, which Wine never writes, keeps the answers
// read before.
std::vector<std::optional<std::string>> ReadWineRegistryStrings(
    const TWineRegistrySource& source, std::span<const TWineRegistryQuery> queries);

}  // namespace tarnwick
