// The check itself: learns the stock top-level names from the game's six stock archives,
// then judges every item directly inside a folder of the installation, writing one verdict
// line per item through the log sink and collecting the items that modify the game.
// It never raises for archive or folder problems, and never writes to the disk.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/UTypes.h"

namespace tarnwick {

class TModChecker {
 public:
  TModChecker() = default;
  TModChecker(const TModChecker&) = delete;
  TModChecker& operator=(const TModChecker&) = delete;

  void SetOnLog(TLogEvent onLog) { FOnLog = std::move(onLog); }

  // Full paths of the items found to modify the game, in the order found.
  const TStringList& FoundItems() const { return FFoundItems; }

  // Learns the reference set from the stock archives in `dataDir`, logging one scanning line
  // per archive and an empty line at the end. Missing or broken archives add nothing.
  void BuildReferenceSet(std::string_view dataDir);

  // Judges every file, then every subfolder, directly inside `dir`.
  void ScanFolder(std::string_view dir);

  // True when `path` ends (ignoring case) with the path tail of one of the stock archives.
  bool IsStockArchive(std::string_view path) const;
  // True when the top-level name of `entryPath` (cut at its first `\`) is in the reference set.
  bool IsReferenceName(std::string_view entryPath) const;
  // True when some entry of the archive has a top-level name in the reference set; false
  // for an archive that cannot be opened or read.
  bool ArchiveTouchesReference(std::string_view archivePath) const;

 private:
  void CheckArchive(const std::string& path);
  void CheckOtherFile(const std::string& path);
  void CheckFolder(const std::string& path, std::string_view name);

  void DoLog(std::string_view text) const;

  struct TKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };
  // A top-level name, already in UTF-8, looked up without regard to case; `folded` is scratch.
  bool HoldsReferenceKey(std::string_view topName, std::string& folded) const;

  // The reference set, holding each key in its case-folded form: its order is never seen.
  std::unordered_set<std::string, TKeyHash, std::equal_to<>> FReferenceNames;
  TStringList FFoundItems;
  TLogEvent FOnLog;
};

}  // namespace tarnwick
