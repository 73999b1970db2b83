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
. "$(dirname "$0")/linux_programs.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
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

# The emulator's command line as a script of its own.
{ printf 'exec'; for word in "$@"; do printf " '%s'" "$word"; done; printf ' "$@"\n'; } >"$tmp/emulator"
chmod +x "$tmp/emulator"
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
# A Japanese file name.  On a Japanese Windows (here Wine in the ja_JP
# locale: ANSI code page 932) the program takes the name of a file named in
# Japanese in Shift_JIS, as it takes any name, and so does its filename=
# line: the Linux program, given a name of the same bytes, writes the same
# listing.  The name is hyo.mid in kanji: U+8868, Shift_JIS 95 5C (a
# backslash as its second byte).
if command -v localedef >/dev/null 2>&1 && [ -f /usr/share/i18n/locales/ja_JP ] && mkdir "$tmp/locale" &&
  localedef -i ja_JP -f UTF-8 "$tmp/locale/ja_JP.UTF-8" >/dev/null 2>&1; then
  mkdir "$tmp/ja"
  utf8_name=$(printf '\350\241\250.mid') sjis_name=$(printf '\225\134.mid')
  cp examples/example.mid "$tmp/ja/$utf8_name"
  cp examples/example.mid "$tmp/ja/$sjis_name"
  for program in trovink trovink16; do
    if [ "$program" = trovink ]; then exe=$exe32; else exe=$exe16; fi
    (cd "$tmp/ja" && "$linux/$program" /d "$sjis_name") >"$tmp/linux.out" 2>&1
    (cd "$tmp/ja" && LOCPATH="$tmp/locale" LC_ALL=ja_JP.UTF-8 "$tmp/emulator" "$exe" /d "$utf8_name") >"$tmp/windows.out" 2>&1
    compared=$((compared + 1))
    if ! cmp -s "$tmp/linux.out" "$tmp/windows.out"; then
      echo "DIFFERS: $program /d with a Japanese file name; the first lines on Windows:"
      head -2 "$tmp/windows.out" | od -c | head -4
      differ=$((differ + 1))
    fi
  done
else
  echo "no ja_JP locale to make (localedef, Debian's locales): the Japanese file name is not tested"
  [ "${CI:-}" = true ] && exit 1
fi

echo "$(echo $files | wc -w) files, $compared command lines compared, $differ differ"
[ $differ -eq 0 ] && [ $compared -gt 0 ]
