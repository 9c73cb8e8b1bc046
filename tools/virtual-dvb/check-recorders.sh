#!/usr/bin/env bash
# check-recorders.sh BUILD_DIR [USER]
# Other viewers' recorders on the adapter's looped 8 s samples: mpv's
# --stream-record and VLC's stream output each record a minute of the DVB-T
# channel "Quiva Eins" and of the DVB-T2 HEVC channel "Quiva Eins HD", all
# four at once on tuners of their own, and ffprobe must read 60 s (within
# 1 s) of each, with its pictures and sound. A sample that set its time
# stamps back at each loop read as 8 s or less. VLC refuses root: it runs
# as USER (default nobody). One line per check (PASS, FAIL, SKIP), then
# "N passed, N failed, N skipped"; exit status 0, 1 on a failure, 77 when
# nothing could run (not root, neither mpv nor cvlc installed).
set -u
BUILD=$(cd "${1:?usage: check-recorders.sh BUILD_DIR [USER]}" && pwd)
VLC_USER=${2:-nobody}
# shellcheck source=client-checks.sh
. "$(dirname "$0")/client-checks.sh"
S=$WORK/s
OUT=$WORK/recordings
seconds=60

# judge NAME FILE WANTED...: ffprobe's duration of FILE within 1 s of the
# minute, a sound and every codec WANTED among its streams.
judge() {
    local name=$1 file=$2 duration streams missing=""
    shift 2
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" 2> /dev/null)
    # (Decoders report the pictures cut at the start: stderr is left out.)
    streams=$(ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 "$file" 2> /dev/null | sort -u \
        | grep . | tr '\n' ' ')
    # Some sound, whichever track the player chose.
    ffprobe -v error -show_entries stream=codec_type -of default=nw=1:nk=1 "$file" 2> /dev/null | grep -q '^audio$' \
        || missing+=" sound"
    for codec in "$@"; do
        [[ " $streams" == *" $codec "* ]] || missing+=" $codec"
    done
    if awk -v d="$duration" -v s="$seconds" 'BEGIN { exit !(d + 0 >= s - 1 && d + 0 <= s + 1) }' \
        && [[ -z $missing ]]; then
        echo "PASS $name: ffprobe reads $duration s of $streams" > "$WORK/results.$name"
    else
        echo "FAIL $name: ffprobe reads '$duration' s of '$streams'${missing:+, without$missing}" \
            > "$WORK/results.$name"
    fi
}

# mpv CARD CHANNELS_FILE CHANNEL NAME WANTED...: a minute of --stream-record.
mpv_records() {
    local card=$1 file=$2 channel=$3 name=$4
    shift 4
    timeout -s INT "$seconds" "$VDVB" run --quiet --root "$MOUNT" -- mpv --no-config --vo=null --ao=null \
        --dvbin-card="$card" --dvbin-file="$file" --stream-record="$OUT/$name.ts" "dvb://$channel" \
        > "$WORK/$name.log" 2>&1
    judge "$name" "$OUT/$name.ts" "$@"
}

# vlc CARD MRL PROGRAM NAME WANTED...: a minute of the programme's streams
# through VLC's stream output into a transport stream file.
vlc_records() {
    local card=$1 mrl=$2 program=$3 name=$4
    shift 4
    "$VDVB" run --quiet --root "$MOUNT" --user "$VLC_USER" -- cvlc "$mrl" --dvb-adapter="$card" \
        --programs="$program" --sout "#std{access=file,mux=ts,dst=$OUT/$name.ts}" \
        --run-time="$seconds" vlc://quit > "$WORK/$name.log" 2>&1
    judge "$name" "$OUT/$name.ts" "$@"
}

need_root
command -v ffprobe > /dev/null || skip "ffprobe is needed"
command -v mpv > /dev/null || command -v cvlc > /dev/null || skip "neither mpv nor cvlc (vlc-bin) is installed"
"$MUX" --output "$S" --networks dvb-t,dvb-t2 --seconds 8 > "$WORK/mux.log" 2>&1 || { cat "$WORK/mux.log"; exit 1; }
# adapter2 and adapter3 repeat adapter0 (DVB-T) and adapter1 (DVB-T2): a tuner for each recorder.
{
    cat "$S/virtual-dvb.conf"
    printf '\n[adapter2]\ntype=DVB-T\nname=Quiva Virtual DVB-T 2\n\n[adapter3]\ntype=DVB-T2\nname=Quiva Virtual DVB-T2 2\n'
} | sed -e 's/^adapters=0$/adapters=0;2/' -e 's/^adapters=1$/adapters=1;3/' > "$S/recorders.conf"
mount_adapters "$S/recorders.conf"
# The recorders' user writes there.
chmod 755 "$WORK"
mkdir -m 1777 "$OUT"

# mpv reads the zap format; the T2 channel's line from its DVBv5 entry.
awk -v want="Quiva Eins HD" '
    /^\[/ { name = substr($0, 2, length($0) - 2) }
    name == want && $1 == "SERVICE_ID" { sid = $3 }
    name == want && $1 == "VIDEO_PID" { video = $3 }
    name == want && $1 == "AUDIO_PID" { audio = $3; for (i = 4; i <= NF; i++) audio = audio "+" $i }
    END { printf "%s:690000000:INVERSION_AUTO:BANDWIDTH_8_MHZ:FEC_2_3:FEC_NONE:QAM_256:TRANSMISSION_MODE_32K:" \
                 "GUARD_INTERVAL_19_256:HIERARCHY_NONE:%s:%s:%s\n", want, video, audio, sid }
' "$S/dvb-t2/dvbv5-channels.conf" > "$S/dvb-t2/zap-channels.conf"
t2_sid=$(awk '$1 == "SERVICE_ID" { print $3; exit }' "$S/dvb-t2/dvbv5-channels.conf")
t_sid=$(awk -F: '$1 == "Quiva Eins" { print $13 }' "$S/dvb-t/channels.conf")

pids=()
if command -v mpv > /dev/null; then
    mpv_records 0 "$S/dvb-t/channels.conf" "Quiva Eins" "mpv-stream-record-dvb-t" mpeg2video mp2 & pids+=($!)
    mpv_records 1 "$S/dvb-t2/zap-channels.conf" "Quiva Eins HD" "mpv-stream-record-dvb-t2" hevc & pids+=($!)
else
    echo "SKIP mpv: not installed" > "$WORK/results.mpv"
fi
if command -v cvlc > /dev/null; then
    vlc_records 2 "dvb-t://frequency=578000000:bandwidth=8" "$t_sid" "vlc-record-dvb-t" mpeg2video mp2 & pids+=($!)
    vlc_records 3 "dvb-t2://frequency=690000000:bandwidth=8" "$t2_sid" "vlc-record-dvb-t2" hevc eac3 aac \
        & pids+=($!)
else
    echo "SKIP vlc: not installed" > "$WORK/results.vlc"
fi
wait "${pids[@]}"
summarise "$WORK"/results.*
