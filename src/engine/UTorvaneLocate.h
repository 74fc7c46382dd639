// Where the game is installed (from the two registry places its installer fills) and which
// edition it is (from the profile files present). Only reads; reports nothing.
#pragma once

#include <string>
#include <string_view>

#include "engine/UTypes.h"
#include "platform/URegistry.h"

namespace tarnwick {

// The installation folder named by the open command of the campaign file type (the part
// before "\bin\"), as a local path, from the first value that names an existing folder;
// the empty text when none does or the registry holds no such value.
std::string LocateByFileType(const TRegistry& registry);
// Likewise from the "Path" of the executable's App Paths entry (without a final "\bin").
std::string LocateByAppPath(const TRegistry& registry);
// The file type first, then App Paths: the folder the window prefills, or the empty text.
std::string LocateInstallation(const TRegistry& registry);

// The edition from the profile files in `gameDir` (the last of base, first and second add-on
// whose profile exists); geUnknown when `gameDir` is no folder or holds none of them.
TGameEdition DetectEdition(std::string_view gameDir);

}  // namespace tarnwick
