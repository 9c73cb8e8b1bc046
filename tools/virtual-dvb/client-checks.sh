# Sourced by the scripts that check DVB tools written elsewhere on the
# virtual adapters (check-clients.sh, check-second-generation.sh): the
# temporary folder, the mount, root, and the summary of their result lines.
# Before sourcing, BUILD is the build folder.
VDVB=$BUILD/tools/virtual-dvb/quiva-virtual-dvb
MUX=$BUILD/tools/sample-mux/quiva-sample-mux
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quiva-check-clients.XXXXXX")
MOUNT=$WORK/mnt
adapter_pid=""

cleanup() {
    if [[ -n $adapter_pid ]]; then
        kill "$adapter_pid" 2>/dev/null
        wait "$adapter_pid" 2>/dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# skip TEXT: nothing could run; exit 77.
skip() {
    echo "SKIP: $*"
    echo "0 passed, 0 failed, 1 skipped"
    exit 77
}

# The clients see /dev/dvb and /sys/class/dvb only in a private mount namespace.
need_root() {
    [[ $(id -u) == 0 ]] || skip "/dev/dvb and /sys/class/dvb for the clients need a private mount namespace, so root"
}

# mount_adapters CONFIG: quiva-virtual-dvb in the background on MOUNT.
mount_adapters() {
    mkdir "$MOUNT"
    "$VDVB" -f "$1" "$MOUNT" > "$WORK/adapter.log" 2>&1 &
    adapter_pid=$!
    for _ in $(seq 100); do
        [[ -e $MOUNT/control ]] && break
        sleep 0.1
    done
    [[ -e $MOUNT/control ]] || { echo "quiva-virtual-dvb did not mount:"; cat "$WORK/adapter.log"; exit 1; }
}

# summarise RESULT_FILE...: the lines, their count; exit 1 on a FAIL, 77
# when nothing passed.
summarise() {
    cat "$@"
    local passed failed skipped
    passed=$(cat "$@" | grep -c '^PASS')
    failed=$(cat "$@" | grep -c '^FAIL')
    skipped=$(cat "$@" | grep -c '^SKIP')
    echo "$passed passed, $failed failed, $skipped skipped"
    [[ $failed == 0 ]] || exit 1
    [[ $passed != 0 ]] || exit 77
    exit 0
}
