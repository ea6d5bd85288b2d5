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
    # A display number no other server uses; another run may take the same number at the same
    # moment, so a server that died at start means: try the next one.
    n=89
    started=0
    for _ in $(seq 20); do
      n=$((n + 1))
      while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
      Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
      pid=$!
      for _ in $(seq 50); do
        kill -0 $pid 2>/dev/null || break
        [ -e /tmp/.X11-unix/X$n ] && break
        sleep 0.1
      done
      sleep 0.2
      if kill -0 $pid 2>/dev/null && [ -e /tmp/.X11-unix/X$n ]; then
        started=1
        break
      fi
    done
    [ $started -eq 1 ] || { echo "Xvfb did not start"; exit 1; }
    echo $pid >"$state/xvfb.pid"
    echo ":$n" >"$state/display"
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
