// The console program's command line on Windows, split by the system's own rules (those of
// CommandLineToArgvW, which programs that start others quote for), with the one case a player
// types differently kept: a quoted folder with its trailing separator ("C:\Games\Torvane\"
// --explain) ends at its closing quote. Windows only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The arguments after the program's name. Spaces and tabs outside quotes separate them; a
// double quote begins or ends a quoted part and is dropped (`""` is an empty argument, a
// third quote in a row is kept as one); 2n backslashes before a quote are n backslashes and
// the quote is a quote's, 2n+1 are n and a quote of the text; other backslashes stay as they
// are. But one backslash before the quote that closes a quoted part, followed by a blank or
// the end of the line, is kept and the quote closes the part: the folder a player typed.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

}  // namespace tarnwick
