// File by file: which of a modifying item's files replace a stock file and which only add one,
// the files several items carry, the compact set of paths that holds the stock archives'
// files, and the default report, which all of this must leave as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/UCheckRun.h"
#include "engine/UFileByFile.h"
#include "engine/UPathSet.h"
#include "platform/UCaseFold.h"
#include "support/UFileEvents.h"
#include "support/UMemoryFileSystem.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

TEST(PathSet, FindsEveryPathInsertedAndNoOther) {
  TPathSet set;
  EXPECT_FALSE(set.Contains("a"));
  EXPECT_EQ(set.Insert("a"), std::make_pair(TPathSet::TId{0}, true));
  EXPECT_EQ(set.Insert("b/c"), std::make_pair(TPathSet::TId{1}, true));
  EXPECT_EQ(set.Insert("a"), std::make_pair(TPathSet::TId{0}, false));
  EXPECT_EQ(set.Insert(""), std::make_pair(TPathSet::TId{2}, true));  // the empty path is one
  const std::string longPath(300, 'l');  // its length takes more than a byte
  EXPECT_EQ(set.Insert(longPath), std::make_pair(TPathSet::TId{3}, true));
  EXPECT_EQ(set.Path(3), longPath);
  EXPECT_EQ(set.Path(1), "b/c");
  EXPECT_FALSE(set.Contains(longPath.substr(1)));

  // Enough paths to fill many blocks and grow the table many times: every path is found,
  // with its own text.
  const auto pathOf = [](std::size_t i) {
    return "GameMechanics/Units/" + std::string(i % 97, 'x') + "/" + std::to_string(i) + ".xdb";
  };
  TPathSet many;
  for (std::size_t i = 0; i < 60000; ++i) {
    ASSERT_TRUE(many.Insert(pathOf(i)).second) << i;
  }
  EXPECT_EQ(many.Size(), 60000u);
  for (std::size_t i = 0; i < 60000; i += 7) {
    const std::optional<TPathSet::TId> id = many.Find(pathOf(i));
    ASSERT_EQ(id, TPathSet::TId(i));
    EXPECT_EQ(many.Path(*id), pathOf(i));
  }
  EXPECT_FALSE(many.Contains(pathOf(60000)));
}

// The last record's signature broken: a walk in small windows meets the fault only at the end,
// after the names before it were read.
std::string BrokenAtTheEnd(std::initializer_list<std::string_view> names) {
  std::vector<TZipWriterEntry> entries;
  for (const std::string_view name : names) {
    entries.push_back({.Name = std::string(name)});
  }
  return MakeZip(entries, {.BadRecordSignature = true});
}

// Names stored as UTF-8 (the flag set), which the walks take as they are.
std::string Utf8Zip(std::initializer_list<std::string_view> names) {
  std::vector<TZipWriterEntry> entries;
  for (const std::string_view name : names) {
    entries.push_back({.Name = std::string(name), .Flags = 0x800});
  }
  return MakeZip(entries);
}

struct TFileCase {
  const char* FWhat;
  std::function<void(TMemoryFileSystem& files)> FMake;
  std::vector<TFileEvents::TItem> FItems;
  std::vector<std::string> FCollisions;
};

std::vector<TFileCase> FileCases() {
  const auto stock = [](TMemoryFileSystem& files) {
    files.AddFile("data/data.pak", MakeZip({"GameMechanics/", "GameMechanics/Units/a.xdb",
                                            "Textures/T.dds", "Maps/m.xdb"}));
    files.AddFile("data/texts.pak", MakeZip({"Texts/ru.txt"}));
  };
  return {
      {"replaced or added, whatever the letter case and separators",
       [stock](TMemoryFileSystem& files) {
         stock(files);
         files.AddFile("UserMODs/A.pak",
                       MakeZip({"gamemechanics\\units\\A.XDB", "GameMechanics/Units/",
                                "GameMechanics/Units/new.xdb", "Own/x", "textures/t.DDS",
                                "Maps/m.xdb", "GAMEMECHANICS/UNITS/a.xdb", "texts\\ru.txt\\"}));
       },
       // Counted once each; folder entries, files under other names and under the names
       // taken out of the set (maps) count nowhere.
       {{"UserMODs/A.pak",
         {"gamemechanics/units/A.XDB", "textures/t.DDS"},
         {"GameMechanics/Units/new.xdb"}}},
       {}},
      {"collisions among archives and loose folders of every folder, in scan order",
       [stock](TMemoryFileSystem& files) {
         stock(files);
         files.AddFile("data/GameMechanics/Units/a.xdb", "");
         files.AddFile("data/GameMechanics/Units/b.xdb", "");
         files.AddFile("UserMODs/A.pak", MakeZip({"GameMechanics/Units/a.xdb", "Textures/T.dds"}));
         files.AddFile("UserMODs/B.pak", MakeZip({"GAMEMECHANICS\\UNITS\\A.XDB", "textures/t.dds",
                                                  "GameMechanics/Units/b.xdb"}));
         files.AddFile("Maps/M.vxm", MakeZip({"Textures/T.dds", "Maps/Own/map.xdb"}));
         files.AddFile("UserCampaigns/C.vxc", MakeZip({"Maps/Own/map.xdb"}));
       },
       {{"data/GameMechanics/", {"GameMechanics/Units/a.xdb"}, {"GameMechanics/Units/b.xdb"}},
        {"UserMODs/A.pak", {"GameMechanics/Units/a.xdb", "Textures/T.dds"}, {}},
        {"UserMODs/B.pak",
         {"GAMEMECHANICS/UNITS/A.XDB", "textures/t.dds"},
         {"GameMechanics/Units/b.xdb"}},
        {"Maps/M.vxm", {"Textures/T.dds"}, {}}},
       // Each group of carriers once, its paths as the first carrier spells them; files
       // outside the stock names (the map's own) collide with nothing.
       {"data/GameMechanics/ + UserMODs/A.pak + UserMODs/B.pak: GameMechanics/Units/a.xdb",
        "data/GameMechanics/ + UserMODs/B.pak: GameMechanics/Units/b.xdb",
        "UserMODs/A.pak + UserMODs/B.pak + Maps/M.vxm: Textures/T.dds"}},
      {"names beyond ASCII folded like ASCII ones, `\\` inside stock names too",
       [](TMemoryFileSystem& files) {
         files.AddFile("data/data.pak", Utf8Zip({"Textures/Небо/Облако.dds", "Textures/Sub\\Tё.dds",
                                                 "Textures/Sub/Plain.dds"}));
         files.AddFile(
             "UserMODs/A.pak",
             Utf8Zip({"TEXTURES\\НЕБО\\ОБЛАКО.DDS", "textures/sub/tЁ.DDS", "Textures/Небо/new.dds",
                      "textures/SUB/plain.dds", "Textures/Sub/Облако.dds"}));
       },
       {{"UserMODs/A.pak",
         {"TEXTURES/НЕБО/ОБЛАКО.DDS", "textures/sub/tЁ.DDS", "textures/SUB/plain.dds"},
         {"Textures/Небо/new.dds", "Textures/Sub/Облако.dds"}}},
       {}},
      {"a stock archive beginning under the name the one before it ended with",
       [](TMemoryFileSystem& files) {
         files.AddFile("data/data.pak", MakeZip({"Textures/a.dds"}));
         files.AddFile("data/texts.pak", MakeZip({"Textures/b.dds", "Texts/ru.txt"}));
         files.AddFile("UserMODs/A.pak", MakeZip({"Textures/b.dds", "Textures/c.dds"}));
       },
       {{"UserMODs/A.pak", {"Textures/b.dds"}, {"Textures/c.dds"}}},
       {}},
      {"an add-on found unreadable at its end carries nothing",
       [stock](TMemoryFileSystem& files) {
         stock(files);
         files.AddFile("UserMODs/A.pak", MakeZip({"Textures/T.dds"}));
         files.AddFile("UserMODs/B.pak", BrokenAtTheEnd({"Textures/T.dds", "Textures/u", "Z/z"}));
         files.AddFile("UserMODs/C.pak", MakeZip({"Textures/u"}));
       },
       {{"UserMODs/A.pak", {"Textures/T.dds"}, {}}, {"UserMODs/C.pak", {}, {"Textures/u"}}},
       {}},
      {"a stock archive found broken at its end gives no paths",
       [](TMemoryFileSystem& files) {
         files.AddFile("data/data.pak",
                       BrokenAtTheEnd({"GameMechanics/a.xdb", "Textures/t.dds", "Z/z"}));
         files.AddFile("data/texts.pak", MakeZip({"GameMechanics/b.xdb"}));
         files.AddFile("UserMODs/A.pak", MakeZip({"GameMechanics/a.xdb", "GameMechanics/b.xdb"}));
       },
       {{"UserMODs/A.pak", {"GameMechanics/b.xdb"}, {"GameMechanics/a.xdb"}}},
       {}},
      {"a loose folder whose listing breaks off keeps what was listed, and says so",
       [stock](TMemoryFileSystem& files) {
         stock(files);
         files.AddFile("UserMODs/textures/T.dds", "");
         files.AddFile("UserMODs/textures/Sub/new.dds", "");
         files.AddFolder("UserMODs/textures/Sub/Empty");
         files.AddFile("UserMODs/textures/Deep/x.dds", "");
         files.AddFile("UserMODs/textures/Deep/y.dds", "");
         ASSERT_TRUE(files.FailListing("UserMODs/textures/Deep", 1));
       },
       {{"UserMODs/textures/",
         {"textures/T.dds"},
         {"textures/Deep/x.dds", "textures/Sub/new.dds"},
         true}},
       {}},
  };
}

// The details through whole runs, read in small windows so that faults are met halfway; and
// the default report, the same with the details as without them.
TEST(FileByFile, ReplacedAddedAndCollisions) {
  for (const TFileCase& test : FileCases()) {
    SCOPED_TRACE(test.FWhat);
    TMemoryFileSystem files("/game");
    test.FMake(files);
    TRunOptions options;
    options.Details = true;
    options.DirectoryWindow = 64;
    TFileEvents events("/game");
    RunCheck("/game", options, events, files);
    EXPECT_EQ(events.Items, test.FItems);
    EXPECT_EQ(events.Collisions, test.FCollisions);

    // The reasons alone, as a window asks for them: the same items, nothing file by file.
    TRunOptions reasonsOnly = options;
    reasonsOnly.FileByFile = false;
    TFileEvents reasons("/game");
    RunCheck("/game", reasonsOnly, reasons, files);
    std::vector<TFileEvents::TItem> withoutFiles = test.FItems;
    for (TFileEvents::TItem& item : withoutFiles) {
      item = {item.Path, {}, {}, false};
    }
    EXPECT_EQ(reasons.Items, withoutFiles);
    EXPECT_TRUE(reasons.Collisions.empty());

    std::string plain;
    std::string detailed;
    TReportLines plainLines([&plain](std::string_view line) { (plain += line) += '\n'; }, false);
    TReportLines detailedLines([&detailed](std::string_view line) { (detailed += line) += '\n'; },
                               false);
    const TRunResult plainResult = RunCheck("/game", {}, plainLines, files);
    const TRunResult detailedResult = RunCheck("/game", options, detailedLines, files);
    // A subfolder whose listing the system refused leaves the details, and so the check,
    // incomplete: one line more after the summary, and nothing else changed.
    std::string unread;
    for (std::size_t i = plainResult.Problems.size(); i < detailedResult.Problems.size(); ++i) {
      const TCheckProblem& problem = detailedResult.Problems[i];
      EXPECT_EQ(problem.Kind, TProblemKind::pkFolder);
      unread += " Не прочитано: " + problem.Path + " (" + problem.Reason + ")\n";
    }
    EXPECT_EQ(detailed, plain + unread);
    EXPECT_EQ(detailedResult.Outcome == TRunOutcome::roIncomplete,
              !detailedResult.Problems.empty());
    EXPECT_NE(plain.find("[!!!]"), std::string::npos) << plain;
  }
}

// A name's last part is found eight bytes at a time from its end: a stock file must be found
// whatever the lengths of its folder and of its last part, and no name beside it.
TEST(FileByFile, FindsAStockFileWhateverTheLengthsOfItsParts) {
  std::vector<std::string> paths;
  for (std::size_t folder = 1; folder <= 17; ++folder) {
    for (std::size_t last = 1; last <= 17; ++last) {
      paths.push_back(std::string(folder, 'd') + "/" + std::string(last, 'f'));
      paths.push_back("g/" + std::string(folder, 'd') + "\\" + std::string(last, 'f'));
    }
  }
  TFileByFile files;
  for (const std::string& path : paths) {
    files.HoldBackStock(path);
  }
  files.CommitStock();
  files.BeginItem(0);
  std::vector<std::string> replaced;
  std::vector<std::string> added;
  for (std::string path : paths) {
    std::replace(path.begin(), path.end(), '\\', '/');
    files.Carry(path + "y");
    added.push_back(path + "y");
    for (char& c : path) {
      c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    files.Carry(path);
    replaced.push_back(path);
  }
  EXPECT_EQ(std::vector<std::string>(files.Replaces().begin(), files.Replaces().end()), replaced);
  EXPECT_EQ(std::vector<std::string>(files.Adds().begin(), files.Adds().end()), added);
}

// A look-up first tries the block of a folder's names where the one before it ended, and the
// next: names asked in the stock order, backwards, by strides and out of order must all be
// found, and the names between, before and after the stock ones not.
TEST(FileByFile, FindsAFoldersFilesInAnyOrderOfLookUps) {
  const auto stockName = [](std::size_t at) {
    return "Textures/t" + std::to_string(1000 + 2 * at);
  };
  const auto otherName = [](std::size_t at) { return "Textures/t" + std::to_string(999 + 2 * at); };
  constexpr std::size_t Count = 500;  // some 32 blocks
  const struct {
    const char* What;
    std::function<std::size_t(std::size_t)> Order;
  } orders[] = {
      {"in order", [](std::size_t at) { return at; }},
      {"backwards", [](std::size_t at) { return Count - 1 - at; }},
      {"by strides of 17", [](std::size_t at) { return at * 17 % Count; }},
      {"by strides of 2", [](std::size_t at) { return at * 2 % Count + at * 2 / Count; }},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.What);
    // Afresh each time: a path carried again is not looked up again.
    TFileByFile files;
    for (std::size_t at = 0; at < Count; ++at) {
      files.HoldBackStock(stockName(at));
    }
    files.CommitStock();
    files.BeginItem(0);
    std::vector<std::string> replaced;
    std::vector<std::string> added;
    for (std::size_t step = 0; step <= Count; ++step) {
      const std::size_t at = step < Count ? order.Order(step) : Count;  // past the last
      files.Carry(otherName(at));
      added.push_back(otherName(at));
      if (at < Count) {
        files.Carry(stockName(at));
        replaced.push_back(stockName(at));
      }
    }
    EXPECT_EQ(std::vector<std::string>(files.Replaces().begin(), files.Replaces().end()), replaced);
    EXPECT_EQ(std::vector<std::string>(files.Adds().begin(), files.Adds().end()), added);
  }
}

// The file-by-file details as their definition reads, with plain sets and maps: what the
// compact index and the shared groups of carriers must give, path for path.
class TPlainFiles {
 public:
  void HoldBackStock(std::string_view name) { FHeld.push_back(Folded(name)); }
  void CommitStock() {
    FStock.insert(FHeld.begin(), FHeld.end());
    FHeld.clear();
  }
  void DropStock() { FHeld.clear(); }
  void BeginItem(std::size_t found) {
    FFound = found;
    FItem.clear();
    FReplaces.clear();
    FAdds.clear();
  }
  void Carry(std::string_view name) {
    if (name.empty() || name.back() == '/' || name.back() == '\\') {
      return;
    }
    const std::string folded = Folded(name);
    std::string spelled(name);
    std::replace(spelled.begin(), spelled.end(), '\\', '/');
    if (!FItem.insert(folded).second) {
      return;
    }
    if (FSpelling.emplace(folded, spelled).second) {
      FOrder.push_back(folded);
    }
    FCarriers[folded].push_back(FFound);
    (FStock.contains(folded) ? FReplaces : FAdds).push_back(spelled);
  }
  void ForgetItem() {
    for (const std::string& folded : FItem) {
      FCarriers[folded].pop_back();
    }
    FItem.clear();
    FReplaces.clear();
    FAdds.clear();
  }
  std::vector<std::string> FReplaces;
  std::vector<std::string> FAdds;
  std::map<std::vector<std::size_t>, std::vector<std::string>> Collisions() const {
    std::map<std::vector<std::size_t>, std::vector<std::string>> groups;
    for (const std::string& folded : FOrder) {
      const std::vector<std::size_t>& items = FCarriers.at(folded);
      if (items.size() > 1) {
        groups[items].push_back(FSpelling.at(folded));
      }
    }
    return groups;
  }

 private:
  static std::string Folded(std::string_view name) {
    std::string folded = FoldCase(name);
    std::replace(folded.begin(), folded.end(), '\\', '/');
    return folded;
  }
  std::vector<std::string> FHeld;
  std::set<std::string> FStock;
  std::set<std::string> FItem;
  std::size_t FFound = 0;
  std::map<std::string, std::string> FSpelling;
  std::vector<std::string> FOrder;
  std::map<std::string, std::vector<std::size_t>> FCarriers;
};

// Random stock archives and items over a few folders and names, in the shapes that strain an
// index: files beside subfolders of the same name, names out of order, letter case and `\`
// mixed, names beyond ASCII, archives dropped and items taken back; the index and the plain
// sets must agree on every list and on the collisions.
TEST(FileByFile, TheIndexAgreesWithPlainSetsOnRandomArchives) {
  std::uint64_t state = 7;
  const auto below = [&state](std::size_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((state >> 33) % bound);
  };
  const std::vector<std::string> folders = {"GameMechanics/Creature",
                                            "GameMechanics/Creature/c1",
                                            "Textures",
                                            "Textures/Небо",
                                            "UI\\Panels",
                                            ""};
  // Names of 300 bytes and of 9,000 take more than a byte of length, and eight of the latter fill
  // a block before its 16 names.
  const std::vector<std::string> names = {"c1",
                                          "c1.xdb",
                                          "c2.xdb",
                                          "Model.xdb",
                                          "Облако.dds",
                                          "a",
                                          "b",
                                          "B",
                                          "z.txt",
                                          "c10.xdb",
                                          std::string(300, 'l'),
                                          std::string(301, 'l'),
                                          std::string(9000, 'k') + "1",
                                          std::string(9000, 'k') + "2"};
  const auto randomName = [&] {
    std::string name = folders[below(folders.size())];
    if (!name.empty()) {
      name += below(4) == 0 ? '\\' : '/';
    }
    name += names[below(names.size())];
    if (below(5) == 0) {
      for (char& c : name) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      }
    }
    if (below(12) == 0) {
      name += '/';  // a folder's entry
    }
    return name;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    TFileByFile files;
    TPlainFiles plain;
    for (std::size_t archive = below(5); archive > 0; --archive) {
      for (std::size_t entry = below(40); entry > 0; --entry) {
        const std::string name = randomName();
        files.HoldBackStock(name);
        plain.HoldBackStock(name);
      }
      if (below(4) == 0) {
        files.DropStock();
        plain.DropStock();
      } else {
        files.CommitStock();
        plain.CommitStock();
      }
    }
    std::size_t found = 0;
    for (std::size_t item = below(8); item > 0; --item) {
      files.BeginItem(found);
      plain.BeginItem(found);
      for (std::size_t entry = below(30); entry > 0; --entry) {
        const std::string name = randomName();
        files.Carry(name);
        plain.Carry(name);
      }
      ASSERT_EQ(std::vector<std::string>(files.Replaces().begin(), files.Replaces().end()),
                plain.FReplaces);
      ASSERT_EQ(std::vector<std::string>(files.Adds().begin(), files.Adds().end()), plain.FAdds);
      if (below(4) == 0) {
        files.ForgetItem();
        plain.ForgetItem();
      } else {
        ++found;
      }
    }
    // In the same order too: by their items, the first, then the next.
    std::vector<std::pair<std::vector<std::size_t>, std::vector<std::string>>> collisions;
    for (const TCollision& collision : files.Collisions()) {
      collisions.emplace_back(collision.Items, std::vector<std::string>(collision.Paths.begin(),
                                                                        collision.Paths.end()));
    }
    const auto expected = plain.Collisions();
    EXPECT_EQ(collisions, decltype(collisions)(expected.begin(), expected.end()));
  }
}

}  // namespace
}  // namespace tarnwick::test
