/*
 * Wraps stdout and stderr as streams whose text passes through a paced writer to WriteAndFlush,
 * and turns argv into strings.
 */
#include <unistd.h>

#include "platform/UConsole.h"

namespace tarnwick {

namespace {

class TPosixConsoleStream final : public TConsoleStream {
 public:
  // The error stream is pcAtOnce even when redirected; the isatty result sets the pacing only
  // otherwise.
  TPosixConsoleStream(std::FILE* file, TStandardStream which)
      : FTerminal(isatty(fileno(file)) == 1),
        FWriter([file](std::string_view text) { return WriteAndFlush(file, text); },
                which == TStandardStream::ssError ? TPacedWriter::TPacing::pcAtOnce
                : FTerminal                       ? TPacedWriter::TPacing::pcPaced
                                                  : TPacedWriter::TPacing::pcAtEnd) {}

  bool IsTerminal() const override { return FTerminal; }
  bool Write(std::string_view text) override { return FWriter.Write(text); }
  bool Flush() override { return FWriter.Flush(); }

 private:
  // Keep before FWriter: members initialise in declaration order, and the writer's pacing reads
  // this.
  bool FTerminal;
  TPacedWriter FWriter;
};

}  // namespace

std::vector<std::string> ConsoleArguments(int argc, char** argv) {
  // Skips the program's name; with argc 0 the range is empty instead of starting past its end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void HoldOwnConsoleWindow(std::string_view) {}

std::unique_ptr<TConsoleStream> OpenStandardStream(TStandardStream which) {
  return std::make_unique<TPosixConsoleStream>(which == TStandardStream::ssError ? stderr : stdout,
                                               which);
}

}  // namespace tarnwick
