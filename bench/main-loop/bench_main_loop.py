"""The longest stalls of the real quiva's GTK main loop while a person
watches with a large channel list and guide: the guide collecting from the
air, the minute's saves and prunes, channel changes within a multiplex, to
a multiplex that takes 2 s to lock, and without any signal. quiva reports
each delay of its main loop (QUIVA_MAIN_LOOP_WATCH: a timer of high priority
every 10 ms and how late it comes); the bench puts each to what was going on
then and reports the longest per activity.

    tests/journeys/run-journey BUILD bench/main-loop/bench_main_loop.py benchmark

QUIVA_BENCH_SIZES ("1000 10000" channels, each with QUIVA_BENCH_EVENTS
events, 300), QUIVA_BENCH_SECONDS (150) of watching per run and
QUIVA_BENCH_RUNS (3) set the work."""
import os
import re
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "journeys"))

from quiva_journey import BUILD, DATABASE, JourneyFailure, run, wait_for  # noqa: E402

SIZES = [int(size) for size in os.environ.get("QUIVA_BENCH_SIZES", "1000 10000").split()]
EVENTS = int(os.environ.get("QUIVA_BENCH_EVENTS", "300"))
SECONDS = float(os.environ.get("QUIVA_BENCH_SECONDS", "150"))
RUNS = int(os.environ.get("QUIVA_BENCH_RUNS", "3"))

LOGGED_MS = 20  # quiva logs every delay this long or longer
STALL_MS = 50  # what a person notices
HELD = re.compile(r"Main loop held for (\d+) ms until ([\d.]+) s")
# Logged as a change starts the new stream; read from the log, not asked
# of quiva, which would be work for its main loop.
NEW_STREAM = "Creating new stream output"
# Channel numbers as typed; 1 to 4 are on the first multiplex, 5 and 6 on the second.
ACTIONS = [
    ("5", "change to the other multiplex (2 s to lock)"),
    ("4", "change within the multiplex"),
    ("6", "change to the other multiplex (2 s to lock)"),
    ("2", "change without signal"),
]
# After a change, what follows is put to it for this long.
ACTION_SECONDS = 10
# After a minute starts, what follows is put to the minute's tasks.
MINUTE_SECONDS = 8
NO_SIGNAL_SECONDS = 8
STARTUP = "start-up (loading before the loop runs, then the first picture)"
WATCHING = "watching, the guide collecting"
MINUTE = "the minute's tasks (saves, prune)"


def slow_lock(samples, transponder="dvb-t-T586", delay_ms=2000):
    """The samples' adapter with one multiplex that locks only after delay_ms."""
    path = os.path.join(samples, "virtual-dvb.conf")
    with open(path) as conf:
        text = conf.read()
    text = text.replace("[transponder %s]\n" % transponder,
                        "[transponder %s]\nlock_delay_ms=%d\n" % (transponder, delay_ms))
    with open(path, "w") as conf:
        conf.write(text)


def control(journey, command):
    with open(os.path.join(journey.mount_point, "control"), "w") as file:
        file.write(command)


def wait_between_minutes():
    """Waits until the minute's tasks are done and a change's time ends before the next minute, so that
    no delay could be either's."""
    while True:
        second = time.time() % 60
        if MINUTE_SECONDS <= second <= 60 - ACTION_SECONDS - 1:
            return
        time.sleep(0.2)


def watch(journey, quiva, seconds):
    """Changes channel every so often for seconds; returns [(monotonic start, end, activity)]."""
    spans = []
    end = time.monotonic() + seconds
    index = 0
    while time.monotonic() + ACTION_SECONDS < end:
        wait_between_minutes()
        key, activity = ACTIONS[index % len(ACTIONS)]
        index += 1
        start = time.monotonic()
        before = quiva.output().count(NEW_STREAM)
        if activity == "change without signal":
            control(journey, "lock 0 off")
        quiva.key(key)
        try:
            wait_for(lambda: quiva.output().count(NEW_STREAM) > before, ACTION_SECONDS, "", interval=0.1)
        except JourneyFailure:
            print("  (typing %s started no new stream)" % key)
        if activity == "change without signal":
            time.sleep(max(0, start + NO_SIGNAL_SECONDS - time.monotonic()))
            control(journey, "lock 0 on")
        time.sleep(max(0, start + ACTION_SECONDS - time.monotonic()))
        spans.append((start, time.monotonic(), activity))
    time.sleep(max(0, end - time.monotonic()))
    return spans


def activity_at(at, watching, spans, wall_offset):
    if at < watching:
        return STARTUP
    if (at + wall_offset) % 60 < MINUTE_SECONDS:
        return MINUTE
    for start, end, activity in spans:
        if start <= at <= end:
            return activity
    return WATCHING


def one_run(journey, database):
    os.makedirs(os.path.dirname(DATABASE), exist_ok=True)
    shutil.copy(database, DATABASE)
    run(["gconftool-2", "--unset", "/apps/quiva/last_channel"])
    wall_offset = time.time() - time.monotonic()
    launched = time.monotonic()
    quiva = journey.start(env={"QUIVA_MAIN_LOOP_WATCH": str(LOGGED_MS)})
    quiva.wait_for_log("Watching the main loop", 30)
    wait_for(quiva.window_id, 120, "no window", interval=0.05)
    shown = time.monotonic() - launched
    quiva.wait_for_log("^quiva-player", 60)
    # The first picture comes within a few seconds; then a person watches.
    time.sleep(3)
    watching = time.monotonic()
    spans = watch(journey, quiva, SECONDS)
    quiva.stop()
    journey.programs.remove(quiva)
    held = {}
    for match in HELD.finditer(quiva.output()):
        ms, at = int(match.group(1)), float(match.group(2))
        held.setdefault(activity_at(at, watching, spans, wall_offset), []).append(ms)
    return shown, held, spans


def report(size, runs):
    print("%d channels x %d events, %d runs of %.0f s of watching; the window came after %s s" %
          (size, EVENTS, len(runs), SECONDS, ", ".join("%.1f" % r[0] for r in runs)))
    activities = [STARTUP, WATCHING, MINUTE] + sorted(set(activity for _, activity in ACTIONS))
    print("  %-66s %s" % ("longest main-loop delay while", "min / median of the runs' longest, and delays >= %d ms "
                          "per run" % STALL_MS))
    for activity in activities:
        longest = [max(r[1].get(activity, [0])) for r in runs]
        stalls = [sum(1 for ms in r[1].get(activity, []) if ms >= STALL_MS) for r in runs]
        times = statistics.median(sum(1 for span in r[2] if span[2] == activity) for r in runs)
        print("  %-66s %5d ms / %5d ms   %s%s" % (activity, min(longest), statistics.median(longest),
                                                 ", ".join(str(s) for s in stalls),
                                                 "" if activity in (STARTUP, WATCHING, MINUTE) else
                                                 "   (%d times a run)" % times))
    after_start = [max([0] + [ms for activity, values in r[1].items() if activity != STARTUP for ms in values])
                   for r in runs]
    print("  %-66s %5d ms / %5d ms" % ("after start-up, anything", min(after_start), statistics.median(after_start)))


def benchmark(journey):
    slow_lock(journey.samples("dvb-t"))
    journey.mount("dvb-t")
    for size in SIZES:
        database = os.path.join(os.environ["JOURNEY_DIR"], "bench-%d.db" % size)
        run([os.path.join(BUILD, "tools/demo/quiva-demo-channels"), "--copies", str(size), "--guide", str(EVENTS),
             database, "dvb-t=" + os.path.join(journey.samples(), "dvb-t", "channels.conf")])
        report(size, [one_run(journey, database) for _ in range(RUNS)])
