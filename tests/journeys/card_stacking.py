"""Which card is in front of which. A person brings the demo's cards forward one after another; after a
restart they lie in the same order. With dashboard mode on and another program open, the backdrop comes
up directly under the cards when the program is used (no other program's window between), and a click
on the backdrop steps the program behind the other one with its cards in the same order, and its open
Preferences window no longer over the other program."""

import subprocess

from journey import Journey, wait_until

CARDS = ("Welcome", "Ideas", "Notes")


def card_order(j):
    """The demo's cards, the lowest first."""
    return [w.title for w in j.stacking() if w.title in CARDS]


def above(j, upper, lowers):
    """Whether the window titled upper lies above every window titled in lowers."""
    titles = [w.title for w in j.stacking()]
    return upper in titles and all(titles.index(upper) > titles.index(t) for t in lowers if t in titles)


def backdrop_and_cards(j):
    """The stacking from the backdrop (the program's screen-filling window) to the highest card."""
    stack = j.stacking()
    low = next(i for i, w in enumerate(stack) if w.width >= 1200 and w.height >= 700 and w.title != "xlogo")
    high = max(i for i, w in enumerate(stack) if w.title in CARDS)
    return [w.title for w in stack[low:high + 1]]


with Journey() as j:
    with j.step("start with the demo sheet and bring the cards forward: Notes, then Ideas, then Welcome"):
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        for title in CARDS:
            j.wait_window(f"^{title}$", timeout=120)
        # The program brings its cards forward in their stored order as it opens the sheet.
        j.wait_output("sheet open, cards shown", timeout=60)
        j.sync()
        for title in ("Notes", "Ideas", "Welcome"):
            j.activate(j.wait_window(f"^{title}$"))
        wait_until(lambda: card_order(j) == ["Notes", "Ideas", "Welcome"], 30, "the cards in that order")

    with j.step("after a restart the cards lie in the same order"):
        j.restart()
        for title in CARDS:
            j.wait_window(f"^{title}$", timeout=120)
        j.wait_output("sheet open, cards shown", timeout=60)
        j.sync()
        # The window manager stacks and focuses the windows in its own time.
        wait_until(lambda: card_order(j) == ["Notes", "Ideas", "Welcome"]
                   and getattr(j.active_window(), "title", None) == "Welcome",
                   30, f"the cards in their order, Welcome active (now {card_order(j)})")
        j.screenshot("after the restart")
        assert card_order(j) == ["Notes", "Ideas", "Welcome"], f"the cards after the restart: {card_order(j)}"
        assert j.active_window().title == "Welcome", f"active after the restart: {j.active_window()}"

    with j.step("dashboard mode on, another program open, then the program used again"):
        j.term()
        j.set_defaults(dashboardMode=True, animateDashboardTransitions=False)
        j.start()
        for title in CARDS:
            j.wait_window(f"^{title}$", timeout=120)
        other = subprocess.Popen(["xlogo", "-geometry", "300x300+700+250"], env=j.env)
        try:
            logo = j.wait_window("^xlogo$", timeout=30)
            j.activate(logo)
            j.activate(j.wait_window("^Ideas$"))
            j.sync()
            wait_until(lambda: "xlogo" not in backdrop_and_cards(j) and card_order(j)[-1] == "Ideas", 30,
                       "the backdrop under the cards, Ideas in front")
            j.screenshot("dashboard mode in use")
            between = backdrop_and_cards(j)
            assert "xlogo" not in between, f"another program between the backdrop and the cards: {between}"
            before = card_order(j)
            assert before[-1] == "Ideas", f"the cards: {before}"

            # Preferences, where the mode is turned off, opens over the cards.
            j.press("ctrl+comma")
            j.wait_window("^Preferences$", timeout=60)
            wait_until(lambda: above(j, "Preferences", CARDS), 30, "Preferences over the cards")
            j.screenshot("preferences in dashboard mode")
            titles = [w.title for w in j.stacking()]
            assert all(titles.index("Preferences") > titles.index(card) for card in CARDS), \
                f"Preferences under a card: {titles}"
            j.activate(j.wait_window("^Ideas$"))

            # A click on the backdrop beside the cards, Preferences still open.
            point = wait_until(j.backdrop_point, 30, "a place on the backdrop")
            j.click(*point)
            # The program steps behind the other one: it comes over the cards.
            wait_until(lambda: above(j, "xlogo", CARDS), 30, "the other program over the cards")
            j.screenshot("after the backdrop click")
            assert card_order(j) == before, f"the cards were {before}, after the click {card_order(j)}"
            between = backdrop_and_cards(j)
            assert "xlogo" not in between, f"another program between the backdrop and the cards: {between}"
            # Behind the other program Preferences is an ordinary window: the other program comes over it.
            j.activate(logo)
            wait_until(lambda: above(j, "xlogo", ["Preferences"]), 30, "the other program over Preferences")
            j.screenshot("the other program over preferences")
            titles = [w.title for w in j.stacking()]
            assert titles.index("xlogo") > titles.index("Preferences"), f"Preferences over xlogo: {titles}"
        finally:
            other.kill()
            other.wait()

    with j.step("SIGTERM ends it cleanly"):
        j.term()
