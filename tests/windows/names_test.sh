#!/bin/sh
# File names under Wine in the ANSI code pages 932 (Japanese) and 1252
# (Western European).  Every name opens, by trovink.exe, trovink16.exe and
# trovink-utf8.exe alike, whether the code page holds it or not; trovink's
# listing is the Linux program's from its second line on, and its filename=
# line holds the name in the code page: a ? for each UTF-16 unit that the
# code page can't hold (two for an emoji, a surrogate pair), no best fit
# (u for ü, \ for ¥, L for Ł), and a Japanese name in Shift_JIS on a
# Japanese system, byte for byte as the Linux program given those bytes.
# trovink-utf8 lists the same and names a file in UTF-8 in its messages;
# given a MIDI file, it shows trovink.exe's listing of it.
# Usage, from the top of the sources:
#   names_test.sh LINUX_BUILD CODE_PAGE.EXE TROVINK.EXE TROVINK16.EXE TROVINK-UTF8.EXE EMULATOR...
# Exit 77 (skipped) when LINUX_BUILD holds no programs or no locale can be
# made, 1 in CI.
set -u
linux=$1 code_page_exe=$2 exe32=$3 exe16=$4 exe_utf8=$5
shift 5  # the emulator's command line is left
. "$(dirname "$0")/wine.sh"
start "$@"

# The names, and the bytes of each in the code pages 932 and 1252 (printf's
# escapes: 表 is 95 5C in Shift_JIS, a backslash as its second byte).
names='ピアノ曲.mid|\203s\203A\203m\213\310.mid|????.mid
Für Elise.mid|F?r Elise.mid|F\374r Elise.mid
음악.mid|??.mid|??.mid
🎹 piano.mid|?? piano.mid|?? piano.mid
表.mid|\225\\.mid|?.mid
¥100.mid|?100.mid|\245100.mid
Łódź.mid|??d?.mid|?\363d?.mid'
missing='ない ü.mid|\202\310\202\242 ?.mid|?? \374.mid'

dir=$tmp/names
mkdir "$dir"
echo "$names" | while IFS='|' read -r name ja en; do
  cp examples/example.mid "$dir/$name"
  "$linux/trovink" examples/example.mid >"$dir/$name.txt"
done

checked=0 failed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
# run OUT LOCALE PROGRAM ARGUMENTS: in $dir, standard output to $tmp/OUT.out,
# standard error to $tmp/OUT.err, the exit code to $tmp/OUT.code.
run() {
  out=$1 run_locale=$2
  shift 2
  (cd "$dir" && in_locale "$run_locale" "$@") >"$tmp/$out.out" 2>"$tmp/$out.err"
  echo $? >"$tmp/$out.code"
  checked=$((checked + 1))
}
same() { cmp -s "$tmp/linux.$1" "$tmp/windows.$1"; }

pairs=$(code_pages "$code_page_exe") || exit 1
[ -n "$pairs" ] || exit 77
for pair in $pairs; do
  locale=${pair%:*} cp=${pair#*:}
  # The names that exist, then one that doesn't.
  printf '%s\n%s\n' "$names" "$missing" >"$tmp/table"
  while IFS='|' read -r name ja en; do
    if [ "$cp" = 932 ]; then bytes=$ja; else bytes=$en; fi
    for program in trovink trovink16; do
      if [ "$program" = trovink ]; then exe=$exe32; else exe=$exe16; fi
      run linux C "$linux/$program" /d "$name"
      run windows "$locale" "$tmp/emulator" "$exe" /d "$name"
      printf "filename=$bytes\r\n" >"$tmp/expected"
      head -1 "$tmp/windows.out" | cmp -s - "$tmp/expected" ||
        fail "$program.exe, code page $cp, $name: the filename= line is $(head -1 "$tmp/windows.out" | od -An -c | tr -s ' ')"
      tail -n +2 "$tmp/linux.out" >"$tmp/linux.rest"
      tail -n +2 "$tmp/windows.out" >"$tmp/windows.rest"
      same rest && same err && same code ||
        fail "$program.exe, code page $cp, $name: lists otherwise than on Linux (exit code $(cat "$tmp/windows.code"), $(head -c 200 "$tmp/windows.err"))"
      [ "$program" = trovink ] && cp "$tmp/windows.out" "$tmp/listed"
    done
    # trovink-utf8 lists the file in one step as trovink.exe lists it, its
    # name on the filename= line in the code page too.
    if [ -e "$dir/$name" ]; then
      run windows "$locale" "$tmp/emulator" "$exe_utf8" "$name"
      "$linux/trovink-utf8" <"$tmp/listed" >"$tmp/expected"
      cmp -s "$tmp/windows.out" "$tmp/expected" && [ "$(cat "$tmp/windows.code")" = 0 ] ||
        fail "trovink-utf8.exe, code page $cp, $name: its one-step listing is not trovink.exe's (exit code $(cat "$tmp/windows.code"), $(head -c 200 "$tmp/windows.err"))"
    fi
    # trovink-utf8 reads the listing in the file of that name, and names it
    # in UTF-8 when it isn't there: as the Linux program does.
    run linux C "$linux/trovink-utf8" "$name.txt"
    run windows "$locale" "$tmp/emulator" "$exe_utf8" "$name.txt"
    same out && same err && same code ||
      fail "trovink-utf8.exe, code page $cp, $name.txt: otherwise than on Linux (exit code $(cat "$tmp/windows.code"), $(head -c 200 "$tmp/windows.err"))"
  done <"$tmp/table"
done

echo "code pages $(echo $pairs | sed 's/[^ ]*://g'), $(echo "$names" | wc -l) names and one missing, $checked runs, $failed failed"
[ $failed -eq 0 ]
