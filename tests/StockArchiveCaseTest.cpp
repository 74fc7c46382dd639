// Stock archives whose names on disk are spelled in another letter case than the game's (CD
// installations, copies made by hand): on every system they give the stock names and are
// passed over in silence, and an add-on named like one is still judged. (Several variants of
// one name side by side, which only a case-sensitive disk can hold: ModCheckerPosixTest.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/UModChecker.h"
#include "platform/UFileSystem.h"
#include "support/URecordingChecker.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

constexpr char Sep = PathDelimiter;

TEST(StockArchiveCase, AStockArchiveInAnyCaseIsReadAndPassedOver) {
  // Each installation's six stock archives as they are named on disk.
  const std::array<std::array<std::string, 6>, 4> installations = {{
      {"a2p1-data.pak", "a2p1-texts.pak", "data.pak", "sound.pak", "soundsfx.pak", "texts.pak"},
      {"A2P1-DATA.PAK", "A2P1-TEXTS.PAK", "DATA.PAK", "SOUND.PAK", "SOUNDSFX.PAK", "TEXTS.PAK"},
      {"A2P1-Data.pak", "a2p1-Texts.PAK", "Data.Pak", "Sound.pak", "SoundSFX.pak", "tEXTS.pAK"},
      {"a2p1-data.PAK", "A2p1-texts.pak", "dATA.PAK", "sound.PAK", "SOUNDsfx.pak", "Texts.pak"},
  }};
  for (const auto& names : installations) {
    SCOPED_TRACE(names[2]);
    TTempFolder game;
    for (std::size_t i = 0; i < names.size(); ++i) {
      game.WriteFile("data/" + names[i], MakeZip({"Stock" + std::to_string(i) + "/a.xdb"}));
    }
    WriteZip(game, "UserMODs/" + names[2], {"Stock5/b.xdb"});  // an add-on, whatever its name
    WriteZip(game, "UserMODs/Mod.pak", {"stock3/c.xdb"});

    TRecordingChecker recorder;
    recorder.Checker.BuildReferenceSet(game.PathOf("data"));
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_TRUE(recorder.Checker.IsReferenceName("Stock" + std::to_string(i))) << names[i];
    }
    recorder.Lines.clear();
    recorder.Checker.ScanFolder(game.PathOf("data"));
    EXPECT_EQ(recorder.Lines, std::vector<std::string>{});
    recorder.Checker.ScanFolder(game.PathOf("UserMODs"));
    // In any order: under Wine a folder lists as the Linux disk holds it.
    std::sort(recorder.Lines.begin(), recorder.Lines.end());
    const std::string mods = game.PathOf("UserMODs") + Sep;
    std::vector<std::string> expected = {"[!!!]  " + mods + names[2], "[!!!]  " + mods + "Mod.pak"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recorder.Lines, expected);
  }
}

}  // namespace
}  // namespace tarnwick::test
