#!/bin/sh
# A long run of one fuzz target outside CI: RUNS executions (default 10 million) at the lowest
# priority, its payload scratch folder on a memory file system when there is one, new inputs in a
# working corpus in the build tree; then the committed corpus (fuzz/.../corpus) is merged with
# what the run found and minimised (libFuzzer -merge=1), ready to commit.
# Usage: fuzz/long_run.sh TARGET [RUNS]    (TARGET: payload_compressed_fuzz, payload_archive_fuzz,
#        ulog_fuzz; the fuzz build first: bash scripts/build.sh --fuzz)
# OV_FUZZ_BUILD names another build folder, such as that of the UBSan-only preset, for the
# compressed target (ASan maps and unmaps libbz2's megabyte buffers four times an input):
#   cmake --preset fuzz-long && cmake --build build/fuzz-long --target payload_compressed_fuzz
#   OV_FUZZ_BUILD=build/fuzz-long fuzz/long_run.sh payload_compressed_fuzz
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
target=$1 runs=${2:-10000000}
case $target in
  payload_compressed_fuzz) dir=payload; seeds=$src/fuzz/payload/seeds/compressed; corpus=$src/fuzz/payload/corpus/compressed
    options="-max_len=8192 -timeout=60" ;;
  payload_archive_fuzz) dir=payload; seeds=$src/fuzz/payload/seeds/archive; corpus=$src/fuzz/payload/corpus/archive
    options="-max_len=8192 -timeout=60" ;;
  ulog_fuzz) dir=ulog; seeds=$src/fuzz/ulog/seeds; corpus=$src/fuzz/ulog/corpus
    options="-max_len=4096 -dict=$src/fuzz/ulog/ulog.dict" ;;
  *) echo "usage: fuzz/long_run.sh TARGET [RUNS]" >&2; exit 2 ;;
esac
build=$(cd "${OV_FUZZ_BUILD:-$src/build/fuzz}" && pwd)
fuzzer=$build/fuzz/$dir/$target
work=$build/long/$target
mkdir -p "$work/corpus" "$corpus"
if [ -d /dev/shm ] && [ -z "${OV_FUZZ_SCRATCH_DIR:-}" ]; then
  OV_FUZZ_SCRATCH_DIR=/dev/shm/ov-fuzz-$(id -u); export OV_FUZZ_SCRATCH_DIR
fi
# shellcheck disable=SC2086
nice -n 19 "$fuzzer" -runs="$runs" -print_final_stats=1 -artifact_prefix="$work/" $options "$work/corpus" "$corpus" "$seeds" 2>&1 |
  tee "$work/run.log" | grep -E '^#[0-9]+ +(pulse|DONE)|^stat::|ERROR|SUMMARY'
rm -rf "$work/merged" && mkdir "$work/merged"
# shellcheck disable=SC2086
nice -n 19 "$fuzzer" -merge=1 $options "$work/merged" "$corpus" "$work/corpus" > "$work/merge.log" 2>&1
rm -rf "$corpus" && mv "$work/merged" "$corpus"
echo "$target: committed corpus $(ls "$corpus" | wc -l) files, $(du -sh "$corpus" | cut -f1)"
