#include "engine/UArchiveReadAhead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick {

namespace {

// Large ranges (the stock archives' directories run to tens of MB) are read in parts at once
// on a device that answers each request after a delay (a spinning disk's seek, network
// storage): it then serves them side by side, as it serves the many small archives, instead
// of one request after another. A device that answers at once streams a range faster by
// itself, and parts would only cost threads. The range's first MiB, read alone, tells which:
// measured cold, it takes 1 to 3 ms on a solid-state disk and 25 to 40 ms where each request
// waits 4 ms.
// Parts of at least a MiB, at most 16 of them.
constexpr std::size_t ReadPartMin = std::size_t{1} << 20;
constexpr std::size_t ReadPartsMax = 16;
constexpr std::chrono::milliseconds SlowFirstPart{10};

// Reads `room` from `offset` on in parts side by side, each on a thread of its own.
void ReadSideBySide(const TFileReader& file, std::uint64_t offset, std::span<unsigned char> room) {
  const std::size_t parts = std::clamp<std::size_t>(room.size() / ReadPartMin, 1, ReadPartsMax);
  const std::size_t partSize = (room.size() + parts - 1) / parts;
  std::vector<std::exception_ptr> errors(parts);
  const auto readPart = [&](std::size_t part) {
    try {
      const std::size_t at = part * partSize;
      file.ReadAt(offset + at, room.subspan(at, std::min(partSize, room.size() - at)));
    } catch (...) {
      errors[part] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> others;
    std::size_t part = 1;
    try {
      for (; part < parts; ++part) {
        others.emplace_back(readPart, part);
      }
    } catch (const std::exception&) {
      // No thread (or no memory for one) to be had: the parts left are read here, one after
      // another.
    }
    for (; part < parts; ++part) {
      readPart(part);
    }
    readPart(0);
  }  // joins the others
  for (const std::exception_ptr& error : errors) {
    if (error) {
      std::rethrow_exception(error);
    }
  }
}

}  // namespace

// One of the files the helpers may hold open at once, given back when the object goes.
class TArchiveReadAhead::TFileToken {
 public:
  // Takes one of `open`'s files when fewer than `atMost` are taken; else holds none.
  TFileToken(std::shared_ptr<std::atomic<std::size_t>> open, std::size_t atMost)
      : FOpen(std::move(open)) {
    std::size_t taken = FOpen->load();
    while (taken < atMost && !FOpen->compare_exchange_weak(taken, taken + 1)) {
    }
    FHeld = taken < atMost;
  }
  TFileToken(const TFileToken&) = delete;
  TFileToken& operator=(const TFileToken&) = delete;
  ~TFileToken() {
    if (FHeld) {
      FOpen->fetch_sub(1);
    }
  }
  bool Held() const { return FHeld; }

 private:
  std::shared_ptr<std::atomic<std::size_t>> FOpen;
  bool FHeld = false;
};

namespace {

// A file whose reads ask the read-ahead for their bytes before taking them, while a helper
// reads it. It is kept by the directory read, which reads its later windows through it on the
// check's thread once the helper has let the allowance go.
class TAllowedFile final : public TFileReader {
 public:
  // The allowance the reads ask, while a helper reads; the helper lets it go (sets it to null)
  // before its read ends, so before the check can take the file. Shared, as the directory may
  // have let the file go already.
  using TAllowanceRef = std::shared_ptr<TReadAllowance*>;

  // With `sideBySide`, a large range on a slow device is read in parts on threads of their own.
  TAllowedFile(std::unique_ptr<TFileReader> file, TAllowanceRef allowance,
               std::unique_ptr<TArchiveReadAhead::TFileToken> token, bool sideBySide)
      : FFile(std::move(file)),
        FAllowanceRef(std::move(allowance)),
        FToken(std::move(token)),
        FSideBySide(sideBySide) {}

  std::uint64_t Size() const override { return FFile->Size(); }
  std::optional<TFileStamp> Stamp() const override { return FFile->Stamp(); }
  // Small reads into the reader's own scratch count too: every byte read is allowed first.
  void ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    if (TReadAllowance* const allowance = *FAllowanceRef) {
      allowance->Reserve(buffer.size());
    }
    FFile->ReadAt(offset, buffer);
  }
  TFileBytes ReadInParts(std::uint64_t offset, std::size_t size,
                         const TReadProgress& progress) const override {
    TReadAllowance* const allowance = *FAllowanceRef;
    if (allowance != nullptr) {
      allowance->Reserve(size);
    }
    const TFileReader& file = *FFile;
    if (allowance == nullptr || size < 2 * ReadPartMin || offset > Size() ||
        size > Size() - offset) {
      // Small, on the check's thread, or refused as the file refuses it.
      return file.ReadInParts(offset, size, progress);
    }
    TFileBytes bytes(size);
    const std::span<unsigned char> room = bytes.Room();
    const auto started = std::chrono::steady_clock::now();
    file.ReadAt(offset, room.first(ReadPartMin));
    if (!FSideBySide || std::chrono::steady_clock::now() - started < SlowFirstPart) {
      if (progress) {
        progress(room.first(ReadPartMin));
      }
      ReadRestInParts(file, offset, room, ReadPartMin, progress);
      return bytes;
    }
    ReadSideBySide(file, offset + ReadPartMin, room.subspan(ReadPartMin));
    if (progress) {
      progress(bytes.Bytes());
    }
    return bytes;
  }

 private:
  std::unique_ptr<TFileReader> FFile;
  TAllowanceRef FAllowanceRef;
  // Counts the file among the helpers' while the directory keeps it open.
  std::unique_ptr<TArchiveReadAhead::TFileToken> FToken;
  bool FSideBySide;
};

// The helpers' share of what the process may hold. Under a limit on its address space, their
// stacks and the bytes they hold ahead take at most a quarter of it, half each: joined
// threads' stacks stay reserved for the next ones, and the check's own reading needs the rest.
// (The files are counted as they are opened: see TFileToken.)
TReadAhead::TLimits WithinProcessLimits(TReadAhead::TLimits limits, const TProcessLimits& process) {
  if (process.AddressSpace != std::numeric_limits<std::size_t>::max()) {
    const std::size_t half = process.AddressSpace / 8;
    limits.Threads = std::min(limits.Threads, half / std::max<std::size_t>(process.ThreadStack, 1));
    limits.MaxBytesAhead = std::min(limits.MaxBytesAhead, half);
  }
  return limits;
}

TZipDirectory OpenNow(const TFolder& folder, const std::string& name, const TZipWindows& windows) {
  return TZipDirectory(folder.OpenFile(name), windows);
}

}  // namespace

TArchiveReadAhead::TArchiveReadAhead(const TReadAhead::TLimits& limits, TStart start,
                                     std::size_t window)
    : FLimits(WithinProcessLimits(limits, ProcessLimits())),
      FFilesAtMost(std::max<std::size_t>(ProcessLimits().OpenFiles / 4, 1)),
      FSideBySide(ProcessLimits().AddressSpace == std::numeric_limits<std::size_t>::max()),
      FOwnWindows{window, window},
      FHelperWindows{std::max(FLimits.MaxBytesAhead, window), window} {
  if (start == TStart::stAtOnce) {
    Start();
  }
}

void TArchiveReadAhead::Start() {
  try {
    FPool = std::make_unique<TReadAhead>(FLimits);
  } catch (const std::exception&) {
    // No thread (or no memory for one) to be had: every archive is read on the check's
    // thread, when it gets there.
    FPoolUnavailable = true;
    return;
  }
  FEverStarted = true;
  for (TSlot& slot : FSlots) {
    Push(slot);
  }
}

void TArchiveReadAhead::StartUnlessCached() {
  if (FPool || FPoolUnavailable || FSlots.empty()) {
    return;
  }
  TSlot& first = FSlots.front();
  try {
    std::unique_ptr<TFileReader> file = first.FFolder->OpenFile(first.FName);
    std::optional<TZipTail> tail = TZipDirectory::ReadTailIfCached(*file);
    if (!tail) {
      first.FProbed = true;
      Start();
      return;
    }
    // Cached: the tail in hand serves its directory now, which is handed over when the check
    // asks for it, as a helper's would be.
    first.FStamp = file->Stamp();
    try {
      first.FArchive.emplace(std::move(file), std::move(*tail), FOwnWindows);
    } catch (const TZipError&) {
      first.FError = std::current_exception();
    } catch (const std::exception&) {
      // Read again when the check gets there (see HandOverFront).
    }
  } catch (const std::exception&) {
    // Found out again when the check gets there.
  }
}

void TArchiveReadAhead::Expect(const TFolder& folder, std::string name) {
  TSlot& slot = FSlots.emplace_back();
  slot.FFolder = &folder;
  slot.FName = std::move(name);
  if (!FPool) {
    return;
  }
  // A slot without its read would be waited for in vain: both are queued, or neither.
  try {
    Push(slot);
  } catch (...) {
    FSlots.pop_back();
    throw;
  }
}

void TArchiveReadAhead::Push(TSlot& slot) {
  FPool->Push([&slot, windows = FHelperWindows, open = FFilesOpen, atMost = FFilesAtMost,
               sideBySide = FSideBySide](TReadAllowance& allowance) {
    if (slot.FArchive || slot.FError) {
      return;  // read by a pool that ran before this one
    }
    // What a helper cannot read (no descriptor, memory or thread to spare, or any error not in
    // the archive's own bytes) is left unread: the check reads it itself, as it reads an
    // archive while the pool has not started, so no verdict rests on how it was read.
    try {
      auto token = std::make_unique<TFileToken>(open, atMost);
      if (!token->Held()) {
        return;  // the helpers hold their share of the process's files already
      }
      std::unique_ptr<TFileReader> file = slot.FFolder->OpenFile(slot.FName);
      slot.FStamp = file->Stamp();
      const auto allowanceRef = std::make_shared<TReadAllowance*>(&allowance);
      // The end is tried from the cache first: that it was there tells the check the pool
      // may be needed no more, and the bytes serve the directory. They count once held (a
      // few KiB beyond the bound for a moment at most, one tail a helper).
      std::optional<TZipTail> tail = TZipDirectory::ReadTailIfCached(*file, true);
      auto allowed = std::make_unique<TAllowedFile>(std::move(file), allowanceRef, std::move(token),
                                                    sideBySide);
      if (tail) {
        allowance.Reserve(tail->Bytes.Bytes().size());
        slot.FFoundCached = !tail->Bytes.Bytes().empty();  // an empty file tells nothing
        slot.FArchive.emplace(std::move(allowed), std::move(*tail), windows);
      } else {
        slot.FArchive.emplace(std::move(allowed), windows);
      }
      *allowanceRef = nullptr;  // what is left of the directory is read on the check's thread
    } catch (const TReadAheadStopped&) {
      throw;
    } catch (const TZipError&) {
      slot.FError = std::current_exception();
    } catch (...) {
      slot.FArchive.reset();
    }
  });
}

TZipDirectory TArchiveReadAhead::Open(const TFolder& folder, const std::string& name) {
  const auto queued = std::find_if(FSlots.begin(), FSlots.end(), [&](const TSlot& slot) {
    return slot.FFolder == &folder && slot.FName == name;
  });
  if (queued == FSlots.end()) {
    return OpenNow(folder, name, FOwnWindows);
  }
  if (!FPool) {
    FSlots.erase(FSlots.begin(), queued);
    if (FSlots.front().FArchive || FSlots.front().FError) {
      // Read before the pool could have started, or by a pool that stopped since; one it
      // stopped in the middle of is read as any other.
      return HandOverFront(folder, name);
    }
    // Read here while the system has the bytes cached. Once it has not, the pool starts
    // with this archive, so that a large directory is read in parallel parts and the
    // archives after it are read meanwhile.
    if (!FPoolUnavailable) {
      std::unique_ptr<TFileReader> file = folder.OpenFile(name);
      if (std::optional<TZipTail> tail = TZipDirectory::ReadTailIfCached(*file)) {
        FSlots.pop_front();
        return TZipDirectory(std::move(file), std::move(*tail), FOwnWindows);
      }
      FSlots.front().FProbed = true;
      Start();
    }
    if (!FPool) {
      FSlots.pop_front();
      return OpenNow(folder, name, FOwnWindows);
    }
    return Open(folder, name);
  }
  // The check went past the archives queued before this one without opening them.
  for (std::ptrdiff_t skipped = queued - FSlots.begin(); skipped > 0; --skipped) {
    FPool->TakeNext();
    FSlots.pop_front();
  }
  FPool->TakeNext();
  if (FSlots.front().FFoundCached && !FSlots.front().FProbed) {
    // The archives after it are likely cached too: the check reads them itself, as it did
    // before the pool started, and what the helpers read meanwhile is handed over still.
    FPool.reset();
  }
  return HandOverFront(folder, name);
}

bool TArchiveReadAhead::GiveUp() {
  // A pool that stopped at a cached archive may have left what it read in the slots.
  const bool held = FPool || std::any_of(FSlots.begin(), FSlots.end(), [](const TSlot& slot) {
                      return slot.FArchive.has_value();
                    });
  if (!held) {
    return false;
  }
  FPool.reset();  // joins the helpers before their slots go
  FPoolUnavailable = true;
  FSlots.clear();
  return true;
}

TZipDirectory TArchiveReadAhead::HandOverFront(const TFolder& folder, const std::string& name) {
  TSlot slot = std::move(FSlots.front());
  FSlots.pop_front();
  if (!slot.FStamp || slot.FStamp != folder.StampOf(name)) {
    return OpenNow(folder, name, FOwnWindows);
  }
  if (slot.FError) {
    std::rethrow_exception(slot.FError);  // in the archive's bytes: a read now finds the same
  }
  if (!slot.FArchive) {
    // Not read: the helper was stopped, or could not read it (see Push).
    return OpenNow(folder, name, FOwnWindows);
  }
  return std::move(*slot.FArchive);
}

}  // namespace tarnwick
