// Finding the installer's values in a Wine registry of several megabytes, as a prefix with
// many programs installed holds: in text already in memory, and read from the prefix's files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/UWinePrefix.h"
#include "platform/UWineRegistryText.h"
#include "support/UTempFolder.h"

namespace tarnwick::test {
namespace {

// About 8 MB in Wine's own layout: class keys with string, dword and multi-line hex values;
// the wanted App Paths key comes last, so the whole file is scanned.
std::string MakeLargeRegistry() {
  std::string text =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
  char guid[64];
  for (unsigned i = 0; i < 40000; ++i) {
    std::snprintf(guid, sizeof guid, "{%08X-1234-5678-9ABC-%012X}", i * 2654435761u, i);
    text += "\n[Software\\\\Classes\\\\CLSID\\\\";
    text += guid;
    text += "\\\\InprocServer32] 1797312706\n#time=1d9a5b0c3e4f123\n";
    text += "@=\"C:\\\\windows\\\\system32\\\\component";
    text += std::to_string(i);
    text += ".dll\"\n\"ThreadingModel\"=\"Both\"\n\"Flags\"=dword:00000001\n";
    text +=
        "\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\n"
        "  17,18,19,1a,1b,1c,1d,1e,1f\n";
  }
  text +=
      "\n[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\"
      "VX_Game.exe] 1797312706\n"
      "\"Path\"=\"C:\\\\Program Files (x86)\\\\Studio\\\\\\x418\\x433\\x440\\x430\\\\bin\"\n";
  return text;
}

const std::string& LargeRegistry() {
  static const std::string text = MakeLargeRegistry();
  return text;
}

void BM_FindInLargeRegistryText(benchmark::State& state) {
  const std::string& text = LargeRegistry();
  const std::string keys[] = {
      "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe",
      "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindWineRegistryStrings(text, keys, "Path"));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FindInLargeRegistryText)->Unit(benchmark::kMillisecond);

void BM_ReadLargePrefix(benchmark::State& state) {
  const TTempFolder prefix;
  prefix.WriteFile("system.reg", LargeRegistry());
  for (auto _ : state) {
    const TWinePrefix registry(prefix.Path());  // the files are read here
    benchmark::DoNotOptimize(registry.ReadStrings(
        TRegistryRoot::rrLocalMachine,
        "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe", "Path"));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LargeRegistry().size()));
}
BENCHMARK(BM_ReadLargePrefix)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick::test
