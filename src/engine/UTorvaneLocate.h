// Where the game is installed (from the two registry places its installer fills) and which
// edition it is (from the profile files present). Only reads; reports nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/URegistry.h"

namespace tarnwick {

enum class TGameEdition { geUnknown, geBase, geAddon1, geAddon2 };

// The folder named by the open command of the campaign file type, or the empty text.
std::string LocateByFileType(const TRegistry& registry);
// The folder named by the executable's App Paths entry, or the empty text.
std::string LocateByAppPath(const TRegistry& registry);
// The file type first, then App Paths: the folder the window prefills, or the empty text.
std::string LocateInstallation(const TRegistry& registry);

// The edition from the profile files in `gameDir`; geUnknown when it is no folder.
TGameEdition DetectEdition(std::string_view gameDir);

}  // namespace tarnwick
