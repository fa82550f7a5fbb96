#!/usr/bin/env bash
# Starts vistaro on a fresh copy of the demo tree, waits for the library's
# start-up, takes a screenshot, quits through File -> Quit and checks the
# exit code and the written configuration.
# Usage: smoke_test.sh <vistaro> <demo root> <screen_png> <screenshot.png>
set -euo pipefail
vistaro=$1 demo=$2 screen_png=$3 screenshot=$4

if [ -z "${DISPLAY:-}" ]; then
  echo "smoke test: no display; run it under xvfb-run (scripts/test does so)" >&2
  exit 1
fi
command -v xdotool >/dev/null || { echo "smoke test: xdotool missing (scripts/deps)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$demo" "$work/demo"
log=$work/protocol.log

ALLUSERSPROFILE=$work/demo PROGRAMDATA=$work/demo VISTARO_PROTOCOL_STDERR=1 \
  GDK_BACKEND=x11 NO_AT_BRIDGE=1 "$vistaro" 2>"$log" &
pid=$!

for _ in $(seq 1 300); do
  grep -q "QxApi init complete" "$log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "QxApi init complete" "$log"; then
  echo "smoke test: no \"QxApi init complete\" in the protocol:" >&2
  cat "$log" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi

sleep 1
mkdir -p "$(dirname "$screenshot")"
"$screen_png" "$screenshot"
echo "screenshot: $screenshot"

# By process: the GUI tests running beside this one have main windows of
# the same name and may take the focus, so File -> Quit is tried again
# until the program has ended.
window=$(xdotool search --sync --onlyvisible --pid "$pid" --name '^Vistaro$' | head -1)
for _ in $(seq 1 10); do
  xdotool windowfocus "$window" || true
  sleep 0.2
  xdotool key alt+f
  sleep 0.5
  xdotool key u
  for _ in $(seq 1 20); do
    kill -0 "$pid" 2>/dev/null || break 2
    sleep 0.1
  done
done

status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "smoke test: vistaro ended with $status:" >&2
  cat "$log" >&2
  exit 1
fi
configuration=$(find "$work/demo" -name vistaro.xml | head -1)
if [ -z "$configuration" ] || ! grep -q '<parameter name="protocol:visible" value="1"/>' "$configuration"; then
  echo "smoke test: vistaro.xml missing or without protocol:visible = 1" >&2
  exit 1
fi
echo "smoke test: passed"
