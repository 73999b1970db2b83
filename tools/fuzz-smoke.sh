#!/usr/bin/env bash
# Fuzz smoke: builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs
# the listing fuzzer from a copy of the seed corpus: fuzz/seeds, the test
# fixtures and the example files; then trovink-midi's two harnesses, each
# for SECONDS: rebuild_fuzzer (arbitrary bytes as a listing, seeded with the
# listings of those files and of files from tools/genmidi, in both time
# modes) and round_trip_fuzzer (bytes as a MIDI file whose listing must come
# back the same, seeded with the MIDI files).
#
#   tools/fuzz-smoke.sh [SECONDS_PER_PROGRAM]     (default 60)
#
# Every input the fuzzer tries is listed by both programs, trovink and
# trovink16, in delta and in total time, so one run of 2 x SECONDS fuzzes each
# program for the whole run.  Exits non-zero on any finding (crash, sanitizer
# report, leak, timeout, out-of-memory, a bad exit code, an output beyond the
# bound, or a listing that changes when the input arrives a few bytes at a
# time), after printing the report and the input that caused it in
# hexadecimal; the inputs are also kept in build-fuzz/findings/.
set -euo pipefail

seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [seconds per program]" >&2; exit 2 ;;
esac
total=$((seconds * 2))

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/artifacts"

cmake --preset fuzz > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build --preset fuzz

# The seed corpus: flatten the paths so that files of the same name in two
# directories both get in.
seed_files() {
  find fuzz/seeds tests/fixtures -type f -print0 2> /dev/null || true
  find examples -maxdepth 1 -type f -name '*.mid' -print0 2> /dev/null || true
}
while IFS= read -r -d '' f; do
  cp "$f" "$work/corpus/$(printf '%s' "$f" | tr '/' '_')"
done < <(seed_files)
echo "fuzz-smoke: $(ls "$work/corpus" | wc -l) seed files, ${total} s in all (both programs on every input)"

# The listings for trovink-midi's harness: every seed's, in both time modes,
# and those of two generated files (the benchmark's kind, small).
mkdir "$work/listings" "$work/midi"
cp "$work"/corpus/* "$work/midi/"
cmake --build build-fuzz --target trovink genmidi > "$work/tools.log" 2>&1 || { cat "$work/tools.log"; exit 1; }
build-fuzz/tools/genmidi 4000 "$work/midi/genmidi-4000.mid"
build-fuzz/tools/genmidi 6000 "$work/midi/genmidi-6000.mid"
for f in "$work"/midi/*; do
  build-fuzz/trovink "$f" > "$work/listings/$(basename "$f").txt" || true
  build-fuzz/trovink /t "$f" > "$work/listings/$(basename "$f").t.txt" || true
done

status=0
# run NAME SECONDS CORPUS [options]: one harness; its log in $work/NAME.log.
run() {
  local name=$1 seconds=$2 corpus=$3
  shift 3
  local s=0
  echo "fuzz-smoke: $name, $seconds s, $(ls "$corpus" | wc -l) seed files"
  "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$@" "$corpus" > "$work/$name.log" 2>&1 || s=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' "$work/$name.log" || true
  if [ "$s" -ne 0 ]; then
    echo "fuzz-smoke: $name FAILED (libFuzzer exit status $s)"
    awk '/ERROR:|runtime error:|_fuzzer:|Assertion|^==[0-9]+==/ { p = 1 } p' "$work/$name.log" | head -n 200
    status=1
  fi
}
run listing_fuzzer "$total" "$work/corpus" -max_len=8192 -dict=fuzz/midi.dict
run rebuild_fuzzer "$seconds" "$work/listings" -max_len=65536
run round_trip_fuzzer "$seconds" "$work/midi" -max_len=8192 -dict=fuzz/midi.dict

findings=$(find "$work/artifacts" -type f | sort)
if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
  echo "fuzz-smoke: FAILED"
  mkdir -p build-fuzz/findings
  for f in $findings; do
    cp "$f" build-fuzz/findings/
    echo "---- $(basename "$f") ($(stat -c %s "$f") bytes), kept as build-fuzz/findings/$(basename "$f"):"
    xxd "$f" | head -n 64
  done
  echo "Reproduce with: build-fuzz/fuzz/<harness> build-fuzz/findings/<file>"
  exit 1
fi
echo "fuzz-smoke: no findings"
