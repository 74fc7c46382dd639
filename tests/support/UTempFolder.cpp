/*
 * Gives a test a folder of its own under the system's temporary folder, and a way to change the
 * current folder for a while. Paths are kept and returned as UTF-8 strings, and ToPath and
 * FromPath convert them at the border to std::filesystem. Both destructors ignore errors, since an
 * exception thrown there would end the test program.
 */
#include "support/UTempFolder.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace tarnwick::test {

namespace fs = std::filesystem;

namespace {

// Paths cross into the file system as UTF-8: a narrow string alone would be taken in the
// ANSI code page on Windows, which garbles other names. Separators become the platform's.
fs::path ToPath(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end())).make_preferred();
}

std::string FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

TTempFolder::TTempFolder() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("tarnwick-test-" + std::to_string(random()));
    // The result is false when the name already exists, so a folder left by another run is not
    // taken over; another name is tried.
    if (fs::create_directory(candidate)) {
      FPath = FromPath(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TTempFolder::~TTempFolder() {
  std::error_code ignored;
  // Tests may leave folders without permissions behind; give them back before removing.
  for (auto it = fs::recursive_directory_iterator(ToPath(FPath), ignored);
       !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so without the second test a link's target, perhaps outside this
    // folder, would have its permissions changed. The change comes before the increment that
    // enters the folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(ToPath(FPath), ignored);
}

std::string TTempFolder::PathOf(std::string_view relative) const {
  // `relative` must not be absolute, because the / operator would then drop FPath.
  return FromPath(ToPath(FPath) / ToPath(relative));
}

std::string TTempFolder::WriteFile(std::string_view relative, std::string_view content) const {
  const fs::path path = ToPath(FPath) / ToPath(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + FromPath(path));
  }
  return FromPath(path);
}

std::string TTempFolder::MakeFolder(std::string_view relative) const {
  const fs::path path = ToPath(FPath) / ToPath(relative);
  fs::create_directories(path);
  return FromPath(path);
}

// The current folder belongs to the whole process. Declare this object after the TTempFolder it
// points into, so that it is restored before that folder is removed.
TCurrentFolder::TCurrentFolder(std::string_view path) : FSaved(fs::current_path()) {
  fs::current_path(ToPath(path));
}

TCurrentFolder::~TCurrentFolder() {
  std::error_code ignored;
  fs::current_path(FSaved, ignored);
}

}  // namespace tarnwick::test
