"""On GNOME's Wayland session a person may run the program on Wayland itself
(QT_QPA_PLATFORM=wayland). There the compositor places every window: the program starts, shows its
card and its sheet browser as windows of the desktop, keeps every frame its card files store unchanged
(none is known there), and ends cleanly on SIGTERM. The next start through XWayland finds the cards
where they were."""

import os
import plistlib

from journey import Journey, wait_until



def stored_frames(j):
    """Every card file's stored frame values, by file."""
    frames = {}
    for folder, _, names in os.walk(j.sheets):
        for name in names:
            if name.endswith(".qxcard"):
                with open(os.path.join(folder, name), "rb") as file:
                    card = plistlib.load(file)
                frames[os.path.join(folder, name)] = {k: v for k, v in card.items() if "frame" in k.lower()}
    return frames


def showing_frames(j):
    """The titles of the program's windows the accessibility tree says are shown."""
    desktop = j.accessible()
    titles = set()
    for index in range(desktop.childCount if desktop else 0):
        application = desktop.getChildAtIndex(index)
        for child in range(application.childCount if application else 0):
            window = application.getChildAtIndex(child)
            try:
                if window.getState().contains(j._atspi.STATE_SHOWING):
                    titles.add(window.name)
            except Exception:  # noqa: BLE001 (gone meanwhile)
                continue
    return titles


with Journey(desktop="gnome-wayland") as j:
    with j.step("a first start through XWayland makes the demo sheet; its card is moved"):
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        card = j.wait_window("^Welcome$", timeout=120)
        j._run(["xdotool", "windowmove", str(card.id), "520", "312"])
        wait_until(lambda: j.wait_window("^Welcome$").x == 520, 30, "the card moved")
        j.settle(1)
        j.term()
        before = stored_frames(j)
        assert before and all(before.values()), before

    with j.step("on Wayland itself the program shows its card and its sheet browser"):
        j.start(env={"QT_QPA_PLATFORM": "wayland"})
        wait_until(lambda: {"Welcome", "Sheets"} <= showing_frames(j), 120, "the card and the browser shown")
        assert not j.windows("^(Welcome|Sheets)$"), "the windows came through XWayland"
        j.settle(2)

    with j.step("SIGTERM ends it cleanly, and every stored frame is unchanged"):
        j.term()
        assert stored_frames(j) == before, (stored_frames(j), before)

    with j.step("the next start through XWayland puts the card where it was"):
        j.start()
        wait_until(lambda: j.windows("^Welcome$") and j.windows("^Welcome$")[0].x == 520, 120,
                   "the card back at 520")
        j.term()
