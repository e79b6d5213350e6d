"""A card's tab bar shows what fits, the same before and after a restart. A person makes a card "Links",
narrows it to 440 px, presses Ctrl+T twice and names the new tabs "Tab two" and "Tab three": the bar
shows all three tabs, the selected "Tab three" among them, and no overflow mark hides one. After a
restart the bar shows the same tabs at the same widths: tabs made as a card opens are drawn in the tab
font, as renamed ones are."""

from journey import Journey, JourneyFailure, wait_until

WIDTH = 440
TITLES = ["Links", "Tab two", "Tab three"]


def shown_tabs(j, window):
    """The width of each tab title drawn in the window's tab bar (its top), by title."""
    shown = {}
    for title in TITLES:
        for element in j.accessible_elements(f"^{title}$", role="label"):
            x, y, width, height = j.extents(element)
            if width > 0 and window.x <= x and x + width <= window.x + window.width and \
                    window.y <= y < window.y + 40 and element.getState().contains(j._atspi.STATE_SHOWING):
                shown[title] = width
    return shown


def expect_tabs(j, window, expected, what):
    """Waits until the bar shows the expected tabs (titles, or titles with their widths)."""
    seen = {}

    def matches():
        seen.clear()
        seen.update(shown_tabs(j, window))
        return (seen if isinstance(expected, dict) else list(seen)) == expected

    try:
        wait_until(matches, 30, what)
    except JourneyFailure as failure:
        raise JourneyFailure(f"{failure}: the bar shows {seen}, not {expected}") from None
    return dict(seen)


with Journey() as j:
    with j.step("start the program with the demo sheet; a new card named Links, 440 px wide"):
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        j.activate(j.wait_window("^Welcome$", timeout=120))
        j.press("ctrl+n")
        j.wait_window("^Untitled$")
        # A new card's title is being edited.
        j.type("Links")
        j.press("Return")
        j.wait_window("^Links$")
        links = j.resize("Links", WIDTH)
        j.activate(links)

    with j.step("Ctrl+T twice, naming the tabs: all three tabs show in the bar"):
        for title in TITLES[1:]:
            j.press("ctrl+t")
            wait_until(lambda: [e for e in j.accessible_elements("^Untitled$", role="table cell")
                                if links.x <= j.extents(e)[0] < links.x + links.width], 30, "the new tab's side bar row")
            j.type(title)
            j.press("Return")
        before = expect_tabs(j, links, TITLES, "every tab in the bar")
        j.screenshot("three tabs")

    with j.step("after a restart the bar shows the same tabs at the same widths"):
        j.press("ctrl+s")
        j.restart()
        links = j.wait_window("^Links$", timeout=120)
        expect_tabs(j, links, before, "the tabs as they were before the restart")
        j.screenshot("three tabs after a restart")

    with j.step("SIGTERM ends it cleanly"):
        j.term()
