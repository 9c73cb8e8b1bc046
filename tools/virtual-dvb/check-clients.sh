#!/usr/bin/env bash
# check-clients.sh BUILD_DIR
# Runs DVB tools written elsewhere (dvb-fe-tool, dvbv5-scan, dvbv5-zap,
# w_scan, and the dvb-apps scan and tzap/czap/szap/azap) through
# "quiva-virtual-dvb run" against the sample DVB-T, DVB-C, DVB-S and ATSC
# networks of quiva-sample-mux, and checks what they report and record
# against the networks' channels.conf. One line per check: PASS, FAIL,
# SKIP (tool not installed), XFAIL (a fault of the tool itself, named); then
# "N passed, N failed, N skipped". Exit status 0 when nothing failed, 1 on a
# failure, 77 when no check could run (no tool installed, or not root).
set -u
BUILD=$(cd "${1:?usage: check-clients.sh BUILD_DIR}" && pwd)
# shellcheck source=client-checks.sh
. "$(dirname "$0")/client-checks.sh"

# result NETWORK STATUS TEXT: one line into the network's own list, since
# the networks are checked side by side.
result() {
    local network=$1 status=$2
    shift 2
    echo "$status $network: $*" >> "$WORK/results.$network"
}

have() {
    command -v "$1" > /dev/null 2>&1
}

client() {
    "$VDVB" run --root "$MOUNT" -- "$@"
}

# Continuity gaps of a recording: a counter that neither follows nor
# repeats the one before on its PID (null packets aside).
continuity_gaps() {
    od -An -v -tu1 -w188 "$1" | awk '
        { pid = ($2 % 32) * 256 + $3
          if (pid == 8191 || int($4 / 16) % 2 == 0) next
          cc = $4 % 16
          if ((pid in last) && cc != (last[pid] + 1) % 16 && cc != last[pid]) gaps++
          last[pid] = cc }
        END { print gaps + 0 }'
}

# The part of a recording from its first whole picture (a PES packet of the
# video PID starting with an MPEG-2 sequence header or an H.264 sequence
# parameter set) to the last PES start: a recording cut at any moment
# begins and ends in the middle of pictures, which decoders report.
whole_pictures() {
    local file=$1 video=$2 out=$3 range
    range=$(od -An -v -tu1 -w188 "$file" | awk -v video="$video" '
        ($2 % 32) * 256 + $3 != video || int($2 / 64) % 2 == 0 { next }
        { last = NR
          if (first) next
          for (i = 5; i <= 185; i++)
              if ($i == 0 && $(i + 1) == 0 && $(i + 2) == 1 && ($(i + 3) == 179 || $(i + 3) % 32 == 7)) {
                  first = NR; break } }
        END { print first + 0, last + 0 }')
    read -r first last <<< "$range"
    [[ $first -gt 0 && $last -gt $first ]] || return 1
    dd if="$file" of="$out" bs=188 skip=$((first - 1)) count=$((last - first)) status=none
}

# check_recording NETWORK TOOL FILE VIDEO_PID: whole pictures decode without
# an error, and no packet is missing anywhere.
check_recording() {
    local network=$1 tool=$2 file=$3 video=$4 errors gaps
    if [[ ! -s $file ]]; then
        result "$network" FAIL "$tool recorded nothing"
        return
    fi
    gaps=$(continuity_gaps "$file")
    if ! whole_pictures "$file" "$video" "$file.pictures"; then
        result "$network" FAIL "$tool recorded no whole picture of PID $video"
        return
    fi
    errors=$(ffmpeg -nostdin -v error -i "$file.pictures" -map 0:v:0 -f null - 2>&1 | head -5)
    if [[ -z $errors && $gaps == 0 ]]; then
        result "$network" PASS "$tool records $(($(stat -c %s "$file") / 188)) packets, decoded without error, no gap"
    else
        result "$network" FAIL "$tool recording: $gaps continuity gaps; ffmpeg: ${errors:-no error}"
    fi
}

# Services of a network as "sid|name|frequency|video|audio", from channels.conf.
expected_services() {
    local network=$1
    awk -F: -v satellite="$([[ $network == dvb-s ]] && echo 1)" '
        /^#/ || NF < 5 { next }
        { frequency = satellite ? $2 * 1000 : $2
          print $NF "|" $1 "|" frequency "|" $(NF - 2) "|" $(NF - 1) }' "$WORK/s/$network/channels.conf"
}

# Known faults of the tools, not of the adapter: NETWORK|SERVICE_ID|reason.
known_fault() {
    local network=$1 sid=$2
    case "$network|$sid" in
        dvb-s\|786) echo "libdvbv5 reads the UCS-2 name (character table 0x11) in host byte order" ;;
        atsc\|2 | atsc\|3 | atsc\|4)
            echo "libdvbv5 refuses the ATSC service location descriptor as too small and loses the channels after it" ;;
    esac
}

check_frontend() {
    local network=$1 adapter=$2 system=$3 out
    have dvb-fe-tool || { result "$network" SKIP "dvb-fe-tool not installed"; return; }
    out=$(client dvb-fe-tool -a "$adapter" 2>&1)
    if grep -q "DVB API Version 5\." <<< "$out" && grep -q "Current v5 delivery system: $system\$" <<< "$out"; then
        result "$network" PASS "dvb-fe-tool: API 5, delivery system $system"
    else
        result "$network" FAIL "dvb-fe-tool: $(tr '\n' ' ' <<< "$out" | head -c 300)"
    fi
}

# Blocks of a DVBv5 channel file as "sid|name|frequency|video|audio".
scanned_services() {
    awk '
        /^\[/ { if (name != "") print sid "|" name "|" frequency "|" video "|" audio
                name = substr($0, 2, length($0) - 2); sid = frequency = video = audio = "" }
        $1 == "SERVICE_ID" { sid = $3 }
        $1 == "FREQUENCY" { frequency = $3 }
        $1 == "VIDEO_PID" { video = $3 }
        $1 == "AUDIO_PID" { audio = $3 }
        END { if (name != "") print sid "|" name "|" frequency "|" video "|" audio }' "$1"
}

check_scan() {
    local network=$1 adapter=$2 lnb=() found sid name frequency video audio reason
    have dvbv5-scan || { result "$network" SKIP "dvbv5-scan not installed"; return 1; }
    [[ $network == dvb-s ]] && lnb=(-l UNIVERSAL)
    client dvbv5-scan -a "$adapter" "${lnb[@]}" -I CHANNEL -o "$WORK/$network.conf" \
        "$WORK/s/$network/initial-tuning" > "$WORK/$network.scan.log" 2>&1
    [[ -s $WORK/$network.conf ]] || { result "$network" FAIL "dvbv5-scan found nothing"; return 1; }
    while IFS='|' read -r sid name frequency video audio; do
        found=$(scanned_services "$WORK/$network.conf" | awk -F'|' -v sid="$sid" -v f="$frequency" \
            '$1 == sid && $3 == f')
        # The zap format writes 0 for a service without video.
        [[ $video == 0 ]] && video=""
        reason=$(known_fault "$network" "$sid")
        # ATSC channels are named by the short name of the channel table;
        # a service without a name gets each tool's own placeholder.
        if [[ -n $found && ( $network == atsc || $name =~ ^\[[0-9a-f]{4}\]$
            || $(cut -d'|' -f2 <<< "$found") == "$name" ) ]] \
            && [[ $(cut -d'|' -f4 <<< "$found") == "$video" && $(cut -d'|' -f5 <<< "$found") == "$audio" ]]; then
            result "$network" PASS "dvbv5-scan: service $sid '$name' at $frequency, video '$video', audio $audio"
        elif [[ -n $reason ]]; then
            result "$network" XFAIL "dvbv5-scan: service $sid '$name': $reason"
        else
            result "$network" FAIL "dvbv5-scan: service $sid '$name' at $frequency, video '$video'," \
                "audio $audio; found '${found:-nothing}'"
        fi
    done < <(expected_services "$network")
}

# dvbv5-zap -t 5 -o on the first television service the scan found.
check_zap() {
    local network=$1 adapter=$2 lnb=() name video
    have dvbv5-zap || { result "$network" SKIP "dvbv5-zap not installed"; return; }
    [[ $network == dvb-s ]] && lnb=(-l UNIVERSAL)
    IFS='|' read -r _ name _ video _ < <(scanned_services "$WORK/$network.conf" | awk -F'|' '$4 != ""')
    client dvbv5-zap -a "$adapter" "${lnb[@]}" -c "$WORK/$network.conf" -p -t 5 -o "$WORK/$network.v5.ts" \
        "$name" > "$WORK/$network.zap.log" 2>&1
    check_recording "$network" "dvbv5-zap -t 5 -o '$name'" "$WORK/$network.v5.ts" "$video"
}

# tzap, czap, szap, azap -r: channels.conf as written, dvr0 read by cat.
check_legacy_zap() {
    local network=$1 adapter=$2 tool=$3 name video
    have "$tool" || { result "$network" SKIP "$tool not installed"; return; }
    IFS='|' read -r _ name _ video _ < <(expected_services "$network" | awk -F'|' '$4 != 0')
    client sh -c "$tool -a $adapter -c '$WORK/s/$network/channels.conf' -r '$name' > '$WORK/$network.zap-r.log' 2>&1 &
        zap=\$!; sleep 1; timeout 5 cat /dev/dvb/adapter$adapter/dvr0 > '$WORK/$network.$tool.ts'; kill \$zap"
    check_recording "$network" "$tool -r '$name'" "$WORK/$network.$tool.ts" "$video"
}

# check_zap_list NETWORK TOOL FILE: a channel list in the zap format names
# every service with a stream, at its frequency (DVB-S in MHz).
check_zap_list() {
    local network=$1 tool=$2 file=$3 missing=0 total=0 sid scale=1
    [[ $network == dvb-s ]] && scale=1000
    # A zap line needs a stream to tune to: data-only services are left out.
    while IFS='|' read -r sid _ frequency video audio; do
        [[ $video == 0 && $audio == 0 ]] && continue
        total=$((total + 1))
        awk -F: -v sid="$sid" -v f="$frequency" -v scale="$scale" '$NF == sid && $2 * scale == f { found = 1 }
            END { exit !found }' "$file" || missing=$((missing + 1))
    done < <(expected_services "$network")
    if [[ $missing == 0 ]]; then
        result "$network" PASS "$tool finds all $total services"
    else
        result "$network" FAIL "$tool misses $missing of $total services"
    fi
}

check_w_scan() {
    local network=$1 adapter=$2 type=$3
    have w_scan || { result "$network" SKIP "w_scan not installed"; return; }
    client w_scan -f"$type" -a "$adapter" -I "$WORK/s/$network/initial-tuning" -X > "$WORK/$network.w_scan" \
        2> "$WORK/$network.w_scan.log"
    check_zap_list "$network" "w_scan -f$type" "$WORK/$network.w_scan"
}

# The dvb-apps scan, which tunes with the legacy calls only.
check_legacy_scan() {
    local network=$1 adapter=$2 atsc=()
    have scan || { result "$network" SKIP "scan (dvb-apps) not installed"; return; }
    [[ $network == atsc ]] && atsc=(-A 1)
    client scan -a "$adapter" "${atsc[@]}" "$WORK/s/$network/initial-tuning" > "$WORK/$network.scan" \
        2> "$WORK/$network.legacy-scan.log"
    check_zap_list "$network" "scan (dvb-apps)" "$WORK/$network.scan"
}

check_network() {
    local network=$1 adapter=$2 system=$3 zap=$4 w_scan_type=$5
    check_frontend "$network" "$adapter" "$system"
    if check_scan "$network" "$adapter"; then
        check_zap "$network" "$adapter"
    elif have dvbv5-zap; then
        result "$network" FAIL "dvbv5-zap not run: the scan gave no channel file"
    fi
    check_legacy_scan "$network" "$adapter"
    check_legacy_zap "$network" "$adapter" "$zap"
    if [[ -n $w_scan_type ]]; then
        check_w_scan "$network" "$adapter" "$w_scan_type"
    fi
}

need_root
"$MUX" --output "$WORK/s" --networks dvb-t,dvb-c,dvb-s,atsc --seconds 2 > "$WORK/mux.log" 2>&1 \
    || { cat "$WORK/mux.log"; exit 1; }
mount_adapters "$WORK/s/virtual-dvb.conf"
if ! probe=$(client true 2>&1); then
    skip "no private mount namespace for the clients: $probe"
fi

checks=()
check_network dvb-t 0 DVBT tzap t & checks+=($!)
check_network dvb-c 1 DVBC/ANNEX_A czap c & checks+=($!)
check_network dvb-s 2 DVBS szap "" & checks+=($!)
check_network atsc 3 ATSC azap a & checks+=($!)
wait "${checks[@]}"

summarise "$WORK"/results.*
