/*
 * Keeps a tree of folders and files in memory and serves it through the file system interfaces,
 * with failures that a test plans in advance. Adding an item builds the missing folders on its
 * path and puts each new entry at its listing place, so listings need no sorting. Lookups walk the
 * tree from the root, and the folders and readers handed out are made from the node found. An open
 * folder refers to its node, so the file system must outlive it.
 */
#include "support/UMemoryFileSystem.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/UCaseFold.h"
#include "platform/UReadOnlyFile.h"

namespace tarnwick::test {

struct TMemoryFileSystem::TNode {
  bool FFolder = false;
  std::uint64_t FId = 0;
  std::string FBytes;
  TFileFaults FFaults;
  bool FCached = true;
  bool FAttributesFail = false;
  // How many names a listing gives before it breaks off; unset means that it does not fail.
  std::optional<std::size_t> FListingFailsAfter;
  // In listing order.
  std::vector<std::pair<std::string, std::unique_ptr<TNode>>> FEntries;

  TNode* Exact(std::string_view name) const {
    for (const auto& [entryName, node] : FEntries) {
      if (entryName == name) {
        return node.get();
      }
    }
    return nullptr;
  }
  // As TFolder::Find: exactly that name, else the first in listing order equal to it
  // ignoring case.
  const std::pair<std::string, std::unique_ptr<TNode>>* Find(std::string_view name) const {
    const std::pair<std::string, std::unique_ptr<TNode>>* best = nullptr;
    for (const auto& entry : FEntries) {
      if (entry.first == name) {
        return &entry;
      }
      // A match that differs in case is only remembered, since an exact one may follow: with DATA
      // before Data, looking for Data gives Data and looking for data gives DATA.
      if (best == nullptr && EqualsNoCase(entry.first, name)) {
        best = &entry;
      }
    }
    return best;
  }
};

namespace {

using TNode = TMemoryFileSystem::TNode;

// The parts of `path` between separators ('/' is taken as one everywhere).
std::vector<std::string_view> Parts(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t end =
        std::min(path.find_first_of(std::string{'/', PathDelimiter}, at), path.size());
    if (end > at) {
      parts.push_back(path.substr(at, end - at));
    }
    at = end + 1;
  }
  return parts;
}

TFileStamp NodeStamp(const TNode& node) {
  // Only the id and the size vary, so files of one tree with equal bytes still get different
  // stamps.
  return TFileStamp{1, node.FId, node.FBytes.size(), 0, 0};
}

class TMemoryReader final : public TFileReader {
 public:
  explicit TMemoryReader(const TNode& node)
      : FFile(node.FBytes, node.FFaults), FStamp(NodeStamp(node)), FCached(node.FCached) {}

  std::uint64_t Size() const override { return FFile.Size(); }
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    FFile.ReadAt(offset, buffer);
  }
  std::optional<TFileStamp> Stamp() const override { return FStamp; }
  bool ReadAtIfCached(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    if (!FCached) {
      return false;
    }
    // A failing read counts as not cached here; only ReadAt lets the error out.
    try {
      FFile.ReadAt(offset, buffer);
    } catch (const TFileError&) {
      return false;
    }
    return true;
  }

 private:
  TMemoryFile FFile;
  TFileStamp FStamp;
  bool FCached;
};

std::unique_ptr<TFileReader> OpenNode(const TNode* node) {
  if (node == nullptr) {
    throw TFileError("cannot open: No such file or directory");
  }
  // Checked before the kind, so a folder with failing attributes gives this error too.
  if (node->FAttributesFail) {
    throw TFileRefusedError("cannot open: Input/output error", false);
  }
  if (node->FFolder) {
    throw TNotRegularFileError();
  }
  return std::make_unique<TMemoryReader>(*node);
}

class TMemoryFolder final : public TFolder {
 public:
  explicit TMemoryFolder(const TNode& node) : FNode(node) {}

  void List(std::vector<std::string>& folders, std::vector<std::string>& files) const override {
    std::size_t listed = 0;
    for (const auto& [name, node] : FNode.FEntries) {
      // With a limit of 2 the first two names are passed on and the third ends the loop; a limit
      // of 0 passes on none.
      if (FNode.FListingFailsAfter && listed++ == *FNode.FListingFailsAfter) {
        break;
      }
      (node->FFolder ? folders : files).push_back(name);
    }
    // Thrown even when the folder holds fewer names than the limit. The names already added stay
    // in the caller's lists.
    if (FNode.FListingFailsAfter) {
      throw TFileRefusedError("the listing of the folder broke off: Input/output error", false);
    }
  }
  // The one call here that ignores case. The others need the name exactly as stored, which is what
  // this returns.
  std::optional<std::string> Find(std::string_view name) const override {
    const auto* entry = FNode.Find(name);
    return entry ? std::optional<std::string>(entry->first) : std::nullopt;
  }
  TEntryKind KindOf(std::string_view name) const override {
    const TNode* node = FNode.Exact(name);
    if (node == nullptr) {
      return TEntryKind::ekMissing;
    }
    if (node->FAttributesFail) {
      return TEntryKind::ekUnreadable;
    }
    return node->FFolder ? TEntryKind::ekFolder : TEntryKind::ekFile;
  }
  std::unique_ptr<TFileReader> OpenFile(std::string_view name) const override {
    return OpenNode(FNode.Exact(name));
  }
  std::unique_ptr<TFolder> OpenSubfolder(std::string_view name) const override {
    const TNode* node = FNode.Exact(name);
    if (node == nullptr || !node->FFolder) {
      throw TFileError("cannot open the folder: No such file or directory");
    }
    if (node->FAttributesFail) {
      throw TFileError("cannot open the folder: Input/output error");
    }
    return std::make_unique<TMemoryFolder>(*node);
  }
  std::optional<TFileStamp> StampOf(std::string_view name) const override {
    const TNode* node = FNode.Exact(name);
    if (node == nullptr || node->FAttributesFail) {
      return std::nullopt;
    }
    return NodeStamp(*node);
  }

 private:
  const TNode& FNode;
};

}  // namespace

TMemoryFileSystem::TMemoryFileSystem(std::string root)
    : FRoot(std::move(root)), FTop(std::make_unique<TNode>()) {
  FTop->FFolder = true;
}

// Defined here because destroying the nodes needs the complete TNode.
TMemoryFileSystem::~TMemoryFileSystem() = default;

// Walks down the path, making what is missing, and returns the last node, or null when it refuses.
// Refusal can only come from an empty path or an existing node; below a new node everything is
// new, so a refused call has changed nothing.
TNode* TMemoryFileSystem::Make(std::string_view path, bool folder) {
  const std::vector<std::string_view> parts = Parts(path);
  if (parts.empty()) {
    return nullptr;
  }
  TNode* current = FTop.get();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    TNode* existing = current->Exact(parts[i]);
    if (existing != nullptr) {
      if (last || !existing->FFolder) {
        // Only asking for a folder that exists succeeds; an existing file is not replaced, and a
        // file cannot stand in the middle of the path.
        return last && folder && existing->FFolder ? existing : nullptr;
      }
      current = existing;
      continue;
    }
    auto node = std::make_unique<TNode>();
    node->FFolder = folder || !last;
    node->FId = FNextId++;
    TNode* made = node.get();
    const std::string name(parts[i]);
    // Finds the first entry that sorts after the new name; names that compare equal keep the order
    // they were added in.
    const auto at = std::find_if(
        current->FEntries.begin(), current->FEntries.end(),
        [&name](const auto& entry) { return CompareForListing(name, entry.first) < 0; });
    current->FEntries.emplace(at, name, std::move(node));
    current = made;
  }
  return current;
}

bool TMemoryFileSystem::AddFolder(std::string_view path) {
  return Make(path, true) != nullptr;
}

bool TMemoryFileSystem::AddFile(std::string_view path, std::string bytes, TFileFaults faults,
                                bool cached) {
  TNode* node = Make(path, false);
  if (node == nullptr) {
    return false;
  }
  node->FBytes = std::move(bytes);
  node->FFaults = faults;
  node->FCached = cached;
  return true;
}

const TNode* TMemoryFileSystem::Lookup(std::string_view path, bool ignoringCase) const {
  // Only paths below the root, given as the root was, lead anywhere.
  if (!path.starts_with(FRoot)) {
    return nullptr;
  }
  path.remove_prefix(FRoot.size());
  // The root must end at a separator: with root /game, the path /gamedata/x leaves data/x and is
  // refused.
  if (!path.empty() && path.front() != '/' && path.front() != PathDelimiter) {
    return nullptr;
  }
  const TNode* current = FTop.get();
  for (const std::string_view part : Parts(path)) {
    if (!current->FFolder) {
      return nullptr;
    }
    if (ignoringCase) {
      const auto* entry = current->Find(part);
      current = entry ? entry->second.get() : nullptr;
    } else {
      current = current->Exact(part);
    }
    if (current == nullptr) {
      return nullptr;
    }
  }
  return current;
}

bool TMemoryFileSystem::FailAttributes(std::string_view path) {
  // The path is relative to the root here, and an empty one means the root folder itself.
  TNode* node = const_cast<TNode*>(Lookup(FRoot + "/" + std::string(path), false));
  if (node == nullptr) {
    return false;
  }
  node->FAttributesFail = true;
  return true;
}

bool TMemoryFileSystem::FailListing(std::string_view path, std::size_t namesBefore) {
  TNode* node = const_cast<TNode*>(Lookup(FRoot + "/" + std::string(path), false));
  if (node == nullptr || !node->FFolder) {
    return false;
  }
  node->FListingFailsAfter = namesBefore;
  return true;
}

std::unique_ptr<TFolder> TMemoryFileSystem::OpenFolder(std::string_view path) const {
  // Case is ignored below the root here, unlike in FolderExists, FileExists and OpenFile.
  const TNode* node = Lookup(path, true);
  // Checked first, so a file with failing attributes throws as well, while a missing path or a
  // plain file gives null.
  if (node != nullptr && node->FAttributesFail) {
    throw TFileRefusedError("cannot open the folder: Input/output error", false);
  }
  if (node == nullptr || !node->FFolder) {
    return nullptr;
  }
  return std::make_unique<TMemoryFolder>(*node);
}

std::string TMemoryFileSystem::PathOnDisk(std::string_view path) const {
  if (!path.starts_with(FRoot) || Lookup(path, true) == nullptr) {
    return std::string(path);
  }
  std::string onDisk = FRoot;
  const TNode* current = FTop.get();
  // Lookup has taken the same steps with Find, so entry is never null. With / as the delimiter,
  // root /game and a stored data/Data.pak, the path /game/DATA//data.pak becomes
  // /game/data/Data.pak.
  for (const std::string_view part : Parts(path.substr(FRoot.size()))) {
    const auto* entry = current->Find(part);
    onDisk += PathDelimiter;
    onDisk += entry->first;
    current = entry->second.get();
  }
  return onDisk;
}

bool TMemoryFileSystem::FolderExists(std::string_view path) const {
  const TNode* node = Lookup(path, false);
  // A node with failing attributes is neither a folder nor a file to FolderExists and FileExists,
  // yet OpenFile gives it a different error from a missing path.
  return node != nullptr && node->FFolder && !node->FAttributesFail;
}

bool TMemoryFileSystem::FileExists(std::string_view path) const {
  const TNode* node = Lookup(path, false);
  return node != nullptr && !node->FFolder && !node->FAttributesFail;
}

std::unique_ptr<TFileReader> TMemoryFileSystem::OpenFile(std::string_view path) const {
  return OpenNode(Lookup(path, false));
}

}  // namespace tarnwick::test
