"""Start-up and channel change of the real quiva with a large channel list
and guide: time to the window, to a moving picture, a channel change from
the click to the new service's moving picture, and quiva's resident memory.

    tests/journeys/run-journey BUILD bench/startup/bench_startup.py benchmark

QUIVA_BENCH_CHANNELS (1000), QUIVA_BENCH_EVENTS (300) and QUIVA_BENCH_RUNS (3)
set the size. The split comes from the moment each log line appears, in one
more run with --verbose."""
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "journeys"))

from quiva_journey import BUILD, DATABASE, is_other_service, picture_brightness, run, wait_for  # noqa: E402

CHANNELS = int(os.environ.get("QUIVA_BENCH_CHANNELS", "1000"))
EVENTS = int(os.environ.get("QUIVA_BENCH_EVENTS", "300"))
RUNS = int(os.environ.get("QUIVA_BENCH_RUNS", "3"))

MILESTONES = [
    ("database open", r"Opening database file"),
    ("channels loaded", r"Channels loaded"),
    ("stream manager started", r"Frontend thread running"),
    ("player spawned", r"Spawned engine on pid"),
]


class LogWatch:
    """When each milestone line first appeared in the log, polled every few milliseconds."""

    def __init__(self, quiva, start):
        self.quiva, self.start, self.seen = quiva, start, {}
        self.log = open(quiva.log_path, errors="replace")

    def poll(self):
        # Only what was added since the last look: a verbose log of a large
        # guide runs to many megabytes.
        text = self.log.read()
        now = time.time() - self.start
        for name, pattern in MILESTONES:
            if name not in self.seen and re.search(pattern, text):
                self.seen[name] = now


def moving_picture(quiva, watch, reference=None):
    """Waits until the picture is lit (and another service than reference) and moves."""
    def probe():
        watch.poll()
        first = quiva.screenshot("bench-a", quiva.video_area())
        if picture_brightness(first) < 0.15 or (reference and not is_other_service(reference, first)):
            return None
        time.sleep(0.1)
        second = quiva.screenshot("bench-b", quiva.video_area())
        return first if pictures_differ(first, second) else None
    # A screenshot holds the X server for a moment: looking too often keeps
    # the player from drawing at all.
    return wait_for(probe, 60, "no moving picture", interval=0.2)


def pictures_differ(first, second):
    result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, universal_newlines=True)
    figures = re.findall(r"[0-9.e+]+", result.stderr)
    return bool(figures) and float(figures[0]) > 100


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        return int(re.search(r"VmRSS:\s+(\d+)", status.read()).group(1))


def one_run(journey, database, verbose=False):
    os.makedirs(os.path.dirname(DATABASE), exist_ok=True)
    shutil.copy(database, DATABASE)
    # Each run starts on the first channel: the last one changed to the
    # channel it clicks, which would then be no change at all.
    run(["gconftool-2", "--unset", "/apps/quiva/last_channel"])
    start = time.time()
    quiva = journey.start(["--verbose"] if verbose else [])
    watch = LogWatch(quiva, start)
    wait_for(lambda: watch.poll() or quiva.window_id(), 60, "no window", interval=0.01)
    window = time.time() - start
    moving = moving_picture(quiva, watch)
    picture = time.time() - start
    # The next looks write over the same file.
    picture_at = os.path.join(os.environ["JOURNEY_DIR"], "first-service.png")
    shutil.copy(moving, picture_at)
    rss = resident_kib(quiva.process.pid)
    names = journey.channel_names("dvb-t")
    button = wait_for(lambda: quiva.find_all(role="radio button", name=re.escape(names[4]), showing=True), 30,
                      "no channel button")[0]
    extents = button.queryComponent().getExtents(0)
    clicked = time.time()
    run(["xdotool", "mousemove", str(extents.x + 20), str(extents.y + extents.height // 2), "click", "1"])
    moving_picture(quiva, LogWatch(quiva, clicked), reference=picture_at)
    change = time.time() - clicked
    quiva.stop()
    journey.programs.remove(quiva)
    return window, picture, change, rss, watch.seen


def run_benchmark(journey):
    journey.mount("dvb-t")
    database = os.path.join(os.environ["JOURNEY_DIR"], "bench.db")
    made = time.time()
    run([os.path.join(BUILD, "tools/demo/quiva-demo-channels"), "--copies", str(CHANNELS), "--guide", str(EVENTS),
         database, "dvb-t=" + os.path.join(journey.samples(), "dvb-t", "channels.conf")])
    print("quiva.db with %d channels x %d events written in %.1f s (%d MB)" %
          (CHANNELS, EVENTS, time.time() - made, os.path.getsize(database) // 1000000))
    # Timed without --verbose: its log has a line for every event loaded.
    results = [one_run(journey, database) for _ in range(RUNS)]
    split = one_run(journey, database, verbose=True)[4]
    for index, label in enumerate(["to the window", "to a moving picture", "channel change to a moving picture"]):
        values = [r[index] for r in results]
        print("%-36s min %.2f s, median %.2f s (%s)" % (label, min(values), statistics.median(values),
                                                         ", ".join("%.2f" % value for value in values)))
    print("%-36s median %d MB" % ("resident memory after start", statistics.median(r[3] for r in results) // 1024))
    print("split, from the log of one more run with --verbose (slower: a log line per event):")
    for name, _ in MILESTONES:
        if name in split:
            print("  %-34s %.2f s after start" % (name, split[name]))


def benchmark(journey):
    run_benchmark(journey)
