/*
 * Serves stdout and stderr on POSIX: whether a stream is a terminal is asked once, at
 * construction, and text goes out unconverted through WriteAndFlush.
 */
#include <unistd.h>

#include "platform/UConsole.h"

namespace tarnwick {

namespace {

class TPosixConsoleStream final : public TConsoleStream {
 public:
  explicit TPosixConsoleStream(std::FILE* file)
      : FFile(file), FTerminal(isatty(fileno(file)) == 1) {}

  bool IsTerminal() const override { return FTerminal; }
  bool Write(std::string_view text) override { return WriteAndFlush(FFile, text); }

 private:
  // Borrowed from the C runtime; never closed here.
  std::FILE* FFile;
  bool FTerminal;
};

}  // namespace

std::vector<std::string> ConsoleArguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and starting at argv + 1 would pass the range's
  // end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void HoldOwnConsoleWindow() {}

std::unique_ptr<TConsoleStream> OpenStandardStream(TStandardStream which) {
  return std::make_unique<TPosixConsoleStream>(which == TStandardStream::ssError ? stderr : stdout);
}

}  // namespace tarnwick
