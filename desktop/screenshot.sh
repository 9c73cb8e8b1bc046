#!/usr/bin/env bash
# Takes the README's picture of the main window: the demo (virtual tuners,
# sample channels with their guide) on a private X server, D-Bus session and
# home, photographed once the picture and the guide are up.
#   desktop/screenshot.sh [BUILD_DIR] [OUTPUT.png]
# Defaults: build/ and desktop/screenshots/main-window.png.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
OUTPUT=${2:-$ROOT/desktop/screenshots/main-window.png}
WAIT=${QUIVA_SCREENSHOT_WAIT:-20}

if [[ -z ${QUIVA_SCREENSHOT_SESSION:-} ]]; then
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/quiva-screenshot.XXXXXX")
    trap 'rm -rf "$tmp"' EXIT
    mkdir -p "$tmp/home"
    HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share \
    XDG_CACHE_HOME=$tmp/home/.cache QUIVA_SCREENSHOT_SESSION=1 LANGUAGE=${LANGUAGE:-en} \
        xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" dbus-run-session -- "$0" "$BUILD" "$OUTPUT"
    exit $?
fi

# Inside the private session: the demo in the background, a picture, the end.
gconftool-2 --type string --set /apps/quiva/video_driver xshm
gconftool-2 --type string --set /apps/quiva/audio_driver none
gconftool-2 --type int --set /apps/quiva/width 1000
gconftool-2 --type int --set /apps/quiva/height 740
setsid "$ROOT/tools/demo/demo.sh" "$BUILD" > "$HOME/demo.log" 2>&1 &
demo=$!
stop_demo() { kill -TERM -- "-$demo" 2>/dev/null || true; wait "$demo" 2>/dev/null || true; }
trap stop_demo EXIT
for _ in $(seq "$WAIT"); do
    grep -q "Spawned engine on pid" "$HOME/demo.log" 2>/dev/null && break
    sleep 1
done
# Time for the first pictures and the guide of the sample multiplex.
sleep "${QUIVA_SCREENSHOT_SETTLE:-8}"
window=$(xdotool search --onlyvisible --name '^Quiva - ' | head -1)
if [[ -z $window ]]; then
    echo "screenshot: no main window; the demo said:" >&2
    cat "$HOME/demo.log" >&2
    exit 1
fi
mkdir -p "$(dirname "$OUTPUT")"
import -window "$window" "$OUTPUT"
echo "screenshot: $OUTPUT"
