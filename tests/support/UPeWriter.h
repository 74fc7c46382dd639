// Writes small Windows executables (PE32 or PE32+) for tests, fuzz seeds and the sample
// installation: headers, a section table, a code section and a resource section whose tree
// holds version resources with chosen versions, plus deliberate faults. Nothing in the code
// section runs; only what a reader of headers and resources looks at is meaningful.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::test {

using TPeVersion = std::array<std::uint16_t, 4>;

// Where a directory entry points instead of where it should.
enum class TPeLink : std::uint8_t {
  plNormal,
  plRoot,         // to the root directory, as a subdirectory
  plItself,       // to the directory holding the entry, as a subdirectory
  plOutsideFile,  // to an offset far past the end of the file (the kind of target kept)
};

// One language of a version resource: a VS_VERSIONINFO root block with a fixed version
// structure and a VarFileInfo child naming the language.
struct TPeVersionBlock {
  std::uint16_t Language = 0x0409;
  TPeVersion FileVersion{1, 0, 0, 0};
  TPeVersion ProductVersion{1, 0, 0, 0};
  // wValueLength as written; the fixed structure that follows is 52 bytes whatever it says.
  std::uint16_t ValueLength = 52;
  std::string Key = "VS_VERSION_INFO";  // ASCII, written as UTF-16 with its NUL

  // Deliberate faults.
  TPeLink Link = TPeLink::plNormal;  // the language entry
  std::uint32_t DataRvaShift = 0;    // added to the data entry's RVA
  std::uint32_t DataSizeShift = 0;   // added to the data entry's size
  std::int32_t LengthShift = 0;      // added to the block's wLength
};

// One name-level entry under the version type.
struct TPeVersionEntry {
  std::uint16_t Id = 1;
  std::string Name;  // when not empty: a named entry (ASCII, written as UTF-16), not Id
  std::vector<TPeVersionBlock> Languages{TPeVersionBlock{}};

  // Deliberate faults.
  TPeLink Link = TPeLink::plNormal;
  bool AsData = false;  // a data entry holding the first language's block, a level too high
};

// The structure inside which a truncated file ends.
enum class TPeCut : std::uint8_t {
  pcNone,
  pcDosHeader,
  pcPeHeader,  // signature and file header
  pcOptionalHeader,
  pcSectionTable,
  pcResourceTree,  // the root resource directory
  pcVersionBlock,  // the first version block, inside its fixed structure
};

struct TPeOptions {
  bool Pe32Plus = false;
  // The entries of the version type, in directory order. Besides them the resource tree
  // always holds a named type and an icon-group type, before the version type, so a reader
  // has to pass over them; their data are version blocks too (of version 6.6.6.6), so a
  // reader that strays into them is seen.
  std::vector<TPeVersionEntry> Versions{TPeVersionEntry{}};
  std::uint16_t VersionType = 16;         // RT_VERSION; another ID files the versions elsewhere
  std::string VersionTypeName;            // when not empty: the version type is this named entry
  bool ResourceSection = true;            // false: no resource section, no resource directory
  std::uint32_t DataDirectoryCount = 16;  // NumberOfRvaAndSizes; below 3 lists no resources

  // Deliberate faults.
  TPeLink TypeLink = TPeLink::plNormal;    // the version type entry
  std::uint32_t ResourceRawSizeShift = 0;  // added to the resource section's raw size
  TPeCut Cut = TPeCut::pcNone;
};

// The whole file's bytes.
std::string MakePe(const TPeOptions& options = {});
// Convenience: a PE32 executable with one version resource (ID 1, one language) whose file
// and product versions are `version`.
std::string MakePeWithVersion(const TPeVersion& version);

}  // namespace tarnwick::test
