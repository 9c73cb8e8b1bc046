#!/usr/bin/env bash
# The demo: quiva on virtual DVB adapters that play the sample multiplexes.
#   tools/demo/demo.sh BUILD_DIR [--first-run] [quiva arguments]
# ./run demo calls it inside a private D-Bus session with its own HOME.
# The sample channels are put into that HOME's database first, so a channel
# plays at once; --first-run starts with an empty database instead.
# QUIVA_DEMO_NETWORKS picks the networks, one adapter each (default:
# dvb-t,dvb-t2,atsc; also dvb-c, dvb-s and dvb-s2). The samples are made once into <repo>/.cache/demo (or
# QUIVA_DEMO_CACHE) and made again only when the network list or the
# generator changes or their guide gets old.
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 BUILD_DIR [quiva arguments]" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd)
shift
FIRST_RUN=0
if [[ ${1:-} == --first-run ]]; then
    FIRST_RUN=1
    shift
fi
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
CACHE=${QUIVA_DEMO_CACHE:-$ROOT/.cache/demo}
NETWORKS=${QUIVA_DEMO_NETWORKS:-dvb-t,dvb-t2,atsc}
GENERATOR=$BUILD/tools/sample-mux/quiva-sample-mux
VIRTUAL_DVB=$BUILD/tools/virtual-dvb/quiva-virtual-dvb
QUIVA=$BUILD/quiva
DEMO_CHANNELS=$BUILD/tools/demo/quiva-demo-channels
MAX_GUIDE_AGE=$((3 * 24 * 3600))  # the guide covers seven days from its base time

for program in "$GENERATOR" "$VIRTUAL_DVB" "$QUIVA" "$DEMO_CHANNELS"; do
    if [[ ! -x $program ]]; then
        echo "demo: $program is missing; build first (./run build)" >&2
        exit 1
    fi
done
if [[ ! -e /dev/fuse ]] || ! command -v fusermount3 >/dev/null; then
    echo "demo: the virtual adapters need /dev/fuse and fusermount3 (Debian package fuse3)" >&2
    exit 1
fi

samples_are_current() {
    [[ -f $CACHE/virtual-dvb.conf && -f $CACHE/base-time && -f $CACHE/networks ]] || return 1
    [[ $(cat "$CACHE/networks") == "$NETWORKS" ]] || return 1
    # A rebuilt generator may write different samples.
    [[ ! $GENERATOR -nt $CACHE/base-time ]] || return 1
    local base
    base=$(cat "$CACHE/base-time")
    (($(date +%s) - base < MAX_GUIDE_AGE))
}

if ! samples_are_current; then
    echo "demo: writing the sample multiplexes ($NETWORKS) into $CACHE"
    rm -rf "$CACHE.new"
    mkdir -p "$CACHE.new"
    "$GENERATOR" --output "$CACHE.new" --networks "$NETWORKS"
    echo "$NETWORKS" > "$CACHE.new/networks"
    rm -rf "$CACHE"
    mv "$CACHE.new" "$CACHE"
fi

MOUNT=$(mktemp -d "${TMPDIR:-/tmp}/quiva-demo.XXXXXX")
LOG=$MOUNT.log
virtual_dvb_pid=""

cleanup() {
    trap - EXIT INT TERM HUP
    if [[ -n $virtual_dvb_pid ]]; then
        # The tool unmounts by itself on SIGTERM (lazily when files are still open).
        kill -TERM "$virtual_dvb_pid" 2>/dev/null || true
        wait "$virtual_dvb_pid" 2>/dev/null || true
    fi
    if mountpoint -q "$MOUNT" 2>/dev/null; then
        fusermount3 -u -z "$MOUNT" 2>/dev/null || true
    fi
    rmdir "$MOUNT" 2>/dev/null || true
    rm -f "$LOG"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

"$VIRTUAL_DVB" -f "$CACHE/virtual-dvb.conf" "$MOUNT" > "$LOG" 2>&1 &
virtual_dvb_pid=$!
for _ in $(seq 100); do
    [[ -e $MOUNT/adapter0/frontend0 ]] && break
    if ! kill -0 "$virtual_dvb_pid" 2>/dev/null; then
        echo "demo: quiva-virtual-dvb did not mount:" >&2
        cat "$LOG" >&2
        virtual_dvb_pid=""
        exit 1
    fi
    sleep 0.1
done
if [[ ! -e $MOUNT/adapter0/frontend0 ]]; then
    echo "demo: quiva-virtual-dvb did not mount within 10 s:" >&2
    cat "$LOG" >&2
    exit 1
fi

echo "demo: virtual adapters for $NETWORKS mounted on $MOUNT"
for network in ${NETWORKS//,/ }; do
    if [[ -f $CACHE/$network/channels.conf ]]; then
        echo "demo:   $network: scan with $CACHE/$network/initial-tuning or import $CACHE/$network/channels.conf"
    else
        echo "demo:   $network: scan with $CACHE/$network/dvbv5-tuning or $CACHE/$network/initial-tuning," \
            "or import $CACHE/$network/dvbv5-channels.conf"
    fi
done
if [[ $FIRST_RUN == 0 ]]; then
    imports=()
    for network in ${NETWORKS//,/ }; do
        # Second-generation networks have their channels only in dvbv5-zap's format.
        if [[ -f $CACHE/$network/channels.conf ]]; then
            imports+=("$network=$CACHE/$network/channels.conf")
        elif [[ -f $CACHE/$network/dvbv5-channels.conf ]]; then
            imports+=("$network=$CACHE/$network/dvbv5-channels.conf")
        fi
    done
    mkdir -p "$HOME/.local/share/quiva"
    "$DEMO_CHANNELS" "$HOME/.local/share/quiva/quiva.db" "${imports[@]}"
fi
status=0
# Through the adapter's launcher: its DVBv5 property ioctls reach the
# virtual frontends as they would a kernel's.
PATH=$BUILD/player:$PATH QUIVA_DVB_ROOT=$MOUNT "$VIRTUAL_DVB" run --quiet --root "$MOUNT" -- "$QUIVA" "$@" \
    || status=$?
exit $status
