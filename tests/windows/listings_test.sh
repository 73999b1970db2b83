#!/bin/sh
# The Windows programs under Wine list every file as the Linux programs do:
# every file under tests/fixtures, examples and fuzz/seeds and a large file
# from genmidi, by trovink and trovink16, with /d, with /t and with no
# switch, and the command lines that fail (no file, a file that isn't there,
# an unknown switch, one argument too many), and a file named in Japanese.  Standard output, standard error
# and the exit code must be the same, byte for byte.
# Usage, from the top of the sources:
#   listings_test.sh LINUX_BUILD TROVINK.EXE TROVINK16.EXE EMULATOR...
# Exit 77 (skipped) when LINUX_BUILD holds no programs, 1 in CI.
set -u
linux=$1 exe32=$2 exe16=$3
shift 3  # the emulator's command line is left
. "$(dirname "$0")/wine.sh"
start "$@"
files=$(find tests/fixtures examples fuzz/seeds -type f | LC_ALL=C sort)
if [ -x "$linux/tools/genmidi" ]; then
  "$linux/tools/genmidi" 3000000 "$tmp/large.mid" >/dev/null && files="$files $tmp/large.mid"
fi

compared=0 differ=0
# compare PROGRAM ARGUMENTS: the Linux program and the .exe on the same
# command line, in the same folder.
compare() {
  program=$1
  shift
  if [ "$program" = trovink ]; then exe=$exe32; else exe=$exe16; fi
  "$linux/$program" $* >"$tmp/linux.out" 2>"$tmp/linux.err"
  echo $? >"$tmp/linux.code"
  "$tmp/emulator" "$exe" $* >"$tmp/windows.out" 2>"$tmp/windows.err"
  echo $? >"$tmp/windows.code"
  compared=$((compared + 1))
  for part in out err code; do
    if ! cmp -s "$tmp/linux.$part" "$tmp/windows.$part"; then
      case $part in out) what="standard output" ;; err) what="standard error" ;; *) what="exit code" ;; esac
      echo "DIFFERS: $program $* ($what: $(wc -c <"$tmp/linux.$part") bytes on Linux, $(wc -c <"$tmp/windows.$part") on Windows)"
      cmp "$tmp/linux.$part" "$tmp/windows.$part" | head -1
      echo "  on Windows: exit code $(cat "$tmp/windows.code"), standard error: $(head -c 200 "$tmp/windows.err")"
      differ=$((differ + 1))
      return
    fi
  done
}

for program in trovink trovink16; do
  for file in $files; do
    for mode in /d /t ""; do
      compare $program $mode "$file"
    done
  done
  compare $program
  compare $program /x examples/example.mid
  compare $program /d "$tmp/not-there.mid"
  compare $program /d examples/example.mid examples/example.mid
done
echo "$(echo $files | wc -w) files, $compared command lines compared, $differ differ"
[ $differ -eq 0 ] && [ $compared -gt 0 ]
