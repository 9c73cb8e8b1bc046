"""Journeys of the programme guide: the grid beside the picture, a programme's
dialog, recording from the guide, the search."""
import os
import re
import subprocess
import time

from quiva_journey import (TIME_SCALE, check, do_action, is_other_service, is_showing, picture_brightness,
                           recording_files, run, wait_for)


def watching(journey):
    journey.mount("dvb-t")
    journey.plain_guide()
    journey.add_channels(("dvb-t",))
    quiva = journey.start(["--verbose"])
    wait_for(lambda: picture_brightness(quiva.screenshot("guide-start", quiva.video_area())) > 0.15, 20,
             "the video area stayed black")
    return quiva


def programme_buttons(quiva):
    """The guide's enabled programme buttons (gaps are insensitive, channels are toggle buttons)."""
    return [button for button in quiva.find_all(role="push button", showing=True)
            if button.getState().contains(__import__("pyatspi").STATE_SENSITIVE) and
            button.name not in ("Previous Day", "Previous", "Now", "Next", "Next Day", "") and
            button.queryComponent().getExtents(0).y > quiva.video_area().queryComponent().getExtents(0).y + 50]


def click(accessible, button=1):
    extents = accessible.queryComponent().getExtents(0)
    run(["xdotool", "mousemove", str(extents.x + min(extents.width // 2, 40)), str(extents.y + extents.height // 2),
         "click", str(button)])


def red_share(path):
    """How much of a picture is the red of the record image."""
    return float(run(["convert", path, "-fx", "(r>0.6&&g<0.35&&b<0.35)?1:0", "-format", "%[fx:mean]", "info:"]))


# A programme button's accessible description says where it is ("Quiva Eins, 13:00 - 13:45"): titles repeat
# along a row and down the guide, and which one the tree lists first changes with every rebuild.
PLACE = re.compile(r"^(?P<channel>.+), (?P<start>\d\d:\d\d) - \d\d:\d\d$")


def programmes(quiva):
    """The guide's programme buttons by place, (channel, start time): the top row first, each left to right."""
    found = []
    for button in programme_buttons(quiva):
        place = PLACE.match(button.description or "")
        if place:
            extents = button.queryComponent().getExtents(0)
            found.append(((extents.y, extents.x), (place["channel"], place["start"]), button))
    return {place: button for _, place, button in sorted(found, key=lambda entry: entry[0])}


def extents_of(accessible):
    extents = accessible.queryComponent().getExtents(0)
    return extents.x, extents.y, extents.width, extents.height


def shows_record_image(quiva, place):
    """Whether the programme button at that place carries the red record image, as a person sees it.
    The grid is rebuilt every few seconds, so a button may go while we look: look again."""
    def look():
        button = programmes(quiva).get(place)
        if button is None:
            return None
        # The image is packed at the button's end: that end alone is looked at, however wide the programme is.
        side = button.queryComponent().getExtents(0).height
        path = quiva.screenshot("programme", button)
        run(["convert", path, "-gravity", "East", "-crop", "%dx%d+0+0" % (side, side), "+repage", path])
        return "yes" if red_share(path) > 0.005 else "no"
    return wait_for(look, 10, "no programme at %s %s in the guide" % place) == "yes"


def click_programme(quiva, place, button=1):
    """Clicks the programme at that place where it is on the screen. The grid may be rebuilt, and move, between
    a look and the click: click only where the button still is after the pointer got there."""
    def attempt():
        found = programmes(quiva).get(place)
        if found is None:
            return False
        x, y, width, height = extents_of(found)
        run(["xdotool", "mousemove", str(x + min(width // 2, 40)), str(y + height // 2)])
        again = programmes(quiva).get(place)
        if again is None or extents_of(again) != (x, y, width, height):
            return False
        run(["xdotool", "click", str(button)])
        return True
    wait_for(attempt, 10, "no programme at %s %s in the guide" % place)


def first_programmes(quiva, count):
    """The places and titles of the first programmes of the guide."""
    return wait_for(lambda: [(place, button.name) for place, button in programmes(quiva).items()][:count], 20,
                    "the guide never filled")


def programme_on(quiva, channel, title):
    """The place of the first programme of that title in the channel's row."""
    return wait_for(lambda: next((place for place, button in programmes(quiva).items()
                                  if place[0] == channel and button.name == title), None), 10,
                    "no programme %r on %s" % (title, channel))


def journey_collected_guide_appears_and_a_programme_opens(journey):
    quiva = watching(journey)
    # Collected from the air while watching, shown without a restart.
    place, title = first_programmes(quiva, 1)[0]
    quiva.screenshot("guide")
    click_programme(quiva, place)
    dialog = quiva.find(role="dialog", name="Program Details", showing=True)
    # The accessibility bus may hear of the dialog before it hears of its text.
    wait_for(lambda: [label.name for label in quiva.find_all(role="label", showing=True)
                      if label.name.startswith(title)], 5, "the dialog does not show %r" % title)
    quiva.screenshot("programme-dialog")
    do_action(quiva.find(role="push button", name="Record", showing=True))
    wait_for(lambda: not is_showing(dialog), 5, "the dialog stayed open")
    # Record opens the recording dialog filled from the programme.
    recording = quiva.find(role="dialog", name="Scheduled Recording", showing=True)
    description = quiva.find(description="Description", showing=True).queryText()
    check(description.getText(0, -1) == title, "the recording is called %r" % description.getText(0, -1))
    do_action(quiva.find(role="push button", name="OK", showing=True))
    wait_for(lambda: not is_showing(recording), 5, "the recording dialog stayed open")
    wait_for(lambda: journey.query("SELECT COUNT(*) FROM scheduled_recording")[0][0] == 1, 70,
             "Record stored no scheduled recording")
    wait_for(lambda: shows_record_image(quiva, place), 10, "the programme shows no record image")


def journey_right_click_schedules_and_cancels(journey):
    quiva = watching(journey)
    place = first_programmes(quiva, 2)[1][0]
    check(not shows_record_image(quiva, place), "a record image before any click")
    click_programme(quiva, place, 3)
    wait_for(lambda: shows_record_image(quiva, place), 10, "a right click did not schedule")
    quiva.screenshot("scheduled-from-guide")
    click_programme(quiva, place, 3)
    wait_for(lambda: not shows_record_image(quiva, place), 10, "a second right click did not cancel")
    check("already have a scheduled recording" not in quiva.output(), "the second click tried to schedule again")


def journey_channel_button_switches_the_picture(journey):
    names = journey.channel_names("dvb-t")
    quiva = watching(journey)
    before = quiva.screenshot("before-channel-button", quiva.video_area())
    def attempt():
        found = quiva.find_all(role="radio button", name=re.escape(names[4]), showing=True)
        return found and (click(found[0]) or True)
    wait_for(attempt, 20, "no button for %s" % names[4])
    wait_for(lambda: names[4] in quiva.title(), 15, "the channel button did not switch")
    wait_for(lambda: is_other_service(before, quiva.screenshot("after-channel-button", quiva.video_area())), 15,
             "the picture did not change")


def journey_search_finds_lists_and_remembers(journey):
    quiva = watching(journey)
    word = first_programmes(quiva, 1)[0][1].split()[0]
    quiva.activate_menu(["View", "Program Guide Search"])
    dialog = quiva.find(role="dialog", name="Program Guide Search", showing=True)
    entry = quiva.find(role="text", showing=True)
    table = quiva.find(role="table", showing=True)

    def found(text):
        """Rows the search lists (the click is handled a moment after it is sent)."""
        entry.queryEditableText().setTextContents(text)
        do_action(quiva.find(role="push button", name="Find", showing=True))
        time.sleep(0.3 * TIME_SCALE)
        # A table being refilled may answer -1 for its rows.
        return wait_for(lambda: max(table.queryTable().nRows, 0), 10, "the search found nothing for %r" % text)

    def found_nothing(text):
        """True when the search says "No results" in its message box, which is closed again."""
        entry.queryEditableText().setTextContents(text)
        do_action(quiva.find(role="push button", name="Find", showing=True))
        message = quiva.find(role="alert", showing=True)
        said = any(label.name == "No results" for label in quiva.find_all(role="label", showing=True))
        do_action(quiva.find(role="push button", name="OK", showing=True))
        wait_for(lambda: not is_showing(message), 5, "the message stayed")
        return said and table.queryTable().nRows == 0

    check(found(word.lower()) > 0, "the search found nothing for %r" % word)
    quiva.screenshot("search-results")
    # The same word in capitals finds the same (while the guide still grows,
    # the two searches may need to meet) and is not stored twice.
    wait_for(lambda: found(word.lower()) == found(word.upper()), 20, "capitals found something else")
    check(journey.get_config("recent_searches") == "[%s]" % word.lower(),
          "history %r" % journey.get_config("recent_searches"))
    # A word of the descriptions only: found only when descriptions are searched.
    check(found_nothing("Beschreibung"), "a titles-only search found a word of the descriptions")
    do_action(quiva.find(role="check box", showing=True))
    check(found("Beschreibung") > 0, "a description search found nothing")
    check(found_nothing("nothing is called this"), "a search for nothing found something")
    do_action(quiva.find(role="push button", name="Close", showing=True))
    wait_for(lambda: not is_showing(dialog), 5, "the search stayed open")


def journey_digits_in_the_page_box_are_no_channel_number(journey):
    journey.mount("dvb-t")
    samples = journey.samples("dvb-t")
    os.makedirs(os.path.dirname(os.path.join(os.environ["HOME"], ".local/share/quiva/quiva.db")), exist_ok=True)
    run([os.path.join(os.environ["QUIVA_BUILD_DIR"], "tools/demo/quiva-demo-channels"), "--copies", "45",
         os.path.join(os.environ["HOME"], ".local/share/quiva/quiva.db"),
         "dvb-t=" + os.path.join(samples, "dvb-t", "channels.conf")])
    names = journey.channel_names("dvb-t")
    quiva = journey.start(["--verbose"])
    wait_for(lambda: names[0] in quiva.title(), 20, "the first channel never showed")
    page = quiva.find(role="spin button", showing=True)

    def type_page():
        page.queryComponent().grabFocus()
        if not page.getState().contains(__import__("pyatspi").STATE_FOCUSED):
            return False
        page.queryEditableText().setTextContents("")
        quiva.key("2", "Tab")
        time.sleep(0.5)
        return page.queryValue().currentValue == 2
    wait_for(type_page, 20, "the page box did not take the 2")
    time.sleep(4)
    check(names[0] in quiva.title(), "a digit typed into the page box changed the channel: %r" % quiva.title())
    check("Key 2 pressed" not in quiva.output(), "the window took the digit as a channel number")


def journey_the_record_toggle_leaves_a_scheduled_recording_alone(journey):
    folder = os.path.join(os.environ["JOURNEY_DIR"], "recordings")
    os.makedirs(folder)
    journey.set_config("recording_directory", "string", folder)
    quiva = watching(journey)
    # The programme on now on the channel shown, recorded by plan.
    names = journey.channel_names("dvb-t")
    title = wait_for(lambda: re.fullmatch(r"Quiva - %s - (.+)" % re.escape(names[0]), quiva.title()), 20,
                     "no programme on now").group(1)
    click_programme(quiva, programme_on(quiva, names[0], title), 3)
    path = wait_for(lambda: recording_files(folder)[:1], 20,
                    "the scheduled recording did not start")[0]
    record = quiva.menu_item(["File", "Record"])
    wait_for(lambda: record.getState().contains(__import__("pyatspi").STATE_CHECKED), 10,
             "the toggle does not show the recording")
    quiva.key("r")
    # It says so, rather than that the recording stopped.
    wait_for(lambda: quiva.status_text().startswith("The scheduled recording '%s' goes on until " % title), 10,
             "the status line says %r" % quiva.status_text())
    size = os.path.getsize(path)
    wait_for(lambda: os.path.getsize(path) > size, 10, "the manual stop ended the scheduled recording")
    # Still recorded, so the toggle says so again, and it started nothing itself.
    wait_for(lambda: quiva.menu_item(["File", "Record"]).getState().contains(__import__("pyatspi").STATE_CHECKED),
             10, "the toggle does not show the recording that goes on")
    check("Request to record" not in quiva.output(), "the toggle started a manual recording of its own")


def journey_long_channel_name_leaves_the_programmes_in_sight(journey):
    names = journey.channel_names("dvb-t")
    long_name = ("Ein sehr langer Sendername " * 10)[:230].strip()
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",), rename={names[1]: long_name})
    journey.plain_guide()
    quiva = journey.start(["--verbose"])
    first_programmes(quiva, 1)
    button = wait_for(lambda: (quiva.find_all(role="radio button", name=re.escape(long_name), showing=True) or
                               [None])[0], 20, "the guide has no row for the long name")
    extents = button.queryComponent().getExtents(0)
    screen_width = int(run(["xdotool", "getdisplaygeometry"]).split()[0])
    check(extents.width < screen_width // 3, "the name column is %d of %d pixels" % (extents.width, screen_width))
    row = [b for b in programme_buttons(quiva) if b.queryComponent().getExtents(0).y == extents.y]
    check(row and all(b.queryComponent().getExtents(0).x < screen_width for b in row),
          "the long name's programmes are out of sight: %r" % [b.name for b in row])
    # The whole name is in the tooltip (what the accessibility bus gives as the button's description).
    check(button.description == long_name, "the tooltip says %r" % button.description)
    run(["xdotool", "mousemove", str(extents.x + extents.width // 2), str(extents.y + extents.height // 2)])
    time.sleep(1.5)
    quiva.screenshot("long-channel-name")


def journey_a_new_user_sees_the_day_the_times_and_the_numbers(journey):
    """A fresh account: the header names the day and marks the half hours, programmes show their start, channels
    their number, and at the window's default size more than four rows fit."""
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    quiva = journey.start(["--verbose"])
    wait_for(lambda: [b for b in programme_buttons(quiva) if re.match(r"\d\d:\d\d \S", b.name)], 20,
             "no programme shows its start time: %r" % [b.name for b in programme_buttons(quiva)])
    channels = wait_for(lambda: quiva.find_all(role="radio button", name=r"\d+\. .+", showing=True), 10,
                        "no channel shows its number")
    first = "1. " + journey.channel_names()[0]
    check(first in [c.name for c in channels], "no %r among %r" % (first, [c.name for c in channels]))
    marks = [label.name for label in quiva.find_all(role="label", name=r"\d\d:[03]0", showing=True)]
    check(len(marks) >= 5, "the ruler shows %r" % marks)
    guide = quiva.find(role="scroll pane", showing=True).queryComponent().getExtents(0)
    frame = quiva.main_window().queryComponent().getExtents(0)
    check((frame.width, frame.height) == (960, 720), "the window is %dx%d" % (frame.width, frame.height))
    whole = [c for c in channels if c.queryComponent().getExtents(0).y + c.queryComponent().getExtents(0).height
             <= guide.y + guide.height]
    check(len(whole) >= 5, "only %d rows fit: %r" % (len(whole), [c.name for c in whole]))
    quiva.screenshot("default-guide", quiva.main_window())
