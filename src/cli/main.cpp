// tarnwick-check: the same check as the window, for the console and for scripts.
// Prints the report lines as they come, then the closing box as "caption: text".
// Exit status: 0 nothing found, 1 modifying items found, 2 usage error, a folder that cannot
// be checked, or a check that ended with errors: it failed, or could not read a folder it
// lists or a stock archive, or found none of the stock archives (one stderr line each).
// On a terminal, control characters in names are written as visible escapes.

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UCheckRun.h"
#include "engine/UJsonReport.h"
#include "engine/UTorvaneLocate.h"
#include "platform/UConsole.h"
#include "platform/UFileSystem.h"
#include "platform/UProcessHeap.h"
#include "platform/URegistry.h"

namespace {

using namespace tarnwick;

constexpr int ExitNothingFound = 0;
constexpr int ExitFound = 1;
constexpr int ExitTrouble = 2;
// --locate answers a different question with the same two statuses.
constexpr int ExitInstallationFound = 0;
constexpr int ExitNoInstallationFound = 1;

constexpr std::string_view Usage =
    "Usage: tarnwick-check [--explain | --json] [GAMEDIR]\n"
    "       tarnwick-check --locate\n"
    "Reports the files and folders in a Torvane installation that change the game's stock\n"
    "content. Without GAMEDIR, the installation recorded in the registry is checked.\n"
    "\n"
    "  --explain  after each verdict, a line saying why (stock names touched, unreadable "
    "archives)\n"
    "  --json     the report as one JSON document for other programs (reasons always included)\n"
    "  --locate   where the installation is recorded (or every place looked at); 0 found, 1 not\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 nothing found, 1 modifying items found, 2 usage error, a GAMEDIR that\n"
    "is no folder that can be read and searched, or a check that ended with errors (a\n"
    "folder or stock archive it could not read, no stock archive at all; each named on\n"
    "standard error after the report).\n";

// Raised when standard output cannot be written; ends the run like any other error.
class TOutputError : public std::runtime_error {
 public:
  TOutputError() : std::runtime_error("cannot write to standard output") {}
};

// The program's standard output and error.
struct TStreams {
  TConsoleStream& FOut;
  TConsoleStream& FErr;
};

// Writes `text` out at once: output that cannot be written (a full disk, a closed pipe) ends
// the program with the trouble status rather than passing for success.
void WriteText(TConsoleStream& stream, std::string_view text) {
  if (!stream.Write(text)) {
    throw TOutputError();
  }
}

void WriteLine(TConsoleStream& stream, std::string_view text) {
  WriteText(stream, std::string(text) + "\n");
}

// `text` as it is written to `stream`: on a terminal a name holding control characters
// could split a line or rewrite what is on screen, so they are shown as escapes there; files
// and pipes get the bytes as they are.
std::string ForStream(const TConsoleStream& stream, std::string_view text) {
  return stream.IsTerminal() ? EscapeControlCharacters(text) : std::string(text);
}

void WriteError(TConsoleStream& stream, std::string_view message) {
  WriteLine(stream, ForStream(stream, "tarnwick-check: " + std::string(message)));
}

// One line on standard error for something the check could not read.
std::string ProblemMessage(const TCheckProblem& problem) {
  switch (problem.Kind) {
    case TProblemKind::pkGameFolder:
      return "cannot check '" + problem.Path + "': " + problem.Reason;
    case TProblemKind::pkFolder:
      return "cannot read the folder " + problem.Path + ": " + problem.Reason;
    case TProblemKind::pkStockArchive:
      return "cannot read the stock archive " + problem.Path + ": " + problem.Reason;
    case TProblemKind::pkNoStockArchives:
      break;
  }
  return "none of Torvane's stock archives is in " + problem.Path +
         ": this is probably not the game's folder";
}

int UsageError(TConsoleStream& err, std::string_view message) {
  // Nothing more can be told when even this cannot be written: the status says it.
  err.Write(ForStream(err, "tarnwick-check: " + std::string(message)) +
            "\nTry 'tarnwick-check --help'.\n");
  return ExitTrouble;
}

// Every place looked at for the installation, one line each, with why it gave none.
std::vector<std::string> PlacesLookedAt(const std::vector<TRegistryPlace>& places,
                                        const TInstallationSearch& search) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < places.size() && i < search.WhyNot.size(); ++i) {
    const TRegistryPlace& place = places[i];
    const std::string where =
        place.Path.empty() ? (place.Open ? " registry" : "") : " " + place.Path;
    lines.push_back("  " + place.Source + where + ": " + search.WhyNot[i]);
  }
  return lines;
}

// --locate: the folder found and where, or every place looked at. Folder names come from the
// disk and the registry, so they are escaped on a terminal as the report's are.
int Locate(TConsoleStream& out) {
  const std::vector<TRegistryPlace> places = SystemRegistryPlaces();
  const TInstallationSearch search = SearchInstallation(places);
  const auto write = [&out](const std::string& line) { WriteLine(out, ForStream(out, line)); };
  if (search.Found) {
    const TRegistryPlace& place = places[search.Found->Place];
    write(search.Found->Folder);
    write("  found in: " + place.Source +
          (place.Path.empty() ? std::string(" registry") : " prefix " + place.Path));
    write("  registry: " + std::string(search.Found->Record));
    return ExitInstallationFound;
  }
  write("No installation of Torvane is recorded. Places looked at:");
  for (const std::string& line : PlacesLookedAt(places, search)) {
    write(line);
  }
  return ExitNoInstallationFound;
}

int Run(const TStreams& streams, const std::vector<std::string>& arguments) {
  TConsoleStream& out = streams.FOut;
  std::string gameDir;
  bool haveGameDir = false;
  bool optionsEnded = false;
  bool locate = false;
  TRunOptions options;
  bool explain = false;
  bool json = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnded && argument == "--help") {
      WriteText(out, Usage);
      return ExitNothingFound;
    }
    if (!optionsEnded && argument == "--version") {
      WriteLine(out, "tarnwick-check " TARNWICK_VERSION_TEXT);
      return ExitNothingFound;
    }
    if (!optionsEnded && argument == "--locate") {
      locate = true;
      continue;
    }
    if (!optionsEnded && argument == "--explain") {
      explain = true;
      continue;
    }
    if (!optionsEnded && argument == "--json") {
      json = true;
      continue;
    }
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      return UsageError(streams.FErr, "unknown option " + argument);
    }
    if (haveGameDir) {
      return UsageError(streams.FErr, "more than one folder given");
    }
    gameDir = argument;
    haveGameDir = true;
  }
  if (locate) {
    if (haveGameDir || json || explain) {
      return UsageError(streams.FErr, "--locate takes no GAMEDIR and no other option");
    }
    return Locate(out);
  }
  if (!haveGameDir) {
    const std::vector<TRegistryPlace> places = SystemRegistryPlaces();
    const TInstallationSearch search = SearchInstallation(places);
    if (!search.Found) {
      WriteError(streams.FErr,
                 "no GAMEDIR given, and no installation of Torvane is recorded. Places looked at:");
      for (const std::string& line : PlacesLookedAt(places, search)) {
        WriteLine(streams.FErr, ForStream(streams.FErr, line));
      }
      return UsageError(streams.FErr, "give the game's folder as GAMEDIR");
    }
    gameDir = search.Found->Folder;
  }

  // A folder that is not there (or cannot be read) would give a report of empty scans that a
  // script could not tell from a clean installation.
  const std::string folder = NormalizeGameFolder(FolderOfArgument(gameDir));
  if (const std::string problem = FolderProblem(ExamineFolder(SystemFileSystem(), folder));
      !problem.empty()) {
    WriteError(streams.FErr, "cannot check '" + folder + "': " + problem);
    return ExitTrouble;
  }

  // The report's lines go out one by one as the check makes them (the window's banner left
  // out), then the closing box as "caption: text"; or the JSON document, in parts as it is
  // made.
  options.Details = explain || json;
  TReportLines lines([&out](std::string_view line) { WriteLine(out, ForStream(out, line)); },
                     explain);
  TJsonReport document("tarnwick-check", TARNWICK_VERSION_TEXT,
                       [&out](std::string_view part) { WriteText(out, part); });
  if (json) {
    out.KeepUtf8();  // JSON is UTF-8 by its definition, whoever reads it
  }
  const TRunResult result =
      RunCheck(folder, options, json ? static_cast<TCheckEvents&>(document) : lines);
  if (!json) {
    const TClosingMessage message = ClosingMessage(result);
    WriteLine(out, std::string(message.Caption) + ": " + std::string(message.Text));
  }
  // What the check could not read leaves items unjudged or judged against too little: the
  // check did not end cleanly, whatever it found.
  for (const TCheckProblem& problem : result.Problems) {
    WriteError(streams.FErr, ProblemMessage(problem));
  }
  switch (result.Outcome) {
    case TRunOutcome::roNothingFound:
      return ExitNothingFound;
    case TRunOutcome::roFound:
      return ExitFound;
    case TRunOutcome::roIncomplete:
    case TRunOutcome::roFailed:
      break;
  }
  return ExitTrouble;
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryForReuse();
  const std::unique_ptr<TConsoleStream> out = OpenStandardStream(TStandardStream::ssOutput);
  const std::unique_ptr<TConsoleStream> err = OpenStandardStream(TStandardStream::ssError);
  int status = ExitTrouble;
  try {
    status = Run(TStreams{*out, *err}, ConsoleArguments(argc, argv));
  } catch (const std::exception& error) {
    err->Write("tarnwick-check: " + std::string(error.what()) + "\n");
  } catch (...) {
    err->Write("tarnwick-check: unexpected error\n");
  }
  HoldOwnConsoleWindow();
  return status;
}
