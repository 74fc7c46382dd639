// What the system refuses the check, wherever the check reads: one table of faults (permission,
// a folder that may be listed but not searched, I/O errors, memory and descriptors running
// out), each at one place the check reads (a stock archive, an add-on, each scanned folder, the
// walk of a modifying folder for the details) and met there through every way of reading.
// Each must end the check with errors and leave every item it could read with the verdict a
// clean run gives it. Faults met by the read-ahead's helpers alone change nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/UModChecker.h"
#include "support/UMemoryFileSystem.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

const std::string Game = std::string(1, PathDelimiter) + "game";

std::string InGame(const std::string& relative) {
  std::string path = Game + PathDelimiter + relative;
  std::replace(path.begin(), path.end(), '/', PathDelimiter);
  return path;
}

// Where the check meets the fault.
enum class TAct {
  aOpenFolder,  // opening a folder
  aList,        // listing it
  aSearch,      // reaching the entries of a folder listed (not searchable)
  aStat,        // the attributes of a file: neither its kind nor its stamp, nor an open
  aOpenFile,
  aRead,
};

// The system's refusals, as the platform layer words them.
struct TErrorKind {
  const char* FWords;
  bool FOutOfResources;
};
constexpr TErrorKind Permission{"Permission denied", false};
constexpr TErrorKind DeviceError{"Input/output error", false};
constexpr TErrorKind NoMemory{"Cannot allocate memory", true};
constexpr TErrorKind NoDescriptor{"Too many open files", true};

struct TFault {
  std::string FAt;  // below the game's folder, '/' between parts
  TAct FAct;
  TErrorKind FError;
  // Met only on the read-ahead's threads: the check, reading the same itself, gets through.
  bool FHelpersOnly = false;
  // Met this many times at most, on whichever thread (-1: always).
  int FTimes = -1;
};

class TFaultFolder;

// The in-memory installation with one fault put in the way.
class TFaultFileSystem final : public TFileSystem {
 public:
  TFaultFileSystem(const TFileSystem& inner, TFault fault)
      : FInner(inner), FFault(std::move(fault)), FCheckThread(std::this_thread::get_id()) {}

  std::unique_ptr<TFolder> OpenFolder(std::string_view path) const override;
  std::string PathOnDisk(std::string_view path) const override { return FInner.PathOnDisk(path); }
  bool FolderExists(std::string_view path) const override { return FInner.FolderExists(path); }
  bool FileExists(std::string_view path) const override { return FInner.FileExists(path); }
  std::unique_ptr<TFileReader> OpenFile(std::string_view path) const override {
    return FInner.OpenFile(path);
  }

  // Whether the fault is met by `act` on `path` (as formed from the game's folder).
  bool Meets(std::string_view path, TAct act) const {
    return act == FFault.FAct && path == InGame(FFault.FAt) &&
           (!FFault.FHelpersOnly || std::this_thread::get_id() != FCheckThread) &&
           (FFault.FTimes < 0 || FMet++ < FFault.FTimes);
  }
  [[noreturn]] void Refuse(const char* what) const {
    throw TFileRefusedError(std::string(what) + ": " + FFault.FError.FWords,
                            FFault.FError.FOutOfResources);
  }

 private:
  const TFileSystem& FInner;
  TFault FFault;
  std::thread::id FCheckThread;
  mutable std::atomic<int> FMet = 0;
};

class TFaultFile final : public TFileReader {
 public:
  TFaultFile(std::unique_ptr<TFileReader> inner, const TFaultFileSystem& owner, std::string path)
      : FInner(std::move(inner)), FOwner(owner), FPath(std::move(path)) {}
  std::uint64_t Size() const override { return FInner->Size(); }
  std::optional<TFileStamp> Stamp() const override { return FInner->Stamp(); }
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    if (FOwner.Meets(FPath, TAct::aRead)) {
      FOwner.Refuse("cannot read");
    }
    FInner->ReadAt(offset, buffer);
  }
  bool ReadAtIfCached(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    // As the system's read that must not wait: a failure is only "not cached".
    return !FOwner.Meets(FPath, TAct::aRead) && FInner->ReadAtIfCached(offset, buffer);
  }

 private:
  std::unique_ptr<TFileReader> FInner;
  const TFaultFileSystem& FOwner;
  std::string FPath;
};

class TFaultFolder final : public TFolderLayer {
 public:
  TFaultFolder(std::unique_ptr<TFolder> inner, const TFaultFileSystem& owner, std::string path)
      : TFolderLayer(std::move(inner)), FOwner(owner), FPath(IncludeTrailingPathDelimiter(path)) {}

  void List(std::vector<std::string>& folders, std::vector<std::string>& files) const override {
    if (FOwner.Meets(Own(), TAct::aList)) {
      FOwner.Refuse("cannot list the folder");
    }
    TFolderLayer::List(folders, files);
  }
  void RequireSearch() const override {
    if (Searchless()) {
      FOwner.Refuse("cannot search the folder");
    }
    TFolderLayer::RequireSearch();
  }
  TEntryKind KindOf(std::string_view name) const override {
    if (Searchless() || FOwner.Meets(Inside(name), TAct::aStat)) {
      return TEntryKind::ekUnreadable;
    }
    return TFolderLayer::KindOf(name);
  }
  std::optional<TFileStamp> StampOf(std::string_view name) const override {
    if (Searchless() || FOwner.Meets(Inside(name), TAct::aStat)) {
      return std::nullopt;
    }
    return TFolderLayer::StampOf(name);
  }
  std::unique_ptr<TFileReader> OpenFile(std::string_view name) const override {
    const std::string path = Inside(name);
    if (Searchless() || FOwner.Meets(path, TAct::aStat) || FOwner.Meets(path, TAct::aOpenFile)) {
      FOwner.Refuse("cannot open");
    }
    return std::make_unique<TFaultFile>(TFolderLayer::OpenFile(name), FOwner, path);
  }
  std::unique_ptr<TFolder> OpenSubfolder(std::string_view name) const override {
    // The walk of a modifying folder opens each subfolder from its parent.
    const std::string path = Inside(name);
    if (Searchless() || FOwner.Meets(path, TAct::aOpenFolder)) {
      FOwner.Refuse("cannot open the folder");
    }
    std::unique_ptr<TFolder> inner = TFolderLayer::OpenSubfolder(name);
    if (!inner) {
      return nullptr;
    }
    return std::make_unique<TFaultFolder>(std::move(inner), FOwner, path);
  }

 private:
  std::string Own() const { return FPath.substr(0, FPath.size() - 1); }
  std::string Inside(std::string_view name) const { return FPath + std::string(name); }
  bool Searchless() const { return FOwner.Meets(Own(), TAct::aSearch); }

  const TFaultFileSystem& FOwner;
  std::string FPath;
};

std::unique_ptr<TFolder> TFaultFileSystem::OpenFolder(std::string_view path) const {
  std::string_view own = path;
  while (own.size() > 1 && own.back() == PathDelimiter) {
    own.remove_suffix(1);
  }
  if (Meets(own, TAct::aOpenFolder)) {
    Refuse("cannot open the folder");
  }
  std::unique_ptr<TFolder> inner = FInner.OpenFolder(path);
  if (!inner) {
    return nullptr;
  }
  return std::make_unique<TFaultFolder>(std::move(inner), *this, std::string(own));
}

std::string Zip(std::vector<std::string> names) {
  std::vector<TZipWriterEntry> entries;
  for (std::string& name : names) {
    entries.push_back({.Name = std::move(name)});
  }
  return MakeZip(entries);
}

// Every place the check reads, each stock name in two stock archives (so that one of them
// unread leaves the names as they were), and items that keep their verdicts whatever is
// refused elsewhere.
void MakeInstallation(TMemoryFileSystem& files, bool cached) {
  files.AddFile("data/data.pak", Zip({"GameMechanics/a.xdb", "Textures/t.dds", "Maps/m.xdb"}), {},
                cached);
  files.AddFile("data/texts.pak", Zip({"GameMechanics/b.xdb", "Textures/u.dds"}), {}, cached);
  files.AddFile("data/sound.pak", Zip({"GameMechanics/c.xdb", "Textures/v.dds"}), {}, cached);
  files.AddFile("data/readme.txt", "read me");
  files.AddFile("data/GameMechanics/Unit/a.xdb", "");
  files.AddFile("data/GameMechanics/Unit/Deep/d.xdb", "");
  files.AddFile("UserMODs/Mod.pak", Zip({"GameMechanics/a.xdb"}), {}, cached);
  files.AddFile("UserMODs/Other.pak", Zip({"Textures/t.dds", "Textures/new.dds"}), {}, cached);
  files.AddFile("UserMODs/MapsOnly.pak", Zip({"Maps/x/map.xdb"}), {}, cached);
  files.AddFile("UserMODs/notes.txt", "");
  files.AddFolder("UserMODs/Pack");
  files.AddFile("Maps/Island.vxm", Zip({"Maps/Island/map.xdb"}), {}, cached);
  files.AddFile("Maps/Mod.vxm", Zip({"Textures/island.dds"}), {}, cached);
  files.AddFile("UserCampaigns/Saga.vxc", Zip({"Campaigns/Saga/c.xdb"}), {}, cached);
}

// How the check reads its archives.
struct TWay {
  const char* FWhat;
  bool FCached;     // the system has every file in its cache: the check reads them itself
  bool FReadAhead;  // helpers, started at once
  TReadAhead::TLimits FLimits = TArchiveReadAhead::DefaultLimits;
};

struct TReport {
  std::vector<std::string> FLines;
  std::vector<TCheckProblem> FProblems;
};

TReport Check(const TFileSystem& files, const TWay& way) {
  TModChecker checker(files);
  TReport report;
  TReportLines lines([&](std::string_view line) { report.FLines.emplace_back(line); }, true);
  checker.SetEvents(&lines, true);
  const std::string data = InGame("data");
  const std::vector<std::string> dirs = {data, InGame("UserMODs"), InGame("Maps"),
                                         InGame("UserCampaigns")};
  if (way.FReadAhead) {
    checker.StartReadAhead(data, dirs, way.FLimits, TArchiveReadAhead::TStart::stAtOnce);
  } else {
    checker.StartReadAhead(data, dirs, way.FLimits);
  }
  checker.BuildReferenceSet(data);
  for (const std::string& dir : dirs) {
    checker.ScanFolder(dir);
  }
  lines.RunSummarised(checker.FoundItems(), checker.Problems());
  report.FProblems = checker.Problems();
  return report;
}

// The verdict lines of a report, each with its reason (the details file by file aside: with
// a stock archive unread, fewer of an item's files are known to replace a stock one).
std::vector<std::string> Verdicts(const TReport& report) {
  std::vector<std::string> verdicts;
  for (std::size_t i = 0; i < report.FLines.size(); ++i) {
    const std::string& line = report.FLines[i];
    if (line.starts_with("[!!!]") || line.starts_with("[???]")) {
      verdicts.push_back(line);
      if (i + 1 < report.FLines.size()) {
        verdicts.back() += "\n" + report.FLines[i + 1];
      }
    }
  }
  return verdicts;
}

std::vector<TFault> Faults() {
  std::vector<TFault> faults;
  const TErrorKind errors[] = {Permission, DeviceError, NoMemory, NoDescriptor};
  for (const TErrorKind& error : errors) {
    for (const char* archive : {"data/data.pak", "UserMODs/Mod.pak", "Maps/Mod.vxm"}) {
      for (const TAct act : {TAct::aStat, TAct::aOpenFile, TAct::aRead}) {
        faults.push_back({archive, act, error});
      }
    }
    for (const char* folder : {"data", "UserMODs", "Maps", "UserCampaigns"}) {
      for (const TAct act : {TAct::aOpenFolder, TAct::aList}) {
        faults.push_back({folder, act, error});
      }
    }
    for (const char* inner : {"data/GameMechanics", "data/GameMechanics/Unit"}) {
      for (const TAct act : {TAct::aOpenFolder, TAct::aList}) {
        faults.push_back({inner, act, error});
      }
    }
  }
  // A folder that may be listed but not searched (mode 644): its names are there, and
  // nothing in it can be opened.
  for (const char* folder : {"data", "UserMODs", "Maps", "UserCampaigns"}) {
    faults.push_back({folder, TAct::aSearch, Permission});
  }
  return faults;
}

std::string Describe(const TFault& fault) {
  constexpr const char* acts[] = {"opening the folder", "listing", "searching",
                                  "attributes",         "opening", "reading"};
  return std::string(acts[static_cast<int>(fault.FAct)]) + " " + fault.FAt + ": " +
         fault.FError.FWords + (fault.FHelpersOnly ? " (the helpers only)" : "");
}

std::vector<TWay> Ways() {
  return {
      {"the check reads every archive itself", true, false},
      {"the read-ahead from the start", false, true},
      {"the read-ahead with tiny limits", false, true, {2, 4 << 10, 2}},
  };
}

// Whether `verdict` (a line with its explanation) is that of the item at `relative` or inside it.
bool Concerns(const std::string& verdict, const std::string& relative) {
  const std::string path = InGame(relative);
  const std::size_t at = verdict.find(path);
  if (at == std::string::npos) {
    return false;
  }
  const std::size_t end = at + path.size();
  return end == verdict.size() || verdict[end] == PathDelimiter || verdict[end] == '\n';
}

// The item whose verdict the fault may change: the folder scanned, or the item in it (a
// modifying folder for a fault in its walk).
std::string ItemOf(const TFault& fault) {
  const std::size_t first = fault.FAt.find('/');
  return fault.FAt.substr(0, first == std::string::npos ? first : fault.FAt.find('/', first + 1));
}

TEST(CheckFaults, WhatTheSystemRefusesEndsTheCheckWithErrorsAndChangesNoOtherVerdict) {
  for (const TWay& way : Ways()) {
    TMemoryFileSystem memory(Game);
    MakeInstallation(memory, way.FCached);
    const TReport clean = Check(memory, way);
    ASSERT_TRUE(clean.FProblems.empty()) << way.FWhat;
    const std::vector<std::string> cleanVerdicts = Verdicts(clean);
    for (const TFault& fault : Faults()) {
      SCOPED_TRACE(std::string(way.FWhat) + ", " + Describe(fault));
      const TFaultFileSystem files(memory, fault);
      const TReport report = Check(files, way);
      // Never clean: the check ends with errors, and the place refused is named with the
      // system's words.
      ASSERT_FALSE(report.FProblems.empty());
      const bool named = std::any_of(
          report.FProblems.begin(), report.FProblems.end(), [&](const TCheckProblem& problem) {
            return problem.Reason.find(fault.FError.FWords) != std::string::npos &&
                   Concerns(problem.Path, fault.FAt);
          });
      EXPECT_TRUE(named) << report.FProblems.front().Path << ": "
                         << report.FProblems.front().Reason;
      // A data folder that cannot be opened or searched gives no stock names: every add-on is
      // judged without them, and the problems above say so.
      if (fault.FAt == "data" && (fault.FAct == TAct::aOpenFolder || fault.FAct == TAct::aSearch)) {
        continue;
      }
      // Every verdict is a clean run's, but for the item refused (an archive not read is
      // uncertain; a modifying folder stays so, with fewer files known) and, in a folder
      // refused, its items; and no verdict of a clean run is missing but theirs.
      const std::string item = ItemOf(fault);
      const std::vector<std::string> verdicts = Verdicts(report);
      for (const std::string& verdict : verdicts) {
        if (!Concerns(verdict, item)) {
          EXPECT_NE(std::find(cleanVerdicts.begin(), cleanVerdicts.end(), verdict),
                    cleanVerdicts.end())
              << verdict;
        } else if (item == "data/GameMechanics") {
          EXPECT_TRUE(verdict.starts_with("[!!!]")) << verdict;
        } else if (item != fault.FAt.substr(0, fault.FAt.find('/'))) {
          EXPECT_TRUE(verdict.starts_with("[???]")) << verdict;
        }
      }
      for (const std::string& verdict : cleanVerdicts) {
        if (!Concerns(verdict, item)) {
          EXPECT_NE(std::find(verdicts.begin(), verdicts.end(), verdict), verdicts.end())
              << verdict;
        }
      }
    }
  }
}

// A helper that cannot open, read or hold memory for an archive hands it back: the check reads
// it itself, and the report is the clean one to the byte.
TEST(CheckFaults, WhatOnlyTheReadAheadMeetsChangesNothing) {
  for (const TWay& way : Ways()) {
    if (!way.FReadAhead) {
      continue;
    }
    TMemoryFileSystem memory(Game);
    MakeInstallation(memory, way.FCached);
    const TReport clean = Check(memory, way);
    for (const TErrorKind& error : {NoMemory, NoDescriptor, DeviceError, Permission}) {
      for (const char* archive : {"data/data.pak", "UserMODs/Mod.pak", "Maps/Mod.vxm"}) {
        for (const TAct act : {TAct::aStat, TAct::aOpenFile, TAct::aRead}) {
          const TFault fault{archive, act, error, true};
          SCOPED_TRACE(std::string(way.FWhat) + ", " + Describe(fault));
          const TReport report = Check(TFaultFileSystem(memory, fault), way);
          EXPECT_EQ(report.FLines, clean.FLines);
          EXPECT_TRUE(report.FProblems.empty());
        }
      }
    }
  }
}

// Memory or descriptors the check finds short once, while the read-ahead holds some: the
// read-ahead lets go of all it holds, and the check reads again and gets through.
TEST(CheckFaults, WhatTheCheckFindsShortOnceWhileTheReadAheadHoldsSomeChangesNothing) {
  for (const TWay& way : Ways()) {
    if (!way.FReadAhead) {
      continue;  // nothing held by anyone else: reading again would change nothing
    }
    TMemoryFileSystem memory(Game);
    MakeInstallation(memory, way.FCached);
    const TReport clean = Check(memory, way);
    for (const TErrorKind& error : {NoMemory, NoDescriptor}) {
      for (const char* archive : {"data/data.pak", "UserMODs/Mod.pak", "Maps/Mod.vxm"}) {
        for (const TAct act : {TAct::aOpenFile, TAct::aRead}) {
          const TFault fault{archive, act, error, false, 1};
          SCOPED_TRACE(std::string(way.FWhat) + ", " + Describe(fault) + ", once");
          const TReport report = Check(TFaultFileSystem(memory, fault), way);
          EXPECT_EQ(report.FLines, clean.FLines);
          EXPECT_TRUE(report.FProblems.empty());
        }
      }
      for (const char* folder : {"UserMODs", "data/GameMechanics/Unit"}) {
        const TFault fault{folder, TAct::aList, error, false, 1};
        SCOPED_TRACE(std::string(way.FWhat) + ", " + Describe(fault) + ", once");
        const TReport report = Check(TFaultFileSystem(memory, fault), way);
        EXPECT_EQ(report.FLines, clean.FLines);
        EXPECT_TRUE(report.FProblems.empty());
      }
    }
  }
}

// A stock archive's own faults (bytes read, no directory to list) are its verdict's, and an
// add-on's are too; what the stock archives hold must give names to judge by.
TEST(CheckFaults, StockArchivesWithoutNamesEndTheCheckWithErrors) {
  struct TCase {
    const char* FWhat;
    std::vector<std::pair<const char*, std::string>> FStock;
    bool FNoNames;
  };
  const std::vector<TCase> cases = {
      {"six empty files",
       {{"data.pak", ""},
        {"texts.pak", ""},
        {"sound.pak", ""},
        {"soundsfx.pak", ""},
        {"a2p1-data.pak", ""},
        {"a2p1-texts.pak", ""}},
       true},
      {"folder entries only", {{"data.pak", Zip({"GameMechanics/", "Textures/"})}}, true},
      {"maps, test and campaigns only",
       {{"data.pak", Zip({"Maps/m.xdb", "test/t", "Campaigns/c.xdb"})}},
       true},
      {"data.pak alone, empty", {{"data.pak", ""}}, true},
      {"one name among empty ones", {{"data.pak", ""}, {"texts.pak", Zip({"Text/a.txt"})}}, false},
      // Unread, it is a problem of its own; the names it may hold are not known to be none.
      {"a broken one alone", {{"data.pak", "not a zip archive"}}, false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FWhat);
    TMemoryFileSystem files(Game);
    for (const auto& [name, bytes] : test.FStock) {
      files.AddFile(std::string("data/") + name, bytes);
    }
    files.AddFile("UserMODs/Mod.pak", Zip({"GameMechanics/a.xdb"}));
    files.AddFolder("data/GameMechanics");
    const TReport report = Check(files, Ways().front());
    const bool noNames =
        std::any_of(report.FProblems.begin(), report.FProblems.end(),
                    [](const TCheckProblem& p) { return p.Kind == TProblemKind::pkNoStockNames; });
    EXPECT_EQ(noNames, test.FNoNames);
    EXPECT_FALSE(report.FProblems.empty() && test.FNoNames);
    if (test.FNoNames) {
      EXPECT_NE(std::find(report.FLines.begin(), report.FLines.end(),
                          " Стандартные архивы Torvane в " + InGame("data") +
                              " не содержат ни одного имени: сравнивать не с чем"),
                report.FLines.end());
    }
  }
}

}  // namespace
}  // namespace tarnwick::test
