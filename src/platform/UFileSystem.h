// The file system as the check sees it: existence tests, listing a folder, finding a formed
// path whatever the letter case of its parts on disk, and folders opened once so that the
// names inside them are listed, tested and opened without looking the folder up again.
// Paths are UTF-8 (or raw bytes where the disk holds names that are not UTF-8) with the
// platform's separator. Nothing here ever writes to the disk.
//
// Platform behaviour: on Windows the file system already ignores letter case and
// returns names in its own order. Elsewhere a formed path that does not exist as written
// is looked up part by part without regard to case (first match in listing order; an exact
// match wins), and listings are sorted as NTFS returns them (see CompareForListing).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UFileStamp.h"

namespace tarnwick {

#ifdef _WIN32
inline constexpr char PathDelimiter = '\\';
#else
inline constexpr char PathDelimiter = '/';
#endif

// Whether `c` separates the parts of a path: on Windows `/` as well as `\`, as the system
// takes both.
constexpr bool IsPathDelimiter(char c) {
  return c == PathDelimiter || c == '/';
}

// `path` with the separator appended unless it already ends with one.
std::string IncludeTrailingPathDelimiter(std::string_view path);

// `path` cut at its last separator: the folder holding its last part ("." for a bare name;
// a root keeps its separator) and that part (empty when the path ends with a separator).
struct TPathParts {
  std::string Folder;
  std::string Name;
};
TPathParts SplitLastPart(std::string_view path);

// The path on disk that `path` names, trying it as written first and then ignoring letter
// case part by part; nullopt when nothing matches. The empty text names nothing.
std::optional<std::string> ResolvePath(std::string_view path);

// A folder exists when the attributes of the path can be read and mark a folder (links to
// folders count). The empty text is no folder; a trailing separator is allowed.
bool FolderExists(std::string_view path);

// A file exists when its attributes can be read and do not mark a folder; attributes that
// cannot be read count as missing: no second chance. For telling a file that cannot be read
// from one that is not there (a Wine prefix's registry files), not for the stock archives,
// which go by KindOf so that an unreadable one is a problem rather than missing.
bool FileExistsByAttributes(std::string_view path);

// As FileExistsByAttributes, but when the attributes cannot be read for a reason other than
// "no such entry", "not a folder" or "name too long", a listing of the parent folder decides,
// so a file held open or locked elsewhere still counts as existing.
bool FileExists(std::string_view path);

// The folder a player means by `text` given to a program as its folder: on Windows, the text
// without the spaces and tabs around it, and when it names an existing file (the game's
// executable, or what a shortcut dropped on the program leads to) the folder holding that
// file. Elsewhere `text` as it is: a name there may begin or end with a space.
std::string FolderOfArgument(std::string_view text);

// Appends the names directly inside `folder` ("." and ".." never): folders (links to folders
// included) to `folders`, everything else (dangling links included) to `files`.
// True when the listing ran to its normal end; false when the folder cannot be opened or the
// listing broke off with an error (names gathered before the break stay).
bool ListFolder(std::string_view folder, std::vector<std::string>& folders,
                std::vector<std::string>& files);

enum class TEntryKind {
  ekMissing,     // nothing there
  ekFolder,      // a folder, or a link to one
  ekFile,        // anything else that is there: a file, a device, a FIFO, a link to one
  ekUnreadable,  // its attributes cannot be read (it may be there or not)
};

class TFileReader;

// A folder opened once. Names given to it are names inside it, without separators.
class TFolder {
 public:
  virtual ~TFolder() = default;

  // Appends the names inside, as ListFolder does. Throws TFileError, with the system's reason,
  // when the folder cannot be listed to its end; the names gathered before that stay appended.
  virtual void List(std::vector<std::string>& folders, std::vector<std::string>& files) const = 0;

  // Throws TFileError when the entries inside cannot be reached by name although the folder
  // was opened (on POSIX, a folder that may be read but not searched).
  virtual void RequireSearch() const {}

  // The entry `name` stands for: the entry of exactly that name whatever its kind, else the
  // first in listing order of those equal to it without regard to case. nullopt when there is
  // none. (This may list the folder; names taken from List need no lookup.)
  virtual std::optional<std::string> Find(std::string_view name) const = 0;

  // The kind of the entry of exactly that name, links followed; ekUnreadable when its
  // attributes cannot be read for a reason other than its absence.
  virtual TEntryKind KindOf(std::string_view name) const = 0;

  // Opens the entry of exactly that name for reading, as TReadOnlyFile does: only a regular
  // file (links followed) is opened. Throws TFileError.
  virtual std::unique_ptr<TFileReader> OpenFile(std::string_view name) const = 0;

  // The folder of exactly that name inside, opened from this one rather than by a path, and
  // never through a link: whatever is renamed or swapped meanwhile, what is opened lies inside.
  // Null when the entry is a symbolic link (on Windows, any reparse point: a link or a
  // junction), which walks that descend into folders pass over, so they neither leave the
  // folder they walk nor go round in a loop. Throws TFileError, with the system's reason, when
  // there is no folder of that name (any more) or it cannot be opened.
  virtual std::unique_ptr<TFolder> OpenSubfolder(std::string_view name) const = 0;

  // The stamp of the entry of exactly that name, links followed, as OpenFile would give it
  // for a regular file; none when its attributes cannot be read or the layer cannot tell.
  virtual std::optional<TFileStamp> StampOf(std::string_view name) const {
    static_cast<void>(name);
    return std::nullopt;
  }
};

// Where the check finds folders. The system's is the one a run uses; tests put layers that
// count or fail in between.
class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  // The folder `path` names, found part by part whatever the case of each part on disk (on
  // Windows the system does that), however deep it lies; null when there is none (nothing
  // there, or no folder). Throws TFileError, with the system's reason, when something is
  // there that cannot be opened or looked at. A trailing separator is allowed; the empty text
  // names no folder.
  virtual std::unique_ptr<TFolder> OpenFolder(std::string_view path) const = 0;

  // The path on disk that `path` names (see ResolvePath), or `path` itself when none is found.
  virtual std::string PathOnDisk(std::string_view path) const;

  // The tests by full path, as the functions of the same names make them; a layer that holds
  // its own files answers them from those.
  virtual bool FolderExists(std::string_view path) const;
  virtual bool FileExists(std::string_view path) const;
  // Opens the file `path` names as written, as TReadOnlyFile does. Throws TFileError.
  virtual std::unique_ptr<TFileReader> OpenFile(std::string_view path) const;
};

// The machine's file system.
const TFileSystem& SystemFileSystem();

// Whether a folder can be checked: it is there, is a folder, and can be opened, listed to its
// end and searched.
enum class TFolderState { fsUsable, fsMissing, fsNotAFolder, fsUnreadable };
struct TFolderCheck {
  TFolderState State = TFolderState::fsUsable;
  std::string Reason;  // for fsUnreadable, the system's words
};
TFolderCheck ExamineFolder(const TFileSystem& fileSystem, std::string_view path);

// Why a folder cannot be checked, in a few words: empty when it can be; "no such folder",
// "not a folder", or the system's reason.
std::string FolderProblem(const TFolderCheck& check);

}  // namespace tarnwick
