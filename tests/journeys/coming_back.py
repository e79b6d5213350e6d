"""Coming back: a person whose sheet folder is still there from before starts the program on a fresh
home. The welcome window's question about the existing folder opens over the welcome window, and
"Use Folder" takes the folder as it is. With the demo sheet shown, a link to a card of the other sheet,
and that card's own file, each switch sheets and bring that very card forward, not the card that
was in front in that sheet; a link back does the same. No card file is added."""

import glob
import os
import shutil

from journey import Journey

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "..", "resources", "Sheets")
TO_DO_CARD = "DE30DE31-0000-4000-8000-000000000005"
NOTES_CARD = "DE30DE30-0000-4000-8000-000000000011"


def card_files(j):
    return sorted(glob.glob(os.path.join(j.sheets, "*.qxsheet", "*.qxcard")))


def inside(point, window):
    x, y = point
    return window.x <= x < window.x + window.width and window.y <= y < window.y + window.height


with Journey() as j:
    with j.step("start on a fresh home while the sheet folder from before is still there"):
        shutil.copytree(SAMPLES, j.sheets)
        before = card_files(j)
        j.start()
        welcome = j.wait_window("^Jobslate$", timeout=120)
        j.activate(welcome)

    with j.step('choose "Default" and press Next: the question opens over the welcome window'):
        j.click_accessible("^Default", role="list item")
        j.click_accessible("^Next$", role="push button")
        j.find_accessible("^Existing Folder$", timeout=60)
        question = j.wait_active("^Jobslate$")
        j.screenshot("existing folder")
        assert question.id != welcome.id, "the question took no window of its own"
        welcome = next(window for window in j.windows("^Jobslate$") if window.id == welcome.id)
        assert inside(question.center(), welcome), f"the question at {question} is not over the welcome window {welcome}"

    with j.step('"Use Folder" takes the folder as it is'):
        j.click_accessible("^Use Folder$", role="push button")
        j.wait_no_window("^Jobslate$", timeout=60)
        j.wait_window("^Sheets$", timeout=120)

    with j.step("a second start opens the demo sheet"):
        j.second_start(os.path.join(j.sheets, "demo.qxsheet"))
        for title in ("Welcome", "Ideas", "Notes"):
            j.wait_window(f"^{title}$", timeout=60)

    personal = ("To Do", "Shopping")
    demo = ("Welcome", "Ideas", "Notes")
    for what, argument, title, sheet in (
        ("a link to a card of the other sheet", f"jobslate://goto?card={TO_DO_CARD}", "To Do", personal),
        ("a link back", f"jobslate://goto?card={NOTES_CARD}", "Notes", demo),
        ("the other sheet's card file", os.path.join(j.sheets, "Personal.qxsheet", f"{TO_DO_CARD}.qxcard"), "To Do", personal),
    ):
        with j.step(f"{what} brings {title} forward"):
            mark = j.mark()
            j.second_start(argument)
            j.wait_output("handled the arguments of a later start", timeout=60, after=mark)
            # Every card of the sheet is up, and the one named has the focus and keeps it.
            for shown in sheet:
                j.wait_window(f"^{shown}$", timeout=60)
            j.wait_active(f"^{title}$", timeout=60)
            j.sync()
            active = j.active_window()
            assert active and active.title == title, f"{active.title if active else 'nothing'} has the focus, not {title}"
            j.screenshot(title)

    with j.step("no card file was added"):
        j.term()
        assert card_files(j) == before, f"card files before {before}, after {card_files(j)}"
