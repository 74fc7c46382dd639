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
  echo "Installing missing packages: ${missing[*]}"
  AsRoot apt-get update -qq
  AsRoot env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What every build needs.
BuildPackages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
  libbenchmark-dev qt6-base-dev)

# What the Windows cross build and its runs under Wine need (googletest: the sources the
# Windows tests build GoogleTest from).
WindowsPackages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest)
