#!/bin/sh
# How trovink-midi writes OUT, for each kind of OUT: a row each of the exit
# code, the message, the bytes OUT holds after (or that reached its reader)
# and what OUT is after; and each row's folder holds no file more than it
# did (no temporary file is left).
#
#   files    regular files, links, a FIFO, long names, errors: in a
#            temporary folder, as any user.
#   devices  device nodes, /dev/stdout and /dev/fd/1, a terminal, a full
#            file system: as root in a mount namespace of this test's own,
#            with a tmpfs over /dev (never the machine's /dev); exit 77
#            (skipped) where no namespace can be made.
#
# Usage: out_kinds_test.sh files|devices TROVINK_MIDI TROVINK GENMIDI MIDI_FILE
set -u
export LC_ALL=C
mode=${1:?usage: out_kinds_test.sh files|devices TROVINK_MIDI TROVINK GENMIDI MIDI_FILE}
midi=$2 trovink=$3 genmidi=$4 file=$5

if [ "$mode" = devices ]; then
  if [ "$(id -u)" != 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "no mount namespace can be made here: the device rows are skipped"
    exit 77
  fi
  exec unshare -m --propagation private sh "$0" devices-inside "$midi" "$trovink" "$genmidi" "$file"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/trovink-midi-out.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
umask 022
"$trovink" "$file" >"$tmp/ex.txt" || exit 1
cp "$file" "$tmp/ex.mid"
failed=0

fail() {
  echo "$row: $*"
  failed=1
}

# Runs trovink-midi on LISTING and OUT in the row's folder $w (a fresh one).
new_row() {
  row=$1
  w=$tmp/rows/$row
  mkdir -p "$w"
  cd "$w" || exit 1
}
run() {
  "$midi" "$@" 2>"$tmp/err"
  rc=$?
}
# The exit code and the message of the last run.
expect() {
  [ "$rc" = "$1" ] || fail "exit code $rc, not $1"
  message=$(cat "$tmp/err")
  [ "$message" = "$2" ] || fail "message \"$message\", not \"$2\""
}
# What `path` is (not followed), and its bytes: those of MIDI_FILE
# ("midi"), or a text.
is() {
  kind=$(stat -c %F "$1" 2>/dev/null)
  [ "$kind" = "$2" ] || fail "$1 is a $kind, not a $2"
}
holds() {
  if [ "$2" = midi ]; then
    cmp -s "$1" "$tmp/ex.mid" || fail "$1 does not hold the MIDI file"
  else
    [ "$(cat "$1" 2>/dev/null)" = "$2" ] || fail "$1 holds \"$(cat "$1" 2>/dev/null)\", not \"$2\""
  fi
}
# The row's folder holds these names and no others (sorted, dot files too).
only() {
  names=$(ls -A | tr '\n' ' ')
  [ "${names% }" = "$*" ] || fail "the folder holds \"${names% }\", not \"$*\""
}

if [ "$mode" = files ]; then
  bad=$tmp/bad.txt
  sed 's/^\(mode *= *\).*/\1nonsense/' "$tmp/ex.txt" >"$bad"

  new_row new-file
  run ../../ex.txt new.mid
  expect 0 ""
  is new.mid "regular file"; holds new.mid midi; only new.mid
  [ "$(stat -c %a new.mid)" = 644 ] || fail "mode $(stat -c %a new.mid), not 644 under umask 022"

  # The mode kept, and the owner where the user may give it (root may).
  new_row mode-600
  printf old >out.mid
  chmod 600 out.mid
  [ "$(id -u)" = 0 ] && chown 65534:65534 out.mid
  owner=$(stat -c %u:%g out.mid)
  run ../../ex.txt out.mid
  expect 0 ""
  is out.mid "regular file"; holds out.mid midi; only out.mid
  [ "$(stat -c %a out.mid)" = 600 ] || fail "mode $(stat -c %a out.mid), not 600"
  [ "$(stat -c %u:%g out.mid)" = "$owner" ] || fail "owner $(stat -c %u:%g out.mid), not $owner"

  new_row hard-link
  printf old >a.mid
  ln a.mid b.mid
  run ../../ex.txt b.mid
  expect 0 ""
  holds a.mid midi; holds b.mid midi; only a.mid b.mid
  [ "$(stat -c %i a.mid)" = "$(stat -c %i b.mid)" ] || fail "the hard link is broken"

  # Written in place only once the whole file is built: a listing that
  # fails leaves it as it was.
  new_row hard-link-bad-listing
  printf old >a.mid
  ln a.mid b.mid
  run "$bad" b.mid
  [ "$rc" = 1 ] || fail "exit code $rc, not 1"
  holds a.mid old; only a.mid b.mid

  new_row symbolic-link
  printf old >target.mid
  ln -s target.mid link.mid
  run ../../ex.txt link.mid
  expect 0 ""
  is link.mid "symbolic link"; holds target.mid midi; only link.mid target.mid

  # A chain, each link relative to its own folder; the temporary file is
  # made beside the target (and so in sub/ too none is left).
  new_row link-chain
  mkdir sub
  printf old >sub/target.mid
  ln -s target.mid sub/one.mid
  ln -s sub/one.mid two.mid
  run ../../ex.txt two.mid
  expect 0 ""
  is two.mid "symbolic link"; is sub/one.mid "symbolic link"; holds sub/target.mid midi; only sub two.mid
  [ "$(ls -A sub | tr '\n' ' ')" = "one.mid target.mid " ] || fail "sub/ holds $(ls -A sub | tr '\n' ' ')"

  new_row dangling-link
  ln -s made.mid link.mid
  run ../../ex.txt link.mid
  expect 0 ""
  is link.mid "symbolic link"; holds made.mid midi; only link.mid made.mid

  # Its reader in another process gets the bytes.
  new_row fifo
  mkfifo pipe.mid
  timeout 20 cat pipe.mid >"$tmp/got" &
  reader=$!
  run ../../ex.txt pipe.mid
  wait "$reader"
  expect 0 ""
  is pipe.mid fifo; holds "$tmp/got" midi; only pipe.mid

  for length in 250 255; do
    new_row "name-of-$length-bytes"
    long=$(printf "%${length}s" "" | tr ' ' n)
    run ../../ex.txt "$long"
    expect 0 ""
    holds "$long" midi; only "$long"
    printf old >"$long"
    run ../../ex.txt "$long"
    expect 0 ""
    holds "$long" midi; only "$long"
  done

  new_row no-such-folder
  run ../../ex.txt none/out.mid
  expect 1 "trovink-midi: none/out.mid: No such file or directory"
  only

  new_row a-folder
  mkdir out.mid
  run ../../ex.txt out.mid
  expect 1 "trovink-midi: out.mid: Is a directory"
  is out.mid directory; only out.mid

  # A listing that fails leaves a regular OUT as it was.
  new_row bad-listing
  printf old >out.mid
  run "$bad" out.mid
  [ "$rc" = 1 ] || fail "exit code $rc, not 1"
  holds out.mid old; only out.mid

  if [ "$(id -u)" != 0 ]; then
    new_row no-permission
    chmod 555 .
    run ../../ex.txt out.mid
    expect 1 "trovink-midi: out.mid: Permission denied"
    chmod 755 .
    only
  fi
  exit "$failed"
fi

# --- devices-inside: root, in the mount namespace -----------------------------
mount -t tmpfs -o mode=755 tmpfs /dev || { echo "can't mount a tmpfs over /dev: skipped"; exit 77; }
mknod -m 666 /dev/null c 1 3
mknod -m 666 /dev/zero c 1 5
mknod -m 666 /dev/full c 1 7
mknod -m 666 /dev/tty c 5 0
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/1 /dev/stdout
mkdir /dev/pts
terminal=no
if mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts 2>/dev/null; then
  ln -s pts/ptmx /dev/ptmx
  command -v script >/dev/null && terminal=yes
fi
cd /

for node in null zero; do
  row=/dev/$node
  run "$tmp/ex.txt" "/dev/$node"
  expect 0 ""
  is "/dev/$node" "character special file"
done

row=/dev/full
run "$tmp/ex.txt" /dev/full
expect 1 "trovink-midi: /dev/full: can't write: No space left on device"
is /dev/full "character special file"

for name in /dev/stdout /dev/fd/1; do
  row="$name to a pipe"
  { "$midi" "$tmp/ex.txt" "$name" 2>"$tmp/err"; echo $? >"$tmp/rc"; } | cat >"$tmp/got"
  rc=$(cat "$tmp/rc")
  expect 0 ""
  holds "$tmp/got" midi
  is /dev/stdout "symbolic link"; is /dev/fd "symbolic link"

  # Opened without cutting it, longer than the MIDI file: cut as it is
  # written.
  row="$name to a file"
  head -c 1000 /dev/zero >"$tmp/got"
  "$midi" "$tmp/ex.txt" "$name" 1<>"$tmp/got" 2>"$tmp/err"
  rc=$?
  expect 0 ""
  holds "$tmp/got" midi
done

# A terminal, by its name or through /dev/stdout: refused, as standard
# output on one is.
if [ "$terminal" = yes ]; then
  refused="refusing to write a MIDI file to a terminal"
  for name in /dev/tty /dev/stdout; do
    row="$name a terminal"
    script -qec "'$midi' '$tmp/ex.txt' $name; echo rc=\$?" /dev/null </dev/null >"$tmp/typed" 2>&1
    tr -d '\r' <"$tmp/typed" >"$tmp/said"
    grep -q "^trovink-midi: $name: $refused\$" "$tmp/said" || fail "said: $(cat "$tmp/said")"
    grep -q '^rc=1$' "$tmp/said" || fail "not exit code 1: $(cat "$tmp/said")"
  done
  is /dev/tty "character special file"; is /dev/stdout "symbolic link"
else
  echo "no pseudo-terminal in the namespace: the terminal rows are skipped"
fi

# A full file system: a hard link written in place is left cut, and says
# so; a file of one name stays as it was, with no temporary file beside it.
"$genmidi" 40000 "$tmp/big.mid" >/dev/null || exit 1
"$trovink" "$tmp/big.mid" >"$tmp/big.txt" || exit 1
mkdir "$tmp/full"
mount -t tmpfs -o size=8k tmpfs "$tmp/full" || exit 1
new_row() {
  row=$1
  w=$tmp/full
  cd "$w" && rm -f ./* ./.[!.]* && cd / && cd "$w" || exit 1
}
new_row hard-link-on-a-full-disk
printf old >a.mid
ln a.mid b.mid
head -c 4096 /dev/zero >filler
run "$tmp/big.txt" b.mid
expect 1 "trovink-midi: b.mid: can't write: No space left on device; b.mid is left cut"
[ "$(stat -c %h a.mid)" = 2 ] || fail "the hard link is broken"
only a.mid b.mid filler

new_row file-on-a-full-disk
printf old >out.mid
head -c 4096 /dev/zero >filler
run "$tmp/big.txt" out.mid
expect 1 "trovink-midi: out.mid: No space left on device"
holds out.mid old; only filler out.mid
cd /
umount "$tmp/full"
exit "$failed"
