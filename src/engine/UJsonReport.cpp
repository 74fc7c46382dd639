/*
 * Writes the result of a check as one JSON object, bit by bit as the check reports its progress.
 * The constructor opens the object and Finish closes it; FPart tells which array was left open in
 * between, so each step knows what it must end before it starts the next key. Text gathers in
 * FText and goes to the sink in pieces, while the paths of modifying items stay in FFound for the
 * collisions and the closing list.
 */
#include "engine/UJsonReport.h"

#include "platform/UUtf8.h"

namespace tarnwick {

namespace {

// ikFile leaves the switch for the last return, which also answers for a value outside the
// enumeration.
std::string_view KindId(TItemKind kind) {
  switch (kind) {
    case TItemKind::ikArchive:
      return "archive";
    case TItemKind::ikFolder:
      return "folder";
    case TItemKind::ikFile:
      break;
  }
  return "file";
}

// About what a pipe holds: few writes, and little held.
constexpr std::size_t FlushBytes = 64 * 1024;

}  // namespace

// Without a sink the text simply stays in FText. Otherwise a piece goes out once it has reached
// FlushBytes, so pieces can be somewhat larger than that; `all` sends whatever is left, but never
// an empty piece.
void TJsonReport::Flush(bool all) {
  if (FSink && (all ? !FText.empty() : FText.size() >= FlushBytes)) {
    FSink(FText);
    FText.clear();
  }
}

TJsonReport::TJsonReport(std::string_view tool, std::string_view version, TLogEvent sink)
    : FSink(std::move(sink)) {
  FWriter.BeginObject();
  FWriter.Key("tool");
  FWriter.String(tool);
  FWriter.Key("version");
  FWriter.String(version);
}

// A path that is not UTF-8 gets a second key with its exact bytes, so "path" is followed by
// "path_base64". Two keys may be written, so this must be called inside an open object, not an
// array.
void TJsonReport::Path(std::string_view name, std::string_view path) {
  FWriter.Key(name);
  FWriter.String(path);
  if (!IsValidUtf8(path)) {
    FWriter.Key(std::string(name) + "_base64");
    FWriter.String(Base64(path));
  }
}

// Leaves the stock_archives array open for StockArchiveRead to fill; ReferenceSetBuilt ends it.
void TJsonReport::RunStarted(const TRunHeader& header) {
  Path("game_folder", header.GameDir);
  FWriter.Key("edition");
  FWriter.BeginObject();
  FWriter.Key("id");
  FWriter.String(EditionId(header.Edition));
  FWriter.Key("label");
  FWriter.String(EditionLabel(header.Edition));
  FWriter.EndObject();
  FWriter.Key("exe_version");
  if (header.ExeVersion) {
    FWriter.String(ExeVersionText(header.ExeVersion));
  } else {
    FWriter.Null();
  }
  FWriter.Key("stock_archives");
  FWriter.BeginArray();
  FPart = TPart::jpStockArchives;
}

void TJsonReport::StockArchiveRead(const TStockArchive& archive) {
  FWriter.BeginObject();
  Path("path", archive.Path);
  FWriter.Key("entries");
  if (archive.Fault == TReadFault::rfNone) {
    FWriter.Number(archive.Entries);
  } else {
    // The key is already written, so an unreadable archive needs a null here before its reason can
    // follow.
    FWriter.Null();
    FWriter.Key("unreadable");
    FWriter.String(ReadFaultId(archive.Fault));
  }
  FWriter.EndObject();
  Flush();
}

void TJsonReport::ReferenceSetBuilt() {
  FWriter.EndArray();
  FWriter.Key("items");
  FWriter.BeginArray();
  FPart = TPart::jpItems;
}

// Expects the items array to be open. Any verdict but vdModifies is written as "uncertain",
// without file lists, and stays out of FFound.
void TJsonReport::ItemJudged(const TItemVerdict& item) {
  const bool modifies = item.Verdict == TVerdict::vdModifies;
  // A script acts on the path on disk; the report's spelling (its folder as formed, a
  // folder's name trimmed) is kept beside it where it differs.
  const std::string_view onDisk = item.DiskPath.empty() ? item.Path : item.DiskPath;
  FWriter.BeginObject();
  Path("path", onDisk);
  if (onDisk != item.Path) {
    Path("report_path", item.Path);
  }
  FWriter.Key("verdict");
  FWriter.String(modifies ? "modifies" : "uncertain");
  FWriter.Key("kind");
  FWriter.String(KindId(item.Kind));
  FWriter.Key("touches");
  FWriter.BeginArray();
  for (const std::string& name : item.Touched) {
    FWriter.String(name);
  }
  FWriter.EndArray();
  if (item.Fault != TReadFault::rfNone) {
    FWriter.Key("unreadable");
    FWriter.String(ReadFaultId(item.Fault));
  }
  if (modifies) {
    PathArray("replaces", item.Replaces);
    PathArray("adds", item.Adds);
    if (!item.FilesUnread.empty()) {
      FWriter.Key("files_unread");
      FWriter.String(item.FilesUnread);
    }
  }
  FWriter.EndObject();
  // The place in FFound is the index by which CollisionsFound looks an item up, so the order and
  // the condition here must match the caller's count of found items.
  if (modifies) {
    FFound.emplace_back(onDisk);
  }
  Flush();
}

// The second array runs parallel to the first: with three paths of which only the second is not
// UTF-8, it holds null, the Base64 text, null. It is left out when every path is UTF-8.
void TJsonReport::PathArray(std::string_view name, const TPathList& paths) {
  FWriter.Key(name);
  FWriter.BeginArray();
  bool allUtf8 = true;
  for (const std::string_view path : paths) {
    FWriter.String(path);
    allUtf8 = allUtf8 && IsValidUtf8(path);
    Flush();
  }
  FWriter.EndArray();
  if (allUtf8) {
    return;
  }
  FWriter.Key(std::string(name) + "_base64");
  FWriter.BeginArray();
  for (const std::string_view path : paths) {
    if (IsValidUtf8(path)) {
      FWriter.Null();
    } else {
      FWriter.String(Base64(path));
    }
    Flush();
  }
  FWriter.EndArray();
}

// Does nothing unless the items array is the one open, so a second call is ignored too. The
// collisions array stays open for Finish to end.
void TJsonReport::CollisionsFound(std::span<const std::string>,
                                  std::span<const TCollision> collisions) {
  if (FPart != TPart::jpItems) {
    return;
  }
  FWriter.EndArray();
  FWriter.Key("collisions");
  FWriter.BeginArray();
  for (const TCollision& collision : collisions) {
    FWriter.BeginObject();
    FWriter.Key("items");
    FWriter.BeginArray();
    for (const std::size_t item : collision.Items) {
      // By the path on disk, as `found` lists them.
      FWriter.BeginObject();
      // An index beyond FFound gives an empty path rather than a read past its end.
      Path("path", item < FFound.size() ? std::string_view(FFound[item]) : std::string_view());
      FWriter.EndObject();
      Flush();
    }
    FWriter.EndArray();
    PathArray("paths", collision.Paths);
    FWriter.EndObject();
  }
  FPart = TPart::jpCollisions;
}

// Even a run that reached its summary has the outcome "failed" if there are problems.
void TJsonReport::RunSummarised(std::span<const std::string>,
                                std::span<const TCheckProblem> problems) {
  Finish(problems, false);
}

void TJsonReport::RunFailed(std::span<const TCheckProblem> problems) {
  Finish(problems, true);
}

void TJsonReport::GameFolderRefused(std::string_view gameDir, const TFolderCheck& check) {
  const TCheckProblem problem = GameFolderProblem(gameDir, check);
  Finish({&problem, 1}, true);
}

// Only the first ending counts; later calls return at once. Sections not reached are filled in
// first, so an early failure still yields a complete object.
void TJsonReport::Finish(std::span<const TCheckProblem> problems, bool failed) {
  if (FPart == TPart::jpDone) {
    return;
  }
  if (FPart == TPart::jpHeader) {
    // Failed before its header: nothing is known of the installation.
    for (const char* name : {"game_folder", "edition", "exe_version"}) {
      FWriter.Key(name);
      FWriter.Null();
    }
    FWriter.Key("stock_archives");
    FWriter.BeginArray();
    // Makes the next test true as well, so a run that failed before its header gets an empty
    // stock_archives and an empty items array.
    FPart = TPart::jpStockArchives;
  }
  if (FPart == TPart::jpStockArchives) {
    ReferenceSetBuilt();
  }
  FWriter.EndArray();  // the items, or the collisions after them
  FWriter.Key("found");
  FWriter.BeginArray();
  for (const std::string& item : FFound) {
    FWriter.BeginObject();
    Path("path", item);
    FWriter.EndObject();
    Flush();
  }
  FWriter.EndArray();
  FWriter.Key("problems");
  FWriter.BeginArray();
  for (const TCheckProblem& problem : problems) {
    FWriter.BeginObject();
    FWriter.Key("problem");
    FWriter.String(ProblemId(problem.Kind));
    Path("path", problem.Path);
    if (!problem.Reason.empty()) {
      FWriter.Key("reason");
      FWriter.String(problem.Reason);
    }
    FWriter.EndObject();
  }
  FWriter.EndArray();
  // One outcome for each exit status: whatever keeps the verdicts from being trusted whole
  // is a failed check, whatever it found.
  FWriter.Key("outcome");
  // Failure outranks finds: two items found and one problem give "failed", though both items are
  // still listed under found.
  FWriter.String(failed || !problems.empty() ? "failed"
                 : FFound.empty()            ? "nothing_found"
                                             : "found");
  FWriter.EndObject();
  FText += '\n';
  FPart = TPart::jpDone;
  Flush(/*all=*/true);
}

}  // namespace tarnwick
