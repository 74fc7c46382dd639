// Compact storage of paths inside archives, for the file-by-file details of a check: an arena
// that lays paths one after another in blocks of 1 MiB (a byte of length before each short
// one), and over it a set that finds them through an open-addressing table of 8-byte slots
// (about 13 bytes a path besides its own, where a node-based set takes over 60 and an
// allocation each), and a list that reads paths of an arena in a given order without copying
// them. Neither folds nor splits paths itself: callers give them folded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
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

// Paths of an arena in a given order, read in place: the arena and the locations must outlive
// the list.
class TPathList {
 public:
  class TIterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    TIterator() = default;
    TIterator(const TPathArena* arena, const TPathArena::TLocation* at) : FArena(arena), FAt(at) {}
    std::string_view operator*() const { return FArena->At(*FAt); }
    TIterator& operator++() {
      ++FAt;
      return *this;
    }
    TIterator operator++(int) {
      TIterator before = *this;
      ++FAt;
      return before;
    }
    bool operator==(const TIterator& other) const { return FAt == other.FAt; }

   private:
    const TPathArena* FArena = nullptr;
    const TPathArena::TLocation* FAt = nullptr;
  };

  TPathList() = default;
  TPathList(const TPathArena& arena, std::span<const TPathArena::TLocation> locations)
      : FArena(&arena), FLocations(locations) {}

  std::size_t size() const { return FLocations.size(); }
  bool empty() const { return FLocations.empty(); }
  std::string_view operator[](std::size_t i) const { return FArena->At(FLocations[i]); }
  TIterator begin() const { return {FArena, FLocations.data()}; }
  TIterator end() const { return {FArena, FLocations.data() + FLocations.size()}; }
  TPathList first(std::size_t count) const { return {*FArena, FLocations.first(count)}; }

 private:
  const TPathArena* FArena = nullptr;
  std::span<const TPathArena::TLocation> FLocations;
};

class TPathSet {
 public:
  // Ids are dense: 0, 1, 2 … in the order paths were inserted.
  using TId = std::uint32_t;

  // Inserts `path`: its id, and whether it was new (a path already there keeps its id).
  std::pair<TId, bool> Insert(std::string_view path) {
    return Insert(path, path,
                  [](std::string_view stored, std::string_view key) { return stored == key; });
  }
  // The same for a set that holds each path in some spelling of `key` (`stored` when new),
  // found by `key`: `same(a path held, key)` says whether the path held is the one. Find and
  // Contains then do not apply: they compare the paths held with what they are given.
  template <typename TSame>
  std::pair<TId, bool> Insert(std::string_view key, std::string_view stored, TSame same);
  std::optional<TId> Find(std::string_view path) const;
  bool Contains(std::string_view path) const { return Find(path).has_value(); }

  // The path of `id`, as given; where it lies in Arena().
  std::string_view Path(TId id) const { return FArena.At(FLocations[id]); }
  TPathArena::TLocation Location(TId id) const { return FLocations[id]; }
  const TPathArena& Arena() const { return FArena; }
  // Lays `text` in Arena() beside the paths, as none of them: a text callers find by where it
  // lies (another spelling of a path), kept as long as the set.
  TPathArena::TLocation Keep(std::string_view text) { return FArena.Append(text); }
  std::size_t Size() const { return FLocations.size(); }

 private:
  void Grow();
  static std::uint32_t HashOf(std::string_view key);

  TPathArena FArena;
  // Each slot: the path's hash in the high 32 bits, its id + 1 in the low 32 (0: free).
  std::vector<std::uint64_t> FSlots;
  std::vector<TPathArena::TLocation> FLocations;  // by id
};

template <typename TSame>
std::pair<TPathSet::TId, bool> TPathSet::Insert(std::string_view key, std::string_view stored,
                                                TSame same) {
  // At most three quarters full: probes stay short, and the table small.
  if ((FLocations.size() + 1) * 4 > FSlots.size() * 3) {
    Grow();
  }
  const std::uint32_t hash = HashOf(key);
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = FSlots[at];
    if (slot == 0) {
      const auto id = static_cast<TId>(FLocations.size());
      FLocations.push_back(FArena.Append(stored));
      FSlots[at] = (static_cast<std::uint64_t>(hash) << 32) | (std::uint64_t{id} + 1);
      return {id, true};
    }
    const auto other = static_cast<TId>((slot & 0xFFFFFFFFu) - 1);
    if ((slot >> 32) == hash && same(Path(other), key)) {
      return {other, false};
    }
  }
}

}  // namespace tarnwick
