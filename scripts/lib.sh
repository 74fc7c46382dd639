# Shared by the scripts: installs the Debian packages that are missing, and nothing else.
# Sourced, not run.

# Runs a command as root: directly when we are root, else through sudo.
AsRoot() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the given packages that dpkg-query does not report as installed.
# apt's package lists are refreshed once, and only when something is missing.
EnsurePackages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  # apt and dpkg write hundreds of lines: they go to a log, shown only when a step fails.
  mkdir -p build
  local log=build/packages.log
  : >"$log"
  echo "Installing missing packages (full log: $log): ${missing[*]}"
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -o Dpkg::Use-Pty=0
    --no-install-recommends)
  RunLogged "$log" "refreshing the package lists" AsRoot "${apt[@]}" update || return 1
  RunLogged "$log" "downloading" AsRoot "${apt[@]}" --download-only install "${missing[@]}" ||
    return 1
  RunLogged "$log" "installing" AsRoot "${apt[@]}" install "${missing[@]}" || return 1
  echo "  done"
}

# Runs a command with its output appended to the log, after one line saying what it does;
# when it fails, the log is shown.
RunLogged() {
  local log=$1 step=$2
  shift 2
  echo "  $step"
  if ! "$@" >>"$log" 2>&1; then
    echo "Package installation failed while $step; the log ($log) follows:" >&2
    cat "$log" >&2
    return 1
  fi
}

# The fuzzers and the ThreadSanitizer stage need clang together with its own sanitizer and
# libFuzzer runtimes, so both are named by version: a newer default clang would come without
# this runtime.
FuzzClangVersion=14
FuzzCompiler=clang++-$FuzzClangVersion
FuzzPackages=(clang-$FuzzClangVersion libclang-rt-$FuzzClangVersion-dev)

# What the window and the console check need to build (scripts/run).
BuildPackages=(cmake ninja-build g++ qt6-base-dev)
# What the tests need beyond that: the test framework, the fuzzers' clang, the benchmark
# library (the benchmarks are built, not run, so they keep compiling) and the archivers whose
# archives the ZIP reader is checked against.
TestPackages=("${BuildPackages[@]}" libgtest-dev libgmock-dev "${FuzzPackages[@]}"
  libbenchmark-dev zip python3 libarchive-tools p7zip-full clang-format-14 git)
# What the benchmarks need beyond the build.
BenchPackages=("${BuildPackages[@]}" libbenchmark-dev python3 unzip)

# What the Windows cross build and its runs under Wine need (googletest: the sources the
# Windows tests build GoogleTest from; python3: the check of the built programs' resources).
WindowsPackages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest python3 xvfb xauth
  fonts-wine)
