#!/usr/bin/env bash
# Builds everything and runs every test: the native tests, the same tests under ASan/UBSan
# with short fuzz runs (clang build), and the Windows tests under Wine on an Xvfb display.
# Usage: scripts/test.sh [--build-root DIR]   (OV_FUZZ_SECONDS sets each fuzz run's length)
set -euo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROOT="$SRC/build"
[ "${1:-}" = "--build-root" ] && ROOT=$2
mkdir -p "$ROOT"; ROOT=$(cd "$ROOT" && pwd)
JOBS=${OV_JOBS:-$(nproc)}

bash "$SRC/scripts/build.sh" --fuzz --build-root "$ROOT"

status=0
# run_tests BUILD-DIR GTEST-RESULTS-FOLDER: one build's ctest run. Its results are made
# afresh for the summary: ctest's JUnit file and the GoogleTest XML folder (ov_add_test points
# its programs there; GTEST_OUTPUT here does the same for those registered otherwise).
# ctest runs as a job of this script, so that an interruption (Ctrl-C) ends it here: ctest
# itself keeps starting tests after SIGINT, against a Wine session already stopped.
run_tests() {
  rm -rf "$1/test-results" "$1/ctest-results.xml"
  GTEST_OUTPUT="xml:$2" ctest --test-dir "$1" --output-on-failure -j "$JOBS" \
    --output-junit "$1/ctest-results.xml" &
  ctest_pid=$!
  wait "$ctest_pid" || status=1
  ctest_pid=""
}
ctest_pid=""
trap 'echo "test.sh: interrupted" >&2; [ -z "$ctest_pid" ] || kill "$ctest_pid" 2>/dev/null; exit 130' INT TERM
echo "== native tests"
run_tests "$ROOT/native" "$ROOT/native/test-results/"
echo "== sanitizer tests and fuzz runs"
run_tests "$ROOT/fuzz" "$ROOT/fuzz/test-results/"
echo "== Windows tests under Wine"
eval "$(bash "$SRC/scripts/wine-session.sh" start "$ROOT/win")"
trap 'bash "$SRC/scripts/wine-session.sh" stop "$ROOT/win"' EXIT
# Wine's GoogleTest takes a path without a drive as relative to the working folder.
run_tests "$ROOT/win" "Z:$ROOT/win/test-results/"

# Counts, skips with their reasons and failures of every build (the status stays ctest's).
python3 "$SRC/scripts/test-summary.py" "$ROOT/native" native || true
python3 "$SRC/scripts/test-summary.py" "$ROOT/fuzz" "sanitizers and fuzz" || true
python3 "$SRC/scripts/test-summary.py" "$ROOT/win" "Windows under Wine" || true
exit $status
