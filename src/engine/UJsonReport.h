// A run's report as one JSON document, for launchers, mod managers and scripts: the same
// events as the text report, gathered into the fields described in docs/json.md. Field names
// are stable. Paths that are not valid UTF-8 also keep their raw bytes (base64) beside. The
// document goes out in parts as it is made, so a run's largest lists are never held whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/UCheckReport.h"
#include "engine/UJsonWriter.h"

namespace tarnwick {

class TJsonReport final : public TCheckEvents {
 public:
  // `tool` and `version` name the program that writes the document. With `sink`, the text is
  // handed to it in parts of about 64 KiB as it is made (the last part when the run was
  // summarised or failed); without, it is kept whole (Text).
  TJsonReport(std::string_view tool, std::string_view version, TLogEvent sink = {});

  void RunStarted(const TRunHeader& header) override;
  void StockArchiveScanning(std::string_view) override {}
  void StockArchiveRead(const TStockArchive& archive) override;
  void ReferenceSetBuilt() override;
  void ItemJudged(const TItemVerdict& item) override;
  void CollisionsFound(std::span<const std::string> found,
                       std::span<const TCollision> collisions) override;
  void RunSummarised(std::span<const std::string> found,
                     std::span<const TCheckProblem> problems) override;
  void RunFailed(std::span<const TCheckProblem> problems) override;
  void GameFolderRefused(std::string_view gameDir, const TFolderCheck& check) override;

  // Without a sink: the document, complete once the run was summarised or failed (with a
  // final line break).
  const std::string& Text() const { return FText; }

 private:
  enum class TPart { jpHeader, jpStockArchives, jpItems, jpCollisions, jpDone };

  // A member holding a path: `name`, and `name`_base64 when the path is not valid UTF-8.
  void Path(std::string_view name, std::string_view path);
  // A member holding an array of paths: `name`, and when any of them is not valid UTF-8,
  // `name`_base64 beside it, each path's raw bytes at the same place (null for the others).
  void PathArray(std::string_view name, const TPathList& paths);
  // Closes the open parts and writes the found items, the problems and the outcome.
  void Finish(std::span<const TCheckProblem> problems, bool failed);
  // Hands what was made to the sink once there is enough of it (`all`: whatever there is).
  void Flush(bool all = false);

  TLogEvent FSink;
  std::string FText;
  TJsonWriter FWriter{FText};
  TPart FPart = TPart::jpHeader;
  std::vector<std::string> FFound;  // the paths on disk of the items found, in order
};

}  // namespace tarnwick
