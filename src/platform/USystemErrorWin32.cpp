#include "platform/UWin32Text.h"  // <windows.h> first

#include <string>

#include "platform/USystemError.h"

namespace tarnwick {

namespace {

// The system's message for `error` in `language` (0: the system's own order of languages);
// empty when it has none there.
std::wstring SystemMessage(DWORD error, DWORD language) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message(buffer != nullptr ? buffer : L"", buffer != nullptr ? length : 0);
  LocalFree(buffer);
  return message;
}

}  // namespace

std::string SystemErrorText(unsigned long error) {
  const auto code = static_cast<DWORD>(error);
  std::wstring message = SystemMessage(code, GetUserDefaultUILanguage());
  if (message.empty()) {
    message = SystemMessage(code, 0);
  }
  // One line, as the report's reasons are, without the message's closing full stop.
  for (wchar_t& c : message) {
    if (c == L'\r' || c == L'\n' || c == L'\t') {
      c = L' ';
    }
  }
  while (!message.empty() && (message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) {
    return "error " + std::to_string(error);
  }
  return NarrowToUtf8(message);
}

}  // namespace tarnwick
