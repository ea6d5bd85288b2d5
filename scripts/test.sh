#!/usr/bin/env bash
# Sets up the machine, builds every family and runs every test:
#   linux       g++ with -Werror, the whole test suite
#   linux-asan  the same tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   windows     mingw-w64 cross build, the tests run under wine (one prefix in the build tree)
#   fuzz        clang + libFuzzer; every fuzzer runs for a short, bounded time
# Keeps going after a failure so that one run shows everything that is broken; ends with one
# summary line and exits non-zero when anything failed.
#
# Environment: ROMFORGE_FUZZ_SECONDS (default 20) per fuzzer; ROMFORGE_FAMILIES to run only
# some families (default "linux linux-asan windows fuzz").
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

fuzz_seconds=${ROMFORGE_FUZZ_SECONDS:-20}
families=${ROMFORGE_FAMILIES:-"linux linux-asan windows fuzz"}
jobs=$(nproc 2>/dev/null || echo 8)
logs=$root/build/logs
start=$(date +%s)

passed=0
failed=0
problems=()

note_failure() {
  failed=$((failed + 1))
  problems+=("$1")
}

bash "$root/scripts/setup.sh" || { echo "summary: 0 passed, 1 failed (setup)"; exit 1; }
mkdir -p "$logs"

# The last build progress line of a log ("[12/345] Building CXX object ..."), cut to fit a line.
progress_of() {
  local line
  line=$(grep -aE '^\[[0-9]+/[0-9]+\]' "$1" 2>/dev/null | tail -n 1)
  [ -n "$line" ] || line=$(tail -n 1 "$1" 2>/dev/null)
  printf '%s' "${line:0:110}"
}

# Runs a step with its output in a log file; prints the log's tail when it fails. A step that
# runs long says every 30 s how far it is, so that a first build is not taken for a hang.
quiet_step() {
  local name=$1
  shift
  local log="$logs/$name.log"
  echo "== $name"
  "$@" >"$log" 2>&1 &
  local pid=$! waited=0
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    waited=$((waited + 1))
    if [ $((waited % 30)) -eq 0 ] && kill -0 "$pid" 2>/dev/null; then
      echo "   $name, ${waited}s: $(progress_of "$log")"
    fi
  done
  if wait "$pid"; then
    return 0
  fi
  echo "-- $name failed; last lines of $log:"
  tail -n 60 "$log"
  return 1
}

configure_and_build() {
  local preset=$1
  quiet_step "configure-$preset" cmake --preset "$preset" || return 1
  quiet_step "build-$preset" cmake --build --preset "$preset" -j "$jobs" || return 1
}

# Runs ctest, shows its output and adds its counts to the totals.
run_ctest() {
  local preset=$1
  local log="$logs/ctest-$preset.log"
  echo "== ctest $preset"
  ctest --preset "$preset" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    note_failure "ctest $preset (no summary)"
    return
  fi
  local bad total
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  if [ "$bad" -gt 0 ]; then
    problems+=("ctest $preset: $bad of $total failed")
  elif [ "$rc" -ne 0 ]; then
    note_failure "ctest $preset exited $rc"
  fi
}

family_linux() {
  configure_and_build linux || { note_failure "build linux"; return; }
  run_ctest linux
}

family_linux_asan() {
  configure_and_build linux-asan || { note_failure "build linux-asan"; return; }
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  run_ctest linux-asan
}

family_windows() {
  configure_and_build windows || { note_failure "build windows"; return; }
  # One prefix for all tests, made before any of them starts (scripts/wine-run.sh).
  export WINEPREFIX=$root/build/windows/wineprefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES=mscoree,mshtml=
  mkdir -p "$WINEPREFIX"
  if ! quiet_step "wineboot" wine wineboot --init; then
    note_failure "wineboot"
    return
  fi
  wineserver -w >/dev/null 2>&1
  # The updater's end-to-end runs copy one prefix per scenario from this template; a fresh copy
  # of the booted prefix spares each build tree a second boot.
  rm -rf "$root/build/windows/updater-e2e-prefix"
  cp -a "$WINEPREFIX" "$root/build/windows/updater-e2e-prefix"
  # ctest also runs the dialog-program scenarios (gui_scenario_*): they start their own Xvfb
  # and use prefixes of their own under build/windows/gui-state, whatever WINEPREFIX says.
  run_ctest windows
  # The prefix's server goes away with its last client; wait for it so nothing of ours
  # outlives the run.
  timeout 60 wineserver -w >/dev/null 2>&1 || wineserver -k >/dev/null 2>&1
  unset WINEPREFIX
}

family_fuzz() {
  configure_and_build fuzz || { note_failure "build fuzz"; return; }
  local names=()
  local f
  for f in "$root"/fuzz/*_fuzz.cpp; do
    [ -e "$f" ] && names+=("$(basename "$f" .cpp)")
  done
  echo "== fuzz: ${#names[@]} fuzzers, ${fuzz_seconds}s each"
  [ ${#names[@]} -eq 0 ] && return

  # Every fuzzer starts from its seeds in fuzz/corpus/<fuzzer name>/: a fuzzer without any
  # (a missing, misnamed or empty folder) would start from nothing, so that is a failure.
  # A seed folder named after no fuzzer feeds nothing.
  local name bin corpus seeds
  for seeds in "$root"/fuzz/corpus/*/; do
    name=$(basename "$seeds")
    if [ -d "$seeds" ] && [ ! -e "$root/fuzz/$name.cpp" ]; then
      note_failure "fuzz/corpus/$name: no fuzzer of that name"
      echo "fuzz/corpus/$name: FAILED: no fuzzer fuzz/$name.cpp"
    fi
  done
  local pids=() running=0 ran=()
  for name in "${names[@]}"; do
    seeds=$root/fuzz/corpus/$name
    if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds")" ]; then
      note_failure "fuzz $name: no seeds in fuzz/corpus/$name"
      echo "fuzz $name: FAILED: no seeds in fuzz/corpus/$name"
      continue
    fi
    bin=$root/build/fuzz/fuzz/$name
    corpus=$root/build/fuzz/corpus/$name
    mkdir -p "$corpus" "$root/build/fuzz/artifacts"
    cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
    ran+=("$name")
    (
      # A hang counts as a failure: libFuzzer stops one slow input after -timeout seconds,
      # and the outer timeout catches anything else. -close_fd_mask=3 drops what the code under
      # test prints to standard output and error (hundreds of MB per run); libFuzzer keeps its
      # own report on a copy of stderr.
      timeout $((fuzz_seconds + 120)) "$bin" -max_total_time="$fuzz_seconds" -timeout=25 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$root/build/fuzz/artifacts/$name-" "$corpus" \
        >"$logs/fuzz-$name.log" 2>&1
    ) &
    pids+=($!)
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n
      running=$((running - 1))
    fi
  done
  local i
  for i in "${!ran[@]}"; do
    name=${ran[$i]}
    if wait "${pids[$i]}"; then
      passed=$((passed + 1))
      echo "fuzz $name: ok ($(grep -E '^Done [0-9]+ runs' "$logs/fuzz-$name.log" | tail -n 1))"
    else
      note_failure "fuzz $name"
      echo "fuzz $name: FAILED; last lines of $logs/fuzz-$name.log:"
      tail -n 40 "$logs/fuzz-$name.log"
    fi
  done
}

for family in $families; do
  case $family in
    linux) family_linux ;;
    linux-asan) family_linux_asan ;;
    windows) family_windows ;;
    fuzz) family_fuzz ;;
    *) note_failure "unknown family $family" ;;
  esac
done

elapsed=$(($(date +%s) - start))
echo
for p in "${problems[@]}"; do
  echo "failed: $p"
done
echo "test.sh took ${elapsed}s"
echo "summary: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
