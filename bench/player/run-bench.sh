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
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) threads"
HOME=$tmp/home "$ROOT/tests/support/own-display" \
    dbus-run-session -- "$BUILD/bench/player/bench_player" "$@"
