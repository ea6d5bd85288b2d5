#!/usr/bin/env bash
# Starts the dialog program romforgeWin (its test build, Windows preset) on the demo machine,
# under wine, on the user's display. The demo machine is the one scripts/run.sh uses
# ($XDG_STATE_HOME/romforge, else ~/.local/state/romforge), made on first use; the program gets
# a wine prefix of its own in that folder (wineprefix/), with the program in C:\romforge, so
# that what a run writes (the chips' contents, saved images) stays with the demo machine.
#   scripts/run-win.sh
# The test build's driver script runs only when ROMFORGE_SCENARIO names one; otherwise the
# windows are the user's to drive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "run-win.sh: $*" >&2; }

if [ $# -ne 0 ]; then
  say "takes no arguments: it starts the dialog program on the demo machine"
  exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
  say "no display (DISPLAY is not set): the dialog program needs an X display to show its windows"
  say "without one, give it a virtual one: xvfb-run -a scripts/run-win.sh"
  exit 2
fi
command -v wine >/dev/null || { say "wine is not installed (scripts/setup.sh installs it)"; exit 2; }

if [ -n "${XDG_STATE_HOME:-}" ]; then
  demo=$XDG_STATE_HOME/romforge
elif [ -n "${HOME:-}" ]; then
  demo=$HOME/.local/state/romforge
else
  say "neither XDG_STATE_HOME nor HOME is set"
  exit 2
fi

# The build: the test build and its English library, configured on first use. The build's own
# progress is shown every 30 s, so that a long first build is not taken for a hang.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
build=$root/build/windows
(
  cd "$root"
  if [ ! -f build/windows/build.ninja ]; then
    cmake --preset windows >"$log" 2>&1 || exit 1
  fi
  cmake --build --preset windows --target romforgeWinTest ZuqBurnwellENU -j 6 >>"$log" 2>&1
) &
job=$!
waited=0
while kill -0 "$job" 2>/dev/null; do
  sleep 1
  waited=$((waited + 1))
  if [ $waited -eq 3 ]; then
    say "building romforgeWinTest in build/windows if needed (the first build takes several minutes) ..."
  elif [ $waited -gt 3 ] && [ $((waited % 30)) -eq 3 ]; then
    line=$(grep -a '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 1 | cut -c 1-100)
    say "  ${line:-configuring ...}"
  fi
done
if ! wait "$job"; then
  cat "$log" >&2
  exit 1
fi

# The demo machine, made by the console program as for scripts/run.sh.
if [ ! -f "$demo/machine.json" ]; then
  say "making the demo machine in $demo"
  env -u ROMFORGE_MACHINE XDG_STATE_HOME="$(dirname "$demo")" "$root/scripts/run.sh" -i >/dev/null
fi
# A demo machine made before it had a desktop shows the boards unnamed and no file dialogs.
if ! grep -q '"desktop"' "$demo/machine.json"; then
  say "the demo machine in $demo has no desktop (an older one): the boards are not named and Load"
  say "Image and Save open no dialog; delete that folder to have it made anew (what its chips hold is lost)"
fi

export WINEPREFIX=$demo/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  say "making the wine prefix $WINEPREFIX (once, about a minute) ..."
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  timeout 300 wine wineboot -i >/dev/null 2>&1 || true
  # Without a window manager (a virtual display) every hide of a top-level window waits;
  # windows wine draws itself do not.
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  timeout 60 wineserver -w || true
  [ -f "$WINEPREFIX/system.reg" ] || { say "the wine prefix could not be made"; exit 1; }
fi
app=$WINEPREFIX/drive_c/romforge
mkdir -p "$app"
cp "$build/romforgeWinTest.exe" "$app/romforgeWin.exe"
cp "$build/ZuqBurnwellENU.dll" "$app/"

say "starting romforgeWin on the demo machine $demo/machine.json"
export ROMFORGE_MACHINE="Z:$demo/machine.json"
cd "$app"
exec wine 'C:\romforge\romforgeWin.exe'
