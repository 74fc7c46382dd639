// A run's events as the file-by-file details tell them, kept for tests.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UCheckReport.h"

namespace tarnwick::test {

// What a run's events tell file by file: each modifying item with its lists, and the
// collisions, the items named by their place in the installation ('/' between the parts).
class TFileEvents final : public TCheckEvents {
 public:
  explicit TFileEvents(std::string root) : FRoot(std::move(root)) {}

  struct TItem {
    std::string Path;
    std::vector<std::string> Replaces;
    std::vector<std::string> Adds;
    bool Unread = false;
    bool operator==(const TItem&) const = default;
  };
  std::vector<TItem> Items;
  std::vector<std::string> Collisions;  // "item + item: path, path"

  void RunStarted(const TRunHeader&) override {}
  void StockArchiveScanning(std::string_view) override {}
  void StockArchiveRead(const TStockArchive&) override {}
  void ReferenceSetBuilt() override {}
  void ItemJudged(const TItemVerdict& item) override {
    if (item.Verdict == TVerdict::vdModifies) {
      Items.push_back({Relative(item.Path),
                       {item.Replaces.begin(), item.Replaces.end()},
                       {item.Adds.begin(), item.Adds.end()},
                       !item.FilesUnread.empty()});
    }
  }
  void CollisionsFound(std::span<const std::string> found,
                       std::span<const TCollision> collisions) override {
    for (const TCollision& collision : collisions) {
      std::string text;
      for (const std::size_t item : collision.Items) {
        text += (text.empty() ? "" : " + ") + Relative(found[item]);
      }
      text += ":";
      for (const std::string_view path : collision.Paths) {
        text += " ";
        text += path;
      }
      Collisions.push_back(text);
    }
  }
  void RunSummarised(std::span<const std::string>, std::span<const TCheckProblem>) override {}
  void RunFailed(std::span<const TCheckProblem>) override {}
  void GameFolderRefused(std::string_view, const TFolderCheck&) override {}

 private:
  std::string Relative(std::string_view path) const {
    std::string relative(path.substr(FRoot.size() + 1));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return relative;
  }
  std::string FRoot;
};

}  // namespace tarnwick::test
