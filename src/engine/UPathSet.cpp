/*
 * Stores path bytes in fixed blocks and finds them again by hash. A table slot gives an id, the id
 * a location, and the location the bytes in the arena, where a lookup settles equality. Growing
 * the table moves slots only, so ids and locations stay good.
 */
#include "engine/UPathSet.h"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace tarnwick {

namespace {

constexpr std::uint64_t LowBits = 0xFFFFFFFFu;

}  // namespace

std::uint32_t TPathSet::HashOf(std::string_view key) {
  const std::size_t hash = std::hash<std::string_view>{}(key);
  // Widened first, since shifting a 32-bit size_t by 32 would be undefined.
  return static_cast<std::uint32_t>(hash ^ (static_cast<std::uint64_t>(hash) >> 32));
}

TPathArena::TLocation TPathArena::Append(std::string_view path) {
  // The length before the path: one byte below 128, else a mark and four bytes.
  const std::size_t lengthBytes = path.size() < 0x80 ? 1 : 5;
  const std::size_t need = lengthBytes + path.size();
  if (need > BlockBytes) {
    throw std::length_error("a path in an archive is longer than a path can be");
  }
  // A path never straddles blocks: what is left of the last one stays unused.
  if (FUsed + need > BlockBytes) {
    if (FBlocks.size() >= (std::size_t{1} << (32 - OffsetBits)) - 1) {
      throw std::length_error("too many paths in the archives to compare them file by file");
    }
    FBlocks.emplace_back(new char[BlockBytes]);  // not zeroed: only what is written is read
    FUsed = 0;
  }
  char* const at = FBlocks.back().get() + FUsed;
  if (lengthBytes == 1) {
    at[0] = static_cast<char>(path.size());
  } else {
    const auto length = static_cast<std::uint32_t>(path.size());
    at[0] = static_cast<char>(0x80);
    // Copied bytewise because `at + 1` need not be aligned.
    std::memcpy(at + 1, &length, sizeof length);
  }
  std::memcpy(at + lengthBytes, path.data(), path.size());
  // Offset 5 in the third block gives (2 << 20) | 5 = 2097157.
  const auto location = static_cast<TLocation>(((FBlocks.size() - 1) << OffsetBits) | FUsed);
  FUsed += need;
  return location;
}

std::string_view TPathArena::Long(const char* at) {
  std::uint32_t length = 0;
  std::memcpy(&length, at + 1, sizeof length);
  return {at + 5, length};
}

// `mark` must not be later than the present end; locations appended after it become invalid.
void TPathArena::Truncate(const TMark& mark) {
  FBlocks.resize(mark.Blocks);
  FUsed = mark.Blocks == 0 ? BlockBytes : mark.Used;  // no block: none to write into
}

void TPathSet::Grow() {
  // Sizes stay powers of two, as the masks require.
  std::vector<std::uint64_t> slots(FSlots.empty() ? 1024 : FSlots.size() * 2);
  const std::size_t mask = slots.size() - 1;
  for (const std::uint64_t slot : FSlots) {
    if (slot != 0) {
      // The hash kept in the slot spares reading the path again.
      std::size_t at = (slot >> 32) & mask;
      while (slots[at] != 0) {
        at = (at + 1) & mask;
      }
      slots[at] = slot;
    }
  }
  FSlots = std::move(slots);
}

std::optional<TPathSet::TId> TPathSet::Find(std::string_view path) const {
  if (FSlots.empty()) {
    return std::nullopt;
  }
  const std::uint32_t hash = HashOf(path);
  const std::size_t mask = FSlots.size() - 1;
  // Ends because Insert always leaves free slots.
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = FSlots[at];
    if (slot == 0) {
      return std::nullopt;
    }
    const auto id = static_cast<TId>((slot & LowBits) - 1);
    if ((slot >> 32) == hash && Path(id) == path) {
      return id;
    }
  }
}

}  // namespace tarnwick
