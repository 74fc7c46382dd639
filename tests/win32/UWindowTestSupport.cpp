/*
 * Makes the surroundings the window tests need and reads back what the windows show. TOwnDesktop
 * moves the thread to a desktop of a known size before the first window exists and moves it back
 * on release. TTestWindow puts hooks in front of the main window's virtual calls, then hands on to
 * the base class, except for message boxes, which end in FBoxes. The free functions turn window
 * text and places into values tests can compare, and build the memory blocks that drops and pastes
 * read.
 */
#include "UWindowTestSupport.h"

#include <shlobj.h>

#include <cstring>
#include <stdexcept>

#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {

namespace {

// Where Wine's desktop program looks up the size of a desktop by its name.
constexpr const wchar_t* DesktopSizesKey = L"Software\\Wine\\Explorer\\Desktops";

}  // namespace

// The size goes into the registry before CreateDesktopW, because Wine reads it when the desktop
// starts; written later, it would have no effect on this one.
TOwnDesktop::TOwnDesktop()
    : FName(L"tarnwick-tests-" + std::to_wstring(GetCurrentProcessId())),
      FPrevious(GetThreadDesktop(GetCurrentThreadId())) {
  // A name no desktop had before in this session: one that started earlier would not
  // report its screen again.
  const std::wstring size =
      std::to_wstring(TestScreenSize.cx) + L"x" + std::to_wstring(TestScreenSize.cy);
  HKEY sizes = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, DesktopSizesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &sizes, nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("the desktops' sizes cannot be written");
  }
  // REG_SZ data is counted in bytes with its terminating null: "1024x768" is 9 wide characters, so
  // 18 bytes.
  const LSTATUS written =
      RegSetValueExW(sizes, FName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(size.c_str()),
                     static_cast<DWORD>((size.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(sizes);
  FDesktop = written == ERROR_SUCCESS
                 ? CreateDesktopW(FName.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr)
                 : nullptr;
  if (FDesktop == nullptr || !SetThreadDesktop(FDesktop)) {
    // The destructor does not run for an object whose constructor throws, so the registry value
    // and a desktop already made are given back here.
    Release();
    throw std::runtime_error("no desktop of the tests' own can be made");
  }
}

TOwnDesktop::~TOwnDesktop() {
  Release();
}

void TOwnDesktop::Release() {
  // The thread has to leave the desktop first: CloseDesktop fails on one that a thread is still
  // using.
  if (FDesktop != nullptr && SetThreadDesktop(FPrevious)) {
    CloseDesktop(FDesktop);
  }
  FDesktop = nullptr;
  // Read when the desktop started; the name is not used again.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, DesktopSizesKey, FName.c_str());
}

void PrintTo(const TShownBox& box, std::ostream* out) {
  *out << "{\"" << box.Text << "\", \"" << box.Caption << "\", icon " << box.Icon << "}";
}

TTestWindow::TTestWindow(const TDpiFunctions& dpiFunctions)
    : TMainWindow(TOnDestroy::odStay, dpiFunctions) {
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  UpdateWindow(Handle());
}

void TTestWindow::RunOn(const std::string& folder) {
  FolderEdit().SetText(WidenForDisplay(folder));
  // SendMessageW returns after the click has been handled, so the test needs no message loop of
  // its own to wait for it.
  SendMessageW(Button(), BM_CLICK, 0, 0);
}

std::string TTestWindow::MemoText() const {
  return ReadText(Memo());
}

std::string TTestWindow::EditText() {
  return ReadText(FolderEdit().Handle());
}

void TTestWindow::PresentMessageBox(const std::wstring& text, const std::wstring& caption,
                                    UINT icon) {
  // Recorded before the hook runs, so the box is kept even if the hook throws.
  FBoxes.push_back({NarrowToUtf8(text), NarrowToUtf8(caption), icon});
  if (FOnBox) {
    FOnBox(FBoxes.back());
  }
}

void TTestWindow::ProcessPendingEvents() {
  // A hook that throws leaves before the base class handles any message.
  if (FOnEvents) {
    FOnEvents();
  }
  TMainWindow::ProcessPendingEvents();
}

void TTestWindow::ReplaceMemoText(std::string_view text) {
  if (FBeforeReplace) {
    FBeforeReplace();
  }
  TMainWindow::ReplaceMemoText(text);
}

std::string ReadText(HWND window) {
  return NarrowToUtf8(ReadWindowText(window));
}

RECT ChildPlace(HWND child) {
  RECT place;
  GetWindowRect(child, &place);
  // A RECT is laid out as two POINTs, hence the count of 2: both corners go from screen to client
  // coordinates in one call.
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

SIZE ClientSize(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
  return {client.right, client.bottom};
}

HDROP MakeDropHandle(const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& path : paths) {
    list += path;
    list += L'\0';
  }
  // A second null ends the list: "C:\a" and "D:\b" take 4 + 1 + 4 + 1 + 1 = 11 characters.
  list += L'\0';
  const std::size_t bytes = list.size() * sizeof(wchar_t);
  // GHND zeroes the block, so the drop point and the other fields not set below are 0.
  const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + bytes);
  if (memory == nullptr) {
    throw std::runtime_error("no memory for a drop handle");
  }
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  // The offset from the block's start to the paths, which are copied right behind the header.
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  std::memcpy(files + 1, list.data(), bytes);
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

void PutOnClipboard(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  // The clipboard takes movable memory. It is filled before the clipboard is opened, so a failed
  // allocation leaves the old contents alone.
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) {
    throw std::runtime_error("no memory for the clipboard");
  }
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(memory);
    throw std::runtime_error("the clipboard cannot be opened");
  }
  EmptyClipboard();
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {  // the clipboard owns it now
    // A refused block still belongs to this function.
    GlobalFree(memory);
  }
  CloseClipboard();
}

std::string WriteStockInstallation(const TTempFolder& root) {
  // No entry name occurs in two archives.
  root.WriteFile("data/data.pak", MakeZip({"GameMechanics/Unit/Peasant.xdb", "UI/menu.xdb"}));
  root.WriteFile("data/texts.pak", MakeZip({"Text/intro.txt"}));
  root.WriteFile("data/sound.pak", MakeZip({"Sounds/theme.ogg"}));
  root.WriteFile("data/soundsfx.pak", MakeZip({"SoundFX/hit.wav"}));
  root.WriteFile("data/a2p1-data.pak", MakeZip({"GameMechanics/Unit/Knight.xdb"}));
  root.WriteFile("data/a2p1-texts.pak", MakeZip({"Text/A1/intro.txt"}));
  root.WriteFile("profiles/autoexec.cfg");
  return root.Path();
}

std::string SampleInstallation() {
  return TARNWICK_SAMPLE_INSTALL;
}

}  // namespace tarnwick::test

// In the global namespace, as RECT is: GoogleTest finds this and the comparison below through the
// argument's type.
void PrintTo(const RECT& place, std::ostream* out) {
  *out << "(" << place.left << ", " << place.top << ")-(" << place.right << ", " << place.bottom
       << ")";
}

bool operator==(const RECT& left, const RECT& right) {
  return EqualRect(&left, &right) != FALSE;
}
