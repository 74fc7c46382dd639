// A Wine prefix as a registry: its two registry files read once, the views a Windows program
// sees through them (the user's classes over the machine's, the 32-bit view first in the
// classes and the machine's software) and Windows paths mapped into the prefix's drives. Where
// prefixes are found is UWinePrefixSearch's job; the text of the files is UWineRegistryText's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UReadOnlyFile.h"
#include "platform/URegistry.h"

namespace tarnwick {

class TWinePrefix final : public TRegistry {
 public:
  // Reads the registry files of the prefix at `prefix` (an absolute path; the empty text
  // stands for no prefix, whose keys are all missing). A missing, unreadable or oversized
  // file holds no keys. Nothing is read again later: each file is read once.
  explicit TWinePrefix(std::string prefix);

  std::vector<std::string> ReadStrings(TRegistryRoot root, std::string_view key,
                                       std::string_view valueName) const override;

  // X:\a\b becomes <where the prefix's drive x: leads>/a/b, each part found without regard
  // to letter case where the path exists; nullopt without a prefix, for a path that does not
  // begin with a drive letter, or for a drive the prefix does not have.
  std::optional<std::string> MapPath(std::string_view windowsPath) const override;
  std::vector<std::string> Problems() const override { return FProblems; }

 private:
  std::string FPrefix;
  std::vector<std::string> FProblems;
  TFileBytes FSystem;  // system.reg: the machine's keys and classes
  TFileBytes FUser;    // user.reg: the user's classes
};

}  // namespace tarnwick
