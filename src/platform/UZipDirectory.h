// Lists the entries of a ZIP archive from its central directory, and nothing else: no file
// data is ever read, nothing is extracted or decoded, the file is only read.
// Opening is all or nothing: the whole directory is read and checked at once, so an archive
// either opens with its complete list of entries or fails before any name is seen.
// ZIP64 end records are understood; the records' extra fields (ZIP64 ones included) are
// skipped, as only names are read. Archives split over several volumes are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/UReadOnlyFile.h"

namespace tarnwick {

enum class TZipFault {
  NoEndRecord,  // no end-of-central-directory record: not a ZIP archive, or cut short
  Corrupt,      // an end record was found, but the directory it describes cannot be read
  Spanned,      // the archive is split over several volumes
  EntryCount,   // one volume, but the end record's count of entries on it and in all differ
};

class TZipError : public std::runtime_error {
 public:
  TZipError(TZipFault fault, const std::string& message)
      : std::runtime_error(message), FFault(fault) {}
  TZipFault Fault() const { return FFault; }

 private:
  TZipFault FFault;
};

// One central-directory record; the name is a view into the directory held by the archive.
struct TZipEntry {
  std::string_view FStoredName;  // the stored bytes, not decoded (see DecodeZipEntryName)
  std::uint16_t FFlags = 0;      // general-purpose bit flags
  std::uint16_t FVersionMadeBy = 0;
};

// An entry name as stored in a ZIP central directory, turned into UTF-8: bit 11 of the
// general-purpose flags means UTF-8; else an MS-DOS host (high byte of version-made-by 0)
// means code page 866; else the bytes are UTF-8 when valid and Windows-1251 when not.
// Returns a view of `stored` when no conversion is needed, else a view of `scratch`.
// Under the flag the bytes are taken as stored even when they are not valid UTF-8.
std::string_view DecodeZipEntryName(std::string_view stored, std::uint16_t flags,
                                    std::uint16_t versionMadeBy, std::string& scratch);

// The last bytes of an archive, read before it is opened (by a read-ahead that asked for them
// from the system's cache). The reader takes them as its first read of the file's end when they
// do end where the file ends, whatever their length, and reads for itself what they lack.
struct TZipTail {
  std::uint64_t FStart = 0;  // where they begin in the file
  TFileBytes FBytes;
};

class TZipDirectory {
 public:
  // Opens `path` and reads and checks its whole central directory. A zero-length file is an
  // archive with no entries. Throws TFileError when the file cannot be opened or read,
  // TZipError when it holds no end record, its directory is not where the end record says
  // (nor where it implies) or is malformed, or the archive spans several volumes.
  explicit TZipDirectory(std::string_view path);
  // The same for a file already open. The file is read only while the directory is opened.
  explicit TZipDirectory(const TFileReader& file);
  // The same, starting from `tail` in place of a first read of the file's end when it ends
  // where the file ends (else it is set aside and the file read as usual).
  TZipDirectory(const TFileReader& file, TZipTail tail);

  // The file's end as the reader reads it first, when the system has it in its cache (read
  // without waiting for the device); nullopt when it has not, or cannot tell. Handed back to
  // the constructor above, it spares that read.
  static std::optional<TZipTail> ReadTailIfCached(const TFileReader& file);

  // The number of records in the directory.
  std::size_t Count() const { return FCount; }

  // Forward iteration over the records in stored order (folder entries and duplicates kept).
  // Allocates nothing; the records were checked when the archive was opened.
  class TIterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TZipEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const TZipEntry*;
    using reference = const TZipEntry&;

    TIterator() = default;
    reference operator*() const { return FEntry; }
    pointer operator->() const { return &FEntry; }
    TIterator& operator++();
    TIterator operator++(int) {
      TIterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const TIterator& other) const { return FRemaining == other.FRemaining; }

   private:
    friend class TZipDirectory;
    TIterator(std::span<const unsigned char> rest, std::size_t remaining);
    void Load();

    std::span<const unsigned char> FRest;  // the directory from the current record on
    std::size_t FRemaining = 0;            // records from the current one to the end
    std::size_t FRecordSize = 0;           // bytes of the current record
    TZipEntry FEntry;
  };

  TIterator begin() const { return TIterator(FDirectory, FCount); }
  TIterator end() const { return TIterator(); }

 private:
  // Holds the directory's bytes: read for it alone, or the file's tail when the directory
  // lies within it. The file itself is no longer needed once the directory is read.
  TFileBytes FHeld;
  std::span<const unsigned char> FDirectory;  // the central directory, within FHeld
  std::size_t FCount = 0;
};

}  // namespace tarnwick
