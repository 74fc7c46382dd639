// What the Windows window's tests share: the screen they run on, the window with its boxes
// captured instead of shown and hooks into its runs, the places of its controls, and the
// shell's ways of handing text to an edit (a drop handle, the clipboard) made for real.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win32/UMainWindow.h"

namespace tarnwick::test {

// The size of the screen every window test runs on, whatever display the stage started and
// whatever ran before it: small enough that the window at its design size does not fit at
// 200 %, large enough that it does below 130 %.
inline constexpr SIZE TestScreenSize = {1024, 768};

// A desktop of this process's own, as large as TestScreenSize, for the thread that makes it,
// which must have no window yet; given back when the object goes. Wine shows a new desktop as
// a virtual screen of the size its registry names for it, and the screen a desktop of its own
// has is the only one its windows see: the monitors a Wine session reports are those of the
// last desktop that started, so without one the tests would see whatever ran before them.
class TOwnDesktop {
 public:
  TOwnDesktop();
  TOwnDesktop(const TOwnDesktop&) = delete;
  TOwnDesktop& operator=(const TOwnDesktop&) = delete;
  ~TOwnDesktop();

 private:
  void Release();

  std::wstring FName;
  HDESK FPrevious;
  HDESK FDesktop = nullptr;
};

// A message box as the window would have shown it.
struct TShownBox {
  std::string Text;  // UTF-8
  std::string Caption;
  UINT Icon = 0;  // MB_ICONERROR or MB_ICONINFORMATION
  bool operator==(const TShownBox&) const = default;
};
void PrintTo(const TShownBox& box, std::ostream* out);

// The main window, shown without taking the focus from anything, its boxes recorded rather
// than shown, with hooks into its runs.
class TTestWindow final : public TMainWindow {
 public:
  // `dpiFunctions` must outlive the window.
  explicit TTestWindow(const TDpiFunctions& dpiFunctions = SystemDpiFunctions());

  std::vector<TShownBox> FBoxes;
  // Called when pending messages are handled during a run, before they are (may throw).
  std::function<void()> FOnEvents;
  // Called before the memo is reset (may throw).
  std::function<void()> FBeforeReplace;
  // Called when a box is to be shown, after it is recorded (may throw).
  std::function<void(const TShownBox& box)> FOnBox;

  // Runs the check on `folder` as a person would: the folder typed in the edit, a click.
  void RunOn(const std::string& folder);
  // The memo's whole text, as UTF-8.
  std::string MemoText() const;
  // Appends report lines to the memo as a run does.
  void AppendLines(std::span<const std::string> lines) { AppendMemoLines(lines); }
  std::string EditText();

 protected:
  void PresentMessageBox(const std::wstring& text, const std::wstring& caption, UINT icon) override;
  void ProcessPendingEvents() override;
  void ReplaceMemoText(std::string_view text) override;
};

// A window's text as UTF-8.
std::string ReadText(HWND window);

// `child`'s rectangle in its parent's client coordinates.
RECT ChildPlace(HWND child);
// The client area's size.
SIZE ClientSize(HWND window);

// A drop handle as the shell makes one for items dragged from Explorer; the window that takes
// it frees it.
HDROP MakeDropHandle(const std::vector<std::wstring>& paths);

// Puts `text` on the clipboard as Unicode text.
void PutOnClipboard(const std::wstring& text);

class TTempFolder;

// Writes an installation holding the six stock archives and nothing that modifies the game
// into `root`; returns its path.
std::string WriteStockInstallation(const TTempFolder& root);

std::string SampleInstallation();

}  // namespace tarnwick::test

void PrintTo(const RECT& place, std::ostream* out);
bool operator==(const RECT& left, const RECT& right);
