// Where the game is installed (from the two registry places its installer fills) and which
// edition it is (from the profile files present). Only reads; reports nothing. Every test of
// the disk goes through the file system given (the machine's unless a test gives its own).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UTypes.h"
#include "platform/UFileSystem.h"
#include "platform/URegistry.h"

namespace tarnwick {

// The installation folder named by the open command of the campaign file type (the part
// before "\bin\"), as a local path, from the first value that names an existing folder;
// the empty text when none does or the registry holds no such value.
std::string LocateByFileType(const TRegistry& registry,
                             const TFileSystem& fileSystem = SystemFileSystem());
// Likewise from the "Path" of the executable's App Paths entry (without a final "\bin").
std::string LocateByAppPath(const TRegistry& registry,
                            const TFileSystem& fileSystem = SystemFileSystem());
// The file type first, then App Paths: the folder the window prefills, or the empty text.
std::string LocateInstallation(const TRegistry& registry,
                               const TFileSystem& fileSystem = SystemFileSystem());

// An installation found through one of several registry places.
struct TFoundInstallation {
  std::string Folder;            // the local folder, as the window prefills it
  std::size_t Place = 0;         // the index of the place that recorded it
  std::string_view Record;       // the registry key that named it
  std::string_view RecordValue;  // the value under it; empty for the key's default value
};

// Asks each place that holds a registry in turn and stops at the first that gives an
// installation folder (LocateInstallation's order inside each); nullopt when none does.
// Every place before the one found was asked. The registries of the next few places are read
// ahead on threads of their own (each place's Open is called once at most, from one thread):
// those past the one found may have been read, but nothing is asked of them.
std::optional<TFoundInstallation> FindInstallation(
    std::span<const TRegistryPlace> places, const TFileSystem& fileSystem = SystemFileSystem());

// What asking the places in turn gave: the installation the first of them records, and why
// each place before it (every place, when none records one) gave none, WhyNot[i] for place i
// (one reason or more each, in the order found).
struct TInstallationSearch {
  std::optional<TFoundInstallation> Found;
  std::vector<std::vector<TPlaceReason>> WhyNot;
};

// FindInstallation's search, with WhyNoInstallation's reasons, each registry read once.
TInstallationSearch SearchInstallation(std::span<const TRegistryPlace> places,
                                       const TFileSystem& fileSystem = SystemFileSystem());

// Why `place` gave FindInstallation no installation, for a user: why there is no registry
// there, or which of its files could not be read and the folders it records that do not
// exist, or that it records nothing. Reads the place's registry again.
std::vector<TPlaceReason> WhyNoInstallation(const TRegistryPlace& place,
                                            const TFileSystem& fileSystem = SystemFileSystem());

// The edition from the profile files in `gameDir` (the last of base, first and second add-on
// whose profile exists); geUnknown when `gameDir` is no folder or holds none of them.
TGameEdition DetectEdition(std::string_view gameDir,
                           const TFileSystem& fileSystem = SystemFileSystem());

}  // namespace tarnwick
