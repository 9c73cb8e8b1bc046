"""Journeys in German: every window under its German title, whole on a 1024 x 768 screen."""
import os
import time

from journeys_channels import click_cell, inside, press, window
from quiva_journey import check, do_action, run, wait_for, walk


def german(journey):
    """A German session: the catalogue's texts and, from a locale made here, German day and month names."""
    locales = os.path.join(os.environ.get("JOURNEY_DIR", "/tmp"), "locales")
    os.makedirs(locales, exist_ok=True)
    run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")])
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    quiva = journey.start(["--verbose"], env={"LANGUAGE": "de", "LC_ALL": "de_DE.UTF-8", "LOCPATH": locales})
    wait_for(lambda: " - " in quiva.title(), 20, "no channel was shown: %r" % quiva.title())
    return quiva


def fits(quiva, title, name):
    """The window of that title, once it is up; fails unless it fits a 1024 x 768 screen."""
    found = window(quiva, title)
    time.sleep(0.5)
    extents = found.queryComponent().getExtents(0)
    quiva.screenshot("de-" + name, found)
    check(extents.width <= 1024 and extents.height <= 768,
          "%r is %dx%d, more than 1024x768" % (title, extents.width, extents.height))
    return found


def escape(quiva, title):
    run(["xdotool", "key", "Escape"])
    wait_for(lambda: not quiva.find_all(role="dialog", name=title, showing=True), 5, "%r stayed open" % title)


# Menu path, the window's German title, a name for its screenshot.
MENU_DIALOGS = [
    (["Ansicht", "Einstellungen"], "Einstellungen", "preferences"),
    (["Ansicht", "Geplante Aufnahmen"], "Geplante Aufnahmen", "scheduled-recordings"),
    (["Ansicht", "Automatische Aufnahme"], "Automatische Aufnahme", "auto-record"),
    (["Ansicht", "Programmführer durchsuchen"], "Programmführer durchsuchen", "search"),
    (["Hilfe", "Info"], "Info zu Quiva", "about"),
]


def journey_every_window_in_german_fits_the_screen(journey):
    quiva = german(journey)
    frame = quiva.main_window().queryComponent().getExtents(0)
    check(frame.width <= 1024 and frame.height <= 768, "the main window is %dx%d" % (frame.width, frame.height))
    quiva.screenshot("de-main-window", quiva.main_window())
    for path, title, name in MENU_DIALOGS:
        quiva.activate_menu(path)
        fits(quiva, title, name)
        escape(quiva, title)
    # A programme's details, in German words and order.
    programmes = wait_for(lambda: quiva.find_all(role="push button", name=r"\d\d:\d\d .+", showing=True), 20,
                          "the guide shows no programme with its time")
    do_action(programmes[0], "click")
    fits(quiva, "Sendungsdetails", "programme")
    escape(quiva, "Sendungsdetails")
    # A new scheduled recording, a channel's edit dialog and the scan wizard.
    quiva.activate_menu(["Ansicht", "Geplante Aufnahmen"])
    press(fits(quiva, "Geplante Aufnahmen", "scheduled-recordings"), "Hinzufügen")
    fits(quiva, "Geplante Aufnahme", "scheduled-recording")
    escape(quiva, "Geplante Aufnahme")
    escape(quiva, "Geplante Aufnahmen")
    quiva.activate_menu(["Ansicht", "Sender"])
    channels = fits(quiva, "Sender", "channels")
    click_cell(wait_for(lambda: inside(channels, "table cell", journey.channel_names()[1]), 10, "no channel row"))
    press(channels, "Bearbeiten")
    fits(quiva, "Sender bearbeiten", "edit-channel")
    escape(quiva, "Sender bearbeiten")
    press(channels, "Suchlauf")
    wizard = fits(quiva, "Sendersuchlauf", "scan-wizard")
    press(wizard, "Weiter")
    wait_for(lambda: inside(wizard, "progress bar"), 10, "the scan did not start")
    fits(quiva, "Sendersuchlauf", "scan-progress")


def journey_a_german_wizard_proposes_germany_and_its_tuning_file(journey):
    locales = os.path.join(os.environ.get("JOURNEY_DIR", "/tmp"), "locales")
    os.makedirs(locales, exist_ok=True)
    run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")])
    journey.mount("dvb-t")
    quiva = journey.start(["--verbose"], env={"LANGUAGE": "de", "LC_ALL": "de_DE.UTF-8", "LOCPATH": locales})
    wizard = fits(quiva, "Sendersuchlauf", "first-run-wizard")
    country = inside(wizard, None, description="Land")
    check(country is not None and country.name == "Deutschland", "the country shown is %r" % (country and country.name))
    chooser = inside(wizard, None, description="Frequenzliste")
    wait_for(lambda: any(a.name == "de-All" for a in walk(chooser)), 10,
             "the tuning file shown is %r" % [a.name for a in walk(chooser)])
