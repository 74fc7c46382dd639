#include "engine/UTorvaneLocate.h"

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/UCaseFold.h"
#include "platform/UFileSystem.h"

namespace tarnwick {

namespace {

// Where the game's installer records itself.
constexpr std::string_view FileTypeCommandKey = "\\vxc_auto_file\\shell\\open\\command";
constexpr std::string_view AppPathKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe";
constexpr std::string_view AppPathValue = "Path";
// The same places as a player would look them up in a registry editor.
constexpr std::string_view FileTypeRecord =
    "HKEY_CLASSES_ROOT\\vxc_auto_file\\shell\\open\\command";
constexpr std::string_view AppPathRecord =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe";

// The two places, as asked of a registry.
constexpr TRegistryQuery FileTypeQuery = {TRegistryRoot::rrClassesRoot, FileTypeCommandKey, {}};
constexpr TRegistryQuery AppPathQuery = {TRegistryRoot::rrLocalMachine, AppPathKey, AppPathValue};

// The installation folders the file type's open `commands` name, as written, in order.
// Normally "<folder>\bin\VX_Game.exe" "%1": the folder is what comes before \bin\.
std::vector<std::string> FileTypeFolders(const std::vector<std::string>& commands) {
  std::vector<std::string> folders;
  for (const std::string& command : commands) {
    std::string_view folder = command;
    if (folder.starts_with('"')) {
      folder.remove_prefix(1);
    }
    // Lowering A-Z keeps every byte in place, so the position holds for the value itself.
    if (const std::size_t bin = LowerAscii(folder).find("\\bin\\"); bin != std::string::npos) {
      folder = folder.substr(0, bin);
    }
    folders.emplace_back(folder);
  }
  return folders;
}

// The installation folders the App Paths `values` name, as written, in order: the
// executable's own folder, "<folder>\bin", without the "\bin".
std::vector<std::string> AppPathFolders(const std::vector<std::string>& values) {
  std::vector<std::string> folders;
  for (const std::string& value : values) {
    std::string_view folder = value;
    constexpr std::string_view binTail = "\\bin";
    if (EndsWithNoCase(folder, binTail)) {
      folder.remove_suffix(binTail.size());
    }
    folders.emplace_back(folder);
  }
  return folders;
}

// The local form of the first of `folders` that names an existing folder, or the empty text.
std::string FirstExistingFolder(const TRegistry& registry, const TFileSystem& fileSystem,
                                const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (const std::optional<std::string> local = registry.MapPath(folder);
        local && fileSystem.FolderExists(*local)) {
      return *local;
    }
  }
  return {};
}

}  // namespace

std::string LocateByFileType(const TRegistry& registry, const TFileSystem& fileSystem) {
  return FirstExistingFolder(
      registry, fileSystem,
      FileTypeFolders(registry.ReadStrings(FileTypeQuery.Root, FileTypeQuery.Key, {})));
}

std::string LocateByAppPath(const TRegistry& registry, const TFileSystem& fileSystem) {
  return FirstExistingFolder(registry, fileSystem,
                             AppPathFolders(registry.ReadStrings(
                                 AppPathQuery.Root, AppPathQuery.Key, AppPathQuery.ValueName)));
}

std::string LocateInstallation(const TRegistry& registry, const TFileSystem& fileSystem) {
  std::string found = LocateByFileType(registry, fileSystem);
  return found.empty() ? LocateByAppPath(registry, fileSystem) : found;
}

namespace {

// How many places' registries are read at once, ahead of the one being judged.
constexpr std::size_t PlacesReadAhead = 8;

// The folders a registry records in both places, each place read once.
struct TRecordedFolders {
  std::vector<std::string> FFileType;
  std::vector<std::string> FAppPath;
};

TRecordedFolders RecordedFolders(const TRegistry& registry) {
  // Both in one call, so that a registry read from files reads each of them once.
  const TRegistryQuery queries[] = {FileTypeQuery, AppPathQuery};
  const std::vector<std::vector<std::string>> answers = registry.ReadStringsOf(queries);
  return {FileTypeFolders(answers.at(0)), AppPathFolders(answers.at(1))};
}

// The installation that the registry of place `place` records in `folders`, if any.
std::optional<TFoundInstallation> FoundIn(const TRegistry& registry, const TFileSystem& fileSystem,
                                          const TRecordedFolders& folders, std::size_t place) {
  if (std::string folder = FirstExistingFolder(registry, fileSystem, folders.FFileType);
      !folder.empty()) {
    return TFoundInstallation{std::move(folder), place, FileTypeRecord, {}};
  }
  if (std::string folder = FirstExistingFolder(registry, fileSystem, folders.FAppPath);
      !folder.empty()) {
    return TFoundInstallation{std::move(folder), place, AppPathRecord, AppPathValue};
  }
  return std::nullopt;
}

// Why `registry`, whose `recorded` folders name no existing folder, records no installation.
std::vector<TPlaceReason> WhyNothingIn(const TRegistry& registry, const TFileSystem& fileSystem,
                                       const TRecordedFolders& recorded) {
  std::vector<TPlaceReason> reasons = registry.Problems();
  std::vector<std::string> folders = recorded.FFileType;
  folders.insert(folders.end(), recorded.FAppPath.begin(), recorded.FAppPath.end());
  std::vector<std::string> told;
  for (const std::string& folder : folders) {
    if (std::find(told.begin(), told.end(), folder) != told.end()) {
      continue;  // both places usually name the same folder
    }
    told.push_back(folder);
    const std::optional<std::string> local = registry.MapPath(folder);
    if (!local) {
      reasons.push_back({TPlaceReasonKind::prRecordsOffDrive, folder, {}, 0, 0});
    } else if (!fileSystem.FolderExists(*local)) {
      reasons.push_back({TPlaceReasonKind::prRecordsMissingFolder, folder,
                         *local == folder ? std::string() : *local, 0, 0});
    }
  }
  if (reasons.empty()) {
    reasons.push_back({TPlaceReasonKind::prNothingRecorded, {}, {}, 0, 0});
  }
  return reasons;
}

}  // namespace

TInstallationSearch SearchInstallation(std::span<const TRegistryPlace> places,
                                       const TFileSystem& fileSystem) {
  // Each registry is read once, and each of its two places looked up once: what it records
  // and why that is no installation come from the same look-ups. Reading a prefix's files is
  // most of the work and touches nothing shared, so the next few places are read on threads
  // of their own while one is judged; the judging (paths mapped, folders tested) stays here,
  // in order.
  struct TRead {
    std::unique_ptr<TRegistry> FRegistry;
    TRecordedFolders FFolders;
  };
  const auto read = [&places](std::size_t i) {
    TRead result{places[i].Open(), {}};
    result.FFolders = RecordedFolders(*result.FRegistry);
    return result;
  };
  // The registries being read, in order: of each place from the one judged up to `next` that
  // has one.
  std::deque<std::future<TRead>> ahead;
  std::size_t next = 0;
  const auto readAhead = [&](std::size_t from) {
    next = std::max(next, from);
    while (ahead.size() < PlacesReadAhead && next < places.size()) {
      if (places[next].Open) {
        ahead.push_back(std::async(std::launch::async, read, next));
      }
      ++next;
    }
  };
  TInstallationSearch search;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!places[i].Open) {
      search.WhyNot.push_back({places[i].Missing});
      continue;
    }
    readAhead(i);
    TRead got = ahead.front().get();
    ahead.pop_front();
    if ((search.Found = FoundIn(*got.FRegistry, fileSystem, got.FFolders, i))) {
      return search;  // what was read ahead is waited for, and unused
    }
    search.WhyNot.push_back(WhyNothingIn(*got.FRegistry, fileSystem, got.FFolders));
  }
  return search;
}

std::optional<TFoundInstallation> FindInstallation(std::span<const TRegistryPlace> places,
                                                   const TFileSystem& fileSystem) {
  return SearchInstallation(places, fileSystem).Found;
}

std::vector<TPlaceReason> WhyNoInstallation(const TRegistryPlace& place,
                                            const TFileSystem& fileSystem) {
  if (!place.Open) {
    return {place.Missing};
  }
  const std::unique_ptr<TRegistry> registry = place.Open();
  return WhyNothingIn(*registry, fileSystem, RecordedFolders(*registry));
}

TGameEdition DetectEdition(std::string_view gameDir, const TFileSystem& fileSystem) {
  if (!fileSystem.FolderExists(gameDir)) {
    return TGameEdition::geUnknown;
  }
  const std::string profiles = IncludeTrailingPathDelimiter(gameDir) + "profiles" + PathDelimiter;
  // Every test is made and the last success decides: an add-on's profile outranks the
  // base game's, and the second add-on's outranks the first's.
  struct TProfile {
    const char* FFileName;
    TGameEdition FEdition;
  };
  static constexpr TProfile Profiles[] = {
      {"autoexec.cfg", TGameEdition::geBase},
      {"autoexec_a1.cfg", TGameEdition::geAddon1},
      {"autoexec_a2.cfg", TGameEdition::geAddon2},
  };
  TGameEdition edition = TGameEdition::geUnknown;
  for (const TProfile& profile : Profiles) {
    if (fileSystem.FileExists(profiles + profile.FFileName)) {
      edition = profile.FEdition;
    }
  }
  return edition;
}

}  // namespace tarnwick
