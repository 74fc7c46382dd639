// File by file, for a check asked for its details: every file path the stock archives hold,
// and for each item that modifies the game, which of its files under the stock top-level
// names replace a stock file (the same path, letter case and `\` or `/` aside, as the game
// compares names) and which only add one; and the files several such items carry. Paths are
// kept compactly (TPathSet), folded once. Reads nothing itself: the checker feeds it the names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/UCheckReport.h"
#include "engine/UPathSet.h"
#include "engine/UTypes.h"

namespace tarnwick {

class TFileByFile {
 public:
  // A file of the stock archive being read (its name in UTF-8), held back until the archive
  // proved sound (CommitStock) or forgotten with it (DropStock).
  void HoldBackStock(std::string_view name);
  void CommitStock();
  void DropStock();

  // Starts the next item; it is the item found at `foundIndex` if it proves to modify the game.
  void BeginItem(std::size_t foundIndex);
  // A file the item carries under a stock top-level name (in UTF-8, with `\` or `/`): noted
  // once, as replaced or added. A name ending with a separator (a folder's entry) is none.
  void Carry(std::string_view name);
  // A file of a folder item on disk: `path` is its name inside the item, with `/` between the
  // parts the walk went through; a `\` stays part of the name it is in (a Linux disk can
  // hold one), and bytes that are not UTF-8 are kept as they are.
  void CarryDiskFile(std::string_view path);
  // Takes back every file of the item (one found unreadable, or not modifying after all).
  void ForgetItem();
  // A folder item whose files could not all be listed, and why (the first reason kept).
  void NoteUnread(std::string_view reason);

  std::span<const std::string> Replaces() const { return FReplaces; }
  std::span<const std::string> Adds() const { return FAdds; }
  std::string_view Unread() const { return FUnread; }
  std::size_t ItemFiles() const { return FReplaces.size() + FAdds.size(); }

  // The files several items found carry, grouped by the items carrying them, in the order
  // of their first item, then their next.
  std::vector<TCollision> Collisions() const;

 private:
  enum class TNameSource { nsArchive, nsDisk };
  // `name` folded, with `/` for `\` in an archive's names, into FFolded: where its last part
  // begins (0: no separator).
  std::size_t Fold(std::string_view name, TNameSource source);
  void CarryFolded(std::string_view name, TNameSource source);
  // Whether FFolded is the path of a stock file.
  bool IsStockFile() const;

  // The stock archives' files, by folder: each folder's path once (folded), and each file's
  // name (folded) in an arena. The names of a folder that come one after another in an archive
  // are one run, sorted once the archive proved sound, and a folder's runs are chained: a name
  // is found by a binary search in each run of its folder.
  struct TRun {
    std::uint32_t Begin = 0;  // the run's names: FStockNames[Begin, End)
    std::uint32_t End = 0;
    std::uint32_t Next = 0;  // the folder's run before it, + 1 (0: none)
    TPathSet::TId Folder = 0;
  };
  TPathSet FStockFolders;
  TPathArena FStockArena;
  std::vector<TPathArena::TLocation> FStockNames;
  std::vector<TRun> FRuns;
  std::vector<std::uint32_t> FFolderRuns;  // by folder: its last run + 1 (0: none)
  // What the stock archives gave before the one being read: cut back to it when it fails.
  TPathArena::TMark FArenaMark;
  std::size_t FNamesMark = 0;
  std::size_t FRunsMark = 0;
  std::string FStockFolder;  // the folder of the last entry held back, folded
  bool FHaveStockFolder = false;

  // The files carried so far: each path's spelling as first met and the last item (by its
  // serial) that carried it; and each path with each item carrying it, in the order met.
  TPathSet FCarried;
  std::vector<std::string> FSpelling;
  std::vector<std::uint32_t> FLastCarrier;
  std::vector<std::pair<TPathSet::TId, std::uint32_t>> FCarriers;
  std::uint32_t FSerial = 0;
  std::uint32_t FFoundIndex = 0;
  std::size_t FCarriersBefore = 0;  // FCarriers' size when the item began
  TStringList FReplaces;
  TStringList FAdds;
  std::string FUnread;
  std::string FFolded;   // scratch
  std::string FSpelled;  // scratch
};

}  // namespace tarnwick
