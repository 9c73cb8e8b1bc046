"""Journeys on a German-style DVB-T2 HD network: two PLPs on one frequency, HEVC pictures with E-AC-3 and AAC
sound, on a DVB-T2 tuner of the virtual adapter."""
import os
import re
import subprocess
import time

from journeys_channels import add_and_keep, cells, choose_file, gone, inside, press, stored_names, window
from journeys_main_window import files_in, recordings, wait_for_picture
from quiva_journey import check, is_other_service, is_showing, picture_brightness, run, wait_for

# The network's picture channel with both sounds: HEVC, German E-AC-3 and English AAC.
HEVC_CHANNEL = "Quiva Eins HD"


def journey_first_run_scans_both_plps_of_the_t2_network(journey):
    journey.mount("dvb-t2")
    names = journey.channel_names("dvb-t2")
    quiva = journey.start(["--verbose"])
    wizard = window(quiva, "Scan Wizard")
    tuner = inside(wizard, None, description="Tuner")
    check(tuner.name.endswith("(DVB-T/T2)"), "the wizard offers the tuner %r" % tuner.name)
    choose_file(quiva, wizard, "Initial tuning file", os.path.join(journey.samples(), "dvb-t2", "dvbv5-tuning"))
    press(wizard, "Next")
    wait_for(lambda: is_showing(inside(wizard, "push button", "Add")), 60, "the scan never ended")
    found = cells(wizard)[0::2]
    quiva.screenshot("t2-scan-results", wizard)
    check(sorted(found) == sorted(names), "found %r, the network has %r" % (found, names))
    channels = add_and_keep(quiva, wizard, len(names))
    press(channels, "OK")
    gone(quiva, "Channels")
    wait_for(lambda: sorted(stored_names(journey)) == sorted(names), 10, "quiva.db has %r" % stored_names(journey))
    # Each service keeps the PLP it was found on: the first two are on PLP 0, the others on PLP 1.
    plps = dict(journey.query("SELECT c.name, d.stream_id FROM channel c "
                              "JOIN channel_delivery_system d ON d.channel_id = c.channel_id"))
    check(plps == {"Quiva Eins HD": 0, "Quiva Zwei HD": 0, "Quiva Drei HD": 1, "Quiva Welle": 1},
          "stored PLPs %r" % plps)


def watching_t2(journey):
    journey.add_channels(("dvb-t2",))
    quiva = journey.start(["--verbose"])
    wait_for(lambda: HEVC_CHANNEL in quiva.title(), 20, "the HEVC channel was not shown: %r" % quiva.title())
    return quiva


def journey_the_hevc_channel_plays_and_the_other_plp_too(journey):
    journey.mount("dvb-t2")
    names = journey.channel_names("dvb-t2")
    quiva = watching_t2(journey)
    first = wait_for_picture(quiva, "t2-hevc-channel", timeout=30)
    # Channel 3 is on the other PLP of the same frequency.
    quiva.key(str(names.index("Quiva Drei HD") + 1))
    wait_for(lambda: "Quiva Drei HD" in quiva.title(), 15, "the other PLP's channel was not shown: %r" % quiva.title())
    # Its own picture, not the black of a player that stopped (which differs from the first picture too).
    def own_picture():
        path = quiva.screenshot("t2-other-plp", quiva.video_area())
        return picture_brightness(path) > 0.15 and is_other_service(first, path)
    wait_for(own_picture, 20, "the other PLP's channel showed no picture of its own")


def codec_names(path):
    # A recording starts mid-picture: ffprobe's complaints about it go to its standard error.
    result = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, universal_newlines=True, check=True)
    return set(re.findall(r"\w+", result.stdout))


def journey_record_toggle_keeps_hevc_and_eac3(journey):
    journey.mount("dvb-t2")
    folder = recordings(journey)
    quiva = watching_t2(journey)
    wait_for_picture(quiva, "t2-before-recording", timeout=30)
    quiva.key("r")
    path = wait_for(lambda: (files_in(folder) or [None])[0], 10, "no recording file appeared")
    first_size = wait_for(lambda: os.path.getsize(path), 10, "the recording stayed empty")
    wait_for(lambda: os.path.getsize(path) > first_size + 200000, 20, "the recording did not grow")
    quiva.key("r")
    quiva.wait_for_log("Recording stopped")
    found = codec_names(path)
    check({"hevc", "eac3", "aac"} <= found, "ffprobe found %r in %s" % (found, path))


def note_line_brightness(path):
    """The brightest pixel of the line below a channel's name (from half the height down a tenth), where the
    window writes why no picture shows."""
    height = int(run(["identify", "-format", "%h", path]))
    return float(run(["convert", path, "-crop", "100%%x10%%+0+%d" % (height // 2), "+repage", "-colorspace", "Gray",
                      "-format", "%[fx:maxima]", "info:"]))


def journey_a_tuning_channel_is_not_said_to_have_stopped(journey):
    samples = journey.samples("dvb-t2")
    # The other PLP locks one and a half seconds after it is asked for, within the two that quiva waits.
    conf = os.path.join(samples, "virtual-dvb.conf")
    with open(conf, encoding="utf-8") as text:
        slow = text.read().replace("stream_id=1\n", "stream_id=1\nlock_delay_ms=1500\n")
    with open(conf, "w", encoding="utf-8") as text:
        text.write(slow)
    journey.mount("dvb-t2")
    names = journey.channel_names("dvb-t2")
    quiva = watching_t2(journey)
    wait_for_picture(quiva, "t2-before-tuning", timeout=30)
    quiva.key(str(names.index("Quiva Drei HD") + 1))
    wait_for(lambda: "Quiva Drei HD" in quiva.title(), 15, "the other PLP's channel was not chosen: %r" % quiva.title())
    time.sleep(0.5)
    tuning = quiva.screenshot("t2-tuning", quiva.video_area())
    check(picture_brightness(tuning) < 0.15, "the picture showed before the tuner locked")
    check(note_line_brightness(tuning) < 0.1, "the channel was said to have stopped while it tuned")
    wait_for_picture(quiva, "t2-tuned", timeout=30)
