"""What a screen reader finds. Every window of the demo sheet, a task's pop-over and Preferences are
walked in the accessibility tree: each window says it is a window (or a dialog), and no control a person
can use (button, box, field, list) lacks a name. A card's rows are items of a list; a task row tells its
level and state beside its text, and a tick and its taking back are told. The pop-over is a dialog named
after its card, its combo boxes show their choice and tell its change, and each step through its due
date tells the part reached and its value. Preferences' hot-key field is a text field read with its
key. F6 into the sheet browser and back tells only the window reached. Switching sheets activates no
card window twice, and the front one last."""

import collections
import re
import time

from journey import Journey, until_holds, wait_until

CONTROLS = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "spin button",
            "password text", "slider", "menu button", "list", "list box", "tree", "tree table", "table"}
WINDOWS = {"frame", "window", "dialog"}


def top_levels(j):
    """The program's top-level elements (its windows, as a screen reader finds them)."""
    desktop = j.accessible()
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is None or application.name.lower() != "jobslate":
            continue
        for w in range(application.childCount):
            window = application.getChildAtIndex(w)
            if window is not None:
                yield window


def windows(j):
    """The program's top-level elements as (name, role)."""
    return [(window.name or "", window.getRoleName()) for window in top_levels(j)]


def faults(j):
    """The program's top-level elements without a window role, and its unnamed controls."""
    found = []

    def walk(element, depth, where):
        if element is None or depth > 40:
            return
        try:
            role = element.getRoleName()
            name = element.name or ""
            showing = element.getState().contains(j._atspi.STATE_SHOWING)
            children = [element.getChildAtIndex(i) for i in range(min(element.childCount, 500))]
        except Exception:  # noqa: BLE001 (an element that went away meanwhile)
            return
        if showing and role in CONTROLS and not name.strip():
            found.append(f"{where}: unnamed {role}")
        for child in children:
            walk(child, depth + 1, where)

    for window in top_levels(j):
        title = window.name or "(untitled)"
        if window.getRoleName() not in WINDOWS:
            found.append(f"{title}: a {window.getRoleName()}, not a window")
        walk(window, 0, title)
    return found


def assert_named(j):
    """Fails with the program's windows that are no window and its unnamed controls."""
    found = faults(j)
    assert not found, "\n".join(found)


class Told:
    """The accessibility events of some kinds the program sends from now on, as (kind, source name)."""

    def __init__(self, j, *kinds):
        from gi.repository import GLib  # noqa: PLC0415 (with pyatspi, once the bus is the journey's)

        self._j = j
        self._context = GLib.MainContext.default()
        self._kinds = kinds
        self.events = []
        for kind in kinds:
            j._atspi.Registry.registerEventListener(self._record, kind)

    def _record(self, event):
        try:
            self.events.append((event.type, event.source.name or ""))
        except Exception:  # noqa: BLE001 (a source gone meanwhile)
            self.events.append((event.type, ""))

    def pump(self):
        while self._context.pending():
            self._context.iteration(False)
        return self.events

    def close(self):
        for kind in self._kinds:
            self._j._atspi.Registry.deregisterEventListener(self._record, kind)


def combo_boxes(j):
    """The program's showing combo boxes as {name: element}."""
    return {element.name: element for element in j.accessible_elements(".", "combo box")
            if element.getState().contains(j._atspi.STATE_SHOWING)}


def shown_text(element):
    """What a combo box shows, as a screen reader reads it."""
    try:
        text = element.queryText()
    except NotImplementedError:
        raise AssertionError(f"the combo box {element.name!r} shows no text") from None
    return text.getText(0, text.characterCount)


with Journey() as j:
    with j.step("start the program with the demo sheet"):
        welcome, _ = j.start_demo()
        j.activate(welcome)

    with j.step("the demo's windows: each a window, every control named"):
        # The program registers with the accessibility bus a moment after its windows show.
        wait_until(lambda: len(windows(j)) >= 4, 60, "the program's windows in the accessibility tree")
        found = faults(j)
        j.screenshot("demo")
        assert not found, "\n".join(found)

    with j.step("a task row tells its level and state"):
        row = j.find_text("^Press Return to add a task")
        assert row.name == "Task", f"the row is named {row.name!r}"
        assert row.description.startswith("level 1, "), f"the row tells {row.description!r}"

    with j.step("the rows are items of a list; a tick and its taking back are told"):
        item = j.find_accessible(r"^Press Return to add a task.*, not completed$", "list item")
        above = item.parent
        while above is not None and above.getRoleName() not in ("list", "frame"):
            above = above.parent
        assert above is not None and above.getRoleName() == "list", "the row is in no list"
        title = item.name[:-len(", not completed")]
        j.click_text("^Press Return to add a task")
        j.press("ctrl+l")
        told = Told(j, "object:property-change:accessible-name")
        for key, said in (("space", ", completed"), ("space", ", not completed"), ("ctrl+z", ", completed"),
                          ("ctrl+shift+z", ", not completed")):
            j.press(key)
            wait_until(lambda: ("object:property-change:accessible-name", title + said) in told.pump(), 30,
                       f"{key}: the outline to say {title + said!r}")
            told.events.clear()
        told.close()

    with j.step("a task's pop-over: a dialog of its card, every control named"):
        before = windows(j)
        j.click_text("^Press Return to add a task")
        j.press("ctrl+i")
        dialogs = wait_until(lambda: [w for w in windows(j) if w[1] == "dialog" and w not in before], 30,
                             "the pop-over in the accessibility tree")
        j.screenshot("pop-over")
        assert dialogs[0][0], "the pop-over has no name"
        assert_named(j)

    with j.step("the pop-over's combo boxes show their choice and tell its change"):
        # With a due date, the reminder and the repeat can be chosen.
        j.press("alt+d")
        boxes = wait_until(lambda: {name: box for name, box in combo_boxes(j).items()
                                    if box.getState().contains(j._atspi.STATE_ENABLED)} or None,
                           30, "the pop-over's combo boxes enabled")
        for name in ("Calendar", "Reminder", "Repeat"):
            assert name in boxes, f"no combo box {name!r}: {sorted(boxes)}"
        shown = {name: shown_text(boxes[name]) for name in ("Calendar", "Reminder", "Repeat")}
        assert shown["Reminder"] and shown["Repeat"] == "None", f"the combo boxes show {shown}"
        told = Told(j, "object:text-changed", "object:property-change:accessible-value",
                    "object:selection-changed")
        j.press("alt+p")
        j.press("Down")
        wait_until(lambda: shown_text(combo_boxes(j)["Repeat"]) == "Every Day", 30, "Repeat to show Every Day")
        wait_until(lambda: any(source == "Repeat" for _, source in told.pump()), 30, "the change of Repeat told")
        told.close()

    with j.step("each step through the pop-over's due date tells the part reached and its value"):
        j.press("alt+a")
        date = j.find_accessible("^Date$", "spin button")
        wait_until(lambda: date.getState().contains(j._atspi.STATE_FOCUSED), 30, "the date field focused")
        told = Told(j, "object:property-change:accessible-description")
        parts = []
        for key in ("Tab", "Tab", "shift+Tab"):
            j.press(key)
            described = wait_until(lambda: [date.description for kind, source in told.pump() if source == "Date"],
                                   30, f"{key}: the date field to tell its part")[-1]
            told.events.clear()
            assert re.match(r"^(day|month|year|hour|minute|AM or PM) \S+$", described), f"{key} told {described!r}"
            text = date.queryText()
            assert described.split(" ", 1)[1] in text.getText(0, text.characterCount), f"{described!r} not shown"
            parts.append(described.split(" ")[0])
        told.close()
        assert parts[0] != parts[1] and parts[2] == parts[0], f"the parts told: {parts}"
        j.press("Escape")
        wait_until(lambda: not [w for w in windows(j) if w[1] == "dialog"], 30, "the pop-over closed")

    with j.step("Preferences: a window, every control named"):
        j.press("ctrl+comma")
        j.wait_window("^Preferences$", timeout=60)
        assert_named(j)

    with j.step("Preferences' hot-key field: a text field read by its name, with the key recorded"):
        # The field that takes the keys; the line inside it only shows them.
        fields = [element for element in j.accessible_elements("^Activation hot key$")
                  if element.parent.name != "Activation hot key"]
        assert [field.getRoleName() for field in fields] == ["text"], \
            f"the hot-key field is {[field.getRoleName() for field in fields]}"
        field = fields[0]
        assert field.getState().contains(j._atspi.STATE_EDITABLE), "the hot-key field is not editable"
        told = Told(j, "object:text-changed:insert")
        j.click(*j._middle(field, "the hot-key field"))
        wait_until(lambda: field.getState().contains(j._atspi.STATE_FOCUSED), 30, "the hot-key field focused")
        j.press("ctrl+alt+k")
        wait_until(lambda: shown_text(field) == "Ctrl+Alt+K", 30, "the hot-key field to read Ctrl+Alt+K")
        wait_until(lambda: ("object:text-changed:insert", "Activation hot key") in told.pump(), 30,
                   "the new key told")
        told.close()
        # Escape would be recorded as the key: the keys go to the sheet folder's field first.
        j.click_accessible("^Sheet folder$", "text")
        j.press("Escape")
        j.wait_no_window("^Preferences$", timeout=30)

    with j.step("F6 into the sheet browser and back: only the window reached is told activated"):
        j.activate(welcome)
        for reached, left in (("Sheets", "Welcome"), ("Welcome", "Sheets")):
            told = Told(j, "window:activate", "window:deactivate")
            j.press("F6")
            j.wait_active(f"^{reached}$", timeout=30)
            # Anything told wrongly comes before the window left is told deactivated.
            wait_until(lambda: {("window:activate", reached), ("window:deactivate", left)} <= set(told.pump()),
                       30, f"{reached} told activated and {left} deactivated")
            heard = list(told.events)
            told.close()
            print(f"F6 to {reached}:", ", ".join(f"{kind} {source}" for kind, source in heard))
            wrong = [event for event in heard if event in (("window:activate", left), ("window:deactivate", reached))]
            assert not wrong, f"F6 to {reached} told {heard}"

    with j.step("a sheet switch activates no card window twice, the front one last"):
        j.activate(welcome)
        demo = {title for title, role in windows(j) if role in WINDOWS}
        j.press("ctrl+shift+n")
        j.wait_window("^Untitled$", timeout=60)
        j.sync()
        # The new card's title field, which takes the keys, is named too.
        until_holds(lambda: assert_named(j))
        j.type("Other")
        j.press("Return")
        j.wait_no_window("^Welcome$", timeout=30)
        j.press("F6")
        j.wait_active("^Sheets$", timeout=30)
        j.press("Up")
        told = Told(j, "window:activate")
        mark = j.mark()
        j.press("Return")
        j.wait_output(r"sheet open, cards shown: \d+", after=mark)
        j.wait_window("^Welcome$", timeout=60)
        j.wait_active("^(?!Sheets$)", timeout=30)
        j.sync()
        activated = [source for _, source in told.pump()]
        told.close()
        print("activated:", ", ".join(activated))
        j.screenshot("switched back")
        cards = [title for title in activated if title in demo and title != "Sheets"]
        twice = {title: n for title, n in collections.Counter(cards).items() if n > 1}
        assert cards and not twice, f"activated {activated}"
        assert cards[-1] == j.active_window().title, f"activated {activated}, in front {j.active_window().title}"
        welcome = j.wait_window("^Welcome$", timeout=30)

    with j.step("Ctrl+Q ends the program"):
        j.activate(welcome)
        j.press("ctrl+q")
        j.wait_exit(timeout=60, expect=0)
