"""No state without a way back. With dashboard mode on, a person clicks the backdrop beside the cards: the
program steps aside, as the mode means. A second start brings back every card of the sheet and the
sheet browser, over the backdrop."""

import os
import plistlib

from journey import Journey, wait_until


def set_preferences(j, values):
    path = os.path.join(j.config, "Jobslate", "defaults.plist")
    with open(path, "rb") as file:
        defaults = plistlib.load(file)
    defaults.update(values)
    with open(path, "wb") as file:
        plistlib.dump(defaults, file, fmt=plistlib.FMT_XML)


def free_point(j):
    """A point of the screen no managed window covers (the backdrop shows there)."""
    # The backdrop itself covers the screen; the cards, the browser and the dock do not.
    windows = [w for w in j.windows() if w.width < 1200 or w.height < 700]
    for x in range(1000, 60, -40):
        for y in range(100, 700, 40):
            if not any(w.x <= x < w.x + w.width and w.y <= y < w.y + w.height for w in windows):
                return x, y
    return None


with Journey() as j:
    with j.step("a first start with the demo sheet, then dashboard mode on"):
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        j.wait_window("^Welcome$", timeout=120)
        j.wait_window("^Notes$", timeout=60)
        j.term()
        set_preferences(j, {"dashboardMode": True, "animateDashboardTransitions": False})
        j.start()
        j.wait_window("^Welcome$", timeout=120)
        j.wait_window("^Notes$", timeout=60)
        j.wait_window("^Sheets$", timeout=60)
        j.screenshot("dashboard mode")

    with j.step("a click on the backdrop beside the cards"):
        point = wait_until(lambda: free_point(j), 30, "a place on the backdrop")
        j.click(*point)
        j.settle(2)
        j.screenshot("after the backdrop click")

    with j.step("a second start brings back every card and the sheet browser"):
        j.second_start()
        for title in ("^Welcome$", "^Notes$", "^Sheets$"):
            j.wait_window(title, timeout=30)
        j.screenshot("back")

    with j.step("SIGTERM ends it cleanly"):
        j.term()
