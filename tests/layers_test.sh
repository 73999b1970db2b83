#!/bin/sh
# The layers of src/ and the programs over them (src/README.md).  Two rules:
#
# 1. Each file includes its own layer's files, trovink.h (the public face,
#    which takes nothing of ours) and the files of the layers that the table
#    below names for its layer, and no others; each include is named by its
#    layer ("io/input.h").  The programs' own headers are named without one.
# 2. A function declared in a header of one layer is defined in that layer:
#    a .cpp of another layer that defines it (a member of a class of another
#    layer's header, or a function that another layer's header declares at
#    namespace scope) fails.  trovink.h's functions are defined by io/ (the
#    files, the sinks and sources) and face/ (the rest).
#
# Each failure names the file and line.  Usage: layers_test.sh SOURCE_DIR
top=${1:?usage: layers_test.sh SOURCE_DIR}
cd "$top" || exit 1

# The layers, lowest first, and the layers each may include.
layers="form io text decode smf face listing song utf8 rebuild programs"
may_include() {
  case $1 in
    form) echo "" ;;
    io) echo "" ;;
    text) echo "io" ;;
    decode) echo "form io text" ;;
    smf) echo "form io text decode" ;;
    face) echo "form io text decode smf" ;;
    listing) echo "form io" ;;
    song) echo "form listing" ;;
    utf8) echo "form io listing song" ;;
    rebuild) echo "form io listing" ;;
    programs) echo "io text utf8 rebuild" ;;
  esac
}
# The layers that define trovink.h's functions.
face_owners="io face"

tmp=${TMPDIR:-/tmp}/layers.$$
trap 'rm -f "$tmp".*' EXIT
failed=0

layer_of() {
  case $1 in
    src/trovink.h) echo face_header ;;
    src/*/*) l=${1#src/}; echo "${l%%/*}" ;;
    programs/*) echo programs ;;
    *) echo "" ;;
  esac
}

find src programs -name '*.h' -o -name '*.cpp' | sort >"$tmp.files"

# --- rule 1: the includes ------------------------------------------------------
while read -r file; do
  layer=$(layer_of "$file")
  case " $layers face_header " in
    *" $layer "*) ;;
    *) echo "$file: in no layer"; failed=1; continue ;;
  esac
  allowed=$(may_include "$layer")
  dir=$(dirname "$file")
  grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1 \2/' >"$tmp.includes"
  while read -r line included; do
    where="$file:$line: \"$included\""
    case $included in
      trovink.h) [ "$layer" != face_header ] || { echo "$where: the face header takes nothing of ours"; failed=1; } ;;
      */*)
        other=${included%%/*}
        if [ ! -f "src/$included" ] || [ "$other" = programs ]; then
          echo "$where: no such file in src/"; failed=1
        elif [ "$layer" = face_header ]; then
          echo "$where: the face header takes nothing of ours"; failed=1
        elif [ "$other" != "$layer" ]; then
          case " $allowed " in
            *" $other "*) ;;
            *)
              shown=$(echo "$allowed" | sed 's/ /, /g')
              echo "$where: $layer may include ${shown:-nothing of ours but trovink.h}${shown:+ and trovink.h}, not $other"
              failed=1 ;;
          esac
        fi ;;
      *)
        # A file of the same folder, named without its layer: the programs'
        # own headers.
        if [ "$layer" != programs ] || [ ! -f "$dir/$included" ]; then
          echo "$where: name the layer (\"$layer/...\")"; failed=1
        fi ;;
    esac
  done <"$tmp.includes"
done <"$tmp.files"

# --- rule 2: where functions are defined --------------------------------------
# The statements at namespace scope (not a class's, not a function's),
# joined over their lines, up to their first ";" or "{" (that character
# included), with the namespace they stand in:
#   FILE LINE NAMESPACE STATEMENT
# Literals, comments and preprocessor lines are left out, a template's head
# too; an anonymous namespace is "-", and what stands in one is the file's
# own.
statements() {
  awk '
    FNR == 1 { depth = 0; stmt = ""; file = FILENAME }
    /^[[:space:]]*#/ { next }
    {
      line = $0
      gsub(/\\./, "", line)                      # escapes, then literals
      gsub(/"[^"]*"/, "\"\"", line)
      gsub(/'"'"'[^'"'"']*'"'"'/, "0", line)
      sub(/\/\/.*/, "", line)
      gsub(/\/\*[^*]*\*\//, "", line)
      for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        scope = 1
        for (d = 1; d <= depth; d++) if (kind[d] == "") scope = 0
        if (c == "}") { if (depth > 0) depth--; stmt = ""; continue }
        if (!scope) { if (c == "{") kind[++depth] = ""; continue }
        if (stmt == "" && c ~ /[[:space:];]/) continue
        if (stmt == "") at = FNR
        stmt = stmt c
        if (c != ";" && c != "{") continue
        s = stmt; stmt = ""
        sub(/^template[[:space:]]*<[^>]*>[[:space:]]*/, "", s)
        ns = ""
        for (d = 1; d <= depth; d++) ns = ns (ns == "" ? "" : "::") kind[d]
        if (c == "{") {
          if (match(s, /^(inline[[:space:]]+)?namespace[[:space:]]*[A-Za-z_0-9:]*[[:space:]]*\{$/)) {
            name = s; sub(/^(inline[[:space:]]+)?namespace[[:space:]]*/, "", name); sub(/[[:space:]]*\{$/, "", name)
            kind[++depth] = name == "" ? "-" : name
            continue
          }
          kind[++depth] = ""
        }
        print file, at, (ns == "" ? "::" : ns), s
      }
    }' "$@"
}

# What each header declares: its classes (at any depth, by their names) and
# its functions at namespace scope (a prototype: a name, its parameters and
# a ";", by the namespace and the name).
#   class:NAME LAYER HEADER:LINE
#   fn:NAMESPACE::NAME LAYER HEADER:LINE
grep '\.h$' "$tmp.files" >"$tmp.headers"
while read -r h; do
  layer=$(layer_of "$h")
  grep -n '^[[:space:]]*\(class\|struct\)[[:space:]][[:space:]]*[A-Za-z_][A-Za-z_0-9]*[^;]*$' "$h" |
    sed 's/^\([0-9]*\):[[:space:]]*\(class\|struct\)[[:space:]]*\([A-Za-z_0-9]*\).*/\3 \1/' |
    while read -r name line; do echo "class:$name $layer $h:$line"; done
  statements "$h" | awk -v layer="$layer" '
    {
      file = $1; line = $2; ns = $3; $1 = ""; $2 = ""; $3 = ""; s = $0
      if (ns ~ /(^|::)-(::|$)/) next                           # an anonymous namespace
      if (s !~ /\)[^(){};=]*;$/) next                          # a prototype ends ") ...;"
      if (s ~ /^[[:space:]]*(inline|constexpr|consteval|static|static_assert|extern|using|typedef|friend|return)[[:space:](]/) next
      p = index(s, "("); head = substr(s, 1, p - 1)
      if (head ~ /=/) next                                     # a variable
      if (!match(head, /[A-Za-z_~][A-Za-z_0-9]*[[:space:]]*$/)) next
      name = substr(head, RSTART, RLENGTH); sub(/[[:space:]]+$/, "", name)
      print "fn:" (ns == "::" ? "" : ns "::") name, layer, file ":" line
    }'
done <"$tmp.headers" >"$tmp.declared"

# Each definition in a .cpp: a statement that ends in "{" with a function's
# name before its first "(": a member (Class::name) or a function.
#   class:CLASS NAMESPACE NAME LAYER FILE:LINE   (class "-" for none)
grep '\.cpp$' "$tmp.files" >"$tmp.sources"
while read -r c; do
  layer=$(layer_of "$c")
  statements "$c" | awk -v layer="$layer" '
    {
      file = $1; line = $2; ns = $3; $1 = ""; $2 = ""; $3 = ""; s = $0
      if (ns ~ /(^|::)-(::|$)/) next                           # local to the file
      if (s !~ /\{$/) next
      p = index(s, "("); if (p == 0) next
      head = substr(s, 1, p - 1)
      if (head ~ /=/) next                                     # a variable made by a call
      if (!match(head, /[A-Za-z_~][A-Za-z_0-9:~]*[[:space:]]*$/)) next
      name = substr(head, RSTART, RLENGTH); sub(/[[:space:]]+$/, "", name)
      n = split(name, part, "::")
      print (n >= 2 ? "class:" part[n - 1] : "-"), ns, name, layer, file ":" line
    }'
done <"$tmp.sources" >"$tmp.defined"

# A definition whose class, or whose function, is declared only in other
# layers' headers.  A qualified name (trovink::list) is looked up in each
# namespace around the definition, innermost first.
awk -v owners="$face_owners" '
  BEGIN { n = split(owners, o, " "); for (i = 1; i <= n; i++) face[o[i]] = 1 }
  FNR == NR {
    if (index(" " layers[$1] " ", " " $2 " ") == 0) layers[$1] = layers[$1] (layers[$1] == "" ? "" : " ") $2
    if (!($1 in where)) where[$1] = $3
    next
  }
  {
    key = ""
    if ($1 in layers) key = $1                          # a member of a class of a header
    n = $2 == "::" ? 0 : split($2, part, "::")
    for (k = n; k >= 0 && key == ""; k--) {
      cand = ""
      for (j = 1; j <= k; j++) cand = cand part[j] "::"
      if (("fn:" cand $3) in layers) key = "fn:" cand $3
    }
    if (key == "") next                                 # declared in no header: its own
    own = $4
    if (index(" " layers[key] " ", " " own " ") > 0) next
    if ((own in face) && index(" " layers[key] " ", " face_header ") > 0) next
    what = key; sub(/^(class|fn):/, "", what)
    shown = layers[key]; gsub(/ /, ", ", shown); sub(/face_header/, "trovink.h", shown)
    printf "%s: %s is declared in %s (%s), and defined here in %s\n", $5, (key == $1 ? "a member of " what : what), where[key], shown, own
  }' "$tmp.declared" "$tmp.defined" >"$tmp.misplaced"
if [ -s "$tmp.misplaced" ]; then
  cat "$tmp.misplaced"
  failed=1
fi

[ "$failed" -eq 0 ] && echo "layers: every include is one its layer may take, and every function is defined in its own layer"
exit "$failed"
