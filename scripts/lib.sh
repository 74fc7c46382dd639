# Shared by the scripts: Debian's own tools, the Debian packages that are missing, and a home
# of their own for the tests. Sourced, not run.

# Debian's own tools, whatever the caller's shell puts first (a version manager's Python,
# tools of the machine's own in /usr/local): Debian's default PATH without /usr/local, which
# Debian leaves empty for the machine's own installs. So a run that passes here passes on a
# fresh Debian 12. Variables that send the compiler, the linker or Python to other files go
# too; the builds use the flags the scripts give them.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
unset LIBRARY_PATH CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH LD_LIBRARY_PATH PYTHONPATH PYTHONHOME \
  CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS

# Runs a command as root: directly when we are root, else through sudo.
AsRoot() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the given packages that dpkg-query does not report as installed, in one
# call as root (so one password prompt, however long the download takes), printing one line
# per step. apt's package lists are refreshed once, and only when something is missing. apt
# and dpkg write hundreds of lines: they are appended to build/packages.log, and this run's
# part of it is shown only when a step fails.
EnsurePackages() {
  local missing=()
  local -A seen=()
  local package
  for package in "$@"; do
    [ -z "${seen[$package]:-}" ] || continue
    seen[$package]=1
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  mkdir -p build
  local log=build/packages.log
  echo "== $(date -u '+%F %T UTC') installing: ${missing[*]}" >>"$log"
  local logged
  logged=$(wc -c <"$log")
  echo "Installing missing packages (full log: $log): ${missing[*]}"
  # Runs as root: each step's name on standard error, apt's output on standard output (the log).
  local steps='
    apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -o Dpkg::Use-Pty=0 --no-install-recommends)
    Step() {
      echo "  $1" >&2
      "${apt[@]}" "${@:2}" 2>&1 && return
      echo "Package installation failed while $1" >&2
      exit 1
    }
    Step "refreshing the package lists" update
    Step downloading --download-only install "$@"
    Step installing install "$@"'
  if ! AsRoot /bin/bash -c "$steps" EnsurePackages "${missing[@]}" >>"$log"; then
    echo "The log ($log) of this installation follows:" >&2
    tail -c +$((logged + 1)) "$log" >&2
    return 1
  fi
  echo "  done"
}

# Commands to run when the script ends, however it ends: AtExit adds one (a line of shell),
# and they run last added first. One trap for all, so that no script's cleaning replaces
# another's.
ExitCommands=()
RunExitCommands() {
  local i
  for ((i = ${#ExitCommands[@]} - 1; i >= 0; i--)); do
    eval "${ExitCommands[i]}" || true
  done
}
AtExit() {
  ExitCommands+=("$1")
  trap RunExitCommands EXIT
}

# Gives the tests and the programs they start a home of their own in the build folder, so that
# nothing they write (Qt's and Wine's settings, caches, Wine's menu entries) lands in the
# user's home. Wine is also told not to make menu entries at all. Temporary files (the tests'
# folders, the compiler's, xvfb-run's, lintian's, which it leaves behind) go to a folder of
# this run's own, removed when the script ends: nothing of a run stays in /tmp, even when a
# test or a tool fails to clean up. It is in /tmp, not in the build folder, and others may
# enter it, as they may enter /tmp: the tests that run the check as nobody pass it through.
UseOwnHome() {
  local home=$PWD/build/home
  mkdir -p "$home"/{.config,.local/share,.local/state,.cache,runtime}
  chmod 700 "$home/runtime"
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_STATE_HOME=$home/.local/state XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/runtime
  export WINEDLLOVERRIDES="winemenubuilder.exe=d"
  OwnTemp=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-run.XXXXXX")
  chmod 755 "$OwnTemp"
  export TMPDIR=$OwnTemp
  AtExit 'rm -rf "$OwnTemp"'
}

# Ends the Wine server of the prefix PREFIX (and what still runs in it) when the script ends.
EndWineAtExit() {
  AtExit "cmake/wine-run --end $(printf %q "$1")"
}

# The fuzzers and the ThreadSanitizer stage need clang together with its own sanitizer and
# libFuzzer runtimes, so both are named by version: a newer default clang would come without
# this runtime.
FuzzClangVersion=14
FuzzCompiler=clang++-$FuzzClangVersion
FuzzPackages=(clang-$FuzzClangVersion libclang-rt-$FuzzClangVersion-dev)

# What the window and the console check need to build and run (scripts/run): the window asks
# the X server itself whether it answers (libxcb1-dev), embeds its icon drawn from the SVG
# (librsvg2-bin) and shows Qt's own texts in Russian (qt6-translations-l10n).
BuildPackages=(cmake ninja-build g++ qt6-base-dev libxcb1-dev librsvg2-bin qt6-translations-l10n)
# What the quick loop (scripts/check) needs beyond that: the test framework, the archivers
# whose archives the ZIP reader is checked against, PyYAML (the YAML dumper Lutris writes its
# game files with), the format check, and a virtual X display with keyboard layouts and real
# key presses for the window's keyboard tests (xvfb, xauth, x11-xkb-utils, xdotool).
CheckPackages=("${BuildPackages[@]}" libgtest-dev libgmock-dev zip python3 python3-yaml
  libarchive-tools p7zip-full clang-format-14 git xvfb xauth x11-xkb-utils xdotool)
# What the tests need beyond those: the fuzzers' clang and the benchmark library (the
# benchmarks are built, not run, so they keep compiling).
TestPackages=("${CheckPackages[@]}" "${FuzzPackages[@]}" libbenchmark-dev)
# What the benchmarks need beyond the build.
BenchPackages=("${BuildPackages[@]}" libbenchmark-dev python3 unzip time)

# What the Windows cross build and its runs under Wine need (googletest: the sources the
# Windows tests build GoogleTest from; python3: the check of the built programs' resources).
WindowsPackages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest python3 xvfb xauth
  fonts-wine)

# What scripts/package needs beyond the build (dpkg-dev: dpkg-shlibdeps and dpkg-buildflags;
# file: CPack's test for executables; librsvg2-bin: rsvg-convert renders the icon's PNG sizes
# from its SVG), and what scripts/test-package checks the packages with.
PackagePackages=("${BuildPackages[@]}" dpkg-dev file librsvg2-bin)
PackageCheckPackages=(lintian desktop-file-utils man-db)

# Everything any stage of scripts/test needs, installed in one step before it builds anything.
AllTestPackages=("${TestPackages[@]}" "${WindowsPackages[@]}" "${PackagePackages[@]}"
  "${PackageCheckPackages[@]}")

# The sanitizers' settings for every sanitized build's tests: leaks and stack use after return
# are found, and undefined behaviour stops the test with a stack trace. The Qt window's tests
# draw off screen.
UseSanitizerSettings() {
  export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export QT_QPA_PLATFORM=offscreen
}

# Fails when a tracked source file is not laid out as .clang-format says.
CheckFormat() {
  echo "== clang-format: every tracked source file as .clang-format lays it out"
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror
}

# The Debug build with AddressSanitizer and UndefinedBehaviorSanitizer (warnings are errors) in
# build/test, and every one of its tests through CTest: the first stage of scripts/test and
# the whole of scripts/check. Arguments go to CTest (e.g. -R to choose tests).
BuildAndTestDebug() {
  echo "== g++: Debug, sanitizers, tests"
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
    -DTARNWICK_SANITIZE=ON -DTARNWICK_WERROR=ON >/dev/null
  cmake --build build/test
  ctest --test-dir build/test --output-on-failure -j "$(nproc)" "$@"
}
