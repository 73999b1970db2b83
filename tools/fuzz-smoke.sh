#!/usr/bin/env bash
# Fuzz smoke: builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs
# the listing fuzzer from a copy of the seed corpus: fuzz/seeds, the test
# fixtures and the example files.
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

status=0
build-fuzz/fuzz/listing_fuzzer \
  -max_total_time="$total" -timeout=5 -rss_limit_mb=2048 -max_len=8192 \
  -dict=fuzz/midi.dict -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" \
  "$work/corpus" > "$work/log" 2>&1 || status=$?

grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' "$work/log" || true

findings=$(find "$work/artifacts" -type f | sort)
if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
  echo "fuzz-smoke: FAILED (libFuzzer exit status $status)"
  # The report, from its first line on (the progress lines before it are noise).
  awk '/ERROR:|runtime error:|listing_fuzzer:|Assertion|^==[0-9]+==/ { p = 1 } p' "$work/log" | head -n 200
  mkdir -p build-fuzz/findings
  for f in $findings; do
    cp "$f" build-fuzz/findings/
    echo "---- $(basename "$f") ($(stat -c %s "$f") bytes), kept as build-fuzz/findings/$(basename "$f"):"
    xxd "$f"
  done
  echo "Reproduce with: build-fuzz/fuzz/listing_fuzzer build-fuzz/findings/<file>"
  exit 1
fi
echo "fuzz-smoke: no findings"
