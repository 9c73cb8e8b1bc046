"""Time-shifted viewing on the real window with the real player on the virtual adapter: from the second Space of a
pause to the picture moving on, and from a step back (Left) to the picture of ten seconds before, each read from the
samples' time code in the picture through an X connection of its own (a GetImage of one row of the picture).

    tests/journeys/run-journey BUILD bench/time-shift/bench_time_shift.py benchmark

QUIVA_BENCH_RUNS (5) sets the number of pauses and steps. The key is sent with xdotool, whose own delay (tens of
milliseconds) is part of each figure."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "journeys"))

import pyatspi  # noqa: E402
import Xlib.X  # noqa: E402
import Xlib.display  # noqa: E402
from quiva_journey import TIME_CODE_BITS, JourneyFailure, read_time_code, time_code_place, wait_for  # noqa: E402

RUNS = int(os.environ.get("QUIVA_BENCH_RUNS", "5"))
# Long samples: a step across their loop's seam is not what is measured.
LOOP_SECONDS = 120
INTERVAL = 0.005


class CodeReader:
    """The time code of the picture, one row of the video area at a time."""

    def __init__(self, quiva):
        self.quiva = quiva
        self.display = Xlib.display.Display()
        self.root = self.display.screen().root
        self.locate()

    def locate(self):
        """Where the code is now: the picture may have moved since (asked outside the timed part)."""
        place = wait_for(lambda: time_code_place(self.quiva.screenshot("bench-time-code", self.quiva.video_area())),
                         20, "no time code in the picture")
        extents = self.quiva.video_area().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        left, self.width, row = place
        self.x, self.y = extents.x + left, extents.y + row

    def read(self):
        """The code, or None where the row holds none (the gaps between its cells are black)."""
        data = self.root.get_image(self.x, self.y, self.width, 1, Xlib.X.ZPixmap, 0xFFFFFFFF).data

        def level(share):
            offset = min(int(share * self.width), self.width - 1) * 4
            return (data[offset] + data[offset + 1] + data[offset + 2]) // 3
        if any(level((bit + 0.02) / TIME_CODE_BITS) > 60 for bit in range(TIME_CODE_BITS)):
            return None
        return read_time_code([level((bit + 0.5) / TIME_CODE_BITS) for bit in range(TIME_CODE_BITS)])

    def wait(self, accept, timeout=10):
        """Seconds until the code read is one accept takes. A new player may place the picture a little
        elsewhere: where no code is read for a while it is looked for again, and that time left out."""
        start = time.time()
        seen = []
        missing_since, left_out = None, 0.0
        while time.time() - start < timeout + left_out:
            code = self.read()
            if code is not None and accept(code):
                return time.time() - start - left_out
            missing_since = None if code is not None else missing_since or time.time()
            if missing_since is not None and time.time() - missing_since > 0.5:
                locating = time.time()
                try:
                    self.locate()
                except JourneyFailure:
                    pass
                left_out += time.time() - locating
                missing_since = None
            if not seen or seen[-1] != code:
                seen.append(code)
            time.sleep(INTERVAL)
        raise JourneyFailure("the picture never showed what was waited for; it showed %r" % seen[:60])


def back(later, earlier):
    return (earlier - later) % LOOP_SECONDS


def report(name, times):
    print("%-32s min %6.3f s  median %6.3f s  max %6.3f s  (%d runs)" %
          (name, min(times), statistics.median(times), max(times), len(times)))


def timed_key(quiva, reader, key, accept):
    """Seconds from the key (xdotool's own delay included) to the picture that accept takes."""
    started = time.time()
    quiva.key(key)
    sent = time.time() - started
    return sent + reader.wait(accept)


def benchmark(journey):
    journey.samples("dvb-t", seconds=LOOP_SECONDS)
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    journey.plain_guide()
    quiva = journey.start()
    # Some buffer to step back in, and the window laid out.
    time.sleep(20)
    reader = CodeReader(quiva)
    figures = {}

    def measure(name, key, accept):
        figures.setdefault(name, []).append(timed_key(quiva, reader, key, accept))

    for _ in range(RUNS):
        # From live a step starts a player on the buffer's file; behind live it seeks in it.
        reader.locate()
        reader.wait(lambda code: 25 <= code <= LOOP_SECONDS - 40, LOOP_SECONDS)
        before = reader.read()
        measure("Left from live", "Left", lambda code: 7 <= back(code, before) <= 13)
        time.sleep(3)
        before = reader.read()
        measure("Left behind live", "Left", lambda code: 7 <= back(code, before) <= 13)
        time.sleep(3)
        # Paused behind live: the buffer's player itself.
        quiva.key("space")
        time.sleep(3)
        held = reader.read()
        measure("resume behind live", "space", lambda code: code != held)
        quiva.key("End")
        time.sleep(5)
        # Paused live: played on from the buffer's file (a pause shorter than the margin plays on from the held
        # live player, which is not what is measured here).
        for pause in (12,):
            reader.locate()
            quiva.key("space")
            time.sleep(pause)
            held = reader.read()
            measure("resume live after %d s paused" % pause, "space", lambda code: code != held)
            time.sleep(2)
            quiva.key("End")
            time.sleep(5)
    for name, times in figures.items():
        report(name, times)
