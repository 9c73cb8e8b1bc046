"""Journeys of finding and editing channels: the first run's scan, a country's plan, imports, a scan merged
into the list, a scan cancelled."""
import os
import re
import time

from quiva_journey import check, do_action, is_showing, picture_brightness, run, wait_for


def window(quiva, name, timeout=15):
    """A showing top-level of quiva by its title (the wizard is a frame, the others dialogs)."""
    def find():
        for role in ("dialog", "frame"):
            for found in quiva.find_all(role=role, name=re.escape(name), showing=True):
                return found
        return None
    return wait_for(find, timeout, "no window %r showed" % name)


def gone(quiva, name, timeout=15):
    wait_for(lambda: not any(quiva.find_all(role=role, name=re.escape(name), showing=True)
                             for role in ("dialog", "frame")), timeout, "window %r stayed open" % name)


def inside(container, role, name=None, description=None):
    """The first accessible of the role (and name) below container."""
    from quiva_journey import walk
    for accessible in walk(container):
        try:
            if role is not None and accessible.getRoleName() != role:
                continue
            if name is not None and not re.fullmatch(name, accessible.name or ""):
                continue
            if description is not None and accessible.description != description:
                continue
            return accessible
        except Exception:
            continue
    return None


def press(container, name):
    button = wait_for(lambda: inside(container, "push button", name), 10, "no button %r" % name)
    wait_for(lambda: is_showing(button) and button.getState().contains(__import__("pyatspi").STATE_SENSITIVE),
             10, "button %r is not there to press" % name)
    do_action(button, "click")


def cells(container):
    """The texts of the table cells below container, row by row."""
    from quiva_journey import walk
    return [accessible.name for accessible in walk(container) if accessible.getRoleName() == "table cell"]


def choose_file(quiva, container, description, path):
    """Opens the chooser as a person does and types the path into its dialog."""
    chooser = wait_for(lambda: inside(container, None, description=description), 10, "no chooser %r" % description)
    button = inside(chooser, "push button") or chooser
    do_action(button, "click")
    dialog = wait_for(lambda: [d for d in quiva.find_all(role="dialog", showing=True) if d.name.startswith("Select")],
                      10, "the file dialog did not open")[0]
    windows = run(["xdotool", "search", "--onlyvisible", "--name", "^" + dialog.name + "$"]).split()
    run(["xdotool", "windowfocus", "--sync", windows[-1]])
    run(["xdotool", "key", "ctrl+l"])
    time.sleep(0.3)
    run(["xdotool", "type", "--delay", "10", path])
    time.sleep(0.3)
    run(["xdotool", "key", "Return"])
    wait_for(lambda: not [d for d in quiva.find_all(role="dialog", showing=True) if d.name.startswith("Select")],
             10, "the file dialog stayed open")


def wait_for_picture(quiva, name, timeout=30):
    """The player's test pattern, not black and not what a closed dialog left behind."""
    def drawn():
        path = quiva.screenshot(name, quiva.video_area())
        colours = int(run(["convert", path, "-format", "%k", "info:"]))
        return path if picture_brightness(path) > 0.15 and colours > 100 else None
    return wait_for(drawn, timeout, "the video area never showed the picture")


def stored_names(journey):
    return [row[0] for row in journey.query("SELECT name FROM channel ORDER BY sort_order")]


def journey_first_run_scans_adds_and_plays(journey):
    journey.mount("dvb-t")
    samples = os.path.join(journey.samples(), "dvb-t")
    names = journey.channel_names("dvb-t")
    quiva = journey.start(["--verbose"])
    channels = window(quiva, "Channels")
    wizard = window(quiva, "Scan Wizard")
    quiva.screenshot("scan-wizard-choice")
    choose_file(quiva, wizard, "Initial tuning file", os.path.join(samples, "initial-tuning"))
    radio = inside(wizard, "radio button", "Scan the transponders of an initial tuning file")
    check(radio.getState().contains(__import__("pyatspi").STATE_CHECKED), "choosing the file did not pick its way")
    press(wizard, "Next")
    wait_for(lambda: is_showing(inside(wizard, "push button", "Add")), 30, "the scan never ended")
    found = cells(wizard)
    quiva.screenshot("scan-wizard-results")
    # Name and signal strength per service; the unnamed one gets a name of its own.
    check(len(found) == 2 * len(names), "listed %r" % found)
    for name in names:
        if name != "[0123]":
            check(name in found[0::2], "%s was not listed: %r" % (name, found))
    check(all(re.fullmatch(r"[1-9][0-9]*%", strength) for strength in found[1::2]), "strengths %r" % found[1::2])
    press(wizard, "Add")
    gone(quiva, "Scan Wizard")
    wait_for(lambda: len(cells(channels)) == 2 * len(names), 10, "the list has %r" % cells(channels))
    quiva.screenshot("channels-dialog")
    press(channels, "OK")
    gone(quiva, "Channels")
    wait_for(lambda: len(stored_names(journey)) == len(names), 10, "quiva.db has %r" % stored_names(journey))
    check(stored_names(journey)[0] == names[0], "first stored %r" % stored_names(journey))
    wait_for_picture(quiva, "first-channel-plays")
    wait_for(lambda: names[0] in quiva.title(), 15, "the title is %r" % quiva.title())
