"""Journeys in German: every window under its German title, whole on a 1024 x 768 screen."""
import ast
import os
import re
import time

import pyatspi

from journeys_channels import click_cell, inside, press, window
from journeys_on_screen_display import check_no_picture, press as press_keys, window_manager
from journeys_recordings import choose, morning, set_text, set_value, widget
from quiva_journey import check, do_action, is_showing, run, wait_for, walk

CATALOGUE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "po", "de.po")
# Labels of GTK's stock buttons, which come from GTK's own catalogue.
STOCK_LABELS = ["Close", "Delete", "Play", "Cancel", "Apply", "Help", "Add", "Remove", "Edit", "Clear", "Find"]


def catalogue_messages(path=CATALOGUE):
    """The catalogue's (msgid, msgstr) pairs, plural forms and context left out."""
    messages, current, field = [], {}, None
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        keyword = re.match(r"(msgid|msgstr|msgctxt|msgid_plural|msgstr\[0\])\s+(\".*\")$", line)
        if keyword:
            if keyword.group(1) in ("msgid", "msgctxt") and "msgstr" in current:
                messages.append((current.get("msgid", ""), current["msgstr"]))
                current = {}
            field = keyword.group(1).replace("[0]", "")
            current[field] = current.get(field, "") + ast.literal_eval(keyword.group(2))
        elif line.startswith('"') and field:
            current[field] += ast.literal_eval(line)
    if "msgstr" in current:
        messages.append((current.get("msgid", ""), current["msgstr"]))
    return [(msgid, msgstr) for msgid, msgstr in messages if msgid and msgstr and msgid != msgstr]


def shown_form(message):
    """A pattern of a message as a widget shows it: no mnemonic, no markup, any value in its places."""
    text = re.sub(r"<[^>]+>", "", message).replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
    text = re.sub(r"_(?=\w)", "", text)
    parts = re.split(r"%\d|%[-0-9.]*(?:l?l?[dus])", text)
    return ".+".join(map(re.escape, parts)) if re.search(r"[A-Za-z]{2}", "".join(parts)) else None


ENGLISH = [re.compile(form) for form in
           [shown_form(msgid) for msgid, _ in catalogue_messages()] + list(map(re.escape, STOCK_LABELS)) if form]


def english_left(texts):
    return sorted(text for text in set(texts) if any(pattern.fullmatch(text) for pattern in ENGLISH))


def texts_of(container):
    """The names and descriptions of what a window shows, its column headers too."""
    texts = []
    for accessible in walk(container):
        try:
            if not is_showing(accessible):
                continue
            texts += [accessible.name, accessible.description]
            if accessible.getRoleName() == "table":
                table = accessible.queryTable()
                texts += [table.getColumnHeader(i).name for i in range(table.nColumns) if table.getColumnHeader(i)]
        except Exception:
            # The tree changes under us while windows come and go.
            continue
    return [text for text in texts if text]


def cut_off(container):
    """What shows of a window lies outside it, or a label whose last letter lies outside the label."""
    frame = container.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    inside_frame = lambda x, y, w, h: (x >= frame.x and y >= frame.y and x + w <= frame.x + frame.width and
                                       y + h <= frame.y + frame.height)
    found = []
    for accessible in walk(container, prune=("table", "menu", "combo box")):
        try:
            if accessible is container or not is_showing(accessible) or not accessible.name:
                continue
            box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if box.width <= 0 or not inside_frame(box.x, box.y, box.width, box.height):
                found.append("%s %r at %r" % (accessible.getRoleName(), accessible.name,
                                              (box.x, box.y, box.width, box.height)))
            elif accessible.getRoleName() == "label":
                text = accessible.queryText()
                x, y, w, h = text.getCharacterExtents(text.characterCount - 1, pyatspi.DESKTOP_COORDS)
                if x + w > box.x + box.width + 1 or y + h > box.y + box.height + 1:
                    found.append("label %r ends at %r, outside %r" % (accessible.name, (x + w, y + h),
                                                                     (box.x + box.width, box.y + box.height)))
        except NotImplementedError:
            continue
    return found


def mnemonics_used_twice(container):
    """The Alt keys that more than one showing control of a window answers to."""
    owners = {}
    for accessible in walk(container, prune=("table", "menu", "combo box")):
        try:
            if not is_showing(accessible) or accessible.getRoleName() not in ("push button", "check box",
                                                                               "radio button", "toggle button"):
                continue
            action = accessible.queryAction()
            key = action.getKeyBinding(0).split(";")[0].lower() if action.nActions else ""
        except NotImplementedError:
            continue
        if key:
            owners.setdefault(key, []).append(accessible.name)
    return {key: names for key, names in owners.items() if len(names) > 1}


def whole(quiva, found, name):
    """Takes a window's picture; fails unless it fits the screen and cuts nothing off."""
    quiva.screenshot("de-" + name, found)
    extents = found.queryComponent().getExtents(0)
    check(extents.width <= 1024 and extents.height <= 768,
          "%r is %dx%d, more than 1024x768" % (found.name, extents.width, extents.height))
    clipped = cut_off(found)
    check(not clipped, "%s cuts off %r" % (name, clipped))


def in_german(quiva, found, name):
    """Checks a window shows no English and nothing cut off, fits the screen, and takes its picture."""
    time.sleep(0.5)
    texts = texts_of(found)
    whole(quiva, found, name)
    check(not english_left(texts), "%s shows English: %r" % (name, english_left(texts)))
    twice = mnemonics_used_twice(found)
    check(not twice, "%s has mnemonics used twice: %r" % (name, twice))
    return texts


def german_environment():
    """The catalogue's texts and, from a locale made here, German day and month names."""
    locales = os.path.join(os.environ.get("JOURNEY_DIR", "/tmp"), "locales")
    os.makedirs(locales, exist_ok=True)
    run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")])
    return {"LANGUAGE": "de", "LC_ALL": "de_DE.UTF-8", "LOCPATH": locales}


def german_time(format, when=None):
    """A time as the German locale writes it."""
    environment = dict(os.environ, **german_environment())
    return run(["date", "+" + format] + (["-d", when] if when else []), env=environment).strip()


def german(journey, env=None):
    """A German session on the DVB-T samples, showing its first channel."""
    journey.mount("dvb-t")
    journey.add_channels(("dvb-t",))
    quiva = journey.start(["--verbose"], env=dict(env or {}, **german_environment()))
    wait_for(lambda: " - " in quiva.title(), 20, "no channel was shown: %r" % quiva.title())
    return quiva




def shown(message):
    """A message as this session shows it: the catalogue's German, or the English until it is translated."""
    return dict(catalogue_messages()).get(message, message)


def fits(quiva, title, name, shows=()):
    """The window of that title, once it is up; fails unless it is all German, whole and fits the screen, and
    unless it shows the texts given."""
    found = window(quiva, title)
    texts = in_german(quiva, found, name)
    missing = [text for text in shows if text not in texts]
    check(not missing, "%s does not show %r: %r" % (name, missing, texts))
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
    channels = fits(quiva, "Sender", "channels", shows=("Nr.", "Sendername", "System", "Nach oben", "Nach unten"))
    click_cell(wait_for(lambda: inside(channels, "table cell", journey.channel_names()[1]), 10, "no channel row"))
    press(channels, "Bearbeiten")
    fits(quiva, "Sender bearbeiten", "edit-channel")
    escape(quiva, "Sender bearbeiten")
    press(channels, "Suchlauf")
    wizard = fits(quiva, "Sendersuchlauf", "scan-wizard", shows=("Empfänger:", "Empfänger"))
    tuners = [item.name for item in walk(inside(wizard, None, description="Empfänger")) if item.getRoleName() == "menu item"]
    check(tuners and all(name.endswith(" (DVB-T)") for name in tuners), "the tuners offered are %r" % tuners)
    press(wizard, "Weiter")
    wait_for(lambda: inside(wizard, "progress bar"), 10, "the scan did not start")
    fits(quiva, "Sendersuchlauf", "scan-progress")


def display(quiva):
    return (quiva.windows(role="window", name="Senderinformationen", showing=True) or [None])[0]


def display_saying(quiva, heading, line="Sendernummer und -name"):
    """The display over the picture once its line of that description says heading (a pattern)."""
    def says():
        shown = display(quiva)
        return shown if shown and inside(shown, "label", heading, description=line) else None
    return wait_for(says, 15, "the display never said %r: %r" % (heading, display(quiva) and texts_of(display(quiva))))


def journey_the_picture_views_shortcuts_and_recordings_in_german(journey):
    quiva = german(journey)
    names = journey.channel_names()
    quiva.activate_menu(["Hilfe", "Tastenkürzel"])
    fits(quiva, "Tastenkürzel", "keyboard-shortcuts", shows=("Bild ↑", "Bild ↓", "Esc", "Taste", "Wirkung"))
    escape(quiva, "Tastenkürzel")
    # What is on and what comes next, on i, in German words.
    wait_for(lambda: display(quiva) is None, 10, "the display of the start stayed")
    quiva.key("i")
    timed = r"\d\d:\d\d - \d\d:\d\d  \S.*"
    in_german(quiva, display_saying(quiva, timed, "Laufende Sendung"), "display-after-i")
    check(inside(display(quiva), "label", timed, description="Nächste Sendung"), "no next programme on the display")
    # The radio's name on black, and the display of the change to it.
    radio = names.index("Quiva Klassik Radio") + 1
    quiva.key(str(radio))
    in_german(quiva, display_saying(quiva, "%d  Quiva Klassik Radio" % radio), "display-radio")
    wait_for(lambda: display(quiva) is None, 10, "the display over the radio stayed")
    check_no_picture(quiva.screenshot("de-radio", quiva.find(description="Videobild")))
    # A short recording, marked on the display, then listed in the library.
    quiva.key("1")
    display_saying(quiva, "1  " + re.escape(names[0]))
    quiva.key("r")
    quiva.key("i")
    recording = display_saying(quiva, "● Aufnahme", "Aufnahmezeichen")
    in_german(quiva, recording, "display-recording")
    time.sleep(3)
    quiva.key("r")
    quiva.activate_menu(["Ansicht", "Aufzeichnungen"])
    library = window(quiva, "Aufzeichnungen")
    wait_for(lambda: inside(library, "table cell", re.escape(names[0])), 10, "the library lists no recording")
    fits(quiva, "Aufzeichnungen", "recordings",
         shows=("Titel", "Sender", "Datum und Uhrzeit", "Dauer", "Größe", "Ordner öffnen", "Schließen"))
    press(library, "Schließen")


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


def journey_german_keys_change_the_channel_and_leave_full_screen(journey):
    manager = window_manager()
    try:
        keys_in_german(journey)
    finally:
        manager.terminate()
        manager.wait()


def keys_in_german(journey):
    quiva = german(journey)
    names = journey.channel_names()
    # Page Up and Page Down and the keypad's pair: the next and the previous channel, round at the ends, each
    # change named over the picture.
    for key, expected in (("Page_Up", 1), ("Page_Down", 0), ("KP_Next", len(names) - 1), ("KP_Prior", 0)):
        press_keys(quiva, key)
        wait_for(lambda: quiva.title().startswith("Quiva - %s" % names[expected]), 15,
                 "%s did not show %s: %r" % (key, names[expected], quiva.title()))
        shown = display_saying(quiva, "%d  %s" % (expected + 1, re.escape(names[expected])))
    in_german(quiva, shown, "display-after-keys")
    clock = quiva.find(role="label", description="Uhr")
    press_keys(quiva, "f")
    wait_for(lambda: is_showing(clock), 5, "f did not show the clock of full screen")
    screen = [int(v) for v in run(["xdotool", "getdisplaygeometry"]).split()]
    area = lambda: quiva.find(description="Videobild").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    wait_for(lambda: area().width == screen[0], 5, "the picture does not fill the screen: %r" % area().width)
    press_keys(quiva, "i")
    # As wide as the screen, which may be wider than the windows must fit.
    texts = texts_of(display_saying(quiva, "1  " + re.escape(names[0])))
    check(not english_left(texts), "the display in full screen shows English: %r" % english_left(texts))
    quiva.screenshot("de-full-screen")
    press_keys(quiva, "Escape")
    wait_for(lambda: is_showing(quiva.find(role="menu bar")) and not is_showing(clock), 5,
             "Escape did not leave full screen")
    whole(quiva, quiva.main_window(), "main-window-after-escape")


def add_german_recording(quiva, listing, description, channel, hour, minute, minutes):
    """Hinzufügen in the list, the fields typed, OK; the dialog's message if it stayed open, else None."""
    press(listing, "Hinzufügen")
    dialog = window(quiva, "Geplante Aufnahme")
    set_text(quiva, "Beschreibung", description)
    choose(quiva, "Sender", channel)
    set_value(quiva, "Startstunde", hour)
    set_value(quiva, "Startminute", minute)
    set_value(quiva, "Dauer", minutes)
    press(dialog, "OK")
    time.sleep(0.5)
    return widget(quiva, "Meldung").name if is_showing(dialog) else None


def journey_a_german_conflict_names_the_recording_in_the_way(journey):
    quiva = german(journey, env=morning())
    names = journey.channel_names()
    quiva.activate_menu(["Ansicht", "Geplante Aufnahmen"])
    listing = window(quiva, "Geplante Aufnahmen")
    check(add_german_recording(quiva, listing, "Erste", names[0], 20, 0, 60) is None, "the first was refused")
    # The fifth channel is on the other multiplex, and there is one tuner.
    message = add_german_recording(quiva, listing, "Im Weg", names[4], 20, 30, 30)
    expected = "Nicht geplant: Der Empfänger nimmt „Erste“ auf %s um %s 20:00 auf" % (names[0], german_time("%a"))
    check(message == expected, "the dialog says %r, not %r" % (message, expected))
    fits(quiva, "Geplante Aufnahme", "scheduled-recording-conflict", shows=(expected,))
    escape(quiva, "Geplante Aufnahme")


def journey_german_auto_record_says_what_it_scheduled_and_skipped(journey):
    quiva = german(journey)
    names = journey.channel_names()
    # The guide of each multiplex comes while it is tuned: with both, the news of the two clash on the one tuner.
    guide_of = lambda name: [b for b in quiva.find_all(role="push button", name=r"\d\d:\d\d .+", showing=True)
                             if (b.description or "").startswith(name + ", ")]
    wait_for(lambda: guide_of(names[0]), 30, "the guide shows nothing of %s" % names[0])
    quiva.key("5")
    wait_for(lambda: guide_of(names[4]), 60, "the guide shows nothing of %s" % names[4])
    quiva.activate_menu(["Ansicht", "Automatische Aufnahme"])
    dialog = window(quiva, "Automatische Aufnahme")
    table = widget(quiva, "Titel für automatische Aufnahmen").queryTable()
    press(dialog, "Hinzufügen")
    cell = wait_for(lambda: table.nRows == 1 and table.getAccessibleAt(0, 0), 5, "Hinzufügen made no row")
    found = wait_for(lambda: run(["xdotool", "search", "--onlyvisible", "--name", "^Automatische Aufnahme$"]).split(),
                     5, "no window for the dialog")[0]
    run(["xdotool", "windowfocus", "--sync", found])
    do_action(cell, "edit")
    time.sleep(0.3)
    run(["xdotool", "type", "--delay", "40", "Nachrichten"])
    run(["xdotool", "key", "Return"])
    time.sleep(0.3)
    in_german(quiva, dialog, "auto-record")
    press(dialog, "Schließen")
    wait_for(lambda: not is_showing(dialog), 5, "the dialog stayed open")
    scheduled = lambda: journey.query("SELECT COUNT(*) FROM scheduled_recording")[0][0]
    # The status line keeps the counts; the report over the window lists every skipped one and why.
    said = re.escape(shown("Auto record scheduled %1, skipped %2")).replace("%1", r"(\d+)").replace("%2", r"(\d+)")
    counts = wait_for(lambda: re.fullmatch(said, quiva.status_text()), 10,
                      "the status line says %r" % quiva.status_text())
    status = counts.group(0)
    check(int(counts.group(1)) == scheduled(), "%r, but %d scheduled" % (status, scheduled()))
    report = fits(quiva, shown("Automatic Recording"), "auto-record-report")
    heading = re.compile(r"(\d+) .+, (\d+) .+:")
    title = inside(report, "label", heading.pattern)
    check(title is not None, "the report has no heading: %r" % texts_of(report))
    check(heading.fullmatch(title.name).groups() == counts.groups(), "the report says %r, the status line %r" %
          (title.name, status))
    listing = inside(report, "text", description=shown("Skipped programmes")).queryText()
    lines = listing.getText(0, -1).split("\n")
    check(len(lines) == int(counts.group(2)) == quiva.output().count("Auto record skipped"),
          "the report lists %d, the status line says %s, the log %d" %
          (len(lines), counts.group(2), quiva.output().count("Auto record skipped")))
    reason = r"„Nachrichten“ \(.+\): Nicht geplant: Der Empfänger nimmt „Nachrichten“ auf .+ um .+ auf"
    wrong = [line for line in lines if not re.fullmatch(reason, line)]
    check(not wrong, "the report lists %r" % wrong)
    press(report, "Schließen")
    wait_for(lambda: not is_showing(report), 5, "the report stayed open")
    whole(quiva, quiva.main_window(), "auto-record-summary")
