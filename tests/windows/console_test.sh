#!/bin/sh
# trovink-utf8.exe on a console under Wine (script(1) gives it a terminal,
# which Wine makes its console): the characters that reach the terminal are
# those of the Linux program, Japanese texts and the message that names a
# missing file included, in the code pages 932 and 1252 (the console's own
# code pages are 932 and 437: UTF-8 written there as bytes would be read in
# them); and with standard output redirected to a file, it holds the bytes
# of UTF-8, those of the Linux program.
# Usage, from the top of the sources:
#   console_test.sh LINUX_BUILD CODE_PAGE.EXE TROVINK-UTF8.EXE EMULATOR...
# Exit 77 (skipped) when LINUX_BUILD holds no programs, script(1) is missing
# or no locale can be made, 1 in CI.
set -u
linux=$1 code_page_exe=$2 exe_utf8=$3
shift 3  # the emulator's command line is left
. "$(dirname "$0")/wine.sh"
start "$@"
if ! command -v script >/dev/null 2>&1; then
  echo "no script(1) (Debian: bsdutils) to give the program a terminal"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi

# Two listings: the example's, and one of some 800 KiB, its texts in
# Japanese, that trovink-utf8 writes in several pieces.
"$linux/trovink" examples/example.mid >"$tmp/small.txt"
for i in $(seq 400); do cat "$tmp/small.txt"; done >"$tmp/large.txt"
missing=$(printf '\354\235\214\354\225\205.txt')  # 음악.txt

status=0
fail() { echo "FAIL: $*"; status=1; }
# The characters on a terminal: a move of the cursor to the right over cells
# left blank as spaces, no other escape sequences, no CRs, no spaces at line
# ends.
characters() { perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[ -\/]*[@-~]//g; s/\e\][^\a\e]*(\a|\e\\)//g; s/\r//g; s/ +$//'; }
# on_console LOCALE COMMAND...: COMMAND's terminal, through script(1).
on_console() {
  console_locale=$1
  shift
  line=
  for word in "$@"; do line="$line '$word'"; done
  (cd "$tmp" && in_locale "$console_locale" script -qec "$line" /dev/null </dev/null)
}

pairs=$(code_pages "$code_page_exe") || exit 1
[ -n "$pairs" ] || exit 77
for pair in $pairs; do
  locale=${pair%:*} cp=${pair#*:}
  for listing in small large; do
    (cd "$tmp" && "$linux/trovink-utf8" $listing.txt) | characters >"$tmp/linux.out"
    on_console "$locale" "$tmp/emulator" "$exe_utf8" $listing.txt | characters >"$tmp/console.out"
    cmp -s "$tmp/linux.out" "$tmp/console.out" ||
      fail "code page $cp: the console shows $listing.txt otherwise than the Linux program: $(cmp "$tmp/linux.out" "$tmp/console.out" 2>&1 | head -1)"
  done
  (cd "$tmp" && "$linux/trovink-utf8" "$missing" 2>&1) | characters >"$tmp/linux.out"
  on_console "$locale" "$tmp/emulator" "$exe_utf8" "$missing" | characters >"$tmp/console.out"
  cmp -s "$tmp/linux.out" "$tmp/console.out" ||
    fail "code page $cp: the console shows the message for a missing $missing as $(od -An -c "$tmp/console.out" | head -3)"
  # Redirected from within the console: bytes.
  on_console "$locale" sh -c '"$1" "$2" large.txt >redirected.txt' sh "$tmp/emulator" "$exe_utf8" >/dev/null
  (cd "$tmp" && "$linux/trovink-utf8" large.txt) >"$tmp/linux.out"
  cmp -s "$tmp/linux.out" "$tmp/redirected.txt" ||
    fail "code page $cp: redirected to a file from a console, otherwise than the Linux program's bytes"
done
echo "code pages $(echo $pairs | sed 's/[^ ]*://g'): small.txt, large.txt ($(wc -c <"$tmp/large.txt") bytes) and a missing file on the console, large.txt redirected"
exit $status
