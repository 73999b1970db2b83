#!/bin/sh
# The Windows zip: `cpack -G ZIP` in the Windows build, in a temporary
# folder, gives trovink-VERSION-win64.zip; unpacked, it holds one folder of
# that name with every program of the build (the file PROGRAMS names them),
# the page as the web build made it (PAGE), the README for Windows users,
# the licence (when the sources have one) and each manual page of man/ as
# plain ASCII text, the texts with CR LF line ends; and the unpacked
# programs list examples/example.mid as the Linux programs do.
# Usage, from the top of the sources:
#   zip_test.sh LINUX_BUILD BUILD_DIR VERSION PROGRAMS PAGE CPACK CMAKE EMULATOR...
# Exit 77 (skipped) when LINUX_BUILD holds no programs, 1 in CI.
set -u
linux=$1 build=$2 version=$3 programs=$4 page=$5 cpack=$6 cmake=$7
shift 7  # the emulator's command line is left
. "$(dirname "$0")/linux_programs.sh"

if [ ! -f "$page" ]; then
  echo "FAIL: no page at $page (TROVINK_WEB_PAGE) for the zip: build it first (cmake --preset web && cmake --build --preset web)"
  exit 1
fi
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
dir=$tmp/root/$name
manuals=$(cd man && ls *.1 | sed 's/\.1$/.txt/')
texts="README.txt $(echo $manuals)"
[ -f LICENSE ] && texts="LICENSE.txt $texts"
expected=$({ cat "$programs"; echo trovink.html; echo "$texts" | tr ' ' '\n'; } | sed "s|^|$name/|" | LC_ALL=C sort)
found=$(cd "$tmp/root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "the zip holds: $(echo $found); expected: $(echo $expected)"
cmp -s "$page" "$dir/trovink.html" || fail "trovink.html is not the page of the web build ($page)"

# The texts: printable ASCII, every line ended by CR LF; the manual pages
# rendered, with a NAME section.
for text in $texts; do
  [ -f "$dir/$text" ] || continue
  if LC_ALL=C grep -n "$(printf '[^\r -~]')" "$dir/$text" | head -5 | grep .; then
    fail "$text holds the bytes above that are not printable ASCII"
  fi
  LC_ALL=C grep -q -v "$(printf '\r')\$" "$dir/$text" && fail "$text: not every line ends with CR LF"
done
for text in $manuals; do
  grep -q '^NAME' "$dir/$text" || fail "$text: no NAME section"
done

# The unpacked programs' listings, and trovink-utf8 reading one.
for program in trovink trovink16; do
  for mode in /d /t; do
    "$linux/$program" $mode examples/example.mid >"$tmp/linux.out" 2>&1
    "$@" "$dir/$program.exe" $mode examples/example.mid >"$tmp/zip.out" 2>&1
    cmp -s "$tmp/linux.out" "$tmp/zip.out" || fail "$program.exe $mode examples/example.mid from the zip lists otherwise than on Linux"
  done
done
"$linux/trovink" examples/example.mid >"$tmp/listing.txt"
"$linux/trovink-utf8" "$tmp/listing.txt" >"$tmp/linux.out" 2>&1
"$@" "$dir/trovink-utf8.exe" "$tmp/listing.txt" >"$tmp/zip.out" 2>&1
cmp -s "$tmp/linux.out" "$tmp/zip.out" || fail "trovink-utf8.exe from the zip shows a listing otherwise than on Linux"
[ $status -eq 0 ] && echo "the zip holds:" && (cd "$tmp/root" && find . -type f -exec wc -c {} + | sed 's|\./||')
exit $status
