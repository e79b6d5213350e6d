"""What a screen reader finds. Every window of the demo sheet and Preferences are walked in the
accessibility tree: each window says it is a window (or a dialog), and no control a person can use
(button, box, field, list) lacks a name. A task row tells its level and state beside its text."""

from journey import Journey, wait_until

CONTROLS = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "spin button",
            "password text", "slider", "menu button"}
WINDOWS = {"frame", "window", "dialog"}


def faults(j):
    """The program's top-level elements without a window role, and its unnamed controls."""
    desktop = j.accessible()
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

    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is None or application.name.lower() != "jobslate":
            continue
        for w in range(application.childCount):
            window = application.getChildAtIndex(w)
            if window is None:
                continue
            title = window.name or "(untitled)"
            if window.getRoleName() not in WINDOWS:
                found.append(f"{title}: a {window.getRoleName()}, not a window")
            walk(window, 0, title)
    return found


with Journey() as j:
    with j.step("start the program with the demo sheet"):
        welcome, _ = j.start_demo()
        j.activate(welcome)
        j.settle(1.0)

    with j.step("the demo's windows: each a window, every control named"):
        found = faults(j)
        j.screenshot("demo")
        assert not found, "\n".join(found)

    with j.step("a task row tells its level and state"):
        row = j.find_text("^Press Return to add a task")
        assert row.name == "Task", f"the row is named {row.name!r}"
        assert row.description.startswith("level 1, "), f"the row tells {row.description!r}"

    with j.step("Preferences: a window, every control named"):
        j.press("ctrl+comma")
        j.wait_window("^Preferences$", timeout=60)
        j.settle(1.0)
        found = faults(j)
        assert not found, "\n".join(found)
        j.press("Escape")
        j.wait_no_window("^Preferences$", timeout=30)

    with j.step("Ctrl+Q ends the program"):
        j.activate(welcome)
        j.press("ctrl+q")
        j.wait_exit(timeout=60, expect=0)
