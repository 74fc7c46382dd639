// A window's check runs, whatever toolkit draws the window: the running state that disables
// the folder edit and the Check button and enables them again however a run ends, the guard
// against a run inside a run, a close asked for during a run kept until the run has ended,
// the default error handling of the window's handlers, and the memo fed in batches while
// pending events are handled at most every few milliseconds. A front end derives from it and
// supplies only what its toolkit does: reading the edit, enabling controls, showing text,
// handling events, boxes and closing. It creates no control and converts no text.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UCheckRun.h"

namespace tarnwick {

// The application's title: the window's caption and the caption of its error boxes.
inline constexpr std::string_view ApplicationTitle = "Tarnwick";

// The message of the exception being handled, as UTF-8 (a fixed text for an exception that is
// no std::exception). Call only inside a catch block.
std::string DescribeCurrentError();

// Last resort when not even an error box can be shown: the message goes to stderr; never fails.
void WriteErrorToStderr(const char* message) noexcept;

class TRunSession : protected TCheckWindow, protected TMemoLines {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  // Pending events are handled at most this often during a run: often enough for the window
  // to stay painted and movable, seldom enough that a run of thousands of lines is not spent
  // redrawing the memo after each one.
  static constexpr std::chrono::milliseconds EventsInterval{20};

  // `banner` is the memo's text each run starts from; `clock` tells the time between lines.
  explicit TRunSession(std::string banner, TClock clock = std::chrono::steady_clock::now);
  TRunSession(const TRunSession&) = delete;
  TRunSession& operator=(const TRunSession&) = delete;
  ~TRunSession() override;

  const std::string& Banner() const { return FCheckRun.Banner(); }
  // True while a run is going on.
  bool IsRunning() const { return FRunning; }

  // Click handler of the Check button: disables the edit and the button, normalises the
  // edit's text and runs the check on it; enables both again on every path. Does nothing
  // while a run is going on. Errors are raised to the caller.
  void Button1Click();

  // The Check button's click as the window's event handling delivers it: Button1Click under
  // the default error handling, then the close asked for during the run, if one was.
  void HandleButton1Click() noexcept;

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

  // What the run needs of its window, written once here.
  TMemoLines& MemoLines() override { return *this; }
  void ProcessPendingMessages() override;
  void ShowMessageBox(std::string_view text, std::string_view caption, TMessageIcon icon) override;
  // The memo's lines: appended lines are kept and reach the memo in batches, each time
  // pending events are handled, before a box and when the run ends.
  void SetText(std::string_view text) override;
  void Append(std::string_view line) override;

 private:
  class TRunningState;

  // Puts the lines appended since the last time into the memo.
  void FlushPendingLines();
  // The default error handling of the exception being handled. Never fails.
  void ShowCurrentError() noexcept;

  TCheckRun FCheckRun;
  TClock FClock;
  std::vector<std::string> FPendingLines;  // appended, not yet in the memo
  std::chrono::steady_clock::time_point FEventsProcessedAt;
  bool FEventsProcessed = false;  // pending events handled since the memo was last reset
  bool FRunning = false;
  bool FCloseRequested = false;
};

}  // namespace tarnwick
