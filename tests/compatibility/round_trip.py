"""A quiva.db between the previous quiva, which knows the first generation only, and this one: the previous one
writes it, this one adds DVB-T2 channels, the previous one opens it again and keeps working on its DVB-T rows,
and this one then finds every channel, PLP and programme as it left them. Run by check-previous-quiva, which
builds the previous program and names it in QUIVA_PREVIOUS_BUILD_DIR."""
import os
import re
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "journeys"))

from journeys_channels import wait_for_picture  # noqa: E402
from journeys_recordings import add_recording, open_list, press  # noqa: E402
from quiva_journey import BUILD, DATABASE, check, is_other_service, picture_brightness, run, wait_for  # noqa: E402

PREVIOUS = os.environ.get("QUIVA_PREVIOUS_BUILD_DIR", "")
HEVC_CHANNEL = "Quiva Eins HD"
OTHER_PLP_CHANNEL = "Quiva Drei HD"


def snapshot():
    """Every table of quiva.db, its rows sorted: what a program left in the file."""
    connection = sqlite3.connect(DATABASE)
    try:
        tables = [row[0] for row in connection.execute("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                       "AND name != 'sqlite_sequence'")]
        return {table: sorted(connection.execute("SELECT * FROM %s" % table).fetchall()) for table in tables}
    finally:
        connection.close()


def channel_rows(tables, ids=None):
    return [row for row in tables["channel"] if ids is None or row[0] in ids]


def events(tables):
    """The guide's programmes as channel, event id, start and length."""
    return {row[1:2] + row[3:6] for row in tables["epg_event"]}


def shows(quiva, name):
    return re.fullmatch(r"Quiva - %s( - .*)?" % re.escape(name), quiva.title())


def watch(quiva, name, number=None, shot="channel"):
    """The channel shown (typed by its number first when given) with its picture and a programme on now, which
    the guide collected from the air; returns the picture."""
    if number is not None:
        quiva.key(*str(number))
    wait_for(lambda: shows(quiva, name), 20, "%s was not shown: %r" % (name, quiva.title()))
    picture = wait_for_picture(quiva, shot, timeout=30)
    wait_for(lambda: re.fullmatch(r"Quiva - %s - .+" % re.escape(name), quiva.title()), 30,
             "no programme on now on %s: %r" % (name, quiva.title()))
    return picture


# What the previous quiva reads and writes back, and what it must leave alone.
KEPT_TABLES = ("channel", "channel_delivery_system", "scheduled_recording", "scheduled_recording_time_of_day")


def check_kept(before, after, who):
    for table in KEPT_TABLES:
        check(after.get(table) == before.get(table), "%s changed %s from %r to %r" %
              (who, table, before.get(table), after.get(table)))
    check(events(before) <= events(after), "%s lost programmes: %r" % (who, sorted(events(before) - events(after))))


def session(journey, program, steps):
    """One run of a quiva: the steps on the running program, then the end a user's logout sends (SIGTERM),
    after which it saves; returns the file's tables and the program's log."""
    quiva = journey.start(["--verbose"], program=program)
    steps(quiva)
    quiva.stop()
    check(quiva.process.returncode == 0,
          "quiva ended with %r:\n%s" % (quiva.process.returncode, quiva.output()[-3000:]))
    return snapshot(), quiva.output()


def round_trip(journey):
    check(os.path.exists(os.path.join(PREVIOUS, "quiva")), "no previous quiva in %r" % PREVIOUS)
    journey.mount("dvb-t,dvb-t2")
    journey.plain_guide()
    samples = journey.samples()
    first_generation = journey.channel_names("dvb-t")
    os.makedirs(os.path.dirname(DATABASE), exist_ok=True)

    # The previous quiva's own import and save, then a run that collects the guide.
    run([os.path.join(PREVIOUS, "tools/demo/quiva-demo-channels"), DATABASE,
         "dvb-t=" + os.path.join(samples, "dvb-t", "channels.conf")])
    written, _ = session(journey, os.path.join(PREVIOUS, "quiva"),
                         lambda quiva: watch(quiva, first_generation[0], shot="previous-writes"))
    check(len(channel_rows(written)) == len(first_generation) and events(written),
          "the previous quiva wrote %d channels and %d programmes" % (len(channel_rows(written)), len(events(written))))
    dvb_t_ids = {row[0] for row in channel_rows(written)}

    # This quiva opens it, adds the T2 network through its import and watches the HEVC channel.
    run([os.path.join(BUILD, "tools/demo/quiva-demo-channels"), DATABASE,
         "dvb-t2=" + os.path.join(samples, "dvb-t2", "dvbv5-channels.conf")])
    hevc_number = len(first_generation) + journey.channel_names("dvb-t2").index(HEVC_CHANNEL) + 1
    def add_t2(quiva):
        watch(quiva, first_generation[0], shot="current-opens")
        watch(quiva, HEVC_CHANNEL, hevc_number, shot="current-hevc")
        # A daily recording of it, on the T2 tuner; the run's clock is at noon (check-previous-quiva).
        open_list(quiva)
        message = add_recording(quiva, description="Jeden Abend", channel=HEVC_CHANNEL, hour=20, minute=15,
                                minutes=45, record="Every day")
        check(message is None, "the recording was refused: %r" % message)
        press(quiva, "Close")
        wait_for(lambda: journey.query("SELECT COUNT(*) FROM scheduled_recording")[0][0] == 1, 10,
                 "the recording was not saved")
    with_t2, _ = session(journey, None, add_t2)
    check(channel_rows(with_t2, dvb_t_ids) == channel_rows(written), "the DVB-T rows changed from %r to %r" %
          (channel_rows(written), channel_rows(with_t2, dvb_t_ids)))
    check(events(written) <= events(with_t2), "programmes of the previous quiva were lost: %r" %
          sorted(events(written) - events(with_t2)))
    check(len(with_t2["channel_delivery_system"]) == 4, "T2 rows %r" % with_t2["channel_delivery_system"])
    check(with_t2["scheduled_recording"][0][7].endswith("adapter1/frontend0"),
          "the T2 recording is planned for %r" % with_t2["scheduled_recording"])

    # The previous quiva again: its DVB-T channel plays, and nothing it does not know is touched.
    reopened, previous_log = session(journey, os.path.join(PREVIOUS, "quiva"),
                                     lambda quiva: watch(quiva, first_generation[0], 1, shot="previous-reopens"))
    check_kept(with_t2, reopened, "the previous quiva")
    check("kept unread" not in previous_log and "are not saved" not in previous_log,
          "the previous quiva refused rows:\n%s" % "\n".join(line for line in previous_log.splitlines()
                                                           if "unread" in line or "not saved" in line))

    # And back: every channel, PLP and programme as this quiva left them.
    def back(quiva):
        first = watch(quiva, first_generation[0], shot="current-again")
        hevc = watch(quiva, HEVC_CHANNEL, hevc_number, shot="current-again-hevc")
        check(is_other_service(first, hevc), "the HEVC channel showed the DVB-T channel's picture")
        other = len(first_generation) + journey.channel_names("dvb-t2").index(OTHER_PLP_CHANNEL) + 1
        picture = watch(quiva, OTHER_PLP_CHANNEL, other, shot="current-again-other-plp")
        check(picture_brightness(picture) > 0.15 and is_other_service(hevc, picture),
              "the other PLP's channel showed no picture of its own")
    again, _ = session(journey, None, back)
    check_kept(reopened, again, "this quiva")
