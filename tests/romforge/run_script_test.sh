#!/usr/bin/env bash
# scripts/run.sh in a tree of its own, with a stand-in cmake on PATH: a run that has to configure
# or whose build takes its time says so on standard error while it builds; a run with nothing
# to build says nothing of the kind; the program's own output and exit code come through.
set -euo pipefail
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/tree/scripts" "$tmp/bin"
cp "$script" "$tmp/tree/scripts/run.sh"
cat >"$tmp/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
# Stand-in: "--preset linux" configures, "--build" builds (slowly the first time).
tree=$(pwd)
case "$*" in
  "--preset linux") mkdir -p build/linux && : >build/linux/build.ninja ;;
  "--build"*)
    echo "building" >>"$tree/builds"
    # Nothing to do is a quick check; a real build takes its time, a long one longer.
    echo "[3/9] Building CXX object flash/context.cpp.o"
    if [ -f "$tree/long" ]; then sleep 17; elif [ ! -f "$tree/built" ]; then sleep 4; fi
    mkdir -p build/linux/romforge
    printf '#!/usr/bin/env bash\necho "ran: $*"\nexit 3\n' >build/linux/romforge/romforge
    chmod +x build/linux/romforge/romforge
    : >"$tree/built" ;;
esac
CMAKE
chmod +x "$tmp/bin/cmake"
export PATH="$tmp/bin:$PATH"
fail=0
check() { if ! eval "$2"; then echo "FAILED: $1" >&2; fail=1; fi; }

set +e
out=$(cd "$tmp" && bash tree/scripts/run.sh -i 0 2>"$tmp/err")
code=$?
set -e
check "the first run says it is building" 'grep -q "building romforge" "$tmp/err"'
check "the first run runs the program" '[ "$out" = "ran: -i 0" ] && [ $code -eq 3 ]'

set +e
out=$(cd "$tmp" && bash tree/scripts/run.sh -s 0 x.rom 2>"$tmp/err")
code=$?
set -e
check "a run with nothing to build is silent" '! grep -q "building" "$tmp/err"'
check "the second run runs the program" '[ "$out" = "ran: -s 0 x.rom" ] && [ $code -eq 3 ]'
check "each run builds (the build tool decides what is due)" '[ "$(wc -l <"$tmp/tree/builds")" -eq 2 ]'

# Configured, but sources changed: the build takes its time and is announced once.
rm "$tmp/tree/built"
set +e
out=$(cd "$tmp" && bash tree/scripts/run.sh -t 0 2>"$tmp/err")
code=$?
set -e
check "a slow build is announced once" '[ "$(grep -c "building romforge" "$tmp/err")" -eq 1 ]'
check "then the program runs" '[ "$out" = "ran: -t 0" ] && [ $code -eq 3 ]'
# A long build says every 15 s what it is building.
: >"$tmp/tree/long"
set +e
out=$(cd "$tmp" && bash tree/scripts/run.sh -i 2>"$tmp/err")
set -e
check "a long build shows its progress" 'grep -q "s \[3/9\] Building CXX object flash/context.cpp.o" "$tmp/err"'
check "and the program runs after it" '[ "$out" = "ran: -i" ]'
exit $fail
