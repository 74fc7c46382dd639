// Writes ZIP archives for tests, fuzz seeds, benchmarks and the sample installation, with
// every field the reader cares about under the caller's control, including deliberately
// broken ones. Only what a central-directory reader looks at is meaningful; file data is
// stored uncompressed. Not a general ZIP writer: no compression, no encryption, no volumes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::test {

// Hosts for the high byte of version-made-by.
inline constexpr std::uint8_t ZipHostMsDos = 0;
inline constexpr std::uint8_t ZipHostUnix = 3;
inline constexpr std::uint16_t ZipFlagUtf8 = 1u << 11;

struct TZipWriterEntry {
  std::string Name;  // raw bytes, written as they are (a name ending in '/' is a folder)
  std::string Data = {};
  std::uint16_t Flags = 0;
  std::uint8_t Host = ZipHostUnix;
  bool Zip64Extra = false;  // sizes and offset as placeholders, real values in a ZIP64 extra
  std::string Extra = {};   // further raw extra-field bytes in the central record
};

struct TZipWriterOptions {
  bool Zip64EndRecord = false;  // ZIP64 end record and locator before the end record
  // With Zip64EndRecord: placeholders in every count, size and offset of the end record;
  // otherwise placeholders only where a value does not fit. (Without ZIP64 records, values
  // that do not fit are cut to the field's width, as a careless writer does.)
  bool Zip64Placeholders = true;
  // With Zip64EndRecord: added to the ZIP64 end record's counts, size and offset alone, so
  // that they disagree with the end record's own values.
  std::int64_t Zip64OnlyShift = 0;
  std::string Prepended = {};  // bytes before the archive (offsets not adjusted, like a stub)
  std::string Comment = {};    // archive comment after the end record
  // Deliberate faults.
  std::size_t TruncateDirectoryBy = 0;    // cut this many bytes off the end of the directory
                                          // (the end record still states the full size)
  bool BadRecordSignature = false;        // the last central record's signature is wrong
  std::int32_t CountAdjustment = 0;       // added to the end record's entry counts
  std::int32_t DiskCountAdjustment = 0;   // added to the count of entries on this disk only
  std::int64_t DirectoryOffsetShift = 0;  // added to the stated directory offset
  std::int64_t DirectorySizeShift = 0;    // added to the stated directory size
  std::uint16_t DiskNumber = 0;           // "this disk" in the end records (non-zero: spanned)
};

// The whole archive's bytes.
std::string MakeZip(const std::vector<TZipWriterEntry>& entries,
                    const TZipWriterOptions& options = {});
// Convenience: one entry per name, default fields, no data.
std::string MakeZip(std::initializer_list<std::string_view> names);

// Writes `bytes` to `path` (creating or replacing it); throws std::runtime_error on failure.
void WriteBytes(const std::string& path, std::string_view bytes);

}  // namespace tarnwick::test
