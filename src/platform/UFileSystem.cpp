/*
 * Cuts and joins paths as plain text, judges whether a folder can be checked, and gives
 * TFileSystem its default methods, which forward to the platform's free functions. ExamineFolder
 * reaches the disk only through the TFileSystem it is given, so a layer that overrides those
 * methods decides the outcome.
 */
#include "platform/UFileSystem.h"

#include <utility>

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
  // With '/' as separator, "/a/b" gives "/a" and "b", "/x" gives "/" and "x", and "a/" gives "a"
  // and an empty name.
  return {std::string(path.substr(0, root ? slash + 1 : slash)),
          std::string(path.substr(slash + 1))};
}

TFolderCheck ExamineFolder(const TFileSystem& fileSystem, std::string_view path) {
  try {
    const std::unique_ptr<TFolder> folder = fileSystem.OpenFolder(path);
    if (!folder) {
      return {fileSystem.FileExists(path) ? TFolderState::fsNotAFolder : TFolderState::fsMissing,
              {}};
    }
    // The names are thrown away; listing only shows whether the folder can be read to its end.
    std::vector<std::string> folders;
    std::vector<std::string> files;
    folder->List(folders, files);
    // A folder that may be listed but not searched shows names whose files cannot be opened.
    folder->RequireSearch();
  } catch (const TFileError& error) {
    // Opening, listing and searching all report failure by throwing, so the first to fail supplies
    // the reason.
    return {TFolderState::fsUnreadable, error.what()};
  }
  return {};
}

std::string FolderProblem(const TFolderCheck& check) {
  switch (check.State) {
    case TFolderState::fsUsable:
      break;
    case TFolderState::fsMissing:
      return "no such folder";
    case TFolderState::fsNotAFolder:
      return "not a folder";
    case TFolderState::fsUnreadable:
      return check.Reason;
  }
  return {};
}

std::string TFileSystem::PathOnDisk(std::string_view path) const {
  std::optional<std::string> resolved = ResolvePath(path);
  return resolved ? std::move(*resolved) : std::string(path);
}

bool TFileSystem::FolderExists(std::string_view path) const {
  // The qualification matters: the bare name would find this method again and recurse without end.
  return tarnwick::FolderExists(path);
}

bool TFileSystem::FileExists(std::string_view path) const {
  return tarnwick::FileExists(path);
}

std::unique_ptr<TFileReader> TFileSystem::OpenFile(std::string_view path) const {
  return std::make_unique<TReadOnlyFile>(path);
}

}  // namespace tarnwick
