// Read-only access to the few registry values the installation probe needs, and the places
// where a registry is to be asked.
// Platform behaviour: on Windows the system registry, 32-bit view of HKEY_LOCAL_MACHINE
// first, then the native view. Elsewhere the registries of Wine prefixes, where a Linux
// player's copy of the game records itself: the one named by WINEPREFIX, else every prefix
// the usual launchers keep (see UWinePrefixSearch).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ULauncherFiles.h"

namespace tarnwick {

enum class TRegistryRoot { rrClassesRoot, rrLocalMachine };

// One value asked for, as ReadStrings takes it.
struct TRegistryQuery {
  TRegistryRoot Root = TRegistryRoot::rrClassesRoot;
  std::string_view Key;
  std::string_view ValueName;
};

// Why a place gave no installation, or one part of why: what kept it from being asked or what
// it records that leads nowhere. The front end words it in its user's language.
enum class TPlaceReasonKind {
  prMissing,                 // the folder or file is not there
  prEmpty,                   // a folder of prefixes that holds none
  prNoSystemReg,             // a folder without the registry file of a prefix
  prPastPlaceLimit,          // Count: the places looked at before it
  prPastGameFileLimit,       // Count: the game files read before it
  prPastLibraryLimit,        // Count: the libraries the list names; Limit: those looked at
  prLauncherFileTooLarge,    // Count: its size in KiB
  prLauncherFileUnreadable,  // Detail: the system's reason
  prLibraryListUnparsable,   // Fault: what the reader found wrong; Count: its line, or 0
  prGameFileUnparsable,      // Fault: what the reader found wrong; Count: its line, or 0
  prNoPrefix,                // a game file that names no prefix
  prPrefixNotAbsolute,       // Detail: the prefix the game file names
  prLibraryNotAbsolute,      // a library named by a path that is not absolute
  prNotAbsolute,             // WINEPREFIX set to a path that is not absolute
  prHomeNotSet,              // no home folder, so no prefix was looked for
  prHomeNotAbsolute,         // likewise for a home folder that is not an absolute path
  prRegistryFileTooLarge,    // Path: the file's name; Count: its size in MiB
  prRegistryFileUnreadable,  // Path: the file's name; Detail: the system's reason
  prRecordsOffDrive,         // Path: the folder recorded, on no drive of the prefix
  prRecordsMissingFolder,    // Path: the folder recorded; Detail: its local path if another
  prNothingRecorded,         // a registry that records no installation
};

struct TPlaceReason {
  TPlaceReasonKind Kind = TPlaceReasonKind::prMissing;
  std::string Path;
  std::string Detail;
  std::uint64_t Count = 0;
  std::uint64_t Limit = 0;
  TLauncherFault Fault = TLauncherFault::lfConditionNeverEnds;  // only where a kind says
  bool operator==(const TPlaceReason&) const = default;
};

class TRegistry {
 public:
  virtual ~TRegistry() = default;

  // Every plain string (REG_SZ) value stored under `key` (a path from the root, beginning
  // with `\`) with the name `valueName` (empty for the key's default value), one per place
  // looked at, in the order the places are to be tried. Missing keys, missing values and
  // values of other types give nothing. Never throws for a missing or unreadable registry.
  virtual std::vector<std::string> ReadStrings(TRegistryRoot root, std::string_view key,
                                               std::string_view valueName) const = 0;

  // ReadStrings for each query, in order; a registry that is read from files answers them all
  // in one reading of each file.
  virtual std::vector<std::vector<std::string>> ReadStringsOf(
      std::span<const TRegistryQuery> queries) const {
    std::vector<std::vector<std::string>> answers;
    for (const TRegistryQuery& query : queries) {
      answers.push_back(ReadStrings(query.Root, query.Key, query.ValueName));
    }
    return answers;
  }

  // The local path of a Windows path found in the registry (identity on Windows; mapped into
  // the Wine prefix elsewhere); nullopt when it cannot be mapped.
  virtual std::optional<std::string> MapPath(std::string_view windowsPath) const = 0;

  // What kept parts of the registry from being read (a file that could not be read or was too
  // large, and why), for telling a user why nothing was found in it; empty when nothing did.
  virtual std::vector<TPlaceReason> Problems() const { return {}; }
};

// A place where a registry may be: one to ask, or one looked at that holds none.
struct TRegistryPlace {
  std::string Source;    // what led there ("WINEPREFIX", "Wine", "Steam", "Lutris", ...)
  std::string Path;      // the prefix folder, or the file or folder looked at; empty on Windows
  TPlaceReason Missing;  // why there is no registry to ask here; unused when there is one
  // Reads the registry; set only where there is one. Each call reads it anew.
  std::function<std::unique_ptr<TRegistry>()> Open;
};

// The places of this platform (see the platform behaviour above), in the order they are to
// be asked. Bounded: a few hundred places at most, each file involved read once.
std::vector<TRegistryPlace> SystemRegistryPlaces();

}  // namespace tarnwick
