// Lists the entries of a ZIP archive from its central directory, and nothing else: no file
// data is ever read, nothing is extracted, the file is only read.
// Opening is all or nothing: the whole directory is read and checked at once, so an archive
// either opens with its complete list of entries or fails before any name is seen.
// ZIP64 end records and extra fields are understood; archives split over several volumes
// are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "platform/UReadOnlyFile.h"

namespace tarnwick {

class TZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One central-directory record; the name is a view into the directory held by the archive.
struct TZipEntry {
  std::string_view FStoredName;  // the stored bytes, not decoded (see DecodeZipEntryName)
  std::uint16_t FFlags = 0;      // general-purpose bit flags
  std::uint16_t FVersionMadeBy = 0;
};

class TZipDirectory {
 public:
  // Opens `path` and reads its central directory. A zero-length file is an archive with no
  // entries. Throws TFileError when the file cannot be opened, TZipError when no end record
  // is found or the directory cannot be read through to it.
  explicit TZipDirectory(std::string_view path);

  std::size_t Count() const { return FCount; }

  // Forward iteration over the records in stored order (folder entries and duplicates kept).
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
    TIterator(const unsigned char* at, std::size_t remaining);
    void Load();

    const unsigned char* FAt = nullptr;  // the current record
    std::size_t FRemaining = 0;          // records from the current one to the end
    TZipEntry FEntry;
  };

  TIterator begin() const;
  TIterator end() const { return TIterator(); }

 private:
  TReadOnlyFile FFile;
  TFileView FDirectory;  // the central directory's bytes, checked record by record at open
  std::size_t FCount = 0;
};

}  // namespace tarnwick
