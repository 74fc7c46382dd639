// A regular file opened for reading only, with positioned reads and read-only maps of a
// byte range. Opening never blocks (a FIFO or device named like an archive is refused),
// never creates or truncates, and shares the file with other programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnwick {

class TFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read-only view of part of a file; the mapping is released with the object.
class TFileView {
 public:
  TFileView() = default;
  TFileView(TFileView&& other) noexcept;
  TFileView& operator=(TFileView&& other) noexcept;
  TFileView(const TFileView&) = delete;
  TFileView& operator=(const TFileView&) = delete;
  ~TFileView();

  std::span<const unsigned char> Bytes() const { return {FData, FSize}; }

 private:
  friend class TReadOnlyFile;
  void Release() noexcept;

  const unsigned char* FData = nullptr;
  std::size_t FSize = 0;
  void* FMapBase = nullptr;  // what the platform mapped (page-aligned), or null for a copy
  std::size_t FMapSize = 0;
  unsigned char* FCopy = nullptr;  // owned copy where mapping is not possible
};

class TReadOnlyFile {
 public:
  // Opens `path` (resolved without regard to letter case, see ResolvePath) for reading.
  // Throws TFileError when it does not exist, is not a regular file or cannot be opened.
  explicit TReadOnlyFile(std::string_view path);
  TReadOnlyFile(TReadOnlyFile&& other) noexcept;
  TReadOnlyFile& operator=(TReadOnlyFile&& other) noexcept;
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
  ~TReadOnlyFile();

  std::uint64_t Size() const { return FSize; }

  // Reads exactly `buffer.size()` bytes at `offset`; throws TFileError on a short read.
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const;

  // A read-only view of `size` bytes at `offset`, which must lie within the file.
  // Throws TFileError when the range is outside the file or cannot be read.
  TFileView Map(std::uint64_t offset, std::size_t size) const;

 private:
  void Close() noexcept;

  std::intptr_t FHandle = -1;  // file descriptor, or HANDLE on Windows
  std::uint64_t FSize = 0;
};

}  // namespace tarnwick
