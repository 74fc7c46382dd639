// Walks a PE file's headers and resource tree with positioned reads: the DOS header, the PE
// headers, the section table, the three directory levels that lead to the version resource,
// and the root of that resource. Every offset and size the file states is checked against the
// file before it is used, and the walk has a fixed depth, so a hostile file cannot make it
// read outside the file, allocate without bound or loop.
#include "platform/UFileVersion.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/UByteCursor.h"
#include "platform/UReadOnlyFile.h"

namespace tarnwick {

namespace {

constexpr std::uint32_t PeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t Pe32Magic = 0x10b;
constexpr std::uint16_t Pe32PlusMagic = 0x20b;
constexpr std::uint32_t ResourceDirectoryIndex = 2;
// Where the resource directory's entry ends in the larger (PE32+) optional header.
constexpr std::uint16_t Pe32PlusEnd = 108 + 4 + 8 * (ResourceDirectoryIndex + 1);
constexpr std::uint32_t VersionResourceType = 16;  // RT_VERSION
constexpr std::uint32_t VersionResourceId = 1;     // VS_VERSION_INFO
constexpr std::uint16_t FixedFileInfoSize = 52;    // sizeof(VS_FIXEDFILEINFO)
constexpr std::uint32_t HighBit = 0x8000'0000;
// Directory entries are read in batches of this many, so a directory that claims tens of
// thousands of entries costs a bounded buffer.
constexpr std::size_t EntryBatch = 512;

// Any structure in the file that does not hold. Thrown and caught inside this unit only.
struct TMalformedFile {};

void Require(bool condition) {
  if (!condition) {
    throw TMalformedFile{};
  }
}

// Reads `size` bytes at `offset`, after checking that they lie within the file, so a stated
// size past the end never turns into an allocation.
std::vector<unsigned char> ReadBytes(const TFileReader& file, std::uint64_t offset,
                                     std::uint64_t size) {
  Require(offset <= file.Size() && size <= file.Size() - offset);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  file.ReadAt(offset, bytes);
  return bytes;
}

struct TSection {
  std::uint32_t FVirtualAddress = 0;
  std::uint32_t FVirtualSize = 0;
  std::uint32_t FRawSize = 0;
  std::uint32_t FRawOffset = 0;
};

// The parts of a PE image this unit needs: where its resources are and how relative virtual
// addresses map to file offsets.
class TPeImage {
 public:
  explicit TPeImage(const TFileReader& file) : FFile(file) { ReadHeaders(); }

  // The RVA of the resource directory; 0 when the image has none.
  std::uint32_t ResourceRva() const { return FResourceRva; }

  // The file offset of `size` bytes at `rva`; fails unless all of them lie in one section's
  // data and that data lies within the file.
  std::uint64_t FileOffset(std::uint64_t rva, std::uint64_t size) const {
    for (const TSection& section : FSections) {
      // The section covers its virtual size in memory, but only its raw data is in the file
      // (the rest is zero-filled when loaded): data must lie in the raw part.
      const std::uint64_t extent =
          section.FVirtualSize != 0 ? section.FVirtualSize : section.FRawSize;
      if (rva < section.FVirtualAddress || rva - section.FVirtualAddress >= extent) {
        continue;
      }
      const std::uint64_t delta = rva - section.FVirtualAddress;
      Require(size <= section.FRawSize && delta <= section.FRawSize - size);
      Require(std::uint64_t{section.FRawOffset} + section.FRawSize <= FFile.Size());
      return section.FRawOffset + delta;
    }
    throw TMalformedFile{};
  }

  std::vector<unsigned char> ReadRva(std::uint64_t rva, std::uint64_t size) const {
    return ReadBytes(FFile, FileOffset(rva, size), size);
  }

 private:
  void ReadHeaders() {
    const auto dosHeader = ReadBytes(FFile, 0, 64);
    TByteCursor dos(dosHeader);
    Require(dos.Text(2) == "MZ");
    dos.Seek(0x3c);
    const std::uint64_t peOffset = dos.U32();

    // Signature and file header.
    const auto peHeader = ReadBytes(FFile, peOffset, 24);
    TByteCursor pe(peHeader);
    Require(pe.U32() == PeSignature);
    pe.Skip(2);  // machine: any, the resources are laid out alike
    const std::uint16_t sectionCount = pe.U16();
    pe.Skip(12);  // time stamp, symbol table
    const std::uint16_t optionalSize = pe.U16();
    Require(pe.Ok());

    // The optional header up to the resource directory's entry, and no further.
    const std::uint64_t optionalOffset = peOffset + 24;
    const auto optional = ReadBytes(FFile, optionalOffset, std::min(optionalSize, Pe32PlusEnd));
    TByteCursor header(optional);
    const std::uint16_t magic = header.U16();
    Require(header.Ok() && (magic == Pe32Magic || magic == Pe32PlusMagic));
    const std::size_t countAt = magic == Pe32Magic ? 92 : 108;
    const std::size_t resourceEntryEnd = countAt + 4 + 8 * (ResourceDirectoryIndex + 1);
    // A header too short to list the resource directory means the image has none.
    if (optionalSize >= resourceEntryEnd) {
      header.Seek(countAt);
      const std::uint32_t directoryCount = header.U32();
      header.Skip(8 * ResourceDirectoryIndex);
      const std::uint32_t resourceRva = header.U32();
      Require(header.Ok());
      if (directoryCount > ResourceDirectoryIndex) {
        FResourceRva = resourceRva;
      }
    }

    const auto table = ReadBytes(FFile, optionalOffset + optionalSize, 40ull * sectionCount);
    TByteCursor cursor(table);
    FSections.resize(sectionCount);
    for (TSection& section : FSections) {
      cursor.Skip(8);  // name
      section.FVirtualSize = cursor.U32();
      section.FVirtualAddress = cursor.U32();
      section.FRawSize = cursor.U32();
      section.FRawOffset = cursor.U32();
      cursor.Skip(16);  // relocations, line numbers, characteristics
    }
    Require(cursor.Ok());
  }

  const TFileReader& FFile;
  std::uint32_t FResourceRva = 0;
  std::vector<TSection> FSections;
};

struct TResourceEntry {
  std::uint32_t FName = 0;    // an ID, or (high bit set) the offset of a name string
  std::uint32_t FTarget = 0;  // (high bit set) a subdirectory's offset, else a data entry's

  bool IsDirectory() const { return (FTarget & HighBit) != 0; }
  std::uint32_t Offset() const { return FTarget & ~HighBit; }
};

// One directory of the resource tree: `offset` from the resource root. Gives the entry whose
// ID is `wantedId`; without one, the first entry when `firstOtherwise`, else nothing.
// Named entries never match an ID.
std::optional<TResourceEntry> FindEntry(const TPeImage& image, std::uint32_t offset,
                                        std::optional<std::uint32_t> wantedId,
                                        bool firstOtherwise) {
  const std::uint64_t directoryRva = std::uint64_t{image.ResourceRva()} + offset;
  const auto header = image.ReadRva(directoryRva, 16);
  TByteCursor cursor(header, 12);               // characteristics, time stamp, version
  const std::size_t namedCount = cursor.U16();  // named entries come first, then IDs
  const std::size_t count = namedCount + cursor.U16();
  Require(cursor.Ok());

  std::optional<TResourceEntry> first;
  for (std::size_t done = 0; done < count;) {
    const std::size_t batch = std::min(EntryBatch, count - done);
    const auto entries = image.ReadRva(directoryRva + 16 + 8 * done, 8 * batch);
    TByteCursor reader(entries);
    for (std::size_t i = 0; i < batch; ++i) {
      TResourceEntry entry;
      entry.FName = reader.U32();
      entry.FTarget = reader.U32();
      if (!first) {
        first = entry;
      }
      if (wantedId && entry.FName == *wantedId) {
        return entry;
      }
    }
    Require(reader.Ok());
    done += batch;
  }
  if (firstOtherwise) {
    return first;
  }
  return std::nullopt;
}

// The version from a VS_VERSIONINFO root block: its value must be exactly the fixed version
// structure, which follows the key (a NUL-terminated UTF-16 string) at the next 32-bit
// boundary. Neither the key nor the structure's signature is looked at.
std::optional<std::array<std::uint16_t, 4>> ParseVersionInfo(std::span<const unsigned char> block) {
  TByteCursor cursor(block);
  cursor.Skip(2);  // wLength, already checked by the caller
  const std::uint16_t valueLength = cursor.U16();
  cursor.Skip(2);  // wType
  if (valueLength != FixedFileInfoSize) {
    return std::nullopt;
  }
  // The key; a key that runs off the block leaves the cursor failed.
  for (std::uint16_t unit = 1; unit != 0 && cursor.Ok();) {
    unit = cursor.U16();
  }
  cursor.Seek((cursor.Position() + 3) & ~std::size_t{3});
  const auto value = cursor.Bytes(FixedFileInfoSize);
  Require(cursor.Ok());

  TByteCursor fixed(value, 8);  // dwSignature, dwStrucVersion
  const std::uint32_t mostSignificant = fixed.U32();
  const std::uint32_t leastSignificant = fixed.U32();
  Require(fixed.Ok());
  return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(mostSignificant >> 16),
                                      static_cast<std::uint16_t>(mostSignificant & 0xffff),
                                      static_cast<std::uint16_t>(leastSignificant >> 16),
                                      static_cast<std::uint16_t>(leastSignificant & 0xffff)};
}

std::optional<std::array<std::uint16_t, 4>> ReadVersion(const TFileReader& file) {
  const TPeImage image(file);
  if (image.ResourceRva() == 0) {
    return std::nullopt;
  }

  // Type, then name, then language: a fixed depth. A directory met twice on the way is a
  // loop, which no real resource tree has.
  std::vector<std::uint32_t> visited{0};
  auto enter = [&visited](const std::optional<TResourceEntry>& entry) {
    Require(entry && entry->IsDirectory());
    Require(std::find(visited.begin(), visited.end(), entry->Offset()) == visited.end());
    visited.push_back(entry->Offset());
    return entry->Offset();
  };
  const auto type = FindEntry(image, 0, VersionResourceType, false);
  if (!type) {
    return std::nullopt;
  }
  const std::uint32_t names = enter(type);
  const std::uint32_t languages = enter(FindEntry(image, names, VersionResourceId, true));
  const auto language = FindEntry(image, languages, std::nullopt, true);
  Require(language && !language->IsDirectory());

  // The data entry: the resource's RVA (not relative to the tree) and size.
  const auto dataEntry = image.ReadRva(std::uint64_t{image.ResourceRva()} + language->Offset(), 16);
  TByteCursor data(dataEntry);
  const std::uint32_t dataRva = data.U32();
  const std::uint32_t dataSize = data.U32();
  Require(data.Ok());
  image.FileOffset(dataRva, dataSize);  // the whole resource must be in the file

  // Only the root block is read: its stated length, which must fit in the resource.
  const auto head = image.ReadRva(dataRva, 6);
  const std::uint16_t blockLength = TByteCursor(head).U16();
  Require(blockLength >= 6 && blockLength <= dataSize);
  return ParseVersionInfo(image.ReadRva(dataRva, blockLength));
}

}  // namespace

std::optional<std::array<std::uint16_t, 4>> ReadFileVersion(std::string_view path) noexcept {
  try {
    return ReadVersion(TReadOnlyFile(path));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::array<std::uint16_t, 4>> ReadFileVersion(const TFileReader& file) noexcept {
  try {
    return ReadVersion(file);
  } catch (...) {
    // A missing or unreadable file, a malformed structure, exhausted memory: all mean the
    // version is unknown.
    return std::nullopt;
  }
}

}  // namespace tarnwick
