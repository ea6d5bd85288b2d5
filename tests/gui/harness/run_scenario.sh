#!/usr/bin/env bash
# Runs one dialog-program scenario in a prefix of its own and judges it by exit code, standard
# output and journal.
#   run_scenario.sh <state folder> <build folder> <expect file>
# The expect file's lines (a '#' line is a comment):
#   args WORDS...        the program's command line after its name
#   scenario NAME        the driver thread's script (harness_main.cpp); "steps" plays the
#                        expect file's step lines in order (page_steps.cpp)
#   step TEXT            one step of a "steps" scenario
#   machine FILE         simulated PC, relative to the expect file
#   no-satellite         the English library is not put beside the program
#   program-folder PATH  the program file alone goes into C:\romforge\PATH ('/' between
#                        folders); its files, the English library and the working directory
#                        stay in C:\romforge (the system's narrow calls open nothing in a
#                        folder deeper than MAX_PATH)
#   pack FILE            before the run, the program packs itself ("-pak") by the config FILE
#                        (relative to the expect file; its name must hold "quiet")
#   program NAME         the program file run (default romforgeWin.exe), e.g. the packed copy
#   opencl SCRIPT        the scripted OpenCL.dll goes into system32, played as SCRIPT
#   exit N               expected exit code
#   stdout TEXT          a line of standard output contains TEXT
#   journal TEXT         a journal line contains TEXT
#   no-journal TEXT      no journal line contains TEXT
#   count N TEXT         exactly N journal lines contain TEXT
#   second-journal TEXT, second-no-journal TEXT   the same for a second instance's journal
#   tree NAME TEXT       the window tree dumped as NAME has a line containing TEXT
#   opencl-journal TEXT  the fake run-time's journal, in this order with the other such lines
#   file FILE            FILE (relative to the expect file) is put beside the program
#   file-size-limit KB   the program runs with files limited to KB KiB (ulimit -f; a write
#                        beyond fails, as on a full disk, instead of ending the process)
#   sized-file NAME N    a file of N zero bytes named NAME is put beside the program
#   same A B             the two files have the same bytes after the run; app/NAME is a file
#                        beside the program, machine/NAME one of the machine's folder (the run
#                        works on a copy of it), anything else is relative to the expect file
#   differ A B           the two files differ after the run
#   missing A            the file does not exist after the run
set -u
state=$1
build=$2
expect=$3
args=()
name=$(basename "$expect" .expect)
here=$(cd "$(dirname "$expect")" && pwd)
export WINEDEBUG=-all
export DISPLAY=$(cat "$state/display")
export WINEPREFIX=$state/prefixes/$name
artifacts=$build/gui-artifacts/$name
rm -rf "$WINEPREFIX" "$artifacts"
mkdir -p "$(dirname "$WINEPREFIX")" "$artifacts"
cp -a "$state/template" "$WINEPREFIX"
# The journals, the program's files and the working directory are in C:\romforge ($app); the
# program file is there too unless the expect file names another folder for it ($bin).
app=$WINEPREFIX/drive_c/romforge
folder=$(sed -n 's/^program-folder //p' "$expect")
bin=$app${folder:+/$folder}
winbin='C:\romforge'${folder:+\\${folder//\//\\}}
mkdir -p "$bin"
cp "$build/romforgeWinTest.exe" "$bin/romforgeWin.exe"

steps="" scenario=none machine="" overrides="mscoree,mshtml=" pack="" program=romforgeWin.exe
fsize=""
while read -r key rest; do
  case $key in
    scenario) scenario=$rest ;;
    args) read -ra args <<<"$rest" ;;
    machine)
      # The run works on a copy: a programmed chip writes its contents file back.
      rm -rf "$artifacts/machine"
      cp -a "$(dirname "$here/$rest")" "$artifacts/machine"
      machine=$artifacts/machine/$(basename "$rest") ;;
    file) cp "$here/$rest" "$app/" ;;
    sized-file) set -- $rest; head -c "$2" /dev/zero >"$app/$1" ;;
    pack) pack=$rest; cp "$here/$rest" "$app/" ;;
    program) program=$rest ;;
    file-size-limit) fsize=$rest ;;
    step) steps="$steps${steps:+|}$rest" ;;
    opencl)
      cp "$build/OpenCL.dll" "$WINEPREFIX/drive_c/windows/system32/OpenCL.dll"
      export ROMFORGE_FAKE_OPENCL=$rest
      overrides="$overrides;opencl=n" ;;
  esac
done <"$expect"
grep -qx "no-satellite" "$expect" || cp "$build/ZuqBurnwellENU.dll" "$app/"

export WINEDLLOVERRIDES=$overrides
export ROMFORGE_SCENARIO=$scenario
export ROMFORGE_STEPS=$steps
export ROMFORGE_MACHINE="Z:$machine"
export ROMFORGE_JOURNAL='C:\romforge\journal.txt'
export ROMFORGE_OPENCL_JOURNAL='C:\romforge\opencl.txt'
export ROMFORGE_ARTIFACTS="Z:$artifacts"
start=$(date +%s%N)
if [ -n "$pack" ]; then
  # A package follows a program the loader reads whole (4 MiB): the test build's debug
  # information goes first.
  x86_64-w64-mingw32-strip "$bin/romforgeWin.exe"
  (cd "$app" && ROMFORGE_SCENARIO=command-line ROMFORGE_JOURNAL='C:\romforge\pack-journal.txt' \
    timeout 120 wine "$winbin\\romforgeWin.exe" -pak "$(basename "$pack")" >"$artifacts/pack-stdout.txt" 2>&1)
  echo "packing: exit $?"
  cp "$app/pack-journal.txt" "$artifacts/" 2>/dev/null
fi
(cd "$app" && if [ -n "$fsize" ]; then trap '' XFSZ; ulimit -f "$fsize"; fi &&
  timeout 120 wine "$winbin\\$program" "${args[@]}" >"$artifacts/stdout.txt" 2>"$artifacts/stderr.txt")
rc=$?
timeout 30 wineserver -k >/dev/null 2>&1
cp "$app/journal.txt" "$artifacts/journal.txt" 2>/dev/null || touch "$artifacts/journal.txt"
cp "$app/journal.txt.second" "$artifacts/journal.second.txt" 2>/dev/null
cp "$app/opencl.txt" "$artifacts/opencl.txt" 2>/dev/null || touch "$artifacts/opencl.txt"
echo "took $((($(date +%s%N) - start) / 1000000)) ms, exit $rc"

bad=0
fail() { echo "FAILED: $*"; bad=1; }
where() {
  case $1 in
    app/*) echo "$app/${1#app/}" ;;
    machine/*) echo "$artifacts/machine/${1#machine/}" ;;
    *) echo "$here/$1" ;;
  esac
}
# The journal's log checks need the whole run's log.
grep -q '^access-log-dropped [1-9]' "$artifacts/journal.txt" && fail "the access log dropped entries"
opencl_line=0
while read -r key rest; do
  case $key in
    exit) [ "$rc" -eq "$rest" ] || fail "exit code $rc, expected $rest" ;;
    stdout) grep -qF -- "$rest" "$artifacts/stdout.txt" || fail "no output line with: $rest" ;;
    journal) grep -qF -- "$rest" "$artifacts/journal.txt" || fail "no journal line with: $rest" ;;
    no-journal) grep -qF -- "$rest" "$artifacts/journal.txt" && fail "journal line with: $rest" ;;
    second-journal) grep -qF -- "$rest" "$artifacts/journal.second.txt" 2>/dev/null || fail "no second-instance journal line with: $rest" ;;
    second-no-journal) grep -qF -- "$rest" "$artifacts/journal.second.txt" 2>/dev/null && fail "second-instance journal line with: $rest" ;;
    count)
      n=${rest%% *}
      text=${rest#* }
      got=$(grep -cF -- "$text" "$artifacts/journal.txt")
      [ "$got" -eq "$n" ] || fail "$got journal lines with: $text, expected $n" ;;
    same)
      set -- $rest
      cmp -s "$(where "$1")" "$(where "$2")" || fail "files differ: $1 $2" ;;
    differ)
      set -- $rest
      cmp -s "$(where "$1")" "$(where "$2")" && fail "files are the same: $1 $2" ;;
    missing) [ -e "$(where "$rest")" ] && fail "file exists: $rest" ;;
    tree)
      file=$artifacts/${rest%% *}.tree.txt
      grep -qF -- "${rest#* }" "$file" 2>/dev/null || fail "no line in ${rest%% *} tree with: ${rest#* }" ;;
    opencl-journal)
      at=$(tail -n +$((opencl_line + 1)) "$artifacts/opencl.txt" | grep -nxF -- "$rest" | head -n 1 | cut -d: -f1)
      if [ -z "$at" ]; then fail "no OpenCL call after line $opencl_line: $rest"; else opencl_line=$((opencl_line + at)); fi ;;
  esac
done <"$expect"
if ls "$artifacts"/*.bmp >/dev/null 2>&1; then
  python3 "$(dirname "$0")/bmp_to_png.py" "$artifacts"/*.bmp && rm -f "$artifacts"/*.bmp
fi
if [ $bad -ne 0 ]; then
  echo "-- stdout:"; cat "$artifacts/stdout.txt"
  echo "-- journal:"; cat "$artifacts/journal.txt"
  [ -s "$artifacts/opencl.txt" ] && { echo "-- OpenCL journal:"; cat "$artifacts/opencl.txt"; }
  exit 1
fi
rm -rf "$WINEPREFIX"
exit 0
