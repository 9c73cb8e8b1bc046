"""Drives the real quiva as a person does: sample multiplexes on the virtual
DVB adapter, the real quiva-player, the accessibility bus for what is on
screen and X input and screenshots for the rest."""
import calendar
import os
import re
import signal
import sqlite3
import subprocess
import time

import pyatspi

BUILD = os.environ.get("QUIVA_BUILD_DIR", "")
DIR = os.environ.get("JOURNEY_DIR", "/tmp")
HOME = os.environ.get("HOME", "")
DATABASE = os.path.join(HOME, ".local/share/quiva/quiva.db")
# The single-instance guard's name on the session bus.
QUIVA_APPLICATION_ID = "org.quiva_tv.Quiva"


class JourneyFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise JourneyFailure(message)


# Sanitizer builds run several times slower; their runs stretch every wait.
TIME_SCALE = float(os.environ.get("QUIVA_JOURNEY_TIME_SCALE", "1"))


def wait_for(probe, timeout, message, interval=0.2):
    """Calls probe until it gives a true value; fails with message after timeout seconds."""
    end = time.time() + timeout * TIME_SCALE
    while True:
        try:
            value = probe()
        except JourneyFailure:
            raise
        except Exception:
            # The tree changes under us while windows come and go.
            value = None
        if value:
            return value
        if time.time() > end:
            raise JourneyFailure(message)
        time.sleep(interval)


def faked_clock(faketime):
    """The environment that gives quiva the clock libfaketime's FAKETIME describes ("@2027-03-27 20:40:00",
    "+25s"); monotonic time stays true. Under the sanitizers the clock library loads before their runtime."""
    asan = os.environ.get("ASAN_OPTIONS", "")
    return {"FAKETIME": faketime, "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            "LD_PRELOAD": "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
            "ASAN_OPTIONS": asan + (":" if asan else "") + "verify_asan_link_order=0"}


def clock_offset():
    """Seconds between the true clock and QUIVA_JOURNEY_CLOCK ("2027-01-03 12:42:00", UTC), the time of day a
    journey is run at: the samples' guide and every quiva started move by it alike."""
    wanted = os.environ.get("QUIVA_JOURNEY_CLOCK")
    if not wanted:
        return 0
    return int(calendar.timegm(time.strptime(wanted, "%Y-%m-%d %H:%M:%S")) - time.time())


CLOCK_OFFSET = clock_offset()


def with_adapter_preload(env):
    """The environment in which quiva's DVBv5 property ioctls reach the virtual adapter's frontends, as
    "quiva-virtual-dvb run" gives its clients (FUSE cannot carry them itself); other clocks or preloads stay."""
    env = dict(env)
    preload = os.path.join(BUILD, "tools/virtual-dvb/libquiva-virtual-dvb-preload.so")
    env["LD_PRELOAD"] = preload + (":" + env["LD_PRELOAD"] if env.get("LD_PRELOAD") else "")
    asan = env.get("ASAN_OPTIONS", "")
    if "verify_asan_link_order=0" not in asan:
        env["ASAN_OPTIONS"] = asan + (":" if asan else "") + "verify_asan_link_order=0"
    return env


def run(arguments, **keywords):
    return subprocess.run(arguments, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, **keywords).stdout


def walk(accessible, depth=0, prune=()):
    """Every accessible below and including this one (bounded, menus included), but
    nothing below one whose role is in prune."""
    if accessible is None or depth > 40:
        return
    yield accessible
    try:
        if accessible.getRoleName() in prune:
            return
        count = accessible.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = accessible.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, prune)


def matches(accessible, role=None, name=None, description=None, showing=None):
    """Whether the accessible has the role, a name matching the pattern, the description and showing state given."""
    try:
        return ((role is None or accessible.getRoleName() == role) and
                (name is None or re.fullmatch(name, accessible.name or "")) and
                (description is None or accessible.description == description) and
                (showing is None or is_showing(accessible) == showing))
    except Exception:
        # The tree changes under us while windows come and go.
        return False


class Quiva:
    """One running quiva, its log and its accessible tree."""

    def __init__(self, journey, arguments, env, program=None):
        self.journey = journey
        self.log_path = os.path.join(DIR, "quiva-%d.log" % len(journey.programs))
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([program or os.path.join(BUILD, "quiva")] + arguments, stdout=self.log,
                                        stderr=subprocess.STDOUT, env=with_adapter_preload(env))
        self.application = None

    def output(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def wait_for_log(self, pattern, timeout=15):
        return wait_for(lambda: re.search(pattern, self.output(), re.M), timeout,
                        "quiva never logged %r:\n%s" % (pattern, self.output()[-4000:]))

    def app(self):
        if self.application is None:
            def find():
                desktop = pyatspi.Registry.getDesktop(0)
                for i in range(desktop.childCount):
                    child = desktop.getChildAtIndex(i)
                    if child is not None and child.get_process_id() == self.process.pid:
                        return child
                return None
            self.application = wait_for(find, 20, "quiva never appeared on the accessibility bus")
        return self.application

    def windows(self, role=None, name=None, showing=None):
        """quiva's top-level windows and dialogs, without looking inside them."""
        app = self.app()
        found = []
        for i in range(app.childCount if app is not None else 0):
            try:
                window = app.getChildAtIndex(i)
            except Exception:
                continue
            if window is not None and matches(window, role, name, None, showing):
                found.append(window)
        return found

    def find_all(self, role=None, name=None, description=None, showing=None):
        return [accessible for accessible in walk(self.app()) if matches(accessible, role, name, description, showing)]

    def find(self, role=None, name=None, description=None, showing=None, timeout=10):
        return wait_for(lambda: (self.find_all(role, name, description, showing) or [None])[0], timeout,
                        "no %s named %r (description %r) in quiva" % (role, name, description))

    def main_window(self):
        return self.find(role="frame")

    def title(self):
        return self.main_window().name

    def label_text(self, description):
        return self.find(role="label", description=description).name

    def status_text(self):
        return self.label_text("Status")

    def menu_item(self, path):
        """The item at a menu path such as ["Audio", "Mute"] (labels without underscores)."""
        accessible = self.find(role="menu bar")
        for label in path:
            children = [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]
            matches = [child for child in children if child is not None and child.name == label]
            check(matches, "no menu item %r in %r, only %r" % (label, path, [c.name for c in children if c]))
            accessible = matches[0]
        return accessible

    def activate_menu(self, path):
        do_action(self.menu_item(path))

    def menu_labels(self, path):
        item = self.menu_item(path)
        return [item.getChildAtIndex(i).name for i in range(item.childCount)]

    def window_id(self, only_visible=True):
        arguments = ["xdotool", "search"] + (["--onlyvisible"] if only_visible else []) + \
            ["--pid", str(self.process.pid), "--name", "^Quiva"]
        result = subprocess.run(arguments, stdout=subprocess.PIPE, universal_newlines=True)
        # xdotool matches names without case: the status icon's "quiva" too.
        for window in result.stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", window], stdout=subprocess.PIPE,
                                  universal_newlines=True).stdout
            if name.startswith("Quiva - "):
                return window
        return None

    def key(self, *keys):
        window = wait_for(self.window_id, 10, "no visible quiva window for keys")
        run(["xdotool", "windowfocus", "--sync", window])
        run(["xdotool", "key", "--delay", "80"] + list(keys))

    def video_area(self):
        return self.find(description="Video")

    def screenshot(self, name, accessible=None):
        """A PNG of the screen, or of one accessible's extents; returns its path."""
        path = os.path.join(self.journey.shots, name + ".png")
        run(["import", "-window", "root", path])
        if accessible is not None:
            extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            run(["convert", path, "-crop", "%dx%d+%d+%d" % (extents.width, extents.height, extents.x, extents.y),
                 "+repage", path])
        return path

    def close_window(self):
        """What a window manager does when the user closes the window: WM_DELETE_WINDOW."""
        window = self.window_id()
        # On the way to the window manager's close button the pointer leaves
        # the picture and the guide, and any tooltip with it.
        run(["xdotool", "mousemove", "1270", "1010"])
        self.send_delete(window)

    def send_delete(self, window_id):
        from Xlib import X, display, protocol
        screen = display.Display()
        window = screen.create_resource_object("window", int(window_id))
        delete = screen.intern_atom("WM_DELETE_WINDOW")
        message = protocol.event.ClientMessage(window=window, client_type=screen.intern_atom("WM_PROTOCOLS"),
                                               data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message)
        # A round trip, not a flush: the server may drop what a client sent
        # just before it hung up, and the request would be lost.
        screen.sync()
        screen.close()

    def player_pids(self):
        result = subprocess.run(["pgrep", "-P", str(self.process.pid), "-f", "quiva-player"],
                                stdout=subprocess.PIPE, universal_newlines=True)
        return [int(pid) for pid in result.stdout.split()]

    def wait_for_exit(self, timeout=20):
        try:
            return self.process.wait(timeout * TIME_SCALE)
        except subprocess.TimeoutExpired:
            raise JourneyFailure("quiva did not end within %d s:\n%s" % (timeout, self.output()[-3000:]))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()



def problem_lines(quiva):
    """The lines of the bar of unread problems, [] while it is hidden."""
    # Not into the guide's table or the menus: walking those takes seconds.
    return [label.name for label in walk(quiva.main_window(), prune=("table", "menu bar"))
            if matches(label, role="label", description="Problem", showing=True)]

def is_showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def is_checked(accessible):
    return accessible.getState().contains(pyatspi.STATE_CHECKED)


def do_action(accessible, name=None):
    action = accessible.queryAction()
    for i in range(action.nActions):
        if name is None or action.getName(i) == name:
            action.doAction(i)
            return
    raise JourneyFailure("%s has no action %r" % (accessible.name, name))


def picture_brightness(path):
    return float(run(["convert", path, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"]))


def bar_colours(path, samples=12):
    """The average colours along the bottom of a picture: the samples' colour bars, which differ per service."""
    output = run(["convert", path, "-gravity", "south", "-crop", "100%x4%+0+0", "+repage", "-scale",
                  "%dx1!" % samples, "-depth", "8", "txt:-"])
    return [tuple(int(v) for v in match) for match in re.findall(r"\((\d+),(\d+),(\d+)", output)]


# The samples' time code: a row of this many cells across the lower third of each picture (see quiva-sample-mux).
TIME_CODE_BITS = 11


def time_code_place(path):
    """Where a picture's time code lies in it: (left, width, row) in pixels of the image; None where there is none."""
    # The picture without the black bars the player leaves around it, at ten columns a cell.
    box = run(["convert", path, "-fuzz", "8%", "-format", "%@", "info:"]).strip()
    match = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", box)
    if not match or int(match.group(1)) < 4 * TIME_CODE_BITS or int(match.group(2)) < 40:
        return None
    width, height, left, top = (int(v) for v in match.groups())
    columns = 10 * TIME_CODE_BITS
    output = run(["convert", path, "-crop", box, "+repage", "-colorspace", "Gray", "-scale", "%dx%d!" % (columns, height),
                  "-depth", "8", "txt:-"])
    rows = {}
    for x, y, level in re.findall(r"^(\d+),(\d+): \((\d+)", output, re.M):
        rows.setdefault(int(y), [0] * columns)[int(x)] = int(level)
    # The code's rows are black and white only inside each cell; its edges blur in the scaling.
    def is_code(row):
        return all(v < 60 or v > 195 for c in range(TIME_CODE_BITS) for v in row[c * 10 + 2:c * 10 + 8])
    code_rows = [y for y in sorted(rows) if y > len(rows) // 2 and is_code(rows[y])]
    if len(code_rows) < 3:
        return None
    return left, width, top + code_rows[len(code_rows) // 2]


def read_time_code(levels):
    """The time in seconds from the grey levels at the middle of each cell of the code, lowest bit first."""
    return sum(1 << bit for bit, level in enumerate(levels) if level > 128) / 10.0


def picture_time(path):
    """The sample's time in seconds that a picture shows, read from its time code; None where there is none."""
    place = time_code_place(path)
    if place is None:
        return None
    left, width, row = place
    output = run(["convert", path, "-crop", "%dx1+%d+%d" % (width, left, row), "+repage", "-colorspace", "Gray",
                  "-scale", "%dx1!" % (10 * TIME_CODE_BITS), "-depth", "8", "txt:-"])
    levels = [int(level) for x, level in re.findall(r"^(\d+),0: \((\d+)", output, re.M)]
    return read_time_code(levels[5::10]) if len(levels) == 10 * TIME_CODE_BITS else None


def recording_files(folder):
    """The recordings in a folder, without the hidden notes quiva keeps beside each."""
    return [os.path.join(folder, name) for name in sorted(os.listdir(folder)) if not name.startswith(".")]


def shown_time(quiva, name):
    """The sample's time in the picture of the video area as it shows now (a screenshot name)."""
    return picture_time(quiva.screenshot(name, quiva.video_area()))


def time_code_step(later, earlier, loop_seconds):
    """How far the samples' clock went from earlier to later across their loop of loop_seconds (negative: back)."""
    return (later - earlier + loop_seconds / 2) % loop_seconds - loop_seconds / 2


def is_other_service(first, second):
    """True when most of the colour bars of two pictures differ (a moving stripe changes one or two)."""
    a, b = bar_colours(first), bar_colours(second)
    changed = sum(1 for x, y in zip(a, b) if max(abs(p - q) for p, q in zip(x, y)) > 60)
    return changed >= len(a) // 3


class Journey:
    """What one journey sets up: samples, virtual tuners, settings, quiva runs."""

    def __init__(self):
        self.programs = []
        self.virtual_dvb = None
        self.mount_point = None
        self.samples_dir = None
        self.shots = os.environ.get("QUIVA_SCREENSHOT_DIR") or os.path.join(DIR, "shots")
        os.makedirs(self.shots, exist_ok=True)
        self.env = dict(os.environ)
        self.env["GTK_MODULES"] = "gail:atk-bridge"
        self.env["NO_AT_BRIDGE"] = "0"
        self.env["PATH"] = os.path.join(BUILD, "player") + ":" + self.env.get("PATH", "")
        self.env["QUIVA_DVB_ROOT"] = os.path.join(DIR, "no-tuners")
        os.makedirs(self.env["QUIVA_DVB_ROOT"], exist_ok=True)
        # The picture as the player draws it under Xvfb, no sound card.
        self.set_config("video_driver", "string", "xshm")
        self.set_config("audio_driver", "string", "none")

    def set_config(self, key, kind, value):
        if kind == "list":
            run(["gconftool-2", "--type", "list", "--list-type", "string", "--set", "/apps/quiva/" + key,
                 "[" + ",".join(value) + "]"])
        else:
            run(["gconftool-2", "--type", kind, "--set", "/apps/quiva/" + key, str(value)])

    def plain_guide(self):
        """Guide buttons named by the programme's title and the channel's name alone, as journeys look them up."""
        self.set_config("show_epg_time", "bool", "false")
        self.set_config("show_channel_number", "bool", "false")

    def get_config(self, key):
        return run(["gconftool-2", "--get", "/apps/quiva/" + key]).strip()

    def samples(self, networks="dvb-t,atsc", seconds=8):
        if self.samples_dir is None:
            self.samples_dir = os.path.join(DIR, "samples")
            run([os.path.join(BUILD, "tools/sample-mux/quiva-sample-mux"), "--output", self.samples_dir,
                 "--networks", networks, "--seconds", str(seconds),
                 "--base-time", str(int(time.time()) + CLOCK_OFFSET)])
        return self.samples_dir

    def mount(self, networks="dvb-t,atsc"):
        samples = self.samples(networks)
        self.mount_point = os.path.join(DIR, "dvb")
        os.makedirs(self.mount_point)
        self.virtual_log = open(os.path.join(DIR, "virtual-dvb.log"), "w")
        self.replug()
        self.env["QUIVA_DVB_ROOT"] = self.mount_point
        return self.mount_point

    def unplug(self):
        """The virtual tuners go away as unplugged ones do: what quiva holds open fails from now on."""
        self.virtual_dvb.send_signal(signal.SIGTERM)
        self.virtual_dvb.wait(10)
        subprocess.run(["fusermount3", "-u", "-z", self.mount_point], stderr=subprocess.DEVNULL)
        wait_for(lambda: not os.path.exists(os.path.join(self.mount_point, "adapter0/frontend0")), 10,
                 "the virtual adapter stayed")

    def replug(self):
        """The same virtual tuners (again) at the mount point."""
        self.virtual_dvb = subprocess.Popen(
            [os.path.join(BUILD, "tools/virtual-dvb/quiva-virtual-dvb"), "-f",
             os.path.join(self.samples(), "virtual-dvb.conf"), self.mount_point],
            stdout=self.virtual_log, stderr=subprocess.STDOUT)
        wait_for(lambda: os.path.exists(os.path.join(self.mount_point, "adapter0/frontend0")), 10,
                 "the virtual adapter did not mount")

    def add_channels(self, networks=("dvb-t",), rename=None):
        """The sample channels in quiva.db, as if the user had scanned; rename maps old names to new."""
        os.makedirs(os.path.dirname(DATABASE), exist_ok=True)
        files = []
        for network in networks:
            path = self.channels_file(network)
            if rename:
                with open(path, encoding="utf-8") as conf:
                    text = conf.read()
                for old, new in rename.items():
                    text = text.replace(old + ":", new + ":")
                path = os.path.join(DIR, network + "-channels.conf")
                with open(path, "w", encoding="utf-8") as conf:
                    conf.write(text)
            files.append("%s=%s" % (network, path))
        run([os.path.join(BUILD, "tools/demo/quiva-demo-channels"), DATABASE] + files)

    def channels_file(self, network):
        """The sample's channel list: a channels.conf, or for second-generation networks dvbv5-zap's file."""
        path = os.path.join(self.samples(), network, "channels.conf")
        return path if os.path.exists(path) else os.path.join(self.samples(), network, "dvbv5-channels.conf")

    def channel_names(self, network="dvb-t"):
        path = self.channels_file(network)
        with open(path, encoding="utf-8") as conf:
            if path.endswith("dvbv5-channels.conf"):
                return [line.strip()[1:-1] for line in conf if line.strip().startswith("[")]
            return [line.split(":")[0] for line in conf if line.strip()]

    def start(self, arguments=(), env=None, program=None):
        """quiva, or another build's program of that name, started with the arguments."""
        environment = dict(self.env)
        if CLOCK_OFFSET:
            environment.update(faked_clock("%+ds" % CLOCK_OFFSET))
        environment.update(env or {})
        # Quiva tunes through the DVBv5 property ioctls, which reach the virtual adapter's files only through
        # its preload library; a kernel adapter needs none. Sanitizers then no longer load first.
        preload = os.path.join(BUILD, "tools/virtual-dvb/libquiva-virtual-dvb-preload.so")
        environment["LD_PRELOAD"] = " ".join(filter(None, [environment.get("LD_PRELOAD"), preload]))
        asan = environment.get("ASAN_OPTIONS", "")
        if "verify_asan_link_order" not in asan:
            environment["ASAN_OPTIONS"] = asan + (":" if asan else "") + "verify_asan_link_order=0"
        quiva = Quiva(self, list(arguments), environment, program)
        self.programs.append(quiva)
        return quiva

    def name_is_owned(self):
        result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                 "string:" + QUIVA_APPLICATION_ID], stdout=subprocess.PIPE, universal_newlines=True)
        return "boolean true" in result.stdout

    def query(self, sql, parameters=()):
        connection = sqlite3.connect(DATABASE)
        try:
            return connection.execute(sql, parameters).fetchall()
        finally:
            connection.close()

    def dump_logs(self):
        # The guide's row-by-row lines would hide everything else.
        noise = re.compile(r"row replaced|version \d+ added|Saving EPG|Saving \d+ EPG|EPG events saved")
        for quiva in self.programs:
            print("---- %s" % quiva.log_path)
            lines = [line for line in quiva.output().splitlines() if not noise.search(line)]
            print("\n".join(lines[-120:]))

    def close(self):
        for quiva in self.programs:
            quiva.stop()
        if self.virtual_dvb is not None:
            self.virtual_dvb.send_signal(signal.SIGTERM)
            try:
                self.virtual_dvb.wait(10)
            except subprocess.TimeoutExpired:
                self.virtual_dvb.kill()
            subprocess.run(["fusermount3", "-u", "-z", self.mount_point], stderr=subprocess.DEVNULL)
