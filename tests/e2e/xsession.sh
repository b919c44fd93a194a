#!/usr/bin/env bash
# Runs one command in a private desktop of its own: a session bus, an X server on a free display,
# a window manager, a notification area, the accessibility bus and XDG folders in a temporary
# folder, with Framique registered into that folder's registry. Everything it started is ended by
# PID when the command ends, whether the command passed, failed or was interrupted.
#
# Usage: xsession.sh [--no-wm] [--no-tray] [--no-register] [--screen WxH] [--monitors "WxH+X+Y ..."]
#                    -- COMMAND [ARGS...]
# --screen sizes the X server's one screen (1280x1024 unless given); --monitors splits it into
# monitors, as a desktop with several displays side by side has them, before anything starts.
# Needs E2E_BIN (the folder of regsvr and the test programs) and E2E_LIB (the folder of
# libFramique.so) in the environment. Exits 77 (skipped) when there is no X server to start.
# E2E_WM chooses the window manager: openbox (the default), icewm, fluxbox, metacity or xfwm4;
# a CTest run passes it on to the tests that name none of their own.
set -uo pipefail

skip=77
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "xsession: Xvfb is not installed; skipping" >&2
  exit $skip
fi

want_wm=1 want_tray=1 want_register=1
screen=1280x1024 monitors=
wm=${E2E_WM:-openbox}
case $wm in
  openbox | icewm | fluxbox | metacity | xfwm4) ;;
  *) echo "xsession: unknown window manager E2E_WM=$wm" >&2; exit 2 ;;
esac
while [ $# -gt 0 ]; do
  case $1 in
    --no-wm) want_wm=0 ;;
    --no-tray) want_tray=0 ;;
    --no-register) want_register=0 ;;
    --screen) screen=${2:?--screen needs a size}; shift ;;
    --monitors) monitors=${2:?--monitors needs their rectangles}; shift ;;
    --) shift; break ;;
    *) echo "xsession: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "xsession: no command given" >&2; exit 2; }

# Stage 1: make the temporary world and re-enter under a private session bus, so that no bus,
# and nothing the bus activated (the accessibility bus), can outlive the test.
if [ -z "${XSESSION_INNER:-}" ]; then
  tools=(dbus-run-session "$wm" trayer xdotool)
  [ -n "$monitors" ] && tools+=(xrandr)
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "xsession: $tool is missing" >&2; exit 1; }
  done
  root=$(mktemp -d -t ampelor-e2e.XXXXXX) || exit 1
  mkdir -p "$root/config" "$root/cache" "$root/runtime" "$root/work"
  chmod 700 "$root/runtime"
  keep=${E2E_KEEP:-}
  cleanup_root() {
    if [ -n "$keep" ]; then echo "xsession: kept $root" >&2; else rm -rf "$root"; fi
  }
  trap cleanup_root EXIT
  flags=()
  [ $want_wm = 0 ] && flags+=(--no-wm)
  [ $want_tray = 0 ] && flags+=(--no-tray)
  [ $want_register = 0 ] && flags+=(--no-register)
  flags+=(--screen "$screen")
  [ -n "$monitors" ] && flags+=(--monitors "$monitors")
  XSESSION_INNER=1 XSESSION_ROOT=$root \
    XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/runtime \
    HOME=$root/work \
    timeout --kill-after=10 "${E2E_TIMEOUT:-240}" \
    dbus-run-session -- "$0" "${flags[@]}" -- "$@"
  rc=$?
  [ $rc = 124 ] && echo "xsession: the run took longer than ${E2E_TIMEOUT:-240} s and was stopped" >&2
  exit $rc
fi

# Stage 2: inside the session bus.
root=$XSESSION_ROOT
log=$root/work
pids=()
teardown() {
  local i
  # Newest first: the tray and the window manager go before the X server they talk to.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    for _ in $(seq 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.02; done
    kill -KILL "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
}
trap teardown EXIT
trap 'exit 130' INT TERM

fail() { echo "xsession: $*" >&2; for f in "$log"/*.log; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done; exit 1; }

wait_for() {  # seconds, description, command...
  local limit=$1 what=$2; shift 2
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
    sleep 0.05
  done
}

# The X server picks a free display itself and tells us which on a descriptor: parallel tests
# never collide on a display number.
exec {dfd}>"$root/display"
Xvfb -displayfd "$dfd" -screen 0 "${screen}x24" -nolisten tcp -noreset +extension SHAPE \
  >"$log/xvfb.log" 2>&1 &
pids+=($!)
exec {dfd}>&-
wait_for 20 "the X server" test -s "$root/display"
export DISPLAY=":$(head -n1 "$root/display")"
wait_for 10 "the X server to answer" xdpyinfo -display "$DISPLAY"

# Monitors of the screen, as RandR reports them, each at 96 dpi: the first shows the server's one
# output, the others none.
n=0
for m in $monitors; do
  [[ $m =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "a monitor is WxH+X+Y, not $m"
  w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]}
  output=none
  [ $n = 0 ] && output=$(xrandr | awk '/ connected/ { print $1; exit }')
  xrandr --setmonitor "M$n" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+${BASH_REMATCH[3]}+${BASH_REMATCH[4]}" \
    "$output" >>"$log/xrandr.log" 2>&1 || fail "xrandr could not make the monitor $m"
  n=$((n + 1))
done

# The first key sent through the X test extension switches the server's core keyboard over to
# that extension's device, and the server announces a new keyboard mapping to every client; a
# window manager then takes back its shortcut grabs and grabs them again, and a key that comes
# in between misses them (a test's Alt+F4 reached the program instead of closing its window).
# One key sent here, before the window manager starts, makes that switch once and for all.
xdotool key shift >"$log/xdotool.log" 2>&1 || fail "xdotool could not send a key"

if [ $want_wm = 1 ]; then
  # Each one with its own notification area off, if it has one: the session's is trayer's.
  case $wm in
    openbox) openbox --sm-disable >"$log/openbox.log" 2>&1 & ;;
    icewm)
      mkdir -p "$root/icewm"
      echo 'ShowTaskBar=0' >"$root/icewm/preferences"
      ICEWM_PRIVCFG=$root/icewm icewm >"$log/icewm.log" 2>&1 & ;;
    fluxbox)
      # Its first start writes its default settings where none are yet: these go there first.
      mkdir -p "$HOME/.fluxbox"
      { grep -v '^session.screen0.toolbar.tools:' /etc/X11/fluxbox/init
        echo 'session.screen0.toolbar.tools: workspacename, iconbar, clock'; } >"$HOME/.fluxbox/init"
      fluxbox >"$log/fluxbox.log" 2>&1 & ;;
    # Settings kept in memory, none read from or written to the user's.
    metacity) GSETTINGS_BACKEND=memory metacity --sm-disable --no-composite >"$log/metacity.log" 2>&1 & ;;
    xfwm4) xfwm4 --compositor=off --sm-client-disable >"$log/xfwm4.log" 2>&1 & ;;
  esac
  pids+=($!)
  wait_for 10 "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
fi

if [ $want_tray = 1 ]; then
  trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
    --transparent false >"$log/trayer.log" 2>&1 &
  pids+=($!)
  wait_for 10 "the notification area" /usr/bin/python3 "$(dirname "$0")/e2e.py" tray-owned
fi

# The accessibility bus is activated by asking the session bus for its address.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >"$log/a11y.log" 2>&1 || echo "xsession: no accessibility bus (texts cannot be read)" >&2

if [ $want_register = 1 ]; then
  lib="${E2E_LIB:?}/libFramique.so"
  [ -f "$lib" ] || fail "Framique is not built ($lib missing)"
  "${E2E_BIN:?}/regsvr" "$lib" >"$log/regsvr.log" 2>&1 || fail "regsvr could not register Framique"
fi

export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export E2E_WORK=$log
unset SESSION_MANAGER
"$@"
rc=$?
if [ $rc -ne 0 ] && [ -n "${E2E_SHOT_DIR:-}" ]; then
  mkdir -p "$E2E_SHOT_DIR" && /usr/bin/import -window root "$E2E_SHOT_DIR/failed-$$.png" 2>/dev/null
fi
exit $rc
