#!/usr/bin/env bash
# The user's road to the dialog program, scripts/run-win.sh, as the README gives it.
#   road_test.sh no-display <source folder>
#     without a display the script says how to get one and fails
#   road_test.sh demo <state folder> <build folder> <source folder>
#     on the scenarios' Xvfb, in a state folder of its own holding the demo machine, the road
#     starts the program, which shows a row for each of the demo machine's first three boards; the harness
#     only looks (one page step, then it closes the sheet)
set -u
mode=$1
if [ "$mode" = no-display ]; then
  source=$2
  err=$(env -u DISPLAY bash "$source/scripts/run-win.sh" 2>&1 >/dev/null)
  code=$?
  echo "$err"
  [ $code -ne 0 ] || { echo "FAILED: exit code 0 without a display"; exit 1; }
  grep -q "no display" <<<"$err" && grep -q "xvfb-run" <<<"$err" ||
    { echo "FAILED: no word of the display and how to get one"; exit 1; }
  exit 0
fi
state=$2
build=$3
source=$4
work=$build/gui-road
rm -rf "$work"
mkdir -p "$work/state/romforge" "$work/artifacts"
# The demo machine as the console program makes it (its test keeps this copy equal).
cp -a "$source/tests/romforge/machines/demo/." "$work/state/romforge/"

export DISPLAY=$(cat "$state/display")
export XDG_STATE_HOME=$work/state
export ROMFORGE_SCENARIO=steps ROMFORGE_STEPS="page main|close"
export ROMFORGE_JOURNAL="Z:$work/journal.txt" ROMFORGE_ARTIFACTS="Z:$work/artifacts"
start=$(date +%s)
timeout 400 bash "$source/scripts/run-win.sh"
rc=$?
WINEPREFIX=$work/state/romforge/wineprefix timeout 30 wineserver -k >/dev/null 2>&1
echo "took $(($(date +%s) - start)) s, exit $rc"
if ls "$work/artifacts"/*.bmp >/dev/null 2>&1; then
  python3 "$(dirname "$0")/bmp_to_png.py" "$work/artifacts"/*.bmp && rm -f "$work/artifacts"/*.bmp
fi
bad=0
[ $rc -eq 0 ] || { echo "FAILED: exit code $rc"; bad=1; }
# One row per board, named by the desktop's display device at the board's place.
python3 - "$work/state/romforge/machine.json" "$work/journal.txt" <<'PY' || bad=1
import json, sys
machine = json.load(open(sys.argv[1]))
journal = open(sys.argv[2], encoding="latin-1").read().splitlines()
names = [d["string"] for d in machine["desktop"]["display_devices"]]
ok = len(names) == len(machine["devices"]) > 0
# The main page has rows for the first three adapters.
for i, name in enumerate(names[:3]):
    line = f'main Button id={1002 + i} text="{name}" visible=1 enabled=1'
    if line not in journal:
        print("FAILED: no journal line:", line)
        ok = False
sys.exit(0 if ok else 1)
PY
grep -q "driver-failed" "$work/journal.txt" && { echo "FAILED: the driver failed"; bad=1; }
if [ $bad -ne 0 ]; then
  echo "-- journal:"
  cat "$work/journal.txt"
  exit 1
fi
rm -rf "$work/state/romforge/wineprefix"
exit 0
