// A Wine prefix as a registry: its two registry files, read as far as needed once per call, the
// views a Windows program sees through them (the user's classes over the machine's, the 32-bit
// view first in the classes and the machine's software) and Windows paths mapped into the
// prefix's drives. Where prefixes are found is UWinePrefixSearch's job; the text of the files
// is UWineRegistryText's.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/URegistry.h"
#include "platform/UWineRegistryText.h"

namespace tarnwick {

class TWinePrefix final : public TRegistry {
 public:
  // Opens the registry files of the prefix at `prefix` (an absolute path; the empty text
  // stands for no prefix, whose keys are all missing). A missing, unreadable or oversized
  // file holds no keys. The files are read when asked, each once for all the queries of one
  // call, and only as far as they can hold an answer (see ReadWineRegistryStrings).
  explicit TWinePrefix(std::string prefix);
  ~TWinePrefix() override;

  std::vector<std::string> ReadStrings(TRegistryRoot root, std::string_view key,
                                       std::string_view valueName) const override;
  std::vector<std::vector<std::string>> ReadStringsOf(
      std::span<const TRegistryQuery> queries) const override;

  // X:\a\b becomes <where the prefix's drive x: leads>/a/b, each part found without regard
  // to letter case where the path exists; nullopt without a prefix, for a path that does not
  // begin with a drive letter, or for a drive the prefix does not have.
  std::optional<std::string> MapPath(std::string_view windowsPath) const override;
  std::vector<TPlaceReason> Problems() const override { return FProblems; }

 private:
  struct TRegistryFile;
  // The answers to `queries` from `file` (none when it is not there or cannot be read).
  std::vector<std::optional<std::string>> Read(const TRegistryFile& file,
                                               std::span<const TWineRegistryQuery> queries) const;

  std::string FPrefix;
  mutable std::vector<TPlaceReason> FProblems;
  std::unique_ptr<TRegistryFile> FSystem;  // system.reg: the machine's keys and classes
  std::unique_ptr<TRegistryFile> FUser;    // user.reg: the user's classes
};

}  // namespace tarnwick
