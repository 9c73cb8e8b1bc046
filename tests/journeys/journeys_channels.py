"""Journeys of finding and editing channels: the first run's scan, a country's plan, imports, a scan merged
into the list, a scan cancelled."""
import os
import re
import signal
import sqlite3
import time

from quiva_journey import (DATABASE, JourneyFailure, check, do_action, is_showing, matches, picture_brightness,
                           recording_files, run, wait_for, walk)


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


# A file dialog's list has an accessible for every cell of every file, each
# slow to ask for: the dialog's own controls are never inside it.
FILE_LISTS = ("table", "tree table")


def inside(container, role, name=None, description=None, prune=()):
    """The first accessible of the role (and name) below container."""
    return next((accessible for accessible in walk(container, prune=prune)
                 if matches(accessible, role, name, description)), None)


def press(container, name, prune=()):
    button = wait_for(lambda: inside(container, "push button", name, prune=prune), 10, "no button %r" % name)
    wait_for(lambda: is_showing(button) and button.getState().contains(__import__("pyatspi").STATE_SENSITIVE),
             10, "button %r is not there to press" % name)
    do_action(button, "click")


# The channel list shows name, frequency and system.
CHANNEL_LIST_COLUMNS = 4


def cells(container):
    """The texts of the table cells below container, row by row."""
    return [accessible.name for accessible in walk(container) if accessible.getRoleName() == "table cell"]


def listed_names(channels):
    """The channel names of the Channels dialog's rows (number, name, frequency, system), in order."""
    return cells(channels)[1::CHANNEL_LIST_COLUMNS]


def choose_file(quiva, container, description, path):
    """Opens the chooser as a person does and types the path into its dialog."""
    chooser = wait_for(lambda: inside(container, None, description=description), 10, "no chooser %r" % description)
    button = inside(chooser, "push button") or chooser
    do_action(button, "click")
    def file_dialog_open():
        return quiva.windows(role="dialog", name="Select.*", showing=True)
    dialog = wait_for(file_dialog_open, 10, "the file dialog did not open")[0]
    # The dialog's "Type a file name" button shows its location entry.
    def location_entry():
        found = [a for a in walk(dialog, prune=FILE_LISTS) if a.getRoleName() == "text" and is_showing(a)]
        if not found:
            toggle = inside(dialog, "toggle button", "Type a file name", prune=FILE_LISTS)
            if toggle is not None and not toggle.getState().contains(__import__("pyatspi").STATE_CHECKED):
                do_action(toggle)
        return found[0] if found else None
    entry = wait_for(location_entry, 20, "no location entry", interval=0.5)

    # Set as a whole, since typed keys race the entry's completion; a dialog
    # still reading a big folder may complete the text anew, so again.
    def holds_path():
        if entry.queryText().getText(0, -1) == path:
            return True
        entry.queryEditableText().setTextContents(path)
        return False
    for _ in range(5):
        try:
            wait_for(lambda: not file_dialog_open() or holds_path(), 20, "the location entry did not take the path",
                     interval=0.5)
            if file_dialog_open():
                press(dialog, "Open", prune=FILE_LISTS)
            wait_for(lambda: not file_dialog_open(), 10, "")
            return
        except JourneyFailure:
            if not file_dialog_open():
                return
    raise JourneyFailure("the file dialog stayed open with %r" % entry.queryText().getText(0, -1))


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
    wizard = window(quiva, "Scan Wizard")
    quiva.screenshot("scan-wizard-choice")
    alone_over_the_main_window(quiva, wizard)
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
    channels = window(quiva, "Channels")
    wait_for(lambda: len(listed_names(channels)) == len(names), 10, "the list has %r" % cells(channels))
    quiva.screenshot("channels-dialog")
    press(channels, "OK")
    gone(quiva, "Channels")
    wait_for(lambda: len(stored_names(journey)) == len(names), 10, "quiva.db has %r" % stored_names(journey))
    check(stored_names(journey)[0] == names[0], "first stored %r" % stored_names(journey))
    wait_for_picture(quiva, "first-channel-plays")
    wait_for(lambda: names[0] in quiva.title(), 15, "the title is %r" % quiva.title())


def alone_over_the_main_window(quiva, wizard):
    """Without a window manager the first run's wizard lies over nothing but the main window, centred on it."""
    time.sleep(0.5)
    check(not quiva.find_all(role="dialog", name="Channels", showing=True), "the Channels dialog opened with the wizard")
    own = wizard.queryComponent().getExtents(0)
    main = quiva.main_window().queryComponent().getExtents(0)
    offsets = (own.x + own.width / 2 - main.x - main.width / 2, own.y + own.height / 2 - main.y - main.height / 2)
    check(all(abs(offset) <= 2 for offset in offsets),
          "the wizard at %r is not centred on the main window at %r" % ((own.x, own.y, own.width, own.height),
                                                                      (main.x, main.y, main.width, main.height)))


def first_run_wizard(journey, network):
    journey.mount(network)
    quiva = journey.start(["--verbose"])
    return quiva, window(quiva, "Scan Wizard")


def add_and_keep(quiva, wizard, rows):
    """Add, then the Channels dialog that the first run's wizard leads to, once it lists the rows."""
    press(wizard, "Add")
    gone(quiva, "Scan Wizard")
    channels = window(quiva, "Channels")
    wait_for(lambda: len(listed_names(channels)) == rows, 10, "the list has %r" % cells(channels))
    return channels


def choose_tuner(wizard, system):
    combo = inside(wizard, None, description="Tuner")
    item = wait_for(lambda: inside(combo, "menu item", r".* \(%s\)" % system), 5, "no %s tuner offered" % system)
    do_action(item, "click")
    wait_for(lambda: combo.name.endswith("(%s)" % system), 5, "the tuner was not taken: %r" % combo.name)
    return combo


def journey_the_atsc_tuner_scans_when_chosen(journey):
    quiva, wizard = first_run_wizard(journey, "dvb-t,atsc")
    combo = inside(wizard, None, description="Tuner")
    tuners = [item.name for item in walk(combo) if item.getRoleName() == "menu item"]
    check(len(tuners) == 2 and tuners[0].endswith(" (DVB-T)") and tuners[1].endswith(" (ATSC)"),
          "tuners offered %r" % tuners)
    choose_tuner(wizard, "ATSC")
    quiva.screenshot("scan-wizard-atsc-tuner", wizard)
    choose_file(quiva, wizard, "Initial tuning file", os.path.join(journey.samples(), "atsc", "initial-tuning"))
    press(wizard, "Next")
    wait_for(lambda: is_showing(inside(wizard, "push button", "Add")), 30, "the scan never ended")
    found = cells(wizard)[0::2]
    check(sorted(found) == ["7-1 QVA-7", "7-2 QVA-7B", "9-1 QVA-9"], "found %r" % found)
    channels = add_and_keep(quiva, wizard, 3)
    press(channels, "OK")
    wait_for(lambda: len(stored_names(journey)) == 3, 10, "quiva.db has %r" % stored_names(journey))
    wait_for_picture(quiva, "atsc-tuner-plays")


def journey_an_atsc_channels_conf_goes_to_the_atsc_tuner(journey):
    quiva, wizard = first_run_wizard(journey, "dvb-t,atsc")
    combo = inside(wizard, None, description="Tuner")
    check(combo.name.endswith(" (DVB-T)"), "the wizard starts on %r" % combo.name)
    names = journey.channel_names("atsc")
    choose_file(quiva, wizard, "Channels file", os.path.join(journey.samples(), "atsc", "channels.conf"))
    press(wizard, "Next")
    wait_for(lambda: is_showing(inside(wizard, "push button", "Add")), 10, "the import never ended")
    check(cells(wizard)[0::2] == names, "imported %r" % cells(wizard))
    quiva.screenshot("atsc-import", wizard)
    quiva.wait_for_log(r"channels.conf' holds ATSC channels: importing them for ")
    check(combo.name.endswith(" (ATSC)"), "the import left the tuner on %r" % combo.name)
    channels = add_and_keep(quiva, wizard, len(names))
    press(channels, "OK")
    wait_for(lambda: stored_names(journey) == names, 10, "quiva.db has %r" % stored_names(journey))


def journey_atsc_country_plan_finds_the_virtual_channels(journey):
    quiva, wizard = first_run_wizard(journey, "atsc")
    radio = inside(wizard, "radio button", "Scan the frequency plan of a country")
    check(radio.getState().contains(__import__("pyatspi").STATE_CHECKED), "an ATSC tuner starts on the plan")
    combo = inside(wizard, None, description="Country")
    do_action(inside(combo, "menu item", "United States"), "click")
    wait_for(lambda: combo.name == "United States", 5, "the country was not taken: %r" % combo.name)
    press(wizard, "Next")
    # The plan's first ranges are empty air; the samples come after them.
    wait_for(lambda: len(cells(wizard)) >= 6, 60, "the sample channels were not found: %r" % cells(wizard))
    press(wizard, "Stop")
    wait_for(lambda: is_showing(inside(wizard, "push button", "Add")), 5, "Stop did not offer Add")
    quiva.screenshot("atsc-plan-results")
    channels = add_and_keep(quiva, wizard, 3)
    press(channels, "OK")
    wait_for(lambda: len(stored_names(journey)) == 3, 10, "quiva.db has %r" % stored_names(journey))
    check(stored_names(journey) == ["7-1 QVA-7", "7-2 QVA-7B", "9-1 QVA-9"], "stored %r" % stored_names(journey))
    wait_for_picture(quiva, "atsc-plays")


def answer_conflicts(quiva, choice, repeat, answered, until):
    """Answers every conflict dialog until until() holds; returns the messages asked."""
    messages = []
    end = time.time() + 30
    while not until():
        check(time.time() < end, "the merge never finished; asked %r" % messages)
        dialog = [d for d in quiva.find_all(role="dialog", name="Channel Name Conflict", showing=True)]
        if dialog:
            messages.append(inside(dialog[0], "label", "A channel named .*").name)
            do_action(inside(dialog[0], "radio button", choice), "click")
            check_box = inside(dialog[0], "check box", "Do the same for the rest of this scan")
            if check_box.getState().contains(__import__("pyatspi").STATE_CHECKED) != repeat:
                do_action(check_box, "click")
            if len(messages) == 1:
                quiva.screenshot("conflict-dialog")
            press(dialog[0], answered)
            wait_for(lambda: not quiva.find_all(role="dialog", name="Channel Name Conflict", showing=True), 5,
                     "the conflict dialog stayed")
        time.sleep(0.2)
    return messages


def journey_imports_and_a_merge_that_asks(journey):
    quiva, wizard = first_run_wizard(journey, "dvb-t")
    samples = os.path.join(journey.samples(), "dvb-t")
    names = journey.channel_names("dvb-t")
    choose_file(quiva, wizard, "Channels file", os.path.join(samples, "channels.conf"))
    press(wizard, "Next")
    wait_for(lambda: is_showing(inside(wizard, "push button", "Add")), 10, "the import never ended")
    check(cells(wizard)[1::2] == ["0%"] * len(names), "imported %r" % cells(wizard))
    channels = add_and_keep(quiva, wizard, len(names))

    # The same list as the zapping tools write it from their own format.
    v5 = os.path.join(os.environ["JOURNEY_DIR"], "channels.v5")
    zap = os.path.join(os.environ["JOURNEY_DIR"], "channels.zap")
    run(["dvb-format-convert", "-I", "ZAP", "-O", "DVBV5", "-s", "dvbt", os.path.join(samples, "channels.conf"), v5])
    run(["dvb-format-convert", "-I", "DVBV5", "-O", "ZAP", "-s", "dvbt", v5, zap])
    press(channels, "Scan")
    wizard = window(quiva, "Scan Wizard")
    choose_file(quiva, wizard, "Channels file", zap)
    press(wizard, "Next")
    wait_for(lambda: is_showing(inside(wizard, "push button", "Add")), 10, "the second import never ended")
    press(wizard, "Add")
    # Every name is listed already: asked once with the repeat box ticked,
    # each found channel comes in as "Name (2)".
    asked = answer_conflicts(quiva, "Rename the channel found and add it", True, "OK",
                             lambda: len(listed_names(channels)) >= 2 * len(names))
    check(asked == ["A channel named '%s' already exists." % names[0]], "asked %r" % asked)
    listed = listed_names(channels)
    check(listed[len(names)] == names[0] + " (2)", "list %r" % listed)
    quiva.screenshot("merged-list")
    press(channels, "OK")
    wait_for(lambda: len(stored_names(journey)) == 2 * len(names), 10, "quiva.db has %r" % stored_names(journey))


def scan_from_the_channels_dialog(journey, quiva, tuning_file=None):
    """View, Channels, Scan and the sample tuning file; returns the two windows once the scan runs."""
    quiva.activate_menu(["View", "Channels"])
    channels = window(quiva, "Channels")
    press(channels, "Scan")
    wizard = window(quiva, "Scan Wizard")
    choose_file(quiva, wizard, "Initial tuning file",
                tuning_file or os.path.join(journey.samples(), "dvb-t", "initial-tuning"))
    press(wizard, "Next")
    return channels, wizard


def journey_rename_counts_past_taken_names(journey):
    journey.mount("dvb-t")
    names = journey.channel_names("dvb-t")
    # The second channel is listed under the name the first one's copy would take.
    journey.add_channels(("dvb-t",), rename={names[1]: names[0] + " (2)"})
    quiva = journey.start(["--verbose"])
    quiva.wait_for_log("Got signal lock")
    channels, wizard = scan_from_the_channels_dialog(journey, quiva)
    wait_for(lambda: is_showing(inside(wizard, "push button", "Add")), 30, "the scan never ended")
    press(wizard, "Add")
    asked = answer_conflicts(quiva, "Rename the channel found and add it", True, "OK",
                             lambda: len(listed_names(channels)) >= 14)
    check(len(asked) == 1, "asked %d times: %r" % (len(asked), asked))
    listed = listed_names(channels)
    check(names[0] + " (3)" in listed, "no '%s (3)' in %r" % (names[0], listed))
    check(names[1] in listed, "%s came back as a new channel: %r" % (names[1], listed))
    press(channels, "OK")
    wait_for(lambda: names[0] + " (3)" in stored_names(journey), 10, "stored %r" % stored_names(journey))


def journey_cancel_during_a_scan_brings_live_tv_back(journey):
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    before = stored_names(journey)
    quiva = journey.start(["--verbose"])
    wait_for_picture(quiva, "before-scan")
    # Frequencies without a transmitter after the samples: a scan long
    # enough to be closed while it waits for a lock.
    empty = os.path.join(os.environ["JOURNEY_DIR"], "long-tuning")
    with open(os.path.join(journey.samples(), "dvb-t", "initial-tuning")) as samples, open(empty, "w") as tuning:
        tuning.write(samples.read())
        for frequency in range(602000000, 700000000, 8000000):
            tuning.write("T %d 8MHz 2/3 AUTO QAM64 8k 1/4 NONE\n" % frequency)
    channels, wizard = scan_from_the_channels_dialog(journey, quiva, empty)
    quiva.wait_for_log("Tuning to transponder at 610000000 Hz")
    # What the window manager does on the close button.
    xid = run(["xdotool", "search", "--onlyvisible", "--name", "^Scan Wizard$"]).split()[-1]
    started = time.time()
    quiva.send_delete(xid)
    gone(quiva, "Scan Wizard", 5)
    quiva.wait_for_log("Stopping scan")
    print("wizard closed %.2f s after the close request" % (time.time() - started))
    check(len(listed_names(channels)) == len(before), "the cancelled scan added %r" % cells(channels))
    press(channels, "OK")
    gone(quiva, "Channels")
    check(stored_names(journey) == before, "stored %r" % stored_names(journey))
    wait_for_picture(quiva, "after-cancelled-scan")


def journey_a_signal_during_a_scan_from_the_channels_dialog_quits(journey):
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    before = stored_names(journey)
    quiva = journey.start(["--verbose"])
    quiva.wait_for_log("Got signal lock")
    # Empty frequencies after the samples keep the scan running meanwhile.
    tuning = os.path.join(os.environ["JOURNEY_DIR"], "long-tuning")
    with open(os.path.join(journey.samples(), "dvb-t", "initial-tuning")) as samples, open(tuning, "w") as out:
        out.write(samples.read())
        for frequency in range(602000000, 700000000, 8000000):
            out.write("T %d 8MHz 2/3 AUTO QAM64 8k 1/4 NONE\n" % frequency)
    scan_from_the_channels_dialog(journey, quiva, tuning)
    quiva.wait_for_log("Tuning to transponder at 610000000 Hz")
    quiva.process.send_signal(signal.SIGTERM)
    check(quiva.wait_for_exit() == 0, "quiva did not end cleanly on SIGTERM")
    check(quiva.output().count("Quitting on a signal") == 1, "the signal was not heard once:\n%s" % quiva.output()[-3000:])
    check(stored_names(journey) == before, "the channels changed: %r" % stored_names(journey))


def journey_channels_wait_for_the_recording(journey):
    folder = os.path.join(journey.samples(), "..", "recordings")
    os.makedirs(folder, exist_ok=True)
    journey.set_config("recording_directory", "string", folder)
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    quiva = journey.start(["--verbose"])
    wait_for_picture(quiva, "recording-before-channels")
    quiva.key("r")
    path = wait_for(lambda: (recording_files(folder) or [None])[0], 10,
                    "no recording file appeared")
    logged = len(quiva.output())
    quiva.activate_menu(["View", "Channels"])
    wait_for(lambda: quiva.status_text() == "Please stop all recordings before editing channels", 10,
             "no word on the recording: %r" % quiva.status_text())
    check(not quiva.find_all(role="dialog", name="Channels", showing=True), "the channels dialog opened")
    check("Stopping frontend thread" not in quiva.output()[logged:], "the tuner was stopped under the recording")
    size = os.path.getsize(path)
    wait_for(lambda: os.path.getsize(path) > size, 10, "the recording stopped growing")


def click_cell(cell):
    extents = cell.queryComponent().getExtents(__import__("pyatspi").DESKTOP_COORDS)
    run(["xdotool", "mousemove", str(extents.x + extents.width // 2), str(extents.y + extents.height // 2),
         "click", "1"])


def channels_dialog_of_samples(journey):
    """quiva on the DVB-T samples with its Channels dialog open; the dialog and the channel names."""
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    names = journey.channel_names("dvb-t")
    quiva = journey.start(["--verbose"])
    quiva.wait_for_log("Got signal lock")
    quiva.activate_menu(["View", "Channels"])
    channels = window(quiva, "Channels")
    return quiva, channels, names


def journey_edit_renames_a_channel(journey):
    quiva, channels, names = channels_dialog_of_samples(journey)
    cell = wait_for(lambda: inside(channels, "table cell", re.escape(names[1])), 10, "no row %s" % names[1])
    click_cell(cell)
    press(channels, "Edit")
    edit = window(quiva, "Edit Channel")
    entry = wait_for(lambda: inside(edit, "text"), 10, "no name entry")
    check(entry.queryText().getText(0, -1) == names[1], "the entry holds %r" % entry.queryText().getText(0, -1))
    # A name already listed is refused in the dialog.
    entry.queryEditableText().setTextContents(names[0])
    press(edit, "OK")
    wait_for(lambda: quiva.find(role="label", description="Edit message").name
             == "A channel named '%s' is already listed" % names[0], 10, "no refusal")
    entry.queryEditableText().setTextContents("Zwei")
    quiva.screenshot("edit-channel-dialog")
    press(edit, "OK")
    gone(quiva, "Edit Channel")
    wait_for(lambda: listed_names(channels)[1] == "Zwei", 10, "the list has %r" % cells(channels))
    press(channels, "OK")
    wait_for(lambda: stored_names(journey)[1] == "Zwei", 10, "stored %r" % stored_names(journey))


def journey_damaged_channel_row_is_named_and_kept(journey):
    names = journey.channel_names("dvb-t")
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    # Row 4 as a hand edit leaves it: a bandwidth no tuner knows, and a recording on it.
    damaged = journey.query("SELECT channel_id, name FROM channel ORDER BY sort_order")[3]
    connection = sqlite3.connect(DATABASE)
    connection.execute("UPDATE channel SET bandwidth = 77 WHERE channel_id = ?", (damaged[0],))
    connection.execute("INSERT INTO scheduled_recording VALUES (NULL, 'Kept', 1, 0, ?, ?, 600, '')",
                       (damaged[0], int(time.time()) + 86400))
    connection.commit()
    connection.close()
    stored = journey.query("SELECT * FROM channel WHERE channel_id = ?", (damaged[0],))

    quiva = journey.start(["--verbose"])
    wait_for(lambda: "not loaded" in quiva.status_text(), 20,
             "the status line never named the damaged channel: %r" % quiva.status_text())
    status = quiva.status_text()
    check(("'%s'" % damaged[1]) in status and "Invalid bandwidth" in status, "status line %r" % status)
    quiva.screenshot("damaged-channel-named")
    # The others play, and the minute's save keeps every row as it was.
    wait_for_picture(quiva, "damaged-channel-others-play")
    quiva.wait_for_log("Channels saved", 75)
    check(journey.query("SELECT * FROM channel WHERE channel_id = ?", (damaged[0],)) == stored,
          "the damaged row changed")
    check(sorted(row[0] for row in journey.query("SELECT name FROM channel")) == sorted(names),
          "quiva.db holds %r" % journey.query("SELECT name FROM channel"))
    check(journey.query("SELECT description FROM scheduled_recording") == [("Kept",)],
          "the damaged channel's recording went")


def drag(source, target, below=False):
    """A person's drag with the mouse from one cell onto another, dropped in its upper or lower half."""
    pyatspi = __import__("pyatspi")
    start = source.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    end = target.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = start.x + start.width // 2, start.y + start.height // 2
    to_y = end.y + (end.height * 3 // 4 if below else end.height // 4)
    run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"])
    # GTK starts a drag only after the pointer has moved a few pixels.
    for step in range(1, 11):
        run(["xdotool", "mousemove", str(x), str(y + (to_y - y) * step // 10)])
        time.sleep(0.05)
    time.sleep(0.3)
    run(["xdotool", "mouseup", "1"])


def journey_rows_dragged_into_a_new_order(journey):
    quiva, channels, names = channels_dialog_of_samples(journey)
    row = lambda name: wait_for(lambda: inside(channels, "table cell", re.escape(name)), 10, "no row %s" % name)
    # The third channel to the top, then the (new) second to the end.
    drag(row(names[2]), row(names[0]))
    expected = [names[2]] + names[:2] + names[3:]
    wait_for(lambda: listed_names(channels) == expected, 10, "after one drag the list has %r" % cells(channels))
    drag(row(expected[1]), row(expected[-1]), below=True)
    expected = expected[:1] + expected[2:] + expected[1:2]
    wait_for(lambda: listed_names(channels) == expected, 10, "after two drags the list has %r" % cells(channels))
    check(cells(channels)[0::CHANNEL_LIST_COLUMNS] == [str(n) for n in range(1, len(names) + 1)], "numbers %r" % cells(channels)[0::CHANNEL_LIST_COLUMNS])
    quiva.screenshot("channels-reordered", channels)
    # The buttons move a row without the mouse: the last one up to second last.
    click_cell(row(expected[-1]))
    press(channels, "Move Up")
    expected = expected[:-2] + expected[-1:] + expected[-2:-1]
    wait_for(lambda: listed_names(channels) == expected, 10, "Move Up left %r" % listed_names(channels))
    press(channels, "OK")
    wait_for(lambda: stored_names(journey) == expected, 10, "stored %r, not %r" % (stored_names(journey), expected))
    # The row order is the channel numbers' order: 1 is now the dragged channel.
    quiva.key("1")
    wait_for(lambda: quiva.title().startswith("Quiva - " + expected[0]), 15,
             "channel 1 is not %s: %r" % (expected[0], quiva.title()))
