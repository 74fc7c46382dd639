// A regular file opened for reading only, with positioned reads and read-only views of a
// byte range. Opening never blocks (a FIFO or device named like an archive is refused),
// never creates or truncates, and shares the file with other programs. Nothing here writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

namespace tarnwick {

class TFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read-only view of part of a file: a mapping of it, or a copy where that is cheaper or
// mapping is not possible. The bytes stay valid for the object's life, also after the file
// it came from is closed, and move with it.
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
  // Undoes a mapping made by TReadOnlyFile::MapPages; the one system call of Release.
  static void UnmapPages(void* base, std::size_t length) noexcept;

  const unsigned char* FData = nullptr;
  std::size_t FSize = 0;
  void* FMapBase = nullptr;  // what the platform mapped (aligned), or null for a copy
  std::size_t FMapSize = 0;
  std::unique_ptr<unsigned char[]> FCopy;  // the bytes, when they were read rather than mapped
};

class TReadOnlyFile {
 public:
  // Opens `path` for reading: as written first, then as ResolvePath finds it on disk when the
  // path as written does not exist. Throws TFileError when it cannot be found or opened or is
  // not a regular file (a folder, FIFO, socket or device).
  explicit TReadOnlyFile(std::string_view path);
  TReadOnlyFile(TReadOnlyFile&& other) noexcept;
  TReadOnlyFile& operator=(TReadOnlyFile&& other) noexcept;
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
  ~TReadOnlyFile();

  // The size at opening.
  std::uint64_t Size() const { return FSize; }

  // Reads exactly `buffer.size()` bytes at `offset`; throws TFileError on an error or a short
  // read (the range runs past the end of the file).
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const;

  // A read-only view of `size` bytes at `offset`: read into a copy with one positioned read,
  // or mapped when the range is at least MapThreshold long (a copy where mapping fails).
  // Throws TFileError when the range lies outside the file or cannot be read; allocates
  // nothing before that check.
  TFileView Map(std::uint64_t offset, std::size_t size) const;

  // Measured (bench/ZipBench.cpp, warm cache): one read into a fresh buffer is 3 to 10 times
  // cheaper than map, walk and unmap up to a few MB, and about even at 20 MB. Above that a
  // map also spares a copy as large as the range, which a hostile end record could
  // otherwise demand of any large file.
  static constexpr std::size_t MapThreshold = std::size_t{16} << 20;

 private:
  void Close() noexcept;
  // What the start of a mapping must be a multiple of on this system.
  static std::uint64_t MapGranularity();
  // A read-only mapping of `length` bytes at `start` (a multiple of MapGranularity), or null
  // when the system cannot map them; the caller reads a copy then.
  void* MapPages(std::uint64_t start, std::size_t length) const noexcept;

  std::intptr_t FHandle = -1;  // file descriptor, or HANDLE on Windows
  std::uint64_t FSize = 0;
};

}  // namespace tarnwick
