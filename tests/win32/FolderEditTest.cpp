// The Windows window's folder edit, driven with the messages the system sends it: dropped
// items through real drop handles, a paste of several lines, Alt+Down and the browse button
// with the chooser answered by the test, Enter, and errors of its handlers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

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
  EXPECT_EQ(FirstLine(L"C:\\first\r\nsecond"), L"C:\\first");
  EXPECT_EQ(FirstLine(L"C:\\first\nsecond"), L"C:\\first");
  EXPECT_EQ(FirstLine(L"C:\\only"), L"C:\\only");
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
