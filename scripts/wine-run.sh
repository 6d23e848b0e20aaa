#!/usr/bin/env bash
# Runs a Windows test program under Wine, in a private prefix that is made
# on first use. CTest calls this as the cross-compiling emulator:
#
#   scripts/wine-run.sh win32|win64 PREFIX PROGRAM [ARGS...]
#
# QPI_WINEPREFIX, when set, overrides PREFIX. No display, no TTY needed.
set -euo pipefail
arch=$1 prefix=${QPI_WINEPREFIX:-$2}
shift 2

case "$arch" in
  win32) loader=/usr/lib/wine/wine ;;
  win64) loader=/usr/lib/wine/wine64 ;;
  *) echo "wine-run: unknown arch '$arch'" >&2; exit 2 ;;
esac
export WINEPREFIX=$prefix WINEARCH=$arch WINELOADER=$loader
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

# One booted prefix, made once even when tests start in parallel. The
# server lingers 30 s after its last client, so that later runs are fast.
# The server and the services that the first program of a session starts
# live on after it; they are started here, detached from our output, since
# processes that inherited CTest's pipes would hold them open and CTest
# would wait for them.
mkdir -p "$prefix"
start_server() {
  wineserver -p30 </dev/null >/dev/null 2>&1 || true
  "$loader" wineboot </dev/null >/dev/null 2>&1 || true
}
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    start_server
    "$loader" wineboot -i </dev/null >/dev/null 2>&1
  fi
) 9>"$prefix.lock"
start_server
exec "$loader" "$@" </dev/null
