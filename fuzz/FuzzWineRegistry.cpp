// Fuzzes the reading of Wine's registry files. The input is the text of system.reg, and of
// user.reg after a line "--8<-- user.reg" when it holds one. Each text is searched for the
// keys the installation probe asks for and a few short ones (so that mutations can reach
// them); then both files are put into a temporary prefix whose drive c: holds a game folder,
// and the whole probe runs on it, mapping whatever paths the values name. Any crash, hang or
// sanitizer report is a defect.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UTorvaneLocate.h"
#include "platform/UWinePrefix.h"
#include "platform/UWineRegistryText.h"
#include "support/UTempFolder.h"

namespace {

using namespace tarnwick;

constexpr std::string_view UserFileMark = "\n--8<-- user.reg\n";

const std::string SearchedKeys[] = {
    "Software\\Classes\\vxc_auto_file\\shell\\open\\command",
    "vxc_auto_file\\shell\\open\\command",
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe",
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe",
    "A",
    "a\\b",
    "",
};
constexpr std::string_view SearchedValues[] = {"", "Path", "a"};

// The prefix for the whole run, removed when the fuzzer exits: drive c: holds the game's
// folder; every input writes its own registry files into it.
class TScratchPrefix {
 public:
  TScratchPrefix() {
    FFolder.MakeFolder("drive_c/Games/Torvane/bin");
    FFolder.MakeFolder("dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", FFolder.PathOf("dosdevices/c:"));
  }
  const test::TTempFolder& Folder() const { return FFolder; }

 private:
  test::TTempFolder FFolder;
};

const test::TTempFolder& Prefix() {
  static const TScratchPrefix prefix;
  return prefix.Folder();
}

void SearchText(std::string_view text) {
  for (const std::string_view valueName : SearchedValues) {
    if (FindWineRegistryStrings(text, SearchedKeys, valueName).size() != std::size(SearchedKeys)) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t mark = input.find(UserFileMark);
  const std::string_view systemText = input.substr(0, mark);
  const std::string_view userText = mark == std::string_view::npos
                                        ? std::string_view()
                                        : input.substr(mark + UserFileMark.size());
  SearchText(systemText);
  SearchText(userText);

  const test::TTempFolder& prefix = Prefix();
  prefix.WriteFile("system.reg", systemText);
  if (mark != std::string_view::npos) {
    prefix.WriteFile("user.reg", userText);
  } else {
    std::filesystem::remove(prefix.PathOf("user.reg"));
  }

  const TWinePrefix registry(prefix.Path());
  static_cast<void>(LocateInstallation(registry));
  for (const TRegistryRoot root : {TRegistryRoot::rrClassesRoot, TRegistryRoot::rrLocalMachine}) {
    for (const std::string& value : registry.ReadStrings(root, "\\a", "")) {
      static_cast<void>(registry.MapPath(value));
    }
  }
  return 0;
}
