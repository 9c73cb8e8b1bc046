"""Journeys of live television paused and played from the live buffer: pause and play on from the paused picture,
steps back and forth, back to live, a channel change, the buffer's size limit and a nearly full disk. The samples'
time code in the picture tells which moment of the stream shows."""
import glob
import os
import re
import shutil
import time

from quiva_journey import check, is_showing, shown_time, time_code_step, wait_for

# The samples loop: their time code repeats after this many seconds.
LOOP_SECONDS = 60
MEGABYTE = 1024 * 1024


def watching(journey, settings=()):
    journey.samples("dvb-t", seconds=LOOP_SECONDS)
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    journey.plain_guide()
    for key, value in settings:
        journey.set_config(key, "int", value)
    quiva = journey.start(["--verbose"])
    wait_for(lambda: shown_time(quiva, "live") is not None, 30, "the live picture never showed its time code")
    return quiva


def after(later, earlier):
    return time_code_step(later, earlier, LOOP_SECONDS)


def delay_seconds(quiva):
    """The delay the bar under the picture shows, in seconds; None while it is hidden."""
    label = quiva.find(role="label", description="Delay behind live")
    match = re.match(r"\u2212(\d+):(\d\d)", label.name or "")
    return int(match.group(1)) * 60 + int(match.group(2)) if is_showing(label) and match else None


def wait_for_delay(quiva, low, high, message):
    return wait_for(lambda: (lambda d: d if d is not None and low <= d <= high else None)(delay_seconds(quiva)), 10,
                    "%s: the delay read %r, not %d to %d s" % (message, delay_seconds(quiva), low, high))


def buffer_files():
    return glob.glob(os.path.join(os.environ["XDG_CACHE_HOME"], "quiva", "live-*.ts"))


def wait_for_live(quiva, message):
    wait_for(lambda: delay_seconds(quiva) is None and not re.search(r"\(paused\)|\(\u2212", quiva.title()), 10,
             "%s: still behind live, title %r" % (message, quiva.title()))


def shows_behind(quiva, live, name):
    """The picture is about ten seconds behind the live picture's time live, and moves on."""
    back = wait_for(lambda: shown_time(quiva, name), 10, "no time code after Left")
    check(7 <= after(live, back) <= 15, "Left showed %.1f s of the sample, live was at %.1f s" % (back, live))
    time.sleep(2)
    later = shown_time(quiva, name + "-later")
    check(later is not None and 1 <= after(later, back) <= 4, "the picture did not play on: %r, then %r" % (back, later))


def journey_pause_and_play_on_from_the_paused_picture(journey):
    quiva = watching(journey)
    # Past the channel box over the picture's top, with some stream in the buffer.
    time.sleep(8)
    quiva.key("space")
    wait_for(lambda: "(paused)" in quiva.title(), 10, "the title never said paused: %r" % quiva.title())
    check("(paused)" in quiva.status_text(), "the status line did not say paused: %r" % quiva.status_text())
    paused_at = time.time()
    time.sleep(2)
    held = shown_time(quiva, "paused")
    check(held is not None, "no time code in the paused picture")
    time.sleep(3)
    check(shown_time(quiva, "still-paused") == held, "the paused picture moved on")
    quiva.screenshot("paused-window")
    time.sleep(max(0, paused_at + 20 - time.time()))
    quiva.key("space")
    resumed = wait_for(lambda: (lambda t: t if t is not None and t != held else None)(shown_time(quiva, "resumed")),
                       10, "the picture did not move after the second Space")
    check(-1 <= after(resumed, held) <= 2.5,
          "played on at %.1f s of the sample, not from the paused picture at %.1f s" % (resumed, held))
    wait_for_delay(quiva, 18, 24, "after a 20 s pause")
    wait_for(lambda: re.search(r"\(\u22120:?0?:?[12]\d\)|\(\u221200:[12]\d\)", quiva.title()), 10,
             "the title did not give the delay: %r" % quiva.title())
    quiva.screenshot("time-shifted-window")


def journey_steps_back_and_forth_and_live_returns(journey):
    quiva = watching(journey)
    time.sleep(25)
    live = shown_time(quiva, "before-steps")
    quiva.key("Left")
    wait_for_delay(quiva, 9, 14, "Left from live")
    shows_behind(quiva, live, "ten-back")
    quiva.key("Left")
    wait_for_delay(quiva, 19, 24, "a second Left")
    quiva.key("Right")
    wait_for_delay(quiva, 9, 14, "Right after two Lefts")
    quiva.screenshot("stepped-window")
    # The Live button, as a user clicks it.
    button = quiva.find(role="push button", name="Live")
    extents = button.queryComponent().getExtents(0)
    from quiva_journey import run
    run(["xdotool", "mousemove", str(extents.x + extents.width // 2), str(extents.y + extents.height // 2),
         "click", "1"])
    wait_for_live(quiva, "the Live button")
    quiva.wait_for_log("Time shift: back to live")
    # The last picture of the buffer's player stays until the live one draws.
    wait_for(lambda: (lambda t: t is not None and after(t, live) >= 2)(shown_time(quiva, "live-again")), 15,
             "the live picture did not come back: %r, before the steps %.1f s" % (shown_time(quiva, "live-again"), live))
    # A step forward that would reach live is live; End is too. The buffer went on filling while its file
    # played: a step back from live shows the picture of ten seconds before.
    live = shown_time(quiva, "live-before-left")
    quiva.key("Left")
    wait_for_delay(quiva, 9, 14, "Left again")
    shows_behind(quiva, live, "ten-back-again")
    quiva.key("Right")
    wait_for_live(quiva, "Right up to live")
    quiva.key("Down")
    # The buffer holds less than a minute: its start.
    wait_for_delay(quiva, 15, 75, "Down from live")
    quiva.key("End")
    wait_for_live(quiva, "End")


def journey_channel_change_drops_the_buffer(journey):
    names = journey.channel_names("dvb-t")
    quiva = watching(journey)
    time.sleep(15)
    first = buffer_files()
    check(len(first) == 1, "not one live buffer while watching: %r" % first)
    quiva.key("space")
    wait_for(lambda: "(paused)" in quiva.title(), 10, "Space did not pause")
    quiva.key("2")
    wait_for(lambda: names[1] in quiva.title(), 20, "the second channel never showed: %r" % quiva.title())
    wait_for_live(quiva, "a channel change")
    wait_for(lambda: buffer_files() and buffer_files() != first, 10, "the channel kept its old buffer: %r" % buffer_files())
    check(not os.path.exists(first[0]), "the old channel's buffer is still on disk")
    time.sleep(6)
    # A minute back lands at the start of what the new channel has buffered.
    quiva.key("Down")
    delay = wait_for(lambda: delay_seconds(quiva), 10, "Down did not go back")
    check(delay <= 12, "went %d s back, before the channel change" % delay)


def journey_buffer_keeps_within_its_size(journey):
    limit = 2
    quiva = watching(journey, [("live_buffer_megabytes", limit)])
    largest = 0
    end = time.time() + 50
    while time.time() < end:
        for path in buffer_files():
            try:
                largest = max(largest, os.stat(path).st_blocks * 512)
            except FileNotFoundError:
                pass
        time.sleep(0.5)
    check(largest > limit * MEGABYTE * 0.75, "the buffer never filled: %d bytes at most" % largest)
    # A flush's worth of stream and the rounding of the punched hole above the limit.
    check(largest <= limit * MEGABYTE + 512 * 1024, "the buffer took %d bytes, over its %d MB" % (largest, limit))
    path = buffer_files()[0]
    check(os.stat(path).st_size > 2 * limit * MEGABYTE, "the stream written is no longer than the limit")
    # What is kept is the end: a minute back lands at the buffer's start, some seconds behind live.
    quiva.key("Down")
    delay = wait_for(lambda: delay_seconds(quiva), 10, "Down did not go back")
    check(delay < 45, "went back %d s, more than the %d MB buffer holds" % (delay, limit))
    time.sleep(3)
    check(shown_time(quiva, "at-buffer-start") is not None, "no picture at the buffer's start")


def journey_nearly_full_disk_shrinks_the_buffer(journey):
    cache = os.environ["XDG_CACHE_HOME"]
    os.makedirs(cache, exist_ok=True)
    free = shutil.disk_usage(cache).free // MEGABYTE
    # The disk counts as nearly full: it has less free than the buffer must leave.
    quiva = watching(journey, [("live_buffer_reserve_megabytes", free + 1024)])
    wait_for(lambda: "The disk is nearly full: the live buffer was cut to 1 MB" in quiva.status_text(), 15,
             "no word of the shrunk buffer: %r" % quiva.status_text())
    quiva.wait_for_log("is below the reserve")
    first = shown_time(quiva, "live-on-full-disk")
    time.sleep(10)
    later = shown_time(quiva, "still-live-on-full-disk")
    check(first is not None and later is not None and 8 <= after(later, first) <= 12,
          "live TV did not play on: %r then %r" % (first, later))
    largest = max(os.stat(path).st_blocks * 512 for path in buffer_files())
    check(largest <= MEGABYTE + 512 * 1024, "the shrunk buffer holds %d bytes" % largest)


def journey_full_screen_keeps_the_delay_in_sight(journey):
    quiva = watching(journey)
    # Enough in the buffer for a step back from the paused point.
    time.sleep(20)
    quiva.key("space")
    wait_for(lambda: "(paused)" in quiva.title(), 10, "Space did not pause")
    quiva.key("f")
    clock = quiva.find(role="label", description="Clock")
    wait_for(lambda: is_showing(clock) and not is_showing(quiva.find(role="menu bar")), 5,
             "full screen did not hide the menus and show the clock")
    time.sleep(4)
    # The bar under the picture stays, inside the window, and goes on counting.
    wait_for_delay(quiva, 3, 8, "paused in full screen")
    window = quiva.main_window().queryComponent().getExtents(0)
    label = quiva.find(role="label", description="Delay behind live").queryComponent().getExtents(0)
    video = quiva.video_area().queryComponent().getExtents(0)
    check(label.y >= video.y + video.height - 2 and label.y + label.height <= window.y + window.height,
          "the delay lies at %r, the picture at %r, in a window at %r" % (label, video, window))
    quiva.screenshot("full-screen-paused")
    quiva.key("Left")
    wait_for_delay(quiva, 13, 20, "Left in full screen")
    quiva.key("End")
    wait_for_live(quiva, "End in full screen")
    quiva.key("Escape")
    wait_for(lambda: not is_showing(clock), 5, "Escape did not leave full screen")
