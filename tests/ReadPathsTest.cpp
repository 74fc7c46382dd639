// The same report whichever way an archive's bytes reach the check: read by the check itself
// when it gets there, handed over from a tail the system had cached, or read ahead by the
// helpers, started at once, part-way through the run, or not at all because no thread can be
// had. One table of installations is checked every way, and each report must equal the one
// the check makes reading everything itself, line for line, found item for found item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/UModChecker.h"
#include "support/UExpectedReport.h"
#include "support/UTempFolder.h"
#include "support/UTestFileLayer.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

// How many of a file's last bytes (by its path below the installation, `/` between parts) the
// system has in its cache: none, some (another program read only its end), or all.
constexpr std::uint64_t AllCached = ~std::uint64_t{0};
using TCachedWhen = std::function<std::uint64_t(const std::string& relative)>;

// The system's file system, with the cache's answer for each file decided by the test: a
// file the system "has" is read as usual, one it has not refuses the read without waiting.
class TCacheFileSystem final : public TFileSystem {
 public:
  TCacheFileSystem(std::string root, TCachedWhen cached)
      : FRoot(std::move(root)), FCached(std::move(cached)) {}

  std::unique_ptr<TFolder> OpenFolder(std::string_view path) const override;

 private:
  class TFile;
  class TCachedFolder;

  std::string FRoot;
  TCachedWhen FCached;
};

class TCacheFileSystem::TFile final : public TFileReader {
 public:
  TFile(std::unique_ptr<TFileReader> inner, std::uint64_t cachedEnd)
      : FInner(std::move(inner)), FCachedEnd(cachedEnd) {}
  std::uint64_t Size() const override { return FInner->Size(); }
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    FInner->ReadAt(offset, buffer);
  }
  std::optional<TFileStamp> Stamp() const override { return FInner->Stamp(); }
  bool ReadAtIfCached(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    const std::uint64_t size = Size();
    if (offset < size - std::min(size, FCachedEnd)) {
      return false;
    }
    FInner->ReadAt(offset, buffer);
    return true;
  }

 private:
  std::unique_ptr<TFileReader> FInner;
  std::uint64_t FCachedEnd;
};

class TCacheFileSystem::TCachedFolder final : public TFolderLayer {
 public:
  TCachedFolder(std::unique_ptr<TFolder> inner, const TCachedWhen& cached, std::string relative)
      : TFolderLayer(std::move(inner)), FCached(cached), FRelative(std::move(relative)) {}
  std::unique_ptr<TFileReader> OpenFile(std::string_view name) const override {
    return std::make_unique<TFile>(TFolderLayer::OpenFile(name),
                                   FCached(FRelative + "/" + std::string(name)));
  }

 private:
  const TCachedWhen& FCached;
  std::string FRelative;
};

std::unique_ptr<TFolder> TCacheFileSystem::OpenFolder(std::string_view path) const {
  std::unique_ptr<TFolder> inner = SystemFileSystem().OpenFolder(path);
  if (!inner) {
    return nullptr;
  }
  std::string relative(path.substr(std::min(path.size(), FRoot.size() + 1)));
  for (char& c : relative) {
    c = c == '\\' ? '/' : c;
  }
  return std::make_unique<TCachedFolder>(std::move(inner), FCached, relative);
}

struct TReport {
  std::vector<std::string> FLines;
  TStringList FFound;
  std::vector<std::string> FProblems;
  bool FPoolStarted = false;  // how it was read, not part of the report
  bool FPoolRunning = false;  // at the end
};

// Which files the system has in its cache.
enum class TCache {
  cAll,
  cNone,
  cFirstOnly,  // the first stock archive the check opens, and nothing else
  cAllBut,     // everything but one file
  cEndOnly,    // the last KiB of every file, as after a program that read only the ends
};

// How the check is to read its archives; no read-ahead at all when `FReadAhead` is false.
struct TReadPath {
  std::string FWhat;
  bool FReadAhead = true;
  TReadAhead::TLimits FLimits = TArchiveReadAhead::DefaultLimits;
  TArchiveReadAhead::TStart FStart = TArchiveReadAhead::TStart::stWhenUncached;
  TCache FCache = TCache::cAll;
  std::string FAllBut = {};  // with cAllBut: the file not cached, below the installation
  // How much of a directory is held at once: small windows cut records and names in two.
  std::size_t FWindow = TZipWindows::DefaultBytes;
  // Every verdict explained, so every add-on's directory is read to its end; else the first
  // stock name decides, and the rest of the directory is only checked.
  bool FDetails = true;

  std::uint64_t CachedEnd(const std::string& relative) const {
    switch (FCache) {
      case TCache::cAll:
        return AllCached;
      case TCache::cNone:
        return 0;
      case TCache::cFirstOnly:
        return relative == "data/a2p1-data.pak" ? AllCached : 0;
      case TCache::cEndOnly:
        return 1024;
      case TCache::cAllBut:
        break;
    }
    return relative != FAllBut ? AllCached : 0;
  }
  // Whether the helpers must start on `game`: where an archive the check opens is not
  // cached, or at once, and only where a thread can be had.
  bool StartsPool(const std::string& game) const {
    const bool uncachedOpened =
        FCache == TCache::cNone || FCache == TCache::cFirstOnly ||
        (FCache == TCache::cAllBut && std::filesystem::exists(InFolder(game, FAllBut)));
    return FReadAhead && FLimits.Threads > 0 &&
           (FStart == TArchiveReadAhead::TStart::stAtOnce || uncachedOpened);
  }
  // Whether the helpers still run at the end: they stop once the check takes an archive they
  // found cached, which every installation holds after each file left uncached alone.
  bool PoolRunsToTheEnd(const std::string& game) const {
    return StartsPool(game) && FCache != TCache::cAllBut;
  }
};

// One whole check of `game` as a run makes it.
TReport Check(const std::string& game, const TReadPath& path) {
  const TCacheFileSystem files(
      game, [&path](const std::string& relative) { return path.CachedEnd(relative); });
  TModChecker checker(files);
  checker.SetDirectoryWindow(path.FWindow);
  TReport report;
  TReportLines lines([&](std::string_view line) { report.FLines.emplace_back(line); },
                     path.FDetails);
  checker.SetEvents(&lines, path.FDetails);
  const std::string data = InFolder(game, "data");
  const std::vector<std::string> dirs = {data, InFolder(game, "UserMODs"), InFolder(game, "Maps"),
                                         InFolder(game, "UserCampaigns")};
  if (path.FReadAhead) {
    checker.StartReadAhead(data, dirs, path.FLimits, path.FStart);
  }
  checker.BuildReferenceSet(data);
  for (const std::string& dir : dirs) {
    checker.ScanFolder(dir);
  }
  report.FFound = checker.FoundItems();
  report.FPoolStarted = checker.ReadAhead() != nullptr && checker.ReadAhead()->Started();
  report.FPoolRunning = checker.ReadAhead() != nullptr && checker.ReadAhead()->Running();
  for (const TCheckProblem& problem : checker.Problems()) {
    report.FProblems.push_back(problem.Path + ": " + problem.Reason);
  }
  return report;
}

// Bytes put before an archive without its offsets being adjusted, as a self-extractor's stub
// is, larger than the first read of an archive's end.
const std::string Stub = "MZ" + std::string(9000, '\x90');

std::vector<TZipWriterEntry> Entries(std::initializer_list<const char*> names) {
  std::vector<TZipWriterEntry> entries;
  for (const char* name : names) {
    entries.push_back({.Name = name});
  }
  return entries;
}

std::string SelfExtractor(std::initializer_list<const char*> names) {
  return MakeZip(Entries(names), {.Prepended = Stub});
}

// A directory of several MiB, read in parts by the helpers, or (smaller) one beyond an
// archive's first read, in records of 110 to 115 bytes.
std::string LargeArchive(const char* top, std::size_t count,
                         const TZipWriterOptions& options = {}) {
  std::vector<TZipWriterEntry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries[i].Name = std::string(top) + "/Unit/" + std::string(60, 'u') + std::to_string(i);
  }
  return MakeZip(entries, options);
}

struct TInstallation {
  const char* FWhat;
  std::function<void(const TTempFolder&)> FMake;
};

void StockArchives(const TTempFolder& game, bool selfExtracting) {
  const auto zip = [selfExtracting](std::initializer_list<const char*> names) {
    return selfExtracting ? SelfExtractor(names) : MakeZip(Entries(names));
  };
  game.WriteFile("data/data.pak", zip({"GameMechanics/a.xdb", "Textures/b.dds", "Maps/m.xdb"}));
  game.WriteFile("data/texts.pak", zip({"Text/intro.txt"}));
  game.WriteFile("data/sound.pak", zip({"Sounds/theme.ogg"}));
  game.WriteFile("data/soundsfx.pak", zip({"SoundFX/hit.wav"}));
  game.WriteFile("data/a2p1-data.pak", zip({"UI/menu.xdb"}));
  game.WriteFile("data/a2p1-texts.pak", zip({"Text/A1/intro.txt"}));
}

std::vector<TInstallation> Installations() {
  return {
      {"the sample installation",
       [](const TTempFolder& game) {
         std::filesystem::copy(TARNWICK_SAMPLE_INSTALL, game.Path(),
                               std::filesystem::copy_options::recursive);
       }},
      {"self-extractors everywhere, offsets not adjusted",
       [](const TTempFolder& game) {
         StockArchives(game, true);
         const char* const mods[] = {"UserMODs/A.pak", "UserMODs/B.pak", "UserMODs/C.pak",
                                     "Maps/D.vxm",     "Maps/E.vxm",     "UserCampaigns/F.vxc",
                                     "data/G.pak",     "data/H.vxu",     "UserMODs/I.pak"};
         for (const char* mod : mods) {
           game.WriteFile(mod, SelfExtractor({"Textures/x.dds", "Readme.txt"}));
         }
         game.WriteFile("UserMODs/J.pak", SelfExtractor({"MyMaps/x.xdb"}));
         game.WriteFile("UserMODs/K.pak",
                        MakeZip(Entries({"Text/x.txt"}),
                                {.Prepended = Stub,
                                 .DirectoryOffsetShift = static_cast<std::int64_t>(Stub.size())}));
       }},
      {"letter case and listing order",
       [](const TTempFolder& game) {
         StockArchives(game, false);
         game.WriteFile("data/TEXTS.PAK.bak", "");
         game.WriteFile("UserMODs/b.PAK", MakeZip({"textures/x.dds"}));
         game.WriteFile("UserMODs/A.Pak", MakeZip({"Custom/x.dds"}));
         game.WriteFile("UserMODs/_first.vxu", MakeZip({"SOUNDS/x.ogg"}));
         game.WriteFile("UserMODs/10.pak", MakeZip({"UI/x"}));
         game.WriteFile("UserMODs/9.pak", MakeZip({"ui\\y"}));
         game.MakeFolder("UserMODs/GameMechanics");
         game.MakeFolder("data/textures");
       }},
      {"ZIP64, comments, broken and empty archives, large directories",
       [](const TTempFolder& game) {
         StockArchives(game, false);
         game.WriteFile("data/data.pak", LargeArchive("GameMechanics", 30000));
         game.WriteFile("UserMODs/Huge.pak", LargeArchive("Textures", 30000));
         game.WriteFile("UserMODs/Zip64.pak",
                        MakeZip(Entries({"Sounds/a.ogg"}), {.Zip64EndRecord = true}));
         game.WriteFile("UserMODs/Comment.pak",
                        MakeZip(Entries({"UI/a"}), {.Comment = std::string(20000, 'c')}));
         game.WriteFile("UserMODs/Truncated.pak",
                        MakeZip(Entries({"UI/a"}), {.TruncateDirectoryBy = 10}));
         game.WriteFile("UserMODs/Empty.pak", "");
         game.WriteFile("UserMODs/NoEntries.pak", MakeZip({}));
         game.WriteFile("UserMODs/Text.pak", "not an archive at all");
         game.WriteFile("Maps/Last.vxm", LargeArchive("Maps", 3000));
         game.WriteFile("UserCampaigns/Saga.vxc", MakeZip({"Campaigns/x"}));
       }},
      {"faults beyond the first window, in stock archives and in add-ons that touch early",
       [](const TTempFolder& game) {
         StockArchives(game, false);
         // Its stock names are not learnt, though its first records are sound.
         game.WriteFile("data/sound.pak",
                        LargeArchive("Sounds", 3000, {.BadRecordSignature = true}));
         game.WriteFile("data/soundsfx.pak", LargeArchive("SoundFX", 3000, {.CountAdjustment = 1}));
         game.WriteFile("UserMODs/Sounds.pak", MakeZip({"Sounds/x.ogg"}));
         game.WriteFile("UserMODs/SoundFX.pak", MakeZip({"soundfx/x.wav"}));
         // Each touches a stock name in its first record, and cannot be read to its end.
         game.WriteFile("UserMODs/LateSignature.pak",
                        LargeArchive("Textures", 3000, {.BadRecordSignature = true}));
         game.WriteFile("UserMODs/LateCount.pak",
                        LargeArchive("UI", 3000, {.CountAdjustment = -1}));
         game.WriteFile("UserMODs/LateEnd.pak",
                        LargeArchive("GameMechanics", 3000, {.DirectorySizeShift = -1}));
         game.WriteFile("Maps/Sound.vxm", LargeArchive("Text", 3000));
       }},
      {"a stock archive unreadable",
       [](const TTempFolder& game) {
         StockArchives(game, false);
         game.WriteFile("data/sound.pak", "no archive");
         game.WriteFile("UserMODs/Sounds.pak", MakeZip({"Sounds/x.ogg"}));
       }},
  };
}

std::vector<TReadPath> ReadPaths() {
  using enum TArchiveReadAhead::TStart;
  using enum TCache;
  const TReadAhead::TLimits tiny = {2, 4 << 10, 4};
  const TReadAhead::TLimits noThread = {0, 4 << 10, 4};
  std::vector<TReadPath> paths;
  for (const auto& row : {std::pair{TArchiveReadAhead::DefaultLimits, "default"},
                          std::pair{tiny, "tiny"}, std::pair{noThread, "no thread"}}) {
    const auto add = [&](std::string name, TArchiveReadAhead::TStart start, TCache cache,
                         std::string allBut = {}) {
      paths.push_back(
          {name + ", limits " + row.second, true, row.first, start, cache, std::move(allBut)});
    };
    add("everything cached", stWhenUncached, cAll);
    add("nothing cached", stWhenUncached, cNone);
    add("pool at once", stAtOnce, cNone);
    add("first stock archive cached, the rest not", stWhenUncached, cFirstOnly);
    add("a stock archive in the middle uncached", stWhenUncached, cAllBut, "data/sound.pak");
    add("an add-on in the middle uncached", stWhenUncached, cAllBut, "UserMODs/C.pak");
    add("another add-on in the middle uncached", stWhenUncached, cAllBut, "UserMODs/Huge.pak");
    add("the last map uncached", stWhenUncached, cAllBut, "Maps/Last.vxm");
    add("only the last KiB of each file cached", stWhenUncached, cEndOnly);
    // Windows of 61 bytes, against records of 110 bytes and more: every record and most
    // names straddle two. The helpers read as much as the limits hold ahead as their first.
    for (TReadPath path : {TReadPath{"nothing cached", true, row.first, stWhenUncached, cNone},
                           TReadPath{"everything cached", true, row.first, stWhenUncached, cAll}}) {
      path.FWhat += ", limits " + std::string(row.second) + ", windows of 61 bytes";
      path.FWindow = 61;
      paths.push_back(std::move(path));
    }
  }
  paths.push_back({.FWhat = "reading everything itself, windows of 61 bytes",
                   .FReadAhead = false,
                   .FWindow = 61});
  paths.push_back({.FWhat = "reading everything itself, windows of 4,000 bytes",
                   .FReadAhead = false,
                   .FWindow = 4000});
  return paths;
}

TEST(ReadPaths, EveryWayOfReadingGivesTheReportOfThePlainOne) {
  const std::vector<TReadPath> paths = ReadPaths();
  for (const TInstallation& installation : Installations()) {
    SCOPED_TRACE(installation.FWhat);
    const TTempFolder game;
    installation.FMake(game);
    const TReport plain =
        Check(game.Path(), {.FWhat = "reading everything itself", .FReadAhead = false});
    ASSERT_GT(plain.FLines.size(), 6u);
    for (const TReadPath& path : paths) {
      SCOPED_TRACE(path.FWhat);
      const TReport report = Check(game.Path(), path);
      EXPECT_EQ(report.FLines, plain.FLines);
      EXPECT_EQ(report.FFound, plain.FFound);
      EXPECT_EQ(report.FProblems, plain.FProblems);
      // Each row takes the way it is named for.
      EXPECT_EQ(report.FPoolStarted, path.StartsPool(game.Path()));
      EXPECT_EQ(report.FPoolRunning, path.PoolRunsToTheEnd(game.Path()));
    }
  }
}

// The self-extractors' fixture holds what it is named for: every archive modifies the game
// but the one without stock names, on the plain path too.
TEST(ReadPaths, SelfExtractorsAreJudgedByTheirEntries) {
  const TTempFolder game;
  Installations()[1].FMake(game);
  const TReport plain = Check(game.Path(), {.FWhat = "plain", .FReadAhead = false});
  EXPECT_EQ(plain.FFound.size(), 10u);
  EXPECT_TRUE(plain.FProblems.empty());
}

// The fixture of faults beyond the first window holds what it is named for: in windows of 61
// bytes, what the records before a fault showed is dropped, so only the sound archives count.
TEST(ReadPaths, FaultsBeyondTheFirstWindowUndoWhatCameBefore) {
  const TTempFolder game;
  Installations()[4].FMake(game);
  for (const bool details : {true, false}) {
    for (const std::size_t window : {std::size_t{61}, TZipWindows::DefaultBytes}) {
      SCOPED_TRACE(testing::Message() << "details " << details << ", window " << window);
      const TReport report =
          Check(game.Path(),
                {.FWhat = "plain", .FReadAhead = false, .FWindow = window, .FDetails = details});
      EXPECT_EQ(report.FFound, TStringList{InFolder(game.Path(), "Maps/Sound.vxm")});
      ASSERT_EQ(report.FProblems.size(), 2u);
      EXPECT_NE(report.FProblems[0].find("sound.pak"), std::string::npos) << report.FProblems[0];
      EXPECT_NE(report.FProblems[1].find("soundsfx.pak"), std::string::npos) << report.FProblems[1];
    }
  }
}

}  // namespace
}  // namespace tarnwick::test
