// slow-fs SOURCE DELAY_MS MOUNTPOINT [fuse options]: shows the folder SOURCE read-only at
// MOUNTPOINT through FUSE, answering every file read only after DELAY_MS milliseconds, as a
// spinning disk (a seek of several milliseconds) or network storage would. Many reads wait at
// once, each on its own worker thread, as a device with a deep queue answers them; names,
// attributes and listings pass through at once. For the cold benchmark of scripts/bench;
// unmount with `fusermount3 -u MOUNTPOINT`. Never writes to SOURCE.
#define FUSE_USE_VERSION 35

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct TSlowFs {
  int FSource = -1;  // the source folder, which every path is opened relative to
  std::chrono::microseconds FDelay{0};
};

TSlowFs& State() {
  return *static_cast<TSlowFs*>(fuse_get_context()->private_data);
}

// FUSE paths start with "/": relative to the source folder they are "." or the rest.
const char* Relative(const char* path) {
  return path[1] == '\0' ? "." : path + 1;
}

int SlowGetattr(const char* path, struct stat* status, fuse_file_info*) {
  return fstatat(State().FSource, Relative(path), status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int SlowReadlink(const char* path, char* buffer, size_t size) {
  const ssize_t length = readlinkat(State().FSource, Relative(path), buffer, size - 1);
  if (length < 0) {
    return -errno;
  }
  buffer[length] = '\0';
  return 0;
}

int SlowReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                fuse_readdir_flags) {
  const int fd = openat(State().FSource, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return -errno;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return -error;
  }
  while (const dirent* entry = readdir(dir)) {
    struct stat status {};
    status.st_ino = entry->d_ino;
    status.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &status, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
      break;
    }
  }
  closedir(dir);
  return 0;
}

int SlowOpen(const char* path, fuse_file_info* info) {
  if ((info->flags & O_ACCMODE) != O_RDONLY) {
    return -EROFS;
  }
  const int fd = openat(State().FSource, Relative(path), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return -errno;
  }
  info->fh = static_cast<uint64_t>(fd);
  return 0;
}

int SlowRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
  std::this_thread::sleep_for(State().FDelay);
  const ssize_t got = pread(static_cast<int>(info->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int SlowRelease(const char*, fuse_file_info* info) {
  close(static_cast<int>(info->fh));
  return 0;
}

int SlowStatfs(const char*, struct statvfs* status) {
  return fstatvfs(State().FSource, status) == 0 ? 0 : -errno;
}

void* SlowInit(fuse_conn_info*, fuse_config* config) {
  // Paths are given to every call; inode numbers of the source are kept, so a file keeps
  // its identity as the check sees it.
  config->use_ino = 1;
  return fuse_get_context()->private_data;
}

}  // namespace

int main(int argc, char** argv) {
  int delayMs = -1;
  if (argc >= 4) {
    const std::string_view text = argv[2];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), delayMs);
    if (error != std::errc() || end != text.data() + text.size()) {
      delayMs = -1;
    }
  }
  if (delayMs < 0) {
    std::fputs("Usage: slow-fs SOURCE DELAY_MS MOUNTPOINT [fuse options]\n", stderr);
    return 2;
  }
  TSlowFs state;
  state.FSource = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (state.FSource < 0) {
    std::perror(argv[1]);
    return 2;
  }
  state.FDelay = std::chrono::milliseconds(delayMs);

  fuse_operations operations{};
  operations.getattr = SlowGetattr;
  operations.readlink = SlowReadlink;
  operations.readdir = SlowReaddir;
  operations.open = SlowOpen;
  operations.read = SlowRead;
  operations.release = SlowRelease;
  operations.statfs = SlowStatfs;
  operations.init = SlowInit;

  // The mount point and the caller's options go to FUSE; a worker thread per waiting read.
  std::vector<char*> fuseArgs = {argv[0]};
  for (int i = 3; i < argc; ++i) {
    fuseArgs.push_back(argv[i]);
  }
  std::string options = "-oro,fsname=slow-fs,max_threads=256,max_idle_threads=64";
  fuseArgs.push_back(options.data());
  const int status =
      fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &operations, &state);
  close(state.FSource);
  return status;
}
