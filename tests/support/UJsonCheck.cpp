/*
 * Passes the text through a Python process by way of two scratch files, and lets the exit status
 * decide whether the output is the canonical form or an error message.
 */
#include "support/UJsonCheck.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/UTempFolder.h"

namespace tarnwick::test {

std::optional<std::string> CanonicalJson(std::string_view json, std::string* error) {
  const TTempFolder scratch;
  const std::string input = scratch.WriteFile("in.json", json);
  const std::string output = scratch.PathOf("out.txt");
  // strict: control characters inside strings are refused, as the standard says.
  const std::string command =
      "/usr/bin/python3 -c 'import json, sys\n"
      "with open(sys.argv[1], encoding=\"utf-8\", errors=\"strict\") as f:\n"
      "    value = json.load(f, strict=True)\n"
      "print(json.dumps(value, ensure_ascii=True, separators=(\",\", \":\")))' '" +
      input + "' >'" + output + "' 2>&1";
  // Both output streams go to one file, so a single read below serves success and failure alike.
  const int status = std::system(command.c_str());
  std::ifstream file(output, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::string result = text.str();
  if (status != 0) {
    if (error != nullptr) {
      *error = result;
    }
    return std::nullopt;
  }
  // Python's print ends the line with a line feed that is not part of the canonical form.
  if (!result.empty() && result.back() == '\n') {
    result.pop_back();
  }
  return result;
}

}  // namespace tarnwick::test
