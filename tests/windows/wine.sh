# Sourced by the tests that run the Windows programs under Wine, with $tmp
# a folder of the test's own.
#
# write_emulator EMULATOR...: $tmp/emulator runs a program through the
# emulator's command line (CMake's CMAKE_CROSSCOMPILING_EMULATOR).
write_emulator() {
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

# in_locale LOCALE COMMAND...: COMMAND with LC_ALL=LOCALE, LOCPATH=$tmp/locale.
in_locale() (
  locale=$1
  shift
  LOCPATH="$tmp/locale" LC_ALL=$locale "$@"
)
