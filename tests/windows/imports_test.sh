#!/bin/sh
# The Windows programs are statically linked: every DLL they import is one
# of Windows' own (KERNEL32, msvcrt, the UCRT's API sets), none of MinGW's
# (libstdc++-6, libgcc_s_seh-1, libwinpthread-1).
# Usage: imports_test.sh OBJDUMP PROGRAM.exe...
set -u
objdump=$1
shift
status=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [ -z "$dlls" ]; then
    echo "FAIL: $exe: no imports found"
    status=1
    continue
  fi
  for dll in $dlls; do
    case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) echo "$(basename "$exe"): $dll" ;;
      *) echo "FAIL: $(basename "$exe") imports $dll"; status=1 ;;
    esac
  done
done
exit $status
