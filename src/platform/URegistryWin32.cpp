// Windows side of TRegistry: the system registry through the Win32 API, opened for querying
// values only. HKEY_LOCAL_MACHINE is read as a 32-bit program sees it first, then in the
// native view; paths need no mapping.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/URegistry.h"
#include "platform/UWin32Text.h"

namespace tarnwick {

namespace {

// A path is at most 32,767 UTF-16 units; a larger "string" is no path and is not read.
constexpr DWORD MaxValueBytes = 64 * 1024 * sizeof(wchar_t);

// A key opened for querying its values, closed with the object.
class TOpenKey {
 public:
  TOpenKey(HKEY root, const std::wstring& path, REGSAM view) {
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &FKey) != ERROR_SUCCESS) {
      FKey = nullptr;
    }
  }
  TOpenKey(const TOpenKey&) = delete;
  TOpenKey& operator=(const TOpenKey&) = delete;
  ~TOpenKey() {
    if (FKey != nullptr) {
      ::RegCloseKey(FKey);
    }
  }

  // The value `name` (empty: the default value) when it is a plain string (REG_SZ), up to its
  // first NUL; nullopt when the key did not open, the value is missing, of another type or
  // too long to be a path.
  std::optional<std::wstring> ReadString(const std::wstring& name) const {
    if (FKey == nullptr) {
      return std::nullopt;
    }
    const wchar_t* valueName = name.empty() ? nullptr : name.c_str();
    DWORD type = 0;
    DWORD size = 0;
    LONG status = ::RegQueryValueExW(FKey, valueName, nullptr, &type, nullptr, &size);
    // The value may change between the two queries; a few tries settle it.
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (status != ERROR_SUCCESS || type != REG_SZ || size > MaxValueBytes) {
        return std::nullopt;
      }
      // One unit more than asked, so a value stored without its NUL still fits.
      std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
      DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
      status = ::RegQueryValueExW(FKey, valueName, nullptr, &type,
                                  reinterpret_cast<BYTE*>(buffer.data()), &got);
      if (status == ERROR_MORE_DATA) {
        size = got;
        continue;
      }
      if (status != ERROR_SUCCESS || type != REG_SZ) {
        return std::nullopt;
      }
      buffer.resize(got / sizeof(wchar_t));
      if (const std::size_t nul = buffer.find(L'\0'); nul != std::wstring::npos) {
        buffer.resize(nul);
      }
      return buffer;
    }
    return std::nullopt;
  }

 private:
  HKEY FKey = nullptr;
};

class TWin32Registry final : public TRegistry {
 public:
  std::vector<std::string> ReadStrings(TRegistryRoot root, std::string_view key,
                                       std::string_view valueName) const override {
    std::vector<std::string> strings;
    while (!key.empty() && key.front() == '\\') {
      key.remove_prefix(1);  // a path from the root key
    }
    const std::optional<std::wstring> path = WidenUtf8(key);
    const std::optional<std::wstring> name = WidenUtf8(valueName);
    if (!path || !name) {
      return strings;
    }
    const auto readFrom = [&](HKEY rootKey, REGSAM view) {
      const TOpenKey opened(rootKey, *path, view);
      if (const std::optional<std::wstring> value = opened.ReadString(*name)) {
        std::string text = NarrowToUtf8(*value);
        // Without WOW64 both views are the same key: one value, not two.
        if (strings.empty() || strings.back() != text) {
          strings.push_back(std::move(text));
        }
      }
    };
    if (root == TRegistryRoot::rrClassesRoot) {
      readFrom(HKEY_CLASSES_ROOT, 0);
    } else {
      readFrom(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
      readFrom(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    }
    return strings;
  }

  std::optional<std::string> MapPath(std::string_view windowsPath) const override {
    return std::string(windowsPath);
  }
};

}  // namespace

std::vector<TRegistryPlace> SystemRegistryPlaces() {
  std::vector<TRegistryPlace> places(1);
  places[0].Source = "Windows";
  places[0].Open = [] { return std::make_unique<TWin32Registry>(); };
  return places;
}

}  // namespace tarnwick
