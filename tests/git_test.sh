#!/bin/sh
# The README's recipe for git: in a temporary repository, a MIDI file whose
# one key trovink-midi changed shows in `git diff` as that event's line,
# before and after, and nothing else.
# Usage: git_test.sh SOURCE_DIR BUILD_DIR   (exit 77 where git is missing)
src=${1:?usage: git_test.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: git_test.sh SOURCE_DIR BUILD_DIR}
command -v git >/dev/null 2>&1 || { echo "git is not installed"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
PATH="$build:$PATH"
export PATH HOME="$work" GIT_CONFIG_NOSYSTEM=1
cd "$work" || exit 1
git init -q repo && cd repo || exit 1
git config user.email test@example.com && git config user.name test
# The recipe, as the README has it: the indented lines after its marker.
awk '$0 == "<!-- git: setup -->" { found = 1; next } found && /^    [^ ]/ { sub(/^    /, ""); print; next } found && /^[^ ]/ && NF { exit }' \
  "$src/README.md" >recipe.sh
[ -s recipe.sh ] || { echo "README: no git recipe after <!-- git: setup -->"; exit 1; }
sh recipe.sh || { echo "the recipe failed"; exit 1; }
rm recipe.sh
cp "$src/examples/example.mid" song.mid
git add song.mid .gitattributes && git commit -q -m song || exit 1
trovink song.mid >song.txt || exit 1
sed 's/ch=0 nt_on k=x3c v=x64  C 4/ch=0 nt_on k=x3e v=x64  D 4/' song.txt >edited.txt
trovink-midi --like song.mid edited.txt song.mid || exit 1
rm song.txt edited.txt
git diff --no-color song.mid >diff.txt
changed=$(grep -E '^[-+]' diff.txt | grep -vE '^(---|\+\+\+) ')
expected='-        0 ch=0 nt_on k=x3c v=x64  C 4
+        0 ch=0 nt_on k=x3e v=x64  D 4'
if [ "$changed" != "$expected" ]; then
  echo "git diff shows:"; cat diff.txt; exit 1
fi
echo "git diff: one event's line, before and after"
