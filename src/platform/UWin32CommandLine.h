// The console program's command line on Windows, split as a Windows player types it: a
// folder given in quotes with its trailing separator ("C:\Games\Torvane\") ends at its
// closing quote, and what follows stays arguments. Windows only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The arguments after the program's name. Spaces and tabs outside quotes separate them; a
// double quote begins or ends a quoted part and is dropped (`""` is an empty argument);
// backslashes are always kept as they are, as no path or option holds a quote. (The C
// runtime's rules would make `\"` a quote and fold the rest of the line into the folder.)
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

}  // namespace tarnwick
