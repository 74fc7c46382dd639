// The platform's line break, as text written for a person ends its lines (the report's
// banner, the memo). Only that: streams that translate line ends are the console's business.
#pragma once

#include <string_view>

namespace tarnwick {

#ifdef _WIN32
inline constexpr std::string_view LineBreak = "\r\n";
#else
inline constexpr std::string_view LineBreak = "\n";
#endif

}  // namespace tarnwick
