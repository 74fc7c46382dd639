// Paths as the Win32 file layer hands them to the system: in the long form ("\\?\"), which
// the system's wide calls take past MAX_PATH (260 characters) and without reinterpreting the
// names in them. The report never sees this form: it keeps paths as they were formed.
// Windows only. Not a path library: no letter case, no links, no checks against the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The long form of the absolute path `path`: "\\?\" and the path with every `/` made `\`,
// repeated separators collapsed and "." and ".." parts resolved (".." never climbs above the
// drive's root or a share); "\\server\share\…" becomes "\\?\UNC\server\share\…". A trailing
// separator stays. A path already in the long form or naming a device ("\\.\…") comes back
// as it is, its `/` made `\`. nullopt when `path` is not absolute: no drive with its root
// ("C:\"), no server and share.
std::optional<std::wstring> LongPathForm(std::wstring_view path);

// `path` (UTF-8) as the file layer passes it to the system: made absolute against the
// current folder when it is relative, then in its long form (as it stands when it has none).
// nullopt for the empty text and for text that is not UTF-8, which names nothing.
std::optional<std::wstring> SystemPath(std::string_view path);

}  // namespace tarnwick
