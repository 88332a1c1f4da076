#!/usr/bin/env bash
# Prepares a Wine prefix and keeps its server running for ctest, or stops it.
#   cmake/wine-session.sh start PREFIX
#   cmake/wine-session.sh stop PREFIX
# Wine's background processes (the server, services.exe, ...) must not hold
# ctest's output pipes, or ctest waits for them forever. So the prefix is
# made, and the server and services are started, from here, with every
# standard stream detached. Starting twice is harmless.
set -euo pipefail
action=${1:?start or stop}
prefix=${2:?Wine prefix}

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH DISPLAY

case $action in
  start)
    mkdir -p "$prefix"
    if [ ! -f "$prefix/system.reg" ]; then
      wineboot -i </dev/null >/dev/null 2>&1 || true
      wineserver -w
    fi
    # A persistent server, and the services every program start would
    # otherwise launch, both detached from the caller's output.
    wineserver -p </dev/null >/dev/null 2>&1 || true # 2: already running
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
