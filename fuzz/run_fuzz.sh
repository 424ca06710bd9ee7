#!/bin/bash
# Runs one libFuzzer target for a fixed time: OV_FUZZ_SECONDS (default 30).
# New inputs go to a working corpus in the build tree; the committed seeds and corpus are only read.
# Usage: run_fuzz.sh FUZZER WORK_CORPUS [READ_ONLY_FOLDER | libFuzzer option]...
set -eu
fuzzer=$1 work=$2
shift 2
options=() folders=()
for arg in "$@"; do
  case $arg in
    -*) options+=("$arg") ;;
    *) if [ -d "$arg" ]; then folders+=("$arg"); fi ;; # a corpus not committed yet is left out
  esac
done
mkdir -p "$work"
exec "$fuzzer" -max_total_time="${OV_FUZZ_SECONDS:-30}" -print_final_stats=1 "${options[@]}" "$work" "${folders[@]}"
