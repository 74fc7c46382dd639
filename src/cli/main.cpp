// tarnwick-check: the same check as the window, for the console and for scripts.
// Prints the report lines as they come, then the closing box as "caption: text".
// Exit status: 0 nothing found, 1 modifying items found, 2 usage error, a folder that cannot
// be checked, or a check that ended with errors: it failed (the error on stderr), or could not
// read a folder it lists, a stock archive or an add-on, or found no stock archives or none
// with names (one stderr line each).
// On a terminal, control characters in names are written as visible escapes. The program's
// own words (help, errors, --locate) are in the player's language, Russian or English; the
// report's lines are the same in every language.

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/UCheckMessages.h"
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

// Raised when standard output cannot be written; ends the run like any other error.
class TOutputError : public std::runtime_error {
 public:
  explicit TOutputError(TUserLanguage language)
      : std::runtime_error(Say(language, TMessage::msCannotWriteOutput)) {}
};

// The program's standard output and error, and the language its own words are in.
struct TStreams {
  TConsoleStream& FOut;
  TConsoleStream& FErr;
  TUserLanguage FLanguage;
};

// Writes `text`: output that cannot be written (a full disk, a closed pipe) ends the program
// with the trouble status rather than passing for success. (The stream may keep it back: a
// failure can show at a later write, or at the end.)
void WriteText(TConsoleStream& stream, std::string_view text) {
  if (!stream.Write(text)) {
    throw TOutputError(UserLanguage());
  }
}

void WriteLine(TConsoleStream& stream, std::string_view text) {
  // One piece with its line end, made in one allocation: a report writes thousands.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text) += '\n';
  WriteText(stream, line);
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
std::string ProblemMessage(TUserLanguage language, const TCheckProblem& problem) {
  switch (problem.Kind) {
    case TProblemKind::pkGameFolder:
      return Say(language, TMessage::msCannotCheck, {problem.Path, problem.Reason});
    case TProblemKind::pkFolder:
      return Say(language, TMessage::msCannotReadFolder, {problem.Path, problem.Reason});
    case TProblemKind::pkStockArchive:
      return Say(language, TMessage::msCannotReadStockArchive, {problem.Path, problem.Reason});
    case TProblemKind::pkNoStockNames:
      return Say(language, TMessage::msNoStockNames, {problem.Path});
    case TProblemKind::pkArchive:
      return Say(language, TMessage::msCannotReadArchive, {problem.Path, problem.Reason});
    case TProblemKind::pkRunFailed:
      return Say(language, TMessage::msRunFailed, {problem.Reason});
    case TProblemKind::pkNoStockArchives:
      break;
  }
  return Say(language, TMessage::msNoStockArchives, {problem.Path});
}

// Why a GAMEDIR that cannot be checked is refused, in the player's words where the system's
// are not needed.
std::string FolderRefusal(TUserLanguage language, const TFolderCheck& check) {
  switch (check.State) {
    case TFolderState::fsMissing:
      return Say(language, TMessage::msNoSuchFolder);
    case TFolderState::fsNotAFolder:
      return Say(language, TMessage::msNotAFolder);
    case TFolderState::fsUsable:
    case TFolderState::fsUnreadable:
      break;
  }
  return FolderProblem(check);
}

int UsageError(const TStreams& streams, std::string_view message) {
  TConsoleStream& err = streams.FErr;
  // Nothing more can be told when even this cannot be written: the status says it.
  err.Write(ForStream(err, "tarnwick-check: " + std::string(message)) + "\n" +
            Say(streams.FLanguage, TMessage::msTryHelp) + "\n");
  return ExitTrouble;
}

// Every place looked at for the installation, one line each, with why it gave none.
std::vector<std::string> PlacesLookedAt(TUserLanguage language,
                                        const std::vector<TRegistryPlace>& places,
                                        const TInstallationSearch& search) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < places.size() && i < search.WhyNot.size(); ++i) {
    const TRegistryPlace& place = places[i];
    std::string line = "  " + place.Source;
    if (!place.Path.empty()) {
      line += ' ';
      line += place.Path;
    } else if (place.Open) {
      line += ' ';
      line += Say(language, TMessage::msRegistry);
    }
    line += ": ";
    line += SayWhyNot(language, search.WhyNot[i]);
    lines.push_back(std::move(line));
  }
  return lines;
}

// --locate: the folder found and where, or every place looked at. Folder names come from the
// disk and the registry, so they are escaped on a terminal as the report's are.
int Locate(const TStreams& streams) {
  TConsoleStream& out = streams.FOut;
  const TUserLanguage language = streams.FLanguage;
  const std::vector<TRegistryPlace> places = SystemRegistryPlaces();
  const TInstallationSearch search = SearchInstallation(places);
  const auto write = [&out](const std::string& line) { WriteLine(out, ForStream(out, line)); };
  if (search.Found) {
    const TRegistryPlace& place = places[search.Found->Place];
    write(search.Found->Folder);
    write(place.Path.empty()
              ? Say(language, TMessage::msFoundInRegistry, {place.Source})
              : Say(language, TMessage::msFoundInPrefix, {place.Source, place.Path}));
    write(search.Found->RecordValue.empty()
              ? Say(language, TMessage::msRecordedIn, {search.Found->Record})
              : Say(language, TMessage::msRecordedInValue,
                    {search.Found->Record, search.Found->RecordValue}));
    return ExitInstallationFound;
  }
  write(Say(language, TMessage::msNoInstallationRecorded));
  for (const std::string& line : PlacesLookedAt(language, places, search)) {
    write(line);
  }
  return ExitNoInstallationFound;
}

int Run(const TStreams& streams, const std::vector<std::string>& arguments) {
  TConsoleStream& out = streams.FOut;
  const TUserLanguage language = streams.FLanguage;
  std::string gameDir;
  bool haveGameDir = false;
  bool optionsEnded = false;
  bool locate = false;
  TRunOptions options;
  bool explain = false;
  bool json = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnded && argument == "--help") {
      WriteText(out, Say(language, TMessage::msUsage));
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
      return UsageError(streams, Say(language, TMessage::msUnknownOption, {argument}));
    }
    if (haveGameDir) {
      return UsageError(streams, Say(language, TMessage::msMoreThanOneFolder));
    }
    gameDir = argument;
    haveGameDir = true;
  }
  if (locate) {
    if (haveGameDir || json || explain) {
      return UsageError(streams, Say(language, TMessage::msLocateTakesNothingElse));
    }
    return Locate(streams);
  }
  if (!haveGameDir) {
    const std::vector<TRegistryPlace> places = SystemRegistryPlaces();
    const TInstallationSearch search = SearchInstallation(places);
    if (!search.Found) {
      WriteError(streams.FErr, Say(language, TMessage::msNoGameDirNoInstallation));
      for (const std::string& line : PlacesLookedAt(language, places, search)) {
        WriteLine(streams.FErr, ForStream(streams.FErr, line));
      }
      return UsageError(streams, Say(language, TMessage::msGiveTheGameFolder));
    }
    gameDir = search.Found->Folder;
  }

  // A folder that is not there (or cannot be read) would give a report of empty scans that a
  // script could not tell from a clean installation.
  const std::string folder = NormalizeGameFolder(FolderOfArgument(gameDir));
  if (const TFolderCheck check = ExamineFolder(SystemFileSystem(), folder);
      check.State != TFolderState::fsUsable) {
    WriteError(streams.FErr,
               Say(language, TMessage::msCannotCheck, {folder, FolderRefusal(language, check)}));
    return ExitTrouble;
  }

  // The report's lines are written as the check makes them (the window's banner left out;
  // the stream gathers them), then the closing box as "caption: text"; or the JSON document,
  // in parts as it is made.
  options.Details = explain || json;
  TReportLines lines(
      [&out](std::string_view line) {
        // Copied only where it is escaped.
        if (out.IsTerminal()) {
          WriteLine(out, EscapeControlCharacters(line));
        } else {
          WriteLine(out, line);
        }
      },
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
  // check did not end cleanly, whatever it found. Said after the report, also on a terminal
  // that shows both streams.
  if (!out.Flush()) {
    throw TOutputError(language);
  }
  for (const TCheckProblem& problem : result.Problems) {
    WriteError(streams.FErr, ProblemMessage(language, problem));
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
  const TUserLanguage language = UserLanguage();
  const std::unique_ptr<TConsoleStream> out = OpenStandardStream(TStandardStream::ssOutput);
  const std::unique_ptr<TConsoleStream> err = OpenStandardStream(TStandardStream::ssError);
  int status = ExitTrouble;
  try {
    status = Run(TStreams{*out, *err, language}, ConsoleArguments(argc, argv));
    if (!out->Flush()) {
      throw TOutputError(language);
    }
  } catch (const std::exception& error) {
    status = ExitTrouble;
    err->Write("tarnwick-check: " + std::string(error.what()) + "\n");
  } catch (...) {
    status = ExitTrouble;
    err->Write(std::string("tarnwick-check: ") + Say(language, TMessage::msUnexpectedError) + "\n");
  }
  HoldOwnConsoleWindow(Say(language, TMessage::msPressAnyKey));
  return status;
}
