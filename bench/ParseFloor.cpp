// parse-floor GAMEDIR: the parse floor of a check. What the I/O floor does, in the check's
// windows, and also walks every record as each window comes in: the stock archives' top-level
// names (lowered for ASCII) go into a hash set, then the top-level names of every other
// archive are looked up in it. Entries come grouped by top-level name, so a name is cut,
// lowered and hashed only where it differs from the previous entry's, as any check would. Prints
// nothing; the exit status is 1 when some name was found, 0 when none was, 2 on a usage error.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "UFloorArchive.h"
#include "platform/UProcessHeap.h"

namespace {

// Open addressing over FNV-1a, keys held in one list: about the least a hash set can be.
class TNameSet {
 public:
  TNameSet() : FSlots(1 << 12, Empty) {}

  void Insert(std::string_view key) {
    if (FKeys.size() * 2 >= FSlots.size()) {
      Grow();
    }
    std::size_t& slot = Find(key);
    if (slot == Empty) {
      slot = FKeys.size();
      FKeys.emplace_back(key);
    }
  }
  void Erase(std::string_view key) {
    // Rare (three names after the build): rebuild without it.
    std::vector<std::string> kept;
    for (std::string& held : FKeys) {
      if (held != key) {
        kept.push_back(std::move(held));
      }
    }
    FKeys.clear();
    FSlots.assign(FSlots.size(), Empty);
    for (const std::string& held : kept) {
      Insert(held);
    }
  }
  bool Contains(std::string_view key) { return Find(key) != Empty; }

 private:
  static constexpr std::size_t Empty = ~std::size_t{0};

  static std::uint64_t Hash(std::string_view key) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : key) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return hash;
  }
  std::size_t& Find(std::string_view key) {
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t at = Hash(key) & mask;; at = (at + 1) & mask) {
      std::size_t& slot = FSlots[at];
      if (slot == Empty || FKeys[slot] == key) {
        return slot;
      }
    }
  }
  void Grow() {
    FSlots.assign(FSlots.size() * 2, Empty);
    std::vector<std::string> keys = std::move(FKeys);
    FKeys.clear();
    for (const std::string& key : keys) {
      Insert(key);
    }
  }

  std::vector<std::size_t> FSlots;
  std::vector<std::string> FKeys;
};

// The top-level name of `name`, cut at its first '/' (or '\\' too, when `backslash`), lowered
// for ASCII into `buffer` (which holds any name: their lengths are 16-bit) in one pass.
std::string_view TopName(std::string_view name, bool backslash, std::vector<char>& buffer) {
  std::size_t size = 0;
  for (const char c : name) {
    if (c == '/' || (backslash && c == '\\')) {
      break;
    }
    buffer[size++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return {buffer.data(), size};
}

// The stored top-level name of the entry before, so that only a changed one is looked at.
class TPreviousTop {
 public:
  explicit TPreviousTop(bool backslash) : FBackslash(backslash) {}
  void Forget() { FKnown = false; }
  // Whether `name` lies under another top-level name than the entry before; notes it then.
  bool Changed(std::string_view name) {
    if (FKnown && name.starts_with(FTop) &&
        (name.size() == FTop.size() || IsSeparator(name[FTop.size()]))) {
      return false;
    }
    std::size_t end = 0;
    while (end < name.size() && !IsSeparator(name[end])) {
      ++end;
    }
    FTop.assign(name.substr(0, end));
    FKnown = true;
    return true;
  }

 private:
  bool IsSeparator(char c) const { return c == '/' || (FBackslash && c == '\\'); }

  bool FBackslash;
  std::string FTop;
  bool FKnown = false;
};

}  // namespace

int main(int argc, char** argv) {
  tarnwick::KeepFreedMemoryForReuse();
  using namespace tarnwick::bench;
  if (argc != 2) {
    std::fputs("Usage: parse-floor GAMEDIR\n", stderr);
    return 2;
  }
  const std::string game = argv[1];
  TDirectoryReader reader;
  TNameSet names;
  std::vector<char> buffer(1 << 16);
  TPreviousTop stockTop(false);
  const auto learn = [&](std::string_view name) {
    if (!name.empty() && name.back() != '/' && stockTop.Changed(name)) {
      names.Insert(TopName(name, false, buffer));
    }
  };
  std::size_t found = 0;
  TPreviousTop addOnTop(true);
  const auto lookUp = [&](std::string_view name) {
    if (!name.empty() && name.back() != '/' && addOnTop.Changed(name) &&
        names.Contains(TopName(name, true, buffer))) {
      ++found;
    }
  };
  for (const std::string_view stock : FloorStockNames) {
    reader.Read(game + "/data/" + std::string(stock), NameWalker(learn));
  }
  for (const std::string_view excluded : {"maps", "test", "campaigns"}) {
    names.Erase(excluded);
  }

  for (const std::string_view folder : FloorScannedFolders) {
    const std::string path = game + "/" + std::string(folder) + "/";
    for (const std::string& archive : ListArchives(path)) {
      if (folder != "data" || !IsStockName(archive)) {
        addOnTop.Forget();
        reader.Read(path + archive, NameWalker(lookUp));
      }
    }
  }
  return found > 0 ? 1 : 0;
}
