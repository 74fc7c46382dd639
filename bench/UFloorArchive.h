// What the benchmark's floors share: the least work any check of an installation must do,
// written plainly over POSIX without the engine. Each floor's main sets up its heap as the
// check's does (KeepFreedMemoryForReuse), so that memory costs both the same. Lists the four
// scanned folders and reads one archive's end record and central directory with as few
// system calls as the format allows. Not a ZIP reader: it trusts the archive enough for the
// generated installation and only refuses what it cannot read; it never decodes names or
// checks records.
#pragma once

#include <cstddef>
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

// Reads archives' central directories into one buffer reused from archive to archive.
class TDirectoryReader {
 public:
  // Reads need room in one of two buffers: grown when too small, never cleared or shrunk
  // (a vector would zero the bytes it adds each time it grows back).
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

  // The central directory of the archive at `path` and its record count, read by one
  // positioned read of the file's tail and, when the directory does not lie within it, one
  // more. False (and nothing read) when the file cannot be opened or holds no end record
  // whose directory fits in the file.
  bool Read(const std::string& path);

  std::span<const unsigned char> Directory() const { return FDirectory; }
  std::size_t Count() const { return FCount; }

 private:
  TBuffer FTail;
  TBuffer FBuffer;
  std::span<const unsigned char> FDirectory;
  std::size_t FCount = 0;
};

// Calls `onName` with the stored name of every record of `directory` (at most `count`
// records; stops early at a record that does not fit).
template <typename TOnName>
void WalkRecords(std::span<const unsigned char> directory, std::size_t count, TOnName&& onName) {
  const auto u16 = [](const unsigned char* p) {
    return std::size_t{p[0]} | std::size_t{p[1]} << 8;
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at + 46 <= directory.size(); ++i) {
    const unsigned char* record = directory.data() + at;
    const std::size_t nameSize = u16(record + 28);
    const std::size_t next = at + 46 + nameSize + u16(record + 30) + u16(record + 32);
    if (next > directory.size()) {
      return;
    }
    onName(std::string_view(reinterpret_cast<const char*>(record + 46), nameSize));
    at = next;
  }
}

}  // namespace tarnwick::bench
