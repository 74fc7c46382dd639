/*
 * Builds a prefix's folders, drive link and registry file on disk, and separately composes
 * registry text that can be passed in as that file's body.
 */
#include "support/UWineFixture.h"

#include <filesystem>
#include <fstream>

namespace tarnwick::test {

std::string MakeWinePrefix(const std::string& folder, std::string_view systemBody) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(folder) / "drive_c");
  fs::create_directories(fs::path(folder) / "dosdevices");
  // The link text is relative to dosdevices, so it still resolves when the whole prefix folder is
  // moved.
  fs::create_directory_symlink("../drive_c", fs::path(folder) / "dosdevices" / "c:");
  std::ofstream(fs::path(folder) / "system.reg", std::ios::binary)
      << WineMachineHeader << systemBody;
  return (fs::canonical(folder) / "drive_c").string();
}

std::string WineFileTypeRecord(std::string_view windowsFolder) {
  std::string escaped;
  for (const char c : windowsFolder) {
    // A backslash or quote gets a backslash in front: C:\Games is written as C:\\Games.
    if (c == '\\' || c == '"') {
      escaped += '\\';
    }
    escaped += c;
  }
  return "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1797312706\n"
         "#time=1d9a5b0c3e4f123\n"
         "@=\"\\\"" +
         escaped + "\\\\bin\\\\VX_Game.exe\\\" \\\"%1\\\"\"\n";
}

}  // namespace tarnwick::test
