#include "engine/UArchiveReadAhead.h"

#include <algorithm>
#include <memory>

namespace tarnwick {

namespace {

// A file whose reads ask the read-ahead for their bytes before taking them.
class TAllowedFile final : public TFileReader {
 public:
  TAllowedFile(const TFileReader& file, TReadAllowance& allowance)
      : FFile(file), FAllowance(allowance) {}

  std::uint64_t Size() const override { return FFile.Size(); }
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    FFile.ReadAt(offset, buffer);
  }
  TFileBytes Read(std::uint64_t offset, std::size_t size) const override {
    FAllowance.Reserve(size);
    return FFile.Read(offset, size);
  }

 private:
  const TFileReader& FFile;
  TReadAllowance& FAllowance;
};

TZipDirectory OpenNow(const TFolder& folder, const std::string& name) {
  const std::unique_ptr<TFileReader> file = folder.OpenFile(name);
  return TZipDirectory(*file);
}

}  // namespace

TArchiveReadAhead::TArchiveReadAhead(const TReadAhead::TLimits& limits) : FPool(limits) {}

void TArchiveReadAhead::Expect(const TFolder& folder, std::string name) {
  TSlot& slot = FSlots.emplace_back();
  slot.FFolder = &folder;
  slot.FName = std::move(name);
  // A slot without its read would be waited for in vain: both are queued, or neither.
  try {
    Push(slot);
  } catch (...) {
    FSlots.pop_back();
    throw;
  }
}

void TArchiveReadAhead::Push(TSlot& slot) {
  FPool.Push([&slot](TReadAllowance& allowance) {
    try {
      const std::unique_ptr<TFileReader> file = slot.FFolder->OpenFile(slot.FName);
      slot.FStamp = file->Stamp();
      slot.FArchive.emplace(TAllowedFile(*file, allowance));
    } catch (const TReadAheadStopped&) {
      throw;
    } catch (...) {
      slot.FError = std::current_exception();
    }
  });
}

TZipDirectory TArchiveReadAhead::Open(const TFolder& folder, const std::string& name) {
  const auto queued = std::find_if(FSlots.begin(), FSlots.end(), [&](const TSlot& slot) {
    return slot.FFolder == &folder && slot.FName == name;
  });
  if (queued == FSlots.end()) {
    return OpenNow(folder, name);
  }
  // The check went past the archives queued before this one without opening them.
  for (std::ptrdiff_t skipped = queued - FSlots.begin(); skipped > 0; --skipped) {
    FPool.TakeNext();
    FSlots.pop_front();
  }
  FPool.TakeNext();
  TSlot slot = std::move(FSlots.front());
  FSlots.pop_front();
  if (!slot.FStamp || slot.FStamp != folder.StampOf(name)) {
    return OpenNow(folder, name);
  }
  if (slot.FError) {
    std::rethrow_exception(slot.FError);
  }
  if (!slot.FArchive) {
    return OpenNow(folder, name);  // not read: the helper was stopped
  }
  return std::move(*slot.FArchive);
}

}  // namespace tarnwick
