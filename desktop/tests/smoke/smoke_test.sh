#!/usr/bin/env bash
# Starts vistaro on a fresh copy of the demo tree, waits for the library's
# start-up, takes a screenshot once the main window is shown, quits through
# File -> Quit and checks the exit code and the written configuration.
# However the script ends, the program and what it started are stopped.
# Its waits work as the GUI test kit's (await.h), with limits for a whole
# program under the sanitizers on a loaded machine (its start took 85 s
# beside builds and other GUI tests, load 6 a core): each step has a limit
# (10 s; the program's start 90 s, File -> Quit 30 s, its end 45 s), and
# together they end within a budget (150 s), so that a failing run ends with
# its message within CTest's limit (180 s); each says what it waits for as it
# starts.
# Usage: smoke_test.sh [--window-manager] [--no-gtk-messages] <vistaro>
#                      <demo root> <screen_png> <screenshot.png>
#                      [<protocol copy>]
# With a fifth argument the program's protocol is copied there at the end.
# --window-manager runs openbox on the display while the program runs;
# --no-gtk-messages fails on any Gtk-CRITICAL or Gtk-WARNING line the program
# wrote to its standard error.
set -euo pipefail
window_manager=0 no_gtk_messages=0
while [ $# -gt 0 ]; do
  case $1 in
    --window-manager) window_manager=1 ;;
    --no-gtk-messages) no_gtk_messages=1 ;;
    *) break ;;
  esac
  shift
done
vistaro=$1 demo=$2 screen_png=$3 screenshot=$4 protocol_copy=${5:-}

if [ -z "${DISPLAY:-}" ]; then
  echo "smoke test: no display; run it under run_on_own_display (as CTest does)" >&2
  exit 1
fi
command -v xdotool >/dev/null || { echo "smoke test: xdotool missing (scripts/deps)" >&2; exit 1; }
if [ "$window_manager" -eq 1 ]; then
  command -v openbox >/dev/null || { echo "smoke test: openbox missing (scripts/deps)" >&2; exit 1; }
fi

work=$(mktemp -d)
log=$work/protocol.log
pid=
wm_pid=

budget_end=$((SECONDS + 150))
# holds_within <seconds> <command...>: whether the command holds within the
# seconds, or what is left of the budget; it is asked every tenth of a
# second.
holds_within() {
  local end=$((SECONDS + $1))
  shift
  [ "$end" -le "$budget_end" ] || end=$budget_end
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}
# await <seconds> <what> <command...>: the same, saying what it waits for,
# and how long it took, or "<what> not within <n> s" when it does not hold.
await() {
  local seconds=$1 what=$2 start=$SECONDS
  shift 2
  local limit=$((budget_end - SECONDS < seconds ? budget_end - SECONDS : seconds))
  echo "smoke test: waiting for $what"
  holds_within "$seconds" "$@" || { echo "smoke test: $what not within $limit s" >&2; return 1; }
  echo "smoke test: $what after $((SECONDS - start)) s"
}

# The program runs in a process group of its own; the group gets TERM, and
# KILL when the program has not ended two seconds later or left anything.
# The program and the window manager also get KILL when this script is
# killed (its trap skipped): their parent-death signal.
stop_program() {
  [ -n "$pid" ] || return 0
  kill -TERM -- "-$pid" 2>/dev/null || true
  (sleep 2; kill -KILL -- "-$pid") >/dev/null 2>&1 &
  local killer=$!
  wait "$pid" 2>/dev/null || true
  kill "$killer" 2>/dev/null || true
  kill -KILL -- "-$pid" 2>/dev/null || true
  pid=
}
finish() {
  stop_program
  if [ -n "$wm_pid" ]; then
    kill -TERM "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
  fi
  if [ -n "$protocol_copy" ] && [ -e "$log" ]; then
    cp "$log" "$protocol_copy"
  fi
  rm -rf "$work"
}
# check_gtk_messages <when>: with --no-gtk-messages, fails showing the
# toolkit's critical and warning lines the program wrote so far.
check_gtk_messages() {
  [ "$no_gtk_messages" -eq 1 ] || return 0
  if grep -E "Gtk-(CRITICAL|WARNING)" "$log" >"$work/gtk.log"; then
    echo "smoke test: the program wrote toolkit messages $1:" >&2
    cat "$work/gtk.log" >&2
    exit 1
  fi
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cp -r "$demo" "$work/demo"
# The window manager manages the display before the program starts: the
# toolkit shows a first window differently under one.
if [ "$window_manager" -eq 1 ]; then
  setpriv --pdeathsig KILL openbox --startup "touch $work/wm.ready" >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wm_ready() { [ -e "$work/wm.ready" ] || ! kill -0 "$wm_pid" 2>/dev/null; }
  if ! await 10 "openbox" wm_ready || [ ! -e "$work/wm.ready" ]; then
    echo "smoke test: openbox did not start:" >&2
    cat "$work/wm.log" >&2
    exit 1
  fi
fi
set -m
ALLUSERSPROFILE=$work/demo PROGRAMDATA=$work/demo VISTARO_PROTOCOL_STDERR=1 \
  GDK_BACKEND=x11 NO_AT_BRIDGE=1 setpriv --pdeathsig KILL "$vistaro" 2>"$log" &
pid=$!
set +m

started() { grep -q "QxApi init complete" "$log" || ! kill -0 "$pid" 2>/dev/null; }
if ! await 90 "the library's start-up" started || ! grep -q "QxApi init complete" "$log"; then
  echo "smoke test: no \"QxApi init complete\" in the protocol:" >&2
  cat "$log" >&2
  exit 1
fi

# By process: the main window, shown.
window=
main_window() {
  window=$(xdotool search --onlyvisible --pid "$pid" --name '^Vistaro$' 2>/dev/null | head -1)
  [ -n "$window" ]
}
await 10 "the main window shown" main_window || exit 1
mkdir -p "$(dirname "$screenshot")"
"$screen_png" "$screenshot"
echo "screenshot: $screenshot"
check_gtk_messages "at start"

# File -> Quit, tried again until the main window has gone (the menu may
# open before the window has the keys): each time the menu is opened, and its
# item chosen once the menu is shown. Then the program's end, which under the
# sanitizers includes their leak check.
menu_shown() { [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -gt "$windows" ]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }
quitting() { ended || ! main_window; }
quit() {
  quitting && return 0
  windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
  xdotool windowfocus "$window" key alt+f 2>/dev/null || return 1
  holds_within 10 menu_shown || return 1
  xdotool key u
  holds_within 10 quitting
}
if ! await 30 "File -> Quit closing the main window" quit || ! await 45 "the end of vistaro" ended; then
  echo "smoke test: File -> Quit did not end vistaro" >&2
  exit 1
fi

status=0
wait "$pid" || status=$?
pid=
if [ "$status" -ne 0 ]; then
  echo "smoke test: vistaro ended with $status:" >&2
  cat "$log" >&2
  exit 1
fi
check_gtk_messages "while it ran"
configuration=$(find "$work/demo" -name vistaro.xml | head -1)
if [ -z "$configuration" ] || ! grep -q '<parameter name="protocol:visible" value="1"/>' "$configuration"; then
  echo "smoke test: vistaro.xml missing or without protocol:visible = 1" >&2
  exit 1
fi
echo "smoke test: passed"
