#include "platform/UWin32Path.h"

#include <vector>

#include "platform/UWin32Text.h"

namespace tarnwick {

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// `root` (no separator at its end) and the parts of `rest` ("." and ".." resolved, empty
// parts dropped), each after a `\`. A trailing separator of `rest` stays; `rootSeparator`
// keeps one after a root that needs it (a drive's) when no part is left.
std::wstring JoinNormalised(std::wstring root, std::wstring_view rest, bool rootSeparator) {
  std::vector<std::wstring_view> parts;
  std::size_t at = 0;
  while (at < rest.size()) {
    std::size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) {
      ++end;
    }
    const std::wstring_view part = rest.substr(at, end - at);
    if (part == L"..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  for (const std::wstring_view part : parts) {
    root += L'\\';
    root += part;
  }
  if ((parts.empty() && rootSeparator) || (!rest.empty() && IsSeparator(rest.back()))) {
    root += L'\\';
  }
  return root;
}

}  // namespace

std::optional<std::wstring> LongPathForm(std::wstring_view path) {
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
      (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3])) {
    std::wstring same(path);
    for (wchar_t& c : same) {
      c = c == L'/' ? L'\\' : c;
    }
    return same;
  }
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) {
    return JoinNormalised(L"\\\\?\\" + std::wstring(path.substr(0, 2)), path.substr(2), true);
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\server\share, both named, then the rest.
    std::wstring root = L"\\\\?\\UNC";
    std::size_t at = 1;
    for (int part = 0; part < 2; ++part) {
      const std::size_t start = at + 1;
      at = start;
      while (at < path.size() && !IsSeparator(path[at])) {
        ++at;
      }
      if (at == start) {
        return std::nullopt;
      }
      root += L'\\';
      root += path.substr(start, at - start);
    }
    return JoinNormalised(std::move(root), path.substr(at), false);
  }
  return std::nullopt;
}

std::optional<std::wstring> SystemPath(std::string_view path) {
  std::optional<std::wstring> wide = path.empty() ? std::nullopt : WidenUtf8(path);
  if (!wide) {
    return std::nullopt;
  }
  if (std::optional<std::wstring> form = LongPathForm(*wide)) {
    return form;
  }
  // Relative to the current folder (or to the current drive's root, or to a drive's own
  // current folder): the system makes it absolute as it would have for the plain path.
  const DWORD size = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return wide;
  }
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) {
    return wide;
  }
  full.resize(length);
  std::optional<std::wstring> form = LongPathForm(full);
  return form ? form : std::optional<std::wstring>(std::move(full));
}

}  // namespace tarnwick
