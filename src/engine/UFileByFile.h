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

  // The item's lists, good until the next item begins.
  TPathList Replaces() const { return {FCarried.Arena(), FReplaces}; }
  TPathList Adds() const { return {FCarried.Arena(), FAdds}; }
  std::string_view Unread() const { return FUnread; }
  std::size_t ItemFiles() const { return FReplaces.size() + FAdds.size(); }

  // The files several items found carry, grouped by the items carrying them, in the order
  // of their first item, then their next. Their paths are good until it is asked again.
  std::vector<TCollision> Collisions();

 private:
  enum class TNameSource { nsArchive, nsDisk };
  // `name` folded, with `/` for `\` in an archive's names, into `out`: where its last part
  // begins (0: no separator).
  static std::size_t Fold(std::string& out, std::string_view name, TNameSource source);
  void CarryNamed(std::string_view name, TNameSource source);
  // Makes each folder's runs one sorted run, before the first look-up.
  void IndexStock();
  // Whether FFolded, whose last part begins at `lastPart` (as Fold gives it), is the path of a
  // stock file.
  bool IsStockFile(std::size_t lastPart);
  // The run of `folder`'s names that the next names held back begin.
  void OpenRun(TPathSet::TId folder);
  // Lays `name` in the run's last block, after a name it shares `common` bytes with.
  void LayName(std::string_view name, std::size_t common);
  // Appends the names of `block` to FRunText and FRunNames.
  void Unpack(std::string_view block);
  // Ends the run being read (the names held, sorted and laid), as the folder's next run.
  void EndRun();
  // Whether the run `run` holds `name`.
  bool RunHolds(std::uint32_t run, std::string_view name);

  // The stock archives' files, by folder: each folder's path once (folded), and each file's
  // name (folded) in an arena. The names of a folder that come one after another in an archive
  // are one run, sorted once it ends, and a folder's runs are chained; before the first
  // look-up the runs of a folder that has several are made one (IndexStock). A run lies in
  // blocks of up to 16 names, each name after the first given by how much of the name before
  // it it keeps and the rest (most names of a folder differ in their last bytes alone), so
  // a path costs a few bytes besides its folder; a name is found by a binary search over the
  // blocks' first names, then within one block.
  struct TRun {
    std::uint32_t Begin = 0;  // the run's blocks: FStockBlocks[Begin, End)
    std::uint32_t End = 0;
    std::uint32_t Next = 0;  // the folder's run before it, + 1 (0: none)
    TPathSet::TId Folder = 0;
  };
  TPathSet FStockFolders;
  TPathArena FStockArena;
  std::vector<TPathArena::TLocation> FStockBlocks;
  std::vector<TRun> FRuns;
  std::vector<std::uint32_t> FFolderRuns;  // by folder: its last run + 1 (0: none)
  // What the stock archives gave before the one being read: cut back to it when it fails.
  TPathArena::TMark FArenaMark;
  std::size_t FBlocksMark = 0;
  std::size_t FRunsMark = 0;
  // The run being read: its folder, where it begins, its last block so far and the name
  // before; or, once a name came out of order, its names (folded) held whole until it ends.
  std::string FStockFolder;  // folded
  std::string FRawFolder;    // as the last entry that was looked up stored it, with its separator
  TPathSet::TId FRunFolder = 0;
  bool FRunOpen = false;
  bool FRunHeld = false;
  std::uint32_t FRunBegin = 0;
  TPathArena::TMark FRunMark;
  std::string FBlock;
  std::size_t FBlockNames = 0;
  std::string FPrevious;
  std::string FRunText;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> FRunNames;  // in FRunText: where, how long
  std::vector<std::string_view> FRunViews;  // scratch: the run's names in FRunText
  bool FIndexed = false;                    // one run per folder, and no archive committed since
  // Where the last look-up ended: its run and block (checked again before each use).
  std::uint32_t FLastRun = 0;
  std::uint32_t FLastBlock = 0;

  // The group of items carrying a path: the group of those before the last, and the last
  // (its place among the items found). Groups are shared: every path the same items carry
  // lies in one, so what the collisions need grows with the groups, not with each item's
  // files again. Group 0 is that of no item.
  struct TGroup {
    std::uint32_t Parent = 0;
    std::uint32_t Item = 0;
    std::uint32_t Depth = 0;  // how many items
  };
  // The group of `parent`'s items and `item`, made when new.
  std::uint32_t GroupWith(std::uint32_t parent, std::uint32_t item);

  // The files carried so far: each path once, found by its folded form and held in its
  // spelling as first met (with `/`), with the last item (by its serial) that carried it,
  // whether a stock archive holds it and the group of the items that carry it.
  TPathSet FCarried;
  std::vector<std::uint32_t> FLastCarrier;  // by path
  std::vector<bool> FStock;                 // by path
  std::vector<std::uint32_t> FGroupOf;      // by path
  std::vector<TGroup> FGroups{TGroup{}};
  // Each slot: a group's index (0: free), found by its parent and item.
  std::vector<std::uint32_t> FGroupSlots;
  std::uint32_t FSerial = 0;
  std::uint32_t FFoundIndex = 0;
  // The item's paths, to be taken back with it, and its lists: each path as the item spells
  // it, in FCarried's arena (the path itself, or another spelling kept beside).
  std::vector<TPathSet::TId> FItemPaths;
  std::vector<TPathArena::TLocation> FReplaces;
  std::vector<TPathArena::TLocation> FAdds;
  std::vector<TPathArena::TLocation> FCollisionPaths;  // what Collisions gave last
  std::string FUnread;
  std::string FFolded;    // scratch
  std::string FSpelled;   // scratch
  std::string FCompared;  // scratch
};

}  // namespace tarnwick
