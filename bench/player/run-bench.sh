#!/usr/bin/env bash
# Builds quiva-player and its bench, then measures start-up times, frames
# shown, delay and CPU on a private Xvfb display (no sound card needed:
# libxine's "file" audio driver, into /dev/null).
#   bench/player/run-bench.sh [runs] [--seconds N] [--skew PPM] [--codec C] [--driver D] [--audio A]
#                              [--player PATH]
# QUIVA_BUILD_DIR names the build folder (default: build/).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${QUIVA_BUILD_DIR:-$ROOT/build}
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target quiva-player bench_player

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quiva-bench.XXXXXX")
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"
exec 3> "$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
[[ -s $tmp/display ]] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) threads"
HOME=$tmp/home DISPLAY=":$(tr -d '\n' < "$tmp/display")" \
    dbus-run-session -- "$BUILD/bench/player/bench_player" "$@"
