// Text at the edge of the Win32 API: UTF-8 strings of the engine to and from the UTF-16 of
// the system's wide calls. Also the one place the platform files include <windows.h>, with
// its min/max macros and rarely used headers left out. Windows only; no code pages here.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// `text` as UTF-16 (empty for the empty text); nullopt when it is not valid UTF-8 or too long
// for the system's calls, so a name that could not have come from the system names nothing.
std::optional<std::wstring> WidenUtf8(std::string_view text);

// `text` as UTF-16 for showing it: bytes that are no UTF-8 become U+FFFD, so nothing is lost
// silently and nothing fails.
std::wstring WidenForDisplay(std::string_view text);

// `wide` as UTF-8; a lone surrogate (possible in NTFS names and registry strings) becomes
// U+FFFD. Empty when `wide` is empty or too long for the system's calls.
std::string NarrowToUtf8(std::wstring_view wide);

}  // namespace tarnwick
