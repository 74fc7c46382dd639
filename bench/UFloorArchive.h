// What the benchmark's floors share: the least work any check of an installation must do,
// written plainly over POSIX without the engine. Each floor's main sets up its heap as the
// check's does (KeepFreedMemoryForReuse), so that memory costs both the same. Lists the four
// scanned folders and reads one archive's end record and central directory with as few
// system calls as the format allows, in the check's windows: a tail of the check's first
// read's size, then the directory 1 MiB at a time into one buffer reused for every window
// and archive, so that the floors touch no more memory than the check does. Not a ZIP reader:
// it trusts the archive enough for the generated installation and only refuses what it cannot
// read; it never decodes names or checks records.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::bench {

// The six stock archives in the data folder, in the order they are read.
inline constexpr std::string_view FloorStockNames[] = {
    "a2p1-data.pak", "a2p1-texts.pak", "data.pak", "sound.pak", "soundsfx.pak", "texts.pak"};
// The folders scanned, in order.
inline constexpr std::string_view FloorScannedFolders[] = {"data", "UserMODs", "Maps",
                                                           "UserCampaigns"};

// True when `name` ends with one of the game's archive extensions, in any letter case.
bool HasArchiveExtension(std::string_view name);
// True when `name` is one of FloorStockNames, in any letter case.
bool IsStockName(std::string_view name);

// The names directly inside `folder` that are archives by their extension, in the order the
// system lists them; empty when the folder cannot be read.
std::vector<std::string> ListArchives(const std::string& folder);

// Reads archives' central directories in windows into one buffer reused from archive to
// archive.
class TDirectoryReader {
 public:
  // As the check reads: its first read of an archive's end, and its windows.
  static constexpr std::size_t TailSize = 8 * 1024;
  static constexpr std::size_t WindowSize = std::size_t{1} << 20;

  // Is given the directory's bytes not yet consumed, from the start of a record on, and its
  // records left; returns how many bytes it consumed (whole records). What it leaves is
  // given again at the start of the next window, with the bytes read after it.
  using TOnWindow =
      std::function<std::size_t(std::span<const unsigned char> bytes, std::size_t count)>;

  // Reads the central directory of the archive at `path`: one positioned read of the file's
  // tail and, when the directory does not lie within it, one read a window, each handed to
  // `onWindow`. False when the file cannot be opened or read, or holds no end record whose
  // directory fits in the file.
  bool Read(const std::string& path, const TOnWindow& onWindow);
  // The same, the bytes read and left alone.
  bool Read(const std::string& path);

 private:
  // Grown when too small, never cleared or shrunk (a vector would zero the bytes it adds).
  class TBuffer {
   public:
    unsigned char* Reserve(std::size_t size) {
      if (size > FCapacity) {
        FBytes.reset(new unsigned char[size]);
        FCapacity = size;
      }
      return FBytes.get();
    }

   private:
    std::unique_ptr<unsigned char[]> FBytes;
    std::size_t FCapacity = 0;
  };

  TBuffer FTail;
  TBuffer FWindow;
};

// Calls `onName` with the stored name of every whole record at the start of `bytes` (at most
// `count` records); returns the bytes they take.
template <typename TOnName>
std::size_t WalkRecords(std::span<const unsigned char> bytes, std::size_t count, TOnName&& onName) {
  const auto u16 = [](const unsigned char* p) {
    return std::size_t{p[0]} | std::size_t{p[1]} << 8;
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at + 46 <= bytes.size(); ++i) {
    const unsigned char* record = bytes.data() + at;
    const std::size_t nameSize = u16(record + 28);
    const std::size_t next = at + 46 + nameSize + u16(record + 30) + u16(record + 32);
    if (next > bytes.size()) {
      break;
    }
    onName(std::string_view(reinterpret_cast<const char*>(record + 46), nameSize));
    at = next;
  }
  return at;
}

// A TOnWindow that calls `onName` with the stored name of every record.
template <typename TOnName>
TDirectoryReader::TOnWindow NameWalker(TOnName& onName) {
  return [&onName](std::span<const unsigned char> bytes, std::size_t count) {
    return WalkRecords(bytes, count, onName);
  };
}

}  // namespace tarnwick::bench
