#!/bin/sh
# The Windows zip: `cpack -G ZIP` in the Windows build, in a temporary
# folder, gives trovink-VERSION-win64.zip; unpacked, it holds one folder of
# that name with both programs, the README, the licence (when the sources
# have one) and the manual page as plain ASCII text with CR LF line ends, and
# the unpacked programs list examples/example.mid as the Linux programs do.
# Usage, from the top of the sources:
#   zip_test.sh LINUX_BUILD BUILD_DIR VERSION CPACK CMAKE EMULATOR...
# Exit 77 (skipped) when LINUX_BUILD holds no programs, 1 in CI.
set -u
linux=$1 build=$2 version=$3 cpack=$4 cmake=$5
shift 5  # the emulator's command line is left
. "$(dirname "$0")/linux_programs.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

if ! (cd "$build" && "$cpack" -G ZIP -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack -G ZIP"
  exit 1
fi
name=trovink-$version-win64
[ "$(ls "$tmp/pkg"/*.zip)" = "$tmp/pkg/$name.zip" ] || { ls -l "$tmp/pkg"; echo "FAIL: not one $name.zip"; exit 1; }
echo "package: $name.zip, $(wc -c <"$tmp/pkg/$name.zip") bytes"

mkdir "$tmp/root"
(cd "$tmp/root" && "$cmake" -E tar xf "$tmp/pkg/$name.zip") || { echo "FAIL: unpacking"; exit 1; }
expected="$name/README.md $name/trovink.exe $name/trovink.txt $name/trovink16.exe"
[ -f LICENSE ] && expected="$name/LICENSE.txt $expected"
found=$(cd "$tmp/root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$found" = "$expected " ] || fail "the zip holds: $found; expected: $expected"
dir=$tmp/root/$name

# The manual page: printable ASCII, every line ended by CR LF.
page=$dir/trovink.txt
if LC_ALL=C grep -n "$(printf '[^\r -~]')" "$page" | head -5 | grep .; then
  fail "trovink.txt holds the bytes above that are not printable ASCII"
fi
LC_ALL=C grep -q -v "$(printf '\r')\$" "$page" && fail "trovink.txt: not every line ends with CR LF"
grep -q '^NAME' "$page" || fail "trovink.txt: no NAME section"

# The unpacked programs' listings.
for program in trovink trovink16; do
  for mode in /d /t; do
    "$linux/$program" $mode examples/example.mid >"$tmp/linux.out" 2>&1
    "$@" "$dir/$program.exe" $mode examples/example.mid >"$tmp/zip.out" 2>&1
    cmp -s "$tmp/linux.out" "$tmp/zip.out" || fail "$program.exe $mode examples/example.mid from the zip lists otherwise than on Linux"
  done
done
[ $status -eq 0 ] && echo "the zip holds: $found"
exit $status
