"""Journeys of quiva's start: what the user sees when it cannot start as it is."""
import glob
import os
import re

from quiva_journey import DATABASE, check, do_action, is_showing, wait_for


def journey_damaged_database_is_put_aside_for_a_fresh_one(journey):
    # The user's channels in a file cut short, as a full disk or a crash
    # leaves it.
    journey.add_channels(("dvb-t",))
    with open(DATABASE, "r+b") as database:
        database.truncate(12000)
    with open(DATABASE, "rb") as database:
        damaged = database.read()
    quiva = journey.start(["--verbose"])

    dialog = quiva.find(role="alert", showing=True, timeout=20)
    texts = [label.name for label in quiva.find_all(role="label") if label.name]
    check(any(DATABASE in text and "cannot be used" in text for text in texts),
          "the dialog does not name the file: %r" % texts)
    check(any(text.startswith("It is damaged (database disk image is malformed).") for text in texts),
          "the dialog does not say what is wrong: %r" % texts)
    check(any(re.search(r"put the file aside as 'quiva-damaged-\d{8}-\d{6}\.db'", text) for text in texts),
          "the dialog does not say where the file goes: %r" % texts)
    check(not quiva.find_all(role="frame", showing=True), "the main window came before the answer")
    quiva.screenshot("damaged-database", dialog)
    do_action(quiva.find(role="push button", name="Start with an empty database"))

    wait_for(lambda: quiva.find_all(role="frame", showing=True), 20, "the main window never came")
    wait_for(lambda: quiva.status_text() == "There are no DVB devices available", 15,
             "the window does not work on the fresh database")
    aside = glob.glob(os.path.join(os.path.dirname(DATABASE), "quiva-damaged-*.db"))
    check(len(aside) == 1, "the damaged file was not kept beside: %r" % os.listdir(os.path.dirname(DATABASE)))
    with open(aside[0], "rb") as kept:
        check(kept.read() == damaged, "the file put aside is not the damaged file as it was")
    check(journey.query("SELECT value FROM version") == [(6,)], "no fresh database in its place")
    check(journey.query("SELECT COUNT(*) FROM channel") == [(0,)], "the fresh database is not empty")
    check(not any(is_showing(window) for window in quiva.windows(role="alert")), "the question stayed open")
