// Fuzzes a whole check run on a small installation built from the input, held in memory so
// that runs go by the thousand a second. The input is cut at every line "--8<--"; the pieces,
// in order, become the installation's archives (two stock archives, an archive in data that
// is not stock, two add-ons, a map, a campaign), then a list of names, one per line, made into
// empty files (or folders, for a name ending in '/') in UserMODs. Missing pieces leave their
// files out. The run's report is kept in memory: the run must end with its summary and never
// fail, whatever the archives and names hold.
// Each input is checked twice: with every archive served as from the system's cache, so that
// the check reads everything on its own thread, and with none, so that the read-ahead's
// helpers read them; the two reports must be equal, line for line. A hash of the input picks,
// in one run of sixteen, an archive that fails at one byte, as on a failing disk, or shrinks
// after its first read, as a file truncated while read; neither may make a run fail (the
// two ways read in different steps, so their reports may differ there).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/UCheckRun.h"
#include "support/UMemoryFileSystem.h"
#include "support/UTestFileLayer.h"

namespace {

using namespace tarnwick;
using test::TFileFaults;
using test::TMemoryFileSystem;

constexpr std::string_view PieceMark = "\n--8<--\n";

constexpr std::string_view ArchivePlaces[] = {
    "data/data.pak",     "data/texts.pak",  "data/Patch.pak",         "UserMODs/Mod.pak",
    "UserMODs/More.VXU", "Maps/Island.vxm", "UserCampaigns/Saga.vxc",
};
constexpr std::size_t MaxNames = 16;
constexpr std::size_t MaxNameSize = 64;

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

constexpr std::string_view GameFolder = "/game";

// How the input's hash makes the installation misbehave.
struct TMishaps {
  std::size_t FFaultyArchive;  // an index into ArchivePlaces, or past its end for none
  TFileFaults FFaults;
};

TMishaps MishapsOf(std::string_view input, const std::vector<std::string_view>& pieces) {
  const std::size_t hash = std::hash<std::string_view>{}(input);
  const bool faulty = (hash >> 4) % 16 == 0;
  TMishaps mishaps{faulty ? hash % std::size(ArchivePlaces) : std::size(ArchivePlaces), {}};
  if (mishaps.FFaultyArchive < pieces.size()) {
    const std::uint64_t byte = (hash >> 16) % (pieces[mishaps.FFaultyArchive].size() + 1);
    if ((hash >> 12) % 2 == 0) {
      mishaps.FFaults.BadByte = byte;
    } else {
      mishaps.FFaults.ShrinkTo = byte;
    }
  }
  return mishaps;
}

// Builds the installation. A name the file system refuses (a file where a folder of that name
// is, say) is left out, as it says nothing about the check.
void MakeInstallation(TMemoryFileSystem& game, const std::vector<std::string_view>& pieces,
                      const TMishaps& mishaps, bool cached) {
  game.AddFile("profiles/autoexec.cfg", {});
  game.AddFolder("data/GameMechanics");
  for (std::size_t i = 0; i < std::size(ArchivePlaces) && i < pieces.size(); ++i) {
    game.AddFile(ArchivePlaces[i], std::string(pieces[i]),
                 i == mishaps.FFaultyArchive ? mishaps.FFaults : TFileFaults{}, cached);
  }
  if (pieces.size() <= std::size(ArchivePlaces)) {
    return;
  }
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
      game.AddFolder("UserMODs/" + name);
    } else {
      game.AddFile("UserMODs/" + name, {}, {}, cached);
    }
  }
}

struct TReport {
  std::vector<std::string> FLines;
  TRunResult FResult;
};

// One run on the installation the input makes, its archives all cached (read by the check
// in whole windows) or none (read ahead, then in windows of a few bytes).
TReport Check(const std::vector<std::string_view>& pieces, const TMishaps& mishaps, bool cached) {
  TMemoryFileSystem game{std::string(GameFolder)};
  MakeInstallation(game, pieces, mishaps, cached);
  std::vector<std::string> lines;
  TReportLines report([&lines](std::string_view line) { lines.emplace_back(line); }, false);
  // Two helpers and a few kilobytes ahead, so that reads wait for room and for each other.
  TRunOptions options;
  options.ReadAhead = {2, 4096, 4};
  // Beyond the helpers' first window, directories are read so that records and names are cut
  // in two.
  if (!cached) {
    options.DirectoryWindow = 53;
  }
  const TRunResult result = RunCheck(GameFolder, options, report, game);
  // Nothing in the installation may make the run fail: its report never refuses a line.
  if (result.Outcome == TRunOutcome::roFailed) {
    std::abort();
  }
  return {std::move(lines), result};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> pieces = SplitPieces(input);
  const TMishaps mishaps = MishapsOf(input, pieces);
  const TReport itself = Check(pieces, mishaps, /*cached=*/true);
  const TReport readAhead = Check(pieces, mishaps, /*cached=*/false);
  const bool faulty = mishaps.FFaultyArchive < pieces.size();
  if (!faulty &&
      (itself.FLines != readAhead.FLines || itself.FResult.Outcome != readAhead.FResult.Outcome ||
       itself.FResult.Found != readAhead.FResult.Found ||
       itself.FResult.Problems != readAhead.FResult.Problems)) {
    std::abort();  // the same installation judged differently by the way it was read
  }
  return 0;
}
