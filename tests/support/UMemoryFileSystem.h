// An installation held in memory, for fuzzers and tests that run whole checks by the
// thousand: folders and files below one root path, looked up, listed and opened the way the
// system's file system does it on Linux (names are kept as given, so names that differ in
// case alone stand side by side; a path that does not exist as written is found part by part
// ignoring case, an exact match winning; listings come in the system's listing order).
// Files can misbehave as TMemoryFile does, and entries as on a failing disk. Paths are not
// normalised: "." and ".." are names like any other. Nothing here touches the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/UFileSystem.h"
#include "support/UTestFileLayer.h"

namespace tarnwick::test {

class TMemoryFileSystem final : public TFileSystem {
 public:
  // `root` is the path of the top folder, as the check will be given it.
  explicit TMemoryFileSystem(std::string root);
  ~TMemoryFileSystem() override;

  // Adds a folder, or a file with `bytes`, at `path` below the root ('/' between parts),
  // making the folders on the way. False when an entry of exactly one of those names is in
  // the way (a file where a folder is needed, or anything where the new entry goes).
  bool AddFolder(std::string_view path);
  // With `cached`, the file's bytes are served as from the system's cache (ReadAtIfCached).
  bool AddFile(std::string_view path, std::string bytes, TFileFaults faults = {},
               bool cached = true);

  // Makes the entry at `path` misbehave as on a failing disk: its attributes cannot be read
  // (nor, then, can it be opened), or, for a folder, its listing breaks off after its first
  // `namesBefore` names. False when nothing is there.
  bool FailAttributes(std::string_view path);
  bool FailListing(std::string_view path, std::size_t namesBefore = 0);

  std::unique_ptr<TFolder> OpenFolder(std::string_view path) const override;
  std::string PathOnDisk(std::string_view path) const override;
  bool FolderExists(std::string_view path) const override;
  bool FileExists(std::string_view path) const override;
  std::unique_ptr<TFileReader> OpenFile(std::string_view path) const override;

  struct TNode;

 private:
  // The entry `path` names: each part as written, and with `ignoringCase` also, where that
  // is missing, as TFolder::Find finds it. Null when nothing is there.
  const TNode* Lookup(std::string_view path, bool ignoringCase) const;
  TNode* Make(std::string_view path, bool folder);

  std::string FRoot;
  std::unique_ptr<TNode> FTop;
  std::uint64_t FNextId = 1;
};

}  // namespace tarnwick::test
