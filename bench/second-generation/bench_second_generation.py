"""The second generation against the first, in one run on one virtual DVB-T2 tuner that carries the DVB-T sample
network and the DVB-T2 HD one: the scanner's time per transponder of each network's DVBv5 tuning file
(bench_scan_per_transponder, the files in turn), then the real quiva's channel change from the click on a
channel's name to the new service's first frame and to steady motion, alternately to a DVB-T channel and to a
DVB-T2 HEVC channel, each change a retune from the other system.

    tests/journeys/run-journey BUILD bench/second-generation/bench_second_generation.py benchmark

QUIVA_BENCH_SCANS (5) sets the scans of each file, QUIVA_BENCH_RUNS (3) the changes to each of the four target
channels. A scan's time per transponder is mostly the wait for the NIT, which the samples carry every 4 s: where
the carousel is when the filter is set decides it, for both systems alike."""
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "journeys"))
sys.path.insert(0, os.path.join(HERE, "..", "startup"))

from bench_startup import LogWatch, PictureWatch  # noqa: E402
from quiva_journey import BUILD, run, wait_for, with_adapter_preload  # noqa: E402

RUNS = int(os.environ.get("QUIVA_BENCH_RUNS", "3"))
SCANS = int(os.environ.get("QUIVA_BENCH_SCANS", "5"))
# Each change retunes: from a DVB-T2 PLP to a DVB-T multiplex and back, the two of each network in turn.
# quiva starts on the first channel, Quiva Eins (DVB-T).
TARGETS = [("Quiva Eins HD", "DVB-T2 HEVC"), ("Türk Quiva", "DVB-T"), ("Quiva Drei HD", "DVB-T2 HEVC"),
           ("Quiva Eins", "DVB-T")]


def one_tuner_for_both(journey):
    """The samples' configuration with both networks on adapter0, a DVB-T2 tuner, and no other adapter."""
    samples = journey.samples("dvb-t,dvb-t2")
    path = os.path.join(samples, "virtual-dvb.conf")
    with open(path, encoding="utf-8") as conf:
        text = conf.read()
    text = re.sub(r"\[adapter1\]\n[^[]*", "", text)
    text = text.replace("type=DVB-T\nname=Quiva Virtual DVB-T\n", "type=DVB-T2\nname=Quiva Virtual DVB-T2\n")
    text = text.replace("adapters=1\n", "adapters=0\n")
    with open(path, "w", encoding="utf-8") as conf:
        conf.write(text)
    return samples


def only_targets(samples):
    """The channel files cut to the channels changed to: the guide then shows every one of them."""
    names = {name for name, _ in TARGETS}
    conf = os.path.join(samples, "dvb-t", "channels.conf")
    with open(conf, encoding="utf-8") as text:
        lines = [line for line in text if line.split(":")[0] in names]
    with open(conf, "w", encoding="utf-8") as text:
        text.writelines(lines)
    conf = os.path.join(samples, "dvb-t2", "dvbv5-channels.conf")
    with open(conf, encoding="utf-8") as text:
        blocks = re.split(r"(?m)^(?=\[)", text.read())
    with open(conf, "w", encoding="utf-8") as text:
        text.writelines(block for block in blocks if block.startswith("[") and
                        block.split("]")[0][1:] in names)


def scan_figures(journey, samples):
    env = with_adapter_preload(dict(os.environ, QUIVA_DVB_ROOT=journey.mount_point))
    files = [os.path.join(samples, network, "dvbv5-tuning") for network in ("dvb-t", "dvb-t2")]
    result = subprocess.run([os.path.join(BUILD, "bench/second-generation/bench_scan_per_transponder"), "--runs",
                             str(SCANS)] + files, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            universal_newlines=True, check=True)
    print("scan, from the DVBv5 tuning files:")
    print(result.stdout.rstrip())


def change_to(quiva, name, previous):
    """Clicks the channel's name in the guide; the watch of the new service's picture."""
    button = wait_for(lambda: quiva.find_all(role="radio button", name=re.escape(name), showing=True), 30,
                      "no channel button %r" % name)[0]
    extents = button.queryComponent().getExtents(0)
    clicked = time.time()
    run(["xdotool", "mousemove", str(extents.x + 20), str(extents.y + extents.height // 2), "click", "1"])
    watch = PictureWatch(quiva, LogWatch(quiva, clicked), clicked, reference=previous)
    picture = watch.run()
    return watch, picture


def benchmark(journey):
    samples = one_tuner_for_both(journey)
    journey.mount("dvb-t,dvb-t2")
    scan_figures(journey, samples)

    journey.plain_guide()
    only_targets(samples)
    journey.add_channels(("dvb-t", "dvb-t2"))
    quiva = journey.start()
    start = time.time()
    first = PictureWatch(quiva, LogWatch(quiva, start), start)
    previous = first.run()
    changes = {}
    for _ in range(RUNS):
        for name, system in TARGETS:
            watch, previous = change_to(quiva, name, previous)
            changes.setdefault(system, []).append((watch.first_frame, watch.steady))
    print("channel change, click to the new service's picture (%d changes to each system):" % (2 * RUNS))
    for system, figures in changes.items():
        for index, label in ((0, "first frame"), (1, "steady motion")):
            values = [figure[index] for figure in figures]
            print("  %-12s to %-14s min %.2f s, median %.2f s (%s)" %
                  (system, label, min(values), statistics.median(values), ", ".join("%.2f" % v for v in values)))
