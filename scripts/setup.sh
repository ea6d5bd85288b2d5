#!/usr/bin/env bash
# Installs every package the builds and tests need, by Debian package name. Does nothing when
# all of them are already there, so it is cheap to run before every test run.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ git
  # tests (native GoogleTest, and its sources for the Windows build)
  googletest libgtest-dev libgmock-dev
  # Windows cross build and its test runner
  g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth
  # dialog-program scenarios: screenshots turned into PNG files
  python3
  # simulated machine descriptions
  nlohmann-json3-dev
  # fuzzers (clang with libFuzzer)
  clang libclang-rt-14-dev
  # benchmarks and their reference implementations
  libbenchmark-dev libssl-dev openssl
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo "${as_root[@]}")
fi
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${missing[@]}" </dev/null
