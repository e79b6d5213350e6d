"""Cards at rest let go of their drawing buffers, and whatever passes over them and goes, they show
themselves again, never what was there. In dashboard mode, with Ideas and Notes resting: a menu opened
in Welcome over Ideas and closed, Welcome made full screen and back, and a side-bar row dragged over
both cards and back: each time the two cards look as they did before. Then Welcome, the window with the
keys, rests too, and looks as before once the pointer has passed over its rows."""

import re
import subprocess
import time

from journey import Journey, wait_until

RESTING = ("Ideas", "Notes")


def pixels(path, box):
    x, y, width, height = box
    return subprocess.run(
        ["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
        capture_output=True, check=True).stdout


def resting(j):
    """The windows without a drawing buffer now, from the program's lines about letting go of buffers and
    drawing into new ones."""
    without = set()
    for released, drawing in re.findall(r"Window buffers: (?:let go of (.*)|(.*) draws anew)$", j.output(), re.M):
        if released:
            without.update(released.split(", "))
        else:
            without.discard(drawing)
    return without


def wait_resting(j, *titles):
    wait_until(lambda: set(titles) <= resting(j), 90, f"{', '.join(titles)} to let go of their buffers")


def cards(j):
    return {window.title: (window.x, window.y, window.width, window.height) for window in j.windows("^(Ideas|Notes)$")}


def expect_as_before(j, name, before, boxes):
    """Waits for the resting cards to show what they showed before; fails with the pixels that differ."""
    def differing():
        shot = j.screenshot(name)
        found = {}
        for title, box in boxes.items():
            old, new = pixels(before, box), pixels(shot, box)
            found[title] = sum(1 for i in range(0, len(old), 3) if old[i:i + 3] != new[i:i + 3])
        return found

    try:
        wait_until(lambda: not any(differing().values()), 30, f"the resting cards as before ({name})", 0.5)
    except Exception:
        raise AssertionError(f"{name}: pixels that are not the card's own: {differing()}") from None


def move_along(j, points):
    for x, y in points:
        j._run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        time.sleep(0.04)  # a hand's pace: each move is its own motion event


def line(start, end, steps=10):
    return [(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
            for i in range(1, steps + 1)]


with Journey() as j:
    with j.step("a first start with the demo sheet, then dashboard mode"):
        j.start_demo("^Welcome$", "^Ideas$", "^Notes$")
        j.term()
        j.set_defaults(dashboardMode=True)
        j.start()
        welcome = j.wait_window("^Welcome$", timeout=120)
        for title in RESTING:
            j.wait_window(f"^{title}$")
        # Once the start is over (a first window at rest), Welcome gets the keys and the others rest.
        wait_until(lambda: resting(j), 90, "a window at rest")
        j.activate(welcome)
        boxes = cards(j)
        wait_resting(j, *RESTING)
        before = j.screenshot("resting")

    with j.step("a menu opened in Welcome over Ideas closes: Ideas shows itself, not the menu"):
        row = j.find_text("^Press Return to add a task")
        x, y, width, height = j.extents(row)
        j.click(welcome.x + welcome.width - 12, y + height // 2, button=3)
        menu = j.wait_popup()
        ideas = boxes["Ideas"]
        assert menu.x + menu.width > ideas[0] and menu.y < ideas[1] + ideas[3], f"the menu {menu} misses Ideas {ideas}"
        j.screenshot("menu over Ideas")
        j.press("Escape")
        wait_until(lambda: not j.popups(), 30, "the menu to close")
        expect_as_before(j, "after the menu", before, boxes)
        wait_resting(j, *RESTING)

    with j.step("Welcome full screen and back: the resting cards show themselves"):
        j.press("F11")
        wait_until(lambda: j.find_windows("^Welcome$")[0].width >= 1200, 30, "Welcome full screen")
        j.screenshot("full screen")
        j.press("F11")
        wait_until(lambda: j.find_windows("^Welcome$")[0].width == welcome.width, 30, "Welcome back at its size")
        expect_as_before(j, "after full screen", before, boxes)
        wait_resting(j, *RESTING)

    with j.step("a side-bar row dragged over both cards and back: no picture or trail of it is left"):
        j.activate(welcome)
        start = (welcome.x + 60, welcome.y + 40)
        over_ideas = (boxes["Ideas"][0] + 120, boxes["Ideas"][1] + 130)
        over_notes = (boxes["Notes"][0] + 170, boxes["Notes"][1] + 140)
        j._run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1])])
        j._run(["xdotool", "mousedown", "1"])
        move_along(j, line(start, over_ideas))
        dragging = j.screenshot("row dragged over Ideas")
        assert pixels(dragging, boxes["Ideas"]) != pixels(before, boxes["Ideas"]), "no row is dragged over Ideas"
        move_along(j, line(over_ideas, over_notes) + line(over_notes, start))
        j.press("Escape")
        j._run(["xdotool", "mouseup", "1"])
        expect_as_before(j, "after the drag", before, boxes)

    with j.step("Welcome, the window with the keys, rests too; the pointer lights its close button and goes: it "
                "draws itself anew as it was"):
        outside = j.backdrop_point()
        j._run(["xdotool", "mousemove", "--sync", str(outside[0]), str(outside[1])])
        wait_resting(j, "Welcome")
        welcome = j.find_windows("^Welcome$")[0]
        shown = j.screenshot("Welcome resting")
        drawn = lambda: j.output().count("Window buffers: Welcome draws anew")
        drawings = drawn()
        over_rows = (welcome.x + welcome.width // 2, welcome.y + welcome.height // 2)
        close_button = (welcome.x + 12, welcome.y + 15)
        move_along(j, line(outside, over_rows) + line(over_rows, close_button) + line(close_button, outside))
        wait_until(lambda: drawn() > drawings, 30, "Welcome to draw anew")
        expect_as_before(j, "Welcome after the pointer", shown,
                         {"Welcome": (welcome.x, welcome.y, welcome.width, welcome.height)})

    with j.step("SIGTERM ends it cleanly"):
        j.term()
