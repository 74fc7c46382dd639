// POSIX side of TReadOnlyFile: the kind read with fstatat(2) before anything is opened (unless
// the folder's listing gave it), openat(2) without blocking or taking a controlling terminal,
// the opened file's kind with fstat(2), and pread(2).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "platform/UFileSystem.h"
#include "platform/UPosixFolder.h"
#include "platform/UReadOnlyFile.h"

namespace tarnwick {

namespace {

// What came of opening one entry.
struct TOpened {
  int FDescriptor = -1;
  int FError = ENOENT;       // why not, when FDescriptor < 0
  bool FNotRegular = false;  // it is there, but no regular file
  std::uint64_t FSize = 0;
  TFileStamp FStamp;
};

// Opens `name` in the folder `at` when it is a regular file. Its kind is read first, so a
// device, FIFO or socket is never opened at all (opening some devices has side effects),
// unless `listedRegular` says the folder's listing gave it as a regular file already; and it
// is read again from the open descriptor, so an entry swapped in meanwhile is refused too.
// O_NONBLOCK keeps even such a swapped-in FIFO from hanging the open; O_NOCTTY keeps a
// terminal from becoming ours. Neither changes anything for reading a regular file.
TOpened OpenRegularAt(int at, const char* name, bool listedRegular = false) {
  TOpened opened;
  struct stat info;
  if (!listedRegular) {
    if (fstatat(at, name, &info, 0) != 0) {
      opened.FError = errno;
      return opened;
    }
    if (!S_ISREG(info.st_mode)) {
      opened.FNotRegular = true;
      return opened;
    }
  }
  int descriptor;
  do {
    descriptor = openat(at, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    opened.FError = errno;
    return opened;
  }
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    opened.FError = errno;
    opened.FNotRegular = true;
    close(descriptor);
    return opened;
  }
  opened.FDescriptor = descriptor;
  opened.FSize = static_cast<std::uint64_t>(info.st_size);
  opened.FStamp = StampFromStatus(info);
  return opened;
}

// The descriptor of an open that worked; throws for one that did not.
std::pair<int, std::uint64_t> Take(const TOpened& opened) {
  if (opened.FNotRegular) {
    throw TNotRegularFileError();
  }
  if (opened.FDescriptor < 0) {
    ThrowFileError("cannot open", opened.FError);  // without the path: the caller knows it
  }
  return {opened.FDescriptor, opened.FSize};
}

// Errors after which the path is worth looking up part by part.
bool WorthLookingUp(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

}  // namespace

TFileStamp StampFromStatus(const struct stat& info) {
  const auto nanoseconds = [](const auto& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
          nanoseconds(info.st_ctim)};
}

TProcessLimits ProcessLimits() {
  const auto limitOf = [](int resource, std::size_t unset) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > std::numeric_limits<std::size_t>::max()) {
      return unset;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
  };
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  // Without a stack limit, glibc gives each thread 2 MiB.
  return {limitOf(RLIMIT_NOFILE, none), limitOf(RLIMIT_AS, none),
          limitOf(RLIMIT_STACK, std::size_t{2} << 20)};
}

TReadOnlyFile::TReadOnlyFile(std::string_view path) {
  const std::string text(path);
  TOpened opened;
  if (!text.empty()) {
    opened = OpenRegularAt(AT_FDCWD, text.c_str());
  }
  if (opened.FDescriptor < 0 && !opened.FNotRegular && !text.empty() &&
      text.back() != PathDelimiter && WorthLookingUp(opened.FError)) {
    // Not there as written (the game's files are named without regard to letter case), or
    // too long to name at once: through its folder, found part by part.
    const TPathParts parts = SplitLastPart(text);
    if (const std::unique_ptr<TPosixFolder> folder = TPosixFolder::OpenOrNull(parts.Folder)) {
      if (const std::optional<std::string> onDisk = folder->Find(parts.Name)) {
        opened = OpenRegularAt(folder->Descriptor(), onDisk->c_str());
      }
    }
  }
  std::tie(FHandle, FSize) = Take(opened);
  FStamp = opened.FStamp;
}

TReadOnlyFile::TReadOnlyFile(TOpenFolderRef folder, std::string_view name) {
  const TOpened opened = OpenRegularAt(static_cast<int>(folder.Handle), std::string(name).c_str(),
                                       folder.ListedRegular);
  std::tie(FHandle, FSize) = Take(opened);
  FStamp = opened.FStamp;
}

void TReadOnlyFile::Close() noexcept {
  if (FHandle >= 0) {
    // Not retried on EINTR: the descriptor is released either way on Linux.
    ::close(static_cast<int>(FHandle));
  }
  FHandle = -1;
}

void TReadOnlyFile::ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const {
  // The file cannot be longer than off_t can say; checked so the casts below stay exact.
  constexpr auto maxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (offset > maxOffset || buffer.size() > maxOffset - offset) {
    throw TFileError("read past the end of the file");
  }
  std::size_t done = 0;
  while (done < buffer.size()) {
    // Linux moves at most about 2 GiB per call; larger requests simply loop.
    const ssize_t got = ::pread(static_cast<int>(FHandle), buffer.data() + done,
                                buffer.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      ThrowFileError("cannot read", errno);
    }
    if (got == 0) {
      // The file is shorter than it was when opened (or than the range asked for).
      throw TFileError("the file ends before the data it should hold");
    }
    done += static_cast<std::size_t>(got);
  }
}

bool TReadOnlyFile::ReadAtIfCached(std::uint64_t offset, std::span<unsigned char> buffer) const {
  if (offset > FSize || buffer.size() > FSize - offset) {
    return false;
  }
  // Reads that must not wait: the system answers from its cache, or refuses (EAGAIN) when
  // the device would have to be asked, and refuses too where the file system does not
  // support the flag. A refused read may have asked the device already, so the pages are
  // soon there: asking the system whether they are (mincore) would then say yes, and a plain
  // read wait for the device after all.
  std::size_t done = 0;
  while (done < buffer.size()) {
    iovec part{buffer.data() + done, buffer.size() - done};
    const ssize_t got = ::preadv2(static_cast<int>(FHandle), &part, 1,
                                  static_cast<off_t>(offset + done), RWF_NOWAIT);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace tarnwick
