"""Start-up and channel change of the real quiva with a large channel list
and guide: time to the window, to a moving picture, a channel change from
the click to the new service's moving picture (each split into the first frame
and steady motion), and quiva's resident memory.

    tests/journeys/run-journey BUILD bench/startup/bench_startup.py benchmark

QUIVA_BENCH_CHANNELS (1000), QUIVA_BENCH_EVENTS (300) and QUIVA_BENCH_RUNS (3)
set the size; QUIVA_BENCH_TRACE=1 prints every look at the picture. The split
comes from the moment each log line appears, in one more run with --verbose."""
import os
import re
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "journeys"))

import pyatspi  # noqa: E402
import Xlib.X  # noqa: E402
import Xlib.display  # noqa: E402
from quiva_journey import BUILD, DATABASE, JourneyFailure, run, wait_for  # noqa: E402

CHANNELS = int(os.environ.get("QUIVA_BENCH_CHANNELS", "1000"))
EVENTS = int(os.environ.get("QUIVA_BENCH_EVENTS", "300"))
RUNS = int(os.environ.get("QUIVA_BENCH_RUNS", "3"))
TRACE = bool(os.environ.get("QUIVA_BENCH_TRACE"))

MILESTONES = [
    ("database open", r"Opening database file"),
    ("channels loaded", r"Channels loaded"),
    ("stream manager started", r"Frontend thread running"),
    ("player spawned", r"Spawned engine on pid"),
    ("stored guide loaded", r"Guide loaded in"),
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


class PictureWatch:
    """Looks at the video area every INTERVAL seconds through an X connection of its own (a GetImage of the
    area: no screenshot programs, which took a good part of a second per look) and notes when the picture
    was first lit and from when it moved in every look."""

    INTERVAL = 0.05
    # Steady motion: the picture changed at every look but one for this long.
    STEADY = 0.5

    def __init__(self, quiva, watch, start, reference=None):
        self.quiva, self.watch, self.start, self.reference = quiva, watch, start, reference
        self.display = Xlib.display.Display()
        self.root = self.display.screen().root
        self.area, self.area_at, self.located, self.longest_question = None, 0, False, 0
        self.first_frame = self.steady = None
        self.looks, self.look_times = [], []

    def locate(self):
        # Asked twice a second only (the window is laid out anew as the
        # guide fills): every question is work for quiva's GUI thread.
        now = time.time()
        self.located = self.area is None or now - self.area_at > 0.5
        if self.located:
            self.area, self.area_at = self.video_area(), now
            self.longest_question = max(self.longest_question, time.time() - now)
        return self.area

    def video_area(self):
        extents = self.quiva.video_area().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return extents.x, extents.y, extents.width, extents.height

    def grab(self):
        x, y, width, height = self.locate()
        if width < 16 or height < 16:
            return None
        image = self.root.get_image(x, y, width, height, Xlib.X.ZPixmap, 0xFFFFFFFF)
        return self.frame(image.data, width, height)

    def frame(self, data, width, height):
        return Frame(data, width, height)

    def run(self, timeout=60):
        """Looks until the picture moved for STEADY seconds; returns the frame that first showed it lit."""
        try:
            return self.look_until_steady(timeout)
        finally:
            self.display.close()

    def look_until_steady(self, timeout):
        end = time.time() + timeout
        previous = None
        while time.time() < end:
            looked = time.time()
            self.watch.poll()
            try:
                frame = self.grab()
            except Exception:
                # The video area comes and goes while the window is laid out.
                frame = None
            at = looked - self.start
            self.look_times.append(at)
            wanted = frame is not None and frame.brightness() >= 0.15 and \
                (self.reference is None or frame.is_other_service(self.reference))
            if wanted and self.first_frame is None:
                self.first_frame, self.first_picture = at, frame
            moved = wanted and previous is not None and frame.differs(previous)
            # A look just after a question for the area often found the
            # picture unchanged, steady or not: such a look is not counted.
            if moved or not self.located or not wanted:
                self.looks.append((at, moved))
            if TRACE:
                print("look %.3f lit %s moved %s" % (at, wanted, moved))
            self.steady = self.steady_since()
            if self.steady is not None:
                return self.first_picture
            previous = frame if wanted else None
            time.sleep(max(0, self.INTERVAL - (time.time() - looked)))
        raise JourneyFailure("no moving picture within %d s" % timeout)

    def steady_since(self):
        """The first look of the last STEADY seconds when the picture changed at that look and at all but
        one of the others: one look without a change (seen two or three times a second on a loaded machine)
        is still steady motion, a picture that stands for two looks is not."""
        if not self.looks:
            return None
        at = self.looks[-1][0]
        window = [look for look in self.looks if look[0] >= at - self.STEADY]
        if at - window[0][0] < self.STEADY - self.INTERVAL or not window[0][1]:
            return None
        return window[0][0] if sum(1 for look in window if not look[1]) <= 1 else None

    def intervals(self):
        return [b - a for a, b in zip(self.look_times, self.look_times[1:])]


class Frame:
    """The pixels of one look (32 bits each, blue green red)."""

    STEP = 7  # every seventh pixel counts for brightness and colours

    def __init__(self, data, width, height):
        self.data, self.width, self.height = bytes(data), width, height

    def brightness(self):
        stride = 4 * self.STEP
        samples = len(self.data) // stride or 1
        return sum(sum(self.data[offset::stride]) for offset in range(3)) / (3 * 255.0 * samples)

    def differs(self, other):
        # Blocks of 16 pixels that changed; a moving stripe changes hundreds.
        if len(self.data) != len(other.data):
            return True
        block = 64
        changed = sum(1 for offset in range(0, len(self.data), block)
                      if self.data[offset:offset + block] != other.data[offset:offset + block])
        return changed > 8

    def bar_colours(self, samples=12):
        """The average colours along the bottom of the picture: the samples' colour bars, which differ per
        service."""
        rows = range(int(self.height * 0.965), self.height, 2)
        colours = []
        for index in range(samples):
            columns = range(index * self.width // samples, (index + 1) * self.width // samples, self.STEP)
            pixels = [4 * (row * self.width + column) for row in rows for column in columns]
            colours.append(tuple(sum(self.data[p + channel] for p in pixels) // max(len(pixels), 1)
                                 for channel in (2, 1, 0)))
        return colours

    def is_other_service(self, reference):
        """True when most of the colour bars differ from reference's (a moving stripe changes one or two)."""
        a, b = self.bar_colours(), reference.bar_colours()
        changed = sum(1 for x, y in zip(a, b) if max(abs(p - q) for p, q in zip(x, y)) > 60)
        return changed >= len(a) // 3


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
    figures = {"window": time.time() - start}
    pictures = PictureWatch(quiva, watch, start)
    first_service = pictures.run()
    figures.update(first_frame=pictures.first_frame, steady=pictures.steady)
    figures["rss"] = resident_kib(quiva.process.pid)
    names = journey.channel_names("dvb-t")
    # The channel's button, its number in front as the guide shows it by default.
    button = wait_for(lambda: quiva.find_all(role="radio button", name=r"(?:\d+\. )?" + re.escape(names[4]),
                                             showing=True), 30,
                      "no channel button")[0]
    extents = button.queryComponent().getExtents(0)
    clicked = time.time()
    run(["xdotool", "mousemove", str(extents.x + 20), str(extents.y + extents.height // 2), "click", "1"])
    change = PictureWatch(quiva, LogWatch(quiva, clicked), clicked, reference=first_service)
    change.run()
    figures.update(change_frame=change.first_frame, change_steady=change.steady,
                   intervals=pictures.intervals() + change.intervals(),
                   question=max(pictures.longest_question, change.longest_question), seen=watch.seen)
    quiva.stop()
    journey.programs.remove(quiva)
    return figures


FIGURES = [
    ("window", "to the window"),
    ("first_frame", "to the first frame"),
    ("steady", "to steady motion"),
    ("change_frame", "channel change: click to first frame"),
    ("change_steady", "channel change: click to steady motion"),
]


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
    split = one_run(journey, database, verbose=True)["seen"]
    intervals = [interval for r in results for interval in r["intervals"]]
    print("the picture looked at every %.0f ms (median %.0f ms, longest %.0f ms; the longest question for the "
          "video area's place, which quiva's GUI thread answers, %.0f ms); steady motion: changed at every look "
          "but one for %.1f s, from its first" %
          (1000 * PictureWatch.INTERVAL, 1000 * statistics.median(intervals), 1000 * max(intervals),
           1000 * max(r["question"] for r in results), PictureWatch.STEADY))
    for key, label in FIGURES:
        values = [r[key] for r in results]
        print("%-40s min %.2f s, median %.2f s (%s)" % (label, min(values), statistics.median(values),
                                                         ", ".join("%.2f" % value for value in values)))
    print("%-40s median %d MB" % ("resident memory after start", statistics.median(r["rss"] for r in results) // 1024))
    print("split, from the log of one more run with --verbose (slower: a log line per event):")
    for name, _ in MILESTONES:
        if name in split:
            print("  %-38s %.2f s after start" % (name, split[name]))


def benchmark(journey):
    run_benchmark(journey)
