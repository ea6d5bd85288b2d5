#!/usr/bin/env bash
# Runs one Windows executable under wine; CMake uses it as the cross-compiling emulator, so
# ctest runs the Windows tests through it.
#
# Prefix: $WINEPREFIX when set, else $ROMFORGE_WINEPREFIX (the build tree's prefix, which the
# tests' environment names), else ./wineprefix. A missing prefix is created once under a lock,
# so tests started in parallel share one prefix instead of racing to initialise it.
set -u
export WINEPREFIX=${WINEPREFIX:-${ROMFORGE_WINEPREFIX:-$PWD/wineprefix}}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs: the tests need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      wine wineboot --init >/dev/null 2>&1 || true
      wineserver -w >/dev/null 2>&1 || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
