#!/bin/sh
# The library as others use it: installs the `dev` component into a
# temporary prefix, builds doc/library.md's example program against it with
# find_package(trovink), and checks that it lists files as trovink does:
# the same standard output and exit code, for a whole file, a cut one and
# one that cannot be opened.
# Usage: library_test.sh BUILD_DIR SOURCE_DIR CMAKE CXX CXX_FLAGS TROVINK
set -u
build=$1 source=$2 cmake=$3 cxx=$4 cxx_flags=$5 trovink=$6
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

"$cmake" --install "$build" --component dev --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; echo "FAIL: cmake --install --component dev"; exit 1; }
[ -f "$tmp/prefix/include/trovink/trovink.h" ] || fail "no include/trovink/trovink.h in the install"
ls "$tmp"/prefix/bin "$tmp"/prefix/share/man 2>/dev/null && fail "the dev component installs programs or manual pages"

# doc/library.md's blocks: the fenced block after the line
# "<!-- library: NAME -->".
block() {  # block NAME
  awk -v marker="<!-- library: $1 -->" '
    $0 == marker { found = 1; next }
    found && !copying && /^```/ { copying = 1; next }
    copying && $0 == "```" { exit }
    copying { print }' "$source/doc/library.md"
}
mkdir "$tmp/src"
block lister.cpp >"$tmp/src/lister.cpp"
block CMakeLists.txt >"$tmp/src/CMakeLists.txt"
[ -s "$tmp/src/lister.cpp" ] && [ -s "$tmp/src/CMakeLists.txt" ] ||
  { echo "FAIL: no lister.cpp and CMakeLists.txt blocks (<!-- library: NAME -->) in doc/library.md"; exit 1; }
if ! { "$cmake" -S "$tmp/src" -B "$tmp/out" -DCMAKE_PREFIX_PATH="$tmp/prefix" -DCMAKE_CXX_COMPILER="$cxx" \
         -DCMAKE_CXX_FLAGS="$cxx_flags" && "$cmake" --build "$tmp/out"; } >"$tmp/build.log" 2>&1; then
  cat "$tmp/build.log"
  echo "FAIL: doc/library.md's example does not build against the install"
  exit 1
fi

cp "$source/examples/example.mid" "$tmp/whole.mid"
head -c 100 "$tmp/whole.mid" >"$tmp/cut.mid"
for name in whole.mid cut.mid missing.mid; do
  (cd "$tmp" && "$trovink" "$name" >expected.out 2>/dev/null); expected_rc=$?
  (cd "$tmp" && ./out/lister "$name" >got.out 2>got.err); got_rc=$?
  [ "$got_rc" = "$expected_rc" ] || fail "$name: exit code $got_rc, trovink's $expected_rc"
  cmp -s "$tmp/expected.out" "$tmp/got.out" || fail "$name: the example's listing differs from trovink's"
done
(cd "$tmp" && ./out/lister cut.mid 2>&1 >/dev/null) | grep -q '^cut in track ' || fail "cut.mid: the example says nothing of the cut"
[ $status -eq 0 ] && echo "doc/library.md's example builds against the installed library and lists as trovink does"
exit $status
