"""Habits from every other desktop program cost no work. In the demo's task card a person presses Return,
Ctrl+Shift+Up, Escape, Delete, Return, and then Return, Ctrl+Shift+Up, Ctrl+Z, Ctrl+Z, Return: the program
goes on. They type a row, tick another and press Ctrl+Z: the tick is undone and the typed row stays. Two
tabs made with Ctrl+T, the second dragged above the first in the side bar with no key held, move there:
the card files stay as they were, none added, and Ctrl+Z moves the tab back. They close the card with
Alt+F4 and press Return, as after any close, and again seconds later: the card is in the dock and its file
on disk, and no other card changed. Five new cards open side by side, none over another, each leaving
those before it mostly in view."""

import os
import plistlib

from journey import Journey, card_plist, wait_until

FIRST_ROW = "Press Return to add a task, Tab to move it in"
SIDEBAR_ROW = "table cell"


def completed_rows(node):
    """How many rows under a stored node are ticked."""
    count = 0
    for item in node.get("children", {}).get("system.objects", []):
        count += 1 if item.get("completed") else 0
        count += completed_rows(item)
    return count


def other_card_files(j):
    """The bytes of every card file of the demo sheet but the Welcome card's."""
    sheet = os.path.join(j.sheets, "demo.qxsheet")
    files = {}
    for name in sorted(os.listdir(sheet)):
        if name.endswith(".qxcard"):
            with open(os.path.join(sheet, name), "rb") as file:
                data = file.read()
            if plistlib.loads(data).get("title") != "Welcome":
                files[name] = data
    return files


def in_view(window, above):
    """The share of the window that the windows above leave in view (counted on a 4-pixel grid)."""
    seen = total = 0
    for x in range(window.x, window.x + window.width, 4):
        for y in range(window.y, window.y + window.height, 4):
            total += 1
            seen += not any(a.x <= x < a.x + a.width and a.y <= y < a.y + a.height for a in above)
    return seen / total


def welcome_file(j):
    return card_plist(os.path.join(j.sheets, "demo.qxsheet"), "Welcome")


def child_cards(j):
    """The Welcome card's child cards as stored, in order: (title, uuid)."""
    children = welcome_file(j).get("children", {}).get("system.objects", [])
    return [(child.get("title"), child.get("uuid")) for child in children]


def card_files(j):
    sheet = os.path.join(j.sheets, "demo.qxsheet")
    return sorted(name for name in os.listdir(sheet) if name.endswith(".qxcard"))


def roles(j, title):
    """The roles of the program's elements so named (for a failure's message)."""
    return sorted({e.getRoleName() for e in j.accessible_elements(f"^{title}$")})


def sidebar_row(j, window, title):
    """The box of the side bar's row so titled in the window (the tab bar's tab of the card is above it)."""
    boxes = [
        box
        for box in (j.extents(e) for e in j.accessible_elements(f"^{title}$", role=SIDEBAR_ROW))
        if box[2] > 0 and window.x <= box[0] < window.x + window.width and window.y <= box[1] < window.y + window.height
    ]
    return min(boxes, key=lambda box: box[0]) if boxes else None


with Journey() as j:
    with j.step("start the program with the demo sheet"):
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        welcome = j.wait_window("^Welcome$", timeout=120)
        j.activate(welcome)

    with j.step("row keys and undo in any order: the program goes on"):
        j.click_text(f"^{FIRST_ROW}$")
        j.press("Return", "ctrl+shift+Up", "Escape", "Delete", "Return")
        assert j.running(), "the program ended after Return, Ctrl+Shift+Up, Escape, Delete, Return"
        # The last Return left the caret in a new task row at the card's end.
        j.press("Return", "ctrl+shift+Up", "ctrl+z", "ctrl+z", "Return")
        assert j.running(), "the program ended after Return, Ctrl+Shift+Up, Ctrl+Z, Ctrl+Z, Return"
        j.screenshot("after the row keys")

    with j.step("type a row, tick a task, Ctrl+Z: only the tick is undone"):
        j.type("Buy paint")
        j.press("ctrl+s")
        wait_until(lambda: "Buy paint" in repr(welcome_file(j)), 30, "the typed row in the card file")
        ticked = completed_rows(welcome_file(j)["root"])
        welcome = j.wait_window("^Welcome$")
        inside = lambda box: welcome.x <= box[0] < welcome.x + welcome.width and welcome.y <= box[1] < welcome.y + welcome.height
        boxes = sorted(
            (box for box in (j.extents(e) for e in j.accessible_elements("^Completed$")) if box[2] > 0 and inside(box)),
            key=lambda box: box[1],
        )
        assert boxes, "no task row's Completed box"
        x, y, width, height = boxes[0]
        j.click(x + width // 2, y + height // 2)
        j.press("ctrl+s")
        wait_until(lambda: completed_rows(welcome_file(j)["root"]) > ticked, 30, "the tick in the card file")
        j.press("ctrl+z", "ctrl+s")
        wait_until(lambda: completed_rows(welcome_file(j)["root"]) == ticked, 30, "the tick undone in the file")
        assert "Buy paint" in repr(welcome_file(j)), "Ctrl+Z after the tick took the typed row"
        j.screenshot("tick undone")

    with j.step("Ctrl+T twice; Tab B dragged above Tab A in the side bar moves there, no card is added"):
        j.activate(welcome)
        for title in ("Tab A", "Tab B"):
            j.press("ctrl+t")
            # The new tab's row, its title being edited.
            wait_until(lambda: sidebar_row(j, welcome, "Untitled"), 30, f"the new tab's row ({roles(j, 'Untitled')})")
            j.type(title)
            j.press("Return")
        j.press("ctrl+s")
        wait_until(lambda: [t for t, _ in child_cards(j)][-2:] == ["Tab A", "Tab B"], 30, "the two tabs in the file")
        before, files = child_cards(j), card_files(j)
        welcome = j.wait_window("^Welcome$")
        if not sidebar_row(j, welcome, "Tab A"):
            j.click_accessible("^Side Bar$")
        a = wait_until(lambda: sidebar_row(j, welcome, "Tab A"), 30, "Tab A in the side bar")
        b = sidebar_row(j, welcome, "Tab B")
        j.drag(b[0] + 24, b[1] + b[3] // 2, a[0] + 24, a[1] + 1)
        j.screenshot("tab dragged in the side bar")
        j.press("ctrl+s")
        moved = before[:-2] + [before[-1], before[-2]]
        wait_until(lambda: child_cards(j) == moved, 30, "Tab B above Tab A in the card file")
        assert card_files(j) == files, f"the card files were {files}, now {card_files(j)}"
        j.press("ctrl+z", "ctrl+s")
        wait_until(lambda: child_cards(j) == before, 30, "Ctrl+Z: Tab B back below Tab A in the card file")

    with j.step("Alt+F4 and then Return: the card goes into the dock and stays on disk"):
        j.activate(welcome)
        others = other_card_files(j)
        j.press("alt+F4")
        j.wait_no_window("^Welcome$", timeout=30)
        j.press("Return")
        # Once the card in front has taken over the keys.
        j.wait_active("^(?!Welcome$)", timeout=30)
        j.sync()
        j.press("Return")
        taking = j.active_window()
        j.screenshot("closed into the dock")
        j.press("ctrl+s")
        assert welcome_file(j)["title"] == "Welcome", "the card's file is gone"
        # Neither Return, the one right after nor the one seconds later, went into the card in front.
        assert other_card_files(j) == others, f"a Return after the close changed a card ({taking and taking.title} in front)"

    with j.step("five new cards open side by side, each leaving those before mostly in view"):
        notes = j.wait_window("^Notes$", timeout=30)
        j.activate(notes)
        titles = ("One", "Two", "Three", "Four", "Five")
        for title in titles:
            j.press("ctrl+n")
            j.wait_window("^Untitled$", timeout=60)
            j.type(title)
            j.press("Return")
            j.wait_window(f"^{title}$", timeout=30)
        j.screenshot("five new cards")
        cards = [j.wait_window(f"^{title}$") for title in titles]
        # Each card under those opened after it.
        for i, card in enumerate(cards):
            shown = in_view(card, cards[i + 1 :])
            assert shown > 0.5, f"{card.title} is {round(100 * (1 - shown))}% covered by the cards after it"
        for a in cards:
            for b in cards:
                if a is b:
                    continue
                assert (a.x, a.y) != (b.x, b.y), f"{a.title} opened exactly over {b.title}"
                inside = a.x <= b.x and a.y <= b.y and a.x + a.width >= b.x + b.width and a.y + a.height >= b.y + b.height
                assert not inside, f"{a.title} covers {b.title} whole"

    with j.step("SIGTERM ends it cleanly"):
        j.term()
