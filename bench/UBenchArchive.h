// Large generated archives for the benchmarks: entry names shaped like a big add-on's,
// written once per run into a temporary folder. Not for tests (they build small fixtures).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/UZipWriter.h"

namespace tarnwick::test {

// The entries of the benchmarks' add-on archive.
inline constexpr std::size_t BenchArchiveEntryCount = 200000;

// `count` entries under the top-level folders "AddOnTextures", "AddOnMeshes", "AddOnSounds"
// and "AddOnScripts" (none of them a stock name, so a check must read them all), three
// levels deep, each inner folder opened by its own folder entry; names of about 60 bytes,
// so 200,000 entries make a central directory of about 21 MB. No data.
std::vector<TZipWriterEntry> BenchArchiveEntries(std::size_t count);

// The path of a ZIP64 archive holding BenchArchiveEntries(BenchArchiveEntryCount), written
// on first use into a temporary folder that is removed when the program ends.
const std::string& BenchArchivePath();

}  // namespace tarnwick::test
