/*
 * Turns what a check finds into Russian text: report lines, stable identifiers for faults,
 * editions and problems, and the message shown at the end. Each report event builds its text in
 * the shared buffer FLine, overwriting what the last one left, and passes it to Line. Collisions
 * are the exception: CollisionsFound only stores its lines in FCollisionLines, and RunSummarised
 * writes them after the problems, so it has to run second for them to appear. Wording for faults
 * and editions comes from two tables searched by RowOf.
 */
#include "engine/UCheckReport.h"

#include <algorithm>
#include <cstdio>

namespace tarnwick {

namespace {

constexpr std::string_view UnknownText = "Неизвестна";
constexpr std::string_view ScanningPrefix = " . сканирование ";
// Both marks are seven characters wide, the same as ExplainIndent, so explanations line up under
// the path. Change one width and the other two must follow.
constexpr std::string_view ModifyingMark = "[!!!]  ";
constexpr std::string_view UncertainMark = "[???]  ";
constexpr std::string_view FoundHeading = " Файли/папки модифицирующие Torvane:";
constexpr std::string_view NotFoundLine = " Файли/папки модифицирующие Torvane не найдены";
constexpr std::string_view FailedLine = " Проверка завершена с ошибками (см. выше)";
constexpr std::string_view UnreadLine = " Не прочитано: ";
// The path is appended straight after this text and NotTheGameFolder straight after the path,
// hence the trailing space here and the leading colon there.
constexpr std::string_view NoStockArchivesLine = " Стандартные архивы Torvane не найдены в ";
constexpr std::string_view NotTheGameFolder = ": это не папка с установленной игрой?";
constexpr std::string_view NoStockNamesLine = " Стандартные архивы Torvane в ";
constexpr std::string_view NothingToJudgeBy = " не содержат ни одного имени: сравнивать не с чем";

constexpr std::string_view BoxCaption = "Проверка завершена";
constexpr std::string_view FoundBoxText = "Найдены файли/папки модифицирующие Torvane (см. логи).";
constexpr std::string_view NotFoundBoxText = "Файли/папки модифицирующие Torvane не найдены.";
// A check that could not read all it must says so, never that mods were found or not.
constexpr std::string_view IncompleteBoxText = "Проверка неполная (см. логи).";
constexpr std::string_view FailedBoxText = "Проверка завершена с ошибками (см. логи).";
constexpr std::string_view NotCheckedBoxText = "Папка не проверена (см. логи).";

// An explanation sits under the path of the verdict line it follows.
constexpr std::string_view ExplainIndent = "       ";

// A header line: " * <name>: <value>".
std::string HeaderLine(std::string_view name, std::string_view value) {
  return " * " + std::string(name) + ": " + std::string(value);
}

// Each fault with its stable identifier and its words in the report.
struct TFaultNames {
  TReadFault FFault;
  std::string_view FId;
  std::string_view FText;
};
// The rfNone row must stay first: RowOf falls back to row 0, so a fault with no row of its own
// gets an empty identifier and text instead of another fault's.
constexpr TFaultNames FaultNames[] = {
    {TReadFault::rfNone, "", ""},
    {TReadFault::rfMissing, "missing", "файла нет"},
    {TReadFault::rfNoEndRecord, "no_end_record",
     "это не ZIP-архив или он обрезан (нет записи о конце архива)"},
    {TReadFault::rfCorrupt, "corrupt_directory", "оглавление архива повреждено"},
    {TReadFault::rfSpanned, "split_archive", "архив разбит на несколько томов"},
    {TReadFault::rfEntryCount, "damaged_entry_count",
     "в записи о конце архива повреждено число записей"},
    {TReadFault::rfNotRegularFile, "not_regular_file", "это не обычный файл"},
    {TReadFault::rfUnreadable, "unreadable_file", "файл не открывается или не читается"},
};

struct TEditionNames {
  TGameEdition FEdition;
  std::string_view FId;
  std::string_view FLabel;
};
// geUnknown stays first for the same fallback: an edition with no row here is labelled as unknown.
constexpr TEditionNames EditionNames[] = {
    {TGameEdition::geUnknown, "unknown", UnknownText},
    {TGameEdition::geBase, "base", "Torvane"},
    {TGameEdition::geAddon1, "addon1", "Torvane - Таврелон"},
    {TGameEdition::geAddon2, "addon2", "Torvane - Мирдаска"},
};

// The row of `table` for `value` (every value has one).
template <typename TRow, std::size_t Size, typename TValue>
const TRow& RowOf(const TRow (&table)[Size], TValue value, TValue TRow::*field) {
  // The member pointer `field` picks the key column, which lets one search serve both tables. The
  // result refers into the table itself, so the tables have to outlive it; as namespace constants
  // they do.
  for (const TRow& row : table) {
    if (row.*field == value) {
      return row;
    }
  }
  return table[0];
}

std::string_view FaultText(TReadFault fault) {
  return RowOf(FaultNames, fault, &TFaultNames::FFault).FText;
}

// `names` (texts or a TPathList) with commas between them.
template <typename TNames>
void AppendNames(std::string& out, const TNames& names) {
  // The comma goes before every name but the first, so an empty list adds nothing and one name
  // stands without a comma.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      out += ", ";
    }
    out += names[i];
  }
}

// How many paths an explanation shows of a longer list.
constexpr std::size_t PathsShown = 3;

// `paths`, the first few of them, then how many more there are.
void AppendSomePaths(std::string& out, const TPathList& paths) {
  // Five paths give the first three followed by " и ещё 2"; exactly three give no tail. The min
  // keeps a shorter list from being asked for more paths than it has.
  AppendNames(out, paths.first(std::min(paths.size(), PathsShown)));
  if (paths.size() > PathsShown) {
    out += " и ещё ";
    out += std::to_string(paths.size() - PathsShown);
  }
}

}  // namespace

// Appends to `out` without clearing it or adding an indent, so the caller can put its own prefix
// first, as ItemJudged does. For an archive the verdict is tested before the fault: one that
// modifies is explained by the names it touches even if it also carries a fault.
void AppendExplanation(std::string& out, const TItemVerdict& item) {
  const bool modifies = item.Verdict == TVerdict::vdModifies;
  switch (item.Kind) {
    case TItemKind::ikArchive:
      if (modifies) {
        out += "заменяет стандартное содержимое: ";
        AppendNames(out, item.Touched);
      } else if (item.Fault != TReadFault::rfNone) {
        out += "архив не прочитан: ";
        out += FaultText(item.Fault);
      } else {
        out += "архив не затрагивает стандартное содержимое";
      }
      return;
    case TItemKind::ikFolder:
      if (modifies) {
        out += "папка совпадает со стандартным именем: ";
        AppendNames(out, item.Touched);
      } else {
        out += "папка не совпадает ни с одним стандартным именем";
      }
      return;
    case TItemKind::ikFile:
      // The verdict plays no part here: a loose file gets the same words whatever it is.
      out += "файл, не архив: его действие неизвестно";
      return;
  }
}

std::string_view EditionLabel(TGameEdition edition) {
  return RowOf(EditionNames, edition, &TEditionNames::FEdition).FLabel;
}

std::string_view EditionId(TGameEdition edition) {
  return RowOf(EditionNames, edition, &TEditionNames::FEdition).FId;
}

std::string_view ReadFaultId(TReadFault fault) {
  return RowOf(FaultNames, fault, &TFaultNames::FFault).FId;
}

std::string ExeVersionText(const std::optional<std::array<std::uint16_t, 4>>& version) {
  if (!version) {
    return std::string(UnknownText);
  }
  // Four numbers of at most five digits and three dots make 23 characters, 24 with the terminator,
  // so "65535.65535.65535.65535" fits in these 25 bytes.
  char text[4 * 6 + 1];
  // A uint16_t would be promoted to int when passed, while %u expects unsigned, hence the explicit
  // conversions.
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{(*version)[0]}, unsigned{(*version)[1]},
                unsigned{(*version)[2]}, unsigned{(*version)[3]});
  return text;
}

void TReportLines::RunStarted(const TRunHeader& header) {
  Line(HeaderLine("Версия Torvane", EditionLabel(header.Edition)));
  Line(HeaderLine("Версия exe-файла", ExeVersionText(header.ExeVersion)));
  Line("");
}

void TReportLines::StockArchiveScanning(std::string_view path) {
  // assign drops the previous line before `path` is read, so `path` must not point into FLine.
  FLine.assign(ScanningPrefix);
  FLine += path;
  Line(FLine);
}

void TReportLines::ReferenceSetBuilt() {
  Line("");
}

void TReportLines::ItemJudged(const TItemVerdict& item) {
  // Any verdict other than vdModifies gets the uncertain mark.
  FLine.assign(item.Verdict == TVerdict::vdModifies ? ModifyingMark : UncertainMark);
  FLine += item.Path;
  Line(FLine);
  if (!FExplain) {
    return;
  }
  FLine.assign(ExplainIndent);
  AppendExplanation(FLine, item);
  Line(FLine);
  // Without a modifying verdict the item ends here, after its path and one explanation; the file
  // counts below are written for modifying items only.
  if (item.Verdict != TVerdict::vdModifies) {
    return;
  }
  // File by file: how much of the stock content it replaces, and how much it only adds.
  FLine.assign(ExplainIndent);
  FLine += "файлы: заменяет ";
  FLine += std::to_string(item.Replaces.size());
  FLine += ", добавляет ";
  FLine += std::to_string(item.Adds.size());
  Line(FLine);
  // With nothing replaced, the count above already says 0 and a list would be empty.
  if (!item.Replaces.empty()) {
    FLine.assign(ExplainIndent);
    FLine += "заменяет: ";
    AppendSomePaths(FLine, item.Replaces);
    Line(FLine);
  }
  // Warns that the counts above may fall short, with the text held in FilesUnread in the same
  // line.
  if (!item.FilesUnread.empty()) {
    FLine.assign(ExplainIndent);
    FLine += "не все файлы папки прочитаны: ";
    FLine += item.FilesUnread;
    Line(FLine);
  }
}

void TReportLines::CollisionsFound(std::span<const std::string> found,
                                   std::span<const TCollision> collisions) {
  // Cleared before the early return, so that lines from an earlier call can't reach a later
  // summary.
  FCollisionLines.clear();
  if (!FExplain || collisions.empty()) {
    return;
  }
  FCollisionLines.emplace_back("");
  FCollisionLines.emplace_back(
      " Одни и те же файлы в нескольких дополнениях (какое из них загрузит игра, неизвестно):");
  for (const TCollision& collision : collisions) {
    // Items holds indices into `found`, so the collisions must have been made from this same list,
    // in this order. The paths are copied into the lines, which therefore don't depend on either
    // span after the call.
    for (const std::size_t item : collision.Items) {
      FCollisionLines.push_back("   " + found[item]);
    }
    std::string line(ExplainIndent);
    line += "общих файлов: ";
    // The full number of shared files, though at most three are then named: seven give "общих
    // файлов: 7 (a, b, c и ещё 4)".
    line += std::to_string(collision.Paths.size());
    line += " (";
    AppendSomePaths(line, collision.Paths);
    line += ')';
    FCollisionLines.push_back(std::move(line));
  }
}

std::string_view ProblemId(TProblemKind kind) {
  switch (kind) {
    case TProblemKind::pkGameFolder:
      return "game_folder";
    case TProblemKind::pkFolder:
      return "unreadable_folder";
    case TProblemKind::pkStockArchive:
      return "unreadable_stock_archive";
    case TProblemKind::pkNoStockNames:
      return "no_stock_names";
    case TProblemKind::pkArchive:
      return "unreadable_archive";
    case TProblemKind::pkRunFailed:
      return "check_failed";
    case TProblemKind::pkNoStockArchives:
      // Leaves the switch for the return below it, which gives the function a result on every
      // path.
      break;
  }
  return "no_stock_archives";
}

void TReportLines::RunSummarised(std::span<const std::string> found,
                                 std::span<const TCheckProblem> problems) {
  Line("");
  Line("");
  if (found.empty()) {
    Line(NotFoundLine);
  } else {
    Line(FoundHeading);
    for (const std::string& item : found) {
      FLine.assign("   ");
      FLine += item;
      Line(FLine);
    }
  }
  // What could not be read makes the summary above incomplete.
  for (const TCheckProblem& problem : problems) {
    // The two stock kinds have a sentence of their own built round the path and don't print
    // Reason; every other kind shows both path and reason.
    if (problem.Kind == TProblemKind::pkNoStockArchives) {
      FLine.assign(NoStockArchivesLine);
      FLine += problem.Path;
      FLine += NotTheGameFolder;
    } else if (problem.Kind == TProblemKind::pkNoStockNames) {
      FLine.assign(NoStockNamesLine);
      FLine += problem.Path;
      FLine += NothingToJudgeBy;
    } else {
      FLine.assign(UnreadLine);
      FLine += problem.Path;
      FLine += " (";
      FLine += problem.Reason;
      FLine += ')';
    }
    Line(FLine);
  }
  for (const std::string& line : FCollisionLines) {
    Line(line);
  }
}

// The problems passed in are not repeated: the line only points to the errors above it.
void TReportLines::RunFailed(std::span<const TCheckProblem>) {
  Line("");
  Line("");
  Line(FailedLine);
}

void TReportLines::GameFolderRefused(std::string_view gameDir, const TFolderCheck& check) {
  switch (check.State) {
    case TFolderState::fsUsable:
      return;
    case TFolderState::fsMissing:
      // With no folder given the text has no colon, and appending the empty gameDir below changes
      // nothing.
      FLine.assign(gameDir.empty() ? " Папка не указана" : " Папка не найдена: ");
      FLine += gameDir;
      break;
    case TFolderState::fsNotAFolder:
      FLine.assign(" Это не папка: ");
      FLine += gameDir;
      break;
    case TFolderState::fsUnreadable:
      FLine.assign(" Папка не читается: ");
      FLine += gameDir;
      FLine += " (";
      FLine += check.Reason;
      FLine += ')';
      break;
  }
  Line(FLine);
}

TCheckProblem GameFolderProblem(std::string_view gameDir, const TFolderCheck& check) {
  // The kind set here is what ClosingMessage looks for to say that the folder was not checked at
  // all, rather than checked in part.
  return {TProblemKind::pkGameFolder, std::string(gameDir), FolderProblem(check)};
}

TClosingMessage ClosingMessage(const TRunResult& result) {
  switch (result.Outcome) {
    case TRunOutcome::roNothingFound:
      return {BoxCaption, NotFoundBoxText, TMessageIcon::miInformation};
    case TRunOutcome::roFound:
      return {BoxCaption, FoundBoxText, TMessageIcon::miError};
    case TRunOutcome::roIncomplete:
      // One pkGameFolder problem anywhere in the list decides the text, whatever else was left
      // unread.
      for (const TCheckProblem& problem : result.Problems) {
        if (problem.Kind == TProblemKind::pkGameFolder) {
          return {BoxCaption, NotCheckedBoxText, TMessageIcon::miError};
        }
      }
      return {BoxCaption, IncompleteBoxText, TMessageIcon::miError};
    case TRunOutcome::roFailed:
      break;
  }
  return {BoxCaption, FailedBoxText, TMessageIcon::miError};
}

}  // namespace tarnwick
