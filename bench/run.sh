#!/usr/bin/env bash
# The benchmark: trovink against the programs a user would pick instead
# (midicsv, mftext), and against the floor of writing as many bytes as
# trovink's listing holds.
#
#   bash bench/run.sh           files of 8, 32 and 128 MB (1 MB = 1,000,000 bytes)
#   bash bench/run.sh --quick   one file of 1 MB and few runs: proves that the
#                               benchmark works; its times mean little
#   TROVINK_BENCH_BASE=COMMIT   trovink beside COMMIT's (HEAD^ unless given)
#
# It installs what it lacks (Debian packages midicsv, abcmidi, hyperfine and
# time), builds trovink, trovink16 and genmidi in Release in build-bench/ (or
# $TROVINK_BENCH_BUILD), writes the MIDI files there with genmidi, and times
# each program on each file with its output sent to /dev/null: median times
# by hyperfine (kept as JSON beside the files; the median, as a machine shared
# with other work adds the odd slow run), each program pinned to one core by
# taskset where there is one (unpinned, the runs on a shared machine split
# into a fast and a slow half, and the median fell in either), peak resident
# memory by GNU time.
# It checks no target: it prints the figures and how they stand.
set -euo pipefail

quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *)
    echo "usage: bash bench/run.sh [--quick]" >&2
    exit 2
    ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TROVINK_BENCH_BUILD:-$root/build-bench}
data=$build/bench
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 4)) && jobs=4

# --- what the benchmark needs ------------------------------------------------
missing=()
command -v midicsv >/dev/null || missing+=(midicsv)
command -v mftext >/dev/null || missing+=(abcmidi)
command -v hyperfine >/dev/null || missing+=(hyperfine)
/usr/bin/time --version 2>&1 | grep -q GNU || missing+=(time)
if ((${#missing[@]} > 0)); then
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  echo "== installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq midicsv abcmidi hyperfine time >/dev/null
fi

# --- build -------------------------------------------------------------------
echo "== building (Release) in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTROVINK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target trovink trovink16 genmidi >/dev/null
trovink=$build/trovink
trovink16=$build/trovink16
genmidi=$build/tools/genmidi
mkdir -p "$data"

if ((quick)); then
  sizes=(1000000)
  runs_for() { echo 5; }
else
  sizes=(8000000 32000000 128000000)
  runs_for() {
    if (($1 <= 8000000)); then echo 20; elif (($1 <= 32000000)); then echo 10; else echo 5; fi
  }
fi

# The core that every timed program runs on: the last one.
pin=""
if command -v taskset >/dev/null && taskset -c "$(($(nproc) - 1))" true 2>/dev/null; then
  pin="taskset -c $(($(nproc) - 1)) "
fi

cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "== machine: $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; $("$cxx" --version | head -1)${pin:+; timed on core $(($(nproc) - 1))}"

# The programs of one row each, in the order of the table.
names=("trovink" "trovink /t" "trovink16" "midicsv" "mftext" "floor")

rows=()   # "file|program|seconds|MB/s|peer ratio|floor ratio|RSS" lines
summary=()
for size in "${sizes[@]}"; do
  mb=$((size / 1000000))
  file=$data/song-${mb}MB.mid
  echo "== $mb MB: generating $file"
  "$genmidi" "$size" "$file"
  listing_bytes=$("$trovink" "$file" | wc -c)
  # Each command as hyperfine runs it without a shell (-N): quoted words.
  commands=(
    "$pin'$trovink' '$file'"
    "$pin'$trovink' /t '$file'"
    "$pin'$trovink16' '$file'"
    "${pin}midicsv '$file'"
    "${pin}mftext '$file'"
    "${pin}head -c $listing_bytes /dev/zero"
  )
  json=$data/times-${mb}MB.json
  runs=$(runs_for "$size")
  echo "== $mb MB: timing (hyperfine, $runs runs each, listing $listing_bytes bytes)"
  log=$data/hyperfine-${mb}MB.log
  if ! hyperfine -N --warmup 1 --runs "$runs" --output=null --style=basic --export-json "$json" "${commands[@]}" \
    >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  mapfile -t medians < <(grep -o '"median": *[0-9.eE+-]*' "$json" | sed 's/.*: *//')
  if ((${#medians[@]} != ${#commands[@]})); then
    echo "bench: expected ${#commands[@]} results in $json, found ${#medians[@]}" >&2
    exit 1
  fi

  # Peak resident memory: the median of nine runs each (runs of the same
  # file differ by up to a few hundred KiB, with where the kernel places the
  # program, whatever the file's size).
  rss=()
  for cmd in "${commands[@]}"; do
    eval "words=($cmd)"
    for run in 1 2 3 4 5 6 7 8 9; do
      /usr/bin/time -f %M -o "$data/rss-$run.txt" "${words[@]}" >/dev/null
    done
    rss+=("$(tail -qn1 "$data"/rss-[1-9].txt | sort -n | sed -n 5p)")
  done

  for i in "${!names[@]}"; do
    rows+=("$mb MB|${names[$i]}|${medians[$i]}|$size|${medians[0]}|${medians[5]}|${rss[$i]}")
  done
  summary+=("$mb|${medians[0]}|${medians[2]}|${medians[3]}|${medians[4]}|${medians[5]}|${rss[0]}|$listing_bytes|${medians[1]}|${rss[1]}")
done

# --- the table -----------------------------------------------------------------
echo
printf '%s\n' "${rows[@]}" | awk -F'|' '
  BEGIN {
    printf "%-7s %-11s %9s %9s %13s %14s %13s\n", "file", "program", "seconds", "MB/s", "time/trovink", "trovink/floor", "peak RSS KiB"
  }
  {
    seconds = $3; size = $4; base = $5; floor = $6
    peer = ($2 == "trovink" || $2 == "floor") ? "-" : sprintf("%.2f", seconds / base)
    overfloor = ($2 == "floor") ? sprintf("%.2f", base / floor) : "-"
    printf "%-7s %-11s %9.4f %9.1f %13s %14s %13s\n", $1, $2, seconds, size / 1e6 / seconds, peer, overfloor, $7
  }'

echo
echo "time/trovink: the program's time over trovink's (above 1: trovink is faster)."
echo "trovink/floor: trovink's time over that of head -c N /dev/zero, N the size of trovink's listing."
echo "seconds: the median of hyperfine's runs; MB/s: input megabytes (10^6 bytes) per second."

if ((!quick)); then
  echo
  printf '%s\n' "${summary[@]}" | awk -F'|' '
    function verdict(ok) { return ok ? "met" : "missed" }
    {
      mb[NR] = $1; t[NR] = $2; t16[NR] = $3; peer = ($4 < $5) ? $4 : $5; fl[NR] = $6; rss[NR] = $7
      tt[NR] = $9; rsst[NR] = $10
      speedup[NR] = peer / t[NR]; speedupt[NR] = peer / tt[NR]
    }
    END {
      for (i = 1; i <= NR; i++) {
        printf "%4d MB: faster peer %.1fx slower than trovink, %.1fx than trovink /t; trovink %.2fx the floor; /t %+.1f%%; trovink16 %+.1f%%; %.2f ms per input MB; peak RSS %d KiB, /t %d KiB\n",
          mb[i], speedup[i], speedupt[i], t[i] / fl[i], (tt[i] / t[i] - 1) * 100, (t16[i] / t[i] - 1) * 100, t[i] * 1000 / mb[i], rss[i], rsst[i]
      }
      for (i = 1; i <= NR; i++) if (mb[i] == 32) {
        printf "target: both time modes at least 12x faster than the faster peer on 32 MB: /d %.1fx, /t %.1fx, %s\n",
          speedup[i], speedupt[i], verdict(speedup[i] >= 12 && speedupt[i] >= 12)
      }
      wt = 0; for (i = 1; i <= NR; i++) if (tt[i] / t[i] > wt) wt = tt[i] / t[i]
      printf "target: trovink /t within 5%% of trovink /d on every file: worst %+.1f%%, %s\n", (wt - 1) * 100, verdict(wt <= 1.05)
      worst = 0; for (i = 1; i <= NR; i++) if (t[i] / fl[i] > worst) worst = t[i] / fl[i]
      printf "target: within 3x of the floor: worst %.2fx, %s\n", worst, verdict(worst <= 3)
      hi = 0; for (i = 1; i <= NR; i++) { if (rss[i] > hi) hi = rss[i]; if (rsst[i] > hi) hi = rsst[i] }
      spread = (rss[NR] > rss[1] ? rss[NR] - rss[1] : rss[1] - rss[NR]) / rss[1]
      printf "target: peak RSS under 2 MiB in both time modes, and %d MB within 10%% of %d MB: at most %d KiB, %+.1f%%, %s\n",
        mb[NR], mb[1], hi, (rss[NR] / rss[1] - 1) * 100, verdict(hi < 2048 && spread <= 0.1)
      w16 = 0; for (i = 1; i <= NR; i++) if (t16[i] / t[i] > w16) w16 = t16[i] / t[i]
      printf "target: trovink16 within 10%% of trovink: worst %+.1f%%, %s\n", (w16 - 1) * 100, verdict(w16 <= 1.1)
      printf "linear: %.2f to %.2f ms per input MB from %d to %d MB\n", t[1] * 1000 / mb[1], t[NR] * 1000 / mb[NR], mb[1], mb[NR]
    }'
fi
echo
echo "hyperfine's results and logs: $data/times-*.json, $data/hyperfine-*.log"

# --- trovink beside the commit before ----------------------------------------
# trovink, trovink /t and trovink16 on the 32 MB file (1 MB with --quick),
# against the same programs built from the commit before
# ($TROVINK_BENCH_BASE, HEAD^ unless given: for a branch, the commit it
# starts from) out of `git archive`, in one hyperfine run, both pinned.
echo
echo "== trovink beside the commit before"
if ((quick)); then side_mb=1; else side_mb=32; fi
side_file=$data/song-${side_mb}MB.mid
side_base=${TROVINK_BENCH_BASE:-HEAD^}
side_src=$build/base-src
side_build=$build/base
if git -C "$root" rev-parse --verify -q "$side_base^{commit}" >/dev/null; then
  side_name=$(git -C "$root" rev-parse --short "$side_base^{commit}")
  rm -rf "$side_src"
  mkdir -p "$side_src"
  git -C "$root" archive "$side_base" | tar -x -C "$side_src"
  cmake -S "$side_src" -B "$side_build" -DCMAKE_BUILD_TYPE=Release -DTROVINK_TESTS=OFF >/dev/null
  cmake --build "$side_build" -j "$jobs" --target trovink trovink16 >/dev/null
  json=$data/times-base-${side_mb}MB.json
  log=$data/hyperfine-base-${side_mb}MB.log
  if ! hyperfine -N --warmup 2 --runs "$(runs_for "${side_mb}000000")" --output=null --style=basic --export-json "$json" \
    -n "trovink $side_name" "$pin'$side_build/trovink' '$side_file'" -n "trovink" "$pin'$trovink' '$side_file'" \
    -n "trovink /t $side_name" "$pin'$side_build/trovink' /t '$side_file'" -n "trovink /t" "$pin'$trovink' /t '$side_file'" \
    -n "trovink16 $side_name" "$pin'$side_build/trovink16' '$side_file'" -n "trovink16" "$pin'$trovink16' '$side_file'" \
    >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  mapfile -t side < <(grep -o '"median": *[0-9.eE+-]*' "$json" | sed 's/.*: *//')
  for i in 0 2 4; do
    awk -v mb="$side_mb" -v name="$(echo "trovink trovink/t trovink16" | cut -d' ' -f$((i / 2 + 1)) | sed 's|/t| /t|')" \
      -v base="$side_name" -v old="${side[$i]}" -v new="${side[$((i + 1))]}" 'BEGIN {
      printf "%d MB: %-10s %s %.4f s, this tree %.4f s, %+.1f%%\n", mb, name, base, old, new, (new / old - 1) * 100
    }'
  done
else
  echo "no commit $side_base to compare with (set TROVINK_BENCH_BASE)"
fi

# --- trovink-utf8 ------------------------------------------------------------
# The listing read through trovink-utf8: `trovink f | trovink-utf8 > /dev/null`
# against `trovink f > /dev/null` on the 32 MB file (the 1 MB one in quick
# mode), all through the shell, medians of hyperfine; the target is at most
# twice the time.  `trovink f | cat > /dev/null` beside them shows what the
# pipe alone costs, and `trovink-utf8 f` what the same takes in one step;
# `trovink-utf8 --bars --clock f` beside it, whose target is at most 1.6
# times `trovink-utf8 f`, and the same with the file on standard input
# (`cat f | trovink-utf8 --bars --clock -`, held in a temporary file for the
# read that shows); and `trovink-utf8 --summary=json f`, `--summary f` and
# `cat f | trovink-utf8 --summary=json -`, whose target is at most the time
# of `trovink f`, the first also on two cores (taskset -c 0,1, where the
# machine has them): the summary reads the file in one thread.
# Then trovink-utf8's peak resident memory (median of five runs) on the
# listing of each file, which must not grow with it.
echo
echo "== trovink-utf8"
cmake --build "$build" -j "$jobs" --target trovink-utf8 >/dev/null
utf8=$build/trovink-utf8
if ((quick)); then utf8_mb=1 utf8_runs=5; else utf8_mb=32 utf8_runs=20; fi
two=""
if command -v taskset >/dev/null && taskset -c 0,1 true 2>/dev/null; then two="taskset -c 0,1 "; fi
file=$data/song-${utf8_mb}MB.mid
json=$data/times-utf8-${utf8_mb}MB.json
log=$data/hyperfine-utf8-${utf8_mb}MB.log
if ! hyperfine --warmup 1 --runs "$utf8_runs" --style=basic --export-json "$json" \
  -n trovink "'$trovink' '$file' > /dev/null" \
  -n "trovink | trovink-utf8" "'$trovink' '$file' | '$utf8' > /dev/null" \
  -n "trovink | cat" "'$trovink' '$file' | cat > /dev/null" \
  -n "trovink-utf8 f" "'$utf8' '$file' > /dev/null" \
  -n "trovink-utf8 --bars --clock f" "'$utf8' --bars --clock '$file' > /dev/null" \
  -n "trovink-utf8 --summary=json f" "'$utf8' --summary=json '$file' > /dev/null" \
  -n "trovink-utf8 --summary f" "'$utf8' --summary '$file' > /dev/null" \
  -n "cat f | trovink-utf8 --summary=json -" "cat '$file' | '$utf8' --summary=json - > /dev/null" \
  -n "cat f | trovink-utf8 --bars --clock -" "cat '$file' | '$utf8' --bars --clock - > /dev/null" \
  -n "two cores: trovink-utf8 --summary=json f" "$two'$utf8' --summary=json '$file' > /dev/null" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
mapfile -t utf8_medians < <(grep -o '"median": *[0-9.eE+-]*' "$json" | sed 's/.*: *//')
utf8_rss=()
for size in "${sizes[@]}"; do
  mb=$((size / 1000000))
  for run in 1 2 3 4 5; do
    "$trovink" "$data/song-${mb}MB.mid" | /usr/bin/time -f %M -o "$data/rss-utf8-$run.txt" "$utf8" >/dev/null
  done
  utf8_rss+=("$mb MB $(tail -qn1 "$data"/rss-utf8-[1-5].txt | sort -n | sed -n 3p) KiB")
done
awk -v mb="$utf8_mb" -v alone="${utf8_medians[0]}" -v piped="${utf8_medians[1]}" -v cat="${utf8_medians[2]}" \
  -v direct="${utf8_medians[3]}" -v timed="${utf8_medians[4]}" -v summary="${utf8_medians[5]}" \
  -v words="${utf8_medians[6]}" -v piped_summary="${utf8_medians[7]}" -v piped_timed="${utf8_medians[8]}" \
  -v two_summary="${utf8_medians[9]}" -v two="${two:+${two% }}" 'BEGIN {
  ratio = piped / alone
  printf "%d MB: trovink %.4f s; trovink | trovink-utf8 %.4f s, %.2fx; trovink | cat %.4f s, %.2fx; trovink-utf8 f (in one step) %.4f s, %.2fx\n",
    mb, alone, piped, ratio, cat, cat / alone, direct, direct / alone
  if (mb == 32) printf "target: trovink | trovink-utf8 at most 2x trovink alone on 32 MB: %.2fx, %s\n", ratio, ratio <= 2 ? "met" : "missed"
  printf "%d MB: trovink-utf8 --bars --clock f %.4f s, %.2fx trovink-utf8 f (target at most 1.6x: %s)\n",
    mb, timed, timed / direct, timed / direct <= 1.6 ? "met" : "missed"
  printf "%d MB: cat f | trovink-utf8 --bars --clock - %.4f s, %.2fx trovink-utf8 --bars --clock f\n",
    mb, piped_timed, piped_timed / timed
  printf "%d MB: trovink-utf8 --summary=json f %.4f s, %.2fx trovink f; --summary f %.4f s, %.2fx; cat f | trovink-utf8 --summary=json - %.4f s, %.2fx; on two cores (%s) %.4f s, %.2fx\n",
    mb, summary, summary / alone, words, words / alone, piped_summary, piped_summary / alone, two, two_summary, two_summary / alone
  worst = summary
  if (words > worst) worst = words
  if (piped_summary > worst) worst = piped_summary
  if (two_summary > worst) worst = two_summary
  if (mb == 32) printf "target: trovink-utf8 --summary (json, words, standard input, two cores) at most the time of trovink f on 32 MB: worst %.2fx, %s\n",
    worst / alone, worst <= alone ? "met" : "missed"
}'
echo "trovink-utf8 peak RSS on the listing of each file: $(IFS=,; echo "${utf8_rss[*]}" | sed 's/,/, /g')"

# --- trovink-utf8 on one long line -------------------------------------------
# A file whose one track holds a single exclusive message of 10, 20, 40 and
# 80 MiB (1 MiB in quick mode), written by `genmidi --exclusive`: its listing
# is one line of about three times that.  `trovink-utf8 f > /dev/null` and
# `trovink f > /dev/null`, pinned, seconds and peak resident memory by GNU
# time (the median of three runs).  trovink-utf8's time must grow with the
# line's length, not with its square, and its memory must stay within twice
# the line and 4 MiB.
echo
echo "== trovink-utf8 on one long line"
if ((quick)); then long_mib=(1); else long_mib=(10 20 40 80); fi
long_rows=()
for mib in "${long_mib[@]}"; do
  long_file=$data/exclusive-${mib}MiB.mid
  "$genmidi" --exclusive $((mib * 1048576)) "$long_file"
  line_bytes=$("$trovink" "$long_file" | wc -L)
  for prog in trovink-utf8 trovink; do
    for run in 1 2 3; do
      eval "words=($pin'$build/$prog' '$long_file')"
      /usr/bin/time -f "%e %M" -o "$data/long-$run.txt" "${words[@]}" >/dev/null
    done
    long_rows+=("$mib|$prog|$(tail -qn1 "$data"/long-[1-3].txt | sort -n | sed -n 2p)|$line_bytes")
  done
  rm -f "$long_file"
done
printf '%s\n' "${long_rows[@]}" | awk -F'|' '
  BEGIN { printf "%-9s %-13s %9s %12s %13s %14s\n", "message", "program", "seconds", "ms per MiB", "peak RSS KiB", "RSS / line" }
  {
    split($3, f, " "); mib = $1; line = $4
    printf "%-9s %-13s %9.2f %12.1f %13d %14.2f\n", mib " MiB", $2, f[1], f[1] * 1000 / mib, f[2], f[2] * 1024 / line
    if ($2 == "trovink-utf8") { n++; ms[n] = f[1] * 1000 / mib; over[n] = f[2] * 1024 - 2 * line - 4 * 1048576 }
  }
  END {
    worst = -1e18; for (i = 1; i <= n; i++) if (over[i] > worst) worst = over[i]
    printf "linear: trovink-utf8 %.1f to %.1f ms per MiB of the message\n", ms[1], ms[n]
    printf "target: peak RSS at most 2 x the line + 4 MiB: %s\n", worst <= 0 ? "met" : "missed"
  }'

# --- trovink-utf8 beside the one before the text decoder ----------------------
# trovink-utf8 on the listing kept in a file, against trovink-utf8 built from
# the commit before its text decoder (64383eb, or $TROVINK_UTF8_BASE) out of
# `git archive`, both pinned, output to /dev/null: the decoder of the file's
# texts may cost at most 10% on the 32 MB file's listing.
echo
echo "== trovink-utf8 beside its base"
utf8_base=${TROVINK_UTF8_BASE:-64383eb}
base_src=$build/utf8-base-src
base_build=$build/utf8-base
if git -C "$root" rev-parse --verify -q "$utf8_base^{commit}" >/dev/null; then
  rm -rf "$base_src"
  mkdir -p "$base_src"
  git -C "$root" archive "$utf8_base" | tar -x -C "$base_src"
  cmake -S "$base_src" -B "$base_build" -DCMAKE_BUILD_TYPE=Release -DTROVINK_TESTS=OFF >/dev/null
  cmake --build "$base_build" -j "$jobs" --target trovink-utf8 >/dev/null
  listing=$data/song-${utf8_mb}MB.txt
  "$trovink" "$file" >"$listing"
  json=$data/times-utf8-base-${utf8_mb}MB.json
  log=$data/hyperfine-utf8-base-${utf8_mb}MB.log
  if ! hyperfine -N --warmup 2 --runs "$utf8_runs" --output=null --style=basic --export-json "$json" \
    -n "trovink-utf8 $utf8_base" "$pin'$base_build/trovink-utf8' '$listing'" \
    -n "trovink-utf8" "$pin'$utf8' '$listing'" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  mapfile -t base_medians < <(grep -o '"median": *[0-9.eE+-]*' "$json" | sed 's/.*: *//')
  awk -v mb="$utf8_mb" -v base="$utf8_base" -v old="${base_medians[0]}" -v new="${base_medians[1]}" \
    -v bytes="$(wc -c <"$listing")" 'BEGIN {
    ratio = new / old
    printf "%d MB file, listing of %.1f MB: trovink-utf8 %s %.4f s, trovink-utf8 %.4f s, %+.1f%%\n",
      mb, bytes / 1e6, base, old, new, (ratio - 1) * 100
    if (mb == 32) printf "target: trovink-utf8 at most 10%% slower than %s on the 32 MB listing: %+.1f%%, %s\n",
      base, (ratio - 1) * 100, ratio <= 1.1 ? "met" : "missed"
  }'
  rm -f "$listing"
else
  echo "bench: commit $utf8_base not in this repository: trovink-utf8 not timed beside it"
fi

# --- trovink-midi ------------------------------------------------------------
# The file rebuilt from its listing, against csvmidi rebuilding it from
# midicsv's CSV: `trovink-midi song.txt out.mid` and `csvmidi song.csv
# out.mid`, both reading a file on disk and writing one, pinned like the rows
# above, medians of hyperfine, on the 32 MB file (the 1 MB one in quick mode).
# The target is at most a quarter of csvmidi's time (aim: a fifth).  Then
# trovink-midi's peak resident memory (median of five runs) on each file,
# which is at most the file rebuilt and a few MiB.  Both rebuilt files are
# checked against the original first: trovink-midi's must be it byte for
# byte.
echo
echo "== trovink-midi"
cmake --build "$build" -j "$jobs" --target trovink-midi >/dev/null
midi=$build/trovink-midi
if ((quick)); then midi_mb=1 midi_runs=5; else midi_mb=32 midi_runs=10; fi
file=$data/song-${midi_mb}MB.mid
listing=$data/song-${midi_mb}MB.txt
csv=$data/song-${midi_mb}MB.csv
"$trovink" "$file" >"$listing"
midicsv "$file" "$csv"
"$midi" "$listing" "$data/rebuilt.mid"
cmp "$file" "$data/rebuilt.mid" || { echo "bench: trovink-midi did not give back $file" >&2; exit 1; }
csvmidi "$csv" "$data/rebuilt-csv.mid"
if cmp -s "$file" "$data/rebuilt-csv.mid"; then csv_same="the same file"; else csv_same="a different file"; fi
json=$data/times-midi-${midi_mb}MB.json
log=$data/hyperfine-midi-${midi_mb}MB.log
if ! hyperfine -N --warmup 1 --runs "$midi_runs" --style=basic --export-json "$json" \
  -n trovink-midi "$pin'$midi' '$listing' '$data/rebuilt.mid'" \
  -n csvmidi "${pin}csvmidi '$csv' '$data/rebuilt-csv.mid'" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
mapfile -t midi_medians < <(grep -o '"median": *[0-9.eE+-]*' "$json" | sed 's/.*: *//')
midi_rss=()
for size in "${sizes[@]}"; do
  mb=$((size / 1000000))
  "$trovink" "$data/song-${mb}MB.mid" >"$data/rss-midi.txt"
  for run in 1 2 3 4 5; do
    /usr/bin/time -f %M -o "$data/rss-midi-$run.txt" "$midi" "$data/rss-midi.txt" "$data/rebuilt.mid"
  done
  midi_rss+=("$mb MB $(tail -qn1 "$data"/rss-midi-[1-5].txt | sort -n | sed -n 3p) KiB")
done
rm -f "$data/rss-midi.txt"
awk -v mb="$midi_mb" -v listing="$(stat -c %s "$listing")" -v ours="${midi_medians[0]}" -v theirs="${midi_medians[1]}" -v same="$csv_same" 'BEGIN {
  ratio = ours / theirs
  printf "%d MB: trovink-midi %.4f s (listing of %.1f MB, %.1f MB/s); csvmidi %.4f s (%s); %.3f of csvmidi'"'"'s time\n",
    mb, ours, listing / 1e6, listing / 1e6 / ours, theirs, same, ratio
  if (mb == 32) printf "target: trovink-midi at most 1/4 of csvmidi'"'"'s time on 32 MB (aim 1/5): %.3f, %s\n", ratio, ratio <= 0.25 ? "met" : "missed"
}'
echo "trovink-midi peak RSS on the listing of each file: $(IFS=,; echo "${midi_rss[*]}" | sed 's/,/, /g')"

# --- trovink-midi --like -----------------------------------------------------
# The file rebuilt against itself: `trovink-midi --like song.mid song.txt
# out.mid` from its unedited listing, and from the listing with 1,000 lines
# changed across it (the velocity of every so many notes; 30 in quick mode,
# as many for its size), beside the
# rebuild without --like of that same listing, on the 32 MB file (the 1 MB
# one in quick mode): pinned, medians of hyperfine, reading a file and
# writing one, as the rows above.  The unedited listing must give back the
# file, and the edited one the file that the rebuild without --like writes
# (the edits hide no byte); then peak resident memory (median of five runs)
# beside the file's size and the listing's lines, and beside the rebuild
# without --like (which holds the program and its buffers, some 3 MiB, beyond
# the file it writes).  The target is at most 1.5 times the rebuild's time,
# in the original's size, the output's, 8 bytes per listing line and a few
# MiB (8 at most) beyond what the rebuild holds of its own.
echo
echo "== trovink-midi --like"
edited=$data/song-${midi_mb}MB-edited.txt
if ((quick)); then edits=30; else edits=1000; fi
awk -v total="$(grep -c ' v=x' "$listing")" -v edits="$edits" 'BEGIN { step = int(total / edits); if (step < 1) step = 1 }
  / v=x/ && changed < edits && ++seen % step == 0 {
    i = index($0, " v=x"); v = substr($0, i + 4, 2)
    $0 = substr($0, 1, i + 3) (v == "10" ? "11" : "10") substr($0, i + 6); ++changed
  }
  { print }' "$listing" >"$edited"
"$midi" --like "$file" "$listing" "$data/like.mid"
cmp "$file" "$data/like.mid" || { echo "bench: trovink-midi --like did not give back $file" >&2; exit 1; }
"$midi" "$edited" "$data/rebuilt-edited.mid"
"$midi" --like "$file" "$edited" "$data/like-edited.mid"
cmp "$data/rebuilt-edited.mid" "$data/like-edited.mid" ||
  { echo "bench: trovink-midi --like wrote another file than the rebuild of the edited listing" >&2; exit 1; }
json=$data/times-like-${midi_mb}MB.json
log=$data/hyperfine-like-${midi_mb}MB.log
if ! hyperfine -N --warmup 1 --runs "$midi_runs" --style=basic --export-json "$json" \
  -n "trovink-midi" "$pin'$midi' '$edited' '$data/rebuilt.mid'" \
  -n "trovink-midi --like, unedited" "$pin'$midi' --like '$file' '$listing' '$data/like.mid'" \
  -n "trovink-midi --like, $edits edits" "$pin'$midi' --like '$file' '$edited' '$data/like.mid'" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
mapfile -t like_medians < <(grep -o '"median": *[0-9.eE+-]*' "$json" | sed 's/.*: *//')
like_rss=()
rss_like() {  # the median peak RSS of five runs of trovink-midi with these arguments
  for run in 1 2 3 4 5; do
    /usr/bin/time -f %M -o "$data/rss-like-$run.txt" "$midi" "$@" "$data/like.mid"
  done
  like_rss+=("$(tail -qn1 "$data"/rss-like-[1-5].txt | sort -n | sed -n 3p)")
}
rss_like --like "$file" "$listing"
rss_like --like "$file" "$edited"
rss_like "$edited"
awk -v mb="$midi_mb" -v plain="${like_medians[0]}" -v same="${like_medians[1]}" -v edits="${like_medians[2]}" -v n="$edits" \
  -v rss_same="${like_rss[0]}" -v rss_edits="${like_rss[1]}" -v rss_plain="${like_rss[2]}" -v bytes="$(stat -c %s "$file")" \
  -v lines="$(wc -l <"$listing")" 'BEGIN {
  printf "%d MB: trovink-midi %.4f s; --like unedited %.4f s, %.2fx; --like with %d edits %.4f s, %.2fx\n",
    mb, plain, same, same / plain, n, edits, edits / plain
  budget = (2 * bytes + 8 * lines) / 1024
  printf "%d MB: --like peak RSS unedited %d KiB, with edits %d KiB; the file twice and 8 bytes per line (%d lines): %d KiB\n",
    mb, rss_same, rss_edits, lines, budget
  worst = same > edits ? same : edits
  printf "target: --like at most 1.5x the rebuild without it: %.2fx, %s\n", worst / plain, worst / plain <= 1.5 ? "met" : "missed"
  own = rss_plain - bytes / 1024
  printf "%d MB: the rebuild without --like %d KiB, %d KiB beyond the file it writes (the program, its buffers)\n",
    mb, rss_plain, own
  hi = rss_same > rss_edits ? rss_same : rss_edits
  printf "target: --like within that memory, the program'"'"'s own and a few MiB: %+d KiB beyond the file twice and 8 bytes per line, %+d KiB beyond the rebuild'"'"'s own too, %s\n",
    hi - budget, hi - budget - own, hi - budget - own <= 8192 ? "met" : "missed"
}'

# The same from trovink-utf8's listing of the file (its lyrics Shift_JIS,
# shown as UTF-8), unedited and with the same edits: the recipe of
# doc/rebuild.md, which reads it in a stream too, turned back into trovink's
# listing on the way.  Beside the same rebuild without --like, and its peak
# memory beside the same budget.
shown=$data/song-${midi_mb}MB-utf8.txt
shown_edited=$data/song-${midi_mb}MB-utf8-edited.txt
"$utf8" "$file" >"$shown"
awk -v total="$(grep -c ' v=x' "$shown")" -v edits="$edits" 'BEGIN { step = int(total / edits); if (step < 1) step = 1 }
  / v=x/ && changed < edits && ++seen % step == 0 {
    i = index($0, " v=x"); v = substr($0, i + 4, 2)
    $0 = substr($0, 1, i + 3) (v == "10" ? "11" : "10") substr($0, i + 6); ++changed
  }
  { print }' "$shown" >"$shown_edited"
"$midi" --like "$file" "$shown" "$data/like.mid"
cmp "$file" "$data/like.mid" || { echo "bench: trovink-midi --like did not give back $file from trovink-utf8's listing" >&2; exit 1; }
"$midi" --like "$file" "$shown_edited" "$data/like-edited.mid"
cmp "$data/rebuilt-edited.mid" "$data/like-edited.mid" ||
  { echo "bench: trovink-midi --like wrote another file from trovink-utf8's edited listing" >&2; exit 1; }
json=$data/times-like-utf8-${midi_mb}MB.json
log=$data/hyperfine-like-utf8-${midi_mb}MB.log
if ! hyperfine -N --warmup 1 --runs "$midi_runs" --style=basic --export-json "$json" \
  -n "trovink-midi" "$pin'$midi' '$edited' '$data/rebuilt.mid'" \
  -n "trovink-midi --like, trovink-utf8's listing unedited" "$pin'$midi' --like '$file' '$shown' '$data/like.mid'" \
  -n "trovink-midi --like, trovink-utf8's listing, $edits edits" "$pin'$midi' --like '$file' '$shown_edited' '$data/like.mid'" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
mapfile -t like_medians < <(grep -o '"median": *[0-9.eE+-]*' "$json" | sed 's/.*: *//')
like_rss=()
rss_like --like "$file" "$shown"
rss_like --like "$file" "$shown_edited"
awk -v mb="$midi_mb" -v plain="${like_medians[0]}" -v same="${like_medians[1]}" -v edits="${like_medians[2]}" -v n="$edits" \
  -v rss_same="${like_rss[0]}" -v rss_edits="${like_rss[1]}" -v bytes="$(stat -c %s "$file")" \
  -v lines="$(wc -l <"$shown")" 'BEGIN {
  printf "%d MB: trovink-midi %.4f s; --like trovink-utf8'"'"'s listing unedited %.4f s, %.2fx; with %d edits %.4f s, %.2fx\n",
    mb, plain, same, same / plain, n, edits, edits / plain
  budget = (2 * bytes + 8 * lines) / 1024
  printf "%d MB: --like trovink-utf8'"'"'s listing peak RSS unedited %d KiB, with edits %d KiB; the file twice and 8 bytes per line: %d KiB\n",
    mb, rss_same, rss_edits, budget
  worst = same > edits ? same : edits
  printf "target: --like on trovink-utf8'"'"'s listing at most 1.5x the rebuild without it: %.2fx, %s\n", worst / plain, worst / plain <= 1.5 ? "met" : "missed"
}'
rm -f "$edited" "$shown" "$shown_edited" "$data/like.mid" "$data/like-edited.mid" "$data/rebuilt-edited.mid"
