// A compact set of paths inside archives, for the file-by-file details of a check: the paths,
// already folded by the caller, lie one after another in blocks of 1 MiB, and an
// open-addressing table of 8-byte slots finds them (about 20 bytes a path besides its own,
// where a node-based set takes over 60 and an allocation each). Paths can be held back from
// the table and dropped again, so that an archive found broken halfway adds nothing. Neither
// folds nor splits paths itself, and never forgets one it has made findable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick {

class TPathSet {
 public:
  using TId = std::uint32_t;

  // Ids are dense: 0, 1, 2 … in the order paths became findable.
  // Appends `path`, findable at once: its id, and whether it was new (a path already findable
  // gives its old id).
  std::pair<TId, bool> Insert(std::string_view path);
  // The id of `path` when it is findable.
  std::optional<TId> Find(std::string_view path) const;
  bool Contains(std::string_view path) const { return Find(path).has_value(); }

  // Appends `path` without making it findable; Commit makes findable everything held back
  // since the last Commit or Drop, Drop forgets it. No Insert while paths are held back.
  void HoldBack(std::string_view path);
  void Commit();
  void Drop();

  // The path of `id`, as given.
  std::string_view Path(TId id) const;
  // The number of findable paths.
  std::size_t Size() const { return FLocations.size(); }

 private:
  static constexpr std::size_t BlockBytes = std::size_t{1} << 20;

  // Where a path is: its block in the high bits, its offset in the low 20.
  using TLocation = std::uint32_t;
  TLocation Append(std::string_view path);
  std::string_view At(TLocation location) const;
  // Makes `location` findable under `hash` unless an equal path already is; its id.
  std::pair<TId, bool> Index(TLocation location, std::uint32_t hash);
  // Whether the table is too full to hold `count` paths; grows it to hold them.
  bool Full(std::size_t count) const;
  void Grow(std::size_t count);

  std::vector<std::unique_ptr<char[]>> FBlocks;
  std::size_t FUsed = BlockBytes;  // in the last block: a full one before the first
  // Each slot: the path's hash in the high 32 bits, its id + 1 in the low 32 (0: free).
  std::vector<std::uint64_t> FSlots;
  std::vector<TLocation> FLocations;  // by id
  // What HoldBack appended since the last Commit: where it began, and the locations.
  bool FHolding = false;
  std::size_t FHeldBlocks = 0;
  std::size_t FHeldUsed = 0;
  // Each with its hash, taken while the path was at hand.
  std::vector<std::pair<TLocation, std::uint32_t>> FHeld;
};

}  // namespace tarnwick
