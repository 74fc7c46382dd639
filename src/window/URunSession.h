// A window's check runs, whatever toolkit draws the window: the prefill of the folder at
// creation, the running state that disables the folder edit and the Check button and enables
// them again however a run ends, the guard against a run inside a run, a close asked for
// during a run kept until the run has ended, the default error handling of the window's
// handlers, and the memo: reset to the banner, then fed the report's lines in batches while
// pending events are handled at most every few milliseconds, and the closing box; and the
// status bar: the reason of the verdict on the memo's line where the caret rests, in the
// words of the explained report, taken from the run's verdicts (never from the memo's text).
// A window derives from it and supplies only what its toolkit does: reading and filling the
// edit, enabling controls, showing text, handling events, boxes and closing, and telling on
// which line the caret is. It creates no control and converts no text.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UCheckReport.h"
#include "window/UPacedEvents.h"

namespace tarnwick {

// The message of the exception being handled, as UTF-8 (a fixed text for an exception that is
// no std::exception). Call only inside a catch block.
std::string DescribeCurrentError();

// Last resort when not even an error box can be shown: the message goes to stderr; never fails.
void WriteErrorToStderr(const char* message) noexcept;

class TRunSession {
 public:
  using TClock = TPacedEvents::TClock;

  // Pending events are handled at most this often during a run.
  static constexpr std::chrono::milliseconds EventsInterval{20};

  // `clock` tells the time between the run's events.
  explicit TRunSession(TClock clock = std::chrono::steady_clock::now);
  TRunSession(const TRunSession&) = delete;
  TRunSession& operator=(const TRunSession&) = delete;
  virtual ~TRunSession();

  // The memo's text before the first run and at the start of each.
  const std::string& Banner() const { return FBanner; }
  // True while a run is going on.
  bool IsRunning() const { return FRunning; }

  // Creation handler: prefills the folder edit from the registry (the campaign file type's
  // open command first, then the executable's App Paths entry); leaves it empty when neither
  // names a folder. Errors are raised to the caller.
  void FormCreate();

  // Click handler of the Check button: disables the edit and the button, normalises the
  // edit's text and runs the check on it; enables both again on every path. Does nothing
  // while a run is going on. Errors are raised to the caller.
  void Button1Click();

  // The Check button's click as the window's event handling delivers it: Button1Click under
  // the default error handling, then the close asked for during the run, if one was.
  void HandleButton1Click() noexcept;

  // The memo's caret (moved by a key or a click) is on line `line`, counted from 0 with the
  // banner's first line: the status bar shows why the item on that line got its verdict, and
  // nothing on any other line. Cheap when the line keeps its reason or its lack of one, so a
  // window may call it on every key and click. Errors are raised to the caller.
  void MemoCaretMoved(std::size_t line);

  // The window is asked to close: true when it may close now; during a run the request is
  // only noted (the window closes once the run and its box are over) and the answer is false.
  bool CloseQuery();

  // Runs a handler of the window under the default error handling: an error it raises is
  // shown as a box with its message, the application's title and the error icon, and the
  // program goes on. Nothing escapes.
  template <typename THandler>
  void RunGuarded(THandler&& handler) noexcept {
    try {
      std::forward<THandler>(handler)();
    } catch (...) {
      ShowCurrentError();
    }
  }

 protected:
  // What the front end supplies.
  // The edit's text, as UTF-8.
  virtual std::string ReadFolderText() = 0;
  // Puts `folder` (UTF-8) into the edit.
  virtual void WriteFolderText(std::string_view folder) = 0;
  // Enables or disables the folder edit (with its browse button and its acceptance of
  // dropped items) and the Check button. Must not fail.
  virtual void EnableRunControls(bool enabled) noexcept = 0;
  // Replaces the memo's whole text (lines ended by the platform's line break).
  virtual void ReplaceMemoText(std::string_view text) = 0;
  // Appends lines at the end of the memo, each as one line, and keeps the newest in view.
  virtual void AppendMemoLines(std::span<const std::string> lines) = 0;
  // Lets the toolkit handle the events waiting (painting, moving, resizing, a close).
  virtual void ProcessPendingEvents() = 0;
  // A modal box owned by the window with an OK button; returns when it is closed.
  virtual void ShowBox(std::string_view text, std::string_view caption, TMessageIcon icon) = 0;
  // Closes the window now (a close asked for during a run, once it is over).
  virtual void CloseWindow() = 0;
  // Shows `text` in the status bar, replacing what it showed; the empty text leaves it empty.
  virtual void ShowStatusText(std::string_view text) = 0;

  // One whole run on `gameDir` in the window: the memo reset to the banner, the report's
  // lines through Log, the closing box. Errors before the run's protected part are raised to
  // the caller, with no box shown.
  void RunCheck(std::string_view gameDir);
  // The report's sink: `text` is kept as one line and reaches the memo with the next batch
  // (when pending events are handled, before the box, when the run ends).
  void Log(std::string_view text);

 private:
  class TRunningState;
  class TReasonEvents;

  // The reason of the verdict on one of the memo's lines.
  struct TLineReason {
    std::size_t Line = 0;
    std::string Text;
  };

  // Puts the lines logged since the last time into the memo.
  void FlushPendingLines();
  // The default error handling of the exception being handled. Never fails.
  void ShowCurrentError() noexcept;
  // Forgets the reasons of the memo's lines, and empties the status bar where it showed one.
  void ForgetReasons();
  // Empties the status bar where it shows a reason.
  void ForgetShownReason();

  std::string FBanner;
  TClock FClock;
  std::vector<std::string> FPendingLines;  // logged, not yet in the memo
  std::size_t FBannerLines = 0;            // the memo's lines before the report's
  std::size_t FLoggedLines = 0;            // the report's lines logged in this run
  std::vector<TLineReason> FReasons;       // the verdicts' lines in this run, in order
  std::size_t FShownLine = 0;              // the line whose reason the status bar shows
  bool FShowingReason = false;
  bool FRunning = false;
  bool FCloseRequested = false;
};

}  // namespace tarnwick
