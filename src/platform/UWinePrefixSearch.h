// Where a Linux player's Wine prefixes are: the one WINEPREFIX names, else ~/.wine and the
// prefixes of the usual launchers (Steam's Proton, Lutris, Bottles, Heroic), found through
// their own folders and files. Only finds and lists places; reading a prefix's registry is
// TWinePrefix's job. Bounded: a few hundred places at most, every file read once and only up
// to a small size; a broken file is passed over like a missing one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/URegistry.h"

namespace tarnwick {

// At most this many candidate prefixes are looked at in one search.
inline constexpr std::size_t MaxWinePrefixPlaces = 300;

// Every place looked at, in the order the prefixes are to be asked: only `winePrefix` when it
// is not empty (the player chose it); else ~/.wine, each Steam library's compatdata/*/pfx,
// each Lutris game file's prefix and ~/Games/*, each bottle, each Heroic prefix. A place
// whose folder holds system.reg can be opened as a TWinePrefix; the others say why not.
// The same folder (after links) is listed once, where it is first met. Without a home folder
// (an empty or relative `home`) one place says so.
std::vector<TRegistryPlace> FindWinePrefixes(std::string_view home, std::string_view winePrefix);

// The library folders named in the text of Steam's steamapps/libraryfolders.vdf, in file
// order (both the current `"path"` entries and the older numbered ones); empty when the text
// is not such a file.
std::vector<std::string> SteamLibraryFolders(std::string_view vdfText);

// The `prefix:` of a Lutris game file's `game:` section (YAML), as written; nullopt when it
// has none.
std::optional<std::string> LutrisGamePrefix(std::string_view yamlText);

}  // namespace tarnwick
