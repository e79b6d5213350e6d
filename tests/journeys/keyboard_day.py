"""A day's work with the keyboard alone, not a single pointer event. F10 opens the main menu and its
letters make a new task card; its title and a task are typed; Ctrl+I opens the task's pop-over, which
takes the keys: Space gives it a due date, Escape hands the keys back to the row. Ctrl+L and Space
complete the task. Ctrl+M sends the card to the dock and Shift+F6, Return bring it back. A new sheet is
made; F6 moves into the sheet browser, Up and Return switch back to the demo sheet (whose cards take
the keys), F6 goes into the browser and F6 back to a card. Ctrl+Q ends the day with everything on disk."""

import os

from journey import Journey, card_plist, wait_until

TITLE = "Errands"
TASK = "Buy milk"


def errands(j):
    return card_plist(os.path.join(j.sheets, "demo.qxsheet"), TITLE)


def rows(card):
    return card.get("root", {}).get("children", {}).get("system.objects", [])


def events_with(j, text):
    found = []
    for root, _, names in os.walk(os.path.join(j.data, "calendars")):
        for name in names:
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as file:
                if text in file.read():
                    found.append(name)
    return found


with Journey() as j:
    with j.step("start the program with the demo sheet"):
        welcome, _ = j.start_demo()
        j.activate(welcome)

    with j.step("F10 opens the menu; F, T make a new task card; its title and a task are typed"):
        j.press("F10")
        j.wait_popup()
        j.screenshot("menu by F10")
        j.press("f")
        j.press("t")
        j.wait_window("^Untitled$", timeout=60)
        j.type(TITLE)
        j.press("Return")
        card = j.wait_window(f"^{TITLE}$", timeout=30)
        j.press("Return")
        j.type(TASK)
        j.press("ctrl+s")
        wait_until(lambda: TASK in repr(rows(errands(j))), 30, "the task in the card file")

    with j.step("Ctrl+I: the pop-over takes the keys; Space sets a due date; Escape gives the keys back"):
        j.press("ctrl+i")
        # A dialog named after its card, above it.
        wait_until(lambda: len(j.windows(f"^{TITLE}$")) == 2, 30, "the pop-over")
        j.press("space")
        j.screenshot("pop-over with a due date")
        j.press("Escape")
        wait_until(lambda: events_with(j, TASK), 30, "the task's event in the calendar")
        # The keys are back in the row: typing goes on at its end.
        j.type(" today")
        j.press("ctrl+s")
        wait_until(lambda: f"{TASK} today" in repr(rows(errands(j))), 30, "the typing after the pop-over")

    with j.step("Ctrl+L selects the row, Space completes the task"):
        j.press("ctrl+l", "space", "ctrl+s")
        wait_until(lambda: any(row.get("completed") for row in rows(errands(j))), 30, "the task completed")
        j.screenshot("task completed")

    with j.step("Ctrl+M sends the card to the dock; Shift+F6 and Return bring it back"):
        j.press("ctrl+m")
        j.wait_no_window(f"^{TITLE}$", timeout=30)
        j.activate(j.wait_window("^Welcome$"))
        j.press("shift+F6")
        j.screenshot("keys in the dock")
        j.press("Return")
        card = j.wait_window(f"^{TITLE}$", timeout=30)

    with j.step("a new sheet; F6 into the browser, Up to the demo sheet, F6 back to a card"):
        j.activate(card)
        j.press("ctrl+shift+n")
        j.wait_window("^Untitled$", timeout=60)
        j.type("Other")
        j.press("Return")
        j.wait_no_window("^Welcome$", timeout=30)
        j.press("F6")
        j.wait_active("^Sheets$", timeout=30)
        j.screenshot("keys in the browser")
        # The arrows walk the sheets; Return opens the one they are on.
        j.press("Up")
        j.press("Return")
        j.wait_window("^Welcome$", timeout=60)
        # The sheet opened takes the keys to its cards, as a click on it does.
        j.wait_active("^(?!Sheets$)", timeout=30)
        j.press("F6")
        j.wait_active("^Sheets$", timeout=30)
        j.press("F6")
        j.wait_active("^(?!Sheets$)", timeout=30)

    with j.step("Ctrl+Q ends the day; the card is on disk as left"):
        j.press("ctrl+q")
        j.wait_exit(timeout=60, expect=0)
        stored = rows(errands(j))
        assert [row.get("completed") for row in stored] == [True], f"the stored rows: {stored}"
