#include "engine/UJsonReport.h"

#include "platform/UText.h"

namespace tarnwick {

namespace {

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

}  // namespace

TJsonReport::TJsonReport(std::string_view tool, std::string_view version) {
  FWriter.BeginObject();
  FWriter.Key("tool");
  FWriter.String(tool);
  FWriter.Key("version");
  FWriter.String(version);
}

void TJsonReport::Path(std::string_view name, std::string_view path) {
  FWriter.Key(name);
  FWriter.String(path);
  if (!IsValidUtf8(path)) {
    FWriter.Key(std::string(name) + "_base64");
    FWriter.String(Base64(path));
  }
}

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
    FWriter.Null();
    FWriter.Key("unreadable");
    FWriter.String(ReadFaultId(archive.Fault));
  }
  FWriter.EndObject();
}

void TJsonReport::ReferenceSetBuilt() {
  FWriter.EndArray();
  FWriter.Key("items");
  FWriter.BeginArray();
  FPart = TPart::jpItems;
}

void TJsonReport::ItemJudged(const TItemVerdict& item) {
  const bool modifies = item.Verdict == TVerdict::vdModifies;
  FWriter.BeginObject();
  Path("path", item.Path);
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
  FWriter.EndObject();
  if (modifies) {
    FFoundSoFar.emplace_back(item.Path);
  }
}

void TJsonReport::RunSummarised(std::span<const std::string> found) {
  Finish(found, found.empty() ? "nothing_found" : "found");
}

void TJsonReport::RunFailed() {
  const std::vector<std::string> found = std::move(FFoundSoFar);
  Finish(found, "failed");
}

void TJsonReport::Finish(std::span<const std::string> found, std::string_view outcome) {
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
    FPart = TPart::jpStockArchives;
  }
  if (FPart == TPart::jpStockArchives) {
    ReferenceSetBuilt();
  }
  FWriter.EndArray();
  FWriter.Key("found");
  FWriter.BeginArray();
  for (const std::string& item : found) {
    FWriter.BeginObject();
    Path("path", item);
    FWriter.EndObject();
  }
  FWriter.EndArray();
  FWriter.Key("outcome");
  FWriter.String(outcome);
  FWriter.EndObject();
  FText += '\n';
  FPart = TPart::jpDone;
}

}  // namespace tarnwick
