// The installation held in memory that the whole-check fuzzer runs on must give the report a
// real installation gives: the same lookups ignoring case, listing order and file kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/UCheckRun.h"
#include "support/UMemoryFileSystem.h"
#include "support/UPeWriter.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

// The report's lines of a run on `game`, then its closing message.
std::string ReportOf(const std::string& game, const TFileSystem& fileSystem) {
  std::string text;
  TReportLines lines(
      [&text](std::string_view line) {
        text += line;
        text += '\n';
      },
      false);
  const TRunResult result = RunCheck(game, {}, lines, fileSystem);
  return text + "box: " + std::string(ClosingMessage(result).Text);
}

TEST(MemoryFileSystem, GivesTheReportOfTheSameInstallationOnDisk) {
  struct TEntry {
    const char* FPath;  // ends with '/' for a folder
    std::string FBytes;
  };
  const std::vector<TEntry> installation = {
      {"data/data.pak", MakeZip({"GameMechanics/a.xdb", "Text/b.txt"})},
      // Beside the stock archive, a name differing in case alone is an add-on.
      {"data/Data.pak", MakeZip({"GameMechanics/x.xdb"})},
      {"data/texts.pak", MakeZip({"Text/c.txt"})},
      {"data/sound.pak", "not an archive"},
      {"data/GameMechanics/", {}},
      {"data/readme.txt", "text"},
      // Folders whose case on disk differs from the formed paths.
      {"usermods/Mod.pak", MakeZip({"GameMechanics/m.xdb"})},
      {"usermods/other.VXU", MakeZip({"Elsewhere/x"})},
      {"usermods/Broken.pak", "PK\x05\x06 cut short"},
      {"usermods/Folder.pak/", {}},
      {"usermods/Text/", {}},
      {"maps/Island.vxm", MakeZip({"Maps/x", "text/y"})},
      {"UserCampaigns/Saga.vxc", MakeZip({})},
      {"profiles/autoexec_a1.cfg", {}},
      {"bin/VX_Game.exe", MakePeWithVersion({1, 3, 0, 2})},
  };
  const TTempFolder disk;
  TMemoryFileSystem memory(disk.Path());
  for (const TEntry& entry : installation) {
    const std::string path = entry.FPath;
    if (path.ends_with('/')) {
      disk.MakeFolder(path);
      ASSERT_TRUE(memory.AddFolder(path));
    } else {
      disk.WriteFile(path, entry.FBytes);
      ASSERT_TRUE(memory.AddFile(path, entry.FBytes));
    }
  }
  // An entry of that exact name is in the way.
  EXPECT_FALSE(memory.AddFolder("data/readme.txt/inside"));
  EXPECT_FALSE(memory.AddFile("data/GameMechanics", ""));

  for (const std::string& game : {disk.Path(), disk.Path() + "/", disk.PathOf("data")}) {
    SCOPED_TRACE(game);
    const std::string report = ReportOf(game, SystemFileSystem());
    EXPECT_EQ(ReportOf(game, memory), report);
    if (game == disk.Path()) {
      for (const char* line : {"1.3.0.2", "[!!!]", "[???]", "Data.pak", "Island.vxm"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line;
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick::test
