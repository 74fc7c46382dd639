// Where a Linux player's Wine prefixes are: the one WINEPREFIX names, else ~/.wine and the
// prefixes of the usual launchers (Steam's Proton, Lutris, Bottles, Heroic), found through
// their own folders and files. Only finds and lists places; reading a launcher's file is
// ULauncherFiles' job, reading a prefix's registry TWinePrefix's. Bounded: a few hundred
// places at most, every file read once and only up to a small size. What is passed over (a
// missing or broken file, an empty folder, what lies past a limit) is listed with why.
#pragma once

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

}  // namespace tarnwick
