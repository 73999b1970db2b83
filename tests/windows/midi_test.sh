#!/bin/sh
# trovink-midi.exe under Wine does what the Linux trovink-midi does: the
# same file from the example's listing, from standard input to standard
# output too, and the same messages with the same exit code for a listing
# it refuses and one it takes with notes; its messages go to a standard
# error in text mode, so each line ends in CR LF there.
# Usage, from the top of the sources:
#   midi_test.sh LINUX_BUILD TROVINK-MIDI.EXE EMULATOR...
# Exit 77 (skipped) when LINUX_BUILD holds no programs, 1 in CI.
set -u
linux=$1 exe=$2
shift 2
. "$(dirname "$0")/wine.sh"
start "$@"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

"$linux/trovink" examples/example.mid >"$tmp/ex.txt"
# A note (a key out of range) and an error (a field that is no number).
sed 's/k=x3c/k=x8c/' "$tmp/ex.txt" >"$tmp/note.txt"
sed 's/k=x3c/k=xzz/' "$tmp/ex.txt" >"$tmp/error.txt"
for listing in ex note error; do
  (cd "$tmp" && "$linux/trovink-midi" "$listing.txt" "linux-$listing.mid" 2>"linux-$listing.err"; echo $? >"linux-$listing.code")
  (cd "$tmp" && "$tmp/emulator" "$exe" "$listing.txt" "windows-$listing.mid" 2>"windows-$listing.err"; echo $? >"windows-$listing.code")
  cmp -s "$tmp/linux-$listing.code" "$tmp/windows-$listing.code" ||
    fail "$listing: exit code $(cat "$tmp/linux-$listing.code") on Linux, $(cat "$tmp/windows-$listing.code") on Windows"
  sed 's/$/\r/' "$tmp/linux-$listing.err" >"$tmp/linux-$listing.crlf"
  cmp -s "$tmp/linux-$listing.crlf" "$tmp/windows-$listing.err" ||
    fail "$listing: the messages are not Linux's with CR LF line ends: $(od -c "$tmp/windows-$listing.err" | head -3)"
  if [ -f "$tmp/linux-$listing.mid" ]; then
    cmp -s "$tmp/linux-$listing.mid" "$tmp/windows-$listing.mid" || fail "$listing: the files differ"
  elif [ -f "$tmp/windows-$listing.mid" ]; then
    fail "$listing: a file written after an error"
  fi
done
[ -s "$tmp/linux-note.err" ] || fail "the note listing gave no message"
[ -s "$tmp/linux-error.err" ] || fail "the error listing gave no message"
# Standard input to standard output: bytes both ways.
"$tmp/emulator" "$exe" - - <"$tmp/ex.txt" >"$tmp/piped.mid" 2>"$tmp/piped.err" || fail "- -: exit code $?"
cmp -s "$tmp/piped.mid" examples/example.mid || fail "- -: the file written to standard output is not the example"
[ "$failed" -eq 0 ] && echo "trovink-midi.exe: the files and messages of Linux's, the messages in CR LF"
exit "$failed"
