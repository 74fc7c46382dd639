// Runs a program to its end with its standard output and error captured, for tests of whole
// programs. Not a general process library: no input (standard input is the null device), no
// time limit. What the test runner's own streams are attached to (a terminal or not) never
// reaches the program.
//
// Platform behaviour: on Windows the arguments are joined into one command line, each in
// double quotes with its characters as they stand, as a user types them at the prompt (so a
// trailing backslash escapes the closing quote, as it does for the user), and the program
// starts without a console (it inherits none), as a launcher starts it: its files get UTF-8.
// Elsewhere the arguments are passed as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/UExpectedReport.h"

namespace tarnwick::test {

// The line break of a program's text output.
inline constexpr std::string_view ProgramLineBreak = PlatformLineBreak;

struct TProgramResult {
  std::string Out;
  std::string Err;
  int Status = -1;  // the exit status, or -1 when the program did not start or end normally
};

// Runs `program` with `arguments` in this process's environment, in which the variables
// named in `unset` are removed and then `environment` ("NAME=value" each) is added. Standard
// output goes to `outPath` when one is given (and is then not read back).
TProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {},
                          const std::vector<std::string>& unset = {},
                          const std::string& outPath = {});

}  // namespace tarnwick::test
