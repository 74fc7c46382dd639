// The Windows window's folder edit, driven with the messages the system sends it: dropped
// items through real drop handles, a paste of several lines, Alt+Down and the browse button
// with the chooser answered by the test, Enter, and errors of its handlers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <shlobj.h>

#include "UWindowTestSupport.h"
#include "support/UTempFolder.h"

namespace tarnwick::test {
namespace {

std::wstring Wide(std::string_view utf8) {
  return WidenForDisplay(utf8);
}

TEST(FolderEdit, PathRulesOfTheChooserAndOfDrops) {
  struct TCase {
    std::wstring FPath;
    std::wstring FStripped;
  };
  for (const TCase& test : std::vector<TCase>{{L"C:\\Games\\Torvane\\", L"C:\\Games\\Torvane"},
                                              {L"C:\\Games\\Torvane", L"C:\\Games\\Torvane"},
                                              {L"C:\\Games\\\\", L"C:\\Games\\"},
                                              {L"C:\\", L"C:\\"},
                                              {L"\\", L"\\"},
                                              {L"", L""}}) {
    EXPECT_EQ(StripTrailingBackslash(test.FPath), test.FStripped) << NarrowToUtf8(test.FPath);
  }
}

// Only the first dropped item is taken: a folder gives itself, a file its folder, one
// trailing `\` removed; a disabled edit (during a run) takes nothing.
TEST(FolderEdit, TakesTheFirstDroppedItem) {
  TTempFolder place;
  const std::wstring folder = Wide(place.MakeFolder("Игры/Torvane"));
  const std::wstring file = Wide(place.WriteFile("Игры/Torvane/readme.txt"));
  struct TCase {
    const char* FName;
    std::vector<std::wstring> FItems;
    std::wstring FExpected;
  };
  const std::vector<TCase> cases = {
      {"a folder", {folder}, folder},
      {"a folder with a trailing separator", {folder + L"\\"}, folder},
      {"a file", {file}, folder},
      {"several items", {file, Wide(place.Path())}, folder},
      {"a file at a drive root", {L"C:\\boot.ini"}, L"C:\\"},
  };
  TTestWindow window;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    window.FolderEdit().SetText(L"before");
    SendMessageW(window.FolderEdit().Handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDropHandle(test.FItems)), 0);
    EXPECT_EQ(window.FolderEdit().Text(), test.FExpected);
  }

  window.FolderEdit().SetText(L"before");
  window.FolderEdit().Enable(false);
  SendMessageW(window.FolderEdit().Handle(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(MakeDropHandle({folder})), 0);
  EXPECT_EQ(window.FolderEdit().Text(), L"before");
  EXPECT_TRUE(window.FBoxes.empty());
}

TEST(FolderEdit, PasteKeepsTheFirstLineAndEnterDoesNothing) {
  TTestWindow window;
  const HWND edit = window.FolderEdit().Handle();
  window.FolderEdit().SetText(L"C:\\");
  SendMessageW(edit, EM_SETSEL, 3, 3);
  PutOnClipboard(L"Игры\\Torvane\r\nвторая строка\r\n");
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(window.FolderEdit().Text(), L"C:\\Игры\\Torvane");

  // Enter through the keyboard interface the program's loop gives the window.
  for (const UINT message : {WM_KEYDOWN, WM_CHAR, WM_KEYUP}) {
    MSG key = {edit, message, VK_RETURN, 1, 0, {}};
    window.DispatchQueuedMessage(key);
  }
  EXPECT_EQ(window.FolderEdit().Text(), L"C:\\Игры\\Torvane");
  EXPECT_EQ(window.MemoText(), window.Banner());
  EXPECT_TRUE(window.FBoxes.empty());
}

// A shortcut at `path` to `target`, as Explorer makes one.
void MakeShortcut(const std::wstring& path, const std::wstring& target) {
  TComPtr<IShellLinkW> link;
  TComPtr<IPersistFile> file;
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IShellLinkW, link.ReceiveVoid()));
  ASSERT_HRESULT_SUCCEEDED(link->SetPath(target.c_str()));
  ASSERT_HRESULT_SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid()));
  ASSERT_HRESULT_SUCCEEDED(file->Save(path.c_str(), TRUE));
}

// A folder as players copy or drop it: in quotes (Explorer's "Copy as path"), with spaces
// around it (a forum post), as the game's executable, or as a shortcut to either.
TEST(FolderEdit, TakesPastedAndDroppedPathsAsPlayersCopyThem) {
  TTempFolder place;
  // The targets' names in ASCII: Wine keeps a shortcut's target in the ANSI code page only.
  const std::wstring game = Wide(place.MakeFolder("Games/Torvane"));
  const std::wstring bin = game + L"\\bin";
  const std::wstring exe = Wide(place.WriteFile("Games/Torvane/bin/VX_Game.exe"));
  const std::wstring toGame = Wide(place.PathOf("Torvane.lnk"));
  MakeShortcut(toGame, game);
  const std::wstring toExe = Wide(place.PathOf("Играть.LNK"));
  MakeShortcut(toExe, exe);
  const std::wstring broken = Wide(place.WriteFile("Сломан.lnk", "no shortcut"));
  struct TCase {
    std::wstring FPasted;
    std::wstring FExpected;
  };
  const std::vector<TCase> cases = {
      {L"\"" + game + L"\"", game},
      {L" \t" + game + L"  \r\n\"вторая строка\"", game},
      {L" \"" + game + L"\\\" ", game + L"\\"},  // the Check button drops the separator
      {exe, bin},
      {L"\"" + exe + L"\"", bin},
      {toGame, game},
      {L"\"" + toExe + L"\"", bin},
      {broken, Wide(place.Path())},
      {L"\"C:\\Нет такой папки\\VX_Game.exe\"", L"C:\\Нет такой папки\\VX_Game.exe"},
      {L"\"", L"\""},
      {L"  ", L""},
  };
  TTestWindow window;
  const HWND edit = window.FolderEdit().Handle();
  for (const TCase& test : cases) {
    SCOPED_TRACE(NarrowToUtf8(test.FPasted));
    window.FolderEdit().SetText(L"");
    PutOnClipboard(test.FPasted);
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(window.FolderEdit().Text(), test.FExpected);
  }
  for (const TCase& test :
       std::vector<TCase>{{toGame, game}, {toExe, bin}, {broken, Wide(place.Path())}}) {
    SCOPED_TRACE(NarrowToUtf8(test.FPasted));
    SendMessageW(edit, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDropHandle({test.FPasted})), 0);
    EXPECT_EQ(window.FolderEdit().Text(), test.FExpected);
  }
  EXPECT_TRUE(window.FBoxes.empty());
}

// Alt+Down and the browse button ask for a folder, opening where the edit says; OK puts the
// folder in without its trailing `\`, Cancel changes nothing.
TEST(FolderEdit, ChooserOpensAtTheRightFolderAndFillsTheEdit) {
  TTempFolder place;
  const std::wstring existing = Wide(place.MakeFolder("Torvane"));
  const std::wstring other = Wide(place.MakeFolder("Другая"));
  TTestWindow window;
  TFolderEdit& edit = window.FolderEdit();
  std::vector<std::wstring> openedAt;
  std::wstring answer;
  edit.SetFolderChooser([&](HWND owner, const std::wstring& start) {
    EXPECT_EQ(owner, window.Handle());
    openedAt.push_back(start);
    return answer;
  });
  const auto altDown = [&] {
    SendMessageW(edit.Handle(), WM_SYSKEYDOWN, VK_DOWN, static_cast<LPARAM>(1) << 29);
  };
  const auto clickBrowse = [&] { SendMessageW(edit.BrowseButton(), BM_CLICK, 0, 0); };

  wchar_t driveRoot[MAX_PATH];
  GetFullPathNameW(L"\\", MAX_PATH, driveRoot, nullptr);

  edit.SetText(existing);  // an existing folder: the chooser opens there
  answer = other + L"\\";
  altDown();
  EXPECT_EQ(edit.Text(), other);
  EXPECT_EQ(GetFocus(), edit.Handle());

  edit.SetText(L"");  // empty: at the folder last chosen
  answer = L"";       // Cancel
  clickBrowse();
  EXPECT_EQ(edit.Text(), L"");

  edit.SetText(existing + L"\\нет");  // no folder: at the root of the current drive
  answer = L"C:\\";
  altDown();
  EXPECT_EQ(edit.Text(), L"C:\\");

  EXPECT_EQ(openedAt, (std::vector<std::wstring>{existing, other, driveRoot}));
  EXPECT_TRUE(window.FBoxes.empty());
}

// An error in a handler of the edit is shown by the default error handling and goes no
// further than the window procedure.
TEST(FolderEdit, ErrorOfAHandlerIsShownAndGoesNoFurther) {
  TTestWindow window;
  window.FolderEdit().SetFolderChooser(
      [](HWND, const std::wstring&) -> std::wstring { throw std::runtime_error("нет выбора"); });
  SendMessageW(window.FolderEdit().BrowseButton(), BM_CLICK, 0, 0);
  EXPECT_EQ(window.FBoxes, (std::vector<TShownBox>{{"нет выбора", "Tarnwick", MB_ICONERROR}}));
}

}  // namespace
}  // namespace tarnwick::test
