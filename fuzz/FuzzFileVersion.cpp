// Fuzzes the reader of an executable's fixed version with the bytes of a whole file: it
// must give a version or nothing, never crash, hang or trip a sanitizer. Each input is also
// read through a file that fails at each of the reads the sound file took: a failing disk
// must give nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/UFileVersion.h"
#include "support/UTestFileLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tarnwick::test::TMemoryFile;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TMemoryFile sound(bytes);
  static_cast<void>(tarnwick::ReadFileVersion(sound));
  for (std::uint64_t read = 0; read < sound.Reads(); ++read) {
    const TMemoryFile failing(bytes, {.FailRead = read});
    if (tarnwick::ReadFileVersion(failing) && failing.Reads() > read) {
      std::abort();  // a read failed, and yet a version came out
    }
  }
  return 0;
}
