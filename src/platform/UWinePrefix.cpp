#include "platform/UWinePrefix.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "platform/UCaseFold.h"
#include "platform/UFileSystem.h"
#include "platform/UReadOnlyFile.h"
#include "platform/UWineRegistryText.h"

namespace tarnwick {

namespace {

// Wine writes a fresh prefix's system.reg at about 1.6 MiB (Wine 8.0) and user.reg at tens of
// KiB; installed programs and runtimes add keys by the thousand, not by the million, and
// wineserver rewrites each file whole whenever it saves. A file 40 times a fresh one is far
// past what a prefix grows to: it is not taken for a registry, so that a stray or hostile
// file costs a second at most rather than minutes, and never an unbounded copy.
constexpr std::uint64_t MaxRegistryFileSize = std::uint64_t{64} << 20;

}  // namespace

// A registry file opened: read when asked, as far as the answers need.
struct TWinePrefix::TRegistryFile {
  std::string FName;
  TReadOnlyFile FFile;
};

namespace {

// The registry file `name` in `prefix` opened, or nothing when it cannot be opened or is too
// large to be a registry; then why is added to `problems`. A missing file is no problem: such
// a registry simply holds no keys.
std::optional<TReadOnlyFile> OpenRegistryFile(const std::string& prefix, const char* name,
                                              std::vector<TPlaceReason>& problems) {
  const std::string path = prefix + "/" + name;
  try {
    TReadOnlyFile file(path);
    if (file.Size() > MaxRegistryFileSize) {
      problems.push_back(
          {TPlaceReasonKind::prRegistryFileTooLarge, name, {}, file.Size() >> 20, 0});
      return std::nullopt;
    }
    return file;
  } catch (const TFileError& error) {
    if (FileExistsByAttributes(path)) {
      problems.push_back({TPlaceReasonKind::prRegistryFileUnreadable, name, error.what(), 0, 0});
    }
  }
  return std::nullopt;
}

}  // namespace

TWinePrefix::TWinePrefix(std::string prefix) : FPrefix(std::move(prefix)) {
  if (FPrefix.empty()) {
    return;
  }
  for (auto [name, file] : {std::pair{"system.reg", &FSystem}, std::pair{"user.reg", &FUser}}) {
    if (std::optional<TReadOnlyFile> opened = OpenRegistryFile(FPrefix, name, FProblems)) {
      *file = std::make_unique<TRegistryFile>(TRegistryFile{name, std::move(*opened)});
    }
  }
}

TWinePrefix::~TWinePrefix() = default;

std::vector<std::optional<std::string>> TWinePrefix::Read(
    const TRegistryFile& file, std::span<const TWineRegistryQuery> queries) const {
  // Up to the size the file had when it was opened: a registry that wineserver rewrites
  // meanwhile is read as it was.
  std::uint64_t offset = 0;
  const auto source = [&file, &offset](std::span<char> buffer) {
    const std::size_t size = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer.size(), file.FFile.Size() - offset));
    file.FFile.ReadAt(offset, {reinterpret_cast<unsigned char*>(buffer.data()), size});
    offset += size;
    return size;
  };
  try {
    return ReadWineRegistryStrings(source, queries);
  } catch (const TFileError& error) {
    const TPlaceReason problem{TPlaceReasonKind::prRegistryFileUnreadable, file.FName, error.what(),
                               0, 0};
    if (std::find(FProblems.begin(), FProblems.end(), problem) == FProblems.end()) {
      FProblems.push_back(problem);
    }
  }
  return std::vector<std::optional<std::string>>(queries.size());
}

std::vector<std::string> TWinePrefix::ReadStrings(TRegistryRoot root, std::string_view key,
                                                  std::string_view valueName) const {
  const TRegistryQuery query[] = {{root, key, valueName}};
  return std::move(ReadStringsOf(query).front());
}

std::vector<std::vector<std::string>> TWinePrefix::ReadStringsOf(
    std::span<const TRegistryQuery> queries) const {
  // What each query asks of each file, in the order its answers are to come.
  struct TAsked {
    std::size_t FQuery;
    bool FUserFile;
    std::size_t FAt;  // in that file's queries
  };
  std::vector<TAsked> asked;
  std::vector<TWineRegistryQuery> ofUser;
  std::vector<TWineRegistryQuery> ofSystem;
  const auto ask = [&](std::size_t query, bool userFile, std::string key) {
    std::vector<TWineRegistryQuery>& of = userFile ? ofUser : ofSystem;
    asked.push_back({query, userFile, of.size()});
    of.push_back({std::move(key), std::string(queries[query].ValueName)});
  };
  for (std::size_t i = 0; i < queries.size(); ++i) {
    std::string_view key = queries[i].Key;
    while (!key.empty() && key.front() == '\\') {
      key.remove_prefix(1);
    }
    if (queries[i].Root == TRegistryRoot::rrClassesRoot) {
      // The user's classes first, as Windows merges them over the machine's. In each, the
      // classes a 32-bit program sees (where the game's 32-bit installer writes its file type
      // in a 64-bit prefix) come before the native ones.
      for (const bool userFile : {true, false}) {
        for (const std::string_view classes :
             {"Software\\Classes\\Wow6432Node", "Software\\Classes"}) {
          std::string classKey(classes);
          if (!key.empty()) {
            classKey += '\\';
            classKey += key;
          }
          ask(i, userFile, std::move(classKey));
        }
      }
      continue;
    }
    // The machine's keys live in system.reg. What a 32-bit program sees under Software is
    // Software\Wow6432Node in a 64-bit prefix; that view comes first.
    const std::string_view topName = key.substr(0, key.find('\\'));
    if (EqualsNoCase(topName, "Software")) {
      ask(i, false,
          std::string(topName) + "\\Wow6432Node" + std::string(key.substr(topName.size())));
    }
    ask(i, false, std::string(key));
  }

  std::vector<std::optional<std::string>> fromUser;
  std::vector<std::optional<std::string>> fromSystem;
  if (FUser && !ofUser.empty()) {
    fromUser = Read(*FUser, ofUser);
  }
  if (FSystem && !ofSystem.empty()) {
    fromSystem = Read(*FSystem, ofSystem);
  }
  std::vector<std::vector<std::string>> answers(queries.size());
  for (const TAsked& one : asked) {
    std::vector<std::optional<std::string>>& from = one.FUserFile ? fromUser : fromSystem;
    if (one.FAt < from.size() && from[one.FAt]) {
      answers[one.FQuery].push_back(std::move(*from[one.FAt]));
    }
  }
  return answers;
}

std::optional<std::string> TWinePrefix::MapPath(std::string_view windowsPath) const {
  if (FPrefix.empty() || windowsPath.size() < 2 || windowsPath[1] != ':') {
    return std::nullopt;
  }
  const char drive = windowsPath[0];
  if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'))) {
    return std::nullopt;
  }
  std::string_view rest = windowsPath.substr(2);
  const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  if (!rest.empty() && !isSeparator(rest.front())) {
    return std::nullopt;  // C:folder is relative to a current folder the prefix does not have
  }

  // Wine's drives are links in dosdevices (c: -> ../drive_c, z: -> /); the mapped path is
  // shown to the user, so it names the place the link leads to.
  std::error_code error;
  const std::string driveLink = FPrefix + "/dosdevices/" + static_cast<char>(drive | 0x20) + ":";
  const std::filesystem::path driveRoot = std::filesystem::canonical(driveLink, error);
  if (error) {
    return std::nullopt;
  }

  // The parts after the drive, with empty and "." parts dropped and ".." taking one back,
  // as Windows normalises a full path.
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the separator
    std::size_t next = 0;
    while (next < rest.size() && !isSeparator(rest[next])) {
      ++next;
    }
    const std::string_view part = rest.substr(0, next);
    rest.remove_prefix(next);
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
      continue;
    }
    parts.push_back(part);
  }

  std::string mapped = driveRoot.string();
  for (const std::string_view part : parts) {
    mapped = IncludeTrailingPathDelimiter(mapped);
    mapped += part;
  }
  if (!parts.empty()) {
    if (std::optional<std::string> onDisk = ResolvePath(mapped)) {
      mapped = std::move(*onDisk);
    }
  }
  if (isSeparator(windowsPath.back())) {
    mapped = IncludeTrailingPathDelimiter(mapped);  // C:\Games\ keeps its trailing separator
  }
  return mapped;
}

}  // namespace tarnwick
