#!/usr/bin/env bash
# Builds the console program romforge (Linux preset) and runs it with the given arguments, on
# the simulated PC named by ROMFORGE_MACHINE or else on the demo machine in the user's state
# directory ($XDG_STATE_HOME/romforge, else ~/.local/state/romforge), created on first use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Say so when there is something to build (the first build takes a minute or so); the build's
# output only when it fails.
pending=yes
if [ -f build/linux/build.ninja ]; then
  dry=$(cmake --build --preset linux --target romforge -- -n 2>/dev/null || true)
  case "$dry" in *"no work to do"*) pending= ;; esac
fi
if [ -n "$pending" ]; then
  echo "run.sh: building romforge in build/linux (the first build takes a minute or so) ..." >&2
fi
if ! { [ -f build/linux/build.ninja ] || cmake --preset linux; } >"$log" 2>&1 ||
   ! cmake --build --preset linux --target romforge -j 6 >>"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
cd "$OLDPWD"
"$root/build/linux/romforge/romforge" "$@"
