#include "engine/UFileByFile.h"

#include <algorithm>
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
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '\\', '/');
}

}  // namespace

std::size_t TFileByFile::Fold(std::string& out, std::string_view name) {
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
    to[at] = c == '\\' ? '/' : lowered;
  }
  if (seen >= 0x80) {
    out.clear();
    AppendFoldedCase(out, name);
    std::replace(out.begin(), out.end(), '\\', '/');
  }
  // The fold keeps every byte below 0x80 where it was, so the last part is found in `out`.
  const std::size_t cut = out.rfind('/');
  return cut == std::string::npos ? 0 : cut + 1;
}

void TFileByFile::HoldBackStock(std::string_view name) {
  const std::size_t end = Fold(FFolded, name);  // just after the last separator, or 0
  const std::string_view folded = FFolded;
  const std::string_view folder = folded.substr(0, end == 0 ? 0 : end - 1);
  // Entries come grouped by folder: most lie in the folder of the entry before them, which is
  // then not looked up again.
  if (!FHaveStockFolder || folder != FStockFolder) {
    const TPathSet::TId id = FStockFolders.Insert(folder).first;
    if (id >= FFolderRuns.size()) {
      FFolderRuns.resize(id + std::size_t{1});
    }
    const auto size = static_cast<std::uint32_t>(FStockNames.size());
    FRuns.push_back({size, size, FFolderRuns[id], id});
    FFolderRuns[id] = static_cast<std::uint32_t>(FRuns.size());
    FStockFolder.assign(folder);
    FHaveStockFolder = true;
  }
  FStockNames.push_back(FStockArena.Append(folded.substr(end)));
  ++FRuns.back().End;
}

void TFileByFile::CommitStock() {
  const auto before = [this](TPathArena::TLocation a, TPathArena::TLocation b) {
    return FStockArena.At(a) < FStockArena.At(b);
  };
  for (std::size_t run = FRunsMark; run < FRuns.size(); ++run) {
    // Archivers mostly write a folder's names in order already: those runs are only checked.
    const auto begin = FStockNames.begin() + FRuns[run].Begin;
    const auto end = FStockNames.begin() + FRuns[run].End;
    if (!std::is_sorted(begin, end, before)) {
      std::sort(begin, end, before);
    }
  }
  FArenaMark = FStockArena.Mark();
  FNamesMark = FStockNames.size();
  FRunsMark = FRuns.size();
  FHaveStockFolder = false;
  FIndexed = false;
}

void TFileByFile::DropStock() {
  // The folders it added stay, holding no file.
  while (FRuns.size() > FRunsMark) {
    FFolderRuns[FRuns.back().Folder] = FRuns.back().Next;
    FRuns.pop_back();
  }
  FStockNames.resize(FNamesMark);
  FStockArena.Truncate(FArenaMark);
  FHaveStockFolder = false;
}

void TFileByFile::IndexStock() {
  FIndexed = true;
  // A folder whose names came in several runs (a file beside a subfolder of the same name cuts
  // a folder into as many runs as it has files) gets one: its names gathered and sorted once,
  // after the others. Most folders have one run; their names only move up over the gaps the
  // gathered ones left, so nothing is held twice but the gathered names.
  const auto several = [this](const TRun& run) {
    return FRuns[FFolderRuns[run.Folder] - 1].Next != 0;
  };
  std::vector<TPathArena::TLocation> gathered;
  std::vector<TRun> joined;
  for (std::size_t folder = 0; folder < FFolderRuns.size(); ++folder) {
    if (FFolderRuns[folder] == 0 || FRuns[FFolderRuns[folder] - 1].Next == 0) {
      continue;
    }
    const auto begin = static_cast<std::uint32_t>(gathered.size());
    for (std::uint32_t run = FFolderRuns[folder]; run != 0; run = FRuns[run - 1].Next) {
      gathered.insert(gathered.end(), FStockNames.begin() + FRuns[run - 1].Begin,
                      FStockNames.begin() + FRuns[run - 1].End);
    }
    joined.push_back({begin, static_cast<std::uint32_t>(gathered.size()), 0,
                      static_cast<TPathSet::TId>(folder)});
  }
  if (joined.empty()) {
    return;
  }
  // The runs lie in FStockNames in the order they were made.
  std::vector<TRun> runs;
  std::uint32_t kept = 0;
  for (const TRun& run : FRuns) {
    if (!several(run)) {
      std::copy(FStockNames.begin() + run.Begin, FStockNames.begin() + run.End,
                FStockNames.begin() + kept);
      runs.push_back({kept, kept + (run.End - run.Begin), 0, run.Folder});
      kept += run.End - run.Begin;
    }
  }
  FStockNames.resize(kept);
  FStockNames.insert(FStockNames.end(), gathered.begin(), gathered.end());
  const auto before = [this](TPathArena::TLocation a, TPathArena::TLocation b) {
    return FStockArena.At(a) < FStockArena.At(b);
  };
  for (TRun run : joined) {
    run.Begin += kept;
    run.End += kept;
    std::sort(FStockNames.begin() + run.Begin, FStockNames.begin() + run.End, before);
    runs.push_back(run);
  }
  FRuns = std::move(runs);
  for (std::size_t run = 0; run < FRuns.size(); ++run) {
    FFolderRuns[FRuns[run].Folder] = static_cast<std::uint32_t>(run + 1);
  }
  FNamesMark = FStockNames.size();
  FRunsMark = FRuns.size();
}

bool TFileByFile::IsStockFile() const {
  const std::size_t cut = FFolded.rfind('/');
  const std::string_view folded = FFolded;
  const std::optional<TPathSet::TId> folder =
      FStockFolders.Find(cut == std::string::npos ? std::string_view() : folded.substr(0, cut));
  if (!folder || *folder >= FFolderRuns.size()) {
    return false;
  }
  const std::string_view name = folded.substr(cut + 1);
  for (std::uint32_t run = FFolderRuns[*folder]; run != 0; run = FRuns[run - 1].Next) {
    const TRun& found = FRuns[run - 1];
    const auto begin = FStockNames.begin() + found.Begin;
    const auto end = FStockNames.begin() + found.End;
    const auto at = std::lower_bound(
        begin, end, name,
        [this](TPathArena::TLocation a, std::string_view b) { return FStockArena.At(a) < b; });
    if (at != end && FStockArena.At(*at) == name) {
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
  if (!FIndexed) {
    IndexStock();
  }
  Fold(FFolded, name);
  FSpelled.clear();
  AppendSlashed(FSpelled, name);
  const auto [id, added] =
      FCarried.Insert(FFolded, FSpelled, [this](std::string_view held, std::string_view folded) {
        Fold(FCompared, held);
        return FCompared == folded;
      });
  if (added) {
    FLastCarrier.push_back(FSerial);
    FStock.push_back(IsStockFile());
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
