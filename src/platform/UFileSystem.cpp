#include "platform/UFileSystem.h"

#include "platform/UReadOnlyFile.h"

namespace tarnwick {

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != PathDelimiter) {
    result += PathDelimiter;
  }
  return result;
}

TPathParts SplitLastPart(std::string_view path) {
  const std::size_t slash = path.rfind(PathDelimiter);
  if (slash == std::string_view::npos) {
    return {".", std::string(path)};
  }
  // "/x" and "C:\x" lie in a root, which is named with its separator.
  const bool root = slash == 0 || path[slash - 1] == ':';
  return {std::string(path.substr(0, root ? slash + 1 : slash)),
          std::string(path.substr(slash + 1))};
}

std::string FolderProblem(std::string_view path) {
  const std::unique_ptr<TFolder> folder = SystemFileSystem().OpenFolder(path);
  if (!folder) {
    return FileExists(path) ? "not a folder" : "no such folder";
  }
  std::vector<std::string> folders;
  std::vector<std::string> files;
  if (!folder->List(folders, files)) {
    return "cannot be read";
  }
  return {};
}

bool TFileSystem::FolderExists(std::string_view path) const {
  return tarnwick::FolderExists(path);
}

bool TFileSystem::FileExists(std::string_view path) const {
  return tarnwick::FileExists(path);
}

std::unique_ptr<TFileReader> TFileSystem::OpenFile(std::string_view path) const {
  return std::make_unique<TReadOnlyFile>(path);
}

}  // namespace tarnwick
