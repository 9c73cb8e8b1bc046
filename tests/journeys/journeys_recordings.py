"""Journeys of recording by plan and of the settings: the scheduled recording
dialogs, the preferences and the auto-record list."""
import calendar
import os
import re
import subprocess
import time

from journeys_guide import click, first_programmes
from journeys_main_window import probe_streams
from journeys_main_window import wait_for_picture
from quiva_journey import (check, do_action, faked_clock as faked_clock_environment, is_checked, is_showing, matches,
                           problem_lines, recording_files, wait_for, walk)

XINE_PLUGINS = "/usr/lib/x86_64-linux-gnu/xine/plugins"


def faked_clock(start):
    """quiva's clock from start on (libfaketime's "@" form, local time)."""
    return faked_clock_environment("@" + start)


def watching(journey, env=None, networks=("dvb-t",)):
    journey.mount("dvb-t")
    journey.plain_guide()
    journey.add_channels(networks)
    quiva = journey.start(["--verbose"], env=env)
    wait_for(lambda: " - " in quiva.title(), 20, "no channel was shown: %r" % quiva.title())
    return quiva


def recordings_folder(journey):
    folder = os.path.join(journey.samples(), "..", "recordings")
    os.makedirs(folder, exist_ok=True)
    journey.set_config("recording_directory", "string", os.path.realpath(folder))
    return os.path.realpath(folder)


def stored_recordings(journey):
    return journey.query("SELECT description, channel_id, start_time, duration, recurring_type, device "
                         "FROM scheduled_recording ORDER BY start_time")


def channel_id(journey, name):
    return journey.query("SELECT channel_id FROM channel WHERE name = ?", (name,))[0][0]


def button(quiva, name):
    return quiva.find(role="push button", name=name, showing=True)


def press(quiva, name):
    do_action(button(quiva, name))


def open_list(quiva):
    quiva.activate_menu(["View", "Scheduled Recordings"])
    return quiva.find(role="dialog", name="Scheduled Recordings", showing=True)


def recording_dialog(quiva):
    return quiva.find(role="dialog", name="Scheduled Recording", showing=True)


def widget(quiva, description):
    return quiva.find(description=description, showing=True)


def set_value(quiva, description, value):
    widget(quiva, description).queryValue().currentValue = value


def set_text(quiva, description, text):
    widget(quiva, description).queryEditableText().setTextContents(text)


def choose(quiva, description, text):
    """Selects the row of a combo box by its text, through the combo's own list."""
    combo = widget(quiva, description)
    menu = combo.getChildAtIndex(0)
    names = [menu.getChildAtIndex(i).name for i in range(menu.childCount)]
    check(text in names, "%s offers %r, not %r" % (description, names, text))
    combo.querySelection().selectChild(names.index(text))
    wait_for(lambda: combo.name == text, 5, "%s shows %r, not %r" % (description, combo.name, text))


def fill_recording(quiva, description=None, channel=None, hour=None, minute=None, minutes=None, record=None):
    recording_dialog(quiva)
    if description is not None:
        set_text(quiva, "Description", description)
    if channel is not None:
        choose(quiva, "Channel", channel)
    if hour is not None:
        set_value(quiva, "Start hour", hour)
    if minute is not None:
        set_value(quiva, "Start minute", minute)
    if minutes is not None:
        set_value(quiva, "Duration", minutes)
    if record is not None:
        choose(quiva, "Record", record)


def add_recording(quiva, **fields):
    """Add in the list, the fields typed, OK; the dialog's message if it stayed open, else None."""
    press(quiva, "Add")
    fill_recording(quiva, **fields)
    press(quiva, "OK")
    time.sleep(0.5)
    dialogs = quiva.find_all(role="dialog", name="Scheduled Recording", showing=True)
    return widget(quiva, "Message").name if dialogs else None


def list_rows(quiva):
    table = widget(quiva, "Scheduled recordings").queryTable()
    return [[table.getAccessibleAt(row, column).name for column in range(table.nColumns)]
            for row in range(table.nRows)]


def select_row(quiva, row):
    widget(quiva, "Scheduled recordings").queryTable().addRowSelection(row)


def journey_recording_planned_in_the_dialog_records(journey):
    folder = recordings_folder(journey)
    # quiva's clock at 12:00:40: the recording planned for 12:01 starts
    # twenty seconds on and ends a minute later.
    quiva = watching(journey, env=faked_clock(time.strftime("%Y-%m-%d 12:00:40")))
    open_list(quiva)
    quiva.screenshot("scheduled-recordings-empty")
    press(quiva, "Add")
    fill_recording(quiva, description="Planned", hour=12, minute=1, minutes=1)
    quiva.screenshot("scheduled-recording-dialog", recording_dialog(quiva))
    press(quiva, "OK")
    wait_for(lambda: list_rows(quiva), 5, "the list shows no recording")
    row = list_rows(quiva)[0]
    check(row[0] == "Planned" and row[3] == "1 minute" and row[4] == "Once" and row[6].endswith("/frontend0"),
          "the list shows %r" % row)
    quiva.screenshot("scheduled-recordings-list")
    press(quiva, "Close")
    path = wait_for(lambda: (recording_files(folder) or [None])[0], 60,
                    "the planned recording never started")
    quiva.wait_for_log("Stopping scheduled recording of", 90)
    size = os.path.getsize(path)
    time.sleep(2)
    check(os.path.getsize(path) == size and size > 0, "the recording did not stop at its end")
    check({"video", "audio"} <= probe_streams(path), "ffprobe found %r in %s" % (probe_streams(path), path))


def journey_record_key_leaves_a_scheduled_recording_running(journey):
    folder = recordings_folder(journey)
    quiva = watching(journey, env=faked_clock(time.strftime("%Y-%m-%d 12:00:40")))
    open_list(quiva)
    check(add_recording(quiva, description="Planned", hour=12, minute=1, minutes=3) is None,
          "the recording was refused")
    rows = list_rows(quiva)
    check(rows and all(rows[0]) and rows[0][2].endswith("12:01"), "the list shows %r" % rows)
    quiva.screenshot("scheduled-recordings-columns", quiva.find(role="dialog", name="Scheduled Recordings"))
    press(quiva, "Close")
    path = wait_for(lambda: (recording_files(folder) or [None])[0], 60,
                    "the planned recording never started")
    wait_for(lambda: is_checked(quiva.menu_item(["File", "Record"])), 10, "the toggle is off while recording")
    quiva.key("r")
    wait_for(lambda: quiva.status_text() == "The scheduled recording 'Planned' goes on until 12:04", 10,
             "the status line says %r" % quiva.status_text())
    quiva.screenshot("record-key-during-scheduled-recording")
    size = os.path.getsize(path)
    wait_for(lambda: os.path.getsize(path) > size, 10, "the scheduled recording stopped with the key")
    wait_for(lambda: is_checked(quiva.menu_item(["File", "Record"])), 10, "the toggle does not show the recording")
    check("Recording stopped" not in quiva.output(), "the log says the recording stopped")


def journey_record_key_with_a_folder_that_is_a_file_says_so_until_read(journey):
    plain_file = os.path.join(journey.samples(), "..", "not-a-folder")
    open(plain_file, "w").close()
    plain_file = os.path.realpath(plain_file)
    journey.set_config("recording_directory", "string", plain_file)
    quiva = watching(journey)
    wait_for_picture(quiva, "before-recording")
    quiva.key("r")
    expected = r"\d\d:\d\d Recording '(.+)' failed: The recording folder '%s' is not a folder" % re.escape(plain_file)
    lines = wait_for(lambda: problem_lines(quiva), 10, "no word of the failed recording")
    said = re.fullmatch(expected, lines[0]) if len(lines) == 1 else None
    check(said and said.group(1) in quiva.title(), "the bar says %r, not %r" % (lines, expected))
    wait_for(lambda: not is_checked(quiva.menu_item(["File", "Record"])), 5, "the toggle did not spring back")
    check(os.path.isfile(plain_file) and os.path.getsize(plain_file) == 0, "the file in the folder's place changed")
    quiva.screenshot("recording-failed")
    # The status line's errors go after ten seconds; this one stays, in every view.
    time.sleep(11)
    check(problem_lines(quiva) == lines, "after 11 s the bar says %r" % problem_lines(quiva))
    quiva.key("f")
    clock = quiva.find(role="label", description="Clock")
    wait_for(lambda: is_showing(clock), 5, "full screen did not show the clock")
    menu_bar = quiva.find(role="menu bar")
    wait_for(lambda: not is_showing(menu_bar), 5, "full screen kept the menu bar")
    check(problem_lines(quiva) == lines, "in full screen the bar says %r" % problem_lines(quiva))
    quiva.screenshot("recording-failed-full-screen")
    quiva.key("r")
    wait_for(lambda: len(problem_lines(quiva)) == 1 and "(2 times)" in problem_lines(quiva)[0], 10,
             "a second failure shows %r" % problem_lines(quiva))
    press(quiva, "Close")
    wait_for(lambda: not problem_lines(quiva), 5, "closing left %r" % problem_lines(quiva))
    quiva.key("f")
    wait_for(lambda: not is_showing(clock), 5, "leaving full screen kept the clock")
    check(not problem_lines(quiva), "what was read came back: %r" % problem_lines(quiva))


def journey_failed_scheduled_recording_stays_listed_until_deleted(journey):
    plain_file = os.path.realpath(os.path.join(journey.samples(), "..", "not-a-folder"))
    open(plain_file, "w").close()
    journey.set_config("recording_directory", "string", plain_file)
    # quiva's clock at 12:00:40: the recording planned for 12:01 fails twenty
    # seconds on, its minute is over at 12:02 and it leaves the schedule at
    # the 12:03 check.
    quiva = watching(journey, env=faked_clock(time.strftime("%Y-%m-%d 12:00:40")))
    open_list(quiva)
    check(add_recording(quiva, description="Planned", hour=12, minute=1, minutes=1) is None,
          "the recording was refused")
    press(quiva, "Close")
    lines = wait_for(lambda: problem_lines(quiva), 60, "no word of the failed scheduled recording")
    check(len(lines) == 1 and lines[0].endswith("failed: The recording folder '%s' is not a folder" % plain_file),
          "the bar says %r" % lines)
    quiva.wait_for_log(r"Scheduled recording 'Planned' \(\d+\) failed")
    press(quiva, "Close")
    wait_for(lambda: not problem_lines(quiva), 5, "the bar stayed after Close")

    quiva.wait_for_log("Deleting scheduled recording 'Planned'", 150)
    check(not stored_recordings(journey), "the schedule still holds %r" % stored_recordings(journey))
    open_list(quiva)
    rows = wait_for(lambda: list_rows(quiva), 5, "the failed recording left the list")
    check(len(rows) == 1 and rows[0][0] == "Planned" and rows[0][7].startswith("The recording folder"),
          "the list shows %r" % rows)
    quiva.screenshot("scheduled-recordings-failed", quiva.find(role="dialog", name="Scheduled Recordings"))
    select_row(quiva, 0)
    press(quiva, "Delete")
    wait_for(lambda: not list_rows(quiva), 5, "Delete left %r" % list_rows(quiva))
    check(not journey.query("SELECT * FROM scheduled_recording_failure"), "the failure is still stored")


def journey_daily_recording_keeps_its_time_across_summer_time(journey):
    # The day before summer time begins in Berlin, 20:40: a daily recording
    # from 20:00 has ended, and the next minute's work moves it on a day.
    env = faked_clock("2027-03-27 20:40:00")
    env["TZ"] = "Europe/Berlin"
    journey.env["TZ"] = "Europe/Berlin"
    quiva = watching(journey, env=env)
    open_list(quiva)
    check(add_recording(quiva, description="Daily", hour=20, minute=0, minutes=30, record="Every day") is None,
          "the daily recording was refused")
    check(list_rows(quiva)[0][4] == "Every day", "the list shows %r" % list_rows(quiva))
    press(quiva, "Close")
    next_day = calendar.timegm((2027, 3, 28, 18, 0, 0))  # 20:00 summer time
    wait_for(lambda: [row[2] for row in stored_recordings(journey)] == [next_day], 90,
             "the daily recording is stored at %r, not 2027-03-28 20:00 CEST" % stored_recordings(journey))


def morning():
    """Today 08:00 on quiva's clock, so that the evening's times lie ahead."""
    return faked_clock(time.strftime("%Y-%m-%d 08:00:00"))


def journey_conflict_is_shown_in_the_dialog_and_not_stored(journey):
    names = journey.channel_names("dvb-t")
    quiva = watching(journey, env=morning())
    open_list(quiva)
    check(add_recording(quiva, description="First", channel=names[0], hour=20, minute=0, minutes=60) is None,
          "the first recording was refused")
    # Channel 5 is on the other multiplex; the adapter has one tuner.
    message = add_recording(quiva, description="Clash <b>&", channel=names[4], hour=20, minute=30, minutes=30)
    check(message == "Not scheduled: the tuner records 'First' on %s at %s" % (names[0], time.strftime("%a 20:00")),
          "the dialog says %r" % message)
    quiva.screenshot("scheduled-recording-refused", recording_dialog(quiva))
    check(widget(quiva, "Description").queryText().getText(0, -1) == "Clash <b>&", "the typed description was lost")
    check(len(stored_recordings(journey)) == 1, "the refused recording was stored: %r" % stored_recordings(journey))
    # The same multiplex shares the tuner.
    choose(quiva, "Channel", names[1])
    press(quiva, "OK")
    wait_for(lambda: len(stored_recordings(journey)) == 2, 10, "the same multiplex was not accepted")
    check([row[0] for row in stored_recordings(journey)] == ["First", "Clash <b>&"], "stored %r" %
          stored_recordings(journey))


def journey_edit_and_delete_change_the_database_cancel_does_not(journey):
    names = journey.channel_names("dvb-t")
    quiva = watching(journey, env=morning())
    open_list(quiva)
    add_recording(quiva, description="Before", channel=names[0], hour=21, minute=15, minutes=45)
    before = stored_recordings(journey)
    check(len(before) == 1 and before[0][3] == 2700, "stored %r" % before)

    select_row(quiva, 0)
    press(quiva, "Edit")
    fill_recording(quiva, description="Cancelled", minutes=90)
    press(quiva, "Cancel")
    wait_for(lambda: not quiva.find_all(role="dialog", name="Scheduled Recording", showing=True), 5,
             "Cancel left the dialog open")
    check(stored_recordings(journey) == before, "Cancel changed %r" % stored_recordings(journey))

    select_row(quiva, 0)
    press(quiva, "Edit")
    fill_recording(quiva, description="After", minutes=90)
    press(quiva, "OK")
    wait_for(lambda: stored_recordings(journey)[0][:2] == ("After", before[0][1]), 10, "the edit was not stored")
    after = stored_recordings(journey)[0]
    check(after[3] == 5400 and after[2] == before[0][2] and after[5] == before[0][5],
          "edited into %r from %r" % (after, before[0]))
    check(list_rows(quiva)[0][0] == "After", "the list was not refreshed: %r" % list_rows(quiva))

    select_row(quiva, 0)
    press(quiva, "Delete")
    wait_for(lambda: stored_recordings(journey) == [], 10, "Delete left %r" % stored_recordings(journey))
    check(list_rows(quiva) == [], "the list still shows %r" % list_rows(quiva))


def open_preferences(quiva):
    quiva.activate_menu(["View", "Preferences"])
    return quiva.find(role="dialog", name="Preferences", showing=True)


def check_box(quiva, name):
    return quiva.find(role="check box", name=name, showing=True)


def set_check(quiva, name, active):
    box = check_box(quiva, name)
    if is_checked(box) != active:
        do_action(box)
    wait_for(lambda: is_checked(box) == active, 5, "%r did not change" % name)


def config(journey, key):
    result = subprocess.run(["gconftool-2", "--get", "/apps/quiva/" + key], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, universal_newlines=True)
    return result.stdout.strip()


# What a person changes in the preferences and what GConf then holds.
PREFERENCES = [
    ("value", "Minutes before", 5, "record_extra_before", "5"),
    ("value", "Minutes after", 10, "record_extra_after", "10"),
    ("value", "Guide hours", 6, "epg_span_hours", "6"),
    ("value", "Guide channels per page", 12, "epg_page_size", "12"),
    ("text", "Video driver", "xv", "video_driver", "xv"),
    ("text", "Audio driver", "alsa", "audio_driver", "alsa"),
    ("choose", "Deinterlacer", "standard", "deinterlace_type", "standard"),
    ("text", "Text encoding", "iso6937", "text_encoding", "iso6937"),
    ("check", "Keep the window above others", True, "keep_above", "true"),
    ("check", "Show the guide's header", True, "show_epg_header", "true"),
    ("check", "Show programme times in the guide", True, "show_epg_time", "true"),
    ("check", "Show guide tooltips", True, "show_epg_tooltips", "true"),
    ("check", "Show channel numbers in the guide", True, "show_channel_number", "true"),
    ("check", "Replace colons in recording file names", True, "remove_colon", "true"),
]


def change(quiva, kind, target, value):
    if kind == "value":
        set_value(quiva, target, value)
    elif kind == "text":
        widget(quiva, target).queryEditableText().setTextContents(value)
    elif kind == "choose":
        choose(quiva, target, value)
    else:
        set_check(quiva, target, value)


def journey_preferences_reach_the_settings(journey):
    folder = recordings_folder(journey)
    quiva = watching(journey)
    # A fresh account has no deinterlacer: OK still writes every setting.
    check(config(journey, "deinterlace_type") == "", "a deinterlacer was set before the dialog")
    dialog = open_preferences(quiva)
    quiva.screenshot("preferences", dialog)
    set_value(quiva, "Minutes before", 3)
    close_preferences(quiva, "OK")
    check(config(journey, "record_extra_before") == "3" and config(journey, "remove_colon") == "false" and
          config(journey, "deinterlace_type") == "" and config(journey, "recording_directory") == folder,
          "a fresh account's OK stored %r" % [(key, config(journey, key)) for key in
                                               ("record_extra_before", "remove_colon", "deinterlace_type",
                                                "recording_directory")])

    # Cancel writes nothing.
    open_preferences(quiva)
    for kind, target, value, key, _ in PREFERENCES:
        change(quiva, kind, target, value)
    close_preferences(quiva, "Cancel")
    check(config(journey, "video_driver") == "xshm" and config(journey, "epg_span_hours") == "3",
          "Cancel wrote settings")

    open_preferences(quiva)
    for kind, target, value, key, _ in PREFERENCES:
        change(quiva, kind, target, value)
    close_preferences(quiva, "OK")
    stored = [(key, config(journey, key)) for _, _, _, key, _ in PREFERENCES]
    check(stored == [(key, expected) for _, _, _, key, expected in PREFERENCES], "GConf holds %r" % stored)
    check(config(journey, "recording_directory") == folder, "the recording directory moved")

    # Opened again the dialog shows what is stored, and each list once.
    open_preferences(quiva)
    check(widget(quiva, "Deinterlacer").name == "standard", "the deinterlacer shows %r" %
          widget(quiva, "Deinterlacer").name)
    menu = widget(quiva, "Deinterlacer").getChildAtIndex(0)
    check([menu.getChildAtIndex(i).name for i in range(menu.childCount)] == ["none", "standard", "tvtime"],
          "the deinterlacers offered twice or wrongly")
    check(widget(quiva, "Video driver").queryText().getText(0, -1) == "xv", "the video driver is not shown")
    close_preferences(quiva, "Cancel")


def driver_box(quiva, description):
    """The entry of a driver box, and the texts its drop-down list offers."""
    entry = widget(quiva, description)
    menu = entry.parent.getChildAtIndex(0)
    return entry, [menu.getChildAtIndex(i).name for i in range(menu.childCount)]


def journey_preferences_offer_the_players_drivers(journey):
    subprocess.run(["gconftool-2", "--unset", "/apps/quiva/video_driver"], check=True)
    quiva = journey.start(["--verbose"])
    wait_for(lambda: quiva.status_text() == "There are no DVB devices available", 15, "quiva did not start")
    listed = subprocess.run([os.path.join(os.environ["QUIVA_BUILD_DIR"], "player/quiva-player"), "--list-drivers"],
                            stdout=subprocess.PIPE, universal_newlines=True, check=True).stdout.splitlines()
    found = {line.split(":")[0]: line.split(":")[1].split() for line in listed}
    check("xshm" in found["video"] and "none" in found["audio"], "the player lists %r" % listed)
    dialog = open_preferences(quiva)
    video, video_offered = driver_box(quiva, "Video driver")
    audio, audio_offered = driver_box(quiva, "Audio driver")
    check(video.queryText().getText(0, -1) == "automatic", "unset, the video driver shows %r" %
          video.queryText().getText(0, -1))
    check(audio.queryText().getText(0, -1) == "none", "the audio driver shows %r" % audio.queryText().getText(0, -1))
    by_name = lambda ids: sorted(ids, key=str.casefold)
    check(video_offered == ["automatic"] + by_name(found["video"]), "video drivers offered: %r" % video_offered)
    check(audio_offered == ["automatic"] + by_name(found["audio"]), "audio drivers offered: %r" % audio_offered)
    quiva.screenshot("preferences-drivers", dialog)
    audio.parent.querySelection().selectChild(0)
    wait_for(lambda: audio.queryText().getText(0, -1) == "automatic", 5, "automatic could not be chosen")
    close_preferences(quiva, "OK")
    # Automatic is stored as no driver, as a new account has it.
    check(config(journey, "video_driver") == "" and config(journey, "audio_driver") == "",
          "stored %r and %r" % (config(journey, "video_driver"), config(journey, "audio_driver")))


def close_preferences(quiva, name):
    """OK or Cancel, once the dialog has gone (the press is handled after it returns)."""
    press(quiva, name)
    wait_for(lambda: not quiva.find_all(role="dialog", name="Preferences", showing=True), 5,
             "%s left the preferences open" % name)


def status_icons(quiva):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(quiva.process.pid), "--name",
                             "^quiva$"], stdout=subprocess.PIPE, universal_newlines=True)
    # The main window's class matches too; the icon's window is named "quiva".
    return [window for window in result.stdout.split()
            if subprocess.run(["xdotool", "getwindowname", window], stdout=subprocess.PIPE,
                              universal_newlines=True).stdout.strip() == "quiva"]


def journey_status_icon_follows_the_preferences_at_once(journey):
    tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                             "--width", "64", "--heighttype", "pixel", "--height", "32"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        quiva = watching(journey)
        wait_for(lambda: status_icons(quiva) == [], 10, "an icon shows although the setting is off")
        for active in (True, False, True):
            open_preferences(quiva)
            set_check(quiva, "Show an icon in the notification area", active)
            close_preferences(quiva, "OK")
            wait_for(lambda: bool(status_icons(quiva)) == active, 5,
                     "the icon did not %s at once" % ("show" if active else "hide"))
    finally:
        tray.terminate()
        tray.wait()


def journey_deinterlacer_the_player_cannot_load(journey):
    # A libxine without its tvtime post plugin.
    plugins = os.path.join(journey.samples(), "..", "xine-plugins")
    os.makedirs(os.path.join(plugins, "post"))
    version = sorted(os.listdir(XINE_PLUGINS))[-1]
    source = os.path.join(XINE_PLUGINS, version)
    for name in os.listdir(source):
        if name != "post":
            os.symlink(os.path.join(source, name), os.path.join(plugins, name))
    for name in os.listdir(os.path.join(source, "post")):
        if "tvtime" not in name:
            os.symlink(os.path.join(source, "post", name), os.path.join(plugins, "post", name))
    names = journey.channel_names("dvb-t")
    quiva = watching(journey, env={"XINE_PLUGIN_PATH": os.path.realpath(plugins)})
    open_preferences(quiva)
    choose(quiva, "Deinterlacer", "tvtime")
    close_preferences(quiva, "OK")
    check(config(journey, "deinterlace_type") == "tvtime", "tvtime was not stored")
    # The choice reaches the next player, which says what it lacks.
    quiva.key("2")
    wait_for(lambda: names[1] in quiva.title(), 15, "channel 2 never showed")
    # The player's lines share quiva's log and may be cut by quiva's own.
    quiva.wait_for_log(r"Failed to create tvtime plugin")
    # The status line says why, in the player's words.
    wait_for(lambda: quiva.status_text() == "The player has stopped: Failed to create tvtime plugin", 10,
             "the status line says %r" % quiva.status_text())
    check(quiva.process.poll() is None, "quiva ended with its player")


def journey_auto_record_trims_and_schedules_at_once(journey):
    quiva = watching(journey)
    # A programme the guide holds now; its title has words in capitals.
    title = first_programmes(quiva, 1)[0][1]
    quiva.activate_menu(["View", "Auto Record"])
    dialog = quiva.find(role="dialog", name="Auto Record", showing=True)
    table = widget(quiva, "Auto record titles").queryTable()
    press(quiva, "Add")
    cell = wait_for(lambda: table.nRows == 1 and table.getAccessibleAt(0, 0), 5, "Add made no row")
    # A second row left empty.
    press(quiva, "Add")
    wait_for(lambda: table.nRows == 2, 5, "Add made no second row")
    window = wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Auto Record$"],
                                             stdout=subprocess.PIPE, universal_newlines=True).stdout.split(), 5,
                      "no window for the dialog")[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    do_action(cell, "edit")
    time.sleep(0.3)
    # Typed without Enter, then Close clicked with the mouse: the click takes
    # the focus from the cell's entry, which GTK 2 treats as a cancel.
    subprocess.run(["xdotool", "type", "--delay", "40", "  %s  " % title.lower()], check=True)
    quiva.screenshot("auto-record", dialog)
    click(button(quiva, "Close"))
    wait_for(lambda: not is_showing(dialog), 5, "the dialog stayed open")
    check(config(journey, "auto_record") == "[%s]" % title.lower(),
          "auto_record holds %r" % config(journey, "auto_record"))
    scheduled = lambda: [row[0] for row in journey.query("SELECT description FROM scheduled_recording")]
    wait_for(lambda: title in scheduled(), 10, "%r was not scheduled at once: %r" % (title, scheduled()))
    # The status line says how many, and names what it could not schedule and why.
    status = wait_for(lambda: quiva.status_text().startswith("Auto record scheduled") and quiva.status_text(), 10,
                      "the status line says %r" % quiva.status_text())
    quiva.screenshot("auto-record-summary")
    check(re.match(r"Auto record scheduled %d\b" % len(scheduled()), status), "%r, but %d scheduled: %r" %
          (status, len(scheduled()), scheduled()))
    skipped = re.search(r"skipped (\d+)", status)
    reports = lambda: quiva.find_all(role="dialog", name="Automatic Recording", showing=True)
    if not skipped:
        check(not reports(), "a report of nothing skipped showed")
        return
    # The status line keeps the counts; a report over the window lists every skipped one and why.
    check(status == "Auto record scheduled %d, skipped %s" % (len(scheduled()), skipped.group(1)),
          "the status line says %r" % status)
    report = wait_for(lambda: (reports() or [None])[0], 10, "no report of the skipped showed")
    from journeys_german import cut_off
    check(not cut_off(report), "the report cuts off %r" % cut_off(report))
    listing = quiva.find(role="text", description="Skipped programmes", showing=True).queryText()
    lines = listing.getText(0, -1).split("\n")
    check(len(lines) == int(skipped.group(1)) == quiva.output().count("Auto record skipped"),
          "the report lists %r, the status line says %r" % (lines, status))
    check(all("Not scheduled: the tuner records '" in line for line in lines), "no reason for some: %r" % lines)
    quiva.screenshot("auto-record-report", report)
    close = next((found for found in walk(report) if matches(found, "push button", "Close")), None)
    check(close is not None, "the report has no Close")
    do_action(close, "click")
    wait_for(lambda: not reports(), 5, "the report stayed open")
