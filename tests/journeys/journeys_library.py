"""Journeys of the recordings library: what quiva recorded is listed with the guide's title, plays in the main window,
seeks, and resumes where it was after a restart; a recording is deleted only after asking, and a file that is no
transport stream is listed as unreadable."""
import glob
import os
import re
import shutil
import time

from journeys_recordings import button, press, recordings_folder
from quiva_journey import check, do_action, matches, shown_time, time_code_step, wait_for, walk

LOOP_SECONDS = 60


def watching(journey):
    journey.samples("dvb-t", seconds=LOOP_SECONDS)
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    journey.plain_guide()
    return start(journey)


def start(journey):
    quiva = journey.start(["--verbose"])
    wait_for(lambda: shown_time(quiva, "first-picture") is not None, 30, "no picture with a time code")
    return quiva


def after(later, earlier):
    return time_code_step(later, earlier, LOOP_SECONDS)


def open_library(quiva):
    quiva.activate_menu(["View", "Recordings"])
    return quiva.find(role="frame", name="Recordings", showing=True)


def library_rows(quiva):
    table = quiva.find(description="Recordings", showing=True).queryTable()
    return [[table.getAccessibleAt(row, column).name for column in range(table.nColumns)]
            for row in range(table.nRows)]


def select(quiva, title):
    rows = wait_for(lambda: (lambda r: r if any(row[0] == title for row in r) else None)(library_rows(quiva)), 10,
                    "the library does not list %r: %r" % (title, library_rows(quiva)))
    index = [row[0] for row in rows].index(title)
    quiva.find(description="Recordings", showing=True).queryTable().addRowSelection(index)


def alert_saying(quiva, text):
    """The message window that says text, once it shows."""
    def find():
        label = (quiva.find_all(role="label", name=re.escape(text)) or [None])[0]
        while label is not None and label.getRoleName() not in ("alert", "dialog", "frame"):
            label = label.parent
        return label
    return wait_for(find, 10, "nothing said %r" % text)


def answer(window, label):
    do_action([a for a in walk(window) if matches(a, role="push button", name=label)][0])


def journey_lists_plays_seeks_and_resumes_a_recording_after_a_restart(journey):
    # Samples longer than the recording, so that its time code does not repeat.
    journey.samples("dvb-t", seconds=LOOP_SECONDS)
    folder = recordings_folder(journey)
    quiva = watching(journey)
    programme = wait_for(lambda: quiva.title().split(" - ")[2:3], 20, "no programme in the title: %r" %
                         quiva.title())[0]
    quiva.key("r")
    # The notes beside the recording are there while it is written.
    notes = wait_for(lambda: glob.glob(os.path.join(folder, ".*.quiva")), 10, "no notes beside the recording")
    with open(notes[0], encoding="utf-8") as text:
        check(programme in text.read(), "the notes do not hold the title %r" % programme)
    time.sleep(40)
    quiva.key("r")
    quiva.wait_for_log("Recording stopped")
    open_library(quiva)
    select(quiva, programme)
    row = [r for r in library_rows(quiva) if r[0] == programme][0]
    check(row[1] == journey.channel_names("dvb-t")[0], "the library gives the channel %r" % row[1])
    check(row[3] in ("0:39", "0:40", "0:41"), "the library gives the length %r" % row[3])
    press(quiva, "Play")
    wait_for(lambda: "Playing the recording '%s'" % programme in quiva.status_text(), 10,
             "the recording did not play: %r" % quiva.status_text())
    wait_for(lambda: shown_time(quiva, "recording-start"), 15, "no picture of the recording")
    time.sleep(4)
    started = shown_time(quiva, "before-seek")
    quiva.key("Right")
    wait_for(lambda: (lambda t: t is not None and 8 <= after(t, started) <= 16)(shown_time(quiva, "sought")), 10,
             "Right did not go 10 s on from %.1f s" % started)
    # Left well before the last ten seconds, which count as watched to the end.
    time.sleep(3)
    left_at = shown_time(quiva, "left-at")
    quiva.close_window()
    quiva.wait_for_exit()
    again = start(journey)
    open_library(again)
    select(again, programme)
    press(again, "Play")
    # The place is kept every few seconds; the player goes there once it knows the recording's length.
    wait_for(lambda: (lambda t: t is not None and -7 <= after(t, left_at) <= 3)(shown_time(again, "resumed")), 15,
             "the recording did not resume where it was left at %.1f s: %r" % (left_at, shown_time(again, "resumed")))


def journey_deletes_only_after_asking_and_lists_a_non_stream_as_unreadable(journey):
    folder = recordings_folder(journey)
    samples = journey.samples("dvb-t", seconds=8)
    kept = os.path.join(folder, "Quiva Eins - Sun 03 Jan 2027 12:00:00 CET.mpeg")
    shutil.copy(os.path.join(samples, "dvb-t", "T578.ts"), kept)
    with open(os.path.join(folder, "Not a stream.ts"), "w") as junk:
        junk.write("these are words, not packets\n" * 100)
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    quiva = journey.start(["--verbose"])
    open_library(quiva)
    select(quiva, "Not a stream.ts")
    row = [r for r in library_rows(quiva) if r[0] == "Not a stream.ts"][0]
    check(row[3] == "unreadable", "a file of text is listed as %r" % row)
    press(quiva, "Play")
    answer(alert_saying(quiva, "'Not a stream.ts' is not a recording that can be played"), "Close")
    title = [r[0] for r in library_rows(quiva) if r[0] != "Not a stream.ts"][0]
    select(quiva, title)
    press(quiva, "Delete")
    answer(alert_saying(quiva, "Delete the recording '%s'?" % title), "Cancel")
    time.sleep(1)
    check(os.path.exists(kept), "the recording went although the question was answered Cancel")
    press(quiva, "Delete")
    answer(alert_saying(quiva, "Delete the recording '%s'?" % title), "Delete")
    wait_for(lambda: not os.path.exists(kept), 10, "the recording was not deleted")
    wait_for(lambda: all(r[0] != title for r in library_rows(quiva)), 10, "the deleted recording is still listed")
    trash = os.path.join(os.environ["XDG_DATA_HOME"], "Trash", "files", os.path.basename(kept))
    check(os.path.exists(trash), "the recording is not in the trash")
    check(button(quiva, "Play") is not None, "the library closed")
