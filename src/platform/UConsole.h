// What a console program needs of the platform: its arguments as UTF-8, and a console that
// shows the UTF-8 it is given.
// Platform behaviour: on Windows the arguments are read from the wide command line, each
// without one trailing double quote (what the command line's quoting makes of a quoted
// folder's trailing backslash), and the console's output code page is set to UTF-8; elsewhere
// arguments are passed through as bytes (names that are not UTF-8 stay openable) and the terminal
// is left as it is.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarnwick {

// The program's arguments after its name, in UTF-8 (raw bytes where the system gives them).
std::vector<std::string> ConsoleArguments(int argc, char** argv);

// Makes the console show UTF-8 output correctly, where that takes anything.
void PrepareConsoleForUtf8();

// True when `stream` (stdout or stderr) goes to a terminal or console window, where control
// characters would be acted on rather than kept.
bool IsTerminal(std::FILE* stream);

}  // namespace tarnwick
