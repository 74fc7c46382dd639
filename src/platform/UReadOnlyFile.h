// A regular file opened for reading only, with positioned reads into memory of our own.
// Opening tests the kind of the entry first and opens only regular files, so a FIFO, socket
// or device named like an archive is refused without being opened, and confirms the kind on
// the open file. It never blocks, never creates or truncates, and shares the file with other
// programs. Nothing here writes, and nothing maps files into memory: a file that shrinks or
// fails while it is read gives an error, never a fault in the reading process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/UFileStamp.h"

namespace tarnwick {

class TFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system would not let the entry be read: no permission, an I/O error, memory or
// descriptors running out, a name too long, a file another program locks. Unlike the entry's
// own faults (gone since it was listed, a link that leads nowhere, a file that shrank), this
// says nothing of what the entry holds: it was not checked.
class TFileRefusedError : public TFileError {
 public:
  TFileRefusedError(const std::string& what, bool outOfResources)
      : TFileError(what), FOutOfResources(outOfResources) {}
  // Memory or descriptors ran out: another reading, with less held at once, may succeed.
  bool OutOfResources() const { return FOutOfResources; }

 private:
  bool FOutOfResources;
};

// The entry is there but is no regular file (a folder, FIFO, socket or device).
class TNotRegularFileError : public TFileError {
 public:
  TNotRegularFileError() : TFileError("not a regular file") {}
};

// Bytes read from a file, owned; they move with the object.
class TFileBytes {
 public:
  TFileBytes() = default;
  // Uninitialised room for `size` bytes; throws TFileRefusedError when there is not enough
  // memory.
  explicit TFileBytes(std::size_t size);
  // A moved-from object holds nothing, its size included.
  TFileBytes(TFileBytes&& other) noexcept
      : FData(std::move(other.FData)), FSize(std::exchange(other.FSize, 0)) {}
  TFileBytes& operator=(TFileBytes&& other) noexcept {
    FData = std::move(other.FData);
    FSize = std::exchange(other.FSize, 0);
    return *this;
  }

  std::span<const unsigned char> Bytes() const { return {FData.get(), FSize}; }
  std::span<unsigned char> Room() { return {FData.get(), FSize}; }

 private:
  std::unique_ptr<unsigned char[]> FData;
  std::size_t FSize = 0;
};

// Given the bytes from the start of a range that are in memory, as a long read goes on.
using TReadProgress = std::function<void(std::span<const unsigned char> ready)>;

// A file open for positioned reads. The check reads files only through this, so a file layer
// that fails or shrinks on purpose can stand in for the disk.
class TFileReader {
 public:
  virtual ~TFileReader() = default;

  // The size at opening.
  virtual std::uint64_t Size() const = 0;

  // Reads exactly `buffer.size()` bytes at `offset`; throws TFileError on an error or a short
  // read (the range runs past the end of the file, or the file shrank since it was opened).
  virtual void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const = 0;

  // `size` bytes at `offset` read into memory of their own. Throws TFileError when the range
  // lies outside the file as opened, before anything is allocated, or cannot be read.
  TFileBytes Read(std::uint64_t offset, std::size_t size) const {
    return ReadInParts(offset, size, nullptr);
  }

  // As Read, giving `progress` (when set) after each part of a large range the bytes from
  // its start that are in memory, so the caller can work through them while they are still
  // in the processor's cache. Virtual so that a layer can count or hold back reads before
  // their memory is taken.
  virtual TFileBytes ReadInParts(std::uint64_t offset, std::size_t size,
                                 const TReadProgress& progress) const;

  // The file's stamp as it was opened; none where the layer cannot tell.
  virtual std::optional<TFileStamp> Stamp() const { return std::nullopt; }

  // Reads exactly `buffer.size()` bytes at `offset` when the system holds them in its cache,
  // without waiting for the device; false when it does not (the buffer then holds nothing of
  // use), or when the system or layer cannot tell. Where the system cannot tell without
  // reading (Windows), the bytes are read, and a read that came back quickly counts as cached.
  virtual bool ReadAtIfCached(std::uint64_t offset, std::span<unsigned char> buffer) const {
    static_cast<void>(offset);
    static_cast<void>(buffer);
    return false;
  }
};

// Reads the range of `room.size()` bytes at `offset` of `file` into `room` as ReadInParts
// does, all but its first `ready` bytes, which the caller has read already.
void ReadRestInParts(const TFileReader& file, std::uint64_t offset, std::span<unsigned char> room,
                     std::size_t ready, const TReadProgress& progress);

// What the system lets the process hold at once, as set now (ulimit -n, -v, -s); SIZE_MAX
// where it sets no limit worth counting (on Windows: handles and address space).
struct TProcessLimits {
  std::size_t OpenFiles;     // files (descriptors, folders' among them)
  std::size_t AddressSpace;  // bytes of address space, threads' stacks among them
  std::size_t ThreadStack;   // bytes of address space each new thread's stack takes
};
TProcessLimits ProcessLimits();

// Where a name is opened: a folder already open (its descriptor on POSIX systems), or, with
// no folder, the current folder; the folder's path is used on Windows and in messages.
// ListedRegular: the folder's listing gave the entry as a regular file, so its kind need not
// be read before it is opened (the opened file is still checked).
struct TOpenFolderRef {
  std::intptr_t Handle;
  std::string_view Path;
  bool ListedRegular = false;
};

class TReadOnlyFile final : public TFileReader {
 public:
  // Opens `path` for reading: as written first, then as the file system finds it without
  // regard to letter case. Throws TFileError when it cannot be found or opened or is not a
  // regular file (a folder, FIFO, socket or device).
  explicit TReadOnlyFile(std::string_view path);
  // Opens the entry `name` of an open folder, exactly as named.
  TReadOnlyFile(TOpenFolderRef folder, std::string_view name);
  TReadOnlyFile(TReadOnlyFile&& other) noexcept;
  TReadOnlyFile& operator=(TReadOnlyFile&& other) noexcept;
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
  ~TReadOnlyFile() override;

  std::uint64_t Size() const override { return FSize; }
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const override;
  std::optional<TFileStamp> Stamp() const override { return FStamp; }
  bool ReadAtIfCached(std::uint64_t offset, std::span<unsigned char> buffer) const override;

 private:
  void Close() noexcept;

  std::intptr_t FHandle = -1;  // file descriptor, or HANDLE on Windows
  std::uint64_t FSize = 0;
  TFileStamp FStamp;
};

}  // namespace tarnwick
