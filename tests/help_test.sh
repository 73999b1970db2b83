#!/bin/sh
# --help, -h and --version on every program: usage or "PROGRAM VERSION" on
# standard output, nothing on standard error, exit code 0; and for trovink
# and trovink16 a file named --help or --version still lists as a file.
# usage: help_test.sh SOURCE_DIR VERSION TROVINK TROVINK16 TROVINK_UTF8 TROVINK_MIDI
set -u
source_dir=$1 version=$2
shift 2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cr=$(printf '\r')
status=0
fail() { echo "FAIL: $*"; status=1; }

for program in "$@"; do
  name=$(basename "$program")
  name=${name%.exe}
  case $name in trovink | trovink16) eol=$cr ;; *) eol= ;; esac
  for option in --help -h; do
    "$program" "$option" >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" -eq 0 ] || fail "$name $option: exit code $code"
    [ ! -s "$work/err" ] || fail "$name $option wrote on standard error: $(cat "$work/err")"
    head -n 1 "$work/out" | grep -q "^usage: *$name\|^usage:trovink \[" || fail "$name $option: $(head -n 1 "$work/out")"
    grep -q -- '--version' "$work/out" || fail "$name $option does not name --version"
  done
  "$program" --version >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 0 ] || fail "$name --version: exit code $code"
  [ ! -s "$work/err" ] || fail "$name --version wrote on standard error"
  printf '%s %s%s\n' "$name" "$version" "$eol" | cmp -s - "$work/out" || fail "$name --version: $(cat "$work/out")"
done

# A file of the name lists as before: the same listing as the file under
# another name, but for the filename= line.
cp "$source_dir/examples/example.mid" "$work/song.mid"
for program in "$1" "$2"; do
  for option in --help --version -h; do
    cp "$work/song.mid" "$work/$option"
    (cd "$work" && "$program" "$option" >"$work/out") || fail "$program $option (a file): exit code $?"
    (cd "$work" && "$program" song.mid) | sed 1d >"$work/expected"
    [ "$(head -n 1 "$work/out")" = "filename=$option$cr" ] || fail "$program $option (a file): $(head -n 1 "$work/out")"
    sed 1d "$work/out" | cmp -s - "$work/expected" || fail "$program $option (a file) does not list it"
    rm "$work/$option"
  done
  # And a switch before it is a time mode, as it always was.
  (cd "$work" && "$program" /t --help >"$work/out")
  [ $? -eq 1 ] && [ "$(head -n 2 "$work/out")" = "filename=--help$cr
trovink:can't open$cr" ] || fail "$program /t --help: $(cat "$work/out")"
done
exit $status
