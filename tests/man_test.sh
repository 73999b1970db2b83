#!/bin/sh
# The manual page is plain ASCII and groff renders it with every warning on
# and says nothing.  Exit 77 (skipped) when groff isn't there, 1 in CI.
set -u
page=$1
status=0

if LC_ALL=C grep -n "$(printf '[^\t -~]')" "$page"; then
  echo "$page: the lines above hold bytes that are not printable ASCII"
  status=1
fi

if ! command -v groff >/dev/null 2>&1; then
  echo "groff not found: the rendering is not checked"
  [ "${CI:-}" = true ] && exit 1  # in CI a missing tool is a failure
  exit 77
fi
# -z: format but write nothing, so only warnings and errors are seen.
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
rc=$?
if [ "$rc" -ne 0 ] || [ -n "$warnings" ]; then
  echo "groff -ww -man -Tutf8 exit code $rc, messages:"
  echo "$warnings"
  status=1
fi
exit $status
