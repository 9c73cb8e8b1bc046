"""Channel changes of quiva beside other viewers, on the same virtual adapter
in the same run: each viewer is started the way a person starts it, then told
to change channel the way a person does (quiva: a click on the channel in the
list; VLC and mpv: their next and previous keys on a playlist of the same
channels), and every change is timed from the request to the new service's
first frame and to steady motion, judged alike for all from grabs of the
picture's area (bench/startup's PictureWatch).

    tests/journeys/run-journey BUILD bench/peers/bench_peers.py benchmark

The channels are B on the first multiplex, A and A' on the second, in that
order: each round goes B to A and back (across multiplexes) and A to A' and
back (within one), QUIVA_BENCH_RUNS (3) rounds per viewer. quiva runs twice,
with the player's default audio and video drivers and with
audio_driver=none. The peers run as "nobody" (VLC refuses root) through
quiva-virtual-dvb run, which shows them the adapter as /dev/dvb; a peer that
is not installed is skipped with a line saying so, and so is Kaffeine.
QUIVA_BENCH_VIEWERS names the viewers to run ("quiva-default quiva-no-audio
vlc mpv kaffeine"), QUIVA_BENCH_MPV_PROBE_SIZE mpv's probe in bytes (400000:
a keyframe interval and more of the sample's service; with its default of
5 MB mpv waits half a minute for a picture). QUIVA_BENCH_TRACE=1 prints every
look and keeps quiva's logs and a screenshot of a failed change beside the
journey's screenshots (QUIVA_SCREENSHOT_DIR)."""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "journeys"))
sys.path.insert(0, os.path.join(HERE, "..", "startup"))

import pyatspi  # noqa: E402
from bench_startup import Frame, PictureWatch  # noqa: E402
from quiva_journey import BUILD, JourneyFailure, run, wait_for  # noqa: E402

TRACE = bool(os.environ.get("QUIVA_BENCH_TRACE"))
RUNS = int(os.environ.get("QUIVA_BENCH_RUNS", "3"))
VIEWERS = os.environ.get("QUIVA_BENCH_VIEWERS", "quiva-default quiva-no-audio vlc mpv kaffeine").split()
PEER_USER = "nobody"
# Seen with Kaffeine 2.0.18 as PEER_USER under Xvfb with a session bus of its own.
KAFFEINE_SKIPPED = ("it starts and finds the virtual tuner, but has channels only after a scan in its own "
                    "dialogs, which this bench does not drive")
# A change that shows no moving picture in this long counts as failed.
CHANGE_TIMEOUT = 30
# (playlist step, from, to, kind): B, A and A' are the playlist's entries 0, 1 and 2.
ROUND = [(+1, 0, 1, "across"), (+1, 1, 2, "within"), (-1, 2, 1, "within"), (-1, 1, 0, "across")]


class NoLog:
    def poll(self):
        pass


class AreaWatch(PictureWatch):
    """PictureWatch on an area that area_of gives (x, y, width, height): the same looks, the same judgement
    of a lit, other and moving picture, whoever draws it."""

    def __init__(self, area_of, start, reference=None):
        super().__init__(None, NoLog(), start, reference)
        self.area_of = area_of

    def video_area(self):
        return self.area_of()

    def frame(self, data, width, height):
        return lit_part(bytes(data), width, height)


def lit_part(data, width, height):
    """The picture within the area: quiva keeps the picture's shape in a wider area, and black margins would
    darken its brightness and colour bars. Found along the middle row and column, which the samples' colour
    bars cross from edge to edge."""
    def lit(offset):
        return data[offset] + data[offset + 1] + data[offset + 2] > 48
    columns = [x for x in range(width) if lit(4 * ((height // 2) * width + x))]
    rows = [y for y in range(height) if lit(4 * (y * width + width // 2))]
    if len(columns) < 16 or len(rows) < 16:
        return Frame(data, width, height)
    left, right, top, bottom = columns[0], columns[-1] + 1, rows[0], rows[-1] + 1
    return Frame(b"".join(data[4 * (row * width + left):4 * (row * width + right)] for row in range(top, bottom)),
                 right - left, bottom - top)


def window_area(window):
    """The window's place on the screen: the peers' windows are their picture."""
    shell = run(["xdotool", "getwindowgeometry", "--shell", window])
    values = dict(line.split("=", 1) for line in shell.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


class Channels:
    """B, A and A' of the samples' DVB-T network: names and zap lines."""

    def __init__(self, journey):
        path = journey.channels_file("dvb-t")
        with open(path, encoding="utf-8") as conf:
            lines = [line.rstrip("\n") for line in conf if line.strip()]
        by_frequency = {}
        for line in lines:
            by_frequency.setdefault(line.split(":")[1], []).append(line)
        # Television only: the zap line's video PID is not 0.
        tv = {frequency: [line for line in group if line.split(":")[-3] != "0"]
              for frequency, group in by_frequency.items()}
        first, second = [group for group in tv.values() if group][:2]
        self.lines = [first[0], second[0], second[1]]
        self.names = [line.split(":")[0] for line in self.lines]


class Viewer:
    """One viewer under test: start() shows entry 0 of the channels, change(step, to) asks for the next or
    previous one, area() is where its picture is."""

    label = "?"

    def available(self):
        return None

    def stop(self):
        pass


class QuivaViewer(Viewer):
    def __init__(self, journey, channels, audio_none):
        self.journey, self.channels, self.audio_none = journey, channels, audio_none
        self.label = "quiva, audio_driver=none" if audio_none else "quiva, default drivers"
        self.quiva = None

    def start(self):
        journey = self.journey
        run(["gconftool-2", "--unset", "/apps/quiva/video_driver"])
        if self.audio_none:
            journey.set_config("audio_driver", "string", "none")
        else:
            run(["gconftool-2", "--unset", "/apps/quiva/audio_driver"])
        # Entry 0 is the list's first channel, which quiva shows without a last one.
        run(["gconftool-2", "--unset", "/apps/quiva/last_channel"])
        self.quiva = journey.start()
        wait_for(self.quiva.window_id, 60, "no quiva window", interval=0.05)

    def area(self):
        extents = self.quiva.video_area().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return extents.x, extents.y, extents.width, extents.height

    def change(self, step, to):
        name = re.escape(self.channels.names[to])

        def place():
            # The guide lays its rows out anew as it fills: a button found may be gone when asked its place.
            button = self.quiva.find_all(role="radio button", name=name, showing=True)[0]
            return button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        extents = wait_for(place, 30, "no channel button for %s" % self.channels.names[to])
        run(["xdotool", "mousemove", str(extents.x + 20), str(extents.y + extents.height // 2)])
        clicked = time.time()
        run(["xdotool", "click", "1"])
        return clicked

    def output(self):
        return self.quiva.output()[-3000:]

    def stop(self):
        if self.quiva is not None:
            self.quiva.stop()
            if TRACE:
                shutil.copy(self.quiva.log_path, os.path.join(self.journey.shots, "%s.log" % self.label))
            self.journey.programs.remove(self.quiva)
            self.quiva = None


class PeerViewer(Viewer):
    """A viewer started as PEER_USER on the virtual adapter, its playlist stepped with its own keys."""

    program, next_key, previous_key = None, None, None

    def __init__(self, journey, channels, folder):
        self.journey, self.channels, self.folder = journey, channels, folder
        self.process = self.window = None
        self.log_path = os.path.join(folder, self.program + ".log")

    def available(self):
        return None if shutil.which(self.program) else "%s is not installed (apt-get install %s)" % (
            self.program, self.program)

    def command(self):
        raise NotImplementedError

    def start(self):
        home = os.path.join(self.folder, "home-" + self.program)
        os.makedirs(home, exist_ok=True)
        shutil.chown(home, PEER_USER)
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [os.path.join(BUILD, "tools/virtual-dvb/quiva-virtual-dvb"), "run", "--root", self.journey.mount_point,
             "--user", PEER_USER, "--quiet", "--", "env", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
             "XDG_CACHE_HOME=" + home + "/.cache", "XDG_RUNTIME_DIR=" + home,
             "DISPLAY=" + os.environ["DISPLAY"]] + self.command(),
            stdout=self.log, stderr=subprocess.STDOUT, cwd=self.folder)
        self.window = wait_for(self.find_window, 60, "no %s window:\n%s" % (self.program, self.output()),
                               interval=0.1)

    def find_window(self):
        check_running = self.process.poll()
        if check_running is not None:
            raise JourneyFailure("%s ended (%d):\n%s" % (self.program, check_running, self.output()))
        # By class: not every one names its process on its windows.
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "^%s$" % self.program],
                               stdout=subprocess.PIPE, universal_newlines=True).stdout.split()
        # The biggest: some make a small window of their own besides the picture's.
        sized = [(window_area(window), window) for window in found]
        sized = [(area[2] * area[3], window) for area, window in sized if area[2] >= 64 and area[3] >= 64]
        return max(sized)[1] if sized else None

    def output(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()[-3000:]

    def area(self):
        return window_area(self.window)

    def change(self, step, to):
        run(["xdotool", "windowfocus", "--sync", self.window])
        asked = time.time()
        run(["xdotool", "key", self.next_key if step > 0 else self.previous_key])
        return asked

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.log.close()
            self.process = None
            if TRACE:
                shutil.copy(self.log_path, self.journey.shots)


def zap_fields(line):
    name, frequency, _inversion, bandwidth, *_rest = line.split(":")
    return name, int(frequency), re.search(r"\d+", bandwidth).group(0), line.split(":")[-1]


class VlcViewer(PeerViewer):
    program, next_key, previous_key = "vlc", "n", "p"
    label = "VLC"

    def command(self):
        path = os.path.join(self.folder, "channels.m3u")
        with open(path, "w", encoding="utf-8") as playlist:
            playlist.write("#EXTM3U\n")
            for line in self.channels.lines:
                name, frequency, bandwidth, service = zap_fields(line)
                playlist.write("#EXTINF:-1,%s\n#EXTVLCOPT:program=%s\ndvb-t://frequency=%d:bandwidth=%s\n" %
                               (name, service, frequency, bandwidth))
        return ["vlc", "-I", "dummy", "--no-video-title-show", "--dvb-adapter=0", path]


MPV_PROBE_SIZE = int(os.environ.get("QUIVA_BENCH_MPV_PROBE_SIZE", "400000"))


class MpvViewer(PeerViewer):
    program, next_key, previous_key = "mpv", "shift+period", "shift+comma"
    label = "mpv, probe %d kB" % (MPV_PROBE_SIZE // 1000)

    def command(self):
        conf = os.path.join(self.folder, "channels.conf.ter")
        with open(conf, "w", encoding="utf-8") as out:
            out.write("\n".join(self.channels.lines) + "\n")
        # Named on the command line: mpv refuses dvb:// from a playlist file. Its default probe of 5 MB
        # takes half a minute of this sample's service before the first picture.
        return ["mpv", "--no-config", "--really-quiet" if not TRACE else "--msg-time", "--demuxer-lavf-probesize=%d" % MPV_PROBE_SIZE, "--dvbin-file=" + conf] + ["dvb://" + name for name in self.channels.names]


def timed_change(viewer, step, to, reference):
    asked = viewer.change(step, to)
    watch = AreaWatch(viewer.area, asked, reference)
    picture = watch.run(CHANGE_TIMEOUT)
    return watch.first_frame, watch.steady, picture


def check_channel(pictures, to, picture, names):
    """The picture is the channel asked for: its colour bars are those it showed before, or, the first time,
    those of none of the others (a viewer that skips a channel it cannot play shows the next one)."""
    if to in pictures:
        if picture.is_other_service(pictures[to]):
            raise JourneyFailure("another picture than %s's of before" % names[to])
        return
    for other, seen in pictures.items():
        if not picture.is_other_service(seen):
            raise JourneyFailure("%s's picture instead of %s's" % (names[other], names[to]))
    pictures[to] = picture


def rounds(viewer):
    """The viewer's changes: {kind: [(first frame, steady)]}."""
    viewer.start()
    try:
        # Entry 0's picture, and each other's as first seen.
        pictures = {0: AreaWatch(viewer.area, time.time()).run(60)}
        times = {"across": [], "within": []}
        for _ in range(RUNS):
            for step, start, to, kind in ROUND:
                times[kind].append(one_change(viewer, step, start, to, pictures))
        return times
    finally:
        viewer.stop()


def one_change(viewer, step, start, to, pictures):
    """(first frame, steady) of one change, or MISSED when no moving picture came; another channel's picture
    ends the viewer's run."""
    names = viewer.channels.names
    try:
        first, steady, picture = timed_change(viewer, step, to, pictures.get(start))
        check_channel(pictures, to, picture, names)
        return first, steady
    except JourneyFailure as failure:
        if TRACE:
            run(["import", "-window", "root", os.path.join(viewer.journey.shots, "failed.png")])
        message = "%s to %s: %s; its log ends:\n%s" % (names[start], names[to], failure, viewer.output())
        if "no moving picture" not in str(failure):
            raise JourneyFailure(message)
        print("  %-26s missed %s" % (viewer.label, message if TRACE else message.split(";")[0]))
        return MISSED


# A change without a moving picture: slower than any that had one, in the medians too.
MISSED = (float("inf"), float("inf"))


def summary(values):
    shown = ", ".join("%.2f" % value if value != float("inf") else "none" for value in values)
    return "min %.2f s, median %s (%s)" % (min(values), seconds(statistics.median(values)), shown)


def seconds(value):
    return "%.2f s" % value if value != float("inf") else "none (more than half missed)"


def report(label, times):
    for kind in ("across", "within"):
        print("  %-26s %-7s first frame   %s" % (label, kind, summary([t[0] for t in times[kind]])))
        print("  %-26s %-7s steady motion %s" % (label, kind, summary([t[1] for t in times[kind]])))


def ratios(results):
    quivas = [label for label in results if label.startswith("quiva")]
    peers = [label for label in results if not label.startswith("quiva")]
    if not peers:
        print("no peer ran: no ratio")
        return
    for kind in ("across", "within"):
        for figure, index in (("first frame", 0), ("steady motion", 1)):
            medians = {label: statistics.median(t[index] for t in results[label][kind]) for label in results}
            best = min(peers, key=lambda label: medians[label])
            for quiva in quivas:
                print("  %-26s %-7s %-13s median %s = %.2fx the best peer (%s, %s)" %
                      (quiva, kind, figure, seconds(medians[quiva]), medians[quiva] / medians[best], best,
                       seconds(medians[best])))


def make_viewers(journey, channels, folder):
    return {"quiva-default": QuivaViewer(journey, channels, audio_none=False),
            "quiva-no-audio": QuivaViewer(journey, channels, audio_none=True),
            "vlc": VlcViewer(journey, channels, folder),
            "mpv": MpvViewer(journey, channels, folder)}


def benchmark(journey):
    journey.mount("dvb-t")
    journey.add_channels()
    # The guide's channel buttons named by the channel alone, as they are clicked.
    journey.plain_guide()
    channels = Channels(journey)
    # Readable by the peers' user, unlike the journey's own folder.
    folder = tempfile.mkdtemp(prefix="quiva-peers.")
    os.chmod(folder, 0o755)
    print("channels: B %r, A %r, A' %r; %d rounds of B>A, A>A', A'>A, A>B; times from the request, in s" %
          (channels.names[0], channels.names[1], channels.names[2], RUNS))
    viewers = make_viewers(journey, channels, folder)
    results = {}
    try:
        for key in VIEWERS:
            if key == "kaffeine":
                print("  %-26s skipped: %s" % ("Kaffeine", KAFFEINE_SKIPPED if shutil.which("kaffeine") else
                                               "kaffeine is not installed"))
                continue
            viewer = viewers[key]
            missing = viewer.available()
            if missing:
                print("  %-26s skipped: %s" % (viewer.label, missing))
                continue
            try:
                results[viewer.label] = rounds(viewer)
            except JourneyFailure as failure:
                print("  %-26s failed: %s" % (viewer.label, str(failure)[:2000]))
                continue
            report(viewer.label, results[viewer.label])
        print("quiva against the best peer, by median:")
        ratios(results)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

