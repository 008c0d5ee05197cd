#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, without any window: a prefix of
# its own under the build tree (made on first use), no display driver, no crash dialog,
# no debug chatter.  Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
prefix="$1"
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$prefix/.zk-ready" ]; then
    mkdir -p "$prefix"
    (
        flock 9
        if [ ! -f "$prefix/.zk-ready" ]; then
            wineboot -i >/dev/null 2>&1
            # No display driver at all: a window cannot be made, so a message box
            # returns at once instead of waiting for a click on an invisible desktop.
            wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d none /f >/dev/null 2>&1
            wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
            wineserver -w
            touch "$prefix/.zk-ready"
        fi
    ) 9>"$prefix.lock"
fi
exec wine "$@"
