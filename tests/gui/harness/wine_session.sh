#!/usr/bin/env bash
# Starts (start) or ends (stop) what the dialog-program scenarios share: one Xvfb server
# (1024x768x24) and a template wine prefix that each scenario copies.
#   wine_session.sh start|stop <state folder>
set -u
action=$1
state=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
case $action in
  start)
    mkdir -p "$state"
    # A display number no other server uses.
    n=90
    while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    echo ":$n" >"$state/display"
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    [ -e /tmp/.X11-unix/X$n ] || { echo "Xvfb did not start"; exit 1; }
    export WINEPREFIX=$state/template
    rm -rf "$WINEPREFIX"
    DISPLAY=:$n timeout 120 wine wineboot -i >/dev/null 2>&1
    # Without a window manager every hide or destroy of a top-level window waits; managed
    # windows off makes a scenario take a second or two instead of eight.
    DISPLAY=:$n timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    timeout 60 wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "template prefix failed"; exit 1; }
    ;;
  stop)
    if [ -f "$state/xvfb.pid" ]; then
      kill "$(cat "$state/xvfb.pid")" 2>/dev/null
      rm -f "$state/xvfb.pid"
    fi
    rm -rf "$state/template"
    ;;
esac
exit 0
