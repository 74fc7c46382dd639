/*
 * Puts counters and faults between the code under test and a file layer. The file system wraps
 * each folder it opens, and that folder wraps its subfolders in turn, so calls at any depth reach
 * one shared set of counters and the owner's two hooks. A file opened through a folder may come
 * back in a reader that fails at one byte. The in-memory file stands apart and applies its faults
 * read by read.
 */
#include "support/UTestFileLayer.h"

#include <algorithm>
#include <cstring>

namespace tarnwick::test {

namespace {

// Whether `size` bytes at `offset` take in `byte`.
bool Covers(std::uint64_t offset, std::size_t size, std::uint64_t byte) {
  // Subtracting, rather than adding offset and size, avoids overflow near the top of the range,
  // and the comparison before it keeps the subtraction from wrapping. Four bytes at 10 cover 13
  // (13 - 10 = 3 < 4) but not 14.
  return size > 0 && byte >= offset && byte - offset < size;
}

// Reads covering one bad byte fail; everything else is the inner file's.
class TFailingFile final : public TFileReader {
 public:
  TFailingFile(std::unique_ptr<TFileReader> inner, std::uint64_t badByte)
      : FInner(std::move(inner)), FBadByte(badByte) {}

  std::uint64_t Size() const override { return FInner->Size(); }
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    if (Covers(offset, buffer.size(), FBadByte)) {
      throw TFileRefusedError("cannot read: Input/output error", false);
    }
    FInner->ReadAt(offset, buffer);
  }
  std::optional<TFileStamp> Stamp() const override { return FInner->Stamp(); }

 private:
  std::unique_ptr<TFileReader> FInner;
  std::uint64_t FBadByte;
};

class TTestFolder final : public TFolder {
 public:
  TTestFolder(std::unique_ptr<TFolder> inner, const TTestFileSystem& owner,
              std::shared_ptr<TFileLayerCounts> counts)
      : FInner(std::move(inner)), FOwner(owner), FCounts(std::move(counts)) {}

  void List(std::vector<std::string>& folders, std::vector<std::string>& files) const override {
    ++FCounts->List;
    return FInner->List(folders, files);
  }
  std::optional<std::string> Find(std::string_view name) const override {
    ++FCounts->Find;
    return FInner->Find(name);
  }
  TEntryKind KindOf(std::string_view name) const override { return FInner->KindOf(name); }
  std::optional<TFileStamp> StampOf(std::string_view name) const override {
    return FInner->StampOf(name);
  }
  std::unique_ptr<TFolder> OpenSubfolder(std::string_view name) const override {
    ++FCounts->OpenFolder;
    std::unique_ptr<TFolder> inner = FInner->OpenSubfolder(name);
    if (!inner) {
      return nullptr;
    }
    return std::make_unique<TTestFolder>(std::move(inner), FOwner, FCounts);
  }
  std::unique_ptr<TFileReader> OpenFile(std::string_view name) const override {
    ++FCounts->OpenFile;
    std::unique_ptr<TFileReader> file = FInner->OpenFile(name);
    const std::string text(name);
    if (FOwner.FAfterOpen) {
      FOwner.FAfterOpen(text);
    }
    if (FOwner.FBadByte) {
      if (const std::uint64_t badByte = FOwner.FBadByte(text); badByte != NoFault) {
        return std::make_unique<TFailingFile>(std::move(file), badByte);
      }
    }
    return file;
  }

 private:
  std::unique_ptr<TFolder> FInner;
  // A reference, so hooks set after the folder was opened still apply; the file system must
  // outlive its folders.
  const TTestFileSystem& FOwner;
  std::shared_ptr<TFileLayerCounts> FCounts;
};

}  // namespace

void TMemoryFile::ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const {
  // Counted before the checks, so a failed read uses up a number too.
  const std::uint64_t index = FReads++;
  if (Covers(offset, buffer.size(), FFaults.BadByte) || index == FFaults.FailRead) {
    throw TFileRefusedError("cannot read: Input/output error", false);
  }
  // The first read still sees the full size; min leaves the size alone when ShrinkTo is NoFault.
  const std::uint64_t size =
      index > 0 ? std::min<std::uint64_t>(FBytes.size(), FFaults.ShrinkTo) : FBytes.size();
  // Testing the offset first keeps size - offset from wrapping. With 10 bytes, a read of 3 at 8 is
  // refused because 3 > 2.
  if (offset > size || buffer.size() > size - offset) {
    throw TFileError("the file ends before the data it should hold");
  }
  std::copy_n(FBytes.data() + offset, buffer.size(), buffer.data());
}

std::unique_ptr<TFolder> TTestFileSystem::OpenFolder(std::string_view path) const {
  // Counted before the attempt, so an opening that yields null counts as well.
  ++FCounts->OpenFolder;
  std::unique_ptr<TFolder> inner = FInner.OpenFolder(path);
  if (!inner) {
    return nullptr;
  }
  return std::make_unique<TTestFolder>(std::move(inner), *this, FCounts);
}

}  // namespace tarnwick::test
