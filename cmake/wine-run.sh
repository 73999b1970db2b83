#!/bin/sh
# Runs a Windows program under Wine, quietly and in a Wine prefix of its own
# (the build folder's): the emulator through which CMake and CTest run the
# Windows build's programs.
#
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
#
# The prefix is made on first use, once: its first start takes seconds, and
# tests started in parallel wait under a lock until it is ready.
set -eu
prefix=$1
shift
case $prefix in
  /*) ;;
  *) prefix=$PWD/$prefix ;;  # Wine takes an absolute path only
esac
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko: console programs need neither, and no prompt to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="

if command -v wine >/dev/null 2>&1; then
  wine=wine
elif [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64  # Debian's wine64 package without the wine launcher
else
  echo "wine-run.sh: Wine not found (Debian: apt-get install wine wine64)" >&2
  exit 127
fi

# A Wine program starts the prefix's server when none is running, and that
# server ends the moment its last program does: a program started just then
# finds it going away ("recvmsg: Connection reset by peer") and never runs.
# A server that stays ten seconds after its last program serves a whole run
# of tests.  (It says so with exit code 2 when one runs already.)
if command -v wineserver >/dev/null 2>&1; then
  wineserver=wineserver
else
  wineserver=/usr/lib/wine/wineserver64
fi
mkdir -p "$prefix"
"$wineserver" -p10 </dev/null >/dev/null 2>&1 || true
if [ ! -f "$prefix/.ready" ]; then
  (
    flock 9
    if [ ! -f "$prefix/.ready" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
      touch "$prefix/.ready"
    fi
  ) 9>"$prefix.lock"
fi
exec "$wine" "$@"
