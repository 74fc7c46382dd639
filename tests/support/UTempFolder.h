// A fresh temporary folder for one test, removed with everything in it when the object goes;
// and the current folder changed for one test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::test {

class TTempFolder {
 public:
  TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  ~TTempFolder();

  // The folder's path, without a trailing separator.
  const std::string& Path() const { return FPath; }
  // `relative` under the folder (`/` in `relative` becomes the platform's separator).
  std::string PathOf(std::string_view relative) const;

  // Creates a file (and its missing parent folders) holding `content`; returns its path.
  std::string WriteFile(std::string_view relative, std::string_view content = {}) const;
  // Creates a folder (and its missing parents); returns its path.
  std::string MakeFolder(std::string_view relative) const;

 private:
  std::string FPath;
};

// The current folder changed to `path` (UTF-8) for one test, and changed back when the object
// goes.
class TCurrentFolder {
 public:
  explicit TCurrentFolder(std::string_view path);
  TCurrentFolder(const TCurrentFolder&) = delete;
  TCurrentFolder& operator=(const TCurrentFolder&) = delete;
  ~TCurrentFolder();

 private:
  std::filesystem::path FSaved;
};

}  // namespace tarnwick::test
