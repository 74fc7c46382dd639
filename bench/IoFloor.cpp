// io-floor GAMEDIR: the I/O floor of a check. Lists the four scanned folders and reads the
// end record and central directory of every archive in them (the six stock archives first),
// and does nothing with the bytes. Prints nothing; exit status 2 on a usage error.
#include <cstdio>
#include <string>

#include "UFloorArchive.h"
#include "platform/UProcessHeap.h"

int main(int argc, char** argv) {
  tarnwick::KeepFreedMemoryForReuse();
  using namespace tarnwick::bench;
  if (argc != 2) {
    std::fputs("Usage: io-floor GAMEDIR\n", stderr);
    return 2;
  }
  const std::string game = argv[1];
  TDirectoryReader reader;
  for (const std::string_view stock : FloorStockNames) {
    reader.Read(game + "/data/" + std::string(stock));
  }
  for (const std::string_view folder : FloorScannedFolders) {
    const std::string path = game + "/" + std::string(folder) + "/";
    for (const std::string& name : ListArchives(path)) {
      if (folder != "data" || !IsStockName(name)) {
        reader.Read(path + name);
      }
    }
  }
  return 0;
}
