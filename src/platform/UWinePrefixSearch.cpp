#include "platform/UWinePrefixSearch.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "platform/UCaseFold.h"
#include "platform/UFileSystem.h"
#include "platform/ULauncherFiles.h"
#include "platform/UReadOnlyFile.h"
#include "platform/UWinePrefix.h"

namespace tarnwick {

namespace {

// Launchers' own files are a few kilobytes; a larger one is not read.
constexpr std::uint64_t MaxLauncherFileSize = std::uint64_t{1} << 20;
// Steam lists a player's libraries, one per disk or so; past this many the rest are not
// looked at (and the list says so), which bounds the folders one list makes us open.
constexpr std::size_t MaxSteamLibraries = 64;

using enum TPlaceReasonKind;

// A reason that names nothing more than its kind.
TPlaceReason Reason(TPlaceReasonKind kind) {
  return {kind, {}, {}, 0, 0};
}

// The text of a small regular file, or nullopt with why not in `why`: missing, too large to
// be a launcher's file, or the system's reason it cannot be read.
std::optional<std::string> ReadLauncherFile(const std::string& path, TPlaceReason& why) {
  try {
    const TReadOnlyFile file(path);
    if (file.Size() > MaxLauncherFileSize) {
      why = {prLauncherFileTooLarge, {}, {}, file.Size() >> 10, 0};
      return std::nullopt;
    }
    const TFileBytes view = file.Read(0, static_cast<std::size_t>(file.Size()));
    const auto bytes = view.Bytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const TFileError& error) {
    why = FileExistsByAttributes(path)
              ? TPlaceReason{prLauncherFileUnreadable, {}, error.what(), 0, 0}
              : Reason(prMissing);
    return std::nullopt;
  }
}

// Gathers the places of one search, in order, each folder once.
class TPrefixSearch {
 public:
  explicit TPrefixSearch(std::string home) : FHome(std::move(home)) {}

  // Moves the list out, so it belongs at the end of a search.
  std::vector<TRegistryPlace> Take() { return std::move(FPlaces); }

  // A folder that may be a prefix: a place to ask when it holds system.reg.
  void Candidate(std::string_view source, std::string path) {
    if (++FCandidates > MaxWinePrefixPlaces) {
      if (FCandidates == MaxWinePrefixPlaces + 1) {
        Note(source, std::move(path), {prPastPlaceLimit, {}, {}, MaxWinePrefixPlaces, 0});
      }
      return;
    }
    if (!FirstVisit(path)) {
      return;
    }
    if (!FolderExists(path)) {
      Note(source, std::move(path), Reason(prMissing));
    } else if (!FileExistsByAttributes(path + "/system.reg")) {
      Note(source, std::move(path), Reason(prNoSystemReg));
    } else {
      TRegistryPlace& place = FPlaces.emplace_back();
      place.Source = source;
      place.Path = path;
      place.Open = [path] { return std::make_unique<TWinePrefix>(path); };
    }
  }

  // Every subfolder of `folder` (in listing order) as a candidate, or a note that it is
  // missing or holds none.
  void CandidatesIn(std::string_view source, const std::string& folder,
                    std::string_view inside = {}) {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    if (!ListFolder(folder, folders, files)) {
      Note(source, folder, Reason(prMissing));
      return;
    }
    if (folders.empty()) {
      Note(source, folder, Reason(prEmpty));
      return;
    }
    for (const std::string& name : folders) {
      std::string path = folder + "/" + name;
      if (!inside.empty()) {
        path += '/';
        path += inside;
      }
      Candidate(source, std::move(path));
    }
  }

  void Steam(const std::string& root) {
    if (!FolderExists(root)) {
      Note("Steam", root, Reason(prMissing));
      return;
    }
    if (!FirstVisit(root)) {
      return;  // ~/.steam/steam is usually a link to one of the other two
    }
    std::vector<std::string> libraries = {root};
    const std::string vdf = root + "/steamapps/libraryfolders.vdf";
    TPlaceReason why;
    if (const std::optional<std::string> text = ReadLauncherFile(vdf, why)) {
      try {
        std::vector<std::string> listed = SteamLibraryFolders(*text);
        if (listed.size() > MaxSteamLibraries) {
          Note("Steam", vdf, {prPastLibraryLimit, {}, {}, listed.size(), MaxSteamLibraries});
          listed.resize(MaxSteamLibraries);
        }
        for (std::string& library : listed) {
          libraries.push_back(std::move(library));
        }
      } catch (const TLauncherFileError& error) {
        Note("Steam", vdf, {prLibraryListUnparsable, {}, {}, error.Line(), 0, error.Fault()});
      }
    } else {
      Note("Steam", vdf, why);
    }
    for (const std::string& library : libraries) {
      if (!library.starts_with('/')) {
        Note("Steam", library, Reason(prLibraryNotAbsolute));
        continue;
      }
      if (FirstVisit(library + "/steamapps")) {
        CandidatesIn("Steam", library + "/steamapps/compatdata", "pfx");
      }
    }
  }

  void LutrisGameFiles(const std::string& folder) {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    if (!ListFolder(folder, folders, files)) {
      Note("Lutris", folder, Reason(prMissing));
      return;
    }
    std::size_t read = 0;
    for (const std::string& name : files) {
      if (!EndsWithNoCase(name, ".yml") && !EndsWithNoCase(name, ".yaml")) {
        continue;
      }
      const std::string gameFile = folder + "/" + name;
      if (++read > MaxWinePrefixPlaces) {
        Note("Lutris", gameFile, {prPastGameFileLimit, {}, {}, MaxWinePrefixPlaces, 0});
        return;
      }
      TPlaceReason why;
      const std::optional<std::string> text = ReadLauncherFile(gameFile, why);
      if (!text) {
        Note("Lutris", gameFile, why);
        continue;
      }
      std::optional<std::string> prefix;
      try {
        prefix = LutrisGamePrefix(*text);
      } catch (const TLauncherFileError& error) {
        Note("Lutris", gameFile, {prGameFileUnparsable, {}, {}, error.Line(), 0, error.Fault()});
        continue;
      }
      if (prefix && prefix->starts_with("~/")) {
        prefix = FHome + prefix->substr(1);
      }
      if (!prefix) {
        Note("Lutris", gameFile, Reason(prNoPrefix));
      } else if (!prefix->starts_with('/')) {
        Note("Lutris", gameFile, {prPrefixNotAbsolute, {}, *prefix, 0, 0});
      } else {
        Candidate("Lutris", TrimSlashes(*prefix));
      }
    }
  }

  static std::string TrimSlashes(std::string path) {
    // A lone / is kept, so the root folder does not turn into the empty path.
    while (path.size() > 1 && path.back() == '/') {
      path.pop_back();
    }
    return path;
  }

 private:
  void Note(std::string_view source, std::string path, TPlaceReason why) {
    TRegistryPlace& place = FPlaces.emplace_back();
    place.Source = source;
    place.Path = std::move(path);
    place.Missing = std::move(why);
  }

  // False when the folder `path` leads to (after links) was met before.
  bool FirstVisit(const std::string& path) {
    // canonical fails for a path that does not exist. The path as written then stands for the
    // folder, so a missing one is recognised only under the same spelling.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return FVisited.insert(error ? path : real.string()).second;
  }

  std::string FHome;
  std::vector<TRegistryPlace> FPlaces;
  std::set<std::string> FVisited;
  std::size_t FCandidates = 0;
};

}  // namespace

std::vector<TRegistryPlace> FindWinePrefixes(std::string_view home, std::string_view winePrefix) {
  if (!winePrefix.empty()) {
    TPrefixSearch search("");
    if (winePrefix.front() == '/') {
      search.Candidate("WINEPREFIX", TPrefixSearch::TrimSlashes(std::string(winePrefix)));
    } else {
      // Wine itself insists on an absolute prefix.
      std::vector<TRegistryPlace> places(1);
      places[0].Source = "WINEPREFIX";
      places[0].Path = winePrefix;
      places[0].Missing = Reason(prNotAbsolute);
      return places;
    }
    return search.Take();
  }
  if (home.empty() || home.front() != '/') {
    // Every usual place lies in the home folder.
    std::vector<TRegistryPlace> places(1);
    places[0].Source = "HOME";
    places[0].Path = home;
    places[0].Missing = Reason(home.empty() ? prHomeNotSet : prHomeNotAbsolute);
    return places;
  }
  const std::string base = TPrefixSearch::TrimSlashes(std::string(home));
  TPrefixSearch search(base);
  search.Candidate("Wine", base + "/.wine");
  search.Steam(base + "/.steam/steam");
  search.Steam(base + "/.local/share/Steam");
  search.Steam(base + "/.var/app/com.valvesoftware.Steam/.local/share/Steam");
  search.LutrisGameFiles(base + "/.config/lutris/games");
  search.LutrisGameFiles(base + "/.local/share/lutris/games");
  search.CandidatesIn("Lutris", base + "/Games");
  search.CandidatesIn("Bottles", base + "/.local/share/bottles/bottles");
  search.CandidatesIn("Bottles", base + "/.var/app/com.usebottles.bottles/data/bottles/bottles");
  search.CandidatesIn("Heroic", base + "/Games/Heroic/Prefixes");
  search.CandidatesIn("Heroic", base + "/Games/Heroic/Prefixes/default");
  return search.Take();
}

std::vector<TRegistryPlace> SystemRegistryPlaces() {
  const char* home = std::getenv("HOME");
  const char* winePrefix = std::getenv("WINEPREFIX");
  // getenv returns null for an unset variable, which a string_view cannot be built from; unset and
  // empty are thus treated alike.
  return FindWinePrefixes(home != nullptr ? home : "", winePrefix != nullptr ? winePrefix : "");
}

}  // namespace tarnwick
