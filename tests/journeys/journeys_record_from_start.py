"""Journeys of a recording that begins at the programme's start: `r` some way into a programme records what the live
buffer holds of it, then goes on live. The samples' time code in the picture and in the file's first frame tells
which moment of the stream each shows."""
import os
import subprocess
import time

from journeys_recordings import recordings_folder
from quiva_journey import check, faked_clock, picture_time, recording_files, run, shown_time, time_code_step, wait_for

# The samples loop: their time code repeats after this many seconds.
LOOP_SECONDS = 60


def first_frame_time(path, shots):
    """The sample's time in the first picture ffmpeg decodes from the file."""
    picture = os.path.join(shots, "first-frame.png")
    run(["ffmpeg", "-v", "error", "-y", "-i", path, "-frames:v", "1", picture])
    return picture_time(picture)


def duration(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, universal_newlines=True, check=True)
    return float(result.stdout.strip())


def journey_record_from_the_programmes_start(journey):
    samples = journey.samples("dvb-t", seconds=LOOP_SECONDS)
    with open(os.path.join(samples, "base-time")) as base:
        base_time = int(base.read())
    # The samples' guide begins with a programme on every channel at the full hour an hour before their base
    # time: quiva's clock starts 20 s before it, so the buffer holds that programme from its start.
    programme_start = (base_time // 3600 - 1) * 3600
    offset = programme_start - 20 - int(time.time())
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    journey.plain_guide()
    folder = recordings_folder(journey)
    quiva = journey.start(["--verbose"], env=faked_clock("%+ds" % offset))
    wait_for(lambda: shown_time(quiva, "live") is not None, 20, "the live picture never showed its time code")
    # The picture five seconds into the programme, and when it showed, tell the time code at its start.
    real_start = programme_start - offset
    time.sleep(max(0, real_start + 5 - time.time()))
    taken = time.time()
    shown = shown_time(quiva, "programme-5s")
    check(shown is not None, "no time code five seconds into the programme")
    at_start = (shown - ((taken + time.time()) / 2 - real_start)) % LOOP_SECONDS
    time.sleep(max(0, real_start + 30 - time.time()))
    quiva.key("r")
    expected = "Recording from the programme's start at " + time.strftime("%H:%M", time.localtime(programme_start))
    wait_for(lambda: expected in quiva.status_text(), 10, "the status line said %r, not %r" % (quiva.status_text(),
                                                                                               expected))
    quiva.wait_for_log("caught up with live")
    time.sleep(8)
    quiva.key("r")
    quiva.wait_for_log("Recording stopped")
    recorded = time.time() - real_start
    files = recording_files(folder)
    check(len(files) == 1, "not one recording: %r" % files)
    first = first_frame_time(files[0], journey.shots)
    check(first is not None, "no time code in the recording's first frame")
    length = duration(files[0])
    print("first frame at %.1f s of the sample, the programme began at %.1f s; %.1f s long, %.1f s recorded" %
          (first, at_start, length, recorded))
    check(abs(time_code_step(first, at_start, LOOP_SECONDS)) <= 1,
          "the recording begins at %.1f s of the sample, the programme at %.1f s" % (first, at_start))
    # Read whole: the programme so far and the live part after the key.
    check(abs(length - recorded) <= 3, "ffprobe reads %.1f s of the %.1f s recorded" % (length, recorded))
