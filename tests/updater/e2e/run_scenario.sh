#!/usr/bin/env bash
# One end-to-end run of the updater under wine, in a prefix of its own copied from a template:
#   run_scenario.sh SCENARIO QUILLON DEVCON FLASHER PARVANE PARVANE_WITHOUT_INFO VDK VDK_WITHOUT_DESTROY
# The program folder "C:\Vendor Update\" (a blank in it) holds the updater, the doubles, the
# images and "PN.txt"; the display library double goes into the prefix's system directory.
# Checks the journal of boxes, the restart request and exit code, the console lines and files.
# ROMFORGE_E2E_FLASHER_DOUBLE=1: the flasher is the double (its journal and stuck bit are its
# own); otherwise ROMFORGE_E2E_MACHINES names the folder of the simulated boards whose chip is
# the card's ROM file, and the flasher finds its board through ROMFORGE_MACHINE.
set -euo pipefail
scenario=$1 quillon=$2 devcon=$3 flasher=$4 parvane=$5 parvane_without_info=$6 vdk=$7
vdk_without_destroy=$8

export WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=
template=${ROMFORGE_E2E_TEMPLATE:?}
if [ ! -f "$template/system.reg" ]; then
  (
    flock 9
    if [ ! -f "$template/system.reg" ]; then
      rm -rf "$template"
      WINEPREFIX=$template wine wineboot --init >/dev/null 2>&1 || true
      WINEPREFIX=$template wineserver -w >/dev/null 2>&1 || true
    fi
  ) 9>"$template.lock"
fi

work=$PWD/e2e-$scenario
rm -rf "$work"
mkdir -p "$work"
cp -a "$template" "$work/prefix"
export WINEPREFIX=$work/prefix
system=$WINEPREFIX/drive_c/windows/system32
prog="$WINEPREFIX/drive_c/Vendor Update"
mkdir -p "$prog"
cp "$quillon" "$prog/Quillon.exe"
cp "$devcon" "$prog/devcon64.exe"
cp "$flasher" "$prog/romforge.exe"
cp "$parvane" "$prog/Parvane.dll"
cp "$vdk" "$system/zuqvdkxx.dll"
echo "; tool driver package" >"$prog/vexatools.inf"
part="ABC 123"
listed="ABC123"
ppid="PPX00TEST123456789AB"
case $scenario in
  up_to_date) listed="XYZ999" ;;
  stuck_bit) echo "stuck 100" >"$prog/romforge.ctl" ;;
  output_held_open) echo "linger" >"$prog/devcon64.ctl" ;;
  tool_driver_fails) echo "fail devcon64 failed." >"$prog/devcon64.ctl" ;;
  part_number_unterminated) part=$(printf 'Q%.0s' {1..400}) listed=$(printf 'Q%.0s' {1..49}) ;;
  unsafe_part_number) part="ABC&123" listed="ABC&123" ;;
  never_ready) printf 'never\n' >"$system/zuqvdk.ctl"; echo "clock virtual" >"$prog/quillon.answers" ;;
  never_ready_real_time) rm "$system/zuqvdkxx.dll" ;;
  display_library_incomplete)
    cp "$vdk_without_destroy" "$system/zuqvdkxx.dll"
    echo "clock virtual" >"$prog/quillon.answers" ;;
  rom_library_incomplete) cp "$parvane_without_info" "$prog/Parvane.dll" ;;
esac
double=${ROMFORGE_E2E_FLASHER_DOUBLE:-0}
if [ "$double" != 1 ]; then
  board=updater_board.json
  [ "$scenario" == stuck_bit ] && board=updater_board_stuck_bit.json
  cp "${ROMFORGE_E2E_MACHINES:?}/$board" "$prog/machine.json"
  export ROMFORGE_MACHINE='C:\Vendor Update\machine.json'
  rm -f "$prog/romforge.ctl"
fi
# The card holds the old image with its PPID and part number; the new image is shipped.
python3 - "$prog" "$part" "$ppid" "$listed" <<'PY'
import sys
prog, part, ppid, listed = sys.argv[1:5]
def image(seed, text):
    data = bytearray((seed + i * 7) % 251 for i in range(0x20000))
    data[0:2] = b"\x55\xaa"
    data[0x80:0x80 + len(text) + 1] = text.encode() + b"\0"
    return data
card = image(3, part)
card[0x1FFC0:0x1FFC0 + len(ppid) + 2] = ppid.encode() + b"\r\n"
new = image(100, part)
new[0x100] &= 0xFE
new[0x1FFC0:0x20000] = b"\xff" * 64
open(prog + "/card.rom", "wb").write(card)
if len(part) < 100:
    open(prog + "/" + part.replace(" ", "") + ".rom", "wb").write(new)
open(prog + "/new.expected", "wb").write(new)
stamped = bytearray(new)
stamped[0x1FFC0:0x1FFC0 + len(ppid) + 3] = ppid.encode() + b"\r\n\0"
open(prog + "/chip.expected", "wb").write(stamped)
open(prog + "/PN.txt", "wb").write(b"XYZ000\r\n" + listed.encode() + b"\r\n")
PY

start=$(date +%s)
set +e
(cd "$prog" && timeout 150 wine ./Quillon.exe >"$work/stdout.txt" 2>"$work/stderr.txt")
rc=$?
set -e
elapsed=$(($(date +%s) - start))
timeout 30 wineserver -k >/dev/null 2>&1 || true

failures=0
fail() {
  echo "FAIL [$scenario]: $*"
  failures=$((failures + 1))
}
expect_file() {  # expect_file NAME EXPECTED-TEXT
  local actual
  actual=$(cat "$prog/$1" 2>/dev/null || echo "<missing>")
  [ "$actual" == "$2" ] || fail "$1 is:"$'\n'"$actual"$'\n'"expected:"$'\n'"$2"
}
absent() { for f in "$@"; do [ ! -e "$prog/$f" ] || fail "$f is left"; done; }
same() { cmp -s "$prog/$1" "$prog/$2" || fail "$1 differs from $2"; }

first='box Message|The VBIOS is about to be updated.Please ensure graphics driver has been installed before clicking "OK".'
pq='box PQ Mode Update|If you flash second mode,Please move the Slide to P or Q mode after updating \r\nthen tap OK button '
flash_error='box ERROR| Flash Bios Error,Please Reflash!!'
ready_lines=$'Please Wait,Checking If Vexa Driver Is Ready...... \nVexa Driver Is Ready Now\nPlease Wait,Tool Driver Is Installing...... \nVexaTool Driver has installed now \n'
flash_lines=$'Updating VBIOS.Please wait for roughly one minute for the process to complete.\nNote:DO NOT shutdown,reset system or terminate of this process to prevent boot failure.'

[ "$rc" -eq 0 ] || fail "exit code $rc"
case $scenario in
  success)
    expect_file quillon.journal "$first"$'\n'"$pq"$'\n''box Update success|The VBIOS has been updated successfull.Please click "OK" to reboot your system.'$'\n'"restart"$'\n'"exit 0"
    [ "$(tr -d '\r' <"$work/stdout.txt")" == "$ready_lines"$'\n'"$flash_lines"$'\n'" Flash BIOS is OK" ] ||
      fail "console: $(cat -A "$work/stdout.txt")"
    same card.rom chip.expected
    same ABC123.rom new.expected
    [ "$double" != 1 ] || expect_file romforge.log $'-unlockrom 0\n-p 0 ABC123.rom -f\n-lockrom 0'
    expect_file devcon64.log "install vexatools.inf *VEXATOOLSDEV"
    absent ZuqFlash.bat FlashToolDriver.bat ZuqFlash.txt VexaToolOutPut.txt ABC123.rom.pristine
    ;;
  tool_driver_fails)
    expect_file quillon.journal "$first"$'\n''box ERROR|Fail to install VexaTool Driver!\n Press enter or close window to exit and reinstall'$'\n'"exit 0"
    grep -q "devcon64 failed." "$prog/VexaToolOutPut.txt" || fail "VexaToolOutPut.txt: $(cat "$prog/VexaToolOutPut.txt")"
    absent FlashToolDriver.bat romforge.log
    ;;
  part_number_unterminated)
    expect_file quillon.journal "$first"$'\n''box Message|Your graphic card no need to update VBIOS!'$'\n'"exit 0"
    absent romforge.log
    ;;
  output_held_open)
    grep -q '^restart$' "$prog/quillon.journal" || fail "no restart: $(cat "$prog/quillon.journal")"
    [ "$elapsed" -lt 40 ] || fail "the run waited ${elapsed}s for the lingering child"
    ;;
  up_to_date)
    expect_file quillon.journal "$first"$'\n''box Message|Your graphic card no need to update VBIOS!'$'\n'"exit 0"
    absent romforge.log ZuqFlash.bat ABC123.rom.pristine
    same ABC123.rom new.expected
    ;;
  stuck_bit)
    expect_file quillon.journal "$first"$'\n'"$pq"$'\n'"$flash_error"$'\n'"exit 0"
    [ "$double" != 1 ] || grep -q "Restart System To Complete VBIOS Update" "$prog/ZuqFlash.txt" ||
      fail "no success line in ZuqFlash.txt"
    [ "$double" != 1 ] || grep -q "100/20000h bytes verified" "$prog/ZuqFlash.txt" ||
      fail "no short verify in ZuqFlash.txt"
    same ABC123.rom new.expected
    absent ZuqFlash.bat ABC123.rom.pristine
    ;;
  unsafe_part_number)
    expect_file quillon.journal "$first"$'\n'"$flash_error"$'\n'"exit 0"
    absent romforge.log ZuqFlash.bat
    ;;
  never_ready)
    expect_file quillon.journal "$first"$'\n''box ERROR|Please install vexa display driver first!\n Press enter or close window to exit'$'\n'"exit 0"
    [ "$(cat "$system/zuqvdk.state")" == 30 ] || fail "context creations: $(cat "$system/zuqvdk.state")"
    absent devcon64.log
    ;;
  never_ready_real_time)
    expect_file quillon.journal "$first"$'\n''box ERROR|Please install vexa display driver first!\n Press enter or close window to exit'$'\n'"exit 0"
    [ "$(grep -c 'Failed to load Vdk library' "$work/stdout.txt")" -eq 30 ] || fail "attempts: $(cat "$work/stdout.txt")"
    [ "$elapsed" -ge 14 ] || fail "the wait took only ${elapsed}s"
    ;;
  display_library_incomplete)
    expect_file quillon.journal "$first"$'\n''box ERROR|Please install vexa display driver first!\n Press enter or close window to exit'$'\n'"exit 0"
    [ "$(grep -c 'Failed to get Vdk function pointers' "$work/stdout.txt")" -eq 30 ] || fail "attempts: $(cat "$work/stdout.txt")"
    [ ! -e "$system/zuqvdk.state" ] || fail "the incomplete library was used"
    ;;
  rom_library_incomplete)
    expect_file quillon.journal "$first"$'\n''box ERROR|LoadLibrary is failed!'$'\n'"exit 0"
    absent romforge.log
    ;;
esac
[ "$failures" -eq 0 ] || { echo "stdout:"; cat "$work/stdout.txt"; exit 1; }
rm -rf "$work"
echo "ok [$scenario] in ${elapsed}s"
