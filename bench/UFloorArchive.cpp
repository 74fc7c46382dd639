/*
 * Picks out archives by name and hands an archive's central directory to a callback. Reading
 * starts at the file's tail, which is searched backwards for the end record; that record, or the
 * ZIP64 one before it, says where the directory lies. A directory inside the tail is passed on
 * from there, a longer one is read window by window. Both buffers belong to the reader and are
 * overwritten by later reads, so a callback must not keep pointers into them, nor may two threads
 * share a reader.
 */
#include "UFloorArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarnwick::bench {

namespace {

constexpr std::size_t EndRecordSize = 22;
constexpr std::size_t MaxCommentSize = 65535;
constexpr std::size_t Zip64LocatorSize = 20;
constexpr std::size_t Zip64EndRecordSize = 56;
constexpr std::size_t FirstTailSize = TDirectoryReader::TailSize;
// The longest central record: its fixed part and three fields of at most 64 KiB.
constexpr std::size_t MaxRecordSize = 46 + 3 * std::size_t{65535};

// Goes from the last byte down, so the first ends up lowest: 50 4B 05 06 gives 0x06054b50. At most
// 8 bytes fit.
std::uint64_t Le(const unsigned char* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = value << 8 | p[i];
  }
  return value;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first: std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

bool ReadFully(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
  while (size > 0) {
    // pread may return less than asked, so the loop goes on from where it stopped. Zero means the
    // file ended early and counts as failure.
    const ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got <= 0) {
      return false;
    }
    buffer += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Closes the descriptor on every path out of Read.
class TDescriptor {
 public:
  explicit TDescriptor(int fd) : FFd(fd) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() {
    if (FFd >= 0) {
      close(FFd);
    }
  }
  int Get() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

bool HasArchiveExtension(std::string_view name) {
  for (const std::string_view extension : {".pak", ".vxm", ".vxc", ".vxu"}) {
    // Keeps the start given to substr from wrapping below zero for short names.
    if (name.size() >= extension.size() &&
        EqualsIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension)) {
      return true;
    }
  }
  return false;
}

bool IsStockName(std::string_view name) {
  for (const std::string_view stock : FloorStockNames) {
    if (EqualsIgnoringAsciiCase(name, stock)) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> ListArchives(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Only entries reported as folders are dropped; links and entries of unknown type pass, and
    // Read later refuses what is not a regular file.
    if (entry->d_type != DT_DIR && HasArchiveExtension(name)) {
      names.emplace_back(name);
    }
  }
  closedir(dir);
  return names;
}

bool TDirectoryReader::Read(const std::string& path) {
  return Read(path, [](std::span<const unsigned char> bytes, std::size_t) { return bytes.size(); });
}

bool TDirectoryReader::Read(const std::string& path, const TOnWindow& onWindow) {
  const TDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (file.Get() < 0 || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  const auto fileSize = static_cast<std::uint64_t>(status.st_size);
  // Most archives have no comment: their end records (and ZIP64 records) lie in the last page.
  // Only when the end record is not there is the longest tail a comment allows read.
  std::size_t tailSize = 0;
  std::uint64_t tailAt = 0;
  unsigned char* tail = nullptr;
  std::size_t end = 0;
  for (const std::size_t limit : {FirstTailSize, EndRecordSize + MaxCommentSize}) {
    // Also ends the first pass for an empty file, as both sizes are then 0.
    if (tailSize == fileSize) {
      return false;  // the whole file was read already
    }
    tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, limit));
    tailAt = fileSize - tailSize;
    tail = FTail.Reserve(tailSize);
    if (tailSize < EndRecordSize || !ReadFully(file.Get(), tailAt, tail, tailSize)) {
      return false;
    }
    // Starts one past the last place a whole record fits, since the loop steps down before it
    // looks: a tail of 8192 bytes is tried from 8170 down to 0. Stopping at 0 does not tell
    // whether the signature was found, hence the test after the loop.
    end = tailSize - EndRecordSize + 1;
    do {
      --end;
    } while (end > 0 && Le(&tail[end], 4) != 0x06054b50);
    if (Le(&tail[end], 4) == 0x06054b50) {
      break;
    }
    if (limit != FirstTailSize) {
      return false;
    }
  }
  std::uint64_t count = Le(&tail[end + 10], 2);
  std::uint64_t size = Le(&tail[end + 12], 4);
  std::uint64_t offset = Le(&tail[end + 16], 4);
  // One field at its maximum is enough to look for ZIP64 records, expected directly before the end
  // record: with `end` at 8170 the locator is at 8150 and the record at 8094. Without a locator
  // the short fields stand, as 65535 can be a real count.
  if ((count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) &&
      end >= Zip64LocatorSize + Zip64EndRecordSize &&
      Le(&tail[end - Zip64LocatorSize], 4) == 0x07064b50) {
    const std::size_t record = end - Zip64LocatorSize - Zip64EndRecordSize;
    if (Le(&tail[record], 4) != 0x06064b50) {
      return false;
    }
    count = Le(&tail[record + 32], 8);
    size = Le(&tail[record + 40], 8);
    offset = Le(&tail[record + 48], 8);
  }
  // Checked in this order so that the subtraction cannot wrap; adding two 64-bit values from the
  // file could.
  if (offset > fileSize || size > fileSize - offset) {
    return false;
  }
  // The check above keeps the directory's end within the file, so a start inside the tail means
  // all of it is there.
  if (offset >= tailAt) {
    onWindow({tail + (offset - tailAt), static_cast<std::size_t>(size)}, count);
    return true;
  }
  // Each window after what the walk left of the one before: a record cut at a window's end.
  unsigned char* const window = FWindow.Reserve(WindowSize + MaxRecordSize);
  std::size_t kept = 0;
  std::uint64_t at = offset;
  for (std::uint64_t left = size; left > 0;) {
    const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(left, WindowSize));
    if (!ReadFully(file.Get(), at, window + kept, part)) {
      return false;
    }
    at += part;
    left -= part;
    const std::size_t held = kept + part;
    // The cap keeps `kept` from wrapping should the callback claim more than it was given.
    const std::size_t used = std::min(onWindow({window, held}, count), held);
    kept = held - used;
    // Must come before the next read: the buffer has room for one window plus MaxRecordSize. If
    // 1048500 of 1048576 bytes are used, 76 move to the front and the next read lands behind them.
    if (kept > MaxRecordSize) {
      return false;  // no record is that long
    }
    std::memmove(window, window + used, kept);
  }
  return true;
}

}  // namespace tarnwick::bench
