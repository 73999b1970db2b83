#!/bin/sh
# The layers of src/ and the programs over them: each file includes only
# its own layer's files and those of the layers below it, each include
# named by its layer ("io/input.h"); trovink.h, the public face, takes
# nothing of ours and any file may include it.  The order, lowest first
# (layers on one line are beside one another and take nothing of each
# other):
#
#   form io  text  decode  smf  face  listing  song  utf8 rebuild  programs
#
# Usage: layers_test.sh SOURCE_DIR
top=${1:?usage: layers_test.sh SOURCE_DIR}
cd "$top" || exit 1

rank() {
  case $1 in
    form | io) echo 1 ;; text) echo 2 ;; decode) echo 3 ;; smf) echo 4 ;; face) echo 5 ;;
    listing) echo 6 ;; song) echo 7 ;; utf8 | rebuild) echo 8 ;; programs) echo 9 ;; *) echo 0 ;;
  esac
}

failed=0
for file in $(find src programs -name '*.h' -o -name '*.cpp' | sort); do
  case $file in
    src/trovink.h) layer=face0 ;;
    src/*/*) layer=${file#src/}; layer=${layer%%/*} ;;
    programs/*) layer=programs ;;
    *) echo "$file: in no layer"; failed=1; continue ;;
  esac
  own=$(rank "$layer")
  [ "$layer" = face0 ] && own=0
  dir=$(dirname "$file")
  grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1 \2/' >"${TMPDIR:-/tmp}/layers.$$"
  while read -r line included; do
    where="$file:$line: \"$included\""
    case $included in
      trovink.h) [ "$own" -gt 0 ] || { echo "$where: the face header takes nothing of ours"; failed=1; } ;;
      */*)
        other=${included%%/*}
        theirs=$(rank "$other")
        if [ "$theirs" -eq 0 ] || [ ! -f "src/$included" ]; then
          echo "$where: no such file in src/"; failed=1
        elif [ "$other" != "$layer" ] && [ "$theirs" -ge "$own" ]; then
          echo "$where: $layer includes $other, a layer above it or beside it"; failed=1
        fi ;;
      *)
        # A file of the same folder, named without its layer: the programs'
        # own headers.
        if [ "$layer" != programs ] || [ ! -f "$dir/$included" ]; then
          echo "$where: name the layer (\"$layer/...\")"; failed=1
        fi ;;
    esac
  done <"${TMPDIR:-/tmp}/layers.$$"
  rm -f "${TMPDIR:-/tmp}/layers.$$"
done
[ "$failed" -eq 0 ] && echo "layers: every include goes down"
exit "$failed"
