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
  // `name` folded, with `/` for `\`, into FFolded.
  void Fold(std::string_view name);
  // The key in FStock of the file `name` (folded) in the folder `folderId`, into FKey.
  void StockKey(TPathSet::TId folderId, std::string_view name);
  // Whether FFolded is the path of a stock file.
  bool IsStockFile();

  // Each folder of the stock archives' files, and each file as its folder's id (4 bytes)
  // followed by its name: a folder's path is kept once for all its files.
  TPathSet FStockFolders;
  TPathSet FStock;
  std::string FStockFolder;  // the last folder held back, as met
  TPathSet::TId FStockFolderId = 0;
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
  std::string FKey;      // scratch
};

}  // namespace tarnwick
