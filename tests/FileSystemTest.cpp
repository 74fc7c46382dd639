// The file system where names are matched byte for byte: lookups that ignore letter case,
// the existence tests, and listings in NTFS order. Windows does this natively, so these tests
// are for the other systems only.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/UFileSystem.h"
#include "platform/UReadOnlyFile.h"
#include "support/UTempFolder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::TCurrentFolder;
using test::TTempFolder;

std::string UpperAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

void Link(const std::string& target, const std::string& link) {
  fs::create_symlink(target, link);
}

// Runs `check` on the folder `temp` where file permissions apply; `check` is given the
// folder's path to form its paths from. Root passes every permission check, so as root it
// runs in a child process that has given root up. That child starts inside the folder and is
// given ".", as the folders above it (the temporary folder's own parent included) need not
// be open to others.
void ExpectTrueWithoutRoot(const TTempFolder& temp,
                           const std::function<bool(const std::string& folder)>& check) {
  if (geteuid() != 0) {
    EXPECT_TRUE(check(temp.Path()));
    return;
  }
  EXPECT_EXIT(
      {
        constexpr uid_t Nobody = 65534;
        if (chdir(temp.Path().c_str()) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0) {
          _exit(2);
        }
        _exit(check(".") ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(FileSystemTest, ResolvePathFindsEveryPartWhateverItsCase) {
  TTempFolder temp;
  const std::string pak = temp.WriteFile("Game/Data/Texts.pak");
  const std::string cyrillic = temp.WriteFile("Game/Моды/Ёлка.pak");
  const std::string latin1 = temp.WriteFile("Game/Mods/caf\xE9.pak");  // not UTF-8

  EXPECT_EQ(ResolvePath(pak), pak);
  // Every part, the temporary folder and those above it included.
  EXPECT_EQ(ResolvePath(UpperAscii(pak)), pak);
  EXPECT_EQ(ResolvePath(temp.PathOf("GAME/data/TEXTS.PAK")), pak);
  EXPECT_EQ(ResolvePath(temp.PathOf("game/МОДЫ/ёЛКА.Pak")), cyrillic);
  EXPECT_EQ(ResolvePath(temp.PathOf("GAME/MODS/CAF\xE9.PAK")), latin1);
  // Folders keep a trailing separator; doubled separators stay as written.
  EXPECT_EQ(ResolvePath(temp.PathOf("GAME/DATA/")), temp.PathOf("Game/Data/"));
  EXPECT_EQ(ResolvePath(temp.Path() + "//GAME//DATA"), temp.Path() + "//Game//Data");
  EXPECT_EQ(ResolvePath(temp.PathOf("game/data/../MODS")), temp.PathOf("Game/Data/../Mods"));

  EXPECT_EQ(ResolvePath(temp.PathOf("Game/Data/Missing.pak")), std::nullopt);
  EXPECT_EQ(ResolvePath(temp.PathOf("Game/Data/Texts.pak/x")), std::nullopt);
  EXPECT_EQ(ResolvePath(pak + "/"), std::nullopt);
  EXPECT_EQ(ResolvePath(temp.PathOf("GAME/DATA/TEXTS.PAK/")), std::nullopt);
  EXPECT_EQ(ResolvePath(temp.PathOf("GAME/Missing/Texts.pak")), std::nullopt);
  EXPECT_EQ(ResolvePath(temp.PathOf("Game/Data/TEXTS.PA")), std::nullopt);
  EXPECT_EQ(ResolvePath(""), std::nullopt);
}

TEST(FileSystemTest, ResolvePathWorksOnRelativePaths) {
  TTempFolder temp;
  temp.WriteFile("Game/Data/Texts.pak");
  const TCurrentFolder current(temp.Path());

  EXPECT_EQ(ResolvePath("GAME/DATA/texts.pak"), "Game/Data/Texts.pak");
  EXPECT_EQ(ResolvePath("./game/data"), "./Game/Data");
  EXPECT_EQ(ResolvePath("GAME"), "Game");
  EXPECT_EQ(ResolvePath("Game/Nothing"), std::nullopt);
  EXPECT_TRUE(FileExists("game/data/TEXTS.PAK"));
  EXPECT_TRUE(FolderExists("game/DATA/"));
}

TEST(FileSystemTest, ResolvePathPrefersTheExactNameThenTheFirstInListingOrder) {
  TTempFolder temp;
  temp.WriteFile("data/inside.pak");
  for (const char* variant : {"Data", "daTA", "DAta", "dATA", "DaTa"}) {
    temp.WriteFile(variant);  // files differing from the folder in case only
  }
  temp.WriteFile("Texts/DATA.pak");
  temp.WriteFile("Texts/data.PAK");

  // An exact match wins whatever its kind ...
  EXPECT_EQ(ResolvePath(temp.PathOf("Data")), temp.PathOf("Data"));
  EXPECT_EQ(ResolvePath(temp.PathOf("data/INSIDE.PAK")), temp.PathOf("data/inside.pak"));
  EXPECT_FALSE(FolderExists(temp.PathOf("Data")));
  // ... else the first in listing order: case variants sort by raw bytes, capitals first.
  EXPECT_EQ(ResolvePath(temp.PathOf("DATA")), temp.PathOf("DAta"));
  EXPECT_EQ(ResolvePath(temp.PathOf("texts/Data.pak")), temp.PathOf("Texts/DATA.pak"));
  // The choice is made part by part and never revised: DAta is a file, so nothing lies
  // below it, although the folder data holds inside.pak.
  EXPECT_EQ(ResolvePath(temp.PathOf("DATA/inside.pak")), std::nullopt);
}

// Opening a folder and finding a path on disk walk a formed path the same way: each part as
// written when an entry of exactly that name is there, else the first in listing order equal
// to it without regard to case, and never revised. One table says what each gives, letter
// case and failures alike (a folder the check may not open is told from one that is missing).
TEST(FileSystemTest, OpeningAFolderAndFindingAPathWalkAlike) {
  TTempFolder temp;
  temp.WriteFile("Game/Data/Texts.pak");
  temp.WriteFile("Game/Моды/Ёлка.pak");
  temp.WriteFile("Game/Mods/caf\xE9.pak");  // not UTF-8
  temp.WriteFile("Cases/data/inside.pak");
  for (const char* variant : {"Data", "DAta", "daTA"}) {
    temp.WriteFile(std::string("Cases/") + variant);  // files differing from data in case only
  }
  Link(temp.PathOf("Game/Data"), temp.PathOf("FolderLink"));
  Link(temp.PathOf("Missing"), temp.PathOf("Dangling"));
  Link(temp.PathOf("Self"), temp.PathOf("Self"));
  temp.WriteFile("Unsearched/Texts.pak");
  temp.WriteFile("Closed/Inside.pak");
  fs::permissions(temp.PathOf("Unsearched"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(temp.PathOf("Closed"), fs::perms::none);

  struct TCase {
    std::string_view FPath;  // under the folder; "" for the empty path itself
    std::string_view
        FOpened;  // "" no folder, "!" throws, "?" opened but not listed, else its files
    std::string_view FOnDisk;   // "" none
    bool FPermissions = false;  // depends on permissions, which root passes
  };
  const TCase cases[] = {
      {"Game/Data", "Texts.pak", "Game/Data"},
      {"GAME/DATA", "Texts.pak", "Game/Data"},
      {"game/data/", "Texts.pak", "Game/Data/"},
      {"GAME//DATA", "Texts.pak", "Game//Data"},
      {"game/data/../МОДЫ", "Ёлка.pak", "Game/Data/../Моды"},
      {"GAME/MODS", "caf\xE9.pak", "Game/Mods"},
      {"Game/Data/Texts.pak", "", "Game/Data/Texts.pak"},
      {"GAME/DATA/TEXTS.PAK", "", "Game/Data/Texts.pak"},
      {"GAME/DATA/TEXTS.PAK/", "", ""},
      {"Game/Data/Texts.pak/x", "", ""},
      {"GAME/Missing", "", ""},
      {"Game/Missing/Data", "", ""},
      {"Game/Data/TEXTS.PA", "", ""},
      {"Cases/data", "inside.pak", "Cases/data"},
      {"Cases/Data", "", "Cases/Data"},   // the exact name wins, a file
      {"CASES/DATA", "", "Cases/DAta"},   // else the first in listing order, a file
      {"Cases/DATA/inside.pak", "", ""},  // and the choice is never revised
      {"FOLDERLINK", "Texts.pak", "FolderLink"},
      {"DANGLING", "", "Dangling"},
      {"Dangling/x", "", ""},
      {"Self", "!", "Self"},
      {"SELF", "!", "Self"},
      {"Self/x", "!", ""},
      {"Unsearched", "Texts.pak", "Unsearched", true},
      {"Unsearched/Texts.pak", "!", "", true},
      {"UNSEARCHED/TEXTS.PAK", "!", "Unsearched/Texts.pak", true},
      {"Unsearched/Missing", "!", "", true},
      {"UNSEARCHED/Missing", "!", "", true},
      {"Closed", "?", "Closed", true},
      {"CLOSED", "?", "Closed", true},
      {"Closed/Sub", "!", "", true},
      {"CLOSED/Inside.pak", "!", "", true},
  };
  // What each gives from `folder`, one line per case that differs from the table.
  const auto mismatches = [&cases](const std::string& folder, bool withPermissions) {
    std::string wrong;
    for (const TCase& test : cases) {
      if (test.FPermissions && !withPermissions) {
        continue;
      }
      const std::string path = folder + "/" + std::string(test.FPath);
      std::string opened;
      try {
        if (const std::unique_ptr<TFolder> found = SystemFileSystem().OpenFolder(path)) {
          std::vector<std::string> folders;
          std::vector<std::string> files;
          try {
            found->List(folders, files);
            for (const std::string& file : files) {
              opened += (opened.empty() ? "" : " ") + file;
            }
          } catch (const TFileError&) {
            opened = "?";
          }
        }
      } catch (const TFileError&) {
        opened = "!";
      }
      const std::optional<std::string> resolved = ResolvePath(path);
      const std::string onDisk =
          !resolved ? std::string()
                    : resolved->substr(std::min(resolved->size(), folder.size() + 1));
      if (opened != test.FOpened || onDisk != test.FOnDisk) {
        wrong +=
            std::string(test.FPath) + ": opened \"" + opened + "\", on disk \"" + onDisk + "\"\n";
      }
    }
    return wrong;
  };
  EXPECT_EQ(mismatches(temp.Path(), geteuid() != 0), "");
  EXPECT_EQ(ResolvePath(""), std::nullopt);
  EXPECT_EQ(SystemFileSystem().OpenFolder(""), nullptr);
  ExpectTrueWithoutRoot(
      temp, [&mismatches](const std::string& folder) { return mismatches(folder, true).empty(); });
}

TEST(FileSystemTest, LinksAreFollowedAndLoopsEndQuickly) {
  TTempFolder temp;
  temp.WriteFile("Real/Texts.pak");
  Link(temp.PathOf("Real"), temp.PathOf("FolderLink"));
  Link(temp.PathOf("Real/Texts.pak"), temp.PathOf("FileLink"));
  Link(temp.PathOf("Missing"), temp.PathOf("Dangling"));
  Link(temp.PathOf("Self"), temp.PathOf("Self"));
  Link(temp.PathOf("PingB"), temp.PathOf("PingA"));
  Link(temp.PathOf("PingA"), temp.PathOf("PingB"));

  EXPECT_EQ(ResolvePath(temp.PathOf("FOLDERLINK/texts.PAK")), temp.PathOf("FolderLink/Texts.pak"));
  EXPECT_TRUE(FolderExists(temp.PathOf("folderlink")));
  EXPECT_TRUE(FileExists(temp.PathOf("FILELINK")));
  EXPECT_TRUE(FileExistsByAttributes(temp.PathOf("FileLink")));

  // A dangling link is an entry, but nothing can be read through it.
  EXPECT_EQ(ResolvePath(temp.PathOf("DANGLING")), temp.PathOf("Dangling"));
  EXPECT_FALSE(FolderExists(temp.PathOf("Dangling")));
  EXPECT_FALSE(FileExists(temp.PathOf("dangling")));
  EXPECT_FALSE(FileExistsByAttributes(temp.PathOf("Dangling")));

  for (const char* loop : {"Self", "PingA", "SELF", "pinga"}) {
    SCOPED_TRACE(loop);
    const std::string path = temp.PathOf(loop);
    EXPECT_FALSE(FolderExists(path));
    EXPECT_FALSE(FileExistsByAttributes(path));
    EXPECT_EQ(ResolvePath(path + "/x"), std::nullopt);
    std::vector<std::string> folders;
    std::vector<std::string> files;
    EXPECT_FALSE(ListFolder(path, folders, files));
    // The second chance: the entry is there in its folder's listing, as a file.
    EXPECT_TRUE(FileExists(path));
  }

  std::vector<std::string> folders;
  std::vector<std::string> files;
  ASSERT_TRUE(ListFolder(temp.Path(), folders, files));
  EXPECT_EQ(folders, (std::vector<std::string>{"FolderLink", "Real"}));
  EXPECT_EQ(files, (std::vector<std::string>{"Dangling", "FileLink", "PingA", "PingB", "Self"}));
}

TEST(FileSystemTest, ASubfolderIsOpenedFromItsFolderAndNeverThroughALink) {
  TTempFolder temp;
  temp.WriteFile("item/Sub/inside.xdb");
  temp.WriteFile("item/file.xdb");
  temp.WriteFile("elsewhere/secret");
  Link(temp.PathOf("elsewhere"), temp.PathOf("item/away"));
  Link(temp.PathOf("elsewhere/secret"), temp.PathOf("item/file-link"));
  Link(temp.PathOf("nowhere"), temp.PathOf("item/dangling"));
  const std::unique_ptr<TFolder> item = SystemFileSystem().OpenFolder(temp.PathOf("item"));
  ASSERT_TRUE(item);
  const std::unique_ptr<TFolder> sub = item->OpenSubfolder("Sub");
  ASSERT_TRUE(sub);
  std::vector<std::string> folders;
  std::vector<std::string> files;
  sub->List(folders, files);
  EXPECT_EQ(files, std::vector<std::string>{"inside.xdb"});
  // Links of every kind are passed over; what is no folder cannot be opened as one.
  for (const char* link : {"away", "file-link", "dangling"}) {
    EXPECT_EQ(item->OpenSubfolder(link), nullptr) << link;
  }
  for (const char* other : {"file.xdb", "missing", "sub"}) {
    EXPECT_THROW(item->OpenSubfolder(other), TFileError) << other;
  }
}

TEST(FileSystemTest, ExistenceTests) {
  TTempFolder temp;
  const std::string file = temp.WriteFile("Profiles/AutoExec.cfg");
  const std::string folder = temp.MakeFolder("Bin");

  struct TCase {
    std::string FPath;
    bool FFolder;
    bool FFile;
  };
  const TCase cases[] = {
      {folder, true, false},
      {folder + "/", true, false},
      {temp.PathOf("BIN/"), true, false},
      {file, false, true},
      {temp.PathOf("profiles/autoexec.CFG"), false, true},
      {file + "/", false, false},
      {temp.PathOf("Profiles/autoexec_a1.cfg"), false, false},
      {temp.PathOf("Profiles/AutoExec.cfg/x"), false, false},
      {"", false, false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FPath);
    EXPECT_EQ(FolderExists(test.FPath), test.FFolder);
    EXPECT_EQ(FileExistsByAttributes(test.FPath), test.FFile);
    EXPECT_EQ(FileExists(test.FPath), test.FFile);
  }
}

TEST(FileSystemTest, FileExistsAsksTheListingWhenTheFileCannotBeExamined) {
  // A folder that may be read but not searched: its names can be listed, but stat on
  // anything inside fails with EACCES, as for a file held locked on Windows.
  TTempFolder temp;
  temp.WriteFile("Locked/Texts.pak");
  temp.MakeFolder("Locked/Sub");
  temp.MakeFolder("Locked/TEXTS.PAK");  // before Texts.pak in listing order
  fs::permissions(temp.PathOf("Locked"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  ExpectTrueWithoutRoot(temp, [](const std::string& folder) {
    const std::string locked = folder + "/Locked";
    const std::string file = locked + "/Texts.pak";
    return !FileExistsByAttributes(file) && FileExists(file) &&
           // The exact name wins, else the first in listing order, here a folder.
           FileExists(folder + "/LOCKED/Texts.pak") && !FileExists(locked + "/texts.pak") &&
           // The listing knows Sub is a folder, and that Other.pak is not there.
           !FileExists(locked + "/Sub") && !FileExists(locked + "/Other.pak") &&
           !FolderExists(locked + "/Sub");
  });
}

TEST(FileSystemTest, ListFolderSortsInListingOrderAndSplitsFolders) {
  TTempFolder temp;
  for (const char* name : {"zeta.pak", "Alpha.pak", "_readme.txt", ".hidden", "beta.PAK",
                           "ALPHA.pak", "Ёлка.pak", "яблоко.pak", "\xE9t\xE9.pak"}) {
    temp.WriteFile(name);
  }
  for (const char* name : {"Maps", "data", ".git", "GameMechanics", "UserMODs"}) {
    temp.MakeFolder(name);
  }
  std::vector<std::string> folders = {"earlier"};
  std::vector<std::string> files = {"earlier"};

  ASSERT_TRUE(ListFolder(UpperAscii(temp.Path()), folders, files));
  // Appended after what the lists held; "." and ".." never; dot entries like any other;
  // '_' after the letters and a byte that is not UTF-8 (the Latin-1 é) as its own value.
  EXPECT_EQ(folders, (std::vector<std::string>{"earlier", ".git", "data", "GameMechanics", "Maps",
                                               "UserMODs"}));
  EXPECT_EQ(files, (std::vector<std::string>{"earlier", ".hidden", "ALPHA.pak", "Alpha.pak",
                                             "beta.PAK", "zeta.pak", "_readme.txt", "\xE9t\xE9.pak",
                                             "Ёлка.pak", "яблоко.pak"}));
}

TEST(FileSystemTest, ListFolderFailsOnWhatIsNoFolder) {
  TTempFolder temp;
  const std::string file = temp.WriteFile("Texts.pak");
  temp.WriteFile("Closed/Inside.pak");
  fs::permissions(temp.PathOf("Closed"), fs::perms::none);

  for (const std::string& path : {temp.PathOf("Missing"), file, std::string()}) {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    EXPECT_FALSE(ListFolder(path, folders, files)) << path;
    EXPECT_TRUE(folders.empty());
    EXPECT_TRUE(files.empty());
  }
  ExpectTrueWithoutRoot(temp, [](const std::string& folder) {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    return !ListFolder(folder + "/Closed", folders, files) && files.empty();
  });
}

// A folder or an entry that is there but cannot be opened or examined is told from one that
// is not there: the check must say it could not read what it could not.
TEST(FileSystemTest, WhatCannotBeReadIsToldFromWhatIsMissing) {
  TTempFolder temp;
  temp.WriteFile("Closed/Inside.pak");
  temp.WriteFile("Unsearched/Texts.pak");
  fs::permissions(temp.PathOf("Closed"), fs::perms::none);
  fs::permissions(temp.PathOf("Unsearched"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ExpectTrueWithoutRoot(temp, [](const std::string& folder) {
    const TFileSystem& files = SystemFileSystem();
    const auto throws = [](const auto& action) {
      try {
        action();
      } catch (const TFileError&) {
        return true;
      }
      return false;
    };
    std::vector<std::string> folderNames;
    std::vector<std::string> fileNames;
    // Opened to reach what is inside, but its names cannot be listed.
    const std::unique_ptr<TFolder> closed = files.OpenFolder(folder + "/Closed");
    // Listed, but nothing inside can be examined or opened: found by its listing.
    const std::unique_ptr<TFolder> unsearched = files.OpenFolder(folder + "/Unsearched");
    return closed && throws([&] { closed->List(folderNames, fileNames); }) &&
           closed->KindOf("Inside.pak") == TEntryKind::ekUnreadable &&
           files.OpenFolder(folder + "/Missing") == nullptr &&
           throws([&] { files.OpenFolder(folder + "/Closed/Sub"); }) &&
           throws([&] { files.OpenFolder(folder + "/Unsearched/Texts.pak"); }) && unsearched &&
           !throws([&] { unsearched->List(folderNames, fileNames); }) &&
           throws([&] { unsearched->RequireSearch(); }) &&
           throws([&] { closed->RequireSearch(); }) &&
           unsearched->KindOf("Texts.pak") == TEntryKind::ekUnreadable &&
           unsearched->KindOf("Other.pak") == TEntryKind::ekUnreadable &&
           unsearched->Find("TEXTS.PAK") == "Texts.pak" &&
           FolderProblem(ExamineFolder(files, folder + "/Unsearched")) ==
               "cannot search the folder: Permission denied" &&
           FolderProblem(ExamineFolder(files, folder + "/Closed")) ==
               "cannot list the folder: Permission denied" &&
           FolderProblem(ExamineFolder(files, folder)).empty();
  });
}

// A listed folder opens what its listing gave as regular files without looking at them first;
// whatever stands there by the time it is opened is still checked, and a FIFO or link never
// hangs the open.
TEST(FileSystemTest, OpeningWhatAListingGaveChecksWhatIsThereNow) {
  TTempFolder temp;
  temp.WriteFile("Mods/Plain.pak", "plain");
  temp.WriteFile("Mods/Swapped.pak", "swapped");
  temp.WriteFile("Mods/Target.pak", "target");
  ASSERT_EQ(mkfifo(temp.PathOf("Mods/Pipe.pak").c_str(), 0600), 0);
  Link("Target.pak", temp.PathOf("Mods/Link.pak"));
  const std::unique_ptr<TFolder> folder = SystemFileSystem().OpenFolder(temp.PathOf("Mods"));
  ASSERT_TRUE(folder);
  std::vector<std::string> folderNames;
  std::vector<std::string> fileNames;
  folder->List(folderNames, fileNames);
  fs::remove(temp.PathOf("Mods/Swapped.pak"));
  ASSERT_EQ(mkfifo(temp.PathOf("Mods/Swapped.pak").c_str(), 0600), 0);
  temp.WriteFile("Mods/Later.pak", "later");
  struct TCase {
    const char* Name;
    std::optional<std::uint64_t> Size;  // none: refused as no regular file
  };
  for (const TCase& item :
       {TCase{"Plain.pak", 5}, TCase{"Swapped.pak", std::nullopt}, TCase{"Pipe.pak", std::nullopt},
        TCase{"Link.pak", 6}, TCase{"Later.pak", 5}}) {
    SCOPED_TRACE(item.Name);
    if (item.Size) {
      EXPECT_EQ(folder->OpenFile(item.Name)->Size(), *item.Size);
    } else {
      EXPECT_THROW(folder->OpenFile(item.Name), TNotRegularFileError);
    }
  }
}

}  // namespace
}  // namespace tarnwick
