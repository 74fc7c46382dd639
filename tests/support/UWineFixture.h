// Wine prefixes for tests: registry files as Wine writes them, and a prefix folder whose
// drive C: is the usual relative link to drive_c.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::test {

// The opening of every registry file Wine writes, for the machine and for the user.
inline constexpr std::string_view WineMachineHeader =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n";
inline constexpr std::string_view WineUserHeader =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n";

// Makes `folder` (and its parents) a prefix: drive_c, dosdevices/c: -> ../drive_c, and a
// system.reg of the machine header followed by `systemBody`. Returns where C: leads, without
// links.
std::string MakeWinePrefix(const std::string& folder, std::string_view systemBody = {});

// A system.reg body in which the game's installer recorded `windowsFolder` (C:\…, written as
// Wine escapes it) as the open command of its campaign file type.
std::string WineFileTypeRecord(std::string_view windowsFolder);

}  // namespace tarnwick::test
