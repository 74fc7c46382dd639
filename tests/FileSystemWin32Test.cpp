// The file system of Windows as the check uses it: listings in the system's own order, the
// existence tests (a file held open without sharing included), names beyond ASCII, and paths
// past MAX_PATH through their long form.
#include "platform/UWin32Text.h"  // <windows.h> first

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/UModChecker.h"
#include "platform/UFileSystem.h"
#include "platform/UReadOnlyFile.h"
#include "platform/UWin32Path.h"
#include "support/URecordingChecker.h"
#include "support/UTempFolder.h"
#include "support/UWin32Handle.h"
#include "support/UZipWriter.h"

namespace tarnwick {
namespace {

using test::TCurrentFolder;
using test::THandle;
using test::TTempFolder;

TEST(FileSystemWin32, ListsInTheSystemsOrderWithNamesBeyondAscii) {
  TTempFolder temp;
  for (const char* name : {"zeta.pak", "Ёлка.pak", "Alpha.pak", "_readme.txt", "яблоко.pak"}) {
    temp.WriteFile(name);
  }
  for (const char* name : {"Моды", "Maps", "data"}) {
    temp.MakeFolder(name);
  }
  // The order the system gives, straight from its own search.
  std::vector<std::string> systemFolders;
  std::vector<std::string> systemFiles;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(WidenUtf8(temp.PathOf("*")).value().c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") {
      ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? systemFolders : systemFiles)
          .push_back(NarrowToUtf8(name));
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);

  std::vector<std::string> folders;
  std::vector<std::string> files;
  ASSERT_TRUE(ListFolder(temp.Path(), folders, files));
  EXPECT_EQ(folders, systemFolders);
  EXPECT_EQ(files, systemFiles);
  EXPECT_EQ(files.size(), 5u);
  EXPECT_EQ(folders.size(), 3u);
}

TEST(FileSystemWin32, ASubfolderIsOpenedFromItsFolderAndNeverThroughAReparsePoint) {
  TTempFolder temp;
  temp.WriteFile("item/Sub/inside.xdb");
  temp.WriteFile("item/file.xdb");
  temp.WriteFile("elsewhere/secret");
  const std::unique_ptr<TFolder> item = SystemFileSystem().OpenFolder(temp.PathOf("item"));
  ASSERT_TRUE(item);
  const std::unique_ptr<TFolder> sub = item->OpenSubfolder("Sub");
  ASSERT_TRUE(sub);
  std::vector<std::string> folders;
  std::vector<std::string> files;
  sub->List(folders, files);
  EXPECT_EQ(files, std::vector<std::string>{"inside.xdb"});
  // Found whatever the letter case, as the system finds names; what is no folder cannot be
  // opened as one.
  EXPECT_TRUE(item->OpenSubfolder("SUB"));
  for (const char* other : {"file.xdb", "missing"}) {
    EXPECT_THROW(item->OpenSubfolder(other), TFileError) << other;
  }
  // A link to a folder is a reparse point, passed over. Making one takes a privilege that
  // an ordinary account on Windows lacks (and that Wine may not offer).
  if (!CreateSymbolicLinkW(WidenUtf8(temp.PathOf("item/away")).value().c_str(),
                           WidenUtf8(temp.PathOf("elsewhere")).value().c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    GTEST_SKIP() << "no link to a folder can be made here (system error " << GetLastError() << ")";
  }
  const DWORD attributes = GetFileAttributesW(WidenUtf8(temp.PathOf("item/away")).value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "the link made here leads nowhere or is no reparse point";
  }
  EXPECT_EQ(item->OpenSubfolder("away"), nullptr);
}

TEST(FileSystemWin32, ExistenceTests) {
  TTempFolder temp;
  const std::string file = temp.WriteFile("Profiles/AutoExec.cfg");
  const std::string folder = temp.MakeFolder("Bin");
  const std::string cyrillic = temp.WriteFile("Моды/Ёлка.pak");
  const TCurrentFolder current(temp.Path());

  struct TCase {
    std::string FPath;
    bool FFolder;
    bool FFile;
  };
  const TCase cases[] = {
      {folder, true, false},
      {folder + "\\", true, false},
      {temp.PathOf("BIN/"), true, false},
      {file, false, true},
      {temp.PathOf("profiles/autoexec.CFG"), false, true},
      {cyrillic, false, true},
      {temp.PathOf("МОДЫ"), true, false},
      {temp.PathOf("Profiles/autoexec_a1.cfg"), false, false},
      {temp.PathOf("Profiles/AutoExec.cfg/x"), false, false},
      {temp.PathOf("Missing/AutoExec.cfg"), false, false},
      // Relative to the current folder, and with parts the system resolves.
      {"Bin", true, false},
      {"Bin\\..\\Profiles\\.\\AutoExec.cfg", false, true},
      {folder + "\\\\..\\Моды\\Ёлка.pak", false, true},
      {"", false, false},
      {"\xE9t\xE9.pak", false, false},  // not UTF-8: names nothing here
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FPath);
    EXPECT_EQ(FolderExists(test.FPath), test.FFolder);
    EXPECT_EQ(FileExistsByAttributes(test.FPath), test.FFile);
    EXPECT_EQ(FileExists(test.FPath), test.FFile);
  }
}

// The game or another tool may hold an add-on open without sharing it: it still exists and
// is listed as a file, and opening it fails with an error rather than passing for missing.
TEST(FileSystemWin32, AFileHeldOpenWithoutSharingStillExists) {
  TTempFolder temp;
  const std::string held = temp.WriteFile("UserMODs/Занят.pak", test::MakeZip({"Textures/a"}));
  {
    const THandle holder(CreateFileW(WidenUtf8(held).value().c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(holder.Get(), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FileExists(held));
    EXPECT_FALSE(FolderExists(held));
    const std::unique_ptr<TFolder> folder = SystemFileSystem().OpenFolder(temp.PathOf("UserMODs"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->KindOf("Занят.pak"), TEntryKind::ekFile);
    EXPECT_EQ(folder->Find("занят.PAK"), std::optional<std::string>("Занят.pak"));
    EXPECT_THROW(TReadOnlyFile{held}, TFileError);
  }
  EXPECT_NO_THROW(TReadOnlyFile{held});
}

// An open folder finds a name whatever the case asked for and gives it as the listing shows
// it: the check knows a stock archive by that name.
TEST(FileSystemWin32, FindGivesTheNameOnDisk) {
  TTempFolder temp;
  for (const char* name : {"DATA.PAK", "Texts.Pak", "a2p1-data.pak", "Ёлка.PAK"}) {
    temp.WriteFile("data/" + std::string(name));
  }
  temp.MakeFolder("data/GameMechanics");
  const std::unique_ptr<TFolder> folder = SystemFileSystem().OpenFolder(temp.PathOf("data"));
  ASSERT_NE(folder, nullptr);
  std::vector<std::string> folders;
  std::vector<std::string> files;
  ASSERT_NO_THROW(folder->List(folders, files));

  struct TCase {
    std::string_view FAsked;
    std::optional<std::string> FFound;
  };
  const TCase cases[] = {
      {"data.pak", "DATA.PAK"},         {"DATA.PAK", "DATA.PAK"},
      {"texts.pak", "Texts.Pak"},       {"A2P1-DATA.PAK", "a2p1-data.pak"},
      {"ёлка.pak", "Ёлка.PAK"},         {"gamemechanics", "GameMechanics"},
      {"sound.pak", std::nullopt},      {"data.pa", std::nullopt},
      {"*.pak", std::nullopt},  // a pattern names no entry
      {"data.pa?", std::nullopt},       {"data.pa<", std::nullopt},
      {"data\\data.pak", std::nullopt}, {"", std::nullopt},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FAsked);
    EXPECT_EQ(folder->Find(test.FAsked), test.FFound);
    if (test.FFound) {
      const bool listed = std::find(files.begin(), files.end(), *test.FFound) != files.end() ||
                          std::find(folders.begin(), folders.end(), *test.FFound) != folders.end();
      EXPECT_TRUE(listed);
    }
  }
}

TEST(FileSystemWin32, LongPathForm) {
  struct TCase {
    std::wstring_view FPath;
    std::optional<std::wstring> FLong;
  };
  const TCase cases[] = {
      {L"C:\\Games\\Torvane", L"\\\\?\\C:\\Games\\Torvane"},
      {L"c:/Games//Torvane/data/", L"\\\\?\\c:\\Games\\Torvane\\data\\"},
      {L"C:\\Games\\.\\Torvane\\bin\\..\\data", L"\\\\?\\C:\\Games\\Torvane\\data"},
      {L"C:\\..\\..\\Games", L"\\\\?\\C:\\Games"},
      {L"C:\\Games\\..", L"\\\\?\\C:\\"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"Z:\\Игры\\Ёлка.pak", L"\\\\?\\Z:\\Игры\\Ёлка.pak"},
      {L"C:\\Games\\Torvane.\\ a", L"\\\\?\\C:\\Games\\Torvane.\\ a"},  // names kept whole
      {L"\\\\server\\share\\Games\\Torvane", L"\\\\?\\UNC\\server\\share\\Games\\Torvane"},
      {L"//server/share/../Games/", L"\\\\?\\UNC\\server\\share\\Games\\"},
      {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share"},
      {L"\\\\?\\C:\\Games\\..\\x", L"\\\\?\\C:\\Games\\..\\x"},  // already long: as it is
      {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
      {L"\\\\.\\C:\\Games", L"\\\\.\\C:\\Games"},
      // Not absolute: relative, on the current drive, drive-relative, no share.
      {L"Games\\Torvane", std::nullopt},
      {L"\\Games\\Torvane", std::nullopt},
      {L"C:Games", std::nullopt},
      {L"\\\\server", std::nullopt},
      {L"\\\\server\\", std::nullopt},
      {L"", std::nullopt},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(NarrowToUtf8(test.FPath));
    EXPECT_EQ(LongPathForm(test.FPath), test.FLong);
  }
}

// An installation whose paths pass MAX_PATH (260 characters): an add-on past it, and the
// whole installation deeper than that. Every item is judged, with the paths as formed.
TEST(FileSystemWin32, DeepInstallationsAreCheckedWhole) {
  TTempFolder temp;
  const std::string longName(120, 'x');
  const std::string deepFolders = longName + "/" + longName + "/" + longName + "/Torvane";
  ASSERT_GT(temp.PathOf(deepFolders).size(), 260u + 150u);
  for (const std::string& relative : {std::string("Torvane"), deepFolders}) {
    const std::string game = temp.PathOf(relative);
    SCOPED_TRACE(game.size());
    const auto write = [&](const std::string& inGame, std::string_view content = {}) {
      return temp.WriteFile(relative + "/" + inGame, content);
    };
    write("data/data.pak", test::MakeZip({"GameMechanics/a.xdb"}));
    write("data/GameMechanics/" + longName + "/" + longName + "/d.xdb");
    const std::string addOn = write("UserMODs/" + longName + "/" + longName + ".pak",
                                    test::MakeZip({"GameMechanics/b.xdb"}));
    ASSERT_GT(addOn.size(), 260u);

    test::TRecordingChecker recorder;
    recorder.Checker.BuildReferenceSet(game + "\\data");
    recorder.Checker.ScanFolder(game + "\\data");
    recorder.Checker.ScanFolder(game + "\\UserMODs\\" + longName);
    EXPECT_EQ(recorder.Checker.FoundItems(),
              (TStringList{game + "\\data\\GameMechanics\\", addOn}));
  }
}

}  // namespace
}  // namespace tarnwick
