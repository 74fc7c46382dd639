// The text of Wine's registry files (system.reg, user.reg): plain string values found in it,
// in one pass, as Wine itself would read them. Text in, values out: no files, no prefix, no
// paths; other value types, registry links and the writing of registry files are out of scope.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// For each of `keys` (paths below the file's root, parts joined by `\`, compared without
// regard to letter case), the plain string value named `valueName` (compared likewise; empty
// for the key's default value) in the registry file `text`, in one pass over the text.
// A slot stays nullopt when the key or value is missing, the value is of another type or
// malformed, or the key is a link; every slot is nullopt when `text` is not a registry file.
std::vector<std::optional<std::string>> FindWineRegistryStrings(std::string_view text,
                                                                std::span<const std::string> keys,
                                                                std::string_view valueName);

}  // namespace tarnwick
