// File layers for tests and fuzzers that misbehave on purpose or keep count: a file held in
// memory whose reads fail or that shrinks after opening, and a file system over the real one
// that counts what is asked of it and can make the files it opens fail or shrink likewise.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/UFileSystem.h"
#include "platform/UReadOnlyFile.h"

namespace tarnwick::test {

inline constexpr std::uint64_t NoFault = std::numeric_limits<std::uint64_t>::max();

// How a TMemoryFile misbehaves: a read covering `BadByte` fails as on a failing disk, and
// so does read number `FailRead` (from 0); after its first read the file shrinks to
// `ShrinkTo`, as a file truncated between two reads (reads past the new end come back short).
struct TFileFaults {
  std::uint64_t BadByte = NoFault;
  std::uint64_t ShrinkTo = NoFault;
  std::uint64_t FailRead = NoFault;
};

// A file held in memory that can misbehave as a real one does (see TFileFaults). Size()
// stays the size at opening.
class TMemoryFile final : public TFileReader {
 public:
  explicit TMemoryFile(std::string bytes, TFileFaults faults = {})
      : FBytes(std::move(bytes)), FFaults(faults) {}

  std::uint64_t Size() const override { return FBytes.size(); }
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const override;

  // How many reads were asked for.
  std::uint64_t Reads() const { return FReads; }

 private:
  std::string FBytes;
  TFileFaults FFaults;
  mutable std::uint64_t FReads = 0;
};

// A folder that passes every call on to the one it stands for; a layer overrides what it
// watches or changes.
class TFolderLayer : public TFolder {
 public:
  explicit TFolderLayer(std::unique_ptr<TFolder> inner) : FInner(std::move(inner)) {}

  void List(std::vector<std::string>& folders, std::vector<std::string>& files) const override {
    FInner->List(folders, files);
  }
  void RequireSearch() const override { FInner->RequireSearch(); }
  std::optional<std::string> Find(std::string_view name) const override {
    return FInner->Find(name);
  }
  TEntryKind KindOf(std::string_view name) const override { return FInner->KindOf(name); }
  std::unique_ptr<TFileReader> OpenFile(std::string_view name) const override {
    return FInner->OpenFile(name);
  }
  std::optional<TFileStamp> StampOf(std::string_view name) const override {
    return FInner->StampOf(name);
  }
  std::unique_ptr<TFolder> OpenSubfolder(std::string_view name) const override {
    return FInner->OpenSubfolder(name);
  }

 private:
  std::unique_ptr<TFolder> FInner;
};

// What TTestFileSystem has been asked, over every folder it opened.
struct TFileLayerCounts {
  int OpenFolder = 0;
  int List = 0;
  int Find = 0;
  int OpenFile = 0;
};

// The real file system, watched: counts every operation and lets a test act on, or break,
// each file that is opened.
class TTestFileSystem final : public TFileSystem {
 public:
  explicit TTestFileSystem(const TFileSystem& inner = SystemFileSystem()) : FInner(inner) {}

  std::unique_ptr<TFolder> OpenFolder(std::string_view path) const override;
  bool FolderExists(std::string_view path) const override { return FInner.FolderExists(path); }
  bool FileExists(std::string_view path) const override { return FInner.FileExists(path); }
  std::unique_ptr<TFileReader> OpenFile(std::string_view path) const override {
    return FInner.OpenFile(path);
  }

  const TFileLayerCounts& Counts() const { return *FCounts; }

  // Called with a file's name (as asked for) right after it is opened, before it is read.
  std::function<void(const std::string& name)> FAfterOpen;
  // The byte of a file whose reads fail (NoFault: none), by the file's name.
  std::function<std::uint64_t(const std::string& name)> FBadByte;

 private:
  const TFileSystem& FInner;
  std::shared_ptr<TFileLayerCounts> FCounts = std::make_shared<TFileLayerCounts>();
};

}  // namespace tarnwick::test
