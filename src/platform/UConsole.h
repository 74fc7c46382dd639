// What a console program needs of the platform: its arguments as UTF-8, its standard output
// and error written as UTF-8 text that the terminal or console window shows as such, output
// kept back and written in large pieces (soon after each line only where a person watches),
// and text made safe to show on a terminal. Not a terminal library: no colours, no input, no
// escape sequences of its own.
// Platform behaviour: on Windows the arguments are read from the wide command line, where a
// quote always begins or ends a quoted part (so a quoted folder's trailing backslash ends
// with it) and `/?` asks for the help as `--help` does; a stream that is a console window is
// written through the wide console API, never by changing the console's code pages (they
// belong to the user's console and outlive the program). A file or pipe gets the text with
// each line feed as CR LF, as Windows programs write text, and in the output code page of the
// program's console, which is what `more`, `findstr`, `type` and Windows PowerShell read it
// in (characters that code page lacks become '?'); UTF-8 when the program has no console, or
// the stream is told to keep it. Elsewhere arguments are passed through as bytes (names that
// are not UTF-8 stay openable) and streams get the bytes as they are.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarnwick {

// The program's arguments after its name, in UTF-8 (raw bytes where the system gives them).
std::vector<std::string> ConsoleArguments(int argc, char** argv);

// On Windows, when the program's console window is its own (opened for it by Explorer, on a
// double click or a folder dropped on the program), shows `prompt` (UTF-8) on a line of its
// own, asks for a key and waits for it, so the window does not close before its text is read.
// Does nothing elsewhere.
void HoldOwnConsoleWindow(std::string_view prompt);

enum class TStandardStream { ssOutput, ssError };

// One of the program's standard streams, written as UTF-8 text.
class TConsoleStream {
 public:
  virtual ~TConsoleStream() = default;

  // True when the stream goes to a terminal or console window, where control characters
  // would be acted on rather than kept.
  virtual bool IsTerminal() const = 0;

  // Takes `text` to be written: standard output keeps it back (see TPacedWriter), standard
  // error writes it out now (nothing is kept back but the start of a UTF-8 sequence that the
  // next call completes). False when writing has failed (a full disk, a closed pipe), now or
  // for text taken before.
  virtual bool Write(std::string_view text) = 0;

  // Writes out everything taken so far; false when it cannot be written.
  virtual bool Flush() = 0;

  // From now on a file or pipe gets UTF-8 whatever the console's code page: for text that
  // other programs read as UTF-8 whatever the system (JSON). Called before anything is
  // written; a console window still shows the text as text.
  virtual void KeepUtf8() {}
};

// The program's standard output or error. Output going where a person watches (a terminal, a
// console window) is paced, else written at the end (and in pieces of PieceSize); error is
// written at once.
std::unique_ptr<TConsoleStream> OpenStandardStream(TStandardStream which);

// Text kept back and handed to a sink in large pieces, in order. One write per line costs a
// system call each (and on Windows' NUL device or a console, far more), while a report has
// tens of thousands of lines; but a person watching a terminal wants to see the progress.
class TPacedWriter {
 public:
  // Writes one piece; false when it cannot be written.
  using TSink = std::function<bool(std::string_view text)>;
  enum class TPacing {
    pcAtOnce,  // each text as it comes
    pcPaced,   // where a person watches: text that comes after a quiet while goes out at
               // once, text that follows within Pace goes out together after it, so what is
               // shown is never older than Pace (a thread of its own does it)
    pcAtEnd,   // when a piece is full, and at Flush
  };
  static constexpr std::chrono::milliseconds Pace{50};
  static constexpr std::size_t PieceSize = 64 * 1024;

  // Where no thread can be had, paced text goes out at once.
  TPacedWriter(TSink sink, TPacing pacing);
  TPacedWriter(const TPacedWriter&) = delete;
  TPacedWriter& operator=(const TPacedWriter&) = delete;
  ~TPacedWriter();

  // Takes `text`; false once a piece could not be written.
  bool Write(std::string_view text);
  // Writes out what is kept back; false when it cannot be written, or an earlier piece could
  // not.
  bool Flush();
  // Flushes and ends the pacing: called before anything the sink uses goes.
  bool Finish();

 private:
  void RunPacing();
  // Hands the sink what is kept back, then `after`.
  bool WriteOutPending(std::string_view after = {});

  TSink FSink;
  TPacing FPacing;
  std::mutex FSinkMutex;  // one piece at a time, taken and written in order
  std::mutex FMutex;      // for the fields below
  std::condition_variable FWake;
  std::string FPending;
  bool FFailed = false;
  bool FWaiting = false;  // the pacing thread waits for text
  bool FStopping = false;
  std::thread FThread;
};

// `text` with its control characters made visible, for a terminal that would act on them:
// C0 controls and DEL as \t, \n, \r, \e or \xNN, C1 controls (U+0080-U+009F) as the
// \xNN of their two UTF-8 bytes, and bytes outside well-formed UTF-8 that a terminal could
// take for C1 controls (0x80-0x9F) as \xNN. Everything else is kept byte for byte.
std::string EscapeControlCharacters(std::string_view text);

// Writes `text` to `file` and flushes it; false when either fails. (The two platforms' way
// with files and pipes.)
bool WriteAndFlush(std::FILE* file, std::string_view text);

}  // namespace tarnwick
