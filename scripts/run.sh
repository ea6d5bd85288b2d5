#!/usr/bin/env bash
# Builds the console program romforge (Linux preset) and runs it with the given arguments, on
# the simulated PC named by ROMFORGE_MACHINE or else on the demo machine in the user's state
# directory ($XDG_STATE_HOME/romforge, else ~/.local/state/romforge), created on first use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ ! -f build/linux/build.ninja ]; then
  cmake --preset linux >/dev/null
fi
cmake --build --preset linux --target romforge -j 6 >/dev/null
cd "$OLDPWD"
exec "$root/build/linux/romforge/romforge" "$@"
