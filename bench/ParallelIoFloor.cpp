// parallel-io-floor GAMEDIR [--threads N]: the I/O floor of a check that reads from a pool of
// threads. The same reads as io-floor (the end record and central directory of every archive
// in the four scanned folders, the stock archives among them), taken by N threads (16 unless
// told) in any order while the main thread lists the folders: what a device answers when it
// is asked for many reads at once. Prints nothing; exit status 2 on a usage error.
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "UFloorArchive.h"
#include "platform/UProcessHeap.h"

namespace {

using namespace tarnwick::bench;

// The paths still to be read; closed once the listing is done, so idle readers can leave.
class TPathQueue {
 public:
  void Push(std::string path) {
    {
      const std::lock_guard lock(FMutex);
      FPaths.push_back(std::move(path));
    }
    FChanged.notify_one();
  }
  void Close() {
    {
      const std::lock_guard lock(FMutex);
      FClosed = true;
    }
    FChanged.notify_all();
  }
  // False when the queue is closed and empty.
  bool Pop(std::string& path) {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FClosed || !FPaths.empty(); });
    if (FPaths.empty()) {
      return false;
    }
    path = std::move(FPaths.front());
    FPaths.pop_front();
    return true;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::string> FPaths;
  bool FClosed = false;
};

}  // namespace

int main(int argc, char** argv) {
  tarnwick::KeepFreedMemoryForReuse();
  int threads = 16;
  if (argc == 4 && std::string_view(argv[2]) == "--threads") {
    const std::string_view text = argv[3];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
    if (error != std::errc() || end != text.data() + text.size() || threads < 1) {
      argc = 0;
    }
  }
  if (argc != 2 && argc != 4) {
    std::fputs("Usage: parallel-io-floor GAMEDIR [--threads N]\n", stderr);
    return 2;
  }
  const std::string game = argv[1];
  TPathQueue queue;
  std::vector<std::thread> readers;
  for (int i = 0; i < threads; ++i) {
    readers.emplace_back([&queue] {
      TDirectoryReader reader;
      std::string path;
      while (queue.Pop(path)) {
        reader.Read(path);
      }
    });
  }
  for (const std::string_view stock : FloorStockNames) {
    queue.Push(game + "/data/" + std::string(stock));
  }
  for (const std::string_view folder : FloorScannedFolders) {
    const std::string path = game + "/" + std::string(folder) + "/";
    for (const std::string& name : ListArchives(path)) {
      if (folder != "data" || !IsStockName(name)) {
        queue.Push(path + name);
      }
    }
  }
  queue.Close();
  for (std::thread& reader : readers) {
    reader.join();
  }
  return 0;
}
