#!/usr/bin/env bash
# Fuzz smoke: builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs
# the listing fuzzer from a copy of the seed corpus: fuzz/seeds, the test
# fixtures and the example files; then trovink-midi's two harnesses:
# rebuild_fuzzer (arbitrary bytes as a listing, seeded with the listings of
# those files and of files from tools/genmidi, in both time modes) and
# round_trip_fuzzer (bytes as a MIDI file whose listing must come back the
# same, seeded with the MIDI files), and like_fuzzer (a file rebuilt with
# --like against itself from its listings, unedited and with a byte
# changed); last pump_fuzzer (the line pump of trovink-utf8 and the page
# against the decoder of a whole listing, over the listings and the files).
#
#   tools/fuzz-smoke.sh [--seed N] [--runs N] [--max-time SECONDS]
#   tools/fuzz-smoke.sh --long SECONDS [--only NAME,...]
#
# The smoke is a landing gate, so it is the same on every run: one seed
# (FUZZ_SEED or --seed, 1 unless given, printed), the committed corpus, and
# a number of inputs per harness (--runs; the listing fuzzer gets twice as
# many), so that the same tree always tries the same inputs.  --max-time
# only stops a harness that runs far slower than expected (10 minutes by
# default), which then counts as a failure, since it no longer tried the
# same inputs.  --long SECONDS is for hunting: a seed of its own (printed, to
# reproduce with --seed), SECONDS per harness, no bound on the inputs; what
# it finds belongs in tests/rebuild/fixtures (the round trip) or
# tests/fixtures/fuzz (the listing) once the fault is fixed.  --only runs
# the harnesses named (say --only like_fuzzer,round_trip_fuzzer), to hunt
# where a change was made.
#
# Every input the fuzzer tries is listed by both programs, trovink and
# trovink16, in delta and in total time.  Exits non-zero on any finding
# (crash, sanitizer report, leak, timeout, out-of-memory, a bad exit code,
# an output beyond the bound, or a listing that changes when the input
# arrives a few bytes at a time), after printing the report and the input
# that caused it in hexadecimal; the inputs are also kept in
# build-fuzz/findings/.
set -euo pipefail

usage() { echo "usage: $0 [--seed N] [--runs N] [--max-time SECONDS] | --long SECONDS [--only NAME,...]" >&2; exit 2; }
number() { case $1 in '' | *[!0-9]*) usage ;; esac; }
seed=${FUZZ_SEED:-1}
runs=30000
max_time=600
long=0
only=
while [ $# -gt 0 ]; do
  case $1 in
    --seed) number "${2-}"; seed=$2; shift 2 ;;
    --runs) number "${2-}"; runs=$2; shift 2 ;;
    --max-time) number "${2-}"; max_time=$2; shift 2 ;;
    --long) number "${2-}"; long=$2; shift 2 ;;
    --only) [ -n "${2-}" ] || usage; only=,$2,; shift 2 ;;
    *) usage ;;
  esac
done
number "$seed"
[ -z "$only" ] || [ "$long" -gt 0 ] || usage  # (the gate runs them all)
if [ "$long" -gt 0 ]; then
  [ -n "${FUZZ_SEED:-}" ] || seed=$(( $(od -An -N4 -tu4 /dev/urandom) % 2147483647 + 1 ))
  max_time=$long
fi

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
  find fuzz/seeds tests/fixtures tests/rebuild/fixtures -type f -print0 2> /dev/null || true
  find examples -maxdepth 1 -type f -name '*.mid' -print0 2> /dev/null || true
}
while IFS= read -r -d '' f; do
  cp "$f" "$work/corpus/$(printf '%s' "$f" | tr '/' '_')"
done < <(seed_files)
if [ "$long" -gt 0 ]; then
  echo "fuzz-smoke: $(ls "$work/corpus" | wc -l) seed files, seed $seed, $long s per harness (reproduce: FUZZ_SEED=$seed $0 --long $long)"
else
  echo "fuzz-smoke: $(ls "$work/corpus" | wc -l) seed files, seed $seed, $runs inputs per harness (reproduce: $0 --seed $seed --runs $runs)"
fi

# The listings for trovink-midi's harness: every seed's, in both time modes,
# and those of two generated files (the benchmark's kind, small).
mkdir "$work/listings" "$work/midi"
cp "$work"/corpus/* "$work/midi/"
cmake --build build-fuzz --target trovink genmidi > "$work/tools.log" 2>&1 || { cat "$work/tools.log"; exit 1; }
build-fuzz/tools/genmidi 4000 "$work/midi/genmidi-4000.mid"
build-fuzz/tools/genmidi 6000 "$work/midi/genmidi-6000.mid"
# Listed from their folder, so that the file names in the listings are the
# same on every run.
for f in "$work"/midi/*; do
  b=$(basename "$f")
  (cd "$work/midi" && "$root/build-fuzz/trovink" "$b" > "$work/listings/$b.txt" 2> /dev/null) || true
  (cd "$work/midi" && "$root/build-fuzz/trovink" /t "$b" > "$work/listings/$b.t.txt" 2> /dev/null) || true
done
cp fuzz/midi.dict "$work/midi.dict"

# The same run on every machine: the addresses (which the comparisons that
# libFuzzer learns from can hold) fixed by turning off their randomisation,
# and everything on the harness's stack the same, its name, arguments and
# environment; a harness runs from the work folder under a name of its own.
fixed=(setarch "$(uname -m)" -R)
if ! "${fixed[@]}" true 2> /dev/null; then
  echo "fuzz-smoke: setarch -R is not allowed here: the addresses vary, so two runs may try other inputs"
  fixed=()
fi

status=0
# run NAME RUNS CORPUS [options]: one harness; its log in $work/NAME.log.
run() {
  local name=$1 count=$2 corpus=$3
  shift 3
  case $only in "" | *",$name,"*) ;; *) return 0 ;; esac
  local s=0 bound=()
  [ "$long" -gt 0 ] || bound=(-runs="$count")
  echo "fuzz-smoke: $name, $(ls "$work/$corpus" | wc -l) seed files"
  local started=$SECONDS
  ln -sf "$root/build-fuzz/fuzz/$name" "$work/$name"
  (cd "$work" && env -i PATH=/usr/bin:/bin "${fixed[@]}" "./$name" -seed="$seed" "${bound[@]}" \
    -max_total_time="$max_time" -timeout=5 -rss_limit_mb=2048 -reload=0 -print_final_stats=1 \
    -artifact_prefix=artifacts/ "$@" "$corpus") > "$work/$name.log" 2>&1 || s=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' "$work/$name.log" || true
  echo "fuzz-smoke: $name took $((SECONDS - started)) s"
  if [ "$s" -ne 0 ]; then
    echo "fuzz-smoke: $name FAILED (libFuzzer exit status $s)"
    awk '/ERROR:|runtime error:|_fuzzer:|Assertion|^==[0-9]+==/ { p = 1 } p' "$work/$name.log" | head -n 200
    status=1
  elif [ "$long" -eq 0 ]; then
    # The gate tried every one of its inputs, or it was not the same run.
    local done_runs
    done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -n 1)
    if [ -z "$done_runs" ] || [ "$done_runs" -lt "$count" ]; then
      echo "fuzz-smoke: $name stopped at --max-time ($max_time s) after ${done_runs:-no} of $count inputs"
      status=1
    fi
  fi
}
run listing_fuzzer $((runs * 2)) corpus -max_len=8192 -dict=midi.dict
# rebuild_fuzzer reads each input eleven ways (as it is, trickling, and as
# a converted listing with each choice of texts): a fifth of the inputs.
run rebuild_fuzzer $((runs / 5)) listings -max_len=65536
run round_trip_fuzzer "$runs" midi -max_len=8192 -dict=midi.dict
# like_fuzzer rebuilds each input's listings some twenty times, each way
# (in a stream and whole), about 7 inputs a second: a twentieth of them.
run like_fuzzer $((runs / 20)) midi -max_len=8192 -dict=midi.dict
mkdir "$work/pump"
cp "$work"/listings/* "$work"/corpus/* "$work/pump/"
run pump_fuzzer $((runs / 3)) pump -max_len=16384 -dict=midi.dict

findings=$(find "$work/artifacts" -type f | sort)
if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
  echo "fuzz-smoke: FAILED"
  mkdir -p build-fuzz/findings
  for f in $findings; do
    cp "$f" build-fuzz/findings/
    echo "---- $(basename "$f") ($(stat -c %s "$f") bytes), kept as build-fuzz/findings/$(basename "$f"):"
    xxd "$f" | head -n 64
  done
  echo "Reproduce with: build-fuzz/fuzz/<harness> build-fuzz/findings/<file> (the run: seed $seed)"
  exit 1
fi
echo "fuzz-smoke: no findings"
