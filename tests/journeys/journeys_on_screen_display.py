"""Journeys of what lies over the picture: the on-screen display after a channel change and on the key i, in
every view, and the no-picture view of a radio channel and of a player that has stopped."""
import os
import re
import signal
import subprocess
import time

import pyatspi

from quiva_journey import bar_colours, check, is_showing, picture_brightness, run, wait_for

# The display's own background, where it lies 16 pixels in from the picture's top left corner.
DISPLAY_COLOUR = (0x1c, 0x24, 0x33)
# How long the display stays, and some leeway for the one-second clocks.
DISPLAY_SECONDS = 5


def watching(journey):
    journey.mount()
    journey.add_channels(("dvb-t", "atsc"))
    journey.plain_guide()
    return journey.start(["--verbose"])


def pixel(path, x, y):
    output = run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "+repage", "-depth", "8", "txt:-"])
    return tuple(int(v) for v in re.findall(r"\((\d+),(\d+),(\d+)", output)[0])


def near(colour, wanted, tolerance=12):
    return max(abs(a - b) for a, b in zip(colour, wanted)) <= tolerance


def share(path, expression, crop=None):
    """The part of a picture (or of a crop "WxH+X+Y" of it) whose pixels meet an fx expression."""
    arguments = ["convert", path] + (["-crop", crop, "+repage"] if crop else [])
    return float(run(arguments + ["-fx", expression + " ? 1 : 0", "-format", "%[fx:mean]", "info:"]))


def display_window(quiva):
    return (quiva.windows(role="window", name="Channel information", showing=True) or [None])[0]


def display_texts(quiva):
    """What the display says, by the descriptions of its lines; None while it is not shown."""
    window = display_window(quiva)
    if window is None:
        return None
    texts = {}
    for i in range(window.childCount):
        for accessible in _labels(window.getChildAtIndex(i)):
            if is_showing(accessible):
                texts[accessible.description] = accessible.name
    return texts


def _labels(accessible):
    if accessible is None:
        return
    if accessible.getRoleName() == "label":
        yield accessible
    for i in range(accessible.childCount):
        yield from _labels(accessible.getChildAtIndex(i))


def wait_for_display(quiva, heading, message, timeout=15):
    def says_heading():
        texts = display_texts(quiva)
        return texts if texts and texts.get("Channel number and name") == heading else None
    return wait_for(says_heading, timeout, "%s: the display says %r" % (message, display_texts(quiva)))


def video_shot(quiva, name):
    return quiva.screenshot(name, quiva.video_area())


def check_display_on_picture(quiva, name):
    """The display's colour where it lies, in the picture as the screen shows it; returns the screenshot."""
    path = video_shot(quiva, name)
    colour = pixel(path, 20, 20)
    check(near(colour, DISPLAY_COLOUR), "no display over the picture at its corner (%r): %s" % (colour, path))
    # White text on it, not an empty box.
    check(share(path, "r > 0.9 && g > 0.9 && b > 0.9", "400x40+20+20") > 0.02, "the display holds no text: %s" % path)
    return path


def wait_until_gone(quiva, name):
    start = time.time()
    wait_for(lambda: display_window(quiva) is None, DISPLAY_SECONDS + 4, "the display stayed over the picture")
    path = video_shot(quiva, name)
    check(not near(pixel(path, 20, 20), DISPLAY_COLOUR), "the display's colour stayed on the picture: %s" % path)
    return time.time() - start


def journey_on_screen_display_after_a_change_and_on_i(journey):
    names = journey.channel_names("dvb-t")
    quiva = watching(journey)
    first = wait_for_display(quiva, "1  " + names[0], "at start")
    check("Recording" not in first, "a recording mark without a recording: %r" % first)
    check_display_on_picture(quiva, "display-at-start")
    wait_until_gone(quiva, "display-gone")

    # The guide has come in by now: i tells what is on and what comes next.
    quiva.key("i")
    texts = wait_for_display(quiva, "1  " + names[0], "after i")
    timed = r"\d\d:\d\d - \d\d:\d\d  \S.*"
    wait_for(lambda: re.fullmatch(timed, display_texts(quiva).get("Current programme", "")) and
             re.fullmatch(timed, display_texts(quiva).get("Next programme", "")), 5,
             "the display names no programmes with their times: %r" % display_texts(quiva))
    check_display_on_picture(quiva, "display-after-i")
    shown = time.time()
    gone_after = wait_until_gone(quiva, "display-gone-after-i")
    check(time.time() - shown >= DISPLAY_SECONDS - 1.5,
          "the display went after %.1f s, before its time (%r)" % (time.time() - shown, texts))
    check(gone_after < DISPLAY_SECONDS + 4, "the display stayed %.1f s" % gone_after)

    quiva.key("5")
    wait_for_display(quiva, "5  " + names[4], "after typing 5")
    check_display_on_picture(quiva, "display-after-change")

    quiva.key("r")
    quiva.key("i")
    wait_for(lambda: (display_texts(quiva) or {}).get("Recording mark"), 10,
             "no recording mark while recording: %r" % display_texts(quiva))
    path = check_display_on_picture(quiva, "display-recording")
    check(share(path, "r > 0.8 && g < 0.35 && b < 0.35", "500x160+16+16") > 0.002, "the mark is not red: %s" % path)
    quiva.key("r")


def window_manager():
    """openbox on the journey's display, once it has taken the screen: full screen and stacking as on a desktop."""
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 10,
             "openbox did not take the screen")
    return manager


def journey_on_screen_display_in_video_only_view_and_full_screen(journey):
    manager = window_manager()
    try:
        display_in_every_view(journey)
    finally:
        manager.terminate()
        manager.wait()


def press(quiva, *keys):
    """Keys as a window manager lets them reach quiva: to the window it made active."""
    window = wait_for(quiva.window_id, 10, "no visible quiva window for keys")
    run(["xdotool", "windowactivate", "--sync", window])
    run(["xdotool", "key", "--delay", "80"] + list(keys))


def display_in_every_view(journey):
    names = journey.channel_names("dvb-t")
    quiva = watching(journey)
    wait_for_display(quiva, "1  " + names[0], "at start")
    wait_until_gone(quiva, "display-gone")

    press(quiva, "v")
    wait_for(lambda: not is_showing(quiva.find(role="menu bar")), 5, "the video-only view kept the menu bar")
    press(quiva, "i")
    wait_for_display(quiva, "1  " + names[0], "in the video-only view")
    check_display_on_picture(quiva, "display-video-only")
    wait_until_gone(quiva, "display-gone-video-only")

    press(quiva, "f")
    clock = quiva.find(role="label", description="Clock")
    wait_for(lambda: is_showing(clock), 5, "full screen did not show the clock")
    screen = [int(v) for v in run(["xdotool", "getdisplaygeometry"]).split()]
    area = lambda: quiva.video_area().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    wait_for(lambda: area().width == screen[0], 5,
             "the picture does not fill the screen: %r" % ((area().x, area().y, area().width, area().height),))
    press(quiva, "2")
    wait_for_display(quiva, "2  " + names[1], "after a change in full screen")
    extents = display_window(quiva).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(extents.x == 16 and extents.width == screen[0] - 32,
          "the display lies at %r on a %r screen" % ((extents.x, extents.y, extents.width), screen))
    check_display_on_picture(quiva, "display-full-screen")
    wait_until_gone(quiva, "display-gone-full-screen")
    press(quiva, "i")
    wait_for_display(quiva, "2  " + names[1], "after i in full screen")
    check_display_on_picture(quiva, "display-full-screen-after-i")
    press(quiva, "f")
    wait_for(lambda: not is_showing(clock), 5, "full screen did not end")


def check_no_picture(path):
    """Black, without the sample's colour bars, with a bright name in the middle band."""
    check(all(max(colour) < 40 for colour in bar_colours(path)), "colour bars behind the name: %s" % path)
    width, height = [int(v) for v in run(["identify", "-format", "%w %h", path]).split()]
    middle = "%dx%d+0+%d" % (width, height // 4, height * 3 // 8)
    check(share(path, "r > 0.9 && g > 0.9 && b > 0.9", middle) > 0.005, "no name in the middle: %s" % path)
    outside = "%dx%d+0+%d" % (width, height // 4, height * 3 // 4)
    check(share(path, "r + g + b > 0.3", outside) < 0.001, "the lower quarter is not black: %s" % path)


def journey_radio_shows_its_name_on_black(journey):
    names = journey.channel_names("dvb-t")
    radio = names.index("Quiva Klassik Radio") + 1
    quiva = watching(journey)
    before = wait_for(lambda: (lambda p: p if picture_brightness(p) > 0.15 else None)(video_shot(quiva, "tv")),
                      20, "the TV channel never showed a picture")
    quiva.key(str(radio))
    wait_for(lambda: "Quiva Klassik Radio" in quiva.title(), 15, "the radio channel never showed")
    quiva.wait_for_log(r"quiva-player \(xine\)")
    wait_for(lambda: display_window(quiva) is None, DISPLAY_SECONDS + 4, "the display stayed")
    path = video_shot(quiva, "radio")
    check_no_picture(path)
    check(bar_colours(before) != bar_colours(path), "the TV picture stayed")
    check(quiva.player_pids(), "no player plays the radio")


def journey_stopped_player_shows_black_and_a_click_restarts_it(journey):
    names = journey.channel_names("dvb-t")
    quiva = watching(journey)
    wait_for(lambda: picture_brightness(video_shot(quiva, "before-kill")) > 0.15, 20, "no picture")
    old = quiva.player_pids()
    check(len(old) == 1, "players %r" % old)
    os.kill(old[0], signal.SIGKILL)
    wait_for(lambda: quiva.status_text() == "The player has stopped: Killed (signal 9)", 10,
             "no word that the player stopped: %r" % quiva.status_text())
    wait_for(lambda: display_window(quiva) is None, DISPLAY_SECONDS + 4, "the display stayed")
    check_no_picture(video_shot(quiva, "player-stopped"))

    # The guide is rebuilt as the player's end is shown: a row found may go before it is measured.
    extents = wait_for(lambda: quiva.find(role="radio button", name=re.escape(names[0]), showing=True)
                       .queryComponent().getExtents(pyatspi.DESKTOP_COORDS), 10, "no row of %s" % names[0])
    run(["xdotool", "mousemove", str(extents.x + extents.width // 2), str(extents.y + extents.height // 2)])
    run(["xdotool", "click", "1"])
    new = wait_for(lambda: [pid for pid in quiva.player_pids() if pid not in old], 15,
                   "a click on the channel shown did not start a player")
    check(len(new) == 1, "players %r" % new)
    wait_for(lambda: picture_brightness(video_shot(quiva, "after-click")) > 0.15, 20,
             "the new player shows no picture")
    wait_for_display(quiva, "1  " + names[0], "after the click")
    # A second click on a playing channel starts nothing, and says what is on.
    wait_for(lambda: display_window(quiva) is None, DISPLAY_SECONDS + 4, "the display stayed")
    run(["xdotool", "click", "1"])
    wait_for_display(quiva, "1  " + names[0], "after a click on the playing channel")
    check(quiva.player_pids() == new, "a click on the playing channel restarted the player")
