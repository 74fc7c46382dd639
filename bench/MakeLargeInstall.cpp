// make-large-install FOLDER [--scale X]: writes a large, deterministic installation of
// Torvane into FOLDER for benchmarks: the same scale always gives the same bytes.
//
// At scale 1: six stock archives of 300,000 entries in all (data.pak alone 200,000, so it
// carries ZIP64 end records; its central directory is about 21 MB), 300 add-ons in UserMODs
// of 50 to 2,000 entries (a fifth of them touch stock names, half of those only in their last
// entries), 2,000 maps of about 30 entries, 50 campaigns, a few loose files and folders and a
// few broken archives: about 2,350 archives and 50 MB of central directories. File data are
// empty. --scale multiplies every number: the add-ons, maps and campaigns, and the stock
// archives' entries too, so that at scale 3 data.pak's directory is about 64 MB and the
// largest directory grows with the installation.
// The folder is replaced only when it is missing, empty or an earlier large installation;
// one already written by this generator at this scale is left as it is.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/UPeWriter.h"
#include "support/UZipWriter.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::test::MakePeWithVersion;
using tarnwick::test::MakeZip;
using tarnwick::test::TZipWriterEntry;
using tarnwick::test::TZipWriterOptions;
using tarnwick::test::WriteBytes;
using tarnwick::test::ZipFlagUtf8;
using tarnwick::test::ZipHostMsDos;
using tarnwick::test::ZipHostUnix;

constexpr const char* MarkerName = "LARGE-INSTALL.txt";
// Raised whenever the output for a given scale changes, so that scripts regenerate.
constexpr int GeneratorVersion = 2;

// SplitMix64: small, fast and the same on every platform and library (unlike the standard
// distributions), which is what makes the installation deterministic.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : FState(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(N)];
  }

 private:
  std::uint64_t FState;
};

constexpr std::array<std::string_view, 28> StockTopNames = {
    "GameMechanics", "MapObjects",   "Textures", "UI",      "Characters", "Creatures", "Heroes",
    "Spells",        "Artifacts",    "Towns",    "Terrain", "Shaders",    "Models",    "Animations",
    "Scripts",       "DialogScenes", "Cameras",  "Lights",  "Particles",  "Fonts",     "Cursors",
    "Icons",         "Effects",      "Roads",    "Water",   "Sky",        "Maps",      "test"};
constexpr std::array<std::string_view, 24> Groups = {
    "Haven",     "Inferno",    "Necropolis", "Preserve", "Dungeon", "Academy",
    "Fortress",  "Stronghold", "Neutral",    "Common",   "Special", "Adventure",
    "Combat",    "Town",       "Arena",      "Battle",   "Default", "Units",
    "Buildings", "Objects",    "Portraits",  "Panels",   "Dialogs", "Ambient"};
constexpr std::array<std::string_view, 8> Kinds = {"Models", "Textures", "Animations", "Materials",
                                                   "Sounds", "Data",     "Effects",    "Icons"};
constexpr std::array<std::string_view, 8> Variants = {"Default", "Winter", "Summer",  "Night",
                                                      "Lod0",    "Lod1",   "HighRes", "Legacy"};
constexpr std::array<std::string_view, 32> Stems = {
    "peasant",  "archer", "footman",  "griffin",   "priest",   "cavalier", "angel", "imp",
    "demon",    "hound",  "succubus", "nightmare", "skeleton", "zombie",   "ghost", "vampire",
    "lich",     "dragon", "sprite",   "dryad",     "unicorn",  "treant",   "druid", "scout",
    "minotaur", "hydra",  "witch",    "gremlin",   "gargoyle", "golem",    "titan", "chest"};
constexpr std::array<std::string_view, 6> Extensions = {".xdb", ".dds", ".bin",
                                                        ".xdb", ".lua", ".txt"};

std::string Padded(std::size_t number, int width) {
  std::string text = std::to_string(number);
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  }
  return text;
}

struct TEntryStyle {
  std::uint8_t FHost = ZipHostMsDos;
  std::uint16_t FFlags = 0;
  char FSeparator = '/';  // some add-on makers store `\`
  bool FDeep = false;     // one folder level more, as in the game's own archives
};

// Appends `count` entries under the top-level name `top`, grouped in folders three levels
// deep, four when deep (each folder opened by its own entry, as archivers write them).
void AddTree(std::vector<TZipWriterEntry>& entries, std::string_view top, std::size_t count,
             TRandom& random, const TEntryStyle& style = {}) {
  const auto add = [&](std::string name) {
    if (style.FSeparator != '/') {
      std::replace(name.begin(), name.end(), '/', style.FSeparator);
    }
    entries.push_back({.Name = std::move(name), .Flags = style.FFlags, .Host = style.FHost});
  };
  if (count == 0) {
    return;
  }
  add(std::string(top) + "/");
  std::size_t remaining = count - 1;
  std::size_t serial = 0;
  while (remaining > 0) {
    const std::string stem(random.Pick(Stems));
    const std::string folder = std::string(top) + "/" + std::string(random.Pick(Groups)) + "/" +
                               std::string(random.Pick(Kinds)) + "/" +
                               (style.FDeep ? std::string(random.Pick(Variants)) + "/" : "") +
                               stem + "_" + Padded(++serial, style.FDeep ? 5 : 3) + "/";
    add(folder);
    --remaining;
    const std::size_t files = std::min(remaining, 4 + random.Below(24));
    const std::string_view extension = random.Pick(Extensions);
    for (std::size_t i = 0; i < files; ++i) {
      add(folder + stem + "_" + Padded(i, style.FDeep ? 5 : 4) + std::string(extension));
    }
    remaining -= files;
  }
}

std::size_t Scaled(std::size_t count, double scale) {
  return static_cast<std::size_t>(std::llround(static_cast<double>(count) * scale));
}

void Write(const fs::path& root, const std::string& relative, const std::string& bytes) {
  const fs::path path = root / relative;
  fs::create_directories(path.parent_path());
  WriteBytes(path.string(), bytes);
}

// `count` stock entries spread over `tops` with random weights, in the order given.
std::vector<TZipWriterEntry> SpreadStock(const std::vector<std::string_view>& tops,
                                         std::size_t count, TRandom& random) {
  std::vector<std::size_t> weights;
  std::size_t total = 0;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    weights.push_back(1 + random.Below(20));
    total += weights.back();
  }
  std::vector<TZipWriterEntry> entries;
  entries.reserve(count);
  std::size_t given = 0;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    const std::size_t share =
        i + 1 == tops.size() ? count - given : std::min(count - given, count * weights[i] / total);
    AddTree(entries, tops[i], share, random, {.FDeep = true});
    given += share;
  }
  return entries;
}

void MakeStockArchives(const fs::path& root, double scale) {
  TRandom random(1);
  const std::vector<std::string_view> allTops(StockTopNames.begin(), StockTopNames.end());
  Write(root, "data/data.pak",
        MakeZip(SpreadStock(allTops, Scaled(200000, scale), random),
                {.Zip64EndRecord = true, .Zip64Placeholders = false}));
  Write(root, "data/a2p1-data.pak",
        MakeZip(SpreadStock({"GameMechanics", "MapObjects", "Textures", "UI", "Campaigns",
                             "Characters", "Heroes", "Spells", "Towns"},
                            Scaled(25000, scale), random)));
  Write(root, "data/texts.pak", MakeZip(SpreadStock({"Text", "UI"}, Scaled(20000, scale), random)));
  Write(root, "data/a2p1-texts.pak", MakeZip(SpreadStock({"Text"}, Scaled(5000, scale), random)));
  Write(root, "data/sound.pak",
        MakeZip(SpreadStock({"Sounds", "Music"}, Scaled(30000, scale), random)));
  Write(root, "data/soundsfx.pak", MakeZip(SpreadStock({"SoundFX"}, Scaled(20000, scale), random)));
}

// 50 to 2,000 entries, most add-ons small (log-uniform).
std::size_t AddOnSize(TRandom& random) {
  const double unit = static_cast<double>(random.Next() >> 11) / 9007199254740992.0;
  return static_cast<std::size_t>(std::lround(50.0 * std::pow(40.0, unit)));
}

// A stock name as an add-on maker might spell it.
std::string StockNameVariant(TRandom& random) {
  std::string name(random.Pick(StockTopNames));
  while (name == "Maps" || name == "test") {
    name = random.Pick(StockTopNames);
  }
  switch (random.Below(4)) {
    case 0:
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
      break;
    case 1:
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
      break;
    default:
      break;
  }
  return name;
}

void MakeAddOns(const fs::path& root, std::size_t count) {
  TRandom random(2);
  for (std::size_t index = 0; index < count; ++index) {
    const std::string modName = "Mod" + Padded(index, 4) + "_" + std::string(random.Pick(Stems));
    const std::size_t size = AddOnSize(random);
    // One in five touches stock names: half at once, half only in their last entries.
    const bool touches = index % 5 == 0;
    const bool touchesLate = touches && index % 10 == 0;

    TEntryStyle style;
    switch (random.Below(10)) {
      case 0:
        style.FHost = ZipHostUnix;
        style.FFlags = ZipFlagUtf8;
        break;
      case 1:
      case 2:
      case 3:
        style.FHost = ZipHostUnix;
        break;
      default:
        break;
    }
    std::vector<TZipWriterEntry> entries;
    std::size_t remaining = size;
    if (touches && !touchesLate) {
      TEntryStyle touching = style;
      touching.FSeparator = random.Below(4) == 0 ? '\\' : '/';
      const std::size_t share = 1 + random.Below(remaining / 2);
      AddTree(entries, StockNameVariant(random), share, random, touching);
      remaining -= share;
    }
    const std::size_t lateShare = touchesLate ? 1 + random.Below(3) : 0;
    // The add-on's own folders, which no stock archive has, and maps it brings along.
    const std::size_t ownTops = 1 + random.Below(4);
    for (std::size_t top = 0; top < ownTops && remaining > lateShare; ++top) {
      const std::size_t share =
          top + 1 == ownTops ? remaining - lateShare : 1 + random.Below(remaining - lateShare);
      std::string name = top == 1 ? std::string("Maps") : modName;
      if (top > 1) {
        name += '_';
        name += Padded(top, 2);
      }
      // Now and then a folder named in Russian: in UTF-8 under the flag, else in code page
      // 866 from an MS-DOS host, as old archivers stored it.
      if (top == 0 && style.FFlags == ZipFlagUtf8) {
        name += "_\xD0\x9C\xD0\xBE\xD0\xB4";
      } else if (top == 0 && style.FHost == ZipHostMsDos && index % 3 == 0) {
        name += "_\x8C\xAE\xA4";
      }
      AddTree(entries, name, share, random, style);
      remaining -= share;
    }
    if (lateShare > 0) {
      const std::string name = StockNameVariant(random) + "/" + modName + "_patch.xdb";
      for (std::size_t i = 0; i < remaining; ++i) {
        entries.push_back({.Name = name + std::to_string(i), .Host = style.FHost});
      }
    }
    const char* extension = index % 7 == 3 ? ".vxu" : ".pak";
    Write(root, "UserMODs/" + modName + extension, MakeZip(entries));
  }
}

void MakeMaps(const fs::path& root, std::size_t count) {
  TRandom random(3);
  constexpr std::array<std::string_view, 12> mapFiles = {
      "map.xdb",        "map-tag.xdb",     "MapScript.lua", "MapScript.xdb",
      "preview.dds",    "terrain.bin",     "water.bin",     "grass.bin",
      "Objectives.xdb", "Description.txt", "Name.txt",      "minimap.dds"};
  for (std::size_t index = 0; index < count; ++index) {
    const std::string mapName = "Map" + Padded(index, 4) + "_" + std::string(random.Pick(Groups));
    const std::string folder = "Maps/SingleMissions/" + mapName + "/";
    std::vector<TZipWriterEntry> entries;
    entries.push_back({.Name = folder});
    for (const std::string_view file : mapFiles) {
      entries.push_back({.Name = folder + std::string(file)});
    }
    const std::size_t extra = 10 + random.Below(15);
    entries.push_back({.Name = folder + "Texts/"});
    for (std::size_t i = 0; i < extra; ++i) {
      entries.push_back({.Name = folder + "Texts/" + std::string(random.Pick(Stems)) + "_" +
                                 Padded(i, 3) + ".txt"});
    }
    Write(root, "Maps/" + mapName + ".vxm", MakeZip(entries));
  }
}

void MakeCampaigns(const fs::path& root, std::size_t count) {
  TRandom random(4);
  for (std::size_t index = 0; index < count; ++index) {
    const std::string name = "Campaign" + Padded(index, 3) + "_" + std::string(random.Pick(Groups));
    std::vector<TZipWriterEntry> entries;
    AddTree(entries, "Campaigns", 100 + random.Below(300), random);
    Write(root, "UserCampaigns/" + name + ".vxc", MakeZip(entries));
  }
}

void MakeOddments(const fs::path& root) {
  Write(root, "bin/VX_Game.exe", MakePeWithVersion({3, 1, 0, 0}));
  Write(root, "profiles/autoexec.cfg", "");
  Write(root, "profiles/autoexec_a1.cfg", "");
  Write(root, "profiles/autoexec_a2.cfg", "");

  // Loose files and folders.
  Write(root, "data/readme.txt", "Notes left by a player.\n");
  Write(root, "data/GameMechanics/Unit/Peasant.xdb", "");
  fs::create_directories(root / "data" / "Backup");
  Write(root, "UserMODs/Installed mods.txt", "A list kept by hand.\n");
  Write(root, "UserMODs/Textures/Units/peasant.dds", "");
  fs::create_directories(root / "UserMODs" / "Old mods");
  Write(root, "Maps/notes.txt", "");

  // Broken archives.
  const std::vector<TZipWriterEntry> entries = {{.Name = "GameMechanics/Unit/Knight.xdb"}};
  Write(root, "UserMODs/Broken_NotAnArchive.pak", "This is not an archive.\n");
  Write(root, "UserMODs/Broken_Truncated.pak", MakeZip(entries, {.TruncateDirectoryBy = 9}));
  Write(root, "UserMODs/Broken_Empty.pak", "");
  Write(root, "Maps/Broken_BadRecord.vxm", MakeZip(entries, {.BadRecordSignature = true}));
  Write(root, "UserCampaigns/Broken_Spanned.vxc", MakeZip(entries, {.DiskNumber = 1}));
}

std::string MarkerText(double scale) {
  return "A generated large installation of Torvane for Tarnwick's benchmarks; not the game.\n"
         "generator " +
         std::to_string(GeneratorVersion) + ", scale " + std::to_string(scale) + "\n";
}

// True when `root` holds a complete installation from this generator at this scale.
bool IsUpToDate(const fs::path& root, double scale) {
  std::ifstream marker(root / MarkerName, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(marker)),
                         std::istreambuf_iterator<char>());
  return marker && text == MarkerText(scale);
}

void MakeLargeInstall(const fs::path& root, double scale) {
  if (IsUpToDate(root, scale)) {
    std::printf("%s is up to date\n", root.string().c_str());
    return;
  }
  if (fs::exists(root) && !fs::is_empty(root) && !fs::exists(root / MarkerName)) {
    throw std::runtime_error(root.string() + " exists and is not a generated installation");
  }
  fs::remove_all(root);
  fs::create_directories(root);
  MakeStockArchives(root, scale);
  MakeAddOns(root, Scaled(300, scale));
  MakeMaps(root, Scaled(2000, scale));
  MakeCampaigns(root, Scaled(50, scale));
  MakeOddments(root);
  // Written last: a folder with the marker is complete.
  Write(root, MarkerName, MarkerText(scale));
}

bool ParseScale(std::string_view text, double& scale) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, scale);
  return error == std::errc() && stop == end && scale > 0 && scale <= 100;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* usage = "Usage: make-large-install FOLDER [--scale X]  (0 < X <= 100)\n";
  std::string folder;
  double scale = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--scale" && i + 1 < argc && ParseScale(argv[i + 1], scale)) {
      ++i;
    } else if (argument.starts_with("--scale=") && ParseScale(argument.substr(8), scale)) {
    } else if (folder.empty() && !argument.starts_with("-")) {
      folder = argument;
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  if (folder.empty()) {
    std::fputs(usage, stderr);
    return 2;
  }
  try {
    MakeLargeInstall(folder, scale);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-large-install: %s\n", error.what());
    return 1;
  }
  return 0;
}
