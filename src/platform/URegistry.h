// Read-only access to the few registry values the installation probe needs.
// Platform behaviour: on Windows the system registry, 32-bit view of HKEY_LOCAL_MACHINE
// first, then the native view. Elsewhere the registry of the Wine prefix named by
// WINEPREFIX, else $HOME/.wine, where a Linux player's copy of the game records itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

enum class TRegistryRoot { rrClassesRoot, rrLocalMachine };

class TRegistry {
 public:
  virtual ~TRegistry() = default;

  // Every plain string (REG_SZ) value stored under `key` (a path from the root, beginning
  // with `\`) with the name `valueName` (empty for the key's default value), one per place
  // looked at, in the order the places are to be tried. Missing keys, missing values and
  // values of other types give nothing. Never throws for a missing or unreadable registry.
  virtual std::vector<std::string> ReadStrings(TRegistryRoot root, std::string_view key,
                                               std::string_view valueName) const = 0;

  // The local path of a Windows path found in the registry (identity on Windows; mapped into
  // the Wine prefix elsewhere); nullopt when it cannot be mapped.
  virtual std::optional<std::string> MapPath(std::string_view windowsPath) const = 0;
};

// The registry of this platform (see the platform behaviour above).
std::unique_ptr<TRegistry> OpenSystemRegistry();

}  // namespace tarnwick
