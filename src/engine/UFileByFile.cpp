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

std::size_t TFileByFile::Fold(std::string_view name, TNameSource source) {
  // A `\` separates parts in an archive's names; in a disk name it is part of the name, and
  // stays `\` in the folded form, where no archive's name has one.
  const unsigned char backslash = source == TNameSource::nsArchive ? '/' : '\\';
  // One pass for the ASCII names nearly every archive holds, lowered and slashed at once; a
  // loop without branches, which the compiler turns into wide instructions.
  FFolded.resize(name.size());
  auto* const out = reinterpret_cast<unsigned char*>(FFolded.data());
  const auto* const in = reinterpret_cast<const unsigned char*>(name.data());
  unsigned char seen = 0;
  for (std::size_t at = 0; at < name.size(); ++at) {
    const unsigned char c = in[at];
    seen |= c;
    const auto lowered =
        static_cast<unsigned char>(static_cast<unsigned char>(c - 'A') < 26 ? c + ('a' - 'A') : c);
    out[at] = c == '\\' ? backslash : lowered;
  }
  if (seen >= 0x80) {
    FFolded.clear();
    AppendFoldedCase(FFolded, name);
    if (source == TNameSource::nsArchive) {
      std::replace(FFolded.begin(), FFolded.end(), '\\', '/');
    }
  }
  // The fold keeps every byte below 0x80 where it was, so the last part is found in FFolded.
  const std::size_t cut = FFolded.rfind('/');
  return cut == std::string::npos ? 0 : cut + 1;
}

void TFileByFile::HoldBackStock(std::string_view name) {
  const std::size_t end =
      Fold(name, TNameSource::nsArchive);  // just after the last separator, or 0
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
  FCarriersBefore = FCarriers.size();
  FReplaces.clear();
  FAdds.clear();
  FUnread.clear();
}

void TFileByFile::Carry(std::string_view name) {
  if (name.empty() || IsSeparator(name.back())) {
    return;
  }
  CarryFolded(name, TNameSource::nsArchive);
}

void TFileByFile::CarryDiskFile(std::string_view path) {
  CarryFolded(path, TNameSource::nsDisk);
}

void TFileByFile::CarryFolded(std::string_view name, TNameSource source) {
  Fold(name, source);
  const auto [id, added] = FCarried.Insert(FFolded);
  FSpelled.clear();
  if (source == TNameSource::nsArchive) {
    AppendSlashed(FSpelled, name);
  } else {
    FSpelled = name;
  }
  if (added) {
    FSpelling.push_back(FSpelled);
    FLastCarrier.push_back(FSerial);
  } else if (FLastCarrier[id] == FSerial) {
    return;  // the same file twice in one item
  } else {
    FLastCarrier[id] = FSerial;
  }
  FCarriers.emplace_back(id, FFoundIndex);
  (IsStockFile() ? FReplaces : FAdds).push_back(FSpelled);
}

void TFileByFile::ForgetItem() {
  // The paths it alone carried stay in FCarried, carried by no one: they show nowhere.
  FCarriers.resize(FCarriersBefore);
  FReplaces.clear();
  FAdds.clear();
  FUnread.clear();
}

void TFileByFile::NoteUnread(std::string_view reason) {
  if (FUnread.empty()) {
    FUnread.assign(reason);
  }
}

std::vector<TCollision> TFileByFile::Collisions() const {
  std::vector<std::pair<TPathSet::TId, std::uint32_t>> carriers = FCarriers;
  // By path, each path's items staying in the order found.
  std::stable_sort(carriers.begin(), carriers.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<std::vector<std::size_t>, std::vector<TPathSet::TId>> groups;
  std::vector<std::size_t> items;
  for (std::size_t at = 0; at < carriers.size();) {
    std::size_t end = at;
    items.clear();
    while (end < carriers.size() && carriers[end].first == carriers[at].first) {
      items.push_back(carriers[end].second);
      ++end;
    }
    if (items.size() > 1) {
      groups[items].push_back(carriers[at].first);
    }
    at = end;
  }
  std::vector<TCollision> collisions;
  collisions.reserve(groups.size());
  for (const auto& [groupItems, paths] : groups) {
    TCollision& collision = collisions.emplace_back();
    collision.Items = groupItems;
    for (const TPathSet::TId id : paths) {
      collision.Paths.push_back(FSpelling[id]);
    }
  }
  return collisions;
}

}  // namespace tarnwick
