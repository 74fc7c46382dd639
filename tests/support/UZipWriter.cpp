/*
 * Builds a ZIP archive in memory in one forward pass: local headers with their data, the central
 * directory, the optional ZIP64 end record and locator, then the end record. The exact size is
 * worked out first and the buffer never grows, so the size formula and the fields written must
 * change together. Offsets and checksums noted in the first loop feed the directory loop.
 * Deliberate faults alter the directory or the values stated about it, while the local headers
 * stay as computed.
 */
#include "support/UZipWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tarnwick::test {

namespace {

constexpr std::uint16_t Placeholder16 = 0xFFFF;
constexpr std::uint32_t Placeholder32 = 0xFFFFFFFF;
constexpr std::uint16_t Zip64ExtraId = 0x0001;

// Entry i is what eight shift steps, lowest bit first, make of i. For 128, seven steps shift it
// down to 1 and the eighth gives 0 ^ 0xEDB88320, so that constant is entry 128.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    }
    table[i] = value;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();

// The register starts as all ones and is inverted at the end, so empty data gives 0.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc = CrcTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

// Little-endian fields written one after another into a buffer sized in advance (a few
// hundred thousand entries must take well under a second, also in a Debug build).
class TOut {
 public:
  explicit TOut(std::size_t size) : FText(size, '\0') {}

  std::size_t Size() const { return FAt; }
  // Drops the last `count` bytes written.
  void Unwrite(std::size_t count) { FAt -= std::min(count, FAt); }
  // The bytes written; the writer is spent.
  std::string Take() {
    // Cuts off the part of the buffer left unused, such as the bytes a truncated directory gave
    // back.
    FText.resize(FAt);
    return std::move(FText);
  }

  void U16(std::uint64_t value) { Put(value, 2); }
  void U32(std::uint64_t value) { Put(value, 4); }
  void U64(std::uint64_t value) { Put(value, 8); }
  void Bytes(std::string_view bytes) {
    std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
  }

 private:
  // Claims the next `count` bytes and returns where they start. FAt never exceeds the buffer's
  // size, so the subtraction cannot wrap, and a total that was counted too small throws instead of
  // writing past the end.
  char* Reserve(std::size_t count) {
    if (count > FText.size() - FAt) {
      throw std::logic_error("ZIP writer: archive size miscounted");
    }
    FAt += count;
    return FText.data() + FAt - count;
  }
  // Writes the lowest byte first and drops bits above the width: 0x12345 as two bytes becomes 45
  // 23.
  void Put(std::uint64_t value, std::size_t width) {
    char* at = Reserve(width);
    for (std::size_t i = 0; i < width; ++i) {
      at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  }

  std::string FText;
  std::size_t FAt = 0;
};

// A negative shift turns into a large unsigned number, and the sum wraps back: 5 shifted by -1 is
// 4, and 0 shifted by -1 is the largest 64-bit value.
std::uint64_t Shifted(std::uint64_t value, std::int64_t shift) {
  return value + static_cast<std::uint64_t>(shift);  // wraps as the field would
}

}  // namespace

std::string MakeZip(const std::vector<TZipWriterEntry>& entries, const TZipWriterOptions& options) {
  // The ZIP64 end record takes 56 bytes, its locator 20 and the plain end record 22.
  std::size_t size = options.Prepended.size() + (options.Zip64EndRecord ? 56 + 20 : 0) + 22 +
                     options.Comment.size();
  for (const TZipWriterEntry& entry : entries) {
    // An extra field is a 4-byte header plus 8 bytes a value: two sizes in the local header make
    // 20, two sizes and the offset in the central record make 28.
    const std::size_t zip64Extras = entry.Zip64Extra ? 20 + 28 : 0;
    // 30 and 46 are the fixed parts of the local header and the central record; the name is
    // written in both, `Extra` only in the central one.
    size += 30 + 46 + 2 * entry.Name.size() + zip64Extras + entry.Data.size() + entry.Extra.size();
  }
  TOut out(size);
  out.Bytes(options.Prepended);
  const std::size_t base = out.Size();  // archive offsets count from here: the stub is not seen

  std::vector<std::uint64_t> localOffsets;
  localOffsets.reserve(entries.size());
  std::vector<std::uint32_t> crcs;
  crcs.reserve(entries.size());
  for (const TZipWriterEntry& entry : entries) {
    localOffsets.push_back(out.Size() - base);
    crcs.push_back(Crc32(entry.Data));
    out.U32(0x04034b50);
    out.U16(entry.Zip64Extra ? 45 : 20);
    out.U16(entry.Flags);
    out.U16(0);     // stored
    out.U16(0);     // time
    out.U16(0x21);  // 1980-01-01
    out.U32(crcs.back());
    if (entry.Zip64Extra) {
      out.U32(Placeholder32);
      out.U32(Placeholder32);
    } else {
      out.U32(entry.Data.size());
      out.U32(entry.Data.size());
    }
    out.U16(entry.Name.size());
    out.U16(entry.Zip64Extra ? 20 : 0);
    out.Bytes(entry.Name);
    if (entry.Zip64Extra) {
      out.U16(Zip64ExtraId);
      out.U16(16);
      out.U64(entry.Data.size());
      out.U64(entry.Data.size());
    }
    out.Bytes(entry.Data);
  }

  const std::size_t directoryStart = out.Size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TZipWriterEntry& entry = entries[i];
    // The empty test must come first, since back() on an empty string is undefined.
    const bool folder = !entry.Name.empty() && entry.Name.back() == '/';
    const bool last = i + 1 == entries.size();
    out.U32(options.BadRecordSignature && last ? 0x03014b50 : 0x02014b50);
    out.U16((std::uint16_t{entry.Host} << 8) | (entry.Zip64Extra ? 45 : 20));
    out.U16(entry.Zip64Extra ? 45 : 20);
    out.U16(entry.Flags);
    out.U16(0);
    out.U16(0);
    out.U16(0x21);
    out.U32(crcs[i]);
    if (entry.Zip64Extra) {
      out.U32(Placeholder32);
      out.U32(Placeholder32);
    } else {
      out.U32(entry.Data.size());
      out.U32(entry.Data.size());
    }
    out.U16(entry.Name.size());
    out.U16((entry.Zip64Extra ? 28 : 0) + entry.Extra.size());
    out.U16(0);  // comment
    out.U16(0);  // disk
    out.U16(0);  // internal attributes
    // External attributes: the MS-DOS folder bit, and Unix modes from a Unix host.
    const std::uint32_t unixMode = folder ? 040755u : 0100644u;
    // The Unix mode fills the upper 16 bits: a Unix folder gives 0x41ED0010, a Unix file
    // 0x81A40000.
    out.U32((entry.Host == ZipHostUnix ? unixMode << 16 : 0) | (folder ? 0x10 : 0));
    out.U32(entry.Zip64Extra ? Placeholder32 : localOffsets[i]);
    out.Bytes(entry.Name);
    if (entry.Zip64Extra) {
      out.U16(Zip64ExtraId);
      // 24 bytes hold the three values replaced by placeholders above, in the order the format
      // sets: both sizes, then the offset.
      out.U16(24);
      out.U64(entry.Data.size());
      out.U64(entry.Data.size());
      out.U64(localOffsets[i]);
    }
    out.Bytes(entry.Extra);
  }
  // Measured before the cut, so the end record can go on stating the full size. The limit on the
  // next line keeps a large cut from reaching into the file data.
  const std::size_t directorySize = out.Size() - directoryStart;
  out.Unwrite(std::min(options.TruncateDirectoryBy, directorySize));

  const std::uint64_t count = Shifted(entries.size(), options.CountAdjustment);
  // Starts from the adjusted count, so both adjustments add up: 3 entries with +1 and -1 state 4
  // in total and 3 on this disk.
  const std::uint64_t diskCount = Shifted(count, options.DiskCountAdjustment);
  const std::uint64_t statedSize = Shifted(directorySize, options.DirectorySizeShift);
  const std::uint64_t statedOffset = Shifted(directoryStart - base, options.DirectoryOffsetShift);

  const bool zip64 = options.Zip64EndRecord;
  if (zip64) {
    // Noted before the record is written, because the locator below must point at its start.
    const std::uint64_t zip64At = out.Size() - base;
    out.U32(0x06064b50);
    // The 56-byte record less the 4-byte signature and this 8-byte field.
    out.U64(44);  // what follows this field
    out.U16((std::uint16_t{ZipHostUnix} << 8) | 45);
    out.U16(45);
    out.U32(options.DiskNumber);
    out.U32(0);
    out.U64(Shifted(diskCount, options.Zip64OnlyShift));
    out.U64(Shifted(count, options.Zip64OnlyShift));
    out.U64(Shifted(statedSize, options.Zip64OnlyShift));
    out.U64(Shifted(statedOffset, options.Zip64OnlyShift));

    out.U32(0x07064b50);
    out.U32(0);
    out.U64(zip64At);
    out.U32(1);
  }
  // A field takes the placeholder under ZIP64 when asked to or when the value does not fit;
  // without ZIP64 the value is cut to the field's width.
  const auto field = [&](std::uint64_t value, std::uint32_t placeholder) -> std::uint64_t {
    // A value equal to the placeholder needs it too, as a reader could not tell them apart: 65535
    // entries already count as not fitting.
    if (zip64 && (options.Zip64Placeholders || value >= placeholder)) {
      return placeholder;
    }
    // The placeholder has all bits of its field set, so it doubles as the mask: 65536 entries are
    // stated as 0.
    return value & placeholder;
  };
  out.U32(0x06054b50);
  out.U16(options.DiskNumber);
  out.U16(0);
  out.U16(field(diskCount, Placeholder16));
  out.U16(field(count, Placeholder16));
  out.U32(field(statedSize, Placeholder32));
  out.U32(field(statedOffset, Placeholder32));
  out.U16(options.Comment.size());
  out.Bytes(options.Comment);
  return out.Take();
}

std::string MakeZip(std::initializer_list<std::string_view> names) {
  std::vector<TZipWriterEntry> entries;
  entries.reserve(names.size());
  for (const std::string_view name : names) {
    entries.push_back({.Name = std::string(name)});
  }
  return MakeZip(entries);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close(), which flushes, so a failed opening, write or flush all end up here.
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace tarnwick::test
