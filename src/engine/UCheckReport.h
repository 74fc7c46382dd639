// What a check finds, as typed events raised while it runs, and the one formatter that turns
// them into the report's lines (the window's memo and the console's report), optionally with
// a line after each verdict saying why; how a run ended, and the message that closes it (the
// window's box, the console's last line). Other listeners (the JSON document) take the same
// events. Knows no window and no console.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UPathSet.h"
#include "engine/UTypes.h"
#include "platform/UFileSystem.h"

namespace tarnwick {

enum class TVerdict { vdModifies, vdUncertain };
enum class TItemKind { ikArchive, ikFile, ikFolder };

// Why an archive gave no entries.
enum class TReadFault {
  rfNone,
  rfMissing,         // a stock archive that is not there
  rfNoEndRecord,     // no end record: not a ZIP archive, or cut short
  rfCorrupt,         // the directory cannot be read as its end record describes it
  rfSpanned,         // split over several volumes
  rfEntryCount,      // one volume, but its end record's two entry counts disagree
  rfNotRegularFile,  // a FIFO, socket or device named like an archive
  rfUnreadable,      // the file cannot be opened or read
};

// The start of a run: what the report's header shows.
struct TRunHeader {
  std::string_view GameDir;
  TGameEdition Edition = TGameEdition::geUnknown;
  std::optional<std::array<std::uint16_t, 4>> ExeVersion;
};

// A stock archive after it was read for the reference set.
struct TStockArchive {
  std::string_view Path;
  std::size_t Entries = 0;
  TReadFault Fault = TReadFault::rfNone;
};

// What kept a check from reading all it must: its verdicts cannot be trusted whole.
enum class TProblemKind {
  pkGameFolder,  // the game's folder cannot be checked at all (nothing was)
  // A folder the check lists, or a modifying folder's subfolder it lists for the details, is
  // there but cannot be opened, listed to its end or searched.
  pkFolder,
  pkStockArchive,     // a stock archive that is (or may be) there cannot be looked at or read
  pkNoStockArchives,  // none of the stock archives is there: probably not the game's folder
  // The stock archives read hold no names once the excluded ones are out: nothing to judge by.
  pkNoStockNames,
  // An archive judged in a scan that the system would not let the check read (see
  // TFileRefusedError): it is uncertain only because it was not checked.
  pkArchive,
  pkRunFailed,  // the run ended with an error: the reason is its message
};

struct TCheckProblem {
  TProblemKind Kind = TProblemKind::pkFolder;
  // The folder (ending with the separator) or the archive; for pkNoStockArchives and
  // pkNoStockNames the data folder, for pkGameFolder and pkRunFailed the game's folder, as the
  // check was given them.
  std::string Path;
  std::string Reason;  // the system's words; empty for pkNoStockArchives and pkNoStockNames

  bool operator==(const TCheckProblem&) const = default;
};

// One item judged. The details are filled only when the checker is asked for them.
struct TItemVerdict {
  std::string_view Path;
  // The item's path on disk: its folder as the disk spells it and its name as listed (a
  // folder's name untrimmed, with the separator after it). Only with the details, else empty.
  std::string_view DiskPath;
  TVerdict Verdict = TVerdict::vdUncertain;
  TItemKind Kind = TItemKind::ikFile;
  // An archive: every stock top-level name it touches, in the order first met; a folder
  // marked as modifying: the stock name it matches.
  std::span<const std::string> Touched;
  TReadFault Fault = TReadFault::rfNone;  // an archive that could not be read
  // With the details, for an item that modifies the game: the files it carries under the stock
  // top-level names, each once, as the item spells it (with `/` between the parts), in the
  // order first met: those a stock archive holds under the same path (letter case and `\` or
  // `/` aside), which it replaces, and the others, which it adds.
  TPathList Replaces;
  TPathList Adds;
  // A modifying folder whose files could not all be listed: why (the lists hold the rest).
  std::string_view FilesUnread;
};

// Files that several items modifying the game carry: every one of `Items` (positions in the
// run's list of items found, in the order found) carries every one of `Paths` (in the first
// carrier's spelling, in the order first met), and no other item carries them. Which of them
// the game loads is not known.
struct TCollision {
  std::vector<std::size_t> Items;
  TPathList Paths;  // held by whoever found the collisions, for as long as it lives
};

class TCheckEvents {
 public:
  virtual ~TCheckEvents() = default;
  virtual void RunStarted(const TRunHeader& header) = 0;
  // Before a stock archive is read.
  virtual void StockArchiveScanning(std::string_view path) = 0;
  virtual void StockArchiveRead(const TStockArchive& archive) = 0;
  virtual void ReferenceSetBuilt() = 0;
  virtual void ItemJudged(const TItemVerdict& item) = 0;
  // With the details, after the last verdict: the items found so far (`found`, in order) and
  // the files several of them carry, grouped by who carries them.
  virtual void CollisionsFound(std::span<const std::string> found,
                               std::span<const TCollision> collisions) {
    static_cast<void>(found);
    static_cast<void>(collisions);
  }
  // The run got through every folder: the items found to modify the game, in order, and what
  // it could not read.
  virtual void RunSummarised(std::span<const std::string> found,
                             std::span<const TCheckProblem> problems) = 0;
  // The run ended with an error (after whatever had been raised before it), with what it
  // could not read until then.
  virtual void RunFailed(std::span<const TCheckProblem> problems) = 0;
  // The game's folder cannot be checked (`check` says why): nothing was, and this is the
  // run's only event.
  virtual void GameFolderRefused(std::string_view gameDir, const TFolderCheck& check) = 0;
};

// The problem of a game folder that cannot be checked, as a run names it.
TCheckProblem GameFolderProblem(std::string_view gameDir, const TFolderCheck& check);

// How a run ended: nothing found, items found, or a check whose verdicts cannot be trusted
// whole: it got through but could not read all it must (see TRunResult::Problems; the game's
// folder itself among them when nothing was checked), or it ended with an error.
enum class TRunOutcome { roNothingFound, roFound, roIncomplete, roFailed };

struct TRunResult {
  TRunOutcome Outcome = TRunOutcome::roFailed;
  TStringList Found;  // the items found to modify the game, in order (so far, when it failed)
  // What the check could not read (so far); for a run that failed, last, why (pkRunFailed).
  std::vector<TCheckProblem> Problems;
};

enum class TMessageIcon { miError, miInformation };

// The message that closes a run: the window shows it as a modal box with an OK button, the
// console prints it as "caption: text".
struct TClosingMessage {
  std::string_view Caption;
  std::string_view Text;
  TMessageIcon Icon = TMessageIcon::miError;
};

// The closing message for `result`: mods found, none found, a folder not checked, a check
// that could not read all it must, or one that ended with errors. Only "none found" is
// information; a check that is not whole never says whether mods were found.
TClosingMessage ClosingMessage(const TRunResult& result);

// The text of an executable's version as the report shows it ("1.3.0.2"), or the report's
// word for unknown.
std::string ExeVersionText(const std::optional<std::array<std::uint16_t, 4>>& version);

// Why `item` got its verdict, in the report's words, appended to `out`: the line an explained
// report writes under the item's verdict line (without its indent), and the text the windows'
// status bar shows for that line. Needs the checker's details.
void AppendExplanation(std::string& out, const TItemVerdict& item);

// The report's lines, each handed to `sink` as it is made: exactly the lines the window's
// memo shows below its banner. With `explain`, each verdict line is followed by an indented
// line saying why (the checker must then be asked for details).
class TReportLines final : public TCheckEvents {
 public:
  TReportLines(TLogEvent sink, bool explain) : FSink(std::move(sink)), FExplain(explain) {}

  void RunStarted(const TRunHeader& header) override;
  void StockArchiveScanning(std::string_view path) override;
  void StockArchiveRead(const TStockArchive&) override {}
  void ReferenceSetBuilt() override;
  void ItemJudged(const TItemVerdict& item) override;
  // With `explain`, the collisions end the report, after the summary.
  void CollisionsFound(std::span<const std::string> found,
                       std::span<const TCollision> collisions) override;
  void RunSummarised(std::span<const std::string> found,
                     std::span<const TCheckProblem> problems) override;
  void RunFailed(std::span<const TCheckProblem> problems) override;
  // One line after the banner: why the folder was not checked.
  void GameFolderRefused(std::string_view gameDir, const TFolderCheck& check) override;

 private:
  void Line(std::string_view text) { FSink(text); }

  TLogEvent FSink;
  bool FExplain;
  std::string FLine;            // reused from line to line
  TStringList FCollisionLines;  // written after the summary
};

// The report's label for an edition.
std::string_view EditionLabel(TGameEdition edition);

// Stable identifiers for other programs: "unknown", "base", "addon1", "addon2"; "missing",
// "no_end_record", "corrupt_directory", "split_archive", "damaged_entry_count",
// "not_regular_file", "unreadable_file" (the empty text for no fault).
std::string_view EditionId(TGameEdition edition);
std::string_view ReadFaultId(TReadFault fault);
// "game_folder", "unreadable_folder", "unreadable_stock_archive", "no_stock_archives",
// "no_stock_names", "unreadable_archive", "check_failed".
std::string_view ProblemId(TProblemKind kind);

}  // namespace tarnwick
