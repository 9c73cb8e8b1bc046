"""Journeys of the main window: watching, choosing, hearing, recording, closing."""
import os
import re
import signal
import subprocess
import time

import pyatspi

from quiva_journey import (check, do_action, faked_clock, is_checked, is_other_service, is_showing, picture_brightness,
                           problem_lines, recording_files, run, wait_for)


def wait_for_picture(quiva, name, timeout=20):
    """The video area once the player draws more than black into it."""
    def lit():
        path = quiva.screenshot(name, quiva.video_area())
        return path if picture_brightness(path) > 0.15 else None
    return wait_for(lit, timeout, "the video area stayed black")


def watching(journey, arguments=()):
    journey.mount()
    journey.add_channels(("dvb-t", "atsc"))
    return journey.start(["--verbose"] + list(arguments))


def journey_no_tuners(journey):
    quiva = journey.start(["--verbose"])
    wait_for(lambda: quiva.status_text() == "There are no DVB devices available", 15,
             "the status line never said there are no tuners")
    # The minute work ran on the first tick, so the timer runs.
    quiva.wait_for_log("Checking scheduled recordings")
    check(not quiva.find_all(role="dialog", showing=True), "a dialog opened without tuners")
    check(quiva.player_pids() == [], "a player started without tuners")


def journey_last_channel_plays(journey):
    names = journey.channel_names("dvb-t")
    quiva = watching(journey)
    wait_for_picture(quiva, "last-channel")
    title = wait_for(lambda: re.fullmatch("Quiva - %s - .+" % re.escape(names[0]), quiva.title()) and quiva.title(),
                     20, "the title never named the channel and its programme: %r" % quiva.title())
    check(quiva.status_text() == title[len("Quiva - "):], "status line %r, title %r" % (quiva.status_text(), title))
    check(journey.get_config("last_channel") != "", "last_channel was not stored")


def journey_typed_number_changes_channel(journey):
    names = journey.channel_names("dvb-t")
    quiva = watching(journey)
    first = wait_for_picture(quiva, "channel-1")
    wait_for(lambda: names[0] in quiva.title(), 10, "the first channel never showed")
    # Channel 5 is on the other multiplex.
    quiva.key("5")
    wait_for(lambda: names[4] in quiva.title(), 15, "typing 5 did not show %s: %r" % (names[4], quiva.title()))
    wait_for(lambda: is_other_service(first, quiva.screenshot("channel-5", quiva.video_area())), 15,
             "the picture did not change with the channel")
    # A number past the list keeps the picture and says why.
    quiva.key("9", "9")
    wait_for(lambda: quiva.status_text() == "Invalid channel index", 10, "no word on channel 99")
    check(names[4] in quiva.title(), "a bad number stopped the display")


def journey_channel_and_volume_keys(journey):
    names = journey.channel_names("dvb-t") + journey.channel_names("atsc")
    quiva = watching(journey)
    wait_for_picture(quiva, "keys-first")
    wait_for(lambda: names[0] in quiva.title(), 10, "the first channel never showed")
    # Each key from the channel before it: the list wraps round at both ends.
    for key, expected in (("Page_Up", 1), ("Page_Down", 0), ("Page_Down", len(names) - 1), ("KP_Prior", 0),
                          ("KP_Prior", 1), ("KP_Next", 0)):
        quiva.key(key)
        wait_for(lambda: quiva.title().startswith("Quiva - %s - " % names[expected]) or
                 quiva.title() == "Quiva - " + names[expected], 15,
                 "%s did not show %s: %r" % (key, names[expected], quiva.title()))
    wait_for_picture(quiva, "keys-back-on-first")
    quiva.key("KP_Subtract")
    quiva.wait_for_log(r"quiva-player \(xine\): Setting volume to 90")
    quiva.key("KP_Add")
    quiva.wait_for_log(r"quiva-player \(xine\): Setting volume to 100\b")
    clock = quiva.find(role="label", description="Clock")
    quiva.key("f")
    wait_for(lambda: is_showing(clock), 5, "full screen did not show the clock")
    quiva.key("Escape")
    wait_for(lambda: is_showing(quiva.find(role="menu bar")) and not is_showing(clock), 5,
             "Escape did not leave full screen")
    check(journey.get_config("last_channel") != "", "no channel remembered")


def journey_help_lists_the_keyboard_shortcuts(journey):
    quiva = watching(journey)
    wait_for_picture(quiva, "before-shortcuts")
    quiva.activate_menu(["Help", "Keyboard Shortcuts"])
    dialog = quiva.find(role="dialog", name="Keyboard Shortcuts", showing=True)
    table = quiva.find(description="Keyboard shortcuts", showing=True).queryTable()
    keys = [table.getAccessibleAt(row, 0).name for row in range(table.nRows)]
    for key in ("0 … 9", "Page Up", "Page Down", "+", "−", "M", "F", "Escape", "V", "R", "I", "Space", "Left, Right",
                "Down, Up", "End"):
        check(key in keys, "the shortcuts do not list %r: %r" % (key, keys))
    quiva.screenshot("keyboard-shortcuts", dialog)
    do_action(quiva.find(role="push button", name="Close", showing=True))
    wait_for(lambda: not quiva.find_all(role="dialog", name="Keyboard Shortcuts", showing=True), 5,
             "Close left the shortcuts open")


def find_service_with_two_audio_tracks(journey, quiva, names):
    for number, name in enumerate(names, start=1):
        if number > 1:
            quiva.key(str(number))
        wait_for(lambda: name in quiva.title(), 15, "channel %d never showed" % number)
        labels = wait_for(lambda: quiva.menu_labels(["Audio", "Streams"]), 5, "no audio streams listed")
        if len(labels) >= 2:
            return labels
    return None


def journey_sound_and_subtitles_reach_the_player(journey):
    names = journey.channel_names("dvb-t")
    quiva = watching(journey)
    wait_for_picture(quiva, "sound")
    labels = find_service_with_two_audio_tracks(journey, quiva, names)
    check(labels == ["0: deu", "1: eng (AC3)"], "audio menu %r" % labels)
    subtitles = quiva.menu_labels(["Video", "Subtitles"])
    check(subtitles[0] == "None" and len(subtitles) >= 2 and subtitles[1].startswith("0: "),
          "subtitle menu %r" % subtitles)

    quiva.activate_menu(["Audio", "Mute"])
    quiva.wait_for_log(r"quiva-player \(xine\): Setting mute state to true")
    quiva.activate_menu(["Audio", "Decrease Volume"])
    quiva.wait_for_log(r"quiva-player \(xine\): Setting volume to 90")
    quiva.key("plus")
    quiva.wait_for_log(r"quiva-player \(xine\): Setting volume to 100\b")
    quiva.activate_menu(["Audio", "Streams", "1: eng (AC3)"])
    quiva.wait_for_log(r"on_menu_item_audio_stream_activate\(1\)")
    quiva.wait_for_log(r"quiva-player \(xine\): .*[Aa]udio.* 1\b")
    quiva.activate_menu(["Video", "Subtitles", subtitles[1]])
    quiva.wait_for_log(r"quiva-player \(xine\): .*[Ss]ubtitle.* 0\b")

    # A new player plays both channels of a dual-mono track, and the menu says so.
    quiva.activate_menu(["Audio", "Channels", "Left"])
    quiva.wait_for_log(r"quiva-player \(xine\): Enabling left channel")
    quiva.key("1")
    wait_for(lambda: names[0] in quiva.title(), 15, "channel 1 never came back")
    wait_for(lambda: is_checked(quiva.menu_item(["Audio", "Channels", "Both"])), 10,
             "after a channel change the menu does not say Both")


def journey_full_screen_and_video_only(journey):
    quiva = watching(journey)
    wait_for_picture(quiva, "normal-view")
    menu_bar = quiva.find(role="menu bar")
    clock = quiva.find(role="label", description="Clock")
    check(is_showing(menu_bar) and not is_showing(clock), "normal view: menu bar shown, clock hidden")

    quiva.activate_menu(["View", "Change View Mode"])
    wait_for(lambda: not is_showing(menu_bar), 5, "video-only view kept the menu bar")
    quiva.key("f")
    wait_for(lambda: is_showing(clock), 5, "full screen did not show the clock")
    check(re.fullmatch(r"\d\d:\d\d", clock.name), "clock reads %r" % clock.name)
    quiva.screenshot("full-screen")
    quiva.key("f")
    wait_for(lambda: not is_showing(clock), 5, "leaving full screen kept the clock")
    check(not is_showing(menu_bar), "leaving full screen did not restore the video-only view")
    quiva.key("v")
    wait_for(lambda: is_showing(menu_bar), 5, "the normal view did not come back")


def recordings(journey):
    folder = os.path.join(journey.samples(), "..", "recordings")
    os.makedirs(folder, exist_ok=True)
    journey.set_config("recording_directory", "string", folder)
    return folder


def files_in(folder):
    return recording_files(folder)


def recording_what_is_shown(journey, picture):
    """Quiva showing its first channel, the picture taken, and recording it: (quiva, picture, file)."""
    folder = recordings(journey)
    quiva = watching(journey)
    shown = wait_for_picture(quiva, picture)
    quiva.key("r")
    return quiva, shown, wait_for(lambda: (files_in(folder) or [None])[0], 10, "no recording file appeared")


def probe_streams(path):
    # A recording starts where the broadcast is, mid-picture: ffprobe's
    # complaints about that first picture go to its standard error.
    result = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, universal_newlines=True, check=True)
    return set(result.stdout.replace(",", " ").split())


def journey_record_toggle(journey):
    quiva, _, path = recording_what_is_shown(journey, "before-recording")
    first_size = wait_for(lambda: os.path.getsize(path), 10, "the recording stayed empty")
    wait_for(lambda: os.path.getsize(path) > first_size, 10, "the recording did not grow")
    check(is_checked(quiva.menu_item(["File", "Record"])), "the record toggle is not on while recording")
    quiva.key("r")
    quiva.wait_for_log("Recording stopped")
    check({"video", "audio"} <= probe_streams(path), "ffprobe found %r in %s" % (probe_streams(path), path))


def journey_record_toggle_without_display(journey):
    journey.mount()
    quiva = journey.start(["--verbose"])
    quiva.wait_for_log("No channels, nothing to play")
    record = quiva.menu_item(["File", "Record"])
    do_action(record)
    wait_for(lambda: quiva.status_text() == "Failed to get display stream", 10,
             "no word that nothing is displayed: %r" % quiva.status_text())
    wait_for(lambda: not is_checked(quiva.menu_item(["File", "Record"])), 5, "the toggle did not spring back")


def journey_close_with_status_icon_keeps_recording(journey):
    folder = recordings(journey)
    journey.set_config("display_status_icon", "bool", "true")
    tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                             "--width", "64", "--heighttype", "pixel", "--height", "32"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        quiva = watching(journey)
        wait_for_picture(quiva, "before-close")
        quiva.key("r")
        path = wait_for(lambda: (files_in(folder) or [None])[0], 10, "no recording file appeared")
        quiva.close_window()
        wait_for(lambda: quiva.window_id() is None, 10, "closing did not hide the window")
        size = os.path.getsize(path)
        wait_for(lambda: os.path.getsize(path) > size, 10, "the recording stopped with the window")
        check(quiva.process.poll() is None, "quiva ended although its icon shows")
        # The icon is the one visible window of quiva's that is not the main window.
        icon = wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(quiva.process.pid),
                                                "--name", "^quiva$"], stdout=subprocess.PIPE,
                                               universal_newlines=True).stdout.split(), 10, "no icon in the tray")
        geometry = run(["xdotool", "getwindowgeometry", "--shell", icon[0]])
        values = dict(line.split("=") for line in geometry.split())
        # Quiva's icons have a blue screen; the theme's image for a missing icon has none.
        shot = quiva.screenshot("tray-icon")
        run(["convert", shot, "-crop", "%sx%s+%s+%s" % (values["WIDTH"], values["HEIGHT"], values["X"], values["Y"]),
             "+repage", shot])
        blue = float(run(["convert", shot, "-fx", "b - max(r, g) > 0.15 ? 1 : 0", "-format", "%[fx:mean]", "info:"]))
        check(blue > 0.1, "the tray shows no icon of quiva's (%.2f of it blue): %s" % (blue, shot))
        x, y = int(values["X"]) + int(values["WIDTH"]) // 2, int(values["Y"]) + int(values["HEIGHT"]) // 2
        run(["xdotool", "mousemove", str(x), str(y)])
        run(["xdotool", "click", "1"])
        wait_for(quiva.window_id, 10, "a click on the icon did not bring the window back")
    finally:
        tray.terminate()
        tray.wait()


def journey_close_without_status_icon_quits(journey):
    quiva = watching(journey)
    wait_for_picture(quiva, "before-quit")
    # Some guide collected, which the shutdown must save.
    time.sleep(3)
    player = quiva.player_pids()
    check(player, "no player ran")
    quiva.close_window()
    check(quiva.wait_for_exit() == 0, "quiva did not end cleanly")
    for pid in player:
        check(not os.path.exists("/proc/%d" % pid) or open("/proc/%d/stat" % pid).read().split()[2] == "Z",
              "the player %d outlived quiva" % pid)
    check(journey.query("SELECT COUNT(*) FROM channel")[0][0] == len(journey.channel_names("dvb-t")) +
          len(journey.channel_names("atsc")), "the channels were not saved")
    check(journey.query("SELECT COUNT(*) FROM epg_event")[0][0] > 0, "the collected guide was not saved")


def journey_minimised_safe_mode_and_second_start(journey):
    quiva = watching(journey, ["--minimised", "--safe-mode"])
    quiva.wait_for_log("Checking scheduled recordings")
    check(quiva.window_id() is None, "--minimised showed the window")
    check(quiva.player_pids() == [], "--minimised started a player")
    check(not quiva.find_all(role="dialog", showing=True), "--safe-mode opened a dialog although minimised")
    second = journey.start()
    check(second.wait_for_exit() == 0, "the second quiva did not end")
    wait_for(quiva.window_id, 10, "the second start did not present the first window")
    wait_for_picture(quiva, "presented")


def journey_help_without_display(journey):
    environment = dict(journey.env)
    environment.pop("DISPLAY", None)
    for option, text in (("--help", "--read-timeout"), ("--help-all", "--display"), ("--help-gtk", "--display")):
        result = subprocess.run([os.path.join(os.environ["QUIVA_BUILD_DIR"], "quiva"), option],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                                env=environment, timeout=20)
        check(result.returncode == 0, "%s exited %d" % (option, result.returncode))
        check(text in result.stdout and "cannot open display" not in result.stdout,
              "%s without a display printed:\n%s" % (option, result.stdout))


def journey_player_killed_behind_the_window(journey):
    quiva, before, path = recording_what_is_shown(journey, "before-kill")
    old = quiva.player_pids()
    check(len(old) == 1, "players %r" % old)
    os.kill(old[0], signal.SIGKILL)
    wait_for(lambda: quiva.status_text() == "The player has stopped: Killed (signal 9)", 10,
             "the status line did not say the player stopped and why: %r" % quiva.status_text())
    size = os.path.getsize(path)
    wait_for(lambda: os.path.getsize(path) > size, 10, "the recording stopped with the player")
    check(quiva.process.poll() is None, "quiva died with its player")
    quiva.key("2")
    new = wait_for(lambda: [pid for pid in quiva.player_pids() if pid not in old], 15, "no new player started")
    check(new, "no new player")
    wait_for(lambda: is_other_service(before, quiva.screenshot("after-kill", quiva.video_area())), 15,
             "the new player never showed channel 2")


def cpu_ticks(pid):
    """User and system time of a process so far, in clock ticks."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def journey_unplugged_tuner_is_said_and_taken_back(journey):
    quiva, _, path = recording_what_is_shown(journey, "before-unplug")
    wait_for(lambda: os.path.getsize(path) > 188 * 1000, 10, "the recording stayed empty")
    old = quiva.player_pids()
    journey.unplug()
    gone = quiva.wait_for_log(r"Tuner '([^']+)' is gone \(").group(1)
    # The recording ends as failed, and says where what it holds is kept.
    said = "Tuner '%s' is gone; what was recorded until then is kept in '%s'" % (gone, path)
    # It stays in the bar of problems until read.
    wait_for(lambda: any(line.endswith(" failed: " + said) for line in problem_lines(quiva)), 10,
             "the bar says %r" % problem_lines(quiva))
    wait_for(lambda: not is_checked(quiva.menu_item(["File", "Record"])), 10, "the record toggle stayed on")
    kept = os.path.getsize(path)
    # Away for a while: next to no work, and not a line more about it.
    before = cpu_ticks(quiva.process.pid)
    logged = len(quiva.output())
    time.sleep(3)
    spent = cpu_ticks(quiva.process.pid) - before
    check(spent < 50, "quiva spent %d clock ticks in 3 s without its tuner" % spent)
    check("Frontend read failed" not in quiva.output()[logged:], "the failing reads were logged")
    check(os.path.getsize(path) == kept, "the recording's file changed after its tuner went")

    journey.replug()
    quiva.wait_for_log(r"Tuner '%s' is back \(" % re.escape(gone), 20)
    wait_for(lambda: [pid for pid in quiva.player_pids() if pid not in old], 20, "no player started again")
    wait_for_picture(quiva, "after-replug", 30)
    check(len(re.findall(r"Tuner '[^']+' is gone \(", quiva.output())) == 1, "the loss was said more than once")


def journey_minute_work_saves_the_guide(journey):
    # Start twenty seconds before a minute ends on quiva's clock: the first
    # tick does the minute work at once, the next one comes at the wrap.
    offset = (40 - int(time.time()) % 60) % 60
    names = journey.channel_names("dvb-t")
    journey.mount()
    journey.add_channels(("dvb-t",))
    quiva = journey.start(["--verbose"], env=faked_clock("%+ds" % offset))
    quiva.wait_for_log("Checking scheduled recordings")
    quiva.key("5")
    wait_for(lambda: names[4] in quiva.title(), 10, "channel 5 never showed")
    channel_id = journey.query("SELECT channel_id FROM channel WHERE name = ?", (names[4],))[0][0]
    wait_for(lambda: journey.query("SELECT COUNT(*) FROM epg_event WHERE channel_id = ?", (channel_id,))[0][0] > 0,
             75, "the guide of channel 5 never reached quiva.db")


def journey_broadcast_text_shows_literally(journey):
    journey.mount()
    name = "Quiva <b>& %s Eins"
    journey.add_channels(("dvb-t",), rename={"Quiva Eins": name})
    quiva = journey.start()
    wait_for(lambda: quiva.title().startswith("Quiva - " + name + " - "), 20,
             "the title does not show the name as broadcast: %r" % quiva.title())
    check(quiva.status_text().startswith(name + " - "), "status line %r" % quiva.status_text())


def journey_record_toggle_follows_the_displayed_channel(journey):
    folder = recordings(journey)
    names = journey.channel_names("dvb-t")
    quiva = watching(journey)
    wait_for_picture(quiva, "recorded-channel")
    quiva.key("r")
    path = wait_for(lambda: (files_in(folder) or [None])[0], 10, "no recording file appeared")
    record = lambda: is_checked(quiva.menu_item(["File", "Record"]))
    wait_for(record, 5, "the toggle is off while recording")
    # Watching another channel of the multiplex leaves the recording alone.
    quiva.key("2")
    wait_for(lambda: names[1] in quiva.title(), 15, "channel 2 never showed")
    wait_for(lambda: not record(), 5, "the toggle stayed on for a channel that is not recorded")
    size = os.path.getsize(path)
    wait_for(lambda: os.path.getsize(path) > size, 10, "switching away stopped the recording")
    check(files_in(folder) == [path], "switching made new recordings: %r" % files_in(folder))
    quiva.key("1")
    wait_for(lambda: names[0] in quiva.title(), 15, "channel 1 never came back")
    wait_for(record, 5, "back on the recorded channel the toggle is off")
    check(quiva.output().count("Recording stopped") == 0, "a recording was stopped: %s" % quiva.output()[-2000:])


def old_database(journey):
    """A quiva.db of another schema version, as an older quiva left it."""
    import sqlite3
    os.makedirs(os.path.dirname(database_path()), exist_ok=True)
    connection = sqlite3.connect(database_path())
    connection.execute("CREATE TABLE version (value INTEGER)")
    connection.execute("INSERT INTO version VALUES (5)")
    connection.execute("CREATE TABLE keepsake (what TEXT)")
    connection.execute("INSERT INTO keepsake VALUES ('mine')")
    connection.commit()
    connection.close()
    with open(database_path(), "rb") as database:
        return database.read()


def database_path():
    return os.path.join(os.environ["HOME"], ".local/share/quiva/quiva.db")


def journey_old_database_is_kept_when_the_user_says_so(journey):
    before = old_database(journey)
    quiva = journey.start(["--verbose"])
    dialog = quiva.find(role="dialog", name="Quiva database", showing=True, timeout=20)
    do_action(quiva.find(role="push button", name="Keep it and quit"))
    # It did not start: a session or script sees that in the status.
    check(quiva.wait_for_exit() == 1, "quiva did not end with status 1")
    check("Failed to initialise database" in quiva.output(), "no word why quiva ended")
    with open(database_path(), "rb") as database:
        check(database.read() == before, "the kept database was changed")
    check(dialog is not None, "no dialog")


def journey_old_database_is_rebuilt_when_the_user_says_so(journey):
    old_database(journey)
    quiva = journey.start(["--verbose"])
    quiva.find(role="dialog", name="Quiva database", showing=True, timeout=20)
    do_action(quiva.find(role="push button", name="Delete and start afresh"))
    quiva.wait_for_log("Quiva database initialised")
    wait_for(lambda: quiva.status_text() == "There are no DVB devices available", 10, "start-up did not go on")
    check(journey.query("SELECT value FROM version") == [(6,)], "the database was not rebuilt")


def journey_missing_or_broken_ui_file_is_named(journey):
    broken = os.path.join(os.environ["JOURNEY_DIR"], "broken.ui")
    with open(broken, "w") as ui:
        ui.write("<interface><object class='GtkWindow' id='window_main'>")
    for path in (os.path.join(os.environ["JOURNEY_DIR"], "missing.ui"), broken):
        quiva = journey.start(["--verbose"], env={"QUIVA_UI_FILE": path})
        # Said where the user looks, not only in the log.
        quiva.find(role="alert", showing=True, timeout=20)
        texts = [label.name for label in quiva.find_all(role="label") if label.name]
        check("Quiva cannot start" in texts and
              any(text.startswith("Failed to load the user interface file '%s'" % path) for text in texts),
              "the dialog does not name %s: %r" % (path, texts))
        do_action(quiva.find(role="push button", name="Quit"))
        check(quiva.wait_for_exit() == 1, "quiva did not end with status 1")
        check(re.search("Exception: Failed to load the user interface file '%s'" % re.escape(path), quiva.output()),
              "the message does not name %s:\n%s" % (path, quiva.output()))
        # The next start must not find this one still on the session bus.
        wait_for(lambda: not journey.name_is_owned(), 10, "quiva's bus name outlived it")


def journey_a_session_ending_quiva_saves_like_quit(journey):
    quiva = watching(journey)
    wait_for_picture(quiva, "before-term")
    time.sleep(3)
    player = quiva.player_pids()
    quiva.process.send_signal(signal.SIGTERM)
    check(quiva.wait_for_exit() == 0, "quiva did not end cleanly on SIGTERM")
    check("Quitting on a signal" in quiva.output(), "no word of the signal")
    for pid in player:
        check(not os.path.exists("/proc/%d" % pid) or open("/proc/%d/stat" % pid).read().split()[2] == "Z",
              "the player %d outlived quiva" % pid)
    check(journey.query("SELECT COUNT(*) FROM epg_event")[0][0] > 0, "the collected guide was not saved")


def journey_settings_beyond_their_ranges_still_show_the_window(journey):
    # Values a hand edit leaves: a guide wider than any table, a window wider than any screen.
    journey.set_config("epg_span_hours", "int", 5000)
    journey.set_config("epg_page_size", "int", 100000)
    journey.set_config("width", "int", 100000)
    journey.set_config("height", "int", 100000)
    journey.set_config("x", "int", 90000)
    names = journey.channel_names("dvb-t")
    journey.plain_guide()
    quiva = watching(journey)
    wait_for(lambda: names[0] in quiva.title(), 20, "the title is %r" % quiva.title())
    wait_for(lambda: quiva.find_all(role="radio button", name=re.escape(names[1]), showing=True), 10,
             "the guide shows no channel row")
    extents = quiva.main_window().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    screen = run(["xdotool", "getdisplaygeometry"]).split()
    check(extents.x >= 0 and extents.x + extents.width <= int(screen[0]) and
          extents.y + extents.height <= int(screen[1]), "the window lies at %r on a %r screen" %
          ((extents.x, extents.y, extents.width, extents.height), screen))
    quiva.screenshot("settings-beyond-their-ranges")


def journey_controls_in_names_do_not_reach_the_screen(journey):
    journey.mount()
    # A right-to-left override and a bell, as a hand-edited channels.conf may hold them.
    journey.add_channels(("dvb-t",), rename={"Quiva Eins": "Quiva \u202eEins\u202c\a"})
    journey.plain_guide()
    quiva = journey.start()
    wait_for(lambda: quiva.title().startswith("Quiva - Quiva Eins - "), 20,
             "the title shows the name with its controls: %r" % quiva.title())
    check(quiva.status_text().startswith("Quiva Eins - "), "status line %r" % quiva.status_text())
    wait_for(lambda: quiva.find_all(role="radio button", name="Quiva Eins", showing=True), 10,
             "the guide's row is not named plainly")
    quiva.screenshot("controls-in-names")
