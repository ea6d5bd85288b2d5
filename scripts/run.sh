#!/usr/bin/env bash
# Builds the console program romforge (Linux preset) and runs it with the given arguments, on
# the simulated PC named by ROMFORGE_MACHINE or else on the demo machine in the user's state
# directory ($XDG_STATE_HOME/romforge, else ~/.local/state/romforge), created on first use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The build's output only when it fails. A build that is more than the quick up-to-date check
# (the first one, or one after changes) is announced, so that the wait is not taken for a hang.
said=
building() {
  [ -n "$said" ] && return
  said=yes
  echo "run.sh: building romforge in build/linux (the first build takes a minute or so) ..." >&2
}
if [ ! -f build/linux/build.ninja ]; then
  building
  if ! cmake --preset linux >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
fi
cmake --build --preset linux --target romforge -j 6 >>"$log" 2>&1 &
build=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do
  kill -0 "$build" 2>/dev/null || break
  sleep 0.2
done
# While it builds, a line every 15 s says what is being built.
waited=2
while kill -0 "$build" 2>/dev/null; do
  building
  sleep 1
  waited=$((waited + 1))
  if [ $((waited % 15)) -eq 0 ] && kill -0 "$build" 2>/dev/null; then
    line=$(grep -aE '^\[[0-9]+/[0-9]+\]' "$log" | tail -n 1)
    echo "run.sh: ${waited}s ${line:0:100}" >&2
  fi
done
if ! wait "$build"; then
  cat "$log" >&2
  exit 1
fi
cd "$OLDPWD"
"$root/build/linux/romforge/romforge" "$@"
