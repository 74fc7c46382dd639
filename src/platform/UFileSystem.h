// The file system as the check sees it: existence tests, listing a folder, and finding a
// formed path whatever the letter case of its parts on disk.
// Paths are UTF-8 (or raw bytes where the disk holds names that are not UTF-8) with the
// platform's separator. Nothing here ever writes to the disk.
//
// Platform behaviour: on Windows the file system already ignores letter case and
// returns names in its own order. Elsewhere a formed path that does not exist as written
// is looked up part by part without regard to case (first match in listing order; an exact
// match wins), and listings are sorted as NTFS returns them (see CompareForListing).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

#ifdef _WIN32
inline constexpr char PathDelimiter = '\\';
#else
inline constexpr char PathDelimiter = '/';
#endif

// `path` with the separator appended unless it already ends with one.
std::string IncludeTrailingPathDelimiter(std::string_view path);

// The path on disk that `path` names, trying it as written first and then ignoring letter
// case part by part; nullopt when nothing matches. The empty text names nothing.
std::optional<std::string> ResolvePath(std::string_view path);

// A folder exists when the attributes of the path can be read and mark a folder (links to
// folders count). The empty text is no folder; a trailing separator is allowed.
bool FolderExists(std::string_view path);

// A file exists when its attributes can be read and do not mark a folder; attributes that
// cannot be read count as missing. (The stock-archive test: no second chance.)
bool FileExistsByAttributes(std::string_view path);

// As FileExistsByAttributes, but when the attributes cannot be read for a reason other than
// "no such entry", "not a folder" or "name too long", a listing of the parent folder decides,
// so a file held open or locked elsewhere still counts as existing.
bool FileExists(std::string_view path);

// Appends the names directly inside `folder` ("." and ".." never): folders (links to folders
// included) to `folders`, everything else (dangling links included) to `files`.
// True when the listing ran to its normal end; false when the folder cannot be opened or the
// listing broke off with an error (names gathered before the break stay).
bool ListFolder(std::string_view folder, std::vector<std::string>& folders,
                std::vector<std::string>& files);

}  // namespace tarnwick
