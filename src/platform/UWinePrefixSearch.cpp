#include "platform/UWinePrefixSearch.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "platform/UCaseFold.h"
#include "platform/UFileSystem.h"
#include "platform/UReadOnlyFile.h"
#include "platform/UWinePrefix.h"

namespace tarnwick {

namespace {

// Launchers' own files are a few kilobytes; a larger one is not read.
constexpr std::uint64_t MaxLauncherFileSize = std::uint64_t{1} << 20;
constexpr std::size_t MaxSteamLibraries = 64;
constexpr int MaxVdfDepth = 16;

// The text of a small regular file, or nullopt when it is missing, unreadable or too large.
std::optional<std::string> ReadLauncherFile(const std::string& path) {
  try {
    const TReadOnlyFile file(path);
    if (file.Size() > MaxLauncherFileSize) {
      return std::nullopt;
    }
    const TFileBytes view = file.Read(0, static_cast<std::size_t>(file.Size()));
    const auto bytes = view.Bytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const TFileError&) {
    return std::nullopt;
  }
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The tokens of Valve's KeyValues text: quoted or bare strings and braces.
class TVdfTokens {
 public:
  enum class TKind { tkEnd, tkString, tkOpen, tkClose, tkBroken };

  explicit TVdfTokens(std::string_view text) : FText(text) {}

  // The next token; a string's text is left in Text().
  TKind Next() {
    for (;;) {
      while (!FText.empty() && IsSpace(FText.front())) {
        FText.remove_prefix(1);
      }
      if (FText.starts_with("//")) {
        const std::size_t end = FText.find('\n');
        FText.remove_prefix(end == std::string_view::npos ? FText.size() : end);
        continue;
      }
      if (FText.starts_with('[')) {
        // A platform condition after a value ([$WIN32]) says nothing about where files are.
        const std::size_t end = FText.find(']');
        if (end == std::string_view::npos) {
          return TKind::tkBroken;
        }
        FText.remove_prefix(end + 1);
        continue;
      }
      break;
    }
    if (FText.empty()) {
      return TKind::tkEnd;
    }
    const char c = FText.front();
    if (c == '{' || c == '}') {
      FText.remove_prefix(1);
      return c == '{' ? TKind::tkOpen : TKind::tkClose;
    }
    FString.clear();
    if (c != '"') {
      while (!FText.empty() && !IsSpace(FText.front()) && FText.front() != '{' &&
             FText.front() != '}' && FText.front() != '"') {
        FString += FText.front();
        FText.remove_prefix(1);
      }
      return TKind::tkString;
    }
    FText.remove_prefix(1);
    while (!FText.empty()) {
      char next = FText.front();
      FText.remove_prefix(1);
      if (next == '"') {
        return TKind::tkString;
      }
      if (next == '\\' && !FText.empty()) {
        const char escaped = FText.front();
        FText.remove_prefix(1);
        switch (escaped) {
          case 'n':
            next = '\n';
            break;
          case 't':
            next = '\t';
            break;
          case '\\':
          case '"':
            next = escaped;
            break;
          default:
            FString += '\\';
            next = escaped;
            break;
        }
      }
      FString += next;
    }
    return TKind::tkBroken;  // the string never ends
  }

  const std::string& Text() const { return FString; }

 private:
  std::string_view FText;
  std::string FString;
};

bool IsAllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Scalars of the one YAML shape a Lutris game file uses for paths: plain, 'single-quoted'
// ('' for a quote) or "double-quoted" (\\ and \" escaped). Anything else counts as none.
std::optional<std::string> YamlScalar(std::string_view value) {
  while (!value.empty() && IsSpace(value.front())) {
    value.remove_prefix(1);
  }
  std::string out;
  if (value.starts_with('\'') || value.starts_with('"')) {
    const char quote = value.front();
    value.remove_prefix(1);
    while (!value.empty()) {
      const char c = value.front();
      value.remove_prefix(1);
      if (c == quote) {
        if (quote == '\'' && value.starts_with('\'')) {
          value.remove_prefix(1);
          out += '\'';
          continue;
        }
        return out;
      }
      if (quote == '"' && c == '\\' && !value.empty()) {
        out += value.front();
        value.remove_prefix(1);
        continue;
      }
      out += c;
    }
    return std::nullopt;  // the quote never closes
  }
  if (const std::size_t comment = value.find(" #"); comment != std::string_view::npos) {
    value = value.substr(0, comment);
  }
  while (!value.empty() && IsSpace(value.back())) {
    value.remove_suffix(1);
  }
  if (value.empty() || value == "~" || value == "null" || value.starts_with('|') ||
      value.starts_with('>')) {
    return std::nullopt;
  }
  return std::string(value);
}

// Gathers the places of one search, in order, each folder once.
class TPrefixSearch {
 public:
  explicit TPrefixSearch(std::string home) : FHome(std::move(home)) {}

  std::vector<TRegistryPlace> Take() { return std::move(FPlaces); }

  // A folder that may be a prefix: a place to ask when it holds system.reg.
  void Candidate(std::string_view source, std::string path) {
    if (++FCandidates > MaxWinePrefixPlaces) {
      if (FCandidates == MaxWinePrefixPlaces + 1) {
        Note(source, std::move(path), "not looked at, nor anything after it: too many places");
      }
      return;
    }
    if (!FirstVisit(path)) {
      return;
    }
    if (!FolderExists(path)) {
      Note(source, std::move(path), "missing");
    } else if (!FileExistsByAttributes(path + "/system.reg")) {
      Note(source, std::move(path), "no system.reg");
    } else {
      TRegistryPlace& place = FPlaces.emplace_back();
      place.Source = source;
      place.Path = path;
      place.Open = [path] { return std::make_unique<TWinePrefix>(path); };
    }
  }

  // Every subfolder of `folder` (in listing order) as a candidate, or a note that it is missing.
  void CandidatesIn(std::string_view source, const std::string& folder,
                    std::string_view inside = {}) {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    if (!ListFolder(folder, folders, files)) {
      Note(source, folder, "missing");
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
      Note("Steam", root, "missing");
      return;
    }
    if (!FirstVisit(root)) {
      return;  // ~/.steam/steam is usually a link to one of the other two
    }
    std::vector<std::string> libraries = {root};
    const std::string vdf = root + "/steamapps/libraryfolders.vdf";
    if (const std::optional<std::string> text = ReadLauncherFile(vdf)) {
      for (std::string& library : SteamLibraryFolders(*text)) {
        libraries.push_back(std::move(library));
      }
    } else {
      Note("Steam", vdf, "missing or unreadable");
    }
    for (const std::string& library : libraries) {
      if (!library.starts_with('/') || !FirstVisit(library + "/steamapps")) {
        continue;
      }
      CandidatesIn("Steam", library + "/steamapps/compatdata", "pfx");
    }
  }

  void LutrisGameFiles(const std::string& folder) {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    if (!ListFolder(folder, folders, files)) {
      Note("Lutris", folder, "missing");
      return;
    }
    std::size_t read = 0;
    for (const std::string& name : files) {
      if (!EndsWithNoCase(name, ".yml") && !EndsWithNoCase(name, ".yaml")) {
        continue;
      }
      const std::string gameFile = folder + "/" + name;
      if (++read > MaxWinePrefixPlaces) {
        Note("Lutris", gameFile, "not looked at: too many places");
        return;
      }
      const std::optional<std::string> text = ReadLauncherFile(gameFile);
      std::optional<std::string> prefix = text ? LutrisGamePrefix(*text) : std::nullopt;
      if (prefix && prefix->starts_with("~/")) {
        prefix = FHome + prefix->substr(1);
      }
      if (prefix && prefix->starts_with('/')) {
        Candidate("Lutris", TrimSlashes(*prefix));
      } else {
        Note("Lutris", gameFile, "no prefix");
      }
    }
  }

  static std::string TrimSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
      path.pop_back();
    }
    return path;
  }

 private:
  void Note(std::string_view source, std::string path, std::string_view why) {
    TRegistryPlace& place = FPlaces.emplace_back();
    place.Source = source;
    place.Path = std::move(path);
    place.Missing = why;
  }

  // False when the folder `path` leads to (after links) was met before.
  bool FirstVisit(const std::string& path) {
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

std::vector<std::string> SteamLibraryFolders(std::string_view vdfText) {
  std::vector<std::string> folders;
  TVdfTokens tokens(vdfText);
  int depth = 0;
  bool inLibraryFolders = false;
  for (;;) {
    TVdfTokens::TKind kind = tokens.Next();
    if (kind == TVdfTokens::TKind::tkEnd) {
      return depth == 0 ? folders : std::vector<std::string>();
    }
    if (kind == TVdfTokens::TKind::tkClose) {
      if (--depth < 0) {
        return {};
      }
      continue;
    }
    if (kind != TVdfTokens::TKind::tkString) {
      return {};  // a broken token or a block without a name
    }
    const std::string key = tokens.Text();
    kind = tokens.Next();
    if (kind == TVdfTokens::TKind::tkOpen) {
      if (++depth > MaxVdfDepth) {
        return {};
      }
      if (depth == 1) {
        inLibraryFolders = EqualsNoCase(key, "libraryfolders");
      }
      continue;
    }
    if (kind != TVdfTokens::TKind::tkString) {
      return {};
    }
    // "path" inside a numbered library block; the older layout numbers the paths themselves.
    const bool isLibrary = inLibraryFolders && ((depth == 2 && EqualsNoCase(key, "path")) ||
                                                (depth == 1 && IsAllDigits(key)));
    if (isLibrary && !tokens.Text().empty() && folders.size() < MaxSteamLibraries) {
      folders.push_back(tokens.Text());
    }
  }
}

std::optional<std::string> LutrisGamePrefix(std::string_view yamlText) {
  bool inGame = false;
  std::size_t childIndent = 0;  // the indentation of the game section's keys, once seen
  while (!yamlText.empty()) {
    const std::size_t newline = yamlText.find('\n');
    std::string_view line = yamlText.substr(0, newline);
    yamlText.remove_prefix(newline == std::string_view::npos ? yamlText.size() : newline + 1);
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos || line[indent] == '#' || line[indent] == '\r') {
      continue;
    }
    if (indent == 0) {
      inGame = line.starts_with("game:");
      childIndent = 0;
      continue;
    }
    if (!inGame) {
      continue;
    }
    if (childIndent == 0) {
      childIndent = indent;
    }
    if (indent == childIndent && line.substr(indent).starts_with("prefix:")) {
      return YamlScalar(line.substr(indent + 7));
    }
  }
  return std::nullopt;
}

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
      places[0].Missing = "not an absolute path";
      return places;
    }
    return search.Take();
  }
  if (home.empty() || home.front() != '/') {
    // Every usual place lies in the home folder.
    std::vector<TRegistryPlace> places(1);
    places[0].Source = "HOME";
    places[0].Path = home;
    places[0].Missing = home.empty() ? "not set, so no Wine prefix was looked for"
                                     : "not an absolute path, so no Wine prefix was looked for";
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
  return FindWinePrefixes(home != nullptr ? home : "", winePrefix != nullptr ? winePrefix : "");
}

}  // namespace tarnwick
