// Listing ZIP central directories: the writer that makes the benchmark's archive, opening
// and listing a 200,000-entry add-on, a small one, and mapping against reading a range.
#include <benchmark/benchmark.h>

#include <memory>

#include "UBenchArchive.h"
#include "platform/UReadOnlyFile.h"
#include "platform/UZipDirectory.h"
#include "support/UTempFolder.h"

namespace tarnwick::test {
namespace {

void BM_MakeZip(benchmark::State& state) {
  const auto entries = BenchArchiveEntries(BenchArchiveEntryCount);
  for (auto _ : state) {
    benchmark::DoNotOptimize(MakeZip(entries, {.Zip64EndRecord = true}));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}
BENCHMARK(BM_MakeZip)->Unit(benchmark::kMillisecond);

std::size_t ListNames(const std::string& path) {
  TZipDirectory zip(path);
  std::size_t bytes = 0;
  for (const TZipEntry& entry : zip) {
    bytes += entry.StoredName.size();
  }
  return bytes;
}

void BM_ListLargeArchive(benchmark::State& state) {
  const std::string& path = BenchArchivePath();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ListNames(path));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(BenchArchiveEntryCount));
}
BENCHMARK(BM_ListLargeArchive)->Unit(benchmark::kMillisecond);

void BM_ListSmallArchive(benchmark::State& state) {
  const TTempFolder folder;
  const std::string path =
      folder.WriteFile("Small.pak", MakeZip({"Textures/", "Textures/a.dds", "readme.txt"}));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ListNames(path));
  }
}
BENCHMARK(BM_ListSmallArchive)->Unit(benchmark::kMicrosecond);

// Touches every cache line, as a walk over the directory's records does.
std::size_t Touch(std::span<const unsigned char> bytes) {
  std::size_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 64) {
    sum += bytes[i];
  }
  return sum;
}

// The last `range(0)` bytes of the benchmark archive (where its directory lies), read with
// one positioned read into a fresh buffer, as the directory reader reads them.
void BM_ReadRange(benchmark::State& state) {
  const TReadOnlyFile file(BenchArchivePath());
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    const TFileBytes bytes = file.Read(file.Size() - size, size);
    benchmark::DoNotOptimize(Touch(bytes.Bytes()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadRange)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(20 << 20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarnwick::test
