// The registry of a Wine prefix, where a Linux player's copy of the game records itself:
// finding plain string values in the text of Wine's registry files (system.reg, user.reg)
// and mapping Windows paths into the prefix. Only reads; other value types, registry links
// and the writing of registry files are out of its scope.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/URegistry.h"

namespace tarnwick {

// For each of `keys` (paths below the file's root, parts joined by `\`, compared without
// regard to letter case), the plain string value named `valueName` (compared likewise; empty
// for the key's default value) in the registry file `text`, in one pass over the text.
// A slot stays nullopt when the key or value is missing, the value is of another type or
// malformed, or the key is a link; every slot is nullopt when `text` is not a registry file.
std::vector<std::optional<std::string>> FindWineRegistryStrings(std::string_view text,
                                                                std::span<const std::string> keys,
                                                                std::string_view valueName);

// The registry of the Wine prefix at `prefix` (an absolute path; the empty text stands for
// no prefix, whose keys are all missing). The registry files are read anew on every call.
class TWineRegistry final : public TRegistry {
 public:
  explicit TWineRegistry(std::string prefix) : FPrefix(std::move(prefix)) {}

  std::vector<std::string> ReadStrings(TRegistryRoot root, std::string_view key,
                                       std::string_view valueName) const override;

  // X:\a\b becomes <where the prefix's drive x: leads>/a/b, each part found without regard
  // to letter case where the path exists; nullopt without a prefix, for a path that does not
  // begin with a drive letter, or for a drive the prefix does not have.
  std::optional<std::string> MapPath(std::string_view windowsPath) const override;

 private:
  std::string FPrefix;
};

}  // namespace tarnwick
