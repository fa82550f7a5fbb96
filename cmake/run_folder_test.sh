#!/usr/bin/env bash
# Two CTest runs on one build, side by side, keep their temporary folders
# apart, and each leaves nothing behind (cmake/RunFolder.cmake). On a small
# project of the same registration: a long run ("hold", its file in its
# TMPDIR) while a short one ("leave", which leaves files in its TMPDIR as a
# killed test would) starts and ends; the long one must still find its file,
# and once both ended no folder of either, nor that of a run killed before
# them, may be left.
# Usage: run_folder_test.sh <folder of Quorvex.cmake> <cmake> <ctest> <generator>
set -euo pipefail
cmake_dir=$1 cmake=$2 ctest=$3 generator=$4

work=$(mktemp -d)
hold_pid=
finish() {
  [ -z "$hold_pid" ] || kill "$hold_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "run folder test: $*" >&2
  exit 1
}
# await <seconds> <test...>: whether the test holds within the seconds.
await() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.25)
project(run_folder_probe NONE)
list(APPEND CMAKE_MODULE_PATH [==[$cmake_dir]==])
include(Quorvex)
enable_testing()
quorvex_run_folder(WITHOUT_CHECK)
add_test(NAME hold COMMAND sh -c [==[
  echo "\$TMPDIR" >"\$1/hold.tmpdir" && touch "\$TMPDIR/held" || exit 1
  i=0
  while [ ! -e "\$1/go" ] && [ \$i -lt 600 ]; do sleep 0.1; i=\$((i + 1)); done
  [ -e "\$TMPDIR/held" ] || { echo "its TMPDIR was removed by the run beside it" >&2; exit 1; }
]==] sh [==[$work]==])
add_test(NAME leave COMMAND sh -c [==[
  echo "\$TMPDIR" >"\$1/leave.tmpdir" && mkdir "\$TMPDIR/left" && touch "\$TMPDIR/left/file"
]==] sh [==[$work]==])
set_tests_properties(hold leave PROPERTIES \${QUORVEX_RUN_FOLDER_PROPERTIES})
PROJECT
"$cmake" -S "$work/project" -B "$work/build" -G "$generator" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the project did not configure"; }
base=$work/build/test-tmp

# What a run that was killed left: the folder of a process that has ended.
sh -c true &
ended=$!
wait "$ended"
mkdir -p "$base/$ended-1/left"

"$ctest" --test-dir "$work/build" -R '^hold$' --output-on-failure >"$work/hold.log" 2>&1 &
hold_pid=$!
hold_started() { [ -s "$work/hold.tmpdir" ] || ! kill -0 "$hold_pid" 2>/dev/null; }
await 60 hold_started && [ -s "$work/hold.tmpdir" ] ||
  { cat "$work/hold.log" >&2; fail "the long run did not start its test"; }
"$ctest" --test-dir "$work/build" -R '^leave$' --output-on-failure >"$work/leave.log" 2>&1 ||
  { cat "$work/leave.log" >&2; fail "the short run failed"; }
touch "$work/go"
status=0
wait "$hold_pid" || status=$?
hold_pid=
[ "$status" -eq 0 ] || { cat "$work/hold.log" >&2; fail "the long run failed beside the short one"; }

hold=$(cat "$work/hold.tmpdir") leave=$(cat "$work/leave.tmpdir")
[ "$hold" != "$leave" ] || fail "both runs had the TMPDIR $hold"
case $hold in "$base"/*) ;; *) fail "the run's TMPDIR $hold is not in $base" ;; esac
if [ -e "$base" ]; then
  fail "left after both runs: $(cd "$base" && find . -mindepth 1 | sort | tr '\n' ' ')"
fi
echo "run folder test: passed"
