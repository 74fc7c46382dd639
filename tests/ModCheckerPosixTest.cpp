// The check where the disk tells letter case apart, and on what only POSIX systems can put
// in a game's folder or do to its files: FIFOs, links, files truncated while read, folders
// deeper than a full path can name, folders swapped for links while they are walked, names
// that hold `\\` or bytes that are not UTF-8.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/UCheckRun.h"
#include "engine/UModChecker.h"
#include "support/UFileEvents.h"
#include "support/URecordingChecker.h"
#include "support/UTempFolder.h"
#include "support/UTestFileLayer.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

constexpr char Sep = '/';

TEST(StockArchive, OnlyTheFileAStockPathLeadsToIsSilent) {
  // A case-sensitive disk can hold case variants beside the stock archives; an add-on must
  // not hide behind one of those names.
  TTempFolder game;
  WriteZip(game, "data/data.pak", {"GameMechanics/x"});
  WriteZip(game, "data/Data.pak", {"GameMechanics/y"});
  WriteZip(game, "data/texts.pak", {"Text/a"});
  WriteZip(game, "data/TEXTS.PAK", {"gamemechanics/z"});
  // No sound.pak: the first of the variants in listing order is the stock archive.
  WriteZip(game, "data/SOUND.PAK", {"Sounds/a"});
  WriteZip(game, "data/Sound.pak", {"Sounds/b"});
  TRecordingChecker recorder;
  recorder.Checker.BuildReferenceSet(game.PathOf("data"));
  EXPECT_TRUE(recorder.Checker.IsReferenceName("Sounds"));
  recorder.Lines.clear();
  recorder.Checker.ScanFolder(game.PathOf("data"));
  const std::string data = game.PathOf("data") + Sep;
  EXPECT_EQ(recorder.Lines,
            (std::vector<std::string>{"[!!!]  " + data + "Data.pak", "[!!!]  " + data + "Sound.pak",
                                      "[!!!]  " + data + "TEXTS.PAK"}));
}

// The whole check of an installation: the reference build, then the four folders.
std::vector<std::string> CheckAll(TModChecker& checker, std::vector<std::string>& lines,
                                  const std::string& gameDir) {
  checker.BuildReferenceSet(gameDir + Sep + "data");
  for (const char* folder : {"data", "UserMODs", "Maps", "UserCampaigns"}) {
    checker.ScanFolder(gameDir + Sep + folder);
  }
  return lines;
}

// An installation whose folders are spelled `mods` and `maps` on disk.
void MakeInstallation(const TTempFolder& game, std::string_view mods, std::string_view maps) {
  WriteZip(game, "data/data.pak", {"GameMechanics/x"});
  WriteZip(game, "data/texts.pak", {"Text/a"});
  WriteZip(game, "data/extra.pak", {"Text/b"});
  for (int i = 0; i < 30; ++i) {
    WriteZip(game, std::string(mods) + "/Mod" + std::to_string(i) + ".pak",
             {i % 3 == 0 ? "GameMechanics/y" : "Maps/m"});
  }
  game.WriteFile(std::string(mods) + "/readme.txt");
  game.MakeFolder(std::string(mods) + "/Text");
  WriteZip(game, std::string(maps) + "/Island.vxm", {"Maps/Island/map.xdb"});
}

TEST(CaseOnDisk, EachScannedFolderIsLookedUpOnceAndItsItemsOpenedDirectly) {
  TTempFolder formed;
  MakeInstallation(formed, "UserMODs", "Maps");
  TTempFolder onDisk;
  MakeInstallation(onDisk, "usermods", "MAPS");

  TRecordingChecker expected;
  CheckAll(expected.Checker, expected.Lines, formed.Path());
  TTestFileSystem files;
  TRecordingChecker recorder(files);
  TModChecker& checker = recorder.Checker;
  std::vector<std::string>& lines = recorder.Lines;
  CheckAll(checker, lines, onDisk.Path());

  // The same report, paths as formed ...
  ASSERT_EQ(lines.size(), expected.Lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = expected.Lines[i];
    if (const std::size_t at = line.find(formed.Path()); at != std::string::npos) {
      line.replace(at, formed.Path().size(), onDisk.Path());
    }
    EXPECT_EQ(lines[i], line);
  }
  // ... from one lookup of each folder (data for the reference build, then the four scanned),
  // one listing of each that is there, and every archive opened by its listed name: only the
  // six stock names and the two stock archives met in the scan are looked up.
  EXPECT_EQ(files.Counts().OpenFolder, 5);
  EXPECT_EQ(files.Counts().List, 3);
  EXPECT_EQ(files.Counts().Find, 6 + 2);
  EXPECT_EQ(files.Counts().OpenFile, 2 + 1 + 30 + 1);
}

TEST(UnreadableFiles, ArchivesThatShrinkOrFailWhileReadCountAsUnreadable) {
  TTempFolder game;
  WriteZip(game, "data/data.pak", {"GameMechanics/x"});
  WriteZip(game, "data/texts.pak", {"Text/a"});
  WriteZip(game, "UserMODs/Fails.pak", {"GameMechanics/y"});
  WriteZip(game, "UserMODs/Shrinks.pak", {"GameMechanics/z"});
  WriteZip(game, "UserMODs/Sound.pak", {"GameMechanics/w"});
  TTestFileSystem files;
  // Truncated by someone else between opening and reading.
  files.FAfterOpen = [&game](const std::string& name) {
    if (name == "Shrinks.pak") {
      ASSERT_EQ(truncate(game.PathOf("UserMODs/Shrinks.pak").c_str(), 10), 0);
    }
  };
  // A failing disk under the last byte (the end record) of these.
  files.FBadByte = [](const std::string& name) {
    return name == "Fails.pak" || name == "texts.pak" ? 60 : NoFault;
  };
  TRecordingChecker recorder(files);
  TModChecker& checker = recorder.Checker;
  std::vector<std::string>& lines = recorder.Lines;
  checker.BuildReferenceSet(game.PathOf("data"));
  EXPECT_EQ(checker.Problems(), (std::vector<TCheckProblem>{{TProblemKind::pkStockArchive,
                                                             game.PathOf("data/texts.pak"),
                                                             "cannot read: Input/output error"}}));
  lines.clear();
  checker.ScanFolder(game.PathOf("UserMODs"));
  const std::string mods = game.PathOf("UserMODs") + Sep;
  EXPECT_EQ(lines, (std::vector<std::string>{"[???]  " + mods + "Fails.pak",
                                             "[???]  " + mods + "Shrinks.pak",
                                             "[!!!]  " + mods + "Sound.pak"}));
}

TEST(UnreadableFiles, StockArchivesThatAreThereButCannotBeReadAreNamed) {
  TTempFolder game;
  WriteZip(game, "data/data.pak", {"GameMechanics/x"});
  game.WriteFile("data/texts.pak", "not an archive");
  game.WriteFile("data/sound.pak");  // empty: an archive with no entries
  ASSERT_EQ(mkfifo(game.PathOf("data/soundsfx.pak").c_str(), 0600), 0);
  game.MakeFolder("data/a2p1-data.pak");  // a folder is a missing archive
  TModChecker checker;
  checker.BuildReferenceSet(game.PathOf("data"));
  const auto& unreadable = checker.Problems();
  ASSERT_EQ(unreadable.size(), 2u);
  EXPECT_EQ(unreadable[0].Kind, TProblemKind::pkStockArchive);
  EXPECT_EQ(unreadable[0].Path, game.PathOf("data/soundsfx.pak"));
  EXPECT_EQ(unreadable[0].Reason, "not a regular file");
  EXPECT_EQ(unreadable[1].Path, game.PathOf("data/texts.pak"));
  EXPECT_NE(unreadable[1].Reason.find("no end of central directory record"), std::string::npos);
  // Each build starts afresh; where none of the stock archives is, that is the one problem.
  checker.BuildReferenceSet(game.PathOf("elsewhere"));
  EXPECT_EQ(checker.Problems(),
            (std::vector<TCheckProblem>{
                {TProblemKind::pkNoStockArchives, game.PathOf("elsewhere"), {}}}));
}

// Watches files for being opened by anyone.
class TOpenWatch {
 public:
  TOpenWatch() : FDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~TOpenWatch() { close(FDescriptor); }
  void Watch(const std::string& path) {
    ASSERT_GE(inotify_add_watch(FDescriptor, path.c_str(), IN_OPEN), 0) << path;
  }
  bool SawAnOpen() const {
    alignas(inotify_event) char events[4096];
    return read(FDescriptor, events, sizeof events) > 0;
  }

 private:
  int FDescriptor;
};

TEST(HostileFiles, WhatIsNoRegularFileIsNeverOpened) {
  // Opening a device can have side effects (a terminal allocated, a tape rewound); FIFOs
  // stand in for them here, since opening one can be watched. Named like archives, directly
  // and through links, they are uncertain and never opened.
  TTempFolder game;
  WriteZip(game, "data/data.pak", {"GameMechanics/x"});
  const std::string fifo = game.PathOf("UserMODs/pipe.pak");
  game.MakeFolder("UserMODs");
  game.MakeFolder("elsewhere");
  const std::string target = game.PathOf("elsewhere/pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
  ASSERT_EQ(symlink(target.c_str(), game.PathOf("UserMODs/link.pak").c_str()), 0);
  TOpenWatch watch;
  watch.Watch(fifo);
  watch.Watch(target);

  TRecordingChecker recorder;
  recorder.Checker.BuildReferenceSet(game.PathOf("data"));
  recorder.Lines.clear();
  recorder.Checker.ScanFolder(game.PathOf("UserMODs"));
  const std::string mods = game.PathOf("UserMODs") + Sep;
  EXPECT_EQ(recorder.Lines, (std::vector<std::string>{"[???]  " + mods + "link.pak",
                                                      "[???]  " + mods + "pipe.pak"}));
  EXPECT_FALSE(watch.SawAnOpen());
}

// A folder nested deeper than a full path can name, made and removed one level at a time.
class TDeepFolder {
 public:
  explicit TDeepFolder(const std::string& base) : FPath(base) {
    int current = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; FPath.size() <= PATH_MAX + 100; ++level) {
      const std::string name = "level" + std::to_string(level) + std::string(200, 'd');
      mkdirat(current, name.c_str(), 0700);
      const int next = openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(current);
      current = next;
      FPath += Sep + name;
      FNames.push_back(name);
    }
    FDescriptor = current;
    FBase = base;
  }
  ~TDeepFolder() {
    // Removed from the bottom up, each level through its parent's descriptor.
    RemoveInside(FDescriptor);
    close(FDescriptor);
    int parent = open(FBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<int> chain{parent};
    for (std::size_t i = 0; i + 1 < FNames.size(); ++i) {
      chain.push_back(openat(chain.back(), FNames[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    for (std::size_t i = FNames.size(); i-- > 0;) {
      unlinkat(chain[i], FNames[i].c_str(), AT_REMOVEDIR);
      close(chain[i]);
    }
  }

  const std::string& Path() const { return FPath; }

  // Writes `content` to `folder`/`name` inside the deepest level.
  void Write(const std::string& folder, const std::string& name, const std::string& content) {
    mkdirat(FDescriptor, folder.c_str(), 0700);
    const int inside = openat(FDescriptor, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int file = openat(inside, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_EQ(write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(file);
    close(inside);
  }

 private:
  static void RemoveInside(int folder) {
    DIR* listing = fdopendir(dup(folder));
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      if (unlinkat(folder, name.c_str(), 0) != 0) {
        const int inside = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        RemoveInside(inside);
        close(inside);
        unlinkat(folder, name.c_str(), AT_REMOVEDIR);
      }
    }
    closedir(listing);
  }

  std::string FPath;
  std::string FBase;
  std::vector<std::string> FNames;
  int FDescriptor = -1;
};

TEST(HostileFiles, FoldersDeeperThanAFullPathCanNameAreChecked) {
  const TTempFolder temp;
  TDeepFolder game(temp.Path());
  ASSERT_GT(game.Path().size(), std::size_t{PATH_MAX});
  game.Write("data", "data.pak", MakeZip({"GameMechanics/x"}));
  const std::string addOn = std::string(200, 'm') + ".pak";
  game.Write("UserMODs", addOn, MakeZip({"GameMechanics/y"}));
  TRecordingChecker recorder;
  recorder.Checker.BuildReferenceSet(game.Path() + Sep + "data");
  EXPECT_TRUE(recorder.Checker.IsReferenceName("GameMechanics"));
  recorder.Lines.clear();
  recorder.Checker.ScanFolder(game.Path() + Sep + "USERMODS");
  EXPECT_EQ(recorder.Lines,
            (std::vector<std::string>{"[!!!]  " + game.Path() + Sep + "USERMODS" + Sep + addOn}));
}

// The system's file system, with something done to the disk in a folder opened by its path
// (as the scan opens a modifying folder) at the last moment: after it was listed, right before
// a subfolder of it is opened.
class TBeforeOpening final : public TFileSystem {
 public:
  explicit TBeforeOpening(std::function<void(std::string_view path, std::string_view name)> act)
      : FAct(std::move(act)) {}

  std::unique_ptr<TFolder> OpenFolder(std::string_view path) const override {
    std::unique_ptr<TFolder> inner = SystemFileSystem().OpenFolder(path);
    if (!inner) {
      return nullptr;
    }
    return std::make_unique<TActing>(std::move(inner), *this, std::string(path));
  }

 private:
  class TActing final : public TFolderLayer {
   public:
    TActing(std::unique_ptr<TFolder> inner, const TBeforeOpening& owner, std::string path)
        : TFolderLayer(std::move(inner)), FOwner(owner), FPath(std::move(path)) {}
    std::unique_ptr<TFolder> OpenSubfolder(std::string_view name) const override {
      FOwner.FAct(FPath, name);
      return TFolderLayer::OpenSubfolder(name);
    }

   private:
    const TBeforeOpening& FOwner;
    std::string FPath;
  };

  std::function<void(std::string_view path, std::string_view name)> FAct;
};

TEST(HostileFiles, AFolderSwappedWhileWalkedLeadsNowhereOutsideTheItem) {
  // After the modifying folder was listed, right before its subfolder is opened, the
  // subfolder is swapped for something else: a link to a folder outside (whose files must
  // not become the item's), a file, or nothing. Only the link is passed over in silence.
  namespace fs = std::filesystem;
  struct TSwap {
    const char* FWhat;
    std::function<void(const std::string& sub, const std::string& outside)> FDo;
    bool FUnread;
  };
  const TSwap swaps[] = {
      {"a link to a folder outside",
       [](const std::string& sub, const std::string& outside) {
         fs::rename(sub, sub + ".away");
         fs::create_directory_symlink(outside, sub);
       },
       false},
      {"a file",
       [](const std::string& sub, const std::string&) {
         fs::rename(sub, sub + ".away");
         std::FILE* file = std::fopen(sub.c_str(), "w");
         std::fclose(file);
       },
       true},
      {"nothing",
       [](const std::string& sub, const std::string&) { fs::rename(sub, sub + ".away"); }, true},
  };
  for (const TSwap& swap : swaps) {
    SCOPED_TRACE(swap.FWhat);
    TTempFolder game;
    WriteZip(game, "data/data.pak", {"GameMechanics/a.xdb"});
    game.WriteFile("UserMODs/GameMechanics/a.xdb");
    game.WriteFile("UserMODs/GameMechanics/Sub/own.xdb");
    game.WriteFile("outside/passwd");
    game.WriteFile("outside/shadow");
    const std::string item = game.PathOf("UserMODs/GameMechanics");
    bool swapped = false;
    const TBeforeOpening files([&](std::string_view path, std::string_view name) {
      if (path.starts_with(item) && name == "Sub" && !swapped) {
        swapped = true;
        swap.FDo(item + "/Sub", game.PathOf("outside"));
      }
    });
    TRunOptions options;
    options.Details = true;
    TFileEvents carried(game.Path());
    RunCheck(game.Path(), options, carried, files);
    ASSERT_TRUE(swapped);
    ASSERT_EQ(carried.Items.size(), 1u);
    EXPECT_EQ(carried.Items[0].Replaces, std::vector<std::string>{"GameMechanics/a.xdb"});
    EXPECT_EQ(carried.Items[0].Adds, std::vector<std::string>{});
    EXPECT_EQ(carried.Items[0].Unread, swap.FUnread);
  }
}

TEST(NamesOnDisk, ANameHoldingABackslashOrBytesThatAreNotUtf8StaysWhole) {
  // A Linux disk can name a file `a\\b.xdb` or in a single-byte code page: the item carries
  // it as it is named, not as the path a\\b would be in an archive.
  TTempFolder game;
  WriteZip(game, "data/data.pak", {"GameMechanics/a/b.xdb", "GameMechanics/caf\xc3\xa9.xdb"});
  game.WriteFile("UserMODs/GameMechanics/a\\b.xdb");
  game.WriteFile("UserMODs/GameMechanics/a/b.xdb");
  game.WriteFile("UserMODs/GameMechanics/caf\xe9.xdb");
  game.WriteFile("UserMODs/GameMechanics/caf\xc3\xa9.xdb");
  game.WriteFile("UserMODs/GameMechanics/caf\xc9.xdb");
  TRunOptions options;
  options.Details = true;
  TFileEvents carried(game.Path());
  RunCheck(game.Path(), options, carried);
  ASSERT_EQ(carried.Items.size(), 1u);
  // Files in listing order, then the subfolder's.
  EXPECT_EQ(carried.Items[0].Replaces,
            (std::vector<std::string>{"GameMechanics/caf\xc3\xa9.xdb", "GameMechanics/a/b.xdb"}));
  EXPECT_EQ(carried.Items[0].Adds,
            (std::vector<std::string>{"GameMechanics/a\\b.xdb", "GameMechanics/caf\xc9.xdb",
                                      "GameMechanics/caf\xe9.xdb"}));
}

}  // namespace
}  // namespace tarnwick::test
