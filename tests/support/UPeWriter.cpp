/*
 * Builds the bytes of a small Windows executable in memory, the resource section first and the
 * headers around it afterwards, because the headers state its size. BuildTree turns the options
 * into a tree of nodes whose leaves hold the blocks made by VersionInfo, and SerializeTree lays
 * that tree out as section bytes. MakePe then derives offsets and sizes, appends headers and
 * sections in file order through TBytes, and shortens the result last when a cut is asked for.
 * Shifts and wrong links change just the fields written, while the layout is computed without
 * them.
 */
#include "support/UPeWriter.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::test {

namespace {

constexpr std::uint32_t PeOffset = 0x80;
constexpr std::uint32_t FileAlignment = 0x200;
constexpr std::uint32_t SectionAlignment = 0x1000;
constexpr std::uint32_t CodeRva = 0x1000;
constexpr std::uint32_t ResourceRva = 0x2000;
constexpr std::uint32_t SubdirectoryBit = 0x8000'0000;
// Stays below SubdirectoryBit, so combining the two leaves the entry's kind readable.
constexpr std::uint32_t FarOffset = 0x7fff'0000;  // past the end of any file written here

// Rounds up to a multiple: with 0x200, 0x201 becomes 0x400, while 0 and 0x200 stay as they are.
// The sum must fit in 32 bits.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Little-endian bytes, appended or patched in place.
class TBytes {
 public:
  void U8(std::uint8_t value) { FBytes.push_back(static_cast<char>(value)); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  void U64(std::uint64_t value) {
    U32(static_cast<std::uint32_t>(value));
    U32(static_cast<std::uint32_t>(value >> 32));
  }
  void Text(std::string_view text) { FBytes += text; }
  // ASCII text as UTF-16, optionally with its terminating NUL.
  void Utf16(std::string_view text, bool terminated) {
    // The cast keeps a char with its top bit set from being sign-extended into the upper byte.
    for (const char c : text) {
      U16(static_cast<unsigned char>(c));
    }
    if (terminated) {
      U16(0);
    }
  }
  // Grows with zeros and never shrinks, so a target already passed leaves the bytes as they are.
  void PadTo(std::size_t size) { FBytes.resize(std::max(FBytes.size(), size), '\0'); }
  void Align(std::size_t alignment) {
    PadTo((FBytes.size() + alignment - 1) / alignment * alignment);
  }
  // Overwrites two bytes that must already exist; nothing is appended.
  void PatchU16(std::size_t at, std::uint16_t value) {
    FBytes[at] = static_cast<char>(value);
    FBytes[at + 1] = static_cast<char>(value >> 8);
  }

  std::size_t Size() const { return FBytes.size(); }
  // Gives access to the buffer itself, so that a finished one can be moved out.
  std::string& Str() { return FBytes; }

 private:
  std::string FBytes;
};

// A block of a version resource: header, key at a 32-bit boundary, value, children.
std::string VersionBlock(std::string_view key, std::uint16_t type, std::uint16_t valueLength,
                         std::string_view value, std::string_view children) {
  // The length is known only once the children are in, hence the patch at the end. Alignment is
  // relative to the block's own start; it also holds in the finished file because children begin
  // at a multiple of 4 and SerializeTree aligns each leaf's data to 4. For "Translation" the
  // header and key take 6 + 24 = 30 bytes, padded to 32, and the 4-byte value brings the block to
  // 36.
  TBytes block;
  block.U16(0);  // wLength, patched below
  block.U16(valueLength);
  block.U16(type);
  block.Utf16(key, true);
  block.Align(4);
  block.Text(value);
  block.Align(4);
  block.Text(children);
  block.PatchU16(0, static_cast<std::uint16_t>(block.Size()));
  return block.Str();
}

std::string VersionInfo(const TPeVersionBlock& version) {
  TBytes fixed;
  fixed.U32(0xfeef04bd);  // signature
  fixed.U32(0x00010000);  // structure version
  fixed.U32(static_cast<std::uint32_t>(version.FileVersion[0]) << 16 | version.FileVersion[1]);
  fixed.U32(static_cast<std::uint32_t>(version.FileVersion[2]) << 16 | version.FileVersion[3]);
  fixed.U32(static_cast<std::uint32_t>(version.ProductVersion[0]) << 16 |
            version.ProductVersion[1]);
  fixed.U32(static_cast<std::uint32_t>(version.ProductVersion[2]) << 16 |
            version.ProductVersion[3]);
  fixed.U32(0x3f);     // file flags mask
  fixed.U32(0);        // file flags
  fixed.U32(0x40004);  // NT, Windows
  fixed.U32(1);        // an application
  fixed.U32(0);        // subtype
  fixed.U32(0);        // date
  fixed.U32(0);

  TBytes translation;
  translation.U16(version.Language);
  translation.U16(1200);  // UTF-16
  const std::string var = VersionBlock("Translation", 0, 4, translation.Str(), {});
  const std::string varFileInfo = VersionBlock("VarFileInfo", 1, 0, {}, var);

  std::string root = VersionBlock(version.Key, 0, version.ValueLength, fixed.Str(), varFileInfo);
  // Replaces the true length, which is 160 with the usual key, by a shifted one. The sum is cut to
  // 16 bits, so a shift below -160 wraps to a large length. The block's bytes themselves stay
  // complete.
  const auto length =
      static_cast<std::uint16_t>(static_cast<std::int32_t>(root.size()) + version.LengthShift);
  root[0] = static_cast<char>(length);
  root[1] = static_cast<char>(length >> 8);
  return root;
}

// A node of the resource tree: a directory (with children) or a leaf (with data).
struct TNode {
  std::uint32_t FId = 0;
  std::string FName;  // when not empty, the entry is named
  bool FDirectory = true;
  std::vector<TNode> FChildren;
  std::string FData;
  TPeLink FLink = TPeLink::plNormal;  // where the entry leading to this node points
  std::uint32_t FRvaShift = 0;        // added to a leaf's data RVA
  std::uint32_t FSizeShift = 0;       // added to a leaf's data size
  bool FFirstVersion = false;         // the first version block's leaf
};

TNode Leaf(std::uint32_t id, std::string data) {
  TNode leaf;
  leaf.FId = id;
  leaf.FDirectory = false;
  leaf.FData = std::move(data);
  return leaf;
}

// Carries the block's faults over to the node, where SerializeTree applies them to the entry and
// the data entry.
TNode Leaf(std::uint32_t id, const TPeVersionBlock& block) {
  TNode leaf = Leaf(id, VersionInfo(block));
  leaf.FLink = block.Link;
  leaf.FRvaShift = block.DataRvaShift;
  leaf.FSizeShift = block.DataSizeShift;
  return leaf;
}

TNode Directory(std::uint32_t id, std::vector<TNode> children) {
  TNode node;
  node.FId = id;
  node.FChildren = std::move(children);
  return node;
}

TNode BuildTree(const TPeOptions& options) {
  TPeVersionBlock decoy;
  decoy.FileVersion = {6, 6, 6, 6};
  // Three levels, as in a real resource tree: type, name, language. The named type comes first
  // because the format puts named entries before those with IDs.
  TNode named = Directory(0, {Directory(1, {Leaf(0x0409, decoy)})});
  named.FName = "TEXTS";
  TNode root = Directory(0, {named, Directory(14, {Directory(1, {Leaf(0x0409, decoy)})})});
  // Without versions the tree holds the decoys alone, and no version type is listed at all.
  if (options.Versions.empty()) {
    return root;
  }

  TNode type = Directory(options.VersionType, {});
  type.FName = options.VersionTypeName;
  type.FLink = options.TypeLink;
  for (const TPeVersionEntry& entry : options.Versions) {
    TNode name = Directory(entry.Id, {});
    for (const TPeVersionBlock& block : entry.Languages) {
      name.FChildren.push_back(Leaf(block.Language, block));
    }
    // The leaf takes the place of the whole name directory, one level too high. An entry without
    // languages has no block to hold, so it stays an empty directory.
    if (entry.AsData && !name.FChildren.empty()) {
      name = Leaf(entry.Id, entry.Languages.front());
    }
    // An empty type.FChildren means this is the first entry; later ones are never marked. If the
    // first entry has no languages, no leaf is marked and the recorded offset stays 0.
    if (type.FChildren.empty() && !name.FDirectory) {
      name.FFirstVersion = true;
    } else if (type.FChildren.empty() && !name.FChildren.empty()) {
      name.FChildren.front().FFirstVersion = true;
    }
    // Set after the possible replacement by a leaf above, which would otherwise wipe the name and
    // put the block's link in place of the entry's.
    name.FName = entry.Name;
    name.FLink = entry.Link;
    type.FChildren.push_back(std::move(name));
  }
  root.FChildren.push_back(std::move(type));
  return root;
}

struct TResourceSection {
  std::string FBytes;
  std::uint32_t FFirstVersionData = 0;  // offset of the first version block, when there is one
};

// Lays the tree out as Windows tools do: all directories (breadth first), then the data
// entries, then the name strings, then the data.
TResourceSection SerializeTree(const TNode& root) {
  // Nodes are identified by address from here on, so the tree must not be changed or copied while
  // this runs.
  std::vector<const TNode*> directories{&root};
  std::vector<const TNode*> leaves;
  std::vector<const TNode*> named;
  // Goes by index because the loop body appends to the vector it walks, which yields the
  // breadth-first order and could invalidate iterators.
  for (std::size_t i = 0; i < directories.size(); ++i) {
    for (const TNode& child : directories[i]->FChildren) {
      (child.FDirectory ? directories : leaves).push_back(&child);
      if (!child.FName.empty()) {
        named.push_back(&child);
      }
    }
  }

  // The first pass only assigns offsets, since entries point forward to things written later. With
  // default options the root has 3 entries and takes 16 + 3 * 8 = 40 bytes, all directories end at
  // 184, the data entries at 232 and the one name at 244; three blocks of 160 bytes follow, the
  // version's own at 564, for 724 in all.
  std::map<const TNode*, std::uint32_t> offsets;
  std::uint32_t at = 0;
  for (const TNode* directory : directories) {
    offsets[directory] = at;
    at += 16 + 8 * static_cast<std::uint32_t>(directory->FChildren.size());
  }
  std::map<const TNode*, std::uint32_t> dataEntries;
  for (const TNode* leaf : leaves) {
    dataEntries[leaf] = at;
    at += 16;
  }
  std::map<const TNode*, std::uint32_t> names;
  for (const TNode* node : named) {
    names[node] = at;
    at += 2 + 2 * static_cast<std::uint32_t>(node->FName.size());
  }
  std::map<const TNode*, std::uint32_t> data;
  for (const TNode* leaf : leaves) {
    at = AlignUp(at, 4);
    data[leaf] = at;
    at += static_cast<std::uint32_t>(leaf->FData.size());
  }

  TResourceSection section;
  TBytes bytes;
  // The second pass must write exactly the sizes and the order planned above, or the stored
  // offsets point at the wrong bytes.
  for (const TNode* directory : directories) {
    bytes.U32(0);  // characteristics
    bytes.U32(0);  // time stamp
    bytes.U32(0);  // version
    const auto namedCount = static_cast<std::size_t>(
        std::count_if(directory->FChildren.begin(), directory->FChildren.end(),
                      [](const TNode& child) { return !child.FName.empty(); }));
    bytes.U16(static_cast<std::uint16_t>(namedCount));
    bytes.U16(static_cast<std::uint16_t>(directory->FChildren.size() - namedCount));
    for (const TNode& child : directory->FChildren) {
      // The top bit marks the field as the offset of a name string rather than an ID.
      bytes.U32(child.FName.empty() ? child.FId : SubdirectoryBit | names[&child]);
      const std::uint32_t kind = child.FDirectory ? SubdirectoryBit : 0;
      switch (child.FLink) {
        case TPeLink::plNormal:
          bytes.U32(child.FDirectory ? SubdirectoryBit | offsets[&child] : dataEntries[&child]);
          break;
        case TPeLink::plRoot:
          bytes.U32(SubdirectoryBit | offsets[&root]);
          break;
        case TPeLink::plItself:
          bytes.U32(SubdirectoryBit | offsets[directory]);
          break;
        case TPeLink::plOutsideFile:
          bytes.U32(kind | FarOffset);
          break;
      }
    }
  }
  for (const TNode* leaf : leaves) {
    // Data is addressed by RVA, unlike directories, names and data entries, whose offsets count
    // from the start of the section.
    bytes.U32(ResourceRva + data[leaf] + leaf->FRvaShift);
    bytes.U32(static_cast<std::uint32_t>(leaf->FData.size()) + leaf->FSizeShift);
    bytes.U32(0);  // code page
    bytes.U32(0);  // reserved
    if (leaf->FFirstVersion) {
      section.FFirstVersionData = data[leaf];
    }
  }
  for (const TNode* node : named) {
    // The length counts UTF-16 units and no NUL follows, matching the 2 + 2 * size bytes planned.
    bytes.U16(static_cast<std::uint16_t>(node->FName.size()));
    bytes.Utf16(node->FName, false);
  }
  for (const TNode* leaf : leaves) {
    // Recreates the alignment gaps of the first pass.
    bytes.PadTo(data[leaf]);
    bytes.Text(leaf->FData);
  }
  section.FBytes = std::move(bytes.Str());
  return section;
}

struct TSectionHeader {
  std::string_view FName;
  std::uint32_t FVirtualSize;
  std::uint32_t FVirtualAddress;
  std::uint32_t FRawSize;
  std::uint32_t FRawOffset;
  std::uint32_t FCharacteristics;
};

}  // namespace

std::string MakePe(const TPeOptions& options) {
  const bool plus = options.Pe32Plus;
  const TResourceSection resources = SerializeTree(BuildTree(options));
  const auto resourceSize = static_cast<std::uint32_t>(resources.FBytes.size());

  // The fixed part differs by 16 bytes because the four stack and heap sizes are 8 bytes wide in
  // PE32+ instead of 4. With 16 data directories it comes to 224 or 240 bytes.
  const std::uint32_t optionalSize = (plus ? 112 : 96) + 8 * options.DataDirectoryCount;
  const std::uint32_t sectionCount = options.ResourceSection ? 2 : 1;  // code, resources
  const std::uint32_t optionalOffset = PeOffset + 24;
  const std::uint32_t tableOffset = optionalOffset + optionalSize;
  const std::uint32_t headersSize = AlignUp(tableOffset + 40 * sectionCount, FileAlignment);
  const TSectionHeader code{".text", 0x10, CodeRva, FileAlignment, headersSize, 0x60000020};
  // The raw size shift affects the header fields only; the padding written at the end of the file
  // uses the unshifted size.
  const TSectionHeader rsrc{".rsrc",
                            resourceSize,
                            ResourceRva,
                            AlignUp(resourceSize, FileAlignment) + options.ResourceRawSizeShift,
                            headersSize + FileAlignment,
                            0x40000040};
  const std::uint32_t imageSize =
      options.ResourceSection ? ResourceRva + AlignUp(resourceSize, SectionAlignment) : ResourceRva;

  TBytes file;
  // DOS header and stub.
  file.Text("MZ");
  file.PadTo(0x3c);
  file.U32(PeOffset);
  file.Text("This program cannot be run in DOS mode.\r\n$");
  file.PadTo(PeOffset);

  // Signature and file header.
  file.Text(std::string_view("PE\0\0", 4));
  file.U16(plus ? 0x8664 : 0x14c);
  file.U16(static_cast<std::uint16_t>(sectionCount));
  file.U32(0);  // time stamp
  file.U32(0);  // symbol table
  file.U32(0);
  file.U16(static_cast<std::uint16_t>(optionalSize));
  file.U16(plus ? 0x0022 : 0x0102);  // executable, large-address-aware or 32-bit

  // Optional header.
  file.U16(plus ? 0x20b : 0x10b);
  file.U8(14);  // linker version
  file.U8(0);
  file.U32(FileAlignment);  // size of code
  file.U32(options.ResourceSection ? rsrc.FRawSize : 0);
  file.U32(0);
  file.U32(CodeRva);  // entry point
  file.U32(CodeRva);  // base of code
  // Both branches write 8 bytes: PE32+ has no base of data and uses the room for a wider image
  // base.
  if (plus) {
    file.U64(0x1'4000'0000);
  } else {
    file.U32(ResourceRva);  // base of data
    file.U32(0x40'0000);
  }
  file.U32(SectionAlignment);
  file.U32(FileAlignment);
  for (const std::uint16_t version : {6, 0, 1, 0, 6, 0}) {  // OS, image, subsystem
    file.U16(version);
  }
  file.U32(0);  // Win32 version value
  file.U32(imageSize);
  file.U32(headersSize);
  file.U32(0);       // checksum
  file.U16(2);       // GUI subsystem
  file.U16(0x8140);  // NX, dynamic base, terminal-server aware
  for (const std::uint32_t size : {0x10'0000u, 0x1000u, 0x10'0000u, 0x1000u}) {
    // Stack and heap, reserve and commit.
    if (plus) {
      file.U64(size);
    } else {
      file.U32(size);
    }
  }
  file.U32(0);  // loader flags
  file.U32(options.DataDirectoryCount);
  for (std::uint32_t i = 0; i < options.DataDirectoryCount; ++i) {
    // Index 2 is the resource directory's slot, so a count below 3 leaves the section in the file
    // but unlisted.
    const bool resourceDirectory = i == 2 && options.ResourceSection;
    file.U32(resourceDirectory ? ResourceRva : 0);
    file.U32(resourceDirectory ? resourceSize : 0);
  }

  // Section table.
  std::vector<TSectionHeader> sections{code};
  if (options.ResourceSection) {
    sections.push_back(rsrc);
  }
  for (const TSectionHeader& section : sections) {
    file.Text(section.FName);
    // Fills the name field to 8 bytes: ".text" gets 3 zeros. A longer name would push the
    // remaining fields out of place.
    file.PadTo(file.Size() + 8 - section.FName.size());
    file.U32(section.FVirtualSize);
    file.U32(section.FVirtualAddress);
    file.U32(section.FRawSize);
    file.U32(section.FRawOffset);
    file.U32(0);  // relocations
    file.U32(0);  // line numbers
    file.U32(0);  // their counts
    file.U32(section.FCharacteristics);
  }

  // Sections.
  file.PadTo(code.FRawOffset);
  file.U8(0xc3);  // ret
  file.PadTo(code.FRawOffset + code.FRawSize);
  if (options.ResourceSection) {
    file.Text(resources.FBytes);
    file.PadTo(rsrc.FRawOffset + AlignUp(resourceSize, FileAlignment));
  }

  std::string bytes = std::move(file.Str());
  std::size_t cut = bytes.size();
  switch (options.Cut) {
    case TPeCut::pcNone:
      break;
    case TPeCut::pcDosHeader:
      cut = 0x20;
      break;
    case TPeCut::pcPeHeader:
      // Keeps the 4-byte signature and 8 of the file header's 20 bytes.
      cut = PeOffset + 12;
      break;
    case TPeCut::pcOptionalHeader:
      cut = optionalOffset + optionalSize / 2;
      break;
    case TPeCut::pcSectionTable:
      // Ends halfway through the last 40-byte section header.
      cut = tableOffset + 40 * sectionCount - 20;
      break;
    case TPeCut::pcResourceTree:
      cut = rsrc.FRawOffset + 8;
      break;
    case TPeCut::pcVersionBlock:
      // Inside the fixed structure, which starts 40 bytes into a block with the usual key.
      cut = rsrc.FRawOffset + resources.FFirstVersionData + 60;
      break;
  }
  // The minimum keeps a cut past the end from growing the file. Without a resource section both
  // resource cuts lie past it, and the file stays whole.
  bytes.resize(std::min(cut, bytes.size()));
  return bytes;
}

std::string MakePeWithVersion(const TPeVersion& version) {
  TPeOptions options;
  // Relies on the default options holding one entry with one language; front() needs both lists
  // non-empty.
  options.Versions.front().Languages.front().FileVersion = version;
  options.Versions.front().Languages.front().ProductVersion = version;
  return MakePe(options);
}

}  // namespace tarnwick::test
