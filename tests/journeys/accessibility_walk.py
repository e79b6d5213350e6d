"""What a screen reader finds. Every window of the demo sheet, a task's pop-over and Preferences are
walked in the accessibility tree: each window says it is a window (or a dialog), and no control a person
can use (button, box, field, list) lacks a name. A task row tells its level and state beside its text;
the pop-over is a dialog named after its card."""

from journey import Journey, wait_until

CONTROLS = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "spin button",
            "password text", "slider", "menu button"}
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
        found = faults(j)
        assert not found, "\n".join(found)
        j.press("Escape")
        wait_until(lambda: not [w for w in windows(j) if w[1] == "dialog"], 30, "the pop-over closed")

    with j.step("Preferences: a window, every control named"):
        j.press("ctrl+comma")
        j.wait_window("^Preferences$", timeout=60)
        found = faults(j)
        assert not found, "\n".join(found)
        j.press("Escape")
        j.wait_no_window("^Preferences$", timeout=30)

    with j.step("Ctrl+Q ends the program"):
        j.activate(welcome)
        j.press("ctrl+q")
        j.wait_exit(timeout=60, expect=0)
