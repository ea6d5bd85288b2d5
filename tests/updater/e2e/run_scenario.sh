#!/usr/bin/env bash
# One end-to-end run of the updater under wine, in a prefix of its own copied from a template:
#   run_scenario.sh SCENARIO QUILLON DEVCON FLASHER FLASHER_DOUBLE PARVANE PARVANE_WITHOUT_INFO
#                   VDK VDK_WITHOUT_DESTROY
# The program folder "C:\Vendor Update\" (a blank in it; "program_files_x86" takes
# "C:\Program Files (x86)\Vendor Tools\", where most users install; the "folder_" scenarios
# take "C:\Jürgen Update\") holds the updater, the doubles, the images and "PN.txt"; the
# display library double goes into the prefix's system directory.
# "folder_in_code_page" runs in a locale whose ANSI and console code pages are one and hold
# the folder's letter, "folder_outside_code_page" in the default one, whose console code page
# writes that letter with another byte. Both start the updater from another folder, so that only
# the batches' "cd" line takes the tools to the program folder.
# Checks the journal of boxes, the restart request and exit code, the console lines and files.
# The flasher is the real program on the simulated board of ROMFORGE_E2E_DATA (its chip is the
# card's ROM file, found through ROMFORGE_MACHINE). Only "older_flasher_short_verify" takes the
# double: it prints the success line after a short verify, as an older flasher did, which the
# real flasher no longer does. The images are the image builder's (the old one on the card, the
# new one shipped), padded to the chip's size as a dump of the chip would be.
set -euo pipefail
scenario=$1 quillon=$2 devcon=$3 flasher=$4 flasher_double=$5 parvane=$6 parvane_without_info=$7
vdk=$8 vdk_without_destroy=$9
data=${ROMFORGE_E2E_DATA:?}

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
folder='Vendor Update'
[ "$scenario" == program_files_x86 ] && folder='Program Files (x86)\Vendor Tools'
start_in=""
case $scenario in
  folder_*) folder='Jürgen Update' start_in=$WINEPREFIX/drive_c/elsewhere ;;&
  folder_in_code_page)
    # Wine takes the code pages from the locale: this one's ANSI and console pages are both
    # 1258. It is built once beside the template, as the system may not have it installed.
    locales=$template.locales
    (
      flock 9
      [ -e "$locales/vi_VN.UTF-8" ] || { mkdir -p "$locales" && localedef -i vi_VN -f UTF-8 "$locales/vi_VN.UTF-8"; } || true
    ) 9>"$template.lock"
    [ -e "$locales/vi_VN.UTF-8" ] || { echo "FAIL [$scenario]: no vi_VN.UTF-8 locale"; exit 1; }
    export LOCPATH=$locales LC_ALL=vi_VN.UTF-8 ;;
esac
prog="$WINEPREFIX/drive_c/${folder//\\//}"
mkdir -p "$prog"
cp "$quillon" "$prog/Quillon.exe"
cp "$devcon" "$prog/devcon64.exe"
double=0
[ "$scenario" == older_flasher_short_verify ] && double=1
if [ "$double" == 1 ]; then cp "$flasher_double" "$prog/romforge.exe"; else cp "$flasher" "$prog/romforge.exe"; fi
cp "$parvane" "$prog/Parvane.dll"
cp "$vdk" "$system/zuqvdkxx.dll"
echo "; tool driver package" >"$prog/vexatools.inf"
part="113-C6810100-101"
listed=$part
ppid="PPX00TEST123456789AB"
board=updater_board.json
case $scenario in
  up_to_date) listed="XYZ999" ;;
  stuck_bit) board=updater_board_stuck_bit.json ;;
  already_flashed) ;;  # the card gets the new image below
  older_flasher_short_verify) echo "stuck 100" >"$prog/romforge.ctl" ;;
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
cp "$data/$board" "$prog/machine.json"
export ROMFORGE_MACHINE="C:\\$folder\\machine.json"
rom=$part.rom
# The card holds the old image with its PPID; the new image is shipped under the part number.
# The scenarios about unusual part numbers put theirs on the card only (nothing is flashed).
python3 - "$prog" "$data" "$part" "$ppid" "$listed" "$scenario" <<'PY'
import sys
prog, data, part, ppid, listed = sys.argv[1:6]
def chip_dump(name):
    image = bytearray(open(data + "/" + name, "rb").read())
    return image + b"\xff" * (0x20000 - len(image))
card = chip_dump("old_image.rom")
text = card[0x6E] | card[0x6F] << 8
if part != "113-C6810100-101":
    card[text:text + len(part) + 1] = part.encode() + b"\0"
card[0x1FFC0:0x1FFC0 + len(ppid) + 2] = ppid.encode() + b"\r\n"
new = chip_dump("new_image.rom")
if len(part) < 100:
    open(prog + "/" + part + ".rom", "wb").write(new)
open(prog + "/new.expected", "wb").write(new)
stamped = bytearray(new)
stamped[0x1FFC0:0x1FFC0 + len(ppid) + 3] = ppid.encode() + b"\r\n\0"
open(prog + "/chip.expected", "wb").write(stamped)
if sys.argv[6] == "already_flashed":
    card = stamped
open(prog + "/card.rom", "wb").write(card)
open(prog + "/card.original", "wb").write(card)
open(prog + "/PN.txt", "wb").write(b"XYZ000\r\n" + listed.encode() + b"\r\n")
PY

start=$(date +%s)
set +e
if [ -n "$start_in" ]; then
  mkdir -p "$start_in"
  (cd "$start_in" && timeout 150 wine "C:\\$folder\\Quillon.exe" >"$work/stdout.txt" 2>"$work/stderr.txt")
else
  (cd "$prog" && timeout 150 wine ./Quillon.exe >"$work/stdout.txt" 2>"$work/stderr.txt")
fi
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
  success | output_held_open | program_files_x86 | folder_in_code_page)
    expect_file quillon.journal "$first"$'\n'"$pq"$'\n''box Update success|The VBIOS has been updated successfull.Please click "OK" to reboot your system.'$'\n'"restart"$'\n'"exit 0"
    same card.rom chip.expected
    same "$rom" new.expected
    absent ZuqFlash.bat FlashToolDriver.bat ZuqFlash.txt VexaToolOutPut.txt "$rom.pristine"
    ;;&
  success | program_files_x86 | folder_in_code_page)
    [ "$(tr -d '\r' <"$work/stdout.txt")" == "$ready_lines"$'\n'"$flash_lines"$'\n'" Flash BIOS is OK" ] ||
      fail "console: $(cat -A "$work/stdout.txt")"
    expect_file devcon64.log "install vexatools.inf *VEXATOOLSDEV"
    ;;
  output_held_open)
    [ "$elapsed" -lt 40 ] || fail "the run waited ${elapsed}s for the lingering child"
    ;;
  folder_outside_code_page)
    # The folder's name would reach the interpreter as another one: nothing is run.
    expect_file quillon.journal "$first"$'\n''box ERROR|Fail to install VexaTool Driver!\n Press enter or close window to exit and reinstall'$'\n'"exit 0"
    absent devcon64.log FlashToolDriver.bat VexaToolOutPut.txt
    [ -z "$(ls -A "$start_in")" ] || fail "files in the starting folder: $(ls -A "$start_in")"
    ;;
  tool_driver_fails)
    expect_file quillon.journal "$first"$'\n''box ERROR|Fail to install VexaTool Driver!\n Press enter or close window to exit and reinstall'$'\n'"exit 0"
    grep -q "devcon64 failed." "$prog/VexaToolOutPut.txt" || fail "VexaToolOutPut.txt: $(cat "$prog/VexaToolOutPut.txt")"
    absent FlashToolDriver.bat ZuqFlash.bat ZuqFlash.txt
    ;;
  part_number_unterminated)
    expect_file quillon.journal "$first"$'\n''box Message|Your graphic card no need to update VBIOS!'$'\n'"exit 0"
    absent ZuqFlash.bat ZuqFlash.txt
    ;;
  up_to_date)
    expect_file quillon.journal "$first"$'\n''box Message|Your graphic card no need to update VBIOS!'$'\n'"exit 0"
    absent ZuqFlash.bat ZuqFlash.txt "$rom.pristine"
    same "$rom" new.expected
    ;;
  stuck_bit)
    expect_file quillon.journal "$first"$'\n'"$pq"$'\n'"$flash_error"$'\n'"exit 0"
    grep -q "ERROR: 0FL01" "$prog/ZuqFlash.txt" || fail "no error line in ZuqFlash.txt"
    ! grep -q "Restart System To Complete VBIOS Update" "$prog/ZuqFlash.txt" ||
      fail "the flasher printed its success line after a failed write"
    # The batch went on after the failed write and locked the ROM again: the interpreter echoed
    # the lock line after the programming line, and the flasher answered it.
    tr -d '\r' <"$prog/quillon.debug" | awk '
      step == 0 && />romforge -p 0 / { step = 1; next }
      step == 1 && />romforge -lockrom 0 *$/ { step = 2; next }
      step == 2 && /^ROM Locked$/ { step = 3 }
      END { exit step == 3 ? 0 : 1 }' ||
      fail "no -lockrom run answered by \"ROM Locked\" after the programming line: $(cat "$prog/quillon.debug" 2>/dev/null)"
    same "$rom" new.expected
    absent ZuqFlash.bat "$rom.pristine"
    ;;
  already_flashed)
    # The flasher leaves a chip that already holds the image alone and prints no success line.
    expect_file quillon.journal "$first"$'\n'"$pq"$'\n'"$flash_error"$'\n'"exit 0"
    grep -q "Flash already programmed" "$prog/ZuqFlash.txt" || fail "ZuqFlash.txt: $(cat "$prog/ZuqFlash.txt")"
    ;;
  older_flasher_short_verify)
    expect_file quillon.journal "$first"$'\n'"$pq"$'\n'"$flash_error"$'\n'"exit 0"
    expect_file romforge.log $'-unlockrom 0\n-p 0 '"$rom"$' -f\n-lockrom 0'
    grep -q "Restart System To Complete VBIOS Update" "$prog/ZuqFlash.txt" ||
      fail "no success line in ZuqFlash.txt"
    grep -q "100/20000h bytes verified" "$prog/ZuqFlash.txt" || fail "no short verify in ZuqFlash.txt"
    same "$rom" new.expected
    absent ZuqFlash.bat "$rom.pristine"
    ;;
  unsafe_part_number)
    expect_file quillon.journal "$first"$'\n'"$flash_error"$'\n'"exit 0"
    absent ZuqFlash.bat ZuqFlash.txt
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
    absent ZuqFlash.bat ZuqFlash.txt
    ;;
esac
# Only a run that reached a successful flash may change the board.
case $scenario in
  success | output_held_open | program_files_x86 | folder_in_code_page | stuck_bit | older_flasher_short_verify) ;;
  *) same card.rom card.original ;;
esac
[ "$failures" -eq 0 ] || { echo "stdout:"; cat "$work/stdout.txt"; exit 1; }
rm -rf "$work"
echo "ok [$scenario] in ${elapsed}s"
