"""No state without a way back, with dashboard mode's zoom on and another program open over part of two
cards: a click on the backdrop steps the program aside, a click on the other program brings it in front of
the cards, and a second start brings every card and the sheet browser back, where they stay."""

import subprocess

from journey import Journey, wait_until

WINDOWS = ("^Welcome$", "^Ideas$", "^Notes$", "^Sheets$")


def stacking(j):
    """The managed windows' ids, from the bottom up."""
    listing = subprocess.run(
        ["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=j.env, capture_output=True, text=True, check=False
    ).stdout
    return [int(word.strip(","), 16) for word in listing.split("#", 1)[-1].split()]


with Journey() as j:
    with j.step("dashboard mode with its zoom, and another program's window"):
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        j.wait_window("^Notes$", timeout=120)
        j.term()
        j.set_defaults(dashboardMode=True, animateDashboardTransitions=True)
        j.start()
        for title in WINDOWS:
            j.wait_window(title, timeout=120)
        other = subprocess.Popen(["xlogo", "-geometry", "300x200+500+200"], env=j.env)
        j._processes.append(other)
        j.wait_window("^xlogo$", timeout=30)
        j.screenshot("dashboard mode")

    with j.step("a click on the backdrop, then on the other program"):
        point = wait_until(j.backdrop_point, 30, "a place on the backdrop")
        mark = j.mark()
        j.click(*point)
        j.wait_output("stepped aside for the other programs", timeout=60, after=mark)
        logo = j.windows("^xlogo$")[0]
        j.click(logo.x + logo.width // 2, logo.y + logo.height // 2)
        wait_until(lambda: all(stacking(j).index(card.id) < stacking(j).index(logo.id)
                               for card in j.windows("^(Welcome|Ideas)$")), 30, "the other program over the cards")
        j.screenshot("the other program in front")
        order = stacking(j)
        for title in ("^Welcome$", "^Ideas$"):
            card = j.windows(title)[0]
            assert order.index(card.id) < order.index(logo.id), f"{card.title} stays over the program clicked"
            # The backdrop stays under its cards.
            backdrop = [w for w in j.windows("^Jobslate$") if w.width >= 1200]
            if backdrop:
                assert order.index(backdrop[0].id) < order.index(card.id), f"the backdrop hides {card.title}"

    with j.step("a second start brings every window back, and they stay"):
        mark = j.mark()
        j.second_start()
        for title in WINDOWS:
            j.wait_window(title, timeout=30)
        j.wait_output("handled the arguments of a later start", timeout=60, after=mark)
        j.sync()
        for title in WINDOWS:
            assert j.windows(title), f"{title} went again after the second start"
        j.screenshot("back")

    with j.step("SIGTERM ends it cleanly"):
        j.term()
