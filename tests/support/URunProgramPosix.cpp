/*
 * Starts a program with posix_spawn, waits for it and collects its exit status and output.
 * RunProgram prepares the three standard streams, the argument list and the environment, and after
 * the wait reads the captured files through ReadAll.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "support/URunProgram.h"
#include "support/UTempFolder.h"

extern char** environ;

namespace tarnwick::test {

namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  // Ends at the end of the file and on a read error alike, returning what was read so far.
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

bool IsUnset(const std::string& variable, const std::vector<std::string>& unset) {
  for (const std::string& name : unset) {
    // The "=" forces a match of the whole name: "HOME" removes "HOME=/x" but not "HOMEPAGE=1".
    if (variable.starts_with(name + "=")) {
      return true;
    }
  }
  return false;
}

}  // namespace

TProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment,
                          const std::vector<std::string>& unset, const std::string& outPathGiven) {
  // Output goes to files, so that neither stream can fill a pipe while the other is read.
  TTempFolder scratch;
  const std::string outPath = outPathGiven.empty() ? scratch.PathOf("out") : outPathGiven;
  const std::string errPath = scratch.PathOf("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once the list is complete, because a later insertion could move the
  // strings.
  for (std::string& argument : argumentTexts) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  // The given variables come first, so a lookup from the front finds them before an inherited one
  // of the same name.
  std::vector<std::string> environmentTexts = environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!IsUnset(*variable, unset)) {
      environmentTexts.push_back(*variable);
    }
  }
  std::vector<char*> envp;
  for (std::string& variable : environmentTexts) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  pid_t child = 0;
  TProgramResult result;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
    // A program ended by a signal has no exit status and gives -1.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  for (auto [path, text] : {std::pair{outPath, &result.Out}, std::pair{errPath, &result.Err}}) {
    if (path == outPathGiven) {
      continue;  // not ours to read back
    }
    const int fd = open(path.c_str(), O_RDONLY);
    // A file that cannot be opened, as when the program never started, leaves its text empty.
    if (fd >= 0) {
      *text = ReadAll(fd);
      close(fd);
    }
  }
  return result;
}

}  // namespace tarnwick::test
