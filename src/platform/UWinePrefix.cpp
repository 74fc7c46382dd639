#include "platform/UWinePrefix.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "platform/UCaseFold.h"
#include "platform/UFileSystem.h"
#include "platform/UWineRegistryText.h"

namespace tarnwick {

namespace {

// Wine writes a fresh prefix's system.reg at about 1.6 MiB (Wine 8.0) and user.reg at tens of
// KiB; installed programs and runtimes add keys by the thousand, not by the million, and
// wineserver rewrites each file whole whenever it saves. A file 40 times a fresh one is far
// past what a prefix grows to: it is not taken for a registry, so that a stray or hostile
// file costs a second at most rather than minutes, and never an unbounded copy.
constexpr std::uint64_t MaxRegistryFileSize = std::uint64_t{64} << 20;

// The bytes of the registry file `name` in `prefix`, or nothing when it cannot be read or is
// too large to be a registry; then why is added to `problems`. A missing file is no problem:
// such a registry simply holds no keys.
TFileBytes ReadRegistryFile(const std::string& prefix, const char* name,
                            std::vector<std::string>& problems) {
  const std::string path = prefix + "/" + name;
  try {
    const TReadOnlyFile file(path);
    if (file.Size() > MaxRegistryFileSize) {
      problems.push_back(std::string(name) + ": too large to be a registry (" +
                         std::to_string(file.Size() >> 20) + " MiB)");
      return {};
    }
    return file.Read(0, static_cast<std::size_t>(file.Size()));
  } catch (const TFileError& error) {
    if (FileExistsByAttributes(path)) {
      problems.push_back(std::string(name) + ": " + error.what());
    }
  }
  return {};
}

std::string_view TextOf(const TFileBytes& view) {
  const auto bytes = view.Bytes();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TWinePrefix::TWinePrefix(std::string prefix) : FPrefix(std::move(prefix)) {
  if (!FPrefix.empty()) {
    FSystem = ReadRegistryFile(FPrefix, "system.reg", FProblems);
    FUser = ReadRegistryFile(FPrefix, "user.reg", FProblems);
  }
}

std::vector<std::string> TWinePrefix::ReadStrings(TRegistryRoot root, std::string_view key,
                                                  std::string_view valueName) const {
  std::vector<std::string> strings;
  while (!key.empty() && key.front() == '\\') {
    key.remove_prefix(1);
  }
  const auto find = [&](const TFileBytes& file, std::span<const std::string> keys) {
    for (std::optional<std::string>& value :
         FindWineRegistryStrings(TextOf(file), keys, valueName)) {
      if (value) {
        strings.push_back(std::move(*value));
      }
    }
  };

  if (root == TRegistryRoot::rrClassesRoot) {
    // The user's classes first, as Windows merges them over the machine's. In each, the
    // classes a 32-bit program sees (where the game's 32-bit installer writes its file type
    // in a 64-bit prefix) come before the native ones.
    std::string classKeys[] = {"Software\\Classes\\Wow6432Node", "Software\\Classes"};
    if (!key.empty()) {
      for (std::string& classKey : classKeys) {
        classKey += '\\';
        classKey += key;
      }
    }
    find(FUser, classKeys);
    find(FSystem, classKeys);
    return strings;
  }

  // The machine's keys live in system.reg. What a 32-bit program sees under Software is
  // Software\Wow6432Node in a 64-bit prefix; that view comes first.
  std::vector<std::string> machineKeys;
  const std::string_view topName = key.substr(0, key.find('\\'));
  if (EqualsNoCase(topName, "Software")) {
    machineKeys.push_back(std::string(topName) + "\\Wow6432Node" +
                          std::string(key.substr(topName.size())));
  }
  machineKeys.emplace_back(key);
  find(FSystem, machineKeys);
  return strings;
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
