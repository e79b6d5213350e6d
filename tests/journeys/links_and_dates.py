"""Links and dates in a card's rows, as a person meets them. A web address typed into a row is drawn as
a link, underlined in the link colour, and still so after a restart, the card file holding it as a
link. In a task's pop-over a click on the hour of the due date picks the hour: the Up key then moves
the hour on (back, at 23) and leaves the rest of the date as it was."""

import os
import plistlib
import re
import subprocess

from journey import Journey, JourneyFailure, until_holds, wait_until

WELCOME_CARD = "DE30DE30-0000-4000-8000-000000000008"
TYPED = "Read www.example.com"


def is_link_colour(pixel):
    red, green, blue = pixel
    return blue - max(red, green) > 60


def link_look(path, box):
    """In the box (x, y, width, height) of the screenshot: how many pixels are in the link colour, and
    the longest unbroken run of them on one line of pixels (an underline)."""
    x, y, width, height = box
    out = subprocess.run(
        ["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
        capture_output=True, check=True).stdout
    pixels = [tuple(out[i:i + 3]) for i in range(0, len(out) - 2, 3)]
    count = sum(1 for pixel in pixels if is_link_colour(pixel))
    longest = 0
    for line in range(len(pixels) // max(width, 1)):
        run = 0
        for pixel in pixels[line * width:(line + 1) * width]:
            run = run + 1 if is_link_colour(pixel) else 0
            longest = max(longest, run)
    return count, longest


def expect_drawn_as_link(j, name):
    row = j.find_text(f"^{re.escape(TYPED)}")
    x, y, width, height = j.extents(row)
    shot = j.screenshot(name)
    count, underline = link_look(shot, (x, y, width, height))
    print(f"{name}: {count} pixels in the link colour, an underline of {underline}")
    assert count >= 40, f"the address is not in the link colour ({count} pixels)"
    assert underline >= 40, f"the address is not underlined (longest run {underline} pixels)"


def stored_rows(path):
    with open(path, "rb") as file:
        card = plistlib.load(file)
    found = []

    def walk(node):
        for item in node.get("children", {}).get("system.objects", []):
            found.append(item.get("text", b""))
            walk(item)

    walk(card.get("root", {}))
    return found


with Journey() as j:
    card_path = os.path.join(j.sheets, "demo.qxsheet", f"{WELCOME_CARD}.qxcard")

    with j.step("start the program with the demo sheet"):
        welcome, _ = j.start_demo()
        j.activate(welcome)
        j.sync()

    with j.step("type a web address into a new row: it is drawn as a link"):
        j.click_text("^Press Return to add a task")
        j.press("Return")
        j.type(TYPED + " ")
        j.press("Escape")
        until_holds(lambda: expect_drawn_as_link(j, "typed link"))

    with j.step("after a restart the row still shows the link, and the card file holds it"):
        j.restart()
        welcome = j.wait_window("^Welcome$", timeout=120)
        j.activate(welcome)
        until_holds(lambda: expect_drawn_as_link(j, "link after restart"))
        texts = [text for text in stored_rows(card_path) if b"www.example.com" in text]
        assert texts, "the row is not in the card file"
        assert b"HYPERLINK" in texts[0], "the card file holds the address as plain text"

    with j.step("open a task's pop-over and give it a due date"):
        j.click_text("^Press Return to add a task")
        j.press("ctrl+i")
        wait_until(lambda: len(j.windows("^Welcome$")) == 2, 30, "the pop-over")
        date = j.find_accessible("^Date$")
        if not date.getState().contains(j._atspi.STATE_ENABLED):
            j.click_accessible("^Due Date$", role="check box")
        wait_until(lambda: date.getState().contains(j._atspi.STATE_ENABLED), 30, "the date field enabled")

    with j.step("a click on the hour picks the hour: Up (Down at 23) moves the hour and nothing else"):
        text = date.queryText()
        before = text.getText(0, text.characterCount)
        time = re.search(r"(\d+):(\d+)", before)
        if not time:
            raise JourneyFailure(f"no time in the date field: {before!r}")
        box = text.getCharacterExtents(time.start(1), j._atspi.DESKTOP_COORDS)
        j.click(box[0] + max(box[2] // 2, 1), box[1] + box[3] // 2)

        def selected():
            return text.getSelection(0)[:2] if text.getNSelections() else None

        wait_until(lambda: selected() == (time.start(1), time.end(1)), 30, "the hour selected")
        # The hour steps within its day: at 23 (a due date made between 22:00 and 23:00) it steps down.
        key, step = ("Up", 1) if int(time.group(1)) < 23 else ("Down", -1)
        j.press(key)
        j.screenshot("hour moved on")
        after = text.getText(0, text.characterCount)
        print(f"date field: {before!r} -> {after!r}")
        moved = re.search(r"(\d+):(\d+)", after)
        assert moved, f"no time in the date field: {after!r}"
        assert int(moved.group(1)) == int(time.group(1)) + step, f"the hour did not move: {before!r} -> {after!r}"
        assert moved.group(2) == time.group(2), f"the minutes changed: {before!r} -> {after!r}"
        assert after[:time.start()] == before[:time.start()], f"the day changed: {before!r} -> {after!r}"

    with j.step("Escape closes the pop-over; SIGTERM ends the program cleanly"):
        j.press("Escape")
        wait_until(lambda: len(j.windows("^Welcome$")) == 1, 30, "the pop-over closed")
        j.term()
