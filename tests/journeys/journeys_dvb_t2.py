"""Journeys on second-generation networks: a German-style DVB-T2 HD network (two PLPs on one frequency, HEVC
pictures with E-AC-3 and AAC sound) on a DVB-T2 tuner of the virtual adapter, beside a DVB-T tuner, and DVB-S2
transponders through a universal LNB."""
import os
import re
import subprocess
import time

from journeys_channels import add_and_keep, cells, choose_file, choose_tuner, gone, inside, press, stored_names, window
from journeys_guide import programmes
from journeys_main_window import files_in, recordings, wait_for_picture
from journeys_recordings import add_recording, faked_clock, list_rows, open_list, press as press_button
from quiva_journey import check, is_other_service, is_showing, picture_brightness, run, wait_for

# The network's picture channel with both sounds: HEVC, German E-AC-3 and English AAC.
HEVC_CHANNEL = "Quiva Eins HD"


def first_run_scan(journey, network, system, tuning_file, shot):
    """A first run's scan of the network's tuning file on the tuner of that system, every service added and kept;
    returns quiva."""
    journey.mount(network)
    names = journey.channel_names(network)
    quiva = journey.start(["--verbose"])
    wizard = window(quiva, "Scan Wizard")
    tuner = choose_tuner(wizard, system)
    check(tuner.name.endswith("(%s)" % system), "the wizard offers the tuner %r" % tuner.name)
    choose_file(quiva, wizard, "Initial tuning file", os.path.join(journey.samples(), network, tuning_file))
    press(wizard, "Next")
    wait_for(lambda: is_showing(inside(wizard, "push button", "Add")), 60, "the scan never ended")
    found = cells(wizard)[0::2]
    quiva.screenshot(shot, wizard)
    check(sorted(found) == sorted(names), "found %r, the network has %r" % (found, names))
    channels = add_and_keep(quiva, wizard, len(names))
    press(channels, "OK")
    gone(quiva, "Channels")
    wait_for(lambda: sorted(stored_names(journey)) == sorted(names), 10, "quiva.db has %r" % stored_names(journey))
    return quiva


def journey_first_run_scans_both_plps_of_the_t2_network(journey):
    first_run_scan(journey, "dvb-t2", "DVB-T/T2", "dvbv5-tuning", "t2-scan-results")
    # Each service keeps the PLP it was found on: the first two are on PLP 0, the others on PLP 1.
    plps = dict(journey.query("SELECT c.name, d.stream_id FROM channel c "
                              "JOIN channel_delivery_system d ON d.channel_id = c.channel_id"))
    check(plps == {"Quiva Eins HD": 0, "Quiva Zwei HD": 0, "Quiva Drei HD": 1, "Quiva Welle": 1},
          "stored PLPs %r" % plps)


def watching_t2(journey):
    journey.plain_guide()
    journey.add_channels(("dvb-t2",))
    quiva = journey.start(["--verbose"])
    wait_for(lambda: HEVC_CHANNEL in quiva.title(), 20, "the HEVC channel was not shown: %r" % quiva.title())
    return quiva


def journey_the_hevc_channel_plays_its_guide_fills_and_the_other_plp_plays(journey):
    journey.mount("dvb-t2")
    names = journey.channel_names("dvb-t2")
    quiva = watching_t2(journey)
    first = wait_for_picture(quiva, "t2-hevc-channel", timeout=30)
    # The guide collected from the T2 multiplex: the programme on now heads the title and is in the channel's row.
    title = wait_for(lambda: re.fullmatch(r"Quiva - %s - (.+)" % re.escape(HEVC_CHANNEL), quiva.title()), 20,
                     "no programme on now: %r" % quiva.title()).group(1)
    row = wait_for(lambda: [button.name for place, button in programmes(quiva).items() if place[0] == HEVC_CHANNEL],
                   20, "the guide shows no programme of %s" % HEVC_CHANNEL)
    quiva.screenshot("t2-guide")
    check(title in row, "the programme on now, %r, is not in the guide's row %r" % (title, row))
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


def shows(quiva, name):
    """Whether the title names that channel, not one whose name begins with it ("Quiva Eins HD")."""
    return re.fullmatch(r"Quiva - %s( - .*)?" % re.escape(name), quiva.title())


def moves(quiva, name):
    """Whether the picture in the video area changes within half a second: the player is playing."""
    first = quiva.screenshot(name + "-a", quiva.video_area())
    time.sleep(0.5)
    second = quiva.screenshot(name + "-b", quiva.video_area())
    result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, universal_newlines=True)
    return picture_brightness(second) > 0.15 and float(result.stderr.split()[0]) > 100


def journey_a_scheduled_t2_recording_beside_a_dvb_t_display(journey):
    # A DVB-T tuner and a DVB-T2 tuner: the display takes the first, the T2 recording can only have the second.
    journey.mount("dvb-t,dvb-t2")
    shown = journey.channel_names("dvb-t")[0]
    folder = recordings(journey)
    journey.add_channels(("dvb-t", "dvb-t2"))
    # quiva's clock at 12:00:40: the recording planned for 12:01 starts twenty seconds on.
    quiva = journey.start(["--verbose"], env=faked_clock(time.strftime("%Y-%m-%d 12:00:40")))
    wait_for(lambda: shows(quiva, shown), 20, "the DVB-T channel was not shown: %r" % quiva.title())
    wait_for_picture(quiva, "t2-schedule-before", timeout=30)
    open_list(quiva)
    message = add_recording(quiva, description="T2 planned", channel=HEVC_CHANNEL, hour=12, minute=1, minutes=1)
    check(message is None, "the recording was refused: %r" % message)
    row = list_rows(quiva)[0]
    check(row[0] == "T2 planned" and row[6].endswith("adapter1/frontend0"), "the list shows %r" % row)
    press_button(quiva, "Close")
    path = wait_for(lambda: (files_in(folder) or [None])[0], 60, "the scheduled recording never started")
    wait_for(lambda: os.path.getsize(path) > 1000000, 30, "the recording did not grow")
    # The display went on on its own tuner all the while.
    check(shows(quiva, shown), "the display left the DVB-T channel: %r" % quiva.title())
    wait_for(lambda: moves(quiva, "t2-schedule-display"), 10, "the DVB-T channel's picture stood still")
    found = codec_names(path)
    check({"hevc", "eac3"} <= found, "ffprobe found %r in %s" % (found, path))


def journey_dvb_s2_scans_through_a_universal_lnb_and_plays(journey):
    # One transponder in each band of the LNB, on either polarisation; the second is input stream 1 of several.
    # The legacy tuning file's S2 lines this time.
    quiva = first_run_scan(journey, "dvb-s2", "DVB-S/S2", "initial-tuning", "s2-scan-results")
    # DVB-S2 (SYS_DVBS2, 6) each; the input stream is kept where the tuning file named one.
    systems = {name: (system, stream) for name, system, stream in journey.query(
        "SELECT c.name, d.delivery_system, d.stream_id FROM channel c "
        "JOIN channel_delivery_system d ON d.channel_id = c.channel_id")}
    check(sorted(systems) == sorted(stored_names(journey)) and all(s == 6 for s, _ in systems.values()) and
          systems["Quiva Sat Mehrfach"][1] == 1, "stored systems and streams %r" % systems)
    first_name = stored_names(journey)[0]
    wait_for(lambda: shows(quiva, first_name), 20, "%s was not shown: %r" % (first_name, quiva.title()))
    first = wait_for_picture(quiva, "s2-first-channel", timeout=30)
    # The channel of the other band and polarisation, on its input stream.
    other = "Quiva Sat Mehrfach"
    quiva.key(str(stored_names(journey).index(other) + 1))
    wait_for(lambda: shows(quiva, other), 15, "%s was not shown: %r" % (other, quiva.title()))
    def own_picture():
        path = quiva.screenshot("s2-other-band", quiva.video_area())
        return picture_brightness(path) > 0.15 and is_other_service(first, path)
    wait_for(own_picture, 30, "%s showed no picture of its own" % other)
