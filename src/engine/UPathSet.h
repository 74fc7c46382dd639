// Compact storage of paths inside archives, for the file-by-file details of a check: an arena
// that lays paths one after another in blocks of 1 MiB (a byte of length before each short
// one), and over it a set that finds them through an open-addressing table of 8-byte slots
// (about 13 bytes a path besides its own, where a node-based set takes over 60 and an
// allocation each). Neither folds nor splits paths itself: callers give them folded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

class TPathArena {
 public:
  // Where a path is: its block in the high bits, its offset in the low 20.
  using TLocation = std::uint32_t;

  // Throws std::length_error for a path of a MiB or more, or past 4 GiB in all.
  TLocation Append(std::string_view path);
  std::string_view At(TLocation location) const {
    const char* const at = FBlocks[location >> OffsetBits].get() + (location & (BlockBytes - 1));
    const auto first = static_cast<unsigned char>(at[0]);
    return first < 0x80 ? std::string_view(at + 1, first) : Long(at);
  }

  // What has been appended so far, to be cut back to.
  struct TMark {
    std::size_t Blocks = 0;
    std::size_t Used = 0;
  };
  TMark Mark() const { return {FBlocks.size(), FUsed}; }
  void Truncate(const TMark& mark);

 private:
  static constexpr unsigned OffsetBits = 20;
  static constexpr std::size_t BlockBytes = std::size_t{1} << OffsetBits;

  static std::string_view Long(const char* at);

  std::vector<std::unique_ptr<char[]>> FBlocks;
  std::size_t FUsed = BlockBytes;  // in the last block: a full one before the first
};

class TPathSet {
 public:
  // Ids are dense: 0, 1, 2 … in the order paths were inserted.
  using TId = std::uint32_t;

  // Inserts `path`: its id, and whether it was new (a path already there keeps its id).
  std::pair<TId, bool> Insert(std::string_view path);
  std::optional<TId> Find(std::string_view path) const;
  bool Contains(std::string_view path) const { return Find(path).has_value(); }

  // The path of `id`, as given.
  std::string_view Path(TId id) const { return FArena.At(FLocations[id]); }
  std::size_t Size() const { return FLocations.size(); }

 private:
  void Grow();

  TPathArena FArena;
  // Each slot: the path's hash in the high 32 bits, its id + 1 in the low 32 (0: free).
  std::vector<std::uint64_t> FSlots;
  std::vector<TPathArena::TLocation> FLocations;  // by id
};

}  // namespace tarnwick
