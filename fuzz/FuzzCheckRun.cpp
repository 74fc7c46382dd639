// Fuzzes a whole check run on a small installation built from the input. The input is cut
// at every line "--8<--"; the pieces, in order, become the installation's archives (two stock
// archives, an archive in data that is not stock, two add-ons, a map, a campaign), then a list
// of names, one per line, made into empty files (or folders, for a name ending in '/') in
// UserMODs. Missing pieces leave their files out. The run goes to a window held in memory: it
// must end with its summary and one box and never fail, whatever the archives and names hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UCheckRun.h"
#include "support/UTempFolder.h"

namespace {

using namespace tarnwick;

constexpr std::string_view PieceMark = "\n--8<--\n";

constexpr std::string_view ArchivePlaces[] = {
    "data/data.pak",     "data/texts.pak",  "data/Patch.pak",         "UserMODs/Mod.pak",
    "UserMODs/More.VXU", "Maps/Island.vxm", "UserCampaigns/Saga.vxc",
};
constexpr std::size_t MaxNames = 16;
constexpr std::size_t MaxNameSize = 64;

class TMemoryWindow final : public TCheckWindow, private TMemoLines {
 public:
  TMemoLines& MemoLines() override { return *this; }
  void ProcessPendingMessages() override {}
  void ShowMessageBox(std::string_view, std::string_view, TMessageIcon) override { ++FBoxes; }

  std::size_t FLines = 0;
  int FBoxes = 0;

 private:
  void SetText(std::string_view) override { FLines = 0; }
  void Append(std::string_view) override { ++FLines; }
};

std::vector<std::string_view> SplitPieces(std::string_view input) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t mark = input.find(PieceMark);
    pieces.push_back(input.substr(0, mark));
    if (mark == std::string_view::npos) {
      return pieces;
    }
    input.remove_prefix(mark + PieceMark.size());
  }
}

// A line of the name list as a name the file system takes: no '/' or NUL inside, not empty,
// "." or "..", bounded in length.
std::string UsableName(std::string_view line) {
  std::string name;
  for (const char c : line.substr(0, MaxNameSize)) {
    if (c != '/' && c != '\0') {
      name += c;
    }
  }
  return name == "." || name == ".." ? std::string() : name;
}

// Builds the installation; false when the file system refuses a name (two names that are the
// same file, say), which says nothing about the check.
bool MakeInstallation(const test::TTempFolder& game, std::string_view input) {
  const std::vector<std::string_view> pieces = SplitPieces(input);
  try {
    game.WriteFile("profiles/autoexec.cfg");
    game.MakeFolder("data/GameMechanics");
    for (std::size_t i = 0; i < std::size(ArchivePlaces) && i < pieces.size(); ++i) {
      game.WriteFile(ArchivePlaces[i], pieces[i]);
    }
    if (pieces.size() > std::size(ArchivePlaces)) {
      std::string_view names = pieces[std::size(ArchivePlaces)];
      for (std::size_t count = 0; count < MaxNames && !names.empty(); ++count) {
        const std::size_t end = names.find('\n');
        const std::string_view line = names.substr(0, end);
        names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
        const std::string name = UsableName(line);
        if (name.empty()) {
          continue;
        }
        if (line.back() == '/') {
          game.MakeFolder("UserMODs/" + name);
        } else {
          game.WriteFile("UserMODs/" + name);
        }
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const test::TTempFolder game;
  if (!MakeInstallation(game, std::string_view(reinterpret_cast<const char*>(data), size))) {
    return 0;
  }
  TMemoryWindow window;
  TCheckRun run(window, MakeBanner());
  // Nothing in the installation may make the run fail: its window never refuses a line.
  if (run.RunCheck(game.Path()).Outcome == TRunOutcome::roFailed || window.FBoxes != 1) {
    std::abort();
  }
  return 0;
}
