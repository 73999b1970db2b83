# Sourced by the tests that run the Windows programs under Wine and compare
# them with the Linux programs of the build $linux.
#
# start EMULATOR...: skips the test (or fails it in CI) when $linux holds no
# programs, and makes $linux an absolute path; makes $tmp, a folder of the
# test's own, removed at the end, and $tmp/emulator, which runs a program
# through the emulator's command line (CMake's CMAKE_CROSSCOMPILING_EMULATOR).
start() {
  . "$(dirname "$0")/linux_programs.sh"
  linux=$(cd "$linux" && pwd)
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  { printf 'exec'; for word in "$@"; do printf " '%s'" "$word"; done; printf ' "$@"\n'; } >"$tmp/emulator"
  chmod +x "$tmp/emulator"
}

# code_page LOCALE CODE_PAGE CODE_PAGE.EXE: true when Wine, run with
# LC_ALL=LOCALE and LOCPATH=$tmp/locale, has the ANSI code page CODE_PAGE.
# The locale (a UTF-8 one, so that Wine reads the command line and the
# files' Linux names as UTF-8) is made there with localedef, from Debian's
# locales; Wine takes its code page from a locale that exists only.
code_page() {
  mkdir -p "$tmp/locale"
  if [ ! -d "$tmp/locale/$1" ]; then
    command -v localedef >/dev/null 2>&1 && [ -f "/usr/share/i18n/locales/${1%%.*}" ] &&
      localedef -i "${1%%.*}" -f UTF-8 "$tmp/locale/$1" >/dev/null 2>&1 || {
      echo "no $1 locale to make (localedef and Debian's locales)"
      return 1
    }
  fi
  acp=$(LOCPATH="$tmp/locale" LC_ALL=$1 "$tmp/emulator" "$3" | tr -d '\r' | cut -d' ' -f1)
  [ "$acp" = "$2" ] || {
    echo "Wine in the $1 locale has the ANSI code page ${acp:-(none)}, not $2"
    return 1
  }
}

# code_pages CODE_PAGE.EXE: LOCALE:CODE_PAGE for each of ja_JP.UTF-8:932 and
# en_US.UTF-8:1252 in which Wine has that code page (code_page above), one a
# line; false in CI when one can't be had.  A test with none is skipped.
code_pages() {
  for pair in ja_JP.UTF-8:932 en_US.UTF-8:1252; do
    if code_page "${pair%:*}" "${pair#*:}" "$1" >&2; then
      echo "$pair"
    elif [ "${CI:-}" = true ]; then
      return 1
    fi
  done
}

# in_locale LOCALE COMMAND...: COMMAND with LC_ALL=LOCALE, LOCPATH=$tmp/locale.
in_locale() (
  locale=$1
  shift
  LOCPATH="$tmp/locale" LC_ALL=$locale "$@"
)
