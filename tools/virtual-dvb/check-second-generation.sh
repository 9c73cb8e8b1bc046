#!/usr/bin/env bash
# check-second-generation.sh BUILD_DIR
# Checks the second-generation part of the adapter and the samples with
# libdvbv5's own tools, through "quiva-virtual-dvb run": dvbv5-scan finds
# every DVB-T2 service of both PLPs and every DVB-S2 one with the
# parameters of the networks' dvbv5-channels.conf; dvbv5-zap locks them,
# and not a DVB-T2 channel tuned as DVB-T; the v3 dvb-apps tools on a
# DVB-T2 tuner see the first generation only; and a 60 s capture of a
# looped sample from dvr0 lasts 60 s for ffprobe. One line per check
# (PASS, FAIL, SKIP), then "N passed, N failed, N skipped"; exit status 0,
# 1 on a failure, 77 when nothing could run (not root, no dvbv5 tools).
set -u
BUILD=$(cd "${1:?usage: check-second-generation.sh BUILD_DIR}" && pwd)
# shellcheck source=client-checks.sh
. "$(dirname "$0")/client-checks.sh"
S=$WORK/s
capture_seconds=60

result() {
    echo "$*" >> "$WORK/results"
}

client() {
    "$VDVB" run --quiet --root "$MOUNT" -- "$@"
}

# compare_channels EXPECTED FOUND KEY...: every service of EXPECTED is in
# FOUND (by name) with the same values of the keys EXPECTED gives.
compare_channels() {
    python3 - "$@" <<'EOF'
import sys

def read(path):
    channels, current = {}, None
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = channels.setdefault(line[1:-1], {})
        elif "=" in line and current is not None:
            key, value = (part.strip() for part in line.split("=", 1))
            current[key] = value
    return channels

expected, found, keys = read(sys.argv[1]), read(sys.argv[2]), sys.argv[3:]
faults = []
for name, wanted in expected.items():
    got = found.get(name)
    if got is None:
        faults.append("%s not found" % name)
        continue
    for key in keys:
        if key in wanted and got.get(key) != wanted[key]:
            faults.append("%s: %s = %s, not %s" % (name, key, got.get(key), wanted[key]))
print("; ".join(faults) if faults else "%d services, %s as planned" % (len(expected), " ".join(keys)))
sys.exit(1 if faults else 0)
EOF
}

check() {
    local what=$1
    shift
    local output
    if output=$("$@" 2>&1); then
        result "PASS $what: $output"
    else
        result "FAIL $what: $output"
    fi
}

# scan NETWORK ADAPTER [OPTION...]: dvbv5-scan with the network's DVBv5
# tuning file; the channels it writes must be those of the plan.
scan() {
    local network=$1 adapter=$2
    shift 2
    local keys="SERVICE_ID VIDEO_PID AUDIO_PID FREQUENCY DELIVERY_SYSTEM STREAM_ID MODULATION"
    if [[ $network == dvb-t2 ]]; then
        keys+=" BANDWIDTH_HZ TRANSMISSION_MODE GUARD_INTERVAL CODE_RATE_HP"
    else
        keys+=" SYMBOL_RATE INNER_FEC ROLLOFF PILOT POLARIZATION"
    fi
    if ! timeout 120 "$VDVB" run --quiet --root "$MOUNT" -- dvbv5-scan -a "$adapter" "$@" -o "$WORK/$network.found" \
            "$S/$network/dvbv5-tuning" > "$WORK/$network.scan" 2>&1; then
        result "FAIL dvbv5-scan $network: $(tail -3 "$WORK/$network.scan")"
        return
    fi
    # shellcheck disable=SC2086
    check "dvbv5-scan $network" compare_channels "$S/$network/dvbv5-channels.conf" "$WORK/$network.found" $keys
}

# zap WHAT ADAPTER CHANNELS NAME LOCKS [OPTION...]: dvbv5-zap -x tunes and
# reports the frontend's status; LOCKS is yes or no.
zap() {
    local what=$1 adapter=$2 channels=$3 name=$4 locks=$5
    shift 5
    local output locked=no
    output=$(timeout 30 "$VDVB" run --quiet --root "$MOUNT" -- dvbv5-zap -a "$adapter" "$@" -c "$channels" -x -t 3 \
        "$name" 2>&1)
    grep -q "^Lock" <<< "$output" && locked=yes
    if [[ $locked == "$locks" ]]; then
        result "PASS dvbv5-zap $what: lock $locked"
    else
        result "FAIL dvbv5-zap $what: lock $locked: $(tail -3 <<< "$output")"
    fi
}

# The v3 tools on the DVB-T2 tuner: scan finds the DVB-T services and tzap
# locks them; the DVB-T2 frequency tuned the v3 way (as DVB-T) does not lock.
legacy_tools() {
    if ! command -v scan > /dev/null || ! command -v tzap > /dev/null; then
        result "SKIP dvb-apps scan and tzap: not installed"
        return
    fi
    timeout 120 "$VDVB" run --quiet --root "$MOUNT" -- scan -a 0 "$S/dvb-t/initial-tuning" \
        > "$WORK/legacy.conf" 2> "$WORK/legacy.log"
    local missing
    missing=$(cut -d: -f1 "$S/dvb-t/channels.conf" | grep '^[^[]' | while read -r name; do
        grep -q "^$name:" "$WORK/legacy.conf" || echo "$name"; done)
    if [[ -z $missing && ! -s <(grep -i "Quiva .* HD:690" "$WORK/legacy.conf") ]]; then
        result "PASS dvb-apps scan on the DVB-T2 tuner: every DVB-T service"
    else
        result "FAIL dvb-apps scan on the DVB-T2 tuner: missing ${missing:-none}: $(tail -3 "$WORK/legacy.log")"
    fi
    local first t2
    first=$(head -1 "$S/dvb-t/channels.conf" | cut -d: -f1)
    t2="Quiva T2:690000000:INVERSION_AUTO:BANDWIDTH_8_MHZ:FEC_AUTO:FEC_AUTO:QAM_AUTO:TRANSMISSION_MODE_AUTO"
    t2+=":GUARD_INTERVAL_AUTO:HIERARCHY_AUTO:785:786:1313"
    { cat "$S/dvb-t/channels.conf"; echo "$t2"; } > "$WORK/tzap.conf"
    for name in "$first" "Quiva T2"; do
        local output locked=no
        output=$(timeout 10 "$VDVB" run --quiet --root "$MOUNT" -- tzap -a 0 -c "$WORK/tzap.conf" -x "$name" 2>&1)
        grep -q "FE_HAS_LOCK" <<< "$output" && locked=yes
        local wanted=yes
        [[ $name == "Quiva T2" ]] && wanted=no
        if [[ $locked == "$wanted" ]]; then
            result "PASS tzap $name on the DVB-T2 tuner: lock $locked"
        else
            result "FAIL tzap $name on the DVB-T2 tuner: lock $locked: $(tail -3 <<< "$output")"
        fi
    done
}

# A capture of the looped 4 s sample from the adapter's dvr0 for a minute:
# one stream whose time stamps run on, so ffprobe reads a minute. dvbv5-zap
# -r sets up dvr0 for the whole multiplex (-P); with -p instead of -P it
# never gets that far without -o.
capture() {
    local out=$WORK/capture.ts
    client sh -c '
        dvbv5-zap -a 1 -c "$1" -r -P -t 200 "Quiva Eins HD" > "$2.zap" 2>&1 &
        zap=$!
        for _ in $(seq 100); do grep -q "can now be opened" "$2.zap" && break; sleep 0.1; done
        timeout "$3" cat /dev/dvb/adapter1/dvr0 > "$2"
        kill $zap' sh "$S/dvb-t2/dvbv5-channels.conf" "$out" "$capture_seconds"
    local duration streams
    # (Decoders report the pictures cut at the start: stderr is left out.)
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out" 2> /dev/null)
    streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$out" 2> /dev/null | sort -u | grep . \
        | tr '\n' ' ')
    if awk -v d="$duration" -v s="$capture_seconds" 'BEGIN { exit !(d + 0 >= s - 1 && d + 0 <= s + 1) }' \
        && [[ $streams == "aac eac3 epg hevc " ]]; then
        result "PASS capture of ${capture_seconds} s: ffprobe reads $duration s of $streams"
    else
        result "FAIL capture of ${capture_seconds} s: ffprobe reads '$duration' s of '$streams'"
    fi
}

need_root
if ! command -v dvbv5-scan > /dev/null || ! command -v dvbv5-zap > /dev/null || ! command -v ffprobe > /dev/null; then
    skip "dvbv5-scan, dvbv5-zap (dvb-tools) and ffprobe are needed"
fi
"$MUX" --output "$S" --networks dvb-t,dvb-t2,dvb-s2 --seconds 4 > "$WORK/mux.log" 2>&1 \
    || { cat "$WORK/mux.log"; exit 1; }
# adapter0 a DVB-T2 tuner with the DVB-T network too, adapter1 a DVB-T2
# tuner for the capture, adapter2 the DVB-S2 tuner.
sed -e '/^\[adapter0\]/,/^$/s/^type=DVB-T$/type=DVB-T2/' \
    -e '/^\[transponder dvb-t2-/,/^$/s/^adapters=1$/adapters=0;1/' "$S/virtual-dvb.conf" > "$S/mixed.conf"
mount_adapters "$S/mixed.conf"

capture & capturing=$!
scan dvb-t2 0
sed 's/= DVBT2$/= DVBT/' "$S/dvb-t2/dvbv5-channels.conf" > "$WORK/as-dvbt.conf"
zap "DVB-T2 PLP 1" 0 "$S/dvb-t2/dvbv5-channels.conf" "Quiva Drei HD" yes
zap "DVB-T2 channel tuned as DVB-T" 0 "$WORK/as-dvbt.conf" "Quiva Drei HD" no
legacy_tools
scan dvb-s2 2 -l UNIVERSAL
zap "DVB-S2 input stream 1" 2 "$S/dvb-s2/dvbv5-channels.conf" "Quiva Sat Mehrfach" yes -l UNIVERSAL
wait "$capturing"

summarise "$WORK/results"
