"""What a screen reader finds. Every window of the demo sheet, a task's pop-over and Preferences are
walked in the accessibility tree: each window says it is a window (or a dialog), and no control a person
can use (button, box, field, list) lacks a name. A task row tells its level and state beside its text;
the pop-over is a dialog named after its card, its combo boxes show their choice and tell its change.
Switching sheets activates no card window twice, and the front one last."""

import collections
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
        j.press("Escape")
        wait_until(lambda: not [w for w in windows(j) if w[1] == "dialog"], 30, "the pop-over closed")

    with j.step("Preferences: a window, every control named"):
        j.press("ctrl+comma")
        j.wait_window("^Preferences$", timeout=60)
        assert_named(j)
        j.press("Escape")
        j.wait_no_window("^Preferences$", timeout=30)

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
