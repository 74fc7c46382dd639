// A bounds-checked reader of little-endian fields over a byte range, with a sticky failure
// flag: read a run of fields, then check Ok() once. Reading past the end yields zeros and
// marks the cursor failed; nothing is ever read outside the range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarnwick {

// Little-endian fields at a place the caller has already bounds-checked (hot loops that check
// a whole fixed-size record at once rather than field by field).
inline std::uint16_t LoadLe16(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t LoadLe32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

class TByteCursor {
 public:
  explicit TByteCursor(std::span<const unsigned char> bytes, std::size_t at = 0)
      : FBytes(bytes), FAt(at), FOk(at <= bytes.size()) {
    if (!FOk) {
      FAt = bytes.size();
    }
  }

  bool Ok() const { return FOk; }
  std::size_t Position() const { return FAt; }
  std::size_t Remaining() const { return FBytes.size() - FAt; }

  std::uint16_t U16() { return static_cast<std::uint16_t>(Read(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Read(4)); }
  std::uint64_t U64() { return Read(8); }

  // The next `count` bytes; an empty span (and failure) when fewer remain.
  std::span<const unsigned char> Bytes(std::size_t count) {
    if (!Take(count)) {
      return {};
    }
    return FBytes.subspan(FAt - count, count);
  }
  std::string_view Text(std::size_t count) {
    const auto bytes = Bytes(count);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  void Skip(std::size_t count) { Take(count); }
  // Moves to an absolute position; a position past the end fails the cursor.
  void Seek(std::size_t at) {
    if (at > FBytes.size()) {
      FOk = false;
      FAt = FBytes.size();
      return;
    }
    FAt = at;
  }

 private:
  bool Take(std::size_t count) {
    if (!FOk || count > Remaining()) {
      FOk = false;
      FAt = FBytes.size();
      return false;
    }
    FAt += count;
    return true;
  }
  std::uint64_t Read(std::size_t width) {
    if (!Take(width)) {
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
      value = (value << 8) | FBytes[FAt - width + i];
    }
    return value;
  }

  std::span<const unsigned char> FBytes;
  std::size_t FAt;
  bool FOk;
};

}  // namespace tarnwick
