// The check with its archives read ahead by helper threads: the same lines as the check that
// reads each archive when it reaches it, on the sample installation and on one with broken
// archives, FIFOs and archives changed while the check runs; and the bytes held ahead.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "engine/UModChecker.h"
#include "support/UTempFolder.h"
#include "support/UTestFileLayer.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

// The system's file system, watched from several threads at once: which files were opened
// and how many bytes were read from each (by folder path and name). Reads of a MiB or more
// can be made to wait, as on a disk that answers each request after a delay; the files' bytes
// are never in the system's cache, or always.
class TCountingFileSystem final : public TFileSystem {
 public:
  struct TOptions {
    std::chrono::milliseconds FLargeReadDelay{};
    bool FCached = false;
  };
  TCountingFileSystem() : TCountingFileSystem(TOptions{}) {}
  explicit TCountingFileSystem(const TOptions& options) : FOptions(options) {}
  std::unique_ptr<TFolder> OpenFolder(std::string_view path) const override;

  bool WasOpened(const std::string& key) const {
    const std::lock_guard lock(FMutex);
    return FOpened.count(key) != 0;
  }
  std::map<std::string, std::uint64_t> BytesRead() const {
    const std::lock_guard lock(FMutex);
    return FBytesRead;
  }
  void NoteOpened(const std::string& key) const {
    const std::lock_guard lock(FMutex);
    FOpened.insert(key);
  }
  void NoteRead(const std::string& key, std::uint64_t bytes) const {
    const std::lock_guard lock(FMutex);
    FBytesRead[key] += bytes;
  }
  // Around each read: waits when it is large, counting the large reads waiting at once.
  void BeforeRead(std::size_t bytes) const {
    if (bytes >= (std::size_t{1} << 20) && FOptions.FLargeReadDelay.count() > 0) {
      FMostLargeReadsAtOnce = std::max(FMostLargeReadsAtOnce.load(), ++FLargeReadsNow);
      std::this_thread::sleep_for(FOptions.FLargeReadDelay);
      --FLargeReadsNow;
    }
  }
  int MostLargeReadsAtOnce() const { return FMostLargeReadsAtOnce; }
  bool Cached() const { return FOptions.FCached; }

 private:
  const TOptions FOptions;
  mutable std::atomic<int> FLargeReadsNow = 0;
  mutable std::atomic<int> FMostLargeReadsAtOnce = 0;
  mutable std::mutex FMutex;
  mutable std::set<std::string> FOpened;
  mutable std::map<std::string, std::uint64_t> FBytesRead;
};

class TCountingFile final : public TFileReader {
 public:
  TCountingFile(std::unique_ptr<TFileReader> inner, const TCountingFileSystem& owner,
                std::string key)
      : FInner(std::move(inner)), FOwner(owner), FKey(std::move(key)) {}
  std::uint64_t Size() const override { return FInner->Size(); }
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    FOwner.NoteRead(FKey, buffer.size());
    FOwner.BeforeRead(buffer.size());
    FInner->ReadAt(offset, buffer);
  }
  std::optional<TFileStamp> Stamp() const override { return FInner->Stamp(); }
  bool ReadAtIfCached(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    if (!FOwner.Cached()) {
      return false;
    }
    ReadAt(offset, buffer);
    return true;
  }

 private:
  std::unique_ptr<TFileReader> FInner;
  const TCountingFileSystem& FOwner;
  std::string FKey;
};

class TCountingFolder final : public TFolderLayer {
 public:
  TCountingFolder(std::unique_ptr<TFolder> inner, const TCountingFileSystem& owner,
                  std::string path)
      : TFolderLayer(std::move(inner)), FOwner(owner), FPath(std::move(path)) {}
  std::unique_ptr<TFileReader> OpenFile(std::string_view name) const override {
    const std::string key = FPath + "/" + std::string(name);
    auto file = std::make_unique<TCountingFile>(TFolderLayer::OpenFile(name), FOwner, key);
    FOwner.NoteOpened(key);
    return file;
  }

 private:
  const TCountingFileSystem& FOwner;
  std::string FPath;
};

std::unique_ptr<TFolder> TCountingFileSystem::OpenFolder(std::string_view path) const {
  std::unique_ptr<TFolder> inner = SystemFileSystem().OpenFolder(path);
  if (!inner) {
    return nullptr;
  }
  return std::make_unique<TCountingFolder>(std::move(inner), *this, std::string(path));
}

enum class TMode { mSequential, mReadAhead, mTightReadAhead };

// Limits that make every rule of the read-ahead bite on a small installation.
constexpr TReadAhead::TLimits TightLimits = {3, 8 << 10, 4};

struct TReport {
  std::vector<std::string> FLines;
  TStringList FFound;
};

// One whole check of `game`, as a run makes it, with `onLine` called after each line.
TReport Check(const std::string& game, TMode mode, const TFileSystem& files,
              const std::function<void(std::string_view)>& onLine = {},
              const std::function<void(const TModChecker&)>& atEnd = {}) {
  TModChecker checker(files);
  TReport report;
  TReportLines lines(
      [&](std::string_view line) {
        report.FLines.emplace_back(line);
        if (onLine) {
          onLine(line);
        }
      },
      false);
  checker.SetEvents(&lines, false);
  const std::string data = game + "/data";
  const std::vector<std::string> dirs = {data, game + "/UserMODs", game + "/Maps",
                                         game + "/UserCampaigns"};
  if (mode != TMode::mSequential) {
    checker.StartReadAhead(
        data, dirs, mode == TMode::mTightReadAhead ? TightLimits : TArchiveReadAhead::DefaultLimits,
        TArchiveReadAhead::TStart::stAtOnce);
  }
  checker.BuildReferenceSet(data);
  for (const std::string& dir : dirs) {
    checker.ScanFolder(dir);
  }
  report.FFound = checker.FoundItems();
  if (atEnd) {
    atEnd(checker);
  }
  return report;
}

// `report` with `game` written as GAME, so runs on different folders compare.
TReport Relative(TReport report, const std::string& game) {
  const auto replace = [&game](std::string& text) {
    for (std::size_t at; (at = text.find(game)) != std::string::npos;) {
      text.replace(at, game.size(), "GAME");
    }
  };
  for (std::string& line : report.FLines) {
    replace(line);
  }
  for (std::string& item : report.FFound) {
    replace(item);
  }
  return report;
}

std::vector<std::string> Names(std::string_view top, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(std::string(top) + "/file" + std::to_string(i) + ".xdb");
  }
  return names;
}

std::string Zip(const std::vector<std::string>& names) {
  std::vector<TZipWriterEntry> entries;
  for (const std::string& name : names) {
    entries.push_back({name});
  }
  return MakeZip(entries);
}

// An installation with stock archives (one of them broken), add-ons whose directories grow
// from a few hundred bytes to tens of kB, some touching the stock names and some not, broken
// archives of every kind, a FIFO and a folder named like archives, maps and a campaign.
void MakeInstallation(const TTempFolder& game) {
  game.WriteFile("data/data.pak", Zip({"GameMechanics/a.xdb", "Textures/b.dds", "UI/c.xdb"}));
  game.WriteFile("data/texts.pak", Zip({"Text/x.txt"}));
  game.WriteFile("data/sound.pak", "not an archive");
  game.WriteFile("data/extra.pak", Zip({"UI/menu.xdb"}));
  for (int i = 0; i < 40; ++i) {
    const std::string top = i % 3 == 0 ? "Textures" : "MyMod" + std::to_string(i);
    game.WriteFile("UserMODs/mod" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".pak",
                   Zip(Names(top, 5 + i * 12)));
  }
  const std::string whole = Zip(Names("UI", 50));
  game.WriteFile("UserMODs/broken_cut.pak", whole.substr(0, whole.size() / 2));
  game.WriteFile("UserMODs/broken_empty.pak", "");
  game.WriteFile("UserMODs/broken_text.pak", "PK but no more");
  game.WriteFile("UserMODs/readme.txt", "loose");
  game.MakeFolder("UserMODs/folder.pak");
  game.MakeFolder("UserMODs/Textures");
  for (int i = 0; i < 20; ++i) {
    game.WriteFile("Maps/map" + std::to_string(i) + ".vxm",
                   Zip({"Maps/m" + std::to_string(i) + "/map.xdb", "UI/x.xdb"}));
  }
  game.WriteFile("UserCampaigns/c1.vxc", Zip({"Campaigns/c1/c.xdb"}));
#ifndef _WIN32
  ASSERT_EQ(mkfifo(game.PathOf("UserMODs/fifo.pak").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(game.PathOf("Maps/fifo.vxm").c_str(), 0600), 0);
#endif
}

TEST(ArchiveReadAhead, ReportEqualsTheSequentialOneOnTheSampleInstallation) {
  const std::string sample = TARNWICK_SAMPLE_INSTALL;
  const TReport sequential = Check(sample, TMode::mSequential, SystemFileSystem());
  ASSERT_GT(sequential.FLines.size(), 10u);
  for (const TMode mode : {TMode::mReadAhead, TMode::mTightReadAhead}) {
    const TReport parallel = Check(sample, mode, SystemFileSystem());
    EXPECT_EQ(parallel.FLines, sequential.FLines);
    EXPECT_EQ(parallel.FFound, sequential.FFound);
  }
}

// Changes made when the first add-on's verdict is written, after the read-ahead has opened
// the archives they change (they are judged later): each must be judged as it is then.
void ChangeArchivesMidRun(const TTempFolder& game) {
  // A touching add-on replaced by one that does not touch, and the other way round.
  WriteBytes(game.PathOf("UserMODs/new.tmp"), Zip({"Other/a.xdb"}));
  fs::rename(game.PathOf("UserMODs/new.tmp"), game.PathOf("UserMODs/mod21.pak"));
  WriteBytes(game.PathOf("UserMODs/new.tmp"), Zip({"UI/a.xdb"}));
  fs::rename(game.PathOf("UserMODs/new.tmp"), game.PathOf("UserMODs/mod22.pak"));
  // Removed; rewritten in place, shorter and broken.
  fs::remove(game.PathOf("UserMODs/mod24.pak"));
  WriteBytes(game.PathOf("UserMODs/mod27.pak"), "PK");
#ifndef _WIN32
  // Replaced with a FIFO: never opened for reading, and nothing waits on it.
  fs::remove(game.PathOf("UserMODs/mod30.pak"));
  ASSERT_EQ(mkfifo(game.PathOf("UserMODs/mod30.pak").c_str(), 0600), 0);
#endif
  // A broken map mended.
  WriteBytes(game.PathOf("Maps/map7.vxm"), "garbage");
}

TEST(ArchiveReadAhead, ReportEqualsTheSequentialOneWithBrokenArchivesFifosAndChangesMidRun) {
  const std::vector<std::string> changed = {"mod21.pak", "mod22.pak", "mod24.pak", "mod27.pak",
                                            "mod30.pak"};
  std::vector<TReport> reports;
  for (const TMode mode : {TMode::mSequential, TMode::mReadAhead, TMode::mTightReadAhead}) {
    TTempFolder game;
    MakeInstallation(game);
    const TCountingFileSystem files;
    bool changedYet = false;
    const auto onLine = [&](std::string_view line) {
      if (changedYet || line.find(std::string("UserMODs") + PathDelimiter + "mod00.pak") ==
                            std::string_view::npos) {
        return;
      }
      changedYet = true;
      if (mode == TMode::mReadAhead) {
        // Nothing holds the helpers back here: wait until they have the files open.
        for (const std::string& name : changed) {
          while (!files.WasOpened(game.PathOf("UserMODs") + "/" + name)) {
            std::this_thread::yield();
          }
        }
      }
      ChangeArchivesMidRun(game);
    };
    reports.push_back(Relative(Check(game.Path(), mode, files, onLine), game.Path()));
    EXPECT_TRUE(changedYet);
  }
  // The changes show: mod21 no longer touches, mod22 now does.
  const auto hasLine = [&](const std::string& line) {
    return std::find(reports[0].FLines.begin(), reports[0].FLines.end(), line) !=
           reports[0].FLines.end();
  };
  const std::string mods = std::string("GAME") + PathDelimiter + "UserMODs" + PathDelimiter;
  EXPECT_TRUE(hasLine("[???]  " + mods + "mod21.pak"));
  EXPECT_TRUE(hasLine("[!!!]  " + mods + "mod22.pak"));
  EXPECT_TRUE(hasLine("[???]  " + mods + "mod24.pak"));
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].FLines, reports[0].FLines) << "mode " << i;
    EXPECT_EQ(reports[i].FFound, reports[0].FFound) << "mode " << i;
  }
}

TEST(ArchiveReadAhead, BytesReadAheadOfTheCheckStayUnderTheBound) {
  TTempFolder game;
  MakeInstallation(game);
  const TCountingFileSystem files;
  // The archives in the order the check judges them, from a sequential run's lines.
  std::vector<std::string> order;
  const std::string data = game.PathOf("data") + "/";
  for (const char* stock : {"data.pak", "sound.pak", "texts.pak"}) {
    order.push_back(data + stock);
  }
  const TReport sequential = Check(game.Path(), TMode::mSequential, SystemFileSystem());
  for (const std::string& line : sequential.FLines) {
    if (line.size() > 7 &&
        (line.ends_with(".pak") || line.ends_with(".vxm") || line.ends_with(".vxc"))) {
      order.push_back(line.substr(7));
    }
  }
  ASSERT_GT(order.size(), 60u);
  // At each verdict, the bytes read of archives beyond the one judged next: counted by the
  // file layer, whatever the read-ahead believes it holds.
  std::uint64_t mostAhead = 0;
  std::size_t judged = 3;  // the stock archives are judged before the first verdict
  const auto onLine = [&](std::string_view line) {
    if (line.size() <= 7 || order[judged] != line.substr(7)) {
      return;
    }
    ++judged;
    const std::map<std::string, std::uint64_t> read = files.BytesRead();
    std::uint64_t ahead = 0;
    for (std::size_t i = judged + 1; i < order.size(); ++i) {
      const auto found = read.find(order[i]);
      ahead += found == read.end() ? 0 : found->second;
    }
    mostAhead = std::max(mostAhead, ahead);
  };
  std::size_t peak = 0;
  const TReport parallel =
      Check(game.Path(), TMode::mTightReadAhead, files, onLine,
            [&](const TModChecker& checker) { peak = checker.ReadAhead()->PeakBytesAhead(); });
  EXPECT_EQ(parallel.FLines, sequential.FLines);
  EXPECT_GT(judged, 40u);
  EXPECT_LE(mostAhead, TightLimits.MaxBytesAhead);
  EXPECT_GT(peak, 0u);
  EXPECT_LE(peak, TightLimits.MaxBytesAhead);
}

// A stock archive with a directory of several MiB is read in parts side by side where large
// reads wait, and in one stream where they do not; the lines are the same either way.
TEST(ArchiveReadAhead, LargeDirectoryIsReadInPartsSideBySideWhereReadsWait) {
  TTempFolder game;
  std::vector<TZipWriterEntry> entries(25000);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].Name = "GameMechanics/Unit/" + std::string(60, 'u') + std::to_string(i);
  }
  game.WriteFile("data/data.pak", MakeZip(entries));
  game.WriteFile("UserMODs/mod.pak", Zip({"GameMechanics/x.xdb"}));
  const TReport sequential = Check(game.Path(), TMode::mSequential, SystemFileSystem());
  for (const std::chrono::milliseconds delay :
       {std::chrono::milliseconds(0), std::chrono::milliseconds(30)}) {
    SCOPED_TRACE(delay.count());
    const TCountingFileSystem files({.FLargeReadDelay = delay});
    const TReport parallel = Check(game.Path(), TMode::mReadAhead, files);
    EXPECT_EQ(parallel.FLines, sequential.FLines);
    EXPECT_EQ(parallel.FFound, sequential.FFound);
    if (delay.count() > 0) {
      EXPECT_GT(files.MostLargeReadsAtOnce(), 1);
    }
  }
}

// Set going on an empty cache, the pool starts at once, so that the stock archives are read
// while the folders are listed; while the first archive is cached, the check reads alone.
TEST(ArchiveReadAhead, PoolStartsAtOnceUnlessTheFirstArchiveIsCached) {
  TTempFolder game;
  MakeInstallation(game);
  const std::string data = game.PathOf("data");
  const std::vector<std::string> dirs = {data, game.PathOf("UserMODs")};
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    const TCountingFileSystem files({.FCached = cached});
    TModChecker checker(files);
    checker.StartReadAhead(data, dirs);
    EXPECT_EQ(checker.ReadAhead()->Started(), !cached);
  }
}

TEST(ArchiveReadAhead, AnErrorInTheRunStopsTheHelpers) {
  TTempFolder game;
  MakeInstallation(game);
  for (const TMode mode : {TMode::mReadAhead, TMode::mTightReadAhead}) {
    // The log sink fails at the first add-on: the checker and its helpers go with the error.
    EXPECT_THROW(Check(game.Path(), mode, SystemFileSystem(),
                       [](std::string_view line) {
                         if (line.find("mod00.pak") != std::string_view::npos) {
                           throw std::runtime_error("window gone");
                         }
                       }),
                 std::runtime_error);
  }
}

}  // namespace
}  // namespace tarnwick::test
