#include "engine/UFileByFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>

#include "platform/UCaseFold.h"

namespace tarnwick {

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// `name` with `/` between its parts, whichever separator it was stored with.
void AppendSlashed(std::string& out, std::string_view name) {
  const std::size_t start = out.size();
  out += name;
  // Looked for first: nearly every name has none, and the search is the library's wide one.
  if (name.find('\\') != std::string_view::npos) {
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '\\', '/');
  }
}

// Where the part after the last `/` of `path` begins (0: it has none). Eight bytes a step from
// the end: the last part is short beside the folders, and this runs for every name carried.
std::size_t LastPartBegins(std::string_view path) {
  constexpr std::uint64_t Ones = 0x0101010101010101u;
  constexpr std::uint64_t Highs = 0x8080808080808080u;
  std::size_t end = path.size();
  for (; end >= sizeof(std::uint64_t); end -= sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, path.data() + end - sizeof word, sizeof word);
    // The high bit of each byte that is `/`, and of no other (no borrow between bytes).
    const std::uint64_t v = word ^ ('/' * Ones);
    const std::uint64_t slashes = ~(((v & ~Highs) + ~Highs) | v) & Highs;
    if (slashes != 0) {
      const auto byte = std::endian::native == std::endian::little
                            ? static_cast<std::size_t>(63 - std::countl_zero(slashes)) / 8
                            : 7 - static_cast<std::size_t>(std::countr_zero(slashes)) / 8;
      return end - sizeof word + byte + 1;
    }
  }
  const std::size_t cut = path.substr(0, end).rfind('/');
  return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

std::size_t TFileByFile::Fold(std::string& out, std::string_view name, TNameSource source) {
  // A `\` separates parts in an archive's names; in a disk name it is part of the name, and
  // stays `\` in the folded form, where no archive's name has one.
  const unsigned char backslash = source == TNameSource::nsArchive ? '/' : '\\';
  // One pass for the ASCII names nearly every archive holds, lowered and slashed at once; a
  // loop without branches, which the compiler turns into wide instructions.
  out.resize(name.size());
  auto* const to = reinterpret_cast<unsigned char*>(out.data());
  const auto* const in = reinterpret_cast<const unsigned char*>(name.data());
  unsigned char seen = 0;
  for (std::size_t at = 0; at < name.size(); ++at) {
    const unsigned char c = in[at];
    seen |= c;
    const auto lowered =
        static_cast<unsigned char>(static_cast<unsigned char>(c - 'A') < 26 ? c + ('a' - 'A') : c);
    to[at] = c == '\\' ? backslash : lowered;
  }
  if (seen >= 0x80) {
    out.clear();
    AppendFoldedCase(out, name);
    if (source == TNameSource::nsArchive) {
      std::replace(out.begin(), out.end(), '\\', '/');
    }
  }
  // The fold keeps every byte below 0x80 where it was, so the last part is found in `out`.
  return LastPartBegins(out);
}

namespace {

// How many names a block of a run holds at most, and how many bytes (past them, it ends).
constexpr std::size_t BlockNames = 16;
constexpr std::size_t BlockBytes = 64 * 1024;

// A length in a block: one byte below 255, else 255 and four bytes.
void AppendLength(std::string& out, std::size_t length) {
  if (length < 0xFF) {
    out += static_cast<char>(length);
    return;
  }
  const auto wide = static_cast<std::uint32_t>(length);
  out += static_cast<char>(0xFF);
  out.append(reinterpret_cast<const char*>(&wide), sizeof wide);
}

std::size_t TakeLength(std::string_view& in) {
  const auto first = static_cast<unsigned char>(in[0]);
  if (first < 0xFF) {
    in.remove_prefix(1);
    return first;
  }
  std::uint32_t wide = 0;
  std::memcpy(&wide, in.data() + 1, sizeof wide);
  in.remove_prefix(1 + sizeof wide);
  return wide;
}

// How many bytes `a` and `b` begin with alike; eight at a time, as names of one folder mostly
// differ in their last few.
std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  const std::size_t size = std::min(a.size(), b.size());
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + at, 8);
    std::memcpy(&y, b.data() + at, 8);
    if (x != y) {
      break;
    }
  }
  while (at < size && a[at] == b[at]) {
    ++at;
  }
  return at;
}

// The first name of a block, which keeps nothing of a name before it.
std::string_view FirstName(std::string_view block) {
  TakeLength(block);  // 0
  const std::size_t size = TakeLength(block);
  return block.substr(0, size);
}

}  // namespace

void TFileByFile::HoldBackStock(std::string_view name) {
  // Entries come grouped by folder: most lie in the folder of the entry before them, stored
  // with the same bytes. Then only the last part is folded (a fold keeps every separator where
  // it was, so the parts fold alone as they do together), and the folder is not looked up
  // again.
  std::string_view leaf;
  if (FRunOpen && !FRawFolder.empty() && name.starts_with(FRawFolder) &&
      Fold(FFolded, name.substr(FRawFolder.size()), TNameSource::nsArchive) ==
          0) {  // no separator after the folder
    leaf = FFolded;
  } else {
    // Just after the last separator, or 0.
    const std::size_t end = Fold(FFolded, name, TNameSource::nsArchive);
    const std::string_view folded = FFolded;
    const std::string_view folder = folded.substr(0, end == 0 ? 0 : end - 1);
    if (!FRunOpen || folder != FStockFolder) {
      EndRun();
      const TPathSet::TId id = FStockFolders.Insert(folder).first;
      if (id >= FFolderRuns.size()) {
        FFolderRuns.resize(id + std::size_t{1});
      }
      OpenRun(id);
      FStockFolder.assign(folder);
    }
    std::size_t rawEnd = name.size();
    while (rawEnd > 0 && !IsSeparator(name[rawEnd - 1])) {
      --rawEnd;
    }
    FRawFolder.assign(name.substr(0, rawEnd));
    leaf = folded.substr(end);
  }
  if (!FRunHeld) {
    // Archivers mostly write a folder's names in order: those are laid as they come.
    const std::size_t common = CommonPrefix(leaf, FPrevious);
    const bool inOrder =
        common == leaf.size()
            ? leaf.size() == FPrevious.size()
            : common == FPrevious.size() || static_cast<unsigned char>(leaf[common]) >
                                                static_cast<unsigned char>(FPrevious[common]);
    if (inOrder || (FBlockNames == 0 && FStockBlocks.size() == FRunBegin)) {
      LayName(leaf, common);
      return;
    }
    // Out of order: the run is held whole, to be sorted when it ends.
    for (std::size_t block = FRunBegin; block < FStockBlocks.size(); ++block) {
      Unpack(FStockArena.At(FStockBlocks[block]));
    }
    Unpack(FBlock);
    FStockBlocks.resize(FRunBegin);
    FStockArena.Truncate(FRunMark);
    FBlock.clear();
    FBlockNames = 0;
    FRunHeld = true;
  }
  FRunNames.emplace_back(static_cast<std::uint32_t>(FRunText.size()),
                         static_cast<std::uint32_t>(leaf.size()));
  FRunText += leaf;
}

void TFileByFile::OpenRun(TPathSet::TId folder) {
  FRunFolder = folder;
  FRunOpen = true;
  FRunHeld = false;
  FRunBegin = static_cast<std::uint32_t>(FStockBlocks.size());
  FRunMark = FStockArena.Mark();
  FBlock.clear();
  FBlockNames = 0;
  FPrevious.clear();
}

void TFileByFile::LayName(std::string_view name, std::size_t common) {
  const std::size_t kept = FBlockNames == 0 ? 0 : common;
  const std::size_t rest = name.size() - kept;
  if (rest < 0xFF && kept < 0xFF) {
    // Nearly every name: two bytes of lengths and the rest, written in one go.
    const std::size_t at = FBlock.size();
    FBlock.resize(at + 2 + rest);
    char* const to = FBlock.data() + at;
    to[0] = static_cast<char>(kept);
    to[1] = static_cast<char>(rest);
    std::memcpy(to + 2, name.data() + kept, rest);
  } else {
    AppendLength(FBlock, kept);
    AppendLength(FBlock, rest);
    FBlock += name.substr(kept);
  }
  FPrevious.replace(common, std::string::npos, name.substr(common));
  if (++FBlockNames == BlockNames || FBlock.size() >= BlockBytes) {
    FStockBlocks.push_back(FStockArena.Append(FBlock));
    FBlock.clear();
    FBlockNames = 0;
  }
}

void TFileByFile::Unpack(std::string_view block) {
  std::size_t before = FRunText.size();
  while (!block.empty()) {
    const std::size_t kept = TakeLength(block);
    const std::size_t rest = TakeLength(block);
    const std::size_t at = FRunText.size();
    FRunText.append(FRunText, before, kept);
    FRunText.append(block.substr(0, rest));
    block.remove_prefix(rest);
    FRunNames.emplace_back(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(kept + rest));
    before = at;
  }
}

void TFileByFile::EndRun() {
  if (!FRunOpen) {
    return;
  }
  if (FRunHeld) {
    // Sorted, then laid as a run in order is.
    FRunViews.clear();
    for (const auto& [at, size] : FRunNames) {
      FRunViews.push_back(std::string_view(FRunText).substr(at, size));
    }
    std::sort(FRunViews.begin(), FRunViews.end());
    FRunHeld = false;
    for (const std::string_view name : FRunViews) {
      LayName(name, CommonPrefix(name, FPrevious));
    }
    FRunNames.clear();
    FRunText.clear();
  }
  if (FBlockNames > 0) {
    FStockBlocks.push_back(FStockArena.Append(FBlock));
  }
  FRunOpen = false;
  FRuns.push_back({FRunBegin, static_cast<std::uint32_t>(FStockBlocks.size()),
                   FFolderRuns[FRunFolder], FRunFolder});
  FFolderRuns[FRunFolder] = static_cast<std::uint32_t>(FRuns.size());
}

void TFileByFile::CommitStock() {
  EndRun();
  FArenaMark = FStockArena.Mark();
  FBlocksMark = FStockBlocks.size();
  FRunsMark = FRuns.size();
  FIndexed = false;
}

void TFileByFile::DropStock() {
  // The folders it added stay, holding no file.
  FRunOpen = false;
  FRunNames.clear();
  FRunText.clear();
  while (FRuns.size() > FRunsMark) {
    FFolderRuns[FRuns.back().Folder] = FRuns.back().Next;
    FRuns.pop_back();
  }
  FStockBlocks.resize(FBlocksMark);
  FStockArena.Truncate(FArenaMark);
}

void TFileByFile::IndexStock() {
  FIndexed = true;
  // A folder whose names came in several runs (a file beside a subfolder of the same name cuts
  // a folder into as many runs as it has files) gets one: its names gathered, sorted once and
  // laid again after the others. The blocks they lay in before stay unused.
  std::vector<std::uint32_t> joined;  // folders
  for (std::size_t folder = 0; folder < FFolderRuns.size(); ++folder) {
    if (FFolderRuns[folder] != 0 && FRuns[FFolderRuns[folder] - 1].Next != 0) {
      joined.push_back(static_cast<std::uint32_t>(folder));
    }
  }
  if (joined.empty()) {
    return;
  }
  std::vector<TRun> runs;
  for (const TRun& run : FRuns) {
    if (FRuns[FFolderRuns[run.Folder] - 1].Next == 0) {
      runs.push_back(run);
    }
  }
  for (const std::uint32_t folder : joined) {
    FRunText.clear();
    FRunNames.clear();
    for (std::uint32_t run = FFolderRuns[folder]; run != 0; run = FRuns[run - 1].Next) {
      for (std::uint32_t block = FRuns[run - 1].Begin; block < FRuns[run - 1].End; ++block) {
        Unpack(FStockArena.At(FStockBlocks[block]));
      }
    }
    FFolderRuns[folder] = 0;
    OpenRun(folder);
    FRunHeld = true;
    EndRun();
    runs.push_back(FRuns.back());
  }
  FRunText.clear();
  FRunNames.clear();
  FRuns = std::move(runs);
  for (std::size_t run = 0; run < FRuns.size(); ++run) {
    FFolderRuns[FRuns[run].Folder] = static_cast<std::uint32_t>(run + 1);
  }
  FArenaMark = FStockArena.Mark();
  FBlocksMark = FStockBlocks.size();
  FRunsMark = FRuns.size();
}

bool TFileByFile::RunHolds(std::uint32_t run, std::string_view name) {
  const TRun& found = FRuns[run];
  // The last block whose first name is not after `name`. An add-on mostly lists a folder's
  // files in the order the stock archive does: the block found last, or the one after it, is
  // tried before a search over the whole run.
  const auto startsAfter = [this, name](std::uint32_t block) {
    return name < FirstName(FStockArena.At(FStockBlocks[block]));
  };
  std::uint32_t block = found.End;
  if (run == FLastRun) {
    for (const std::uint32_t near : {FLastBlock, FLastBlock + 1}) {
      if (near >= found.Begin && near < found.End && !startsAfter(near) &&
          (near + 1 == found.End || startsAfter(near + 1))) {
        block = near;
        break;
      }
    }
  }
  if (block == found.End) {
    const auto after =
        std::upper_bound(FStockBlocks.begin() + found.Begin, FStockBlocks.begin() + found.End, name,
                         [this](std::string_view a, TPathArena::TLocation b) {
                           return a < FirstName(FStockArena.At(b));
                         });
    if (after == FStockBlocks.begin() + found.Begin) {
      return false;
    }
    block = static_cast<std::uint32_t>(after - 1 - FStockBlocks.begin());
  }
  FLastRun = run;
  FLastBlock = block;
  // The block's names in order, each compared with `name` without being rebuilt: `same` is how
  // many bytes the name before shares with `name` (it sorts before it). A name keeping fewer
  // bytes of the one before differs from it, and so from `name`, at a byte greater than
  // `name`'s: it sorts after, as every later one. One keeping more sorts before `name` too.
  std::string_view in = FStockArena.At(FStockBlocks[block]);
  std::size_t same = 0;
  while (!in.empty()) {
    const std::size_t kept = TakeLength(in);
    const std::size_t rest = TakeLength(in);
    const std::string_view tail = in.substr(0, rest);
    in.remove_prefix(rest);
    if (kept < same) {
      return false;
    }
    if (kept > same) {
      continue;
    }
    const std::string_view wanted = name.substr(same);
    const std::size_t common = CommonPrefix(tail, wanted);
    if (common == wanted.size()) {
      return common == tail.size();  // else `name` begins it: it sorts after
    }
    if (common < tail.size() &&
        static_cast<unsigned char>(tail[common]) > static_cast<unsigned char>(wanted[common])) {
      return false;
    }
    same += common;
  }
  return false;
}

bool TFileByFile::IsStockFile(std::size_t lastPart) {
  const std::string_view folded = FFolded;
  const std::optional<TPathSet::TId> folder =
      FStockFolders.Find(lastPart == 0 ? std::string_view() : folded.substr(0, lastPart - 1));
  if (!folder || *folder >= FFolderRuns.size()) {
    return false;
  }
  const std::string_view name = folded.substr(lastPart);
  for (std::uint32_t run = FFolderRuns[*folder]; run != 0; run = FRuns[run - 1].Next) {
    if (RunHolds(run - 1, name)) {
      return true;
    }
  }
  return false;
}

void TFileByFile::BeginItem(std::size_t foundIndex) {
  ++FSerial;
  FFoundIndex = static_cast<std::uint32_t>(foundIndex);
  FItemPaths.clear();
  FReplaces.clear();
  FAdds.clear();
  FUnread.clear();
}

namespace {

std::uint32_t GroupHash(std::uint32_t parent, std::uint32_t item) {
  const std::uint64_t key = (static_cast<std::uint64_t>(parent) << 32) | item;
  const std::uint64_t mixed = key * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(mixed >> 32);
}

}  // namespace

std::uint32_t TFileByFile::GroupWith(std::uint32_t parent, std::uint32_t item) {
  if (FGroups.size() * 4 >= FGroupSlots.size() * 3) {
    // At most three quarters full; the groups are placed again from their parents and items.
    FGroupSlots.assign(FGroupSlots.empty() ? 1024 : FGroupSlots.size() * 2, 0);
    const std::size_t mask = FGroupSlots.size() - 1;
    for (std::uint32_t group = 1; group < FGroups.size(); ++group) {
      std::size_t at = GroupHash(FGroups[group].Parent, FGroups[group].Item) & mask;
      while (FGroupSlots[at] != 0) {
        at = (at + 1) & mask;
      }
      FGroupSlots[at] = group;
    }
  }
  const std::size_t mask = FGroupSlots.size() - 1;
  for (std::size_t at = GroupHash(parent, item) & mask;; at = (at + 1) & mask) {
    const std::uint32_t group = FGroupSlots[at];
    if (group == 0) {
      const auto made = static_cast<std::uint32_t>(FGroups.size());
      FGroups.push_back({parent, item, FGroups[parent].Depth + 1});
      FGroupSlots[at] = made;
      return made;
    }
    if (FGroups[group].Parent == parent && FGroups[group].Item == item) {
      return group;
    }
  }
}

void TFileByFile::Carry(std::string_view name) {
  if (name.empty() || IsSeparator(name.back())) {
    return;
  }
  CarryNamed(name, TNameSource::nsArchive);
}

void TFileByFile::CarryDiskFile(std::string_view path) {
  CarryNamed(path, TNameSource::nsDisk);
}

void TFileByFile::CarryNamed(std::string_view name, TNameSource source) {
  if (!FIndexed) {
    IndexStock();
  }
  const std::size_t lastPart = Fold(FFolded, name, source);
  FSpelled.clear();
  if (source == TNameSource::nsArchive) {
    AppendSlashed(FSpelled, name);
  } else {
    FSpelled = name;
  }
  const auto [id, added] =
      FCarried.Insert(FFolded, FSpelled, [this](std::string_view held, std::string_view folded) {
        // Spelled alike, the path is the same; else it is the same if it folds alike. An
        // archive's names are held slashed, so a held `\` is a disk name's own.
        if (held == FSpelled) {
          return true;
        }
        Fold(FCompared, held,
             held.find('\\') == std::string_view::npos ? TNameSource::nsArchive
                                                       : TNameSource::nsDisk);
        return FCompared == folded;
      });
  if (added) {
    FLastCarrier.push_back(FSerial);
    FStock.push_back(IsStockFile(lastPart));
    FGroupOf.push_back(0);
  } else if (FLastCarrier[id] == FSerial) {
    return;  // the same file twice in one item
  } else {
    FLastCarrier[id] = FSerial;
  }
  FGroupOf[id] = GroupWith(FGroupOf[id], FFoundIndex);
  FItemPaths.push_back(id);
  // Each item's list shows its own spelling; the path's first one is held once.
  const TPathArena::TLocation spelled =
      FCarried.Path(id) == FSpelled ? FCarried.Location(id) : FCarried.Keep(FSpelled);
  (FStock[id] ? FReplaces : FAdds).push_back(spelled);
}

void TFileByFile::ForgetItem() {
  // The paths it alone carried stay in FCarried, carried by no one: they show nowhere. Its
  // serial stays its own, so a path it carried is not taken for carried by the next item.
  for (const TPathSet::TId id : FItemPaths) {
    FGroupOf[id] = FGroups[FGroupOf[id]].Parent;
  }
  FItemPaths.clear();
  FReplaces.clear();
  FAdds.clear();
  FUnread.clear();
}

void TFileByFile::NoteUnread(std::string_view reason) {
  if (FUnread.empty()) {
    FUnread.assign(reason);
  }
}

std::vector<TCollision> TFileByFile::Collisions() {
  // Each group of two items or more, with its paths in the order first met.
  std::map<std::uint32_t, std::vector<TPathSet::TId>> pathsOf;
  for (TPathSet::TId id = 0; id < FGroupOf.size(); ++id) {
    if (FGroups[FGroupOf[id]].Depth > 1) {
      pathsOf[FGroupOf[id]].push_back(id);
    }
  }
  // In the order of their items: the first, then the next.
  std::map<std::vector<std::size_t>, std::uint32_t> groups;
  for (const auto& [group, paths] : pathsOf) {
    std::vector<std::size_t> items(FGroups[group].Depth);
    for (std::uint32_t at = group; at != 0; at = FGroups[at].Parent) {
      items[FGroups[at].Depth - 1] = FGroups[at].Item;
    }
    groups.emplace(std::move(items), group);
  }
  FCollisionPaths.clear();
  for (const auto& [items, group] : groups) {
    for (const TPathSet::TId id : pathsOf[group]) {
      FCollisionPaths.push_back(FCarried.Location(id));
    }
  }
  std::vector<TCollision> collisions;
  collisions.reserve(groups.size());
  std::size_t next = 0;
  for (const auto& [items, group] : groups) {
    const std::size_t count = pathsOf[group].size();
    collisions.push_back(
        {items, TPathList(FCarried.Arena(), std::span(FCollisionPaths).subspan(next, count))});
    next += count;
  }
  return collisions;
}

}  // namespace tarnwick
