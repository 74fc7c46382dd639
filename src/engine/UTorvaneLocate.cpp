#include "engine/UTorvaneLocate.h"

#include <memory>
#include <optional>

#include "platform/UFileSystem.h"
#include "platform/UText.h"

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
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\VX_Game.exe, value Path";

// The local form of a folder the registry names, or the empty text when it names none.
std::string ExistingFolder(const TRegistry& registry, std::string_view windowsPath) {
  const std::optional<std::string> local = registry.MapPath(windowsPath);
  return local && FolderExists(*local) ? *local : std::string();
}

}  // namespace

std::string LocateByFileType(const TRegistry& registry) {
  for (const std::string& command :
       registry.ReadStrings(TRegistryRoot::rrClassesRoot, FileTypeCommandKey, std::string_view())) {
    // Normally "<folder>\bin\VX_Game.exe" "%1": the folder is what comes before \bin\.
    std::string_view folder = command;
    if (folder.starts_with('"')) {
      folder.remove_prefix(1);
    }
    // Lowering A-Z keeps every byte in place, so the position holds for the value itself.
    if (const std::size_t bin = LowerAscii(folder).find("\\bin\\"); bin != std::string::npos) {
      folder = folder.substr(0, bin);
    }
    if (std::string found = ExistingFolder(registry, folder); !found.empty()) {
      return found;
    }
  }
  return {};
}

std::string LocateByAppPath(const TRegistry& registry) {
  for (const std::string& value :
       registry.ReadStrings(TRegistryRoot::rrLocalMachine, AppPathKey, AppPathValue)) {
    // The executable's own folder, "<folder>\bin".
    std::string_view folder = value;
    constexpr std::string_view binTail = "\\bin";
    if (EndsWithNoCase(folder, binTail)) {
      folder.remove_suffix(binTail.size());
    }
    if (std::string found = ExistingFolder(registry, folder); !found.empty()) {
      return found;
    }
  }
  return {};
}

std::string LocateInstallation(const TRegistry& registry) {
  std::string found = LocateByFileType(registry);
  return found.empty() ? LocateByAppPath(registry) : found;
}

std::optional<TFoundInstallation> FindInstallation(std::span<const TRegistryPlace> places) {
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!places[i].Open) {
      continue;
    }
    const std::unique_ptr<TRegistry> registry = places[i].Open();
    if (std::string folder = LocateByFileType(*registry); !folder.empty()) {
      return TFoundInstallation{std::move(folder), i, FileTypeRecord};
    }
    if (std::string folder = LocateByAppPath(*registry); !folder.empty()) {
      return TFoundInstallation{std::move(folder), i, AppPathRecord};
    }
  }
  return std::nullopt;
}

TGameEdition DetectEdition(std::string_view gameDir) {
  if (!FolderExists(gameDir)) {
    return TGameEdition::geUnknown;
  }
  const std::string profiles = IncludeTrailingPathDelimiter(gameDir) + "profiles" + PathDelimiter;
  // Every test is made and the last success decides: an add-on's profile outranks the
  // base game's, and the second add-on's outranks the first's.
  struct TProfile {
    const char* FileName;
    TGameEdition Edition;
  };
  static constexpr TProfile Profiles[] = {
      {"autoexec.cfg", TGameEdition::geBase},
      {"autoexec_a1.cfg", TGameEdition::geAddon1},
      {"autoexec_a2.cfg", TGameEdition::geAddon2},
  };
  TGameEdition edition = TGameEdition::geUnknown;
  for (const TProfile& profile : Profiles) {
    if (FileExists(profiles + profile.FileName)) {
      edition = profile.Edition;
    }
  }
  return edition;
}

}  // namespace tarnwick
