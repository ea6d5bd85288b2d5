#!/usr/bin/env bash
# The shipped programs can carry a command package: their files hold no debug information and
# stay below the 4 MiB the package loader reads, and a packed copy of the shipped dialog program
# finds its package at start-up (under wine it then stops at the missing driver).
#   shipped_package.sh <state folder> <build folder> <pack config> <machine> <shipped file>...
# The first shipped file is the dialog program. Packing needs a driver, which wine lacks: the
# test build packs itself on the simulated PC, and its package (the appended bytes and the
# filled-in header) is moved onto a copy of the shipped program, the header's file offsets
# shifted by the difference in program size.
set -u
state=$1 build=$2 config=$3 machine=$4
shift 4
dialog=$1
bad=0
fail() { echo "FAILED: $*"; bad=1; }

for f in "$@"; do
  size=$(stat -c %s "$f")
  [ "$size" -lt $((4 * 1024 * 1024)) ] || fail "$(basename "$f") is $size bytes"
  x86_64-w64-mingw32-objdump -h "$f" | grep -qE ' \.debug_| \.stab' &&
    fail "$(basename "$f") carries debug information"
done

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=$(cat "$state/display")
export WINEPREFIX=$state/prefixes/shipped_package
artifacts=$build/gui-artifacts/shipped_package
rm -rf "$WINEPREFIX" "$artifacts"
mkdir -p "$(dirname "$WINEPREFIX")" "$artifacts"
cp -a "$state/template" "$WINEPREFIX"
app=$WINEPREFIX/drive_c/romforge
mkdir -p "$app"
cp "$build/ZuqBurnwellENU.dll" "$config" "$app/"
cp "$build/romforgeWinTest.exe" "$app/romforgeWin.exe"
x86_64-w64-mingw32-strip "$app/romforgeWin.exe"
cp "$app/romforgeWin.exe" "$artifacts/plain.exe"
(cd "$app" && ROMFORGE_SCENARIO=command-line ROMFORGE_MACHINE="Z:$machine" \
  ROMFORGE_JOURNAL='C:\romforge\pack-journal.txt' \
  timeout 120 wine 'C:\romforge\romforgeWin.exe' -pak "$(basename "$config")" \
  >"$artifacts/pack-stdout.txt" 2>&1)
echo "packing: exit $?"
outfile=$(sed -n 's/^ *outfile *= *//p' "$config" | tr -d '\r')
[ -f "$app/$outfile" ] || { fail "the test build made no packed copy"; exit 1; }

python3 - "$artifacts/plain.exe" "$app/$outfile" "$dialog" "$app/shipped_packed.exe" <<'PY' ||
import sys
marker = bytes([0xBF, 0x25, 0x37, 0xAE, 0x16, 0xC0, 0x48, 0xD9])
header_bytes = 60
plain, packed, shipped = (open(p, "rb").read() for p in sys.argv[1:4])
for name, data in (("test build", plain), ("shipped program", shipped)):
    if data.count(marker) != 1:
        sys.exit(f"the {name} holds its header marker {data.count(marker)} times")
at, to = plain.index(marker), shipped.index(marker)
if packed[:at] != plain[:at] or packed[at + header_bytes:len(plain)] != plain[at + header_bytes:]:
    sys.exit("the packed copy is not the program file, its header and a tail")
header = bytearray(packed[at:at + header_bytes])
shift = len(shipped) - len(plain)
for offset in (8, 36, 44):  # package, records and data offsets in the file
    value = int.from_bytes(header[offset:offset + 8], "little") + shift
    header[offset:offset + 8] = value.to_bytes(8, "little")
result = shipped[:to] + bytes(header) + shipped[to + header_bytes:] + packed[len(plain):]
open(sys.argv[4], "wb").write(result)
PY
  { fail "could not move the package onto the shipped program"; exit 1; }

(cd "$app" && timeout 60 wine 'C:\romforge\shipped_packed.exe' >"$artifacts/stdout.txt" 2>"$artifacts/stderr.txt")
rc=$?
timeout 30 wineserver -k >/dev/null 2>&1
echo "packed shipped program: exit $rc"
[ "$(tr -d '\r' <"$artifacts/stdout.txt")" == "cannot load driver" ] ||
  fail "output: $(cat "$artifacts/stdout.txt")"
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
[ "$bad" -eq 0 ] && rm -rf "$WINEPREFIX"
exit $bad
