#!/bin/sh
# Builds the Debian packages of a built tree with cpack, trovink and
# trovink-dev, unpacks them into a temporary folder with dpkg-deb -x and
# checks what they hold: trovink's control fields, the programs
# (trovink-utf8 and trovink-midi too), the manual pages, the page trovink.html (from the web
# build), the copyright and changelog; the library in trovink-dev alone;
# that lintian finds nothing to warn of in either, and that the unpacked
# programs list a file byte for byte as the build tree's do.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR TROVINK TROVINK16
# Exit 77 (skipped) when cpack, dpkg-deb or lintian isn't there or the page
# isn't built, 1 in CI.
set -u
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) built32=$3 built16=$4
for tool in cpack dpkg-deb lintian; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool not found"
    [ "${CI:-}" = true ] && exit 1  # in CI a missing tool is a failure
    exit 77
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# The package, built in the temporary folder so the build tree keeps none.
if ! (cd "$build" && cpack -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
set -- "$tmp"/pkg/*.deb
[ $# -eq 2 ] || { ls -l "$tmp/pkg"; echo "FAIL: not two .deb (trovink and trovink-dev)"; exit 1; }
set -- "$tmp"/pkg/trovink_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { ls -l "$tmp/pkg"; echo "FAIL: no trovink_*.deb"; exit 1; }
deb=$1
set -- "$tmp"/pkg/trovink-dev_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { ls -l "$tmp/pkg"; echo "FAIL: no trovink-dev_*.deb"; exit 1; }
dev=$1
echo "packages: $(basename "$deb") $(basename "$dev")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = trovink ] || fail "Package: $(field Package)"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
field Maintainer | grep -q '^[^<]*[^ <] <[^@ >]*@[^ >]*>$' || fail "Maintainer: $(field Maintainer)"
# The maintainer is the one who signs the changelog, to the byte.
trailer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$source/packaging/debian/changelog" | head -n 1)
[ "$(field Maintainer)" = "$trailer" ] || fail "Maintainer: $(field Maintainer), the changelog's trailer: $trailer"
[ "$(dpkg-deb -f "$dev" Maintainer)" = "$trailer" ] || fail "trovink-dev's Maintainer: $(dpkg-deb -f "$dev" Maintainer)"

# A plain install into a prefix holds none of the files that only the
# Debian packages hold.
cmake --install "$build" --prefix "$tmp/plain" >/dev/null || fail "cmake --install into a plain prefix"
for debian_only in share/lintian share/doc/trovink/changelog.Debian.gz share/doc/trovink-dev/changelog.Debian.gz; do
  [ ! -e "$tmp/plain/$debian_only" ] || fail "a plain install holds $debian_only"
done
[ -f "$tmp/plain/share/doc/trovink/copyright" ] || fail "a plain install has no share/doc/trovink/copyright"
field Description | grep -q 'Standard MIDI File' || fail "Description: $(field Description)"

root=$tmp/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

# Every shared library the programs need is a dependency of the package.
for lib in $(objdump -p "$root/usr/bin/trovink" "$root/usr/bin/trovink16" "$root/usr/bin/trovink-utf8" "$root/usr/bin/trovink-midi" | awk '/NEEDED/ { print $2 }' | sort -u); do
  case $lib in
    libc.so.6) pkg=libc6 ;;
    libstdc++.so.6) pkg=libstdc++6 ;;
    libgcc_s.so.1) pkg=libgcc-s1 ;;
    libm.so.6 | ld-linux*) pkg=libc6 ;;
    libasan.so.* | libubsan.so.* | liblsan.so.*) continue ;;  # a sanitizer build's own runtime
    *) fail "unexpected shared library $lib"; continue ;;
  esac
  field Depends | tr ',' '\n' | grep -q "^ *$pkg\( \|$\)" || fail "Depends lacks $pkg for $lib: $(field Depends)"
done
for prog in trovink trovink16; do
  [ -x "$root/usr/bin/$prog" ] || fail "usr/bin/$prog missing or not executable"
done
man1=$root/usr/share/man/man1
gzip -t "$man1/trovink.1.gz" 2>/dev/null || fail "usr/share/man/man1/trovink.1.gz is not gzipped"
zcat "$man1/trovink.1.gz" | cmp -s - "$source/man/trovink.1" || fail "usr/share/man/man1/trovink.1.gz is not the manual page"
[ "$(readlink "$man1/trovink16.1.gz")" = trovink.1.gz ] || fail "usr/share/man/man1/trovink16.1.gz is not a link to trovink.1.gz"
[ -e "$man1/trovink.1" ] && fail "usr/share/man/man1/trovink.1 is not compressed"
doc=$root/usr/share/doc/trovink
grep -q '^License: Expat' "$doc/copyright" 2>/dev/null || fail "usr/share/doc/trovink/copyright lacks the MIT (Expat) licence"
zcat "$doc/changelog.Debian.gz" 2>/dev/null | head -n 1 | grep -q "^trovink ($(field Version))" ||
  fail "changelog.Debian.gz does not begin with version $(field Version)"
for prog in trovink trovink16 trovink-utf8 trovink-midi; do
  readelf -S "$root/usr/bin/$prog" | grep -q " \.comment " && fail "usr/bin/$prog keeps its .comment section"
  readelf -S "$root/usr/bin/$prog" | grep -q " \.symtab " && fail "usr/bin/$prog is not stripped"
done
# The library is trovink-dev's alone: the header, the static library and
# the CMake package, with its own copyright and changelog.
[ -z "$(find "$root" -path '*/include*' -o -name '*.a' -o -name '*.cmake')" ] ||
  fail "the trovink package holds files of the library: $(find "$root" -path '*/include*' -o -name '*.a' -o -name '*.cmake')"
devroot=$tmp/devroot
dpkg-deb -x "$dev" "$devroot" || { echo "FAIL: dpkg-deb -x trovink-dev"; exit 1; }
[ "$(dpkg-deb -f "$dev" Package)" = trovink-dev ] || fail "trovink-dev: Package: $(dpkg-deb -f "$dev" Package)"
[ "$(dpkg-deb -f "$dev" Section)" = libdevel ] || fail "trovink-dev: Section: $(dpkg-deb -f "$dev" Section)"
cmp -s "$devroot/usr/include/trovink/trovink.h" "$source/src/trovink.h" || fail "trovink-dev: usr/include/trovink/trovink.h is not src/trovink.h"
[ -n "$(find "$devroot/usr/lib" -name libtrovink.a)" ] || fail "trovink-dev: no libtrovink.a"
[ -n "$(find "$devroot/usr/lib" -path '*/cmake/trovink/trovinkConfig.cmake')" ] || fail "trovink-dev: no cmake/trovink/trovinkConfig.cmake"
grep -q '^License: Expat' "$devroot/usr/share/doc/trovink-dev/copyright" 2>/dev/null || fail "trovink-dev: no copyright"
[ -e "$devroot/usr/bin" ] && fail "trovink-dev holds programs"
[ -e "$devroot/usr/share/man" ] && fail "trovink-dev holds manual pages"
# Errors and warnings fail; information tags that follow from the listing's
# fixed texts are overridden in the packages, each with its reason.
if ! lintian --info --fail-on error,warning "$deb" "$dev" >"$tmp/lintian.log" 2>&1; then
  cat "$tmp/lintian.log"
  fail "lintian"
fi
# trovink-utf8, its manual page, and a line of each kind through it: a CR LF,
# 表 in Shift_JIS (95 5C), Für in Latin-1.
if [ -x "$root/usr/bin/trovink-utf8" ]; then
  got=$(printf 'a\r\n\225\134\r\nF\374r\r\n' | "$root/usr/bin/trovink-utf8" | od -An -tx1 | tr -d ' \n')
  [ "$got" = 610ae8a1a80a46c3bc720a ] || fail "usr/bin/trovink-utf8 writes $got"
else
  fail "usr/bin/trovink-utf8 missing or not executable"
fi
zcat "$man1/trovink-utf8.1.gz" 2>/dev/null | cmp -s - "$source/man/trovink-utf8.1" || fail "usr/share/man/man1/trovink-utf8.1.gz is not its manual page"
[ -x "$root/usr/bin/trovink-midi" ] || fail "usr/bin/trovink-midi missing or not executable"
zcat "$man1/trovink-midi.1.gz" 2>/dev/null | cmp -s - "$source/man/trovink-midi.1" || fail "usr/share/man/man1/trovink-midi.1.gz is not its manual page"
# The page, from the web build (cmake --preset web && cmake --build --preset web).
page=$root/usr/share/trovink/trovink.html
if [ -f "$page" ]; then
  head -c 200 "$page" | grep -q '^<!doctype html>' && grep -q '<title>trovink' "$page" ||
    fail "usr/share/trovink/trovink.html is not the page"
elif [ -n "${CI:-}" ]; then
  fail "usr/share/trovink/trovink.html missing: build the page first (cmake --preset web && cmake --build --preset web)"
else
  page_missing=1
fi
[ $status -eq 0 ] || exit $status

# A format 1 file with two tracks: channel messages with and without running
# status, drum notes, exclusive and escape events, a running status error,
# every system common and real-time message, and the two track ends.
hex() { for h in "$@"; do printf "\\$(printf '%03o' "0x$h")"; done; }
{
  hex 4d 54 68 64 00 00 00 06 00 01 00 02 01 e0
  hex 4d 54 72 6b 00 00 00 36
  hex 00 c0 44 00 b0 07 64 00 90 3c 64 83 60 3c 00 00 80 3c 40 0a a0 3c 20
  hex 00 d0 40 00 e0 00 40 00 99 24 64 00 26 50 00 f0 04 01 02 03 f7
  hex 00 f7 01 f7 00 45 00 ff 2f 00
  hex 4d 54 72 6b 00 00 00 27
  hex 00 f1 23 00 f2 10 02 00 f3 05 00 f4 00 f5 01 00 02 00 f6 00 f8 00 40
  hex 00 f9 00 fa 00 fb 00 fc 00 fd 00 fe 60 ff 2f 00
} >"$tmp/song.mid"
set -- "$tmp/song.mid"
[ -f "$source/examples/example.mid" ] && { cp "$source/examples/example.mid" "$tmp/example.mid"; set -- "$@" "$tmp/example.mid"; }

# Both run in the same folder with the same relative name, so the filename
# lines agree as well.
compare() {  # compare NAME BUILT UNPACKED ARGS...
  name=$1 built=$2 unpacked=$3
  shift 3
  (cd "$tmp" && "$built" "$@" >built.out 2>built.err); built_rc=$?
  (cd "$tmp" && "$unpacked" "$@" >unpacked.out 2>unpacked.err); unpacked_rc=$?
  head -c 10 "$tmp/built.out" | grep -q '^filename=' || fail "$name $*: the build tree's listing does not begin with filename="
  [ "$built_rc" = "$unpacked_rc" ] || fail "$name $*: exit code $unpacked_rc, build tree's $built_rc"
  cmp "$tmp/built.out" "$tmp/unpacked.out" || fail "$name $*: listing differs from the build tree's"
  cmp "$tmp/built.err" "$tmp/unpacked.err" || fail "$name $*: standard error differs"
}
for file do
  name=$(basename "$file")
  compare trovink "$built32" "$root/usr/bin/trovink" "$name"
  compare trovink "$built32" "$root/usr/bin/trovink" /t "$name"
  compare trovink16 "$built16" "$root/usr/bin/trovink16" "$name"
done
# trovink-midi gives back a file whose listing is the listing it read (the
# file itself where it holds nothing the listing does not carry: the
# example).
for file do
  [ -x "$root/usr/bin/trovink-midi" ] || break
  "$built32" "$file" >"$tmp/listing.txt"
  "$root/usr/bin/trovink-midi" "$tmp/listing.txt" "$tmp/rebuilt.mid" 2>/dev/null || fail "trovink-midi on the listing of $file"
  "$built32" "$tmp/rebuilt.mid" | tail -n +2 | cmp -s - "$(tail -n +2 "$tmp/listing.txt" >"$tmp/tail.txt"; echo "$tmp/tail.txt")" ||
    fail "usr/bin/trovink-midi: the listing of the file rebuilt from $file's differs"
  case $file in */example.mid) cmp -s "$file" "$tmp/rebuilt.mid" || fail "usr/bin/trovink-midi does not give back $file" ;; esac
done
[ $status -eq 0 ] && echo "package holds both programs and the manual page; listings match"
if [ $status -eq 0 ] && [ -n "${page_missing:-}" ]; then
  # Outside CI a tree without the web build skips the test, saying why; CI
  # builds the page first and fails without it.
  echo "SKIPPED: the package lacks usr/share/trovink/trovink.html: build the page first (cmake --preset web && cmake --build --preset web), then configure again"
  exit 77
fi
exit $status
