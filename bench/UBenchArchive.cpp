/*
 * Makes a list of numbered file entries, 100 to a folder with a folder entry ahead of them, and
 * saves it as one ZIP64 archive when its path is first asked for. Later calls get the same path
 * back.
 */
#include "UBenchArchive.h"

#include <array>
#include <cstdio>

#include "support/UTempFolder.h"

namespace tarnwick::test {

std::vector<TZipWriterEntry> BenchArchiveEntries(std::size_t count) {
  static constexpr std::array<const char*, 4> Tops = {"AddOnTextures", "AddOnMeshes", "AddOnSounds",
                                                      "AddOnScripts"};
  constexpr std::size_t FilesPerFolder = 100;
  std::vector<TZipWriterEntry> entries;
  entries.reserve(count);
  char name[128];
  for (std::size_t file = 0; entries.size() < count; ++file) {
    const std::size_t folder = file / FilesPerFolder;
    const char* top = Tops[folder % Tops.size()];
    // File 2100 starts folder 21 and so adds "AddOnMeshes/Group0001/Set01/" first.
    if (file % FilesPerFolder == 0) {
      std::snprintf(name, sizeof name, "%s/Group%04zu/Set%02zu/", top, folder / 20, folder % 20);
      entries.push_back({.Name = name});
      // The folder entry may be the last one wanted; without this test the file after it would
      // make the list one too long.
      if (entries.size() == count) {
        break;
      }
    }
    std::snprintf(name, sizeof name, "%s/Group%04zu/Set%02zu/item_%07zu_variant_a.xdb", top,
                  folder / 20, folder % 20, file);
    entries.push_back({.Name = name});
  }
  return entries;
}

namespace {

struct TBenchArchive {
  // Must stay declared before FPath, whose initializer asks it for the path.
  TTempFolder FFolder;
  std::string FPath;

  TBenchArchive() : FPath(FFolder.PathOf("AddOn.pak")) {
    WriteBytes(FPath,
               MakeZip(BenchArchiveEntries(BenchArchiveEntryCount), {.Zip64EndRecord = true}));
  }
};

}  // namespace

const std::string& BenchArchivePath() {
  // Written once, on first use; never changed after.
  static const TBenchArchive archive;
  return archive.FPath;
}

}  // namespace tarnwick::test
