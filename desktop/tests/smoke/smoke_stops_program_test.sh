#!/usr/bin/env bash
# The smoke test stops the program on every way out. A stand-in program
# reports the library's start-up and then runs on, with a process of its own
# beside it; the smoke test ends early twice: its screenshot fails, and it
# is sent TERM while it waits for the start-up. Each time no process of the
# stand-in may be left.
# Usage: smoke_stops_program_test.sh <smoke_test.sh>
set -euo pipefail
smoke=$1

work=$(mktemp -d)
# Whatever is left of a stand-in is stopped here, by its recorded ids.
finish() {
  for file in "$work"/*/*.pid; do
    [ -e "$file" ] && kill -KILL "$(cat "$file")" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT
mkdir "$work/demo"

# stand_in <folder> <start-up line>: writes the stand-in program into the
# folder; it records its id and its sleeper's id there.
stand_in() {
  mkdir "$1"
  cat >"$1/program" <<PROGRAM
#!/usr/bin/env bash
echo \$\$ >"$1/program.pid"
sleep 600 &
echo \$! >"$1/sleeper.pid"
echo "$2" >&2
wait
PROGRAM
  chmod +x "$1/program"
}

# running <id>: the process exists and has not ended (a zombie has).
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# left <folder> <how>: fails when a recorded process of the stand-in still
# runs.
left() {
  local file
  for file in "$1"/*.pid; do
    if running "$(cat "$file")"; then
      echo "smoke stop test: $(basename "$file" .pid) left running after $2" >&2
      return 1
    fi
  done
}

failed=0
export DISPLAY=${DISPLAY:-:unused}

# The screenshot fails: set -e ends the script after the program started.
stand_in "$work/screenshot" "QxApi init complete"
if "$smoke" "$work/screenshot/program" "$work/demo" false "$work/shot.png" >"$work/screenshot.log" 2>&1; then
  echo "smoke stop test: the smoke test passed with a failing screenshot" >&2
  failed=1
fi
[ -e "$work/screenshot/program.pid" ] || { echo "smoke stop test: the stand-in did not start" >&2; exit 1; }
left "$work/screenshot" "a failed screenshot" || failed=1

# TERM while the smoke test waits for a start-up that never comes.
stand_in "$work/term" "still starting"
"$smoke" "$work/term/program" "$work/demo" false "$work/shot.png" >"$work/term.log" 2>&1 &
smoke_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/term/sleeper.pid" ] && break
  sleep 0.1
done
[ -s "$work/term/sleeper.pid" ] || { echo "smoke stop test: the stand-in did not start" >&2; exit 1; }
kill -TERM "$smoke_pid"
status=0
wait "$smoke_pid" || status=$?
[ "$status" -ne 0 ] || { echo "smoke stop test: the smoke test ended with 0 on TERM" >&2; failed=1; }
left "$work/term" "TERM" || failed=1

[ "$failed" -eq 0 ] && echo "smoke stop test: passed"
exit "$failed"
