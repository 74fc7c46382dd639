// Placeholder until the real unit lands: no letter-case lookup, no sorting.
#include <dirent.h>
#include <sys/stat.h>

#include "platform/UFileSystem.h"

namespace tarnwick {

std::optional<std::string> ResolvePath(std::string_view path) {
  struct stat info;
  std::string text(path);
  if (text.empty() || lstat(text.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return text;
}

bool FolderExists(std::string_view path) {
  struct stat info;
  std::string text(path);
  return !text.empty() && stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExistsByAttributes(std::string_view path) {
  struct stat info;
  std::string text(path);
  return !text.empty() && stat(text.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool FileExists(std::string_view path) { return FileExistsByAttributes(path); }

bool ListFolder(std::string_view folder, std::vector<std::string>& folders,
                std::vector<std::string>& files) {
  std::string text(folder);
  DIR* dir = opendir(text.c_str());
  if (dir == nullptr) {
    return false;
  }
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    (FolderExists(text + "/" + name) ? folders : files).push_back(name);
  }
  closedir(dir);
  return true;
}

}  // namespace tarnwick
