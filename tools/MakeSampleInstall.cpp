// make-sample-install FOLDER: writes a small sample installation of Torvane into FOLDER for
// trying Tarnwick without the game. Its archives hold entry names only, its executable only a
// version. The folder is replaced only when it is missing, empty or an earlier sample.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/UPeWriter.h"
#include "support/UZipWriter.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::test::MakePeWithVersion;
using tarnwick::test::MakeZip;
using tarnwick::test::WriteBytes;

// Its presence in a folder is what permits a later run to delete and rebuild that folder.
constexpr const char* MarkerName = "README-SAMPLE.txt";
constexpr const char* MarkerText =
    "This folder is a generated sample installation of Torvane for trying Tarnwick.\n"
    "It is not the game: its archives hold entry names only, and its executable only a version.\n"
    "\n"
    "data/        the six stock archives, a readme and a loose GameMechanics folder\n"
    "UserMODs/    an add-on that changes the game, a maps-only add-on, a broken archive\n"
    "Maps/        a map\n"
    "UserCampaigns/ a campaign\n";

// Creates the missing parent folders first, so callers can name nested files in any order.
void Write(const fs::path& root, const std::string& relative, const std::string& bytes) {
  const fs::path path = root / relative;
  fs::create_directories(path.parent_path());
  WriteBytes(path.string(), bytes);
}

void MakeSample(const fs::path& root) {
  // Existence is tested first because is_empty throws for a missing path. A folder with files but
  // no marker stops here, before anything is deleted.
  if (fs::exists(root) && !fs::is_empty(root) && !fs::exists(root / MarkerName)) {
    throw std::runtime_error(root.string() + " exists and is not a sample installation");
  }
  // Clears what an earlier sample left, so no stale file survives; a missing folder is not an
  // error here.
  fs::remove_all(root);
  fs::create_directories(root);

  Write(root, "bin/VX_Game.exe", MakePeWithVersion({3, 1, 0, 0}));
  Write(root, "profiles/autoexec.cfg", "");
  Write(root, "profiles/autoexec_a1.cfg", "");

  // The first entry ends in a slash, which in a zip marks a folder rather than a file.
  Write(root, "data/data.pak",
        MakeZip({"GameMechanics/", "GameMechanics/Unit/Peasant.xdb",
                 "GameMechanics/Spell/Fireball.xdb", "MapObjects/Tree/Oak.xdb",
                 "Textures/Units/peasant.dds", "UI/MainMenu/menu.xdb", "Maps/Tutorial/map.xdb"}));
  Write(root, "data/texts.pak", MakeZip({"Text/Game/intro.txt"}));
  Write(root, "data/sound.pak", MakeZip({"Sounds/Music/theme.ogg"}));
  Write(root, "data/soundsfx.pak", MakeZip({"SoundFX/Battle/hit.wav"}));
  Write(root, "data/a2p1-data.pak",
        MakeZip({"GameMechanics/Unit/Knight.xdb", "Campaigns/A1C1/campaign.xdb"}));
  Write(root, "data/a2p1-texts.pak", MakeZip({"Text/A1/intro.txt"}));
  Write(root, "data/readme.txt", "Notes left by a player.\n");
  // A loose file with the same relative path as an entry of data.pak.
  Write(root, "data/GameMechanics/Unit/Peasant.xdb", "");

  // Two of these three entries, the texture and the unit, repeat paths found in data.pak;
  // readme.txt does not.
  Write(root, "UserMODs/BetterArmies.pak",
        MakeZip({"readme.txt", "Textures/Units/peasant.dds", "GameMechanics/Unit/Peasant.xdb"}));
  Write(root, "UserMODs/MapPack.pak", MakeZip({"Maps/Island/map.xdb", "Maps/Desert/map.xdb"}));
  // Plain text under an archive's name, so reading it as a zip fails.
  Write(root, "UserMODs/Broken.pak", "not an archive");

  Write(root, "Maps/Island.vxm", MakeZip({"Maps/Island/map.xdb"}));
  Write(root, "UserCampaigns/Saga.vxc", MakeZip({"Campaigns/Saga/campaign.xdb"}));

  // Written last, so the marker appears only once the writes before it have returned; a run that
  // throws earlier leaves a folder without it.
  Write(root, MarkerName, MarkerText);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit codes: 2 for a wrong argument count, 1 when building the sample throws, 0 on success.
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make-sample-install FOLDER\n");
    return 2;
  }
  // Filesystem errors derive from std::exception too, so they end as a message and code 1, like
  // the refusal to overwrite.
  try {
    MakeSample(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-sample-install: %s\n", error.what());
    return 1;
  }
  return 0;
}
