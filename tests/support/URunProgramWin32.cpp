#include "platform/UWin32Text.h"

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

#include "support/URunProgram.h"
#include "support/UTempFolder.h"
#include "support/UWin32Handle.h"

namespace tarnwick::test {

namespace {

std::wstring Widen(std::string_view text) {
  const std::optional<std::wstring> wide = WidenUtf8(text);
  if (!wide) {
    throw std::invalid_argument("not UTF-8: " + std::string(text));
  }
  return *wide;
}

// A new file the child inherits as one of its standard streams.
HANDLE CreateInheritableFile(const std::string& path) {
  // The TRUE marks the handle inheritable; without it the child could not use the file as a
  // standard stream.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The null device as an inheritable standard input: the program reads nothing.
HANDLE OpenInheritableNothing() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                     OPEN_EXISTING, 0, nullptr);
}

// This process's environment without the variables in `unset`, plus `environment`, as the
// block CreateProcessW takes: NAME=value strings, each ending with a NUL, then one more NUL.
std::wstring EnvironmentBlock(const std::vector<std::string>& environment,
                              const std::vector<std::string>& unset) {
  std::wstring block;
  for (const std::string& variable : environment) {
    // The NUL is appended as a character of its own, since the end of a wstring is not part of its
    // content.
    block += Widen(variable) + L'\0';
  }
  const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> current(
      GetEnvironmentStringsW(), &FreeEnvironmentStringsW);
  // The strings lie back to back: for "A=1", NUL, "B=2", NUL, NUL the step is 3 + 1 characters,
  // and the empty string at the end stops the loop.
  for (const wchar_t* variable = current.get(); variable != nullptr && *variable != L'\0';
       variable += std::wcslen(variable) + 1) {
    bool keep = true;
    for (const std::string& name : unset) {
      // Names of environment variables ignore case on Windows.
      const std::wstring prefix = Widen(name) + L'=';
      // Comparing the prefix with its "=" matches whole names: "path" drops "Path=C:\x" but keeps
      // "PATHEXT=.EXE".
      keep = keep && _wcsnicmp(variable, prefix.c_str(), prefix.size()) != 0;
    }
    if (keep) {
      block += std::wstring(variable) + L'\0';
    }
  }
  return block + L'\0';
}

std::string ReadWhole(const std::string& path) {
  // Binary mode keeps the program's line breaks as written, CR LF included.
  std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment,
                          const std::vector<std::string>& unset, const std::string& outPathGiven) {
  TTempFolder scratch;
  const std::string outPath = outPathGiven.empty() ? scratch.PathOf("out") : outPathGiven;
  const std::string errPath = scratch.PathOf("err");
  TProgramResult result;
  {
    const THandle in(OpenInheritableNothing());
    const THandle out(CreateInheritableFile(outPath));
    const THandle err(CreateInheritableFile(errPath));
    if (in.Get() == INVALID_HANDLE_VALUE || out.Get() == INVALID_HANDLE_VALUE ||
        err.Get() == INVALID_HANDLE_VALUE) {
      throw std::runtime_error(
          "cannot open the null device or create the files for a program's "
          "output");
    }
    std::wstring commandLine = L'"' + Widen(program) + L'"';
    for (const std::string& argument : arguments) {
      commandLine += L" \"" + Widen(argument) + L'"';
    }
    std::wstring block = EnvironmentBlock(environment, unset);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.Get();
    startup.hStdOutput = out.Get();
    startup.hStdError = err.Get();
    PROCESS_INFORMATION process{};
    // Without a console, whatever the test runner has: Wine gives a runner started from a
    // terminal a console tied to it, whose code page would decide the bytes of the output.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, block.data(), nullptr,
                        &startup, &process)) {
      return result;
    }
    const THandle child(process.hProcess);
    const THandle thread(process.hThread);
    DWORD status = 0;
    if (WaitForSingleObject(child.Get(), INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(child.Get(), &status)) {
      result.Status = static_cast<int>(status);
    }
  }
  if (outPathGiven.empty()) {
    result.Out = ReadWhole(outPath);
  }
  result.Err = ReadWhole(errPath);
  return result;
}

}  // namespace tarnwick::test
