// Fuzzes the reader of an executable's fixed version with the bytes of a whole file: it
// must give a version or nothing, never crash, hang or trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/UFileVersion.h"
#include "support/UTempFolder.h"

namespace {

// One folder for the whole run, removed when the fuzzer exits: each input overwrites the
// file in it, which keeps the file system's share of every run small.
const tarnwick::test::TTempFolder& Scratch() {
  static const tarnwick::test::TTempFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = Scratch().WriteFile(
      "VX_Game.exe", std::string_view(reinterpret_cast<const char*>(data), size));
  static_cast<void>(tarnwick::ReadFileVersion(path));
  return 0;
}
